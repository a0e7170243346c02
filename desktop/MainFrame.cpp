/*
 * Runs the program's main window: it builds the menu and bars, sends commands to whoever should
 * take them, keeps the window's placement between runs and drives the schedule runner. Menu
 * commands and item updates enter at TryBefore and go through RouteCommand, which asks the active
 * child's side bar, then the application's commands, then the frame's own. OnCreate makes the
 * runner last, once the bars exist, and starts the timer that ticks it. OnClose works in the
 * opposite direction: documents, runner, timer, placement, window.
 */
#include "desktop/MainFrame.h"

#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include <iterator>

#include "app/ScheduleRunner.h"
#include "app/SheetTransfer.h"
#include "desktop/CategoryView.h"
#include "desktop/ChildFrame.h"
#include "desktop/DesktopArt.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/PreferenceSheet.h"
#include "desktop/RunSheet.h"
#include "desktop/Splash.h"
#include "desktop/TavrellDocWx.h"
#include "desktop/TavrellView.h"
#include "platform/AppProfile.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "scheduler/BotServiceController.h"

namespace pernoly {

namespace {

// SavePlacement writes this section, and OnShowWindow and IsMainWindowMaximized read it, so the
// key names in the three must agree.
constexpr const char* kPlacementSection = "MainWindow";
constexpr uint32_t kReloadSchedule = 129;

// Holds the replacement for the schedule dialog. It is a function's static, so it is constructed
// on first use whichever source file asks first; while it is empty, OnToolsScheduler shows the
// real sheet.
CMainFrame::RunSheet& RunSheetHook() {
    static CMainFrame::RunSheet sheet;
    return sheet;
}

}  // namespace

void CMainFrame::SetRunSheet(RunSheet sheet) { RunSheetHook() = std::move(sheet); }

// The handlers and commands are bound before OnCreate, because building the bars can already raise
// size events. A constructor cannot return a failure, so the result is kept in m_created.
CMainFrame::CMainFrame(wxDocManager* manager, const wxString& title, bool scheduledRun)
    : wxDocMDIParentFrame(manager, nullptr, wxID_ANY, title, wxDefaultPosition, wxSize(1200, 800)),
      m_scheduledRun(scheduledRun),
      m_timer(this, kScheduleTimerId) {
    SetIcon(ProgramIcon());
    // Dynamic handlers come before the base frame's table: closing is the frame's own.
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_SHOW, &CMainFrame::OnShowWindow, this);
    Bind(wxEVT_SIZE, &CMainFrame::OnSize, this);
    Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
        RememberNormalRect();
        event.Skip();
    });
    Bind(wxEVT_TIMER, &CMainFrame::OnTimer, this, kScheduleTimerId);
    const struct {
        int id;
        void (CMainFrame::*handler)(wxCommandEvent&);
    } commands[] = {
        {ID_OPEN_HTML_FILE, &CMainFrame::OnOpenHtmlFile}, {ID_TOOLS_SCHEDULER, &CMainFrame::OnToolsScheduler},
        {ID_OPTIONS, &CMainFrame::OnToolsOptions},         {ID_WEB_HOME_PAGE, &CMainFrame::OnWebHomePage},
        {ID_WEB_WHATS_NEW, &CMainFrame::OnWebWhatsNew},    {ID_WEB_DOWNLOAD, &CMainFrame::OnWebDownload},
        {ID_WEB_SUPPORT, &CMainFrame::OnWebSupport},       {ID_WEB_FEEDBACK, &CMainFrame::OnWebFeedback},
        {ID_HELP_FINDER, &CMainFrame::OnHelpCommand},      {ID_HELP, &CMainFrame::OnHelpCommand},
        {ID_CONTEXT_HELP, &CMainFrame::OnHelpCommand},     {ID_DEFAULT_HELP, &CMainFrame::OnHelpCommand},
    };
    // The member pointer is copied into the lambda: the table is a local array and is gone by the
    // time a command arrives.
    for (const auto& c : commands)
        m_commands.On(c.id, [this, handler = c.handler](wxCommandEvent& event) { (this->*handler)(event); });
    m_commands.OnUpdate(ID_TOOLS_SCHEDULER, [this](wxUpdateUIEvent& event) { OnUpdateToolsScheduler(event); });
    // F5 presses the tool bar's Refresh; Ctrl+Tab and Ctrl+Shift+Tab step through the active
    // document's side bar, which takes them on the command route.
    m_commands.On(ID_REFRESH_KEY, [this](wxCommandEvent&) {
        // The key does what the button does, and nothing while the button is disabled.
        if (!m_toolBar || !m_toolBar->FindById(ID_REFRESH_BROWSER)) return;
        // Tool states are otherwise refreshed in idle time, so the enabled flag could be out of
        // date when the key arrives. Pressing through OnLeftClick also gives the key the bar's
        // tool-tip handling.
        m_toolBar->UpdateWindowUI();
        if (m_toolBar->GetToolEnabled(ID_REFRESH_BROWSER)) m_toolBar->OnLeftClick(ID_REFRESH_BROWSER, false);
    });
    // Each key arrives as a menu command with the id given here, so it takes the same path through
    // RouteCommand as a menu item.
    wxAcceleratorEntry keys[] = {{wxACCEL_NORMAL, WXK_F1, ID_HELP},
                                 {wxACCEL_SHIFT, WXK_F1, ID_CONTEXT_HELP},
                                 {wxACCEL_NORMAL, WXK_F5, ID_REFRESH_KEY},
                                 {wxACCEL_CTRL, WXK_TAB, ID_NEXT_CATEGORY},
                                 {wxACCEL_CTRL | wxACCEL_SHIFT, WXK_TAB, ID_PREV_CATEGORY}};
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
    m_created = OnCreate();
}

