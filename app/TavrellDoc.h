// The site document's GUI-free side: one site database with the site's seven option records, its
// start URLs, the crawl settings handed to each scan and the state of a running scan; the
// scheduled task run and the FTP upload. The desktop's document class owns one and forwards to
// it; a scheduled task's document is a plain CTavrellDoc with no views. Everything that would
// show a window (the Save As dialog, the local Options sheet, Add/Remove Sites, closing the
// document's window) is an injected seam that does nothing when there is no window.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/OutputGenerators.h"
#include "app/ScanProgress.h"
#include "app/ScanRequest.h"
#include "generators/AppletFiles.h"
#include "platform/Notify.h"
#include "backend/ConnectOptions.h"
#include "backend/ScanOptions.h"
#include "settings/CategoryOption.h"
#include "settings/Options.h"

namespace pernoly {

class CAppletFiles;
class CBusyDlg;
class CDeferredIndexThread;
class CQDB;
class CQScan;
class CRunPublishes;
class CScheduledTask;
class CWaitMsgDlg;

// Command ids of the document's command map.
inline constexpr unsigned ID_START_SEARCH = 142;
inline constexpr unsigned ID_SEARCH_NEW_URL = 144;
inline constexpr unsigned ID_STOP_SCANNING = 32773;
inline constexpr unsigned ID_UPDATE_DATABASE = 32807;
inline constexpr unsigned ID_TOOLS_OPTIONS = 32816;
inline constexpr unsigned ID_ADD_REMOVE_SITES = 32819;

// View update hints.
inline constexpr int HINT_REDRAW = 0;
inline constexpr int HINT_SELECT_CATEGORY = 112;
inline constexpr int HINT_SHOW_CATEGORY = 113;
inline constexpr int HINT_REBUILD_GENERATORS = 114;

// Posted to the main window when a task's scan has ended (run the next task) and when the run
// is over.
inline constexpr uint32_t WM_RUN_SCHEDULED_TASK = WM_USER + 7;
inline constexpr uint32_t WM_SCHEDULED_TASK_DONE = WM_USER + 9;

// What the document needs of a view; the desktop's browser view implements it.
class IDocumentView {
public:
    virtual ~IDocumentView() = default;
    virtual void OnUpdate(int hint, intptr_t object) = 0;
    // Only the browser view answers true; the others take no start timer and route nothing.
    virtual bool IsTavrellView() const = 0;
    virtual void UpdateWindow() = 0;
    virtual void ArmStartTimer(unsigned milliseconds) = 0;
    virtual bool OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) = 0;
};

// The local Options sheet's pages as plain data.
struct CSearchPageData {
    int32_t all = 0, limit = 0, robots = 0, cookies = 0, dir = 0;
    std::string index;
};
struct CConnPageData {
    uint32_t timeout = 0, connNum = 0;
    int32_t useAuth = 0;
    std::string userId, password, agent;
};
struct CProxyPageData {
    int32_t viaProxy = 0;
    std::string httpIp, httpPort, secureIp, securePort, ftpIp, ftpPort, gopherIp, gopherPort;
    std::string bypassText;
    int32_t type = 0, sameProxy = 0, noProxy = 0, proxyAuth = 0;
    std::string userId, password;
};
struct CFilterPagesData {
    std::vector<std::string> excludeList, includeList, domainList;
};
struct CCategoryPageData {
    int32_t welcome = 0, index = 0, indexHtm = 0, indexJava = 0, indexCgi = 0;
    int32_t tree = 0, treeRdf = 0, treeHtm = 0, treeJava = 0, newPage = 0, channel = 0;
};
// What the last generation run did with one output: written or failed, and its main file.
struct CGeneratedOutput {
    bool ok = false;
    std::string file;
    // Why an output that did not fail wrote no file (file is then empty).
    std::string notWritten;
};

struct CLocalOptionsSheet {
    CSearchPageData search;
    CConnPageData connection;
    CProxyPageData proxy;
    CFilterPagesData filter;
    CCategoryPageData category;
};

