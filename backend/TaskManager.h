// The crawl driver: copies of the crawl settings, the include and exclude matchers, the one
// internet session, the frontier, the key-phrase word lists and the worker threads that take
// URLs from the frontier and run one link checker per group run. It also answers the checkers'
// questions about the settings and offers two one-shot services: a reachability fetch and FTP
// publishing. The link checkers of the schemes and the HTTP checker's fetch serve by default;
// small factories replace them (tests run the workers on fake checkers).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "backend/ConnectOptions.h"
#include "backend/HPSTable.h"
#include "backend/Matcher.h"
#include "backend/RefCheckerHost.h"
#include "backend/ScanOptions.h"
#include "extractor/Extractor.h"
#include "platform/Notify.h"
#include "platform/Sync.h"
#include "platform/Time.h"

namespace pernoly {

class CFtpConnection;
class CHost;
class CHttpConnection;
class CInternetSession;
class CUrlString;
class CTaskManager;
class CUrlInfo;
class ITaskManager;

// The owner of a crawl (the scan controller).
class ICrawlOwner {
public:
    virtual ~ICrawlOwner() = default;
    // A checked URL, on the worker thread that checked it; returns when the page is handled.
    virtual void OnUrlChecked(CUrlInfo& info) = 0;
    // The crawl stopped itself (an exception escaped a check, or a worker could not be
    // started): the stop event is set and the workers are ending. Told once, on the thread
    // that met the failure; the owner ends the scan through its normal stop.
    virtual void OnCrawlAborted(const std::string& reason) = 0;
};

// One link checker run over the URLs of one group.
class IUrlChecker {
public:
    virtual ~IUrlChecker() = default;
    virtual bool BeginCheck(CURLToCheck* url) = 0;
    virtual void Check() = 0;
    virtual void EndCheck() = 0;
    // Check may leave its page in memory: another worker then runs FinishRead and EndCheck.
    virtual bool IsReadPending() const { return false; }
    virtual void FinishRead() {}
};

using CheckerFactory =
    std::function<std::unique_ptr<IUrlChecker>(CTaskManager& taskManager, ITaskManager* sink, CHPSUP* group)>;
// The HTTP checker's fetch of an http or https URL: content may be null for a reachability
// check; errorText says why it failed.
using HttpFetchFunction =
    std::function<bool(CTaskManager& taskManager, const std::string& url, std::string* content, std::string& errorText)>;
using FtpProgressCallback = void (*)(void* context, const std::string& text);

// Workers of one crawl, at most.
inline constexpr int kMaxCheckerThreads = 64;

class CTaskManager : public IHPSTableOwner, public IRefCheckDriver {
public:
    // Defaults for every task manager made later; a task manager may replace them for itself.
    // Without a registered factory the link checkers of the schemes run.
    static void SetDefaultCheckerFactory(CheckerFactory factory);
    static void SetDefaultHttpFetch(HttpFetchFunction fetch);

    CTaskManager(ITaskManager* defaultSink, ICrawlOwner* owner, const CConnectOptions* connectOptionsTemplate);
    ~CTaskManager() override;
    CTaskManager(const CTaskManager&) = delete;
    CTaskManager& operator=(const CTaskManager&) = delete;

    void SetCheckerFactory(CheckerFactory factory) { m_checkerFactory = std::move(factory); }
    void SetHttpFetch(HttpFetchFunction fetch) { m_httpFetch = std::move(fetch); }

    void SetConnectOptions(const CConnectOptions& options);
    const CConnectOptions& GetConnectOptions() const override { return *m_connectOptions; }
    void SetScanOptions(const CScanOptions& options);
    const CScanOptions& GetScanOptions() const override { return *m_scanOptions; }
    const Matcher* GetIncludeMatcher() const override { return &m_includeMatcher; }
    const Matcher* GetExcludeMatcher() const override { return &m_excludeMatcher; }
    bool IsJavaScriptEnabled() const { return m_scanOptions->GetJavaScript(); }
    bool IsVBScriptEnabled() const { return m_scanOptions->GetVBScript(); }
    bool IsDisabledAccessibility() const { return m_scanOptions->GetDisabledAccessibility(); }
    bool IsUsingFrontPage() const { return m_scanOptions->GetUsingFrontPage(); }
    // A new document of the key-phrase engine with the crawl's key-phrase setting, owned by
    // the caller, who deletes it before the task manager.
    std::unique_ptr<IRefExtractDoc> NewExtractorDoc() override;
    CExtractor& GetExtractor() const { return *m_extractor; }

