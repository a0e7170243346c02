// The site document's scan: preparing, starting, stopping and finishing one, the crawl settings
// it takes from the site records, and the outputs generated at its end.
#include <malloc.h>
#include <sys/stat.h>
#include <syslog.h>
#include <strings.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <latch>
#include <thread>
#include <vector>

#include "Database/QCreateTable.h"
#include "Database/QDB.h"
#include "Database/QScan.h"
#include "Database/QScanSite.h"
#include "app/BusyDlg.h"
#include "app/TavrellDoc.h"
#include "platform/MessageBox.h"
#include "platform/PhaseTimes.h"
#include "platform/PleaseWaitBox.h"
#include "platform/SafeFile.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/WaitCursor.h"

namespace pernoly {

namespace {

std::string Text(const char* text) { return text ? text : ""; }

// The host without the scheme prefix, only when written in lower case as the crawl expects.
std::string WithoutPrefix(const std::string& host, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return host.compare(0, n, prefix) == 0 ? host.substr(n) : host;
}

uint16_t PortOf(const std::string& text) { return static_cast<uint16_t>(StringToInt(text)); }

constexpr const char* kUnreachableNoOutputs =
    "The scan's database can no longer be reached, so no outputs were generated; the previous ones are kept.";

}  // namespace

void CTavrellDoc::SetBusyStatusText(const std::string& text) {
    if (m_busyDlg) m_busyDlg->SetStatusText(text);
}

void CTavrellDoc::PostScanProgress(void* document, const std::string& text) {
    if (auto* doc = static_cast<CTavrellDoc*>(document)) doc->SetBusyStatusText(text);
}

int CTavrellDoc::GetInternetAccessType() const {
    switch (m_proxyOptions.GetViaProxy()) {
        case 2: return 0;
        case 1: return 3;
        default: return 1;
    }
}

void CTavrellDoc::ApplyScanOptions() {
    const CProxyOption& p = m_proxyOptions;
    CConnectOptions& c = m_connectOptions;
    c.SetAccessType(static_cast<uint32_t>(GetInternetAccessType()));
    const std::string http = WithoutPrefix(Text(p.GetString(CProxyOption::kHTTPIp)), "http://");
    c.SetProxyHttp(http.c_str(), PortOf(Text(p.GetString(CProxyOption::kHTTPPort))));
    const std::string secure = WithoutPrefix(Text(p.GetString(CProxyOption::kSecureIp)), "https://");
    c.SetProxyHttps(secure.c_str(), PortOf(Text(p.GetString(CProxyOption::kSecurePort))));
    const std::string ftp = WithoutPrefix(Text(p.GetString(CProxyOption::kFTPIp)), "ftp://");
    c.SetProxyFtp(ftp.c_str(), PortOf(Text(p.GetString(CProxyOption::kFTPPort))), p.GetType() == 1);
    c.SetProxyGopher(Text(p.GetString(CProxyOption::kGopherIp)).c_str(),
                     PortOf(Text(p.GetString(CProxyOption::kGopherPort))));
    c.SetProxyAllSame(p.GetSameProxy() == 1);
    c.SetProxyBypassList(p.GetBypassString().c_str());
    c.SetProxyBypassLocal(p.GetNoProxy() == 1);
    if (p.GetProxyAuth())
        c.SetProxyUserPassword(Text(p.GetString(CProxyOption::kUserID)).c_str(),
                               Text(p.GetString(CProxyOption::kPassword)).c_str());
    else
        c.SetProxyUserPassword("", "");
    c.SetAgentName(Text(m_connectionOptions.GetAgent()).c_str());
    c.SetFtpUserPassword(Text(m_ftpOptions.GetUserID()).c_str(), Text(m_ftpOptions.GetPassword()).c_str());
    if (m_connectionOptions.GetUseAuth())
        c.SetHttpUserPassword(Text(m_connectionOptions.GetUserID()).c_str(),
                              Text(m_connectionOptions.GetPassword()).c_str());
    else
        c.SetHttpUserPassword("", "");
    c.SetJYIndexFilename(Text(m_searchOptions.GetIndex()).c_str());
    c.SetFileRoot(Text(m_searchOptions.GetRoot()).c_str());
    c.SetNumThreads(static_cast<int>(m_connectionOptions.GetConnNum()));
    c.SetConnectTimeout(static_cast<int>(m_connectionOptions.GetTimeout()));
    c.SetConnectRetries(2);
    // Only "Scan Current Domain to a Depth of" limits the crawl; "Scan all Links" greys the
    // depth out. The site map keeps Limit as its depth in both.
    m_scanOptions.SetMaxSubDirDepth(m_searchOptions.GetAll() == 1 ? m_searchOptions.GetLimit()
                                                                  : CScanOptions::kNoDepthLimit);
    m_scanOptions.SetObeyRobots(m_searchOptions.GetRobots() != 0);
}

void CTavrellDoc::OnStartSearch() { PrepareScan(); }

bool CTavrellDoc::Scan(const CScanRequest& request, IScanProgress* progress) {
    m_progressSink = progress;
    if (request.rescan) {
        // Any rescan keeps the site-map table (a task's document builds none in any case).
        if (!m_scheduled) m_newScan = false;
        // A Data folder named for this run takes the outputs of this run only; the document
        // keeps its own for the next.
        if (!OpenTarget(request.target, request.dataFolder)) return false;
        if (m_scheduled) {
            // Saved back to the task's path at its end.
            m_saved = false;
            m_modified = true;
        }
        if (!OnUpdateDatabase()) {
            if (m_taskError.empty()) m_taskError = "the scan did not start";
            RemoveFoldersMadeForRun();
            return false;
        }
        return true;
    }
    if (!OnNewDocument(request) || !PrepareScan()) return false;
    // A view's start timer starts the scan from the message loop.
    for (IDocumentView* view : m_views)
        if (view->IsTavrellView()) return true;
    return StartScan();
}

bool CTavrellDoc::PrepareScan() {
    // Opening with the create flag deletes the file: only a new site's file may be made here.
    if (RefuseWhileAnyScan()) return false;
    const bool odbc = m_db && !m_db->IsFileDatabase();
    if (m_saved || (m_db && m_db->IsConnected()) || (!odbc && FileExists(m_dbPath))) {
        PlatformMessageBox("This site has been scanned already; use Update to scan it again.", "",
                           MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    if (!CheckScanTargets()) return false;
    m_newScan = true;
    CreateDatabaseObject();
    // A new document file is made under a private name, so that a stop at any moment leaves
    // either no document or a whole one (StartScan gives it its name).
    const bool opened = odbc || m_target.IsDataSource()
                            ? ConnectDatabase(m_target.connect, true)
                            : OpenDatabaseFile(PrivatePathOfNewDocument(m_dbPath), true);
    if (!opened) {
        m_newScan = false;
        CloseDocument();
        return false;
    }
    SetScanState(ScanState::prepared);
    for (IDocumentView* view : m_views) {
        view->UpdateWindow();
        if (view->IsTavrellView()) view->ArmStartTimer(800);
    }
    return true;
}

void CTavrellDoc::AbandonScan() {
    if (m_busyDlg) {
        m_busyDlg->Destroy();
        m_busyDlg = nullptr;
    }
    if (m_scan) {
        m_scan->Stop();
        m_scan.reset();
    }
    SetScanState(ScanState::idle);
}

namespace {

constexpr const char* kOutputsSection = "Outputs";
constexpr const char* kDataFolderKey = "DataFolder";
constexpr const char* kSiteNameKey = "SiteName";

bool SameFolder(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ea, eb;
    const fs::path x = fs::weakly_canonical(a, ea), y = fs::weakly_canonical(b, eb);
    return !ea && !eb && x == y;
}

// A name of one folder in the Data folder, as a chosen name is: nothing stored in a data
// source aims its writes anywhere else.
bool IsFolderName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Makes the folder and those missing above it, adding each one made to made.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made) {
    namespace fs = std::filesystem;
    std::vector<fs::path> missing;
    std::error_code error;
    fs::path path = fs::path(folder).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    for (; path.has_relative_path() && !fs::exists(fs::symlink_status(path, error));
         path = path.parent_path())
        missing.push_back(path);
    for (auto step = missing.rbegin(); step != missing.rend(); ++step) {
        if (mkdir(step->c_str(), 0777) == 0)
            made.push_back(step->string());
        else if (errno != EEXIST)
            return false;
    }
    return true;
}

}  // namespace

bool CTavrellDoc::StoreDataFolder() {
    if (!m_db || !m_db->IsConnected()) return false;
    const std::string folder = GetFullPath(m_dataFolder);
    // A Data folder that is not the document's own counts only with the name of the folder it
    // holds there.
    const bool byRecord = HoldsOutputFolderByRecord();
    if (byRecord && !m_outputFolderHeld) return true;
    if (m_db->SetParameter(kOutputsSection, kDataFolderKey, &folder) &&
        (!byRecord || m_db->SetParameter(kOutputsSection, kSiteNameKey, &m_siteName)))
        return true;
    SystemLog(LOG_ERR, "The Data folder of " + DatabaseDisplayName(*m_db) + " could not be stored.");
    return false;
}

bool CTavrellDoc::HoldsOutputFolderByRecord() const {
    return m_target.IsDataSource() || m_awayFromOwnFolder;
}

std::string CTavrellDoc::FreeSiteName() const {
    return StripExtension(CAppletFiles::GetFileNamePart(
        MakeUniqueDocumentName(m_dataFolder, SiteNameFromUrl(m_firstStartUrl), "qdb")));
}

void CTavrellDoc::LoadDataFolder(const std::string& runDataFolder) {
    const bool connected = m_db && m_db->IsConnected();
    const std::string stored =
        connected ? m_db->GetParameter(kOutputsSection, kDataFolderKey, "") : std::string();
    const std::string name =
        connected ? m_db->GetParameter(kOutputsSection, kSiteNameKey, "") : std::string();
    // The output folder a data source, or a document run away from the folder it lies in, took
    // in this Data folder: still there, and no document's of its name since.
    auto held = [&] {
        struct stat st {};
        return IsFolderName(name) && !stored.empty() && SameFolder(stored, m_dataFolder) &&
               lstat((m_dataFolder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
               !FileExists(m_dataFolder + "/" + name + ".qdb");
    };
    m_awayFromOwnFolder = false;
    if (m_target.IsDataSource()) {
        // Its outputs go to the folder it took in this Data folder, or to one of its own chosen
        // now (made at its first scan that writes outputs): never to a document's folder.
        m_dataFolder = runDataFolder.empty() ? DefaultDataFolder() : runDataFolder;
        m_outputFolderHeld = held();
        m_siteName = m_outputFolderHeld ? name : FreeSiteName();
        return;
    }
    // A document's own folder is the one it lies in: its outputs go beside it, named as it is.
    const std::string own =
        m_dbPath.empty() ? DefaultDataFolder() : std::filesystem::absolute(m_dbPath).parent_path().string();
    m_dataFolder = runDataFolder.empty() ? own : runDataFolder;
    // Elsewhere no document of its name says whose a folder is: it writes only the one it took
    // there, as a data source does (CheckScanTargets refuses one that is another's).
    m_awayFromOwnFolder = !SameFolder(m_dataFolder, own);
    // In its own folder its record is kept as it is when it names that folder, or one held
    // elsewhere; else the run's checks store the folder it lies in.
    m_outputFolderHeld = m_awayFromOwnFolder ? held() : !name.empty() || SameFolder(stored, own);
    if (m_awayFromOwnFolder && m_outputFolderHeld) m_siteName = name;
    // Whoever may write the database could aim a later run's writes (the service's among
    // them) anywhere: a stored folder counts only where it is the document's own folder. One
    // stored with the name of the folder it holds there is the document's too.
    if (!stored.empty() && name.empty() && !SameFolder(stored, own) && !SameFolder(stored, m_dataFolder))
        SystemLog(LOG_WARNING, "The output folder " + stored + " stored in " + DatabaseDisplayName(*m_db) +
                                   " is not the document's own folder; the outputs go to " + m_dataFolder +
                                   "/" + m_siteName + ".");
}

bool CTavrellDoc::ClaimOutputFolder() {
    if (!HoldsOutputFolderByRecord() || m_outputFolderHeld || ScanOutputKinds().empty()) return true;
    std::shared_ptr<const CFolderHandle> top = CAppletFiles::OpenOutputFolder(m_dataFolder, std::string());
    std::string failure = CAppletFiles::OutputFolderFailure(*top);
    for (int tries = 0; failure.empty(); ++tries) {
        if (mkdirat(top->Fd(), m_siteName.c_str(), 0777) == 0) {
            // Given up again by a run refused after it (its record then holds no folder).
            m_madeFolders.push_back(top->PathOf(m_siteName));
            m_outputFolderHeld = true;
            return true;
        }
        // A document is named as its file is: a folder of its name made since is another's.
        if (errno != EEXIST || tries == 100 || !m_target.IsDataSource())
            failure = top->PathOf(m_siteName) + ": " + SystemErrorText(errno);
        else
            m_siteName = FreeSiteName();
    }
    m_taskError = "its outputs cannot be written";
    PlatformMessageBox((m_scheduled ? TaskName() + ": " : std::string()) + "Cannot make the output folder " +
                           failure + ".\nNo scan was started.",
                       "", MB_OK | MB_ICONSTOP);
    return false;
}

void CTavrellDoc::RemoveFoldersMadeForRun() {
    // The deepest first; one that holds anything stays.
    for (auto folder = m_madeFolders.rbegin(); folder != m_madeFolders.rend(); ++folder)
        rmdir(folder->c_str());
    m_madeFolders.clear();
}

bool CTavrellDoc::CheckScanTargets() {
    std::string why;
    // A new document file: its folder must take it and the engine's files beside it.
    const bool newFile = !m_target.IsDataSource() && (!m_db || (m_db->IsFileDatabase() && !m_db->IsConnected()));
    // The checks write into the Data folder: one missing is made, and removed again when the run
    // is refused (RemoveFoldersMadeForRun).
    if ((newFile || !ScanOutputKinds().empty()) && !MakeFolders(m_dataFolder, m_madeFolders)) {
        why = "Cannot make the folder " + m_dataFolder + ": " + SystemErrorText(errno) + ".";
        m_taskError = "its Data folder cannot be made";
    }
    CSafeFile probe;
    if (why.empty() && newFile && !probe.Create(m_dbPath)) {
        why = "The site document " + m_dbPath + " cannot be made in the folder " +
              CAppletFiles::GetDirectoryPart(m_dbPath) + ": " + SystemErrorText(errno) + ".";
        m_taskError = "its document cannot be made";
    }
    probe.Discard();
    if (why.empty() && !ScanOutputKinds().empty() && !m_target.IsDataSource()) {
        // A Data folder named for a rescan may hold another document of the name, whose folder
        // it is.
        const std::string other = m_dataFolder + "/" + m_siteName + ".qdb";
        struct stat mine {};
        struct stat theirs {};
        if (stat(other.c_str(), &theirs) == 0 &&
            (stat(m_dbPath.c_str(), &mine) != 0 || mine.st_dev != theirs.st_dev ||
             mine.st_ino != theirs.st_ino)) {
            why = "The output folder " + m_dataFolder + "/" + m_siteName + " belongs to the site document " +
                  other + "; this document's outputs are not written into it.";
            m_taskError = "its output folder belongs to another document";
        } else if (m_awayFromOwnFolder && !m_outputFolderHeld &&
                   lstat((m_dataFolder + "/" + m_siteName).c_str(), &theirs) == 0) {
            // Taken by a data source, by a document rescanned there from elsewhere, or by
            // whatever else: none of them is this document's.
            why = "The output folder " + m_dataFolder + "/" + m_siteName +
                  " is not this document's: it holds the outputs of another document or data source, or "
                  "something else; this document's outputs are not written into it.";
            m_taskError = "its output folder belongs to another document or data source";
        }
    }
    if (why.empty() && !ScanOutputKinds().empty()) {
        const std::string failure = CAppletFiles::CheckOutputFolder(m_dataFolder, m_siteName);
        if (!failure.empty()) {
            why = "Cannot write the outputs into the folder " + failure + ".";
            m_taskError = "its outputs cannot be written";
        }
    }
    if (why.empty()) return true;
    PlatformMessageBox((m_scheduled ? TaskName() + ": " : std::string()) + why + "\nNo scan was started.", "",
                       MB_OK | MB_ICONSTOP);
    return false;
}

bool CTavrellDoc::StartScan() {
    if (!m_db || !m_db->IsConnected() || m_scan) return false;
    // The allocator's threshold for mapping a block of its own rises with every large block
    // freed (up to 32 MB), and each thread's arena then keeps twice that free, unreturned:
    // with the scan's and the outputs' threads that nearly doubled the run's peak. A fixed
    // threshold keeps the trim threshold at 128 KB; 1 MB rather than 128 KB spares most
    // fetched pages a mapping of their own, which cost system time.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    if (m_progressSink) m_progressSink->OnScanStarted();
    m_busyDlg = CBusyDlg::Create(*this);
    if (!ClaimOutputFolder() || !StoreScanScope() || !StoreDataFolder() ||
        (m_db->IsFileDatabase() && !m_db->PublishNewDocument(m_dbPath))) {
        AbandonScan();
        return false;
    }
    m_scan = CreateScan(*m_db);
    ApplyScanOptions();
    m_scan->SetConnectOptions(m_connectOptions);
    m_scan->SetScanOptions(m_scanOptions);
    m_scan->SetStartUrlCredentials(m_startCredentials);
    std::string error;
    if (!m_scan->SanityCheck(error)) {
        AbandonScan();
        PlatformMessageBox(error, "", MB_OK | MB_ICONSTOP);
        return false;
    }
    SetScanState(ScanState::running);
    if (!m_scan->Start(m_busyDlg->Handle(), false)) {
        AbandonScan();
        PlatformMessageBox("Problem", "", MB_OK | MB_ICONSTOP);
        return false;
    }
    m_madeFolders.clear();
    return true;
}

bool CTavrellDoc::OnUpdateDatabase() {
    if (RefuseWhileAnyScan()) return false;
    if (!m_db || !m_db->IsConnected()) return false;
    // Before the copy a failed rescan would put back at the path, where the user moved it away.
    if (RefuseWhenMovedAway()) return false;
    ApplyScanOptions();
    // The robots.txt files the check reads serve the scan too: each is read once per scan.
    std::shared_ptr<CRobotsCache> robots;
    {
        // Checked before anything is cleared, so a rescan with the network down keeps the
        // previous scan's rows. The start URLs' own texts are checked before the targets' check,
        // which may make the output folder (a refused rescan makes no folder), and the servers
        // are asked after it (a rescan into a folder it cannot write fetches no page).
        std::unique_ptr<CQScan> probe = CreateScan(*m_db);
        probe->SetConnectOptions(m_connectOptions);
        probe->SetScanOptions(m_scanOptions);
        std::string error;
        if (!probe->CheckStartUrlTexts(error)) {
            PlatformMessageBox(error, "", MB_OK | MB_ICONSTOP);
            return false;
        }
        if (!CheckScanTargets()) return false;
        if (m_progressSink) m_progressSink->OnScanStarted();
        if (!probe->SanityCheck(error)) {
            PlatformMessageBox(error, "", MB_OK | MB_ICONSTOP);
            return false;
        }
        robots = probe->RobotsRules();
    }
    const bool byRecord = HoldsOutputFolderByRecord();
    if (byRecord && !m_outputFolderHeld && (!ClaimOutputFolder() || !StoreDataFolder())) return false;
    // Nothing is cleared before the copy that a failed rescan puts back exists.
    if (!m_db->KeepCopyForRescan()) return false;
    m_rescanCopy = true;
    // The folder a document lies in, stored as the rescan's own change: a failed rescan puts
    // back the record it had (a failure to store it is logged; the rescan's writes say more).
    if (!byRecord && !m_outputFolderHeld) StoreDataFolder();
    try {
        CWaitCursor wait;
        m_db->ClearPreviousScan();
    } catch (const std::exception& e) {
        // A database that cannot be written (a full disk) ends the clearing with its abort.
        SystemLog(LOG_ERR, "The previous scan of " + DatabaseDisplayName(*m_db) +
                               " could not be removed, so no scan was started: " + e.what());
        PutBackRescanCopy();
        return false;
    }
    // Created after the clear, which restarts the server threads the scan writes through.
    m_busyDlg = CBusyDlg::Create(*this);
    m_scan = CreateScan(*m_db);
    m_scan->SetConnectOptions(m_connectOptions);
    m_scan->SetScanOptions(m_scanOptions);
    m_scan->ShareRobotsRules(robots);
    ServiceLog("Started Scan", true);
    SetScanState(ScanState::running);
    if (!m_scan->Start(m_busyDlg->Handle(), false)) {
        AbandonScan();
        PutBackRescanCopy();
        return false;
    }
    m_madeFolders.clear();
    return true;
}

void CTavrellDoc::PutBackRescanCopy() {
    if (!m_rescanCopy || !m_db) return;
    m_rescanCopy = false;
    // The database says where it put the copy back instead, or where it kept it.
    if (m_db->GetBaseServices()->DocumentFolderReplaced() ||
        m_db->GetBaseServices()->OthersAtDocumentPath()) {
        m_db->PutBackRescanCopy();
        return;
    }
    if (m_db->PutBackRescanCopy())
        SystemLog(LOG_ERR, "The rescan of " + DatabaseDisplayName(*m_db) +
                               " failed; the site database is kept as it was before the rescan.");
    else
        SystemLog(LOG_ERR, "The site database " + DatabaseDisplayName(*m_db) +
                               " could not be opened again after its failed rescan was undone.");
}

void CTavrellDoc::StopScan() {
    if (m_scan) m_scan->Stop();
}

bool CTavrellDoc::OnUpdateStopScanning() const { return RunState().scanning.load() != 0; }

bool CTavrellDoc::ScanSucceeded() {
    if (!m_scan || m_scan->WasAborted() || !m_db) return false;
    auto ids = m_db->GetStartUrlIds();
    if (!ids || ids->Failed()) return false;
    for (; !ids->IsEOF(); ids->MoveNext()) {
        int32_t id = 0;
        if (!ids->GetInt(1, id)) continue;
        const std::string condition = "Id = " + IntToString(id) + " AND Bad = 0";
        bool failed = false;
        if (m_db->CountRows("ZOL_URL_INFO", condition.c_str(), failed) > 0 && !failed) return true;
    }
    return false;
}

void CTavrellDoc::OnScanFinished() {
    if (!m_scan) return;
    if (m_busyDlg) {
        const CQScan& scan = *m_scan;
        m_busyDlg->OnScanEnded({scan.Found(), scan.Checked(), scan.Bad(), scan.Warned(), scan.Untitled(),
                                scan.TooLong(), scan.Failures(), scan.GetDuration(), scan.WasAborted()});
        CScanProgress progress = m_busyDlg->Progress();
        progress.phase = EScanPhase::finishing;
        m_busyDlg->OnScanProgress(progress);
    }
    // A rescan that failed leaves the document as it was before it, outputs included; one that
    // ended, by a user's Stop too, replaces it.
    const bool aborted = m_scan->WasAborted();
    // A Data folder swapped for another meanwhile: what opens the document by its path from now
    // on would open another folder's file (said by the check).
    // The document cut, overwritten or replaced by another program meanwhile (said by the check):
    // the run has failed, and nothing is made of what the file holds now.
    const bool documentReplaced = m_db && m_db->GetBaseServices()->DocumentReplaced();
    const bool failedRescan = m_rescanCopy && (aborted || m_scan->Failures() > 0 || documentReplaced);
    // Every step after the crawl reads the database: with its connections gone each would only
    // fail in turn.
    const bool unreachable = m_db && m_db->GetBaseServices()->IsConnectionLost();
    if (failedRescan || unreachable || aborted || documentReplaced) {
        // An aborted scan's rows are a part of a site: outputs made of them would replace whole
        // ones with near-empty ones. Its rows stay those of a scan that did not end.
        if (aborted && m_db) m_db->GetBaseServices()->SetScanUnended();
        if (unreachable)
            SystemLog(LOG_ERR, kUnreachableNoOutputs);
        else if (aborted && !failedRescan)
            SystemLog(LOG_ERR, "The scan was aborted, so no outputs were generated; the previous ones are kept.");
        m_scan.reset();
        if (failedRescan) PutBackRescanCopy();
        m_scanProcessedAt = std::chrono::steady_clock::now();
        m_lastScanFailed = m_scheduled != 0;
        m_failedOutputs = 0;
        m_generated.clear();
    } else {
        FinishScanIntoDocument();
        // The copy stays until the outputs are in place: the document changed by another program
        // while they were made is put back from it, or it is kept beside, as in the crawl.
        if (m_db && m_db->GetBaseServices()->DocumentReplaced())
            PutBackRescanCopy();
        else if (m_rescanCopy && m_db)
            m_db->DropRescanCopy();
        m_rescanCopy = false;
    }
    m_busyDlg = nullptr;  // it deletes itself after this call
    m_scan.reset();
    SetScanState(ScanState::idle);
    m_newScan = false;
    if (m_scheduled) FinishScheduledTask();
    UpdateAllViews(HINT_REBUILD_GENERATORS);
}

// The references by their target are indexed on a thread of their own, beside the work after
// the crawl that reads nothing by them. The connection is made on the document's thread: the
// drivers' connects are not safe side by side. Without one the index is made when the scan goes.
class CDeferredIndexThread {
public:
    CDeferredIndexThread(CQScan* scan, CQDB* db) : m_scan(scan), m_db(scan && db ? db->OpenCompanion() : nullptr) {}
    ~CDeferredIndexThread() { Join(); }
    CDeferredIndexThread(const CDeferredIndexThread&) = delete;
    CDeferredIndexThread& operator=(const CDeferredIndexThread&) = delete;

    void Start() {
        if (m_thread.joinable() || m_joined) return;
        m_thread = std::jthread([this] {
            if (m_db) {
                try {
                    m_db->Init();
                    m_scan->MakeDeferredIndexes(*m_db);
                } catch (const std::exception& error) {
                    SystemLog(LOG_ERR, std::string("The reference index failed: ") + error.what());
                }
                m_db.reset();
            }
            m_made.count_down();
        });
    }
    // Once started.
    void WaitMade() { m_made.wait(); }
    void Join() {
        Start();
        CGuiWaitGuard guard;
        if (m_thread.joinable()) m_thread.join();
        m_joined = true;
    }

private:
    CQScan* m_scan;
    std::unique_ptr<CQDB> m_db;
    std::latch m_made{1};
    bool m_joined = false;
    std::jthread m_thread;  // last: joined before the rest goes
};

void CTavrellDoc::FinishScanIntoDocument() {
    if (m_db) m_db->SaveHighWaterMarks();
    const std::vector<const COutputKindInfo*> kinds = ScanOutputKinds();
    // With nobody to show progress boxes or questions to, the outputs are made side by side,
    // each generator on a connection of its own (the document's stays on this thread), the
    // site map beside those that do not read its table, and the pages with children (read by
    // none) are marked beside them; with a window, in turn, as the user follows them.
    const bool sideBySide = kinds.size() > 1 && m_db && !HasMessageBoxHandler() && !HasPleaseWaitViewFactory();
    CDeferredIndexThread indexes(m_scan.get(), m_db.get());
    // A database server locks no writer of the steps below out while it indexes: the index
    // goes beside post-scan there. A document file takes one writer at a time.
    if (m_db && !m_db->IsFileDatabase()) indexes.Start();
    if (m_db) {
        CPhaseTimer timer("post-scan");
        PostProcessScan(*m_db, &CTavrellDoc::PostScanProgress, this, !sideBySide);
    }
    m_scanProcessedAt = std::chrono::steady_clock::now();
    // Post-scan that lost the database leaves no rows to make outputs of, and no connection of
    // the generators is tried on a server that went away: the previous outputs stay.
    if (m_db && m_db->GetBaseServices()->IsConnectionLost()) {
        SystemLog(LOG_ERR, kUnreachableNoOutputs);
        m_lastScanFailed = m_scheduled != 0;
        m_failedOutputs = 0;
        m_generated.clear();
        return;
    }
    m_startPageChecked = ScanSucceeded();
    m_lastScanFailed = m_scheduled && !m_startPageChecked;
    // A rescan keeps the site map as it was built or edited; a table that holds none (its
    // first scan never ended) is built as a new scan builds it, or every site map stays empty.
    bool buildSiteMap = m_newScan && !m_scheduled;
    if (!buildSiteMap && !m_scheduled && m_db) {
        bool failed = false;
        buildSiteMap = m_db->CountRows("ZOL_APPLET_TREE1", nullptr, failed) == 0 && !failed;
    }
    GenerateOutputs(kinds, sideBySide, buildSiteMap, indexes);
    indexes.Join();
}

std::unique_ptr<CAppletFiles> CTavrellDoc::CreateGenerator(EOutputKind kind, CQDB* db) {
    std::unique_ptr<CAppletFiles> generator = CreateOutputGenerator(kind, db ? db : m_db.get());
    if (!generator) return generator;
    generator->SetDataFolder(m_dataFolder);
    generator->SetSiteName(m_siteName, m_outputFolder);
    return generator;
}

void CTavrellDoc::BuildSiteMap() {
    if (m_db) BuildSiteMap(*m_db, m_searchOptions.GetLimit());
}

void CTavrellDoc::BuildSiteMap(CQDB& db, int depthLimit, const std::function<void()>& beforeSaving) {
    CPhaseTimer timer("site map");
    if (BuildSiteMapTable(db, depthLimit, beforeSaving) == 0)
        SystemLog(LOG_ERR, "The site-map table could not be built; it is left as it was.");
}

std::unique_ptr<CAppletFiles> CTavrellDoc::MakeGenerator(EOutputKind kind, CQDB* db) {
    if (!m_outputFolderMade) return nullptr;
    std::unique_ptr<CAppletFiles> generator = CreateGenerator(kind, db);
    if (!generator) {
        SystemLog(LOG_WARNING, std::string("This build has no ") + OutputKindName(kind) + "; it was not generated.");
        return nullptr;
    }
    generator->SetBaseUrl(GetSiteBaseUrl());
    generator->SetStartUrl(m_firstStartUrl);
    return generator;
}

CGeneratedOutput CTavrellDoc::RunGenerator(EOutputKind kind, CAppletFiles* generator, bool interactive,
                                           CCommitHold& hold) {
    CPhaseTimer timer(OutputKindName(kind));
    CGeneratedOutput output;
    if (!generator) {
        output.ok = m_outputFolderMade;  // else a build without that output
        return output;
    }
    try {
        // Its files wait beside their places until every output of the run is made.
        CCommitHold::CScope held(&hold);
        std::string result;
        generator->Generate(result, std::string(), interactive);
        output.ok = generator->GetLastStatus() == EGenerateStatus::ok;
        output.notWritten = output.ok ? generator->GetNotWrittenReason() : std::string();
        if (output.ok && output.notWritten.empty())
            output.file = result.empty() ? LocalPublishFile(kind, *generator) : result;
    } catch (const std::exception& error) {
        // A database abort inside a generator fails that output only.
        SystemLog(LOG_ERR, std::string("The ") + OutputKindName(kind) + " failed: " + error.what());
        output.ok = false;
    }
    return output;
}

std::vector<const COutputKindInfo*> CTavrellDoc::ScanOutputKinds() const {
    std::vector<const COutputKindInfo*> kinds;
    for (const COutputKindInfo& info : OutputKinds()) {
        // A scheduled task makes no site map.
        if (!ScanGenerates(info, m_categoryOptions) || (m_scheduled && info.category == kCategorySiteMap)) continue;
        kinds.push_back(&info);
    }
    return kinds;
}

void CTavrellDoc::GenerateOutputs(const std::vector<const COutputKindInfo*>& kinds, bool sideBySide,
                                  bool buildSiteMap, CDeferredIndexThread& indexes) {
    m_failedOutputs = 0;
    m_generated.clear();
    // Made and opened once for every output: a folder that cannot be made is said once, as the
    // reason they all fail, and no generator tries it again.
    if (!kinds.empty()) m_outputFolder = CAppletFiles::OpenOutputFolder(m_dataFolder, m_siteName);
    const std::string failure =
        m_outputFolder ? CAppletFiles::OutputFolderFailure(*m_outputFolder) : std::string();
    m_outputFolderMade = failure.empty();
    if (!m_outputFolderMade)
        SystemLog(LOG_ERR, "Cannot create the output folder " + failure + "; no output was written.");
    std::vector<CGeneratedOutput> outputs(kinds.size());
    // The outputs link to each other and are made of one scan: those made take their places
    // together once all have been made.
    std::vector<std::unique_ptr<CCommitHold>> holds;
    for (size_t i = 0; i < kinds.size(); ++i) holds.push_back(std::make_unique<CCommitHold>(m_outputFolder));
    struct CloseFolder {
        std::shared_ptr<const CFolderHandle>& folder;
        ~CloseFolder() { folder.reset(); }
    } closeFolder{m_outputFolder};
    if (!sideBySide) {
        if (buildSiteMap) {
            SetBusyStatusText(StringOf(186));
            BuildSiteMap();
        }
        SetBusyStatusText(StringOf(187));
        indexes.Start();
        for (size_t i = 0; i < kinds.size(); ++i) {
            std::unique_ptr<CAppletFiles> generator = MakeGenerator(kinds[i]->kind, m_db.get());
            outputs[i] = RunGenerator(kinds[i]->kind, generator.get(), kinds[i]->interactive, *holds[i]);
        }
    } else {
        SetBusyStatusText(StringOf(187));
        std::unique_ptr<CQDB> siteMapDb = buildSiteMap ? m_db->OpenCompanion() : nullptr;
        if (buildSiteMap && !siteMapDb) BuildSiteMap();  // before the outputs, on the document's connection
        const int depthLimit = m_searchOptions.GetLimit();
        std::unique_ptr<CQDB> parentsDb = m_db->OpenCompanion();
        const bool parentsBeside = parentsDb != nullptr;
        std::latch siteMapSaved(1), parentsMarked(1);
        // A document file takes one writer at a time: the site map is saved after the index.
        const bool oneWriter = m_db->IsFileDatabase();
        struct Job {
            std::unique_ptr<CQDB> db;
            std::unique_ptr<CAppletFiles> generator;
        };
        std::vector<Job> jobs(kinds.size());
        std::vector<std::jthread> threads;
        // The index from the start, beside the site map's reading, the reading of the pages
        // with children and the outputs that read none of them; the two short writes follow it.
        indexes.Start();
        auto markParents = [&](CQDB& db) {
            try {
                const std::vector<int32_t> pages = ReadParentPages(db);
                if (oneWriter) indexes.WaitMade();
                MarkParentPages(db, pages);
            } catch (const std::exception& error) {
                SystemLog(LOG_ERR, std::string("The pages with children could not be marked: ") + error.what());
            }
        };
        if (parentsBeside)
            threads.emplace_back([&] {
                parentsDb->Init();
                markParents(*parentsDb);
                parentsDb.reset();
                parentsMarked.count_down();
            });
        else
            parentsMarked.count_down();
        if (siteMapDb)
            threads.emplace_back([&] {
                try {
                    siteMapDb->Init();
                    BuildSiteMap(*siteMapDb, depthLimit, [&] {
                        if (!oneWriter) return;
                        indexes.WaitMade();
                        parentsMarked.wait();
                    });
                } catch (const std::exception& error) {
                    SystemLog(LOG_ERR, std::string("The site-map table could not be built: ") + error.what());
                }
                siteMapDb.reset();
                siteMapSaved.count_down();
            });
        else
            siteMapSaved.count_down();
        for (size_t i = 0; i < kinds.size(); ++i) {
            Job& job = jobs[i];
            job.db = m_db->OpenCompanion();
            // The generator is made and set up here, and the support files that generators
            // share are staged here, so the threads share nothing but the read-only database.
            job.generator = MakeGenerator(kinds[i]->kind, job.db ? job.db.get() : m_db.get());
            if (job.generator) job.generator->PrestageSupportFiles();
            if (!job.db) continue;  // made in turn below, on the document's connection
            const bool readsSiteMap = kinds[i]->category == kCategorySiteMap;
            threads.emplace_back([&, i, readsSiteMap] {
                if (readsSiteMap) siteMapSaved.wait();
                jobs[i].db->Init();
                outputs[i] =
                    RunGenerator(kinds[i]->kind, jobs[i].generator.get(), kinds[i]->interactive, *holds[i]);
                jobs[i].generator.reset();
                jobs[i].db.reset();
            });
        }
        {
            CGuiWaitGuard guard;
            for (std::jthread& thread : threads) thread.join();
        }
        for (size_t i = 0; i < kinds.size(); ++i)
            if (!jobs[i].db && jobs[i].generator)
                outputs[i] =
                    RunGenerator(kinds[i]->kind, jobs[i].generator.get(), kinds[i]->interactive, *holds[i]);
        if (!parentsBeside) {
            indexes.Join();  // its writing done first
            markParents(*m_db);
        }
    }
    // A failed output keeps its previous files. A run that failed in its database writes none:
    // outputs made of a lost or failing database would replace whole ones with near-empty ones.
    CCommitHold made(m_outputFolder);
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (outputs[i].ok)
            made.Adopt(*holds[i]);
        else
            ++m_failedOutputs;
    }
    holds.clear();
    const CQDBBaseServices* services = m_db ? m_db->GetBaseServices() : nullptr;
    std::string why;
    if (services && services->IsConnectionLost())
        why = "the scan's database can no longer be reached";
    else if (services && services->IsAborted())
        why = "a statement of the scan's database failed";
    // Checked again once the last output is made: they were made of the file the run opened.
    else if (services && services->DocumentReplaced())
        why = "the site database was changed by another program while they were made";
    else if (!made.Commit())
        why = "they could not be put in place in " + m_dataFolder + ": " + SystemErrorText(errno);
    if (!why.empty()) {
        made.Discard();
        SystemLog(LOG_ERR, "No output was written, since " + why + "; the previous ones are kept.");
        m_failedOutputs = static_cast<int>(kinds.size());
        m_lastScanFailed = m_lastScanFailed || m_scheduled != 0;
        return;
    }
    for (size_t i = 0; i < kinds.size(); ++i) m_generated[kinds[i]->kind] = std::move(outputs[i]);
}

}  // namespace pernoly