// The windows a document may open; each unset seam answers as a cancelled window would.
struct CDocumentSeams {
    // The Save As file dialog (with its overwrite question): true with the chosen path on OK.
    std::function<bool(const std::string& initialPath, std::string& chosen)> saveAsDialog;
    // The local Options sheet, modal: true on OK, with the pages edited.
    std::function<bool(CLocalOptionsSheet& sheet)> optionsSheet;
    // Add/Remove Sites: true on OK, with the list edited.
    std::function<bool(std::vector<std::string>& sites)> addRemoveSitesDialog;
    // Closes the document's window (the platform's close, which deletes the contents).
    std::function<void()> closeDocument;
};

class CTavrellDoc {
public:
    CTavrellDoc();
    virtual ~CTavrellDoc();
    CTavrellDoc(const CTavrellDoc&) = delete;
    CTavrellDoc& operator=(const CTavrellDoc&) = delete;

    void SetSeams(CDocumentSeams seams) { m_seams = std::move(seams); }
    // The one way a client scans: a new site becomes this document (OnNewDocument with the
    // request), its database is made (PrepareScan) and, unless a view's start timer will, the
    // scan starts (StartScan); a rescan opens the request's target and scans it again
    // (OnUpdateDatabase). The progress dialog passes the numbers to progress (may be null).
    // The desktop runs a new site's two halves apart: the platform's New, then command 142.
    bool Scan(const CScanRequest& request, IScanProgress* progress);
    void AddView(IDocumentView* view) { m_views.push_back(view); }
    void RemoveView(IDocumentView* view);