CMainFrame::~CMainFrame() {
    m_timer.Stop();
    // m_runner is null when OnCreate stopped at a bar that failed. The main window target is
    // cleared only while it is still this frame's runner, so a target registered later by another
    // owner survives.
    if (m_runner && GetMainWindow() == m_runner->Handle()) SetMainWindow(kNoTarget);
}

// Stops at the first bar that cannot be built and returns false, before the runner and the timer
// exist. A missing menu resource is not a failure: the frame then has no menu bar.
bool CMainFrame::OnCreate() {
    if (wxMenuBar* menus = wxXmlResource::Get()->LoadMenuBar("IDR_128")) {
        SetMenuBar(menus);
        const int file = menus->FindMenu("File");
        if (file != wxNOT_FOUND && GetDocumentManager()) {
            // The first call makes the File menu receive files opened from now on; the second adds
            // the entries the history already holds.
            GetDocumentManager()->FileHistoryUseMenu(menus->GetMenu(static_cast<size_t>(file)));
            GetDocumentManager()->FileHistoryAddFilesToMenu(menus->GetMenu(static_cast<size_t>(file)));
        }
    }
    m_toolBar = new CFlatBar(this, wxID_ANY);
    if (!m_toolBar->LoadToolBar(128, true)) return false;
    if (!m_addressBar.CreateBar(this, m_toolBar)) return false;
    SetToolBar(m_toolBar);
    // No narrower than the bar with icons only, so the address box stays on it.
    if (m_addressBar.IconsOnlyWidth() > 0)
        SetMinClientSize(wxSize(m_addressBar.IconsOnlyWidth() + CAddressBar::kFrameSlack, -1));
    if (!m_statusBar.CreateBar(this)) return false;
    if (!m_scheduledRun) CSplash256ColorWnd::ShowSplash(211, 2500, this);
    // The base of the Help menu's web links is a setting.
    m_baseWebAddress = GetProfileString("Settings", "WebAddress", StringOf(61469));
    // OpenWebLink joins the base and the page name with nothing between them, so the slash is
    // supplied here. An empty base stays empty.
    if (!m_baseWebAddress.empty() && m_baseWebAddress.back() != '/') m_baseWebAddress += '/';
    m_runner = std::make_unique<CScheduleRunner>(m_scheduledRun);
    m_runner->SetCloseHandler([this] { Close(); });
    // The close handler and the main window target are both set before Create, so whatever Create
    // starts can already use them.
    SetMainWindow(m_runner->Handle());
    m_runner->Create();
    // One tick a second goes to the runner. A scheduled run gets no ticks from this timer.
    if (!m_scheduledRun) m_timer.Start(1000);
    return true;
}

// wxWidgets calls this before the frame's own event tables, and true ends the processing. What
// RouteCommand leaves goes on to the base class, where the document manager gets its turn.
bool CMainFrame::TryBefore(wxEvent& event) {
    if (RouteCommand(event)) return true;
    return wxDocMDIParentFrame::TryBefore(event);
}