    // The session of every request; false (with the reason shown through the run-mode-aware
    // message box) when it cannot be set up.
    bool OpenSession();
    void CloseSession();
    CInternetSession* GetSession() const override { return m_session.get(); }

    // Starts NumThreads workers (clamped to 1..64) together; a second call does nothing.
    void StartThreads();
    void Stop();
    bool IsStopping() const override;
    // Waits on the stop event for seconds x 1000 + (tick count % 100) ms.
    void IdleWait(int seconds) override;
    void WaitForThreads();
    void CloseThreadHandles();
    void CountChecked() { m_checkedCount.fetch_add(1); }
    int GetCheckedCount() const { return m_checkedCount.load(); }
    int TakeCheckedCount() { return m_checkedCount.exchange(0); }
    int GetThreadCount() const { return m_threadCount; }
    // Workers were started and the frontier has nothing left for them.
    bool IsFrontierDrained();
    // A count kept under a lock of its own; nothing changes it, so it reads 0.
    int GetLockedCount() const;
    CEvent* GetStopEvent() const { return &m_stopEvent; }
    CHPSTable& GetFrontier() { return *m_frontier; }
    int GetActiveTaskCount() const override { return m_frontier->GetActiveCount(); }
    // Hands a checked page to the owner, on the worker thread; nothing without an owner.
    void OnUrlChecked(CUrlInfo& result) override;
    // A worker's task on a host counts its connection, not the whole check: the connection is
    // kept for the group's next check and the task ends, so the page is read while the host
    // serves another check. Idle connections and the tasks in use stay within the host's
    // limits. Only the calling worker's own task is released; any other caller keeps its
    // connection.
    std::unique_ptr<CHttpConnection> ReleaseConnection(IRefCheckGroup& group,
                                                       std::unique_ptr<CHttpConnection> connection) override;
    std::unique_ptr<CHttpConnection> TakeIdleConnection(IRefCheckGroup& group) override;
    // While few pages wait, the worker that holds the connection goes on to the group's next
    // URL and an idle worker reads the page.
    bool DeferRead(IRefCheckGroup& group, std::unique_ptr<CHttpConnection>& connection) override;
    // Only while the group has more URLs queued than two per worker: with less there is little
    // for another check to fetch meanwhile, and its pages are then handed to the owner in the
    // order they were taken, as the links they queue decide what is checked as what.
    bool ReadsAfterRelease(IRefCheckGroup& group) override;
    // Large pages read whole and not yet parsed hold at most kLargeBodyBytes together.
    bool ReserveBody(size_t bytes) override;
    void ReleaseBody(size_t bytes) override;
    static constexpr size_t kLargeBodyBytes = 8u << 20;
    int GetIdleConnectionCount();
    ICrawlOwner* GetOwner() const { return m_owner; }
    ITaskManager* GetDefaultSink() const { return m_defaultSink; }

    // Parses the text without a base and queues it; false, with nothing queued, when it does
    // not parse. The URL's credentials stay with its frontier group.
    bool QueueUrl(uint32_t urlId, const std::string& urlText, int linkKind, bool fetchContent,
                  const char* postData = nullptr, int redirectCount = 0);
    // The same for a URL parsed already: its parts go to the frontier as they are, without its
    // user part; an empty path of a rooted scheme is the root.
    bool QueueUrl(uint32_t urlId, const CUrlString& url, int linkKind, bool fetchContent,
                  const char* postData = nullptr, int redirectCount = 0);
    bool GetUrlContent(const std::string& url, std::string& errorText);
    bool FetchUrl(const std::string& url, std::string* content, std::string& errorText);
    bool FetchFileUrl(const CUrlString& url, std::string* content, std::string& errorText);
    // A GET of an http or https URL through the session, its body read up to maxBytes; status
    // is the last answer's, 0 when none came.
    bool FetchLimited(const std::string& url, size_t maxBytes, std::string& content, uint32_t& status,
                      std::string& errorText);