    // The platform's document operations.
    void Serialize() {}
    void DeleteContents();
    // A new site of the user's settings and NewSearchList ("Search new URL").
    bool OnNewDocument() { return OnNewDocument(NewSiteRequest()); }
    bool OnNewDocument(const CScanRequest& request);
    // A document file; the desktop's ODBC mode opens a data source instead.
    bool OnOpenDocument(const std::string& path) { return OnOpenDocument(CScanTarget::Document(path)); }
    bool OnOpenDocument(const CScanTarget& target);
    bool OnSaveDocument(const std::string& path);
    bool SaveModified();
    bool SaveDatabaseAs(const std::string& newPath, bool closing);
    // True when the document's window may close: refused (with a message) while its scan is
    // prepared or running, else SaveModified's answer.
    bool CanCloseFrame();
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }
    const std::string& GetPathName() const { return m_pathName; }
    void SetPathName(const std::string& path) { m_pathName = path; }

    // Database.
    void CreateDatabaseObject();
    bool OpenDatabaseFile(const std::string& path, bool create);
    bool ConnectDatabase(const std::string& connect, bool scan);
    std::string GetFirstStartUrl();
    std::string ComputeSiteBaseUrl();
    std::string GetSiteBaseUrl();

    // Site settings.
    // What the database holds of the records, the user store's values for the rest.
    void LoadOptionsFromDatabase();
    void SaveOptionsToDatabase();
    void LoadOptionsFromRegistry();
    // Every record as it stands.
    void SaveOptionsToRegistry();
    // Only what the database holds, so opening or scanning a site never replaces the user's
    // settings by values the site does not have, nor a sealed password by an empty one.
    void CopyHeldOptionsToRegistry();
    void SetSourceUrls(const std::vector<std::string>& urls);
    bool StoreScanScope();
    void OnToolsOptions();
    void LoadSearchPage(CSearchPageData& page) const;
    void StoreSearchPage(const CSearchPageData& page);
    void LoadConnectionPage(CConnPageData& page) const;
    void StoreConnectionPage(const CConnPageData& page);
    void LoadProxyPage(CProxyPageData& page) const;
    void StoreProxyPage(const CProxyPageData& page);
    void LoadCategoryPage(CCategoryPageData& page) const;
    void StoreCategoryPage(const CCategoryPageData& page);
    void LoadFilterPages(CFilterPagesData& pages) const;
    void StoreFilterPages(const CFilterPagesData& pages);
    int TransferCategoryOptions(const CCategoryPageData& page);
    void OnAddRemoveSites();
    bool OnUpdateAddRemoveSites() const;

    // Views.
    void SelectCategory(int category);
    bool RouteCommandToView(unsigned id, int code, void* extra, void* handlerInfo);
    void UpdateAllViews(int hint, intptr_t object = 0);

    // The scan run.
    void OnStartSearch();
    bool PrepareScan();
    bool StartScan();
    bool OnUpdateDatabase();
    void StopScan();
    void OnStopScanning() { StopScan(); }
    bool OnUpdateStopScanning() const;
    void OnScanFinished();
    void BuildSiteMap();
    static void BuildSiteMap(CQDB& db, int depthLimit, const std::function<void()>& beforeSaving = {});
    // The outputs a scan's end makes.
    std::vector<const COutputKindInfo*> ScanOutputKinds() const;
    // The outputs at a scan's end, with the site map first when buildSiteMap, and the index
    // the scan wrote without (started here at the latest); side by side, the pages with
    // children are marked here too (post-scan left them).
    void GenerateOutputs(const std::vector<const COutputKindInfo*>& kinds, bool sideBySide, bool buildSiteMap,
                         CDeferredIndexThread& indexes);
    void ApplyScanOptions();
    int GetInternetAccessType() const;
    void SetBusyStatusText(const std::string& text);
    // Post-scan progress: the user data is the document.
    static void PostScanProgress(void* document, const std::string& text);

    // The scheduled task run and FTP publishing.
    bool OpenScheduledTask(CScheduledTask* task);
    void GenerateScheduledOutputs();
    // One FTP target. The upload's errors are shown in a box, or handed back through error.
    bool PublishOutput(const CPublishOption& target, CAppletFiles& generator, std::string* error = nullptr);
    bool FtpPublish(const std::string& host, const std::string& user, const std::string& password,
                    UploadMap& files, std::string* error = nullptr);
    static void ShowTransferStatus(void* waitDialog, const std::string& text);
    // Tests point the uploads at their own server; publishing uses port 21.
    void SetFtpPort(uint16_t port) { m_ftpPort = port; }

    // Refusals while a scan runs: true (after a message) when the command must not run now.
    // 142, 144 and Update are refused while any document's scan is prepared or running;
    // Save, Save As, close, Add/Remove Sites and local Options while this document's is.
    static bool RefuseWhileAnyScan();
    bool RefuseWhileScanning() const;
    bool IsScanning() const { return m_scanState != ScanState::idle; }
    // True (after a message) when the document's file is no longer at its path: another
    // program moved, deleted or replaced it, so nothing may be written or made there.
    bool RefuseWhenMovedAway() const;
    // The number of documents whose scan is prepared or running.
    static int ScanningDocuments();

    // State.
    CQDB* GetDatabase() const { return m_db.get(); }
    CQScan* GetScan() const { return m_scan.get(); }
    void SetBusyDlg(CBusyDlg* dialog) { m_busyDlg = dialog; }
    // Where the progress dialog passes the scan's numbers on (not owned; null: nowhere).
    void SetProgressSink(IScanProgress* sink) { m_progressSink = sink; }
    IScanProgress* GetProgressSink() const { return m_progressSink; }
    CBusyDlg* GetBusyDlg() const { return m_busyDlg; }
    const std::vector<std::string>& GetSourceUrls() const { return m_sourceUrls; }
    const std::string& GetFirstStartUrlField() const { return m_firstStartUrl; }
    const std::string& GetSiteName() const { return m_siteName; }
    const std::string& GetDatabasePath() const { return m_dbPath; }
    // Where the document's new file and its outputs go (below it, in the folder named as the
    // site is).
    const std::string& GetDataFolder() const { return m_dataFolder; }
    // A generator of the kind for this document: its data folder and site name set; on the
    // given connection to the document's database (default: the document's own).
    std::unique_ptr<CAppletFiles> CreateGenerator(EOutputKind kind, CQDB* db = nullptr);
    bool GetNewScan() const { return m_newScan; }
    bool GetSaved() const { return m_saved; }
    uint32_t GetScheduled() const { return m_scheduled; }
    CScheduledTask* GetTask() const { return m_task; }
    // The last scheduled task's scan failed (aborted, or no start page checked without error).
    bool LastScanFailed() const { return m_lastScanFailed; }
    // The last scan that ran to its end checked a start page without error, scheduled or not.
    bool StartPageChecked() const { return m_startPageChecked; }
    // The outputs the last scheduled task was to publish and did not.
    int FailedPublishes() const { return m_failedPublishes; }
    bool LastTaskFailed() const { return m_lastScanFailed || m_failedOutputs > 0 || m_failedPublishes > 0; }
    // The task's number in its run, for the messages that name it.
    void SetTaskNumber(int number) { m_taskNumber = number; }
    // The files the run's earlier tasks published, which this task's publishes may not replace
    // (null: none are kept).
    void SetRunPublishes(CRunPublishes* published) { m_runPublishes = published; }
    // The number of outputs the last generation run could not write.
    int FailedOutputs() const { return m_failedOutputs; }
    // The outputs GenerateOutputs made at the end of the last scan, by kind.
    const std::map<EOutputKind, CGeneratedOutput>& GetGeneratedOutputs() const { return m_generated; }
    // When the last scan's post-processing ended, before the site map and the outputs (timing).
    std::chrono::steady_clock::time_point ScanProcessedAt() const { return m_scanProcessedAt; }
    // Why the last rescan (a scheduled task's) could not open its target or start (no connect string).
    const std::string& GetTaskError() const { return m_taskError; }

    CSearchOption& SearchOptions() { return m_searchOptions; }
    CProxyOption& ProxyOptions() { return m_proxyOptions; }
    CConnectionOption& ConnectionOptions() { return m_connectionOptions; }
    CFtpOption& FtpOptions() { return m_ftpOptions; }
    CFilterOption& FilterOptions() { return m_filterOptions; }
    CCategoryOption& CategoryOptions() { return m_categoryOptions; }
    CExtractorOption& ExtractorOptions() { return m_extractorOptions; }
    const CConnectOptions& GetConnectOptions() const { return m_connectOptions; }
    const CScanOptions& GetScanOptions() const { return m_scanOptions; }

