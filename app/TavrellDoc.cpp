// The site document: life cycle, database and site settings.
#include "app/TavrellDoc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "Database/QScan.h"
#include "Database/QScanSetup.h"
#include "app/BusyDlg.h"
#include "app/SheetTransfer.h"
#include "backend/UrlString.h"
#include "platform/AppProfile.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/WaitCursor.h"

namespace pernoly {

namespace {

std::atomic<int> g_scanningDocuments{0};

// SQLite's companions of a document file.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

void DeleteCompanions(const std::string& path) {
    for (const char* suffix : kCompanions) DeleteFileIfExists(path + suffix);
}

off_t FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// On Linux two names are one file only when they lead to one inode; letter case counts.
bool SamePath(const std::string& a, const std::string& b) {
    std::error_code error;
    if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error))
        return std::filesystem::equivalent(a, b, error);
    auto ca = std::filesystem::weakly_canonical(a, error);
    if (error) return a == b;
    auto cb = std::filesystem::weakly_canonical(b, error);
    if (error) return a == b;
    return ca == cb;
}

// True when another open document (in any process) holds the file's lock.
bool HeldByAnotherDocument(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

void Box(const std::string& text, unsigned flags = MB_OK | MB_ICONSTOP) { PlatformMessageBox(text, "", flags); }

}  // namespace

CTavrellDoc::CTavrellDoc() {
#ifdef PERNOLY_TEST_HOOKS
    // Test builds: a scheduled run under test uploads to the test's own FTP server.
    if (const char* port = getenv("PERNOLY_TEST_FTP_PORT"); port && *port)
        m_ftpPort = static_cast<uint16_t>(StringToInt(port));
#endif
}

// A task's document is deleted without DeleteContents: its file stays.
CTavrellDoc::~CTavrellDoc() {
    AbandonScan();
    m_db.reset();
}

