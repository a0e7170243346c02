/*
 * Builds the window side of the application and takes it down again. InitInstance parses the
 * command line, installs the hooks through which other parts open windows, makes the document
 * manager and main frame, loads the options and opens the named files. After that, commands arrive
 * through m_commands, and File New and the new-URL search both end in OnSearchNewUrl. ExitInstance
 * stores what was loaded and removes the hooks; the destructor repeats the removal harmlessly,
 * because m_hooks guards it.
 */
#include "desktop/TavrellAppWx.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include "desktop/AboutDlg.h"
#include "desktop/CategoryPage.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogResources.h"
#include "desktop/GtkNative.h"
#include "desktop/HelpViewer.h"
#include "desktop/MainFrame.h"
#include "desktop/PleaseWaitDlg.h"
#include "desktop/PreferenceSheet.h"
#include "desktop/ShellWindows.h"
#include "desktop/SiteDialogs.h"
#include "desktop/Splash.h"
#include "desktop/StartRunDlg.h"
#include "desktop/SysInfoDlg.h"
#include "desktop/TavrellDocWx.h"
#include "desktop/TavrellView.h"
#include "desktop/WhatsnewWarning.h"
#include "desktop/WxText.h"
#include "platform/Notify.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "scheduler/ScheduledOption.h"
#include "settings/Options.h"
#include "settings/UrlEntry.h"