private:
    enum class ScanState { idle, prepared, running };
    void SetScanState(ScanState state);
    // Ends a scan that did not start or must not go on: the dialog and the controller go, the
    // state is idle.
    void AbandonScan();
    void CloseDocument();
    // Opens a rescan's target and takes over the site's stored settings; a Data folder named
    // for the run takes this run's outputs.
    bool OpenTarget(const CScanTarget& target, const std::string& runDataFolder = {});
    // A document's outputs go below the Data folder its first scan wrote into, wherever the
    // document lies and whoever rescans it: a new site stores it, an opened one takes it back
    // (the folder the document lies in for one that stores none, or another's, which its
    // rescan stores). A data source, and a document run into another Data folder, store with
    // the Data folder the name of their output folder there, chosen as a new document's name
    // is (a document's is its own name).
    bool StoreDataFolder();
    void LoadDataFolder(const std::string& runDataFolder = {});
    // A free name of the Data folder for the site: no document and no folder holds it.
    std::string FreeSiteName() const;
    // A data source, or a document run into a Data folder it does not lie in: no document of
    // the name there says that the output folder is its, the record in the database does.
    bool HoldsOutputFolderByRecord() const;
    // A database of HoldsOutputFolderByRecord whose outputs this run writes takes its output
    // folder: made now, so that no later new document or data source is given its name
    // (another name where one was made meanwhile, for a data source). False, with the reason
    // shown or logged, when it cannot be made.
    bool ClaimOutputFolder();
    // Before a scan fetches anything: a new document's folder and the outputs folder can be
    // written (else the reason is shown, or logged with nobody there, and false), so that a
    // run never finds out after its whole crawl, or from a driver's code alone.
    bool CheckScanTargets();
    // The folders a run made for its checks go again when it is refused; kept once it starts.
    void RemoveFoldersMadeForRun();
    // Undoes the running rescan: its copy of the document becomes the document again.
    void PutBackRescanCopy();
    // The end of a scan that stays: marks, post-scan processing, site map and outputs.
    void FinishScanIntoDocument();
    void DeleteDatabaseFile(const std::string& path);
    // One generator of GenerateOutputs, set up for the site on the given connection (null, and
    // logged, when this build has none), and its run.
    std::unique_ptr<CAppletFiles> MakeGenerator(EOutputKind kind, CQDB* db);
    // The output's files wait in hold until GenerateOutputs commits the run's outputs.
    CGeneratedOutput RunGenerator(EOutputKind kind, CAppletFiles* generator, bool interactive,
                                  CCommitHold& hold);
    bool ScanSucceeded();
    void FinishScheduledTask();
    // "Scheduled task N (its file)": no connect string, which may hold a password.
    std::string TaskName() const;
    // One output of the task not published to its target, shown (or logged with nobody there)
    // with the task, the output, the target and why.
    void ReportUnpublished(const std::string& output, const std::string& target, const std::string& reason);
    std::vector<CSaveOptions*> SiteRecords();

    std::unique_ptr<CQDB> m_db;
    std::vector<std::string> m_sourceUrls;
    std::string m_firstStartUrl;
    std::string m_siteName;
    std::string m_dbPath;
    // What the document's database is: a new or given file, or a data source.
    CScanTarget m_target;
    std::string m_dataFolder = DefaultDataFolder();
    bool m_newScan = true;
    std::string m_siteBaseUrl;
    std::unique_ptr<CQScan> m_scan;
    CSearchOption m_searchOptions;
    CProxyOption m_proxyOptions;
    CConnectionOption m_connectionOptions;
    CFtpOption m_ftpOptions;
    CFilterOption m_filterOptions;
    CCategoryOption m_categoryOptions;
    CExtractorOption m_extractorOptions;
    CConnectOptions m_connectOptions;
    CScanOptions m_scanOptions;
    CBusyDlg* m_busyDlg = nullptr;
    IScanProgress* m_progressSink = nullptr;
    bool m_saved = true;
    uint32_t m_scheduled = 0;
    CScheduledTask* m_task = nullptr;

    std::string m_pathName;
    bool m_modified = false;
    ScanState m_scanState = ScanState::idle;
    // Credentials typed in start URLs, for the scan command 142 starts.
    std::map<std::string, std::string> m_startCredentials;
    std::chrono::steady_clock::time_point m_scanProcessedAt{};
    bool m_lastScanFailed = false;
    bool m_startPageChecked = true;
    // The running rescan keeps a copy of the document file to put back should it fail.
    bool m_rescanCopy = false;
    int m_failedOutputs = 0;
    // The site's output folder while GenerateOutputs runs, opened once for all its generators:
    // a folder swapped for another one (or a link) meanwhile gets none of their writes.
    std::shared_ptr<const CFolderHandle> m_outputFolder;
    bool m_outputFolderMade = true;  // by the last GenerateOutputs
    // A data source's m_siteName is the output folder it holds (stored in it, made); so is a
    // document's run into a Data folder it does not lie in. For a document in its own folder:
    // its record needs no storing.
    bool m_outputFolderHeld = false;
    bool m_awayFromOwnFolder = false;
    // Made by CheckScanTargets for this run, outermost first.
    std::vector<std::string> m_madeFolders;
    // What GenerateOutputs did with each kind at the end of this scan.
    std::map<EOutputKind, CGeneratedOutput> m_generated;
    std::string m_taskError;
    int m_taskNumber = 0;
    CRunPublishes* m_runPublishes = nullptr;
    int m_failedPublishes = 0;
    uint16_t m_ftpPort = 21;
    std::vector<IDocumentView*> m_views;
    CDocumentSeams m_seams;
};

}  // namespace pernoly