// Returns true when the event has been dealt with. Events other than menu commands and item
// updates are left alone at once.
bool CMainFrame::RouteCommand(wxEvent& event) {
    const bool update = event.GetEventType() == wxEVT_UPDATE_UI;
    if (!update && event.GetEventType() != wxEVT_MENU) return false;
    // Only the states of the bars' items: the windows inside the frame keep their own enabling.
    if (update && !dynamic_cast<wxMenu*>(event.GetEventObject()) && event.GetEventObject() != m_toolBar)
        return false;
    const int id = event.GetId();
    // The side bar is asked first, so an open document can take an id that the frame handles too.
    // With no active child, or one without a side bar, the search goes straight on.
    if (auto* child = dynamic_cast<CChildFrame*>(GetActiveChild()))
        if (CCategoryView* sideBar = child->SideBar())
            if (sideBar->OnCmdMsg(static_cast<unsigned>(id), CommandCodeOf(event), &event, nullptr)) return true;
    if (m_appCommands && m_appCommands->Dispatch(event)) return true;
    if (m_commands.Dispatch(event)) return true;
    // A command of the view or the document with no document to take it.
    if (update && (CTavrellView::IsViewCommand(id) || CTavrellDocWx::IsDocumentCommand(id))) {
        // The cast holds because update is true only for wxEVT_UPDATE_UI. Returning true keeps
        // later handlers from enabling the item again; a menu command of the same id falls through
        // to false.
        static_cast<wxUpdateUIEvent&>(event).Enable(false);
        return true;
    }
    return false;
}

// There are two kinds of close. An ordinary one can be refused, by a running scan or by a Cancel
// in a document; a forced one, where CanVeto is false, skips the scan test and goes through to
// Destroy.
void CMainFrame::OnClose(wxCloseEvent& event) {
    // A scan's threads write into a document: nothing closes under them.
    if (RunState().scanning.load() != 0 && event.CanVeto()) {
        PlatformMessageBox(StringOf(139), "", MB_OK | MB_ICONEXCLAMATION);
        event.Veto();
        return;
    }
    // The documents first: a Cancel to a save question keeps the window, with the schedule alive.
    if (!event.CanVeto() && GetDocumentManager())
        for (wxDocument* doc : GetDocumentManager()->GetDocumentsVector())
            if (auto* site = dynamic_cast<CTavrellDocWx*>(doc)) site->SetForcedClose();
    // A forced close passes true, and the document manager then closes documents even if they
    // object. The Veto below is therefore reached only when the event allows one.
    if (GetDocumentManager() && !GetDocumentManager()->CloseDocuments(!event.CanVeto())) {
        event.Veto();
        return;
    }
    m_runner->OnClose();
    m_timer.Stop();
    // The placement is read from the live window, so it is saved before Destroy.
    SavePlacement();
    Destroy();
}

void CMainFrame::RememberNormalRect() {
    // Only the ordinary state counts. A window of 1200 by 800 that is maximized and then closed
    // still saves 1200 by 800, with Maximized set to 1.
    if (IsShown() && !IsMaximized() && !IsIconized() && !IsFullScreen()) m_normalRect = GetRect();
}

void CMainFrame::SavePlacement() {
    // The rectangle is empty if the frame was never seen in its ordinary state; the present one is
    // saved instead.
    const wxRect r = m_normalRect.IsEmpty() ? GetRect() : m_normalRect;
    RunProfileBatch(true, [&] {
        WriteProfileInt(kPlacementSection, "Maximized", IsMaximized() ? 1 : 0);
        WriteProfileInt(kPlacementSection, "TopPos", r.GetTop());
        WriteProfileInt(kPlacementSection, "LeftPos", r.GetLeft());
        WriteProfileInt(kPlacementSection, "Height", r.GetHeight());
        WriteProfileInt(kPlacementSection, "Width", r.GetWidth());
    });
}

// Answers from the stored setting, not from the window's present state, so a change during the run
// shows here only after SavePlacement has written it.
bool CMainFrame::IsMainWindowMaximized() { return GetProfileInt(kPlacementSection, "Maximized", 0) != 0; }

void CMainFrame::OnShowWindow(wxShowEvent& event) {
    event.Skip();
    // Once, on the first show (the event also comes on hiding).
    if (!event.IsShown() || m_placed) return;
    m_placed = true;
    const int top = GetProfileInt(kPlacementSection, "TopPos", 0);
    const int left = GetProfileInt(kPlacementSection, "LeftPos", 0);
    const int width = GetProfileInt(kPlacementSection, "Width", 0);
    const int height = GetProfileInt(kPlacementSection, "Height", 0);
    // A width of 0 means nothing has been saved, and the constructor's 1200 by 800 stays. A stored
    // maximized state also leaves the size alone here.
    if (width != 0 && !IsMainWindowMaximized()) SetSize(left, top, width, height);
    RememberNormalRect();
}

void CMainFrame::OnSize(wxSizeEvent& event) {
    // Skipped so that the base frame still lays out its bars and its client area.
    event.Skip();
    RememberNormalRect();
    m_addressBar.FitToFrame(event.GetSize().GetWidth());
}