namespace pernoly {

namespace {

// A function-local static is built on first use, so the hook can be set at any time, whatever the
// order in which other statics are constructed.
CTavrellAppWx::FileNewDialog& FileNewHook() {
    static CTavrellAppWx::FileNewDialog dialog;
    return dialog;
}

CTavrellAppWx::SystemInfoDialog& SystemInfoHook() {
    static CTavrellAppWx::SystemInfoDialog dialog;
    return dialog;
}

}  // namespace

void CTavrellAppWx::SetFileNewDialog(FileNewDialog dialog) { FileNewHook() = std::move(dialog); }
void CTavrellAppWx::SetSystemInfoDialog(SystemInfoDialog dialog) { SystemInfoHook() = std::move(dialog); }

CTavrellAppWx::CTavrellAppWx() {
    m_commands.On(wxID_NEW, [this](wxCommandEvent&) { OnFileNew(); });
    m_commands.On(wxID_OPEN, [this](wxCommandEvent&) { OnFileOpen(); });
    m_commands.On(ID_SEARCH_NEW_URL_CMD, [this](wxCommandEvent&) { OnSearchNewUrl(); });
    m_commands.On(wxID_ABOUT, [this](wxCommandEvent&) { OnAppAbout(); });
    m_commands.On(ID_SYSTEM_INFO, [this](wxCommandEvent&) { OnSystemInfo(); });
    m_commands.On(wxID_EXIT, [this](wxCommandEvent&) {
        // Close asks the frame rather than destroying it, so a close handler can still refuse. The
        // frame pointer is null once the window has gone.
        if (m_frame) m_frame->Close();
    });
}

CTavrellAppWx::~CTavrellAppWx() {
    // The event filter and the wake hook both hold this object, so they must be gone before it is.
    // After ExitInstance this call finds m_hooks false and returns.
    RemoveWindowHooks();
    delete m_docManager;
}

void CTavrellAppWx::InstallWindowHooks() {
    if (m_hooks) return;
    m_hooks = true;
    wxInitAllImageHandlers();
    // Loaded once per process: the window tests start the application many times.
    if (!wxXmlResource::Get()->GetResourceNode("IDR_128")) LoadDialogResources();
    InstallDesktopMessageBoxes();
    InstallPleaseWaitWindows();
    InstallWhatsnewWarning();
    InstallShellWindows();
    InstallCategoryPage();
    // File New asks for the start URLs; the typed texts go into the new site's request.
    SetFileNewDialog([](wxWindow* parent, std::vector<std::string>& typed) {
        CFileNewDlg dialog(parent);
        // On Cancel the typed list stays as it was, and OnFileNew starts no document.
        if (dialog.ShowModal() != wxID_OK) return false;
        typed = dialog.TypedUrls();
        return true;
    });
    InstallHelpViewer();
    InstallStartRunCountdown();
    // Work posted to the GUI thread's loop (scan progress, the runner's messages) runs from wx's loop.
    CMessageLoop& loop = CMessageLoop::Current();
    // The hook does not pump directly: CallAfter queues the pump as an event of this object, so
    // the posted work runs when wx next handles its pending events. The loop is captured by
    // reference and must outlive the hook.
    loop.SetWakeHook([this, &loop] { CallAfter([&loop] { loop.Pump(0); }); });
    wxEvtHandler::AddFilter(this);
}

void CTavrellAppWx::RemoveWindowHooks() {
    if (!m_hooks) return;
    // Cleared first, so a second call does nothing and a later InstallWindowHooks can install
    // everything again.
    m_hooks = false;
    wxEvtHandler::RemoveFilter(this);
    CMessageLoop::Current().SetWakeHook(nullptr);
    SetStartRunCountdownFactory(nullptr);
    RemoveHelpViewer();
    SetCategoryPageFactory(nullptr);
    SetFileNewDialog(nullptr);
    RemoveShellWindows();
    RemoveWhatsnewWarning();
    RemovePleaseWaitWindows();
    RemoveDesktopMessageBoxes();
}

bool CTavrellAppWx::InitInstance(int argc, char** argv) {
    m_cmdline = CTavrellCmdline();
    m_cmdline.Parse(argc, argv);
    InstallWindowHooks();
    // A scheduled run never comes here: it has its own branch without windows.
    CSplash256ColorWnd::EnableSplash(m_cmdline.showSplash);
    m_docManager = new CDocManagerWx;
    m_docManager->SetFileNewHandler([this] { OnFileNew(); });
    m_docManager->SetFileOpenHandler([this] { OnFileOpen(); });
    m_docManager->LoadFileHistory();
    m_frame = new CMainFrame(m_docManager, Wx(RunState().shortVersion), false);
    if (!m_frame->IsOk()) {
        // A frame that failed is dropped before any command or handler is tied to it. The document
        // manager stays and is deleted by the destructor.
        m_frame->Destroy();
        m_frame = nullptr;
        return false;
    }
    m_frame->SetApplicationCommands(&m_commands);
    m_frame->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        event.Skip();
        // Destroy events of child windows travel up to the frame as well; only the frame's own may
        // clear the pointers.
        if (event.GetEventObject() != m_frame) return;
        m_frame = nullptr;
        if (m_docManager) m_docManager->SetParentFrame(nullptr);
    });
    m_docManager->SetParentFrame(m_frame);
    if (wxTheApp) wxTheApp->SetTopWindow(m_frame);
    // The template must be registered before the command line's files are opened below, as the
    // manager needs one to create a document.
    RegisterTavrellTemplate(*m_docManager);
    m_frame->DragAcceptFiles(true);
    m_frame->Bind(wxEVT_DROP_FILES, [this](wxDropFilesEvent& event) {
        // Each dropped file is opened in turn, and a failure does not stop the rest.
        for (int i = 0; i < event.GetNumberOfFiles(); ++i) m_docManager->OpenPath(Utf8(event.GetFiles()[i]));
    });
    COptions::CheckConfigVersion();
    GetGlobalOptions().LoadFromRegistry();
    // Set only after the load, because ExitInstance writes the options back on the strength of
    // this flag.
    m_optionsLoaded = true;
    FillAddressHistory();
    m_frame->SetTitle(Wx(RunState().shortVersion));
    if (CMainFrame::IsMainWindowMaximized()) m_frame->Maximize(true);
    bool opened = true;
    // OpenPath stands left of &&, so every file is tried even after a failure. If the first fails
    // and the second opens, the result is true && false, so opened stays false.
    for (const std::string& file : m_cmdline.fileNames) opened = m_docManager->OpenPath(file) != nullptr && opened;
    if (!opened) return false;
    AllocateBeforeFirstShow(m_frame);
    m_frame->Show(true);
    m_frame->Update();
    if (!IsBrowserControlAvailable()) {
        ShowBrowserWarning(nullptr);
        RunState().browserAvailable = 0;
    }
    return true;
}