    // As FetchUrl, but the body is sent in a POST request; http and https only.
    bool PostUrl(const std::string& url, const std::string& postData, std::string* content,
                 std::string& errorText);
    // Sends the body with the verb to an http or https URL; true for a status 200 to 299.
    bool HttpSend(const std::string& verb, const std::string& url, const std::string& body,
                  std::string& errorText);
    bool HttpPut(const std::string& url, const std::string& body, std::string& errorText) {
        return HttpSend("PUT", url, body, errorText);
    }

    // Uploads every (local path -> remote path) pair; the pairs sent are removed from the map.
    // The first file that fails ends the upload (errorText names it and why); the rest stay.
    bool FtpPublish(const std::string& host, const std::string& user, const std::string& password,
                    std::map<std::string, std::string>& files, std::string& errorText,
                    FtpProgressCallback progress = nullptr, void* progressContext = nullptr);
    // Uploads one text as one remote file, in binary mode; refused as FtpPublish is.
    bool FtpPutText(const std::string& host, const std::string& user, const std::string& password,
                    const std::string& text, const std::string& remotePath, std::string& errorText,
                    FtpProgressCallback progress = nullptr, void* progressContext = nullptr);
    // Deletes every remote name of the list; the names that could not be deleted (and any not
    // tried after the connection failed) stay in the list, in their old order. An empty list
    // answers "No files to delete".
    bool FtpDelete(const std::string& host, const std::string& user, const std::string& password,
                   std::vector<std::string>& names, std::string& errorText, FtpProgressCallback progress = nullptr,
                   void* progressContext = nullptr);
    // The FTP port of publishing (21); tests point it at their own server.
    void SetFtpPort(uint16_t port) { m_ftpPort = port; }

    bool GetProxyCredentials(std::string& user, std::string& password) const;
    bool GetHttpCredentials(std::string& user, std::string& password) const;
    void GetFtpCredentials(std::string& user, std::string& password) const;
    void GetDefaultIndexFile(std::string& name) const;
    bool IsFtpCernProxy() const { return m_connectOptions->IsFtpCernProxy(); }
    bool IsHttpsCernProxy() const { return m_connectOptions->IsHttpsCernProxy(); }
    bool AcceptsCookies() const { return m_connectOptions->GetHttpAcceptCookies(); }
    bool CanSetProxyCredentials() const { return VersionAtLeast(4, 71); }
    bool CanIgnoreCertErrors() const { return VersionAtLeast(4, 71); }
    bool CanUseHttp11() const override { return VersionAtLeast(4, 72); }
    const char* GetAgentName() const { return m_connectOptions->GetAgentName(); }
    // The internet error dialog, one at a time; it has no window here and answers 1223.
    uint32_t ErrorDialog(uint32_t error, uint32_t flags) override;
    // The parent of the internet error dialog.
    void SetOwnerWindow(HNOTIFY window) { m_ownerWindow = window; }
    HNOTIFY GetOwnerWindow() const { return m_ownerWindow; }

    // Reports the code with its table row's severity and text through the default sink;
    // nothing without one.
    void ReportStatusByKey(uint32_t urlId, uint32_t code, const char* argument = nullptr, uint32_t value = 0);

    // A heap copy of the text; none stays none.
    static OptionText DuplicateText(const char* text) { return DuplicateString(text); }