// No null test is needed: OnCreate starts the timer only after it has made the runner.
void CMainFrame::OnTimer(wxTimerEvent&) { m_runner->OnTimer(); }

void CMainFrame::OnRunScheduledTask() { m_runner->OnRunScheduledTask(); }

void CMainFrame::OnScheduledTaskDone() { m_runner->OnScheduledTaskDone(); }

void CMainFrame::OnOpenHtmlFile(wxCommandEvent&) {
    if (CAddressComboBox* combo = m_addressBar.GetComboBox()) combo->OpenHtmlFile();
}

void CMainFrame::OnToolsScheduler(wxCommandEvent&) {
    // A reference to the runner's own schedule, not a copy: the sheet or its replacement works on
    // the object the runner holds.
    CScheduledOption& schedule = m_runner->Schedule();
    bool ok;
    if (RunSheetHook()) {
        ok = RunSheetHook()(schedule, this);
    } else {
        CRunSheet sheet(&schedule, 140, this);
        ok = sheet.ShowModal() == wxID_OK;
    }
    if (!ok) return;
    // An empty task list only brings the message. The schedule is saved all the same, so a user
    // can remove the last task.
    if (!schedule.CheckTaskList())
        PlatformMessageBox("There is no scheduled task to run!", "", MB_OK | MB_ICONEXCLAMATION);
    // Saved before the service is signalled, so the stored schedule is already the new one when
    // the signal arrives.
    schedule.Save();
    // A service that cannot be reached is not reported.
    CBotServiceController::SendControl(kReloadSchedule);
}

void CMainFrame::OnUpdateToolsScheduler(wxUpdateUIEvent& event) { event.Enable(RunState().scanning.load() == 0); }

// The five option groups are copied into a local sheet, and the callback copies the edited groups
// back. A new group needs a line in both halves, or its page would open without the stored values
// or lose its edits.
void CMainFrame::OnToolsOptions(wxCommandEvent&) {
    // With a document open, the document's own handler runs first (its Local Options).
    CLocalOptionsSheet sheet;
    SearchOptionToSheet(sheet.search);
    ConnectionOptionToSheet(sheet.connection);
    ProxyOptionToSheet(sheet.proxy);
    FilterOptionToSheet(sheet.filter);
    CategoryOptionToSheet(sheet.category);
    RunPreferenceSheet(141, this, sheet, [](const CLocalOptionsSheet& edited) {
        SheetToSearchOption(edited.search);
        SheetToConnectionOption(edited.connection);
        SheetToProxyOption(edited.proxy);
        SheetToFilterOption(edited.filter);
        SheetToCategoryOption(edited.category);
    });
}

// These converters pass straight through to CGeneralOptions and add nothing, so a change to how a
// page maps to its options belongs there.
void CMainFrame::SearchOptionToSheet(CSearchPageData& page) { CGeneralOptions::SearchOptionToSheet(page); }
void CMainFrame::SheetToSearchOption(const CSearchPageData& page) { CGeneralOptions::SheetToSearchOption(page); }
void CMainFrame::ConnectionOptionToSheet(CConnPageData& page) { CGeneralOptions::ConnectionOptionToSheet(page); }
void CMainFrame::SheetToConnectionOption(const CConnPageData& page) { CGeneralOptions::SheetToConnectionOption(page); }
void CMainFrame::ProxyOptionToSheet(CProxyPageData& page) { CGeneralOptions::ProxyOptionToSheet(page); }
void CMainFrame::SheetToProxyOption(const CProxyPageData& page) { CGeneralOptions::SheetToProxyOption(page); }
void CMainFrame::FilterOptionToSheet(CFilterPagesData& pages) { CGeneralOptions::FilterOptionToSheet(pages); }
void CMainFrame::SheetToFilterOption(const CFilterPagesData& pages) { CGeneralOptions::SheetToFilterOption(pages); }
void CMainFrame::CategoryOptionToSheet(CCategoryPageData& page) { CGeneralOptions::CategoryOptionToSheet(page); }
void CMainFrame::SheetToCategoryOption(const CCategoryPageData& page) { CGeneralOptions::SheetToCategoryOption(page); }

// The page name should not start with a slash, since a base that is not empty already ends in one.
void CMainFrame::OpenWebLink(const std::string& page) { ShellOpenInBrowser(m_baseWebAddress + page); }

// The four help commands in the constructor's table all end here and open the same context, 0.
void CMainFrame::OnHelpCommand(wxCommandEvent&) { ShowHelpContext(0); }

}  // namespace pernoly