void CTavrellDoc::RemoveView(IDocumentView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

int CTavrellDoc::ScanningDocuments() { return g_scanningDocuments.load(); }

void CTavrellDoc::SetScanState(ScanState state) {
    const bool was = m_scanState != ScanState::idle, now = state != ScanState::idle;
    m_scanState = state;
    if (was != now) {
        const int count = (g_scanningDocuments += now ? 1 : -1);
        RunState().scanning = count > 0 ? 1 : 0;
    }
}

bool CTavrellDoc::RefuseWhileAnyScan() {
    if (ScanningDocuments() == 0) return false;
    Box(StringOf(188), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

bool CTavrellDoc::RefuseWhileScanning() const {
    if (!IsScanning()) return false;
    Box(StringOf(188), MB_OK | MB_ICONEXCLAMATION);
    return true;
}

namespace {

// Whether the file at path is one this process holds open: the driver keeps the document's
// file open from its connection on, and a file moved, deleted or replaced by another program
// is no longer the one at the path. The path is all the document knows of the file, and the
// descriptors are the driver's, hence the look through the process's open files.
bool DocumentFileAtPath(const std::string& path) {
    struct stat at {};
    if (stat(path.c_str(), &at) != 0 || !S_ISREG(at.st_mode)) return false;
    DIR* open = opendir("/proc/self/fd");
    if (!open) return true;
    bool held = false;
    while (const dirent* entry = readdir(open)) {
        struct stat file {};
        if (entry->d_name[0] != '.' && fstatat(dirfd(open), entry->d_name, &file, 0) == 0 &&
            file.st_dev == at.st_dev && file.st_ino == at.st_ino) {
            held = true;
            break;
        }
    }
    closedir(open);
    return held;
}

}  // namespace

bool CTavrellDoc::RefuseWhenMovedAway() const {
    if (!m_db || !m_db->IsFileDatabase() || !m_db->IsConnected() || m_dbPath.empty()) return false;
    if (DocumentFileAtPath(m_dbPath)) return false;
    Box("The site document " + m_dbPath +
        " is no longer at its path: another program moved, deleted or replaced it. Nothing was written "
        "there; close this window and open the document where it is now.");
    return true;
}

// Life cycle.

void CTavrellDoc::DeleteContents() {
    // A prepared scan whose timer never fired ends here too.
    AbandonScan();
    m_db.reset();
    if (!m_saved && !m_pathName.empty()) {
        DeleteDatabaseFile(m_pathName);
        DeleteDatabaseFile(PrivatePathOfNewDocument(m_pathName));
    }
    RemoveFoldersMadeForRun();
}

void CTavrellDoc::DeleteDatabaseFile(const std::string& path) {
    DeleteFileIfExists(path);
    DeleteCompanions(path);
}

bool CTavrellDoc::OnNewDocument(const CScanRequest& request) {
    if (RefuseWhileAnyScan()) return false;
    DeleteContents();
    const CSiteRecords& r = request.records;
    m_searchOptions = r.search;
    m_proxyOptions = r.proxy;
    m_connectionOptions = r.connection;
    m_ftpOptions = r.ftp;
    m_filterOptions = r.filter;
    m_categoryOptions = r.category;
    m_extractorOptions = r.extractor;
    m_sourceUrls.clear();
    for (const CScanStartUrl& start : request.startUrls) {
        // A typed user part stays for this scan; StoreScanScope stores the URL without it.
        // A URL that does not parse stays as typed, so that its error names what was typed.
        CUrlString url(start.typed);
        m_sourceUrls.push_back(url.HasError() ? start.typed : url.GetUrl(true, start.HasCredentials()));
    }
    // Shown, named after and written into outputs: never with a user part.
    m_firstStartUrl = m_sourceUrls.empty() ? std::string() : WithoutUserInfo(m_sourceUrls.front());
    m_target = request.target;
    m_dataFolder = request.dataFolder.empty() ? DefaultDataFolder() : request.dataFolder;
    // What a killed run left of a document it was making holds no name.
    RemoveStaleNewDocuments(m_dataFolder);
    m_siteName = SiteNameFromUrl(m_firstStartUrl);
    m_dbPath = MakeUniqueDocumentName(m_dataFolder, m_siteName, "qdb");
    // A new document file is its own site, named as its file is, as it will be when opened
    // again: a second document of one host ("site1.qdb") gets an output folder of its own
    // instead of writing over the first one's, and a folder of the name that is already there
    // belongs to a document of its own too. A data source is named so too, as no document and
    // no other data source is: its folder is made as its scan starts.
    m_siteName = StripExtension(CAppletFiles::GetFileNamePart(m_dbPath));
    m_outputFolderHeld = false;
    m_awayFromOwnFolder = false;
    CreateDatabaseObject();
    m_newScan = true;
    m_siteBaseUrl.clear();
    m_pathName = m_dbPath;
    m_saved = false;
    m_modified = true;
    return true;
}

bool CTavrellDoc::OnOpenDocument(const CScanTarget& target) {
    const bool file = !target.IsDataSource();
    if (file) {
        const std::string& path = target.path;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            Box("Cannot open the file " + path + ".\n" + SystemErrorText(errno), MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        close(fd);
        DeleteContents();
        m_modified = false;
        m_dbPath = GetFullPath(path);
        m_pathName = m_dbPath;
        m_siteName = StripExtension(GetPathTitle(m_dbPath));
    } else {
        DeleteContents();
        m_modified = false;
    }
    m_target = target;
    m_newScan = false;
    m_siteBaseUrl.clear();
    CreateDatabaseObject();
    if (!file) {
        if (!ConnectDatabase(target.connect, false)) return false;
    } else if (!OpenDatabaseFile(m_dbPath, false)) {
        return false;
    }
    m_firstStartUrl = GetFirstStartUrl();
    LoadDataFolder();
    LoadOptionsFromDatabase();
    CopyHeldOptionsToRegistry();
    UpdateAllViews(HINT_REBUILD_GENERATORS);
    return true;
}

bool CTavrellDoc::OnSaveDocument(const std::string& path) {
    if (RefuseWhileScanning() || RefuseWhenMovedAway()) return false;
    return SaveDatabaseAs(path, false);
}

bool CTavrellDoc::SaveDatabaseAs(const std::string& newPath, bool closing) {
    const std::string target = GetFullPath(newPath);
    if (m_dbPath.empty() || SamePath(target, m_dbPath)) {
        m_saved = true;
        m_modified = false;
        return true;
    }
    if (!m_db || !m_db->IsFileDatabase()) return false;
    if (HeldByAnotherDocument(target)) {
        Box(FormatMessageId(3902, {target}));
        return false;
    }
    // A new site whose scan has not created its file yet only takes the new name.
    if (!m_db->IsConnected() && !FileExists(m_dbPath)) {
        m_dbPath = target;
        m_pathName = target;
        m_siteName = StripExtension(CAppletFiles::GetFileNamePart(target));
        m_saved = true;
        m_modified = false;
        UpdateAllViews(HINT_REDRAW);
        return true;
    }
    SaveOptionsToDatabase();
    CopyHeldOptionsToRegistry();
    {
        CWaitCursor wait;
        m_db->Close();
    }
    // A WAL left with frames means a connection is still open: the main file alone would lose
    // committed rows.
    std::string failure;
    if (FileSize(m_dbPath + "-wal") > 0) {
        failure = "The database " + m_dbPath + " is still in use and was not moved.";
    } else {
        DeleteCompanions(m_dbPath);
        // Stale companions beside the target would be replayed into the moved file.
        DeleteCompanions(target);
        if (!MoveFileReplace(m_dbPath, target))
            failure = "The database could not be moved to " + target + ".\n" + SystemErrorText(errno);
    }
    if (!failure.empty()) {
        Box(failure);
        if (!m_db->Open(m_dbPath, false)) {
            Box("The database " + m_dbPath + " could not be opened again; the document is closed.");
            CloseDocument();
        }
        return false;
    }
    m_dbPath = target;
    m_pathName = target;
    m_siteName = StripExtension(GetPathTitle(m_dbPath));
    m_saved = true;
    m_modified = false;
    bool ok = true;
    if (!closing) {
        CWaitCursor wait;
        ok = m_db->Open(m_dbPath, false);
        if (!ok) {
            Box("The database " + m_dbPath + " could not be opened again; the document is closed.");
            CloseDocument();
            return false;
        }
    }
    UpdateAllViews(HINT_REDRAW);
    return ok;
}

bool CTavrellDoc::SaveModified() {
    if (m_saved || (m_db && !m_db->IsFileDatabase())) return true;
    const int answer = PlatformMessageBox("Save current database file?", "", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DESTRUCTIVE);
    if (answer == IDCANCEL) return false;
    if (answer == IDNO) return true;
    std::string chosen;
    if (!m_seams.saveAsDialog || !m_seams.saveAsDialog(m_pathName, chosen)) return false;
    // A failed move keeps the document open.
    return SaveDatabaseAs(chosen, true);
}

bool CTavrellDoc::CanCloseFrame() {
    if (RefuseWhileScanning()) return false;
    return SaveModified();
}

void CTavrellDoc::CloseDocument() {
    SetScanState(ScanState::idle);
    if (m_seams.closeDocument)
        m_seams.closeDocument();
    else
        DeleteContents();
}

// Database.

void CTavrellDoc::CreateDatabaseObject() {
    if (m_db) return;
    if (m_target.IsDataSource())
        m_db = std::make_unique<CQODBC>();
    else
        m_db = std::make_unique<CQDB>();
}

bool CTavrellDoc::OpenDatabaseFile(const std::string& path, bool create) {
    CWaitCursor wait;
    return m_db && m_db->Open(path, create);
}

bool CTavrellDoc::ConnectDatabase(const std::string& connect, bool scan) {
    CWaitCursor wait;
    auto* source = dynamic_cast<CQODBC*>(m_db.get());
    return source && source->OpenDSN(connect, scan);
}

std::string CTavrellDoc::GetFirstStartUrl() {
    std::string url;
    if (!m_db || !m_db->IsConnected()) return url;
    auto set = m_db->GetFirstUrl();
    if (set && !set->IsEOF()) set->GetString(1, url);
    return url;
}

std::string CTavrellDoc::ComputeSiteBaseUrl() {
    std::string url = GetFirstStartUrl();
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    std::string rest = url.substr(scheme + 3);
    const size_t slash = rest.find('/');
    if (slash == std::string::npos)
        rest += '/';
    else
        rest.erase(slash + 1);
    return "http://" + rest;
}

std::string CTavrellDoc::GetSiteBaseUrl() {
    if (m_siteBaseUrl.empty()) m_siteBaseUrl = ComputeSiteBaseUrl();
    return m_siteBaseUrl;
}

// Site settings.

std::vector<CSaveOptions*> CTavrellDoc::SiteRecords() {
    return {&m_searchOptions, &m_proxyOptions,  &m_connectionOptions, &m_ftpOptions,
            &m_filterOptions, &m_categoryOptions, &m_extractorOptions};
}

void CTavrellDoc::LoadOptionsFromDatabase() {
    if (!m_db || !m_db->IsConnected()) return;
    CQDBParameterStore store(*m_db);
    for (CSaveOptions* record : SiteRecords()) record->LoadFromDatabaseOverRegistry(store);
}

void CTavrellDoc::SaveOptionsToDatabase() {
    if (!m_db || !m_db->IsConnected()) return;
    CQDBParameterStore store(*m_db);
    for (CSaveOptions* record : SiteRecords()) record->SaveToDatabase(store);
}

void CTavrellDoc::LoadOptionsFromRegistry() {
    for (CSaveOptions* record : SiteRecords()) record->LoadFromRegistry();
}

void CTavrellDoc::SaveOptionsToRegistry() {
    for (CSaveOptions* record : SiteRecords()) record->SaveToRegistry();
}

void CTavrellDoc::CopyHeldOptionsToRegistry() {
    if (!m_db || !m_db->IsConnected()) return;
    CQDBParameterStore store(*m_db);
    for (CSaveOptions* record : SiteRecords()) record->SaveHeldToRegistry(store);
}

void CTavrellDoc::SetSourceUrls(const std::vector<std::string>& urls) { m_sourceUrls = urls; }

bool CTavrellDoc::StoreScanScope() {
    if (!m_db || !m_db->IsConnected()) return false;
    const ScanScope scope = ScopeOf(m_sourceUrls, m_searchOptions, m_filterOptions);
    m_startCredentials.clear();
    std::string error;
    if (!pernoly::StoreScanScope(*m_db, scope, m_startCredentials, error)) {
        Box(error);
        return false;
    }
    return true;
}

void CTavrellDoc::LoadSearchPage(CSearchPageData& page) const {
    RecordToPage(m_searchOptions, page);
}

void CTavrellDoc::StoreSearchPage(const CSearchPageData& page) {
    PageToRecord(page, m_searchOptions);
}

void CTavrellDoc::LoadConnectionPage(CConnPageData& page) const {
    RecordToPage(m_connectionOptions, page);
}

void CTavrellDoc::StoreConnectionPage(const CConnPageData& page) {
    PageToRecord(page, m_connectionOptions);
}

void CTavrellDoc::LoadProxyPage(CProxyPageData& page) const {
    RecordToPage(m_proxyOptions, page);
}

void CTavrellDoc::StoreProxyPage(const CProxyPageData& page) {
    PageToRecord(page, m_proxyOptions);
}

void CTavrellDoc::LoadCategoryPage(CCategoryPageData& page) const {
    RecordToPage(m_categoryOptions, page);
}

void CTavrellDoc::StoreCategoryPage(const CCategoryPageData& page) {
    const int category = TransferCategoryOptions(page);
    if (m_db && m_db->IsConnected()) {
        CQDBParameterStore store(*m_db);
        m_categoryOptions.SaveToDatabase(store);
    }
    if (category != -1) UpdateAllViews(HINT_SHOW_CATEGORY, category);
}

void CTavrellDoc::LoadFilterPages(CFilterPagesData& pages) const {
    RecordToPage(m_filterOptions, pages);
}

void CTavrellDoc::StoreFilterPages(const CFilterPagesData& pages) {
    // From the stored record, so nothing the pages do not show is lost.
    std::unique_ptr<CQDBParameterStore> store;
    if (m_db && m_db->IsConnected()) {
        store = std::make_unique<CQDBParameterStore>(*m_db);
        m_filterOptions.LoadFromDatabase(*store);
    }
    PageToRecord(pages, m_filterOptions);
    if (store) m_filterOptions.SaveToDatabase(*store);
}

int CTavrellDoc::TransferCategoryOptions(const CCategoryPageData& page) {
    CCategoryOption& c = m_categoryOptions;
    int category = -1;
    if (page.welcome != c.GetWelcome()) {
        c.SetWelcome(page.welcome);
        category = page.welcome ? 0 : 1;
    }
    if (page.index != c.GetIndex() || page.indexHtm != c.GetIndexHtm() || page.indexJava != c.GetIndexJava() ||
        page.indexCgi != c.GetIndexCgi()) {
        c.SetIndex(page.index);
        category = page.index ? 2 : 3;
    }
    c.SetIndexHtm(page.indexHtm);
    c.SetIndexJava(page.indexJava);
    c.SetIndexCgi(page.indexCgi);
    if (page.tree != c.GetTree() || page.treeRdf != c.GetTreeRdf() || page.treeHtm != c.GetTreeHtm() ||
        page.treeJava != c.GetTreeJava()) {
        c.SetTree(page.tree);
        category = page.tree ? 3 : 4;
    }
    c.SetTreeRdf(page.treeRdf);
    c.SetTreeHtm(page.treeHtm);
    c.SetTreeJava(page.treeJava);
    if (page.newPage != c.GetNew()) {
        c.SetNew(page.newPage);
        category = page.newPage ? 4 : 5;
    }
    if (page.channel != c.GetChannel()) {
        c.SetChannel(page.channel);
        return page.channel ? 5 : 0;
    }
    return category;
}

void CTavrellDoc::OnToolsOptions() {
    if (RefuseWhileScanning()) return;
    CLocalOptionsSheet sheet;
    LoadSearchPage(sheet.search);
    LoadConnectionPage(sheet.connection);
    LoadProxyPage(sheet.proxy);
    LoadFilterPages(sheet.filter);
    LoadCategoryPage(sheet.category);
    const CLocalOptionsSheet shown = sheet;
    if (!m_seams.optionsSheet || !m_seams.optionsSheet(sheet)) return;
    StoreSearchPage(sheet.search);
    StoreConnectionPage(sheet.connection);
    StoreProxyPage(sheet.proxy);
    StoreFilterPages(sheet.filter);
    StoreCategoryPage(sheet.category);
    SaveOptionsToDatabase();
    // Not every record is on the sheet (the FTP password is not), so only what the site now
    // holds is copied; a password the user emptied on a page is the one empty value that
    // replaces a stored one.
    CopyHeldOptionsToRegistry();
    RunProfileBatch(true, [&] {
        if (!shown.connection.password.empty() && sheet.connection.password.empty())
            WriteProfileString(CConnectionOption::kSection, "Password", nullptr);
        if (!shown.proxy.password.empty() && sheet.proxy.password.empty())
            WriteProfileString(CProxyOption::kSection, "Password", nullptr);
    });
}

void CTavrellDoc::OnAddRemoveSites() {
    if (RefuseWhileScanning()) return;
    std::vector<std::string> sites;
    if (auto set = m_db && m_db->IsConnected() ? m_db->GetStartUrls(true) : nullptr) {
        for (; !set->IsEOF(); set->MoveNext()) {
            std::string url;
            if (set->GetString(1, url)) sites.push_back(url);
        }
    }
    if (!m_seams.addRemoveSitesDialog || !m_seams.addRemoveSitesDialog(sites)) return;
    SetSourceUrls(sites);
    StoreScanScope();
}

bool CTavrellDoc::OnUpdateAddRemoveSites() const { return m_db && m_db->IsConnected() && !IsScanning(); }

// Views.

void CTavrellDoc::UpdateAllViews(int hint, intptr_t object) {
    for (IDocumentView* view : m_views) view->OnUpdate(hint, object);
}

void CTavrellDoc::SelectCategory(int category) { UpdateAllViews(HINT_SELECT_CATEGORY, category); }

bool CTavrellDoc::RouteCommandToView(unsigned id, int code, void* extra, void* handlerInfo) {
    for (IDocumentView* view : m_views)
        if (view->IsTavrellView()) return view->OnCmdMsg(id, code, extra, handlerInfo);
    return false;
}

}  // namespace pernoly