// Event_Processed ends the event's handling here; Event_Skip lets it go on to its normal handlers.
int CTavrellAppWx::FilterEvent(wxEvent& event) { return PreTranslateMessage(event) ? Event_Processed : Event_Skip; }

bool CTavrellAppWx::PreTranslateMessage(wxEvent& event) { return CSplash256ColorWnd::PreTranslateAppMessage(event); }

int CTavrellAppWx::ExitInstance() {
    // Only options this process loaded go back: a failed start would store defaults.
    if (m_optionsLoaded) GetGlobalOptions().SaveToRegistry();
    if (m_docManager) m_docManager->SaveFileHistory();
    RemoveWindowHooks();
    return 0;
}

void CTavrellAppWx::OnFileNew() {
    if (FileNewHook()) {
        std::vector<std::string> typed;
        if (FileNewHook()(m_frame, typed)) OnSearchNewUrl(&typed);
        // With a dialog installed, its Cancel ends the command; the stored URLs are not searched
        // instead.
        return;
    }
    // Without the New-URLs dialog, File New searches the stored new URLs.
    OnSearchNewUrl();
}

void CTavrellAppWx::OnFileOpen() {
    if (!m_docManager) return;
    if (GetGlobalOptions().GetEnable() != 0) {
        // The ODBC mode connects to its data source: no file to choose.
        wxDocTemplate* tmpl = m_docManager->GetTemplatesVector().empty() ? nullptr : m_docManager->GetTemplatesVector()[0];
        wxDocument* doc = tmpl ? tmpl->CreateDocument(wxString(), wxDOC_SILENT) : nullptr;
        if (!doc) return;
        // A template's CreateDocument makes the document and its view but opens nothing, so the
        // open is called here with an empty path.
        if (!doc->OnOpenDocument(wxString())) {
            // Removing the last view also deletes the document, so doc must not be used
            // afterwards.
            doc->DeleteAllViews();
            return;
        }
        doc->Activate();
        return;
    }
    wxFileDialog dialog(m_frame, "Open", Wx(RunState().programFolder), wxString(), "QDB Files (*.qdb)|*.qdb;*.QDB",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    m_docManager->OpenPath(Utf8(dialog.GetPath()));
}

// Answers null when there is no manager or the document could not be made. The search has not
// begun when this returns, as it is only queued.
CTavrellDocWx* CTavrellAppWx::OnSearchNewUrl(const std::vector<std::string>* typed) {
    if (!m_docManager) return nullptr;
    CTavrellDocWx* doc = m_docManager->NewDocument(ProgramNewSiteRequest(typed));
    if (!doc) return nullptr;
    // 142 goes to the document just made, never to whichever is active; it is dropped with
    // the document when that goes first.
    doc->CallAfter([doc] { doc->Core().OnStartSearch(); });
    return doc;
}

void CTavrellAppWx::OnAppAbout() {
    CAboutDlg dialog(m_frame);
    if (dialog.IsOk()) dialog.ShowModal();
}

void CTavrellAppWx::OnSystemInfo() {
    if (SystemInfoHook()) {
        SystemInfoHook()(m_frame);
        return;
    }
    CSysInfoDlg dialog(m_frame, "Pernoly System Info");
    dialog.ShowModal();
}

void CTavrellAppWx::FillAddressHistory() {
    // The address bar may have no combo box yet; then nothing is read or filled.
    if (!m_frame || !m_frame->AddressBar().GetComboBox()) return;
    CFilterOption filter;
    filter.LoadFromRegistry();
    wxComboBox* combo = m_frame->AddressBar().GetComboBox();
    // Emptied first, so that filling it again does not list a URL twice.
    combo->Clear();
    for (const std::string& url : NewUrlHistory(filter)) combo->Append(Wx(url));
}

}  // namespace pernoly