    // The action limit measured once per process: tick-count reads in 100 ms / 4130, within
    // 20..500. The semaphore of each task manager starts at it and may reach ten times it.
    static int CalibratedActionLimit();
    int GetActionLimit() const { return m_actionLimit; }
    int GetActionLimitMaximum() const { return m_actionLimit * 10; }
    std::counting_semaphore<5000>& GetActionSemaphore() { return m_actionSemaphore; }

private:
    void AddToFrontier(uint32_t urlId, const CUrlString& url, const std::string& user, const std::string& password,
                       int linkKind, bool fetchContent, const char* postData, int redirectCount);
    using FtpReport = std::function<void(uint32_t stringId, const std::string& insert)>;
    // Connects to the host (announcing it with the connection texts when asked) and runs the
    // work; an internet exception on the way ends it with its text in errorText. False then.
    bool RunFtp(const std::string& host, const std::string& user, const std::string& password, bool announce,
                const FtpReport& report, std::string& errorText, const std::function<void(CFtpConnection&)>& work);
    static FtpReport FtpReporter(FtpProgressCallback progress, void* progressContext);
    // The uploads of publishing, one put per remote name on one connection; sent receives the
    // index of every put that succeeded.
    bool FtpUpload(const std::string& host, const std::string& user, const std::string& password,
                   const std::vector<std::string>& remotes, const std::function<void(CFtpConnection&, size_t)>& put,
                   std::vector<size_t>& sent, std::string& errorText, FtpProgressCallback progress,
                   void* progressContext);
    struct WorkerTask;
    static void Checker(CTaskManager* self);
    void RunChecker(WorkerTask& task);
    // The calling worker's task when it is one of ours on the group; null otherwise.
    WorkerTask* OwnTask(IRefCheckGroup& group);
    // Ends the worker's task on its group, once; the frontier then has room for another.
    void ReleaseTask(WorkerTask& task);
    // Wakes one worker waiting for work (URLs queued, a task ended or a page left to read).
    // Queued URLs and ended tasks wake one only while more URLs wait than two per worker: a
    // small crawl keeps the once-a-second pace, and with it the order its pages come in.
    void WakeWorker();
    bool HasWorkToShare() const;
    // Waits until the frontier changed after the given wake count, the crawl stops, or a second
    // (plus up to 99 ms) went by.
    void WaitForWork(uint64_t seen);
    void DropIdleConnections();
    struct PendingRead {
        std::unique_ptr<IUrlChecker> checker;
        CURLToCheck* url = nullptr;
    };
    // Runs a check's frame steps, turning an escaped exception into the crawl's abort.
    void RunGuarded(const std::function<void()>& steps);
    // Ends a checked URL: counted unless it went back to the frontier, then released.
    void FinishUrl(CURLToCheck* url);
    // Reads one pending page and ends its check; false when none waits.
    bool FinishPendingRead();
    void BuildMatchers();
    void Abort(const std::string& reason);
    bool VersionAtLeast(uint16_t major, uint16_t minor) const {
        return m_version[0] > major || (m_version[0] == major && m_version[1] >= minor);
    }

    ICrawlOwner* m_owner;
    std::unique_ptr<CExtractor> m_extractor;
    std::unique_ptr<CConnectOptions> m_connectOptions;
    std::unique_ptr<CScanOptions> m_scanOptions;
    ITaskManager* m_defaultSink;
    int m_threadCount = 0;
    std::vector<std::thread> m_threads;
    std::unique_ptr<CHPSTable> m_frontier;
    bool m_threadsStarted = false;
    mutable CEvent m_stopEvent{true, false};
    CStartLatch m_startLatch;
    std::atomic<int> m_checkedCount{0};
    std::unique_ptr<CInternetSession> m_session;
    // Connections no check is using, by host, each with the group whose credentials it holds;
    // declared after the session, so they go before it.
    std::mutex m_idleLock;
    std::unordered_map<CHost*, std::vector<std::pair<CHPSUP*, std::unique_ptr<CHttpConnection>>>> m_idleConnections;
    std::atomic<uint64_t> m_wakeCount{0};
    std::atomic<int> m_waitingWorkers{0};
    // A wake-up sent and not yet taken by a waiting worker: further ones would only queue up
    // on the signal, so they are left out, and a woken worker that finds work passes it on.
    std::atomic<bool> m_wakePending{false};
    std::mutex m_wakeLock;
    std::condition_variable m_wakeSignal;
    // Pages in memory that wait for a worker to read them; a few per worker at most.
    std::mutex m_readLock;
    std::vector<PendingRead> m_pendingReads;
    std::atomic<size_t> m_largeBodies{0};
    uint16_t m_version[4] = {0, 0, 0, 0};
    std::mutex m_errorDialogLock;
    Matcher m_includeMatcher;
    Matcher m_excludeMatcher;
    CheckerFactory m_checkerFactory;
    HttpFetchFunction m_httpFetch;
    std::atomic<bool> m_aborted{false};
    uint16_t m_ftpPort = 21;
    HNOTIFY m_ownerWindow = 0;
    mutable std::mutex m_lockedCountLock;
    int m_lockedCount = 0;
    int m_actionLimit;
    std::counting_semaphore<5000> m_actionSemaphore;
};

}  // namespace pernoly
