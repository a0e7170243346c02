/*
 * Joins wx's document framework to CTavrellDoc, which does the real work. CTavrellDocWx gives the
 * core its dialogs as callbacks, routes the document commands to it and copies its path and title
 * back after each new, open or save. CDocManagerWx creates the documents, keeps the recent-file
 * list in the profile and hands a scan request to the document being made. Closing may reach a
 * document more than once, so flags keep the contents from being deleted twice and the user from
 * being asked again.
 */
#include "desktop/TavrellDocWx.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include "desktop/DesktopIds.h"
#include "desktop/PreferenceSheet.h"
#include "desktop/SiteDialogs.h"
#include "desktop/WxText.h"
#include "platform/AppProfile.h"
#include "platform/MessageBox.h"

namespace pernoly {

namespace {

constexpr const char* kRecentSection = "Recent File List";
constexpr size_t kRecentFiles = 4;

// Has to name the same ids as the command map filled in the constructor; a new document command
// goes into both.
constexpr int kDocumentCommands[] = {ID_START_SEARCH_CMD, ID_STOP, ID_UPDATE_DB, ID_OPTIONS, ID_ADD_REMOVE};

}  // namespace

// Gives wx the class information with which it can create the document by class, hence the
// constructor without arguments.
wxIMPLEMENT_DYNAMIC_CLASS(CTavrellDocWx, wxDocument);

CTavrellDocWx::CTavrellDocWx() : m_core(std::make_unique<CTavrellDoc>()) {
    CDocumentSeams seams;
    seams.saveAsDialog = [this](const std::string& initialPath, std::string& chosen) {
        wxFileName name(Wx(initialPath));
        wxFileDialog dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, "Save As", name.GetPath(),
                            name.GetFullName(), "Pernoly Files (*.qdb)|*.qdb;*.QDB",
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        if (dialog.ShowModal() != wxID_OK) return false;
        chosen = Utf8(dialog.GetPath());
        if (wxFileName(dialog.GetPath()).GetExt().empty()) chosen += ".qdb";
        return true;
    };
    // Local Options and Add/Remove Sites.
    seams.optionsSheet = [](CLocalOptionsSheet& sheet) {
        return RunPreferenceSheet(61475, wxTheApp ? wxTheApp->GetTopWindow() : nullptr, sheet);
    };
    seams.addRemoveSitesDialog = [](std::vector<std::string>& sites) {
        CAddRemoveSitesDlg dialog(sites, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
        return dialog.ShowModal() == wxID_OK;
    };
    seams.closeDocument = [this] { CloseQuietly(); };
    m_core->SetSeams(std::move(seams));

    // The handlers refer to the core directly; m_core is set once, at construction, and is not
    // replaced later.
    CTavrellDoc& core = *m_core;
    m_commandMap.On(ID_START_SEARCH_CMD, [&core](wxCommandEvent&) { core.OnStartSearch(); });
    m_commandMap.On(ID_STOP, [&core](wxCommandEvent&) { core.OnStopScanning(); },
                    [&core](wxUpdateUIEvent& event) { event.Enable(core.OnUpdateStopScanning()); });
    m_commandMap.On(ID_UPDATE_DB, [&core](wxCommandEvent&) { core.OnUpdateDatabase(); });
    m_commandMap.On(ID_OPTIONS, [&core](wxCommandEvent&) { core.OnToolsOptions(); });
    m_commandMap.On(ID_ADD_REMOVE, [&core](wxCommandEvent&) { core.OnAddRemoveSites(); },
                    [&core](wxUpdateUIEvent& event) { event.Enable(core.OnUpdateAddRemoveSites()); });
}

bool CTavrellDocWx::OnCmdMsg(wxEvent& event, void*) { return m_commandMap.Dispatch(event); }

bool CTavrellDocWx::IsDocumentCommand(int wxId) {
    for (int id : kDocumentCommands)
        if (id == wxId) return true;
    return false;
}

CTavrellDocWx::~CTavrellDocWx() {
    // The contents go before the core: a temporary file is deleted once.
    DeleteContents();
}

void CTavrellDocWx::TakeCoreNames() {
    const std::string& path = m_core->GetPathName();
    SetFilename(Wx(path), true);
    // A path such as /sites/a.qdb gives the title a.qdb; with an empty path the site name is used.
    SetTitle(path.empty() ? Wx(m_core->GetSiteName()) : wxFileName(Wx(path)).GetFullName());
}

void CTavrellDocWx::InitialUpdate() {
    // The hint lives on the stack, so views may use it only during this call.
    CHintObject first(HINT_INITIAL_UPDATE, 0);
    UpdateAllViews(nullptr, &first);
}

bool CTavrellDocWx::OnNewDocument() {
    // Contents are about to exist again, so the next DeleteContents has to do its work.
    m_contentsDeleted = false;
    auto* manager = dynamic_cast<CDocManagerWx*>(GetDocumentManager());
    const CScanRequest* given = manager ? manager->NewRequest() : nullptr;
    // Without a request from NewDocument, the document builds the program's default one. On
    // failure it returns before names, flags or views are touched.
    if (!m_core->OnNewDocument(given ? *given : ProgramNewSiteRequest())) return false;
    TakeCoreNames();
    // A temporary file: File Save reaches OnSaveDocument, which keeps it under its name.
    SetDocumentSaved(true);
    Modify(false);
    InitialUpdate();
    return true;
}

bool CTavrellDocWx::OnOpenDocument(const wxString& path) {
    m_contentsDeleted = false;
    // The program's ODBC mode opens its data source instead of a file.
    if (!m_core->OnOpenDocument(CScanTarget::OfProgramOptions(GetGlobalOptions(), Utf8(path)))) return false;
    TakeCoreNames();
    SetDocumentSaved(true);
    Modify(false);
    // Comes last, so the views first draw with the names and the saved state already set.
    InitialUpdate();
    return true;
}

bool CTavrellDocWx::OnSaveDocument(const wxString& path) {
    if (!m_core->OnSaveDocument(Utf8(path))) return false;
    // Path and title are read back from the core, not taken from the argument.
    TakeCoreNames();
    Modify(false);
    return true;
}

// The base class's Save returns early for an unmodified document that is already saved. A new
// document is marked just so, and its temporary file still has to reach OnSaveDocument.
bool CTavrellDocWx::Save() { return OnSaveDocument(GetFilename()); }

bool CTavrellDocWx::OnSaveModified() {
    // wx asks again when the last view goes; a document already closed has been asked.
    if (m_closed || m_quiet) return true;
    return m_core->CanCloseFrame();
}

bool CTavrellDocWx::OnCloseDocument() {
    DeleteContents();
    Modify(false);
    m_closed = true;
    return true;
}

bool CTavrellDocWx::DeleteContents() {
    // wx may call this twice (close, then destruction).
    if (m_contentsDeleted) return true;
    // Set before the core is called, so a call that comes back here during the deletion returns at
    // once.
    m_contentsDeleted = true;
    m_core->DeleteContents();
    return true;
}

void CTavrellDocWx::CloseQuietly() {
    m_quiet = true;
    // The core asks for this from its own code, so closing at once could delete the document under
    // the running call. Deferred, it runs from the event loop, and m_quiet keeps OnSaveModified
    // from asking.
    CallAfter([this] {
        if (wxDocManager* manager = GetDocumentManager()) manager->CloseDocument(this, true);
    });
}

// The manager.

CDocManagerWx::CDocManagerWx() : wxDocManager(0, true) {
    // Handlers bound here run before the base class's own ones. As the event is not skipped, File
    // New and Open go only to the handlers set by the application.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (m_fileNew) m_fileNew();
    }, wxID_NEW);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) {
        if (m_fileOpen) m_fileOpen();
    }, wxID_OPEN);
    // The recent files keep the user store up to date as they change.
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
        // Skip lets the base class open the chosen file first; the deferred save then sees the
        // changed list.
        event.Skip();
        CallAfter([this] { SaveFileHistory(); });
    }, wxID_FILE1, wxID_FILE9);
}

CDocManagerWx::~CDocManagerWx() = default;

wxFileHistory* CDocManagerWx::OnCreateFileHistory() { return new wxFileHistory(kRecentFiles); }

void CDocManagerWx::LoadFileHistory() {
    wxFileHistory* history = GetFileHistory();
    if (!history) return;
    // AddFileToHistory puts each file at the front, so the oldest goes first: i runs 3, 2, 1, 0,
    // reading File4 to File1, and File1 ends on top. The test decrements after comparing, so the
    // unsigned index stops at zero.
    for (size_t i = kRecentFiles; i-- > 0;) {
        const std::string file = GetProfileString(kRecentSection, "File" + std::to_string(i + 1), "");
        if (!file.empty()) history->AddFileToHistory(Wx(file));
    }
}

void CDocManagerWx::SaveFileHistory() {
    wxFileHistory* history = GetFileHistory();
    if (!history) return;
    RunProfileBatch(true, [&] {
        for (size_t i = 0; i < kRecentFiles; ++i) {
            const std::string file = i < history->GetCount() ? Utf8(history->GetHistoryFile(i)) : std::string();
            // Slots past the end of the list are written as null, not as empty text: with two
            // files, File3 and File4 get null.
            WriteProfileString(kRecentSection, "File" + std::to_string(i + 1), file.empty() ? nullptr : &file);
        }
    });
}

CTavrellDocWx* CDocManagerWx::OpenPath(const std::string& path) {
    wxDocument* doc = CreateDocument(Wx(path), wxDOC_SILENT);
    // The list is stored only after a successful open; on failure the answer is null.
    if (doc) SaveFileHistory();
    return dynamic_cast<CTavrellDocWx*>(doc);
}

CScanRequest ProgramNewSiteRequest(const std::vector<std::string>* typed) {
    // Null means the stored new URLs; a list, even an empty one, is used as given.
    CScanRequest request = typed ? NewSiteRequest(*typed) : NewSiteRequest();
    // The program's ODBC mode scans into its data source instead of a new file.
    request.target = CScanTarget::OfProgramOptions(GetGlobalOptions());
    return request;
}

CTavrellDocWx* CDocManagerWx::NewDocument(const CScanRequest* request) {
    // The platform makes the document and calls its OnNewDocument, which takes the request here.
    m_newRequest = request;
    auto* doc = dynamic_cast<CTavrellDocWx*>(CreateDocument(wxString(), wxDOC_NEW));
    m_newRequest = nullptr;
    return doc;
}

CTavrellDocWx* CDocManagerWx::ActiveDocument() const { return dynamic_cast<CTavrellDocWx*>(GetCurrentDocument()); }

std::vector<CTavrellDocWx*> CDocManagerWx::Documents() {
    std::vector<CTavrellDocWx*> docs;
    for (wxDocument* doc : GetDocumentsVector())
        if (auto* tavrell = dynamic_cast<CTavrellDocWx*>(doc)) docs.push_back(tavrell);
    return docs;
}

}  // namespace pernoly
