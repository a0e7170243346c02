/*
 * Runs a link-checking crawl on a pool of worker threads and offers single HTTP, file and FTP
 * operations with the same connection options. URLs enter the frontier through QueueUrl; a worker
 * in RunChecker takes one, runs a checker on it, stays with its group while that yields more, then
 * gives the group's task back. Pages still to be read wait in m_pendingReads and open connections
 * in m_idleConnections, each under its own lock. Idle workers sleep in WaitForWork until
 * WakeWorker, Stop or a time-out. The order for a crawl is OpenSession, StartThreads, Stop,
 * WaitForThreads, CloseThreadHandles, CloseSession.
 */
#include "backend/TaskManager.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>

#include "backend/Exception.h"
#include "backend/FtpRequest.h"
#include "backend/HttpRequest.h"
#include "backend/LinkStatus.h"
#include "backend/RefChecker.h"
#include "backend/UrlInfo.h"
#include "backend/UrlString.h"
#include "backend/Utf8PageFile.h"
#include "platform/InternetFtp.h"
#include "platform/InternetHttp.h"
#include "platform/InternetSession.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// Ids of message texts, looked up through StringOf, or through FormatMessageId where the text
// takes an insert.
constexpr uint32_t kIdsUnknownProblem = 156;
constexpr uint32_t kIdsCernProxy = 157;
constexpr uint32_t kIdsFtpConnecting = 172;
constexpr uint32_t kIdsFtpConnected = 173;
constexpr uint32_t kIdsFtpTransferring = 174;
constexpr uint32_t kIdsFtpDone = 175;
constexpr uint32_t kIdsFtpFailed = 176;
constexpr uint32_t kIdsFtpFileError = 177;
constexpr uint32_t kIdsNoFilesToDelete = 158;
constexpr uint32_t kIdsFtpDeleting = 178;
constexpr uint32_t kIdsFtpDeleted = 179;
constexpr uint32_t kIdsFtpDeleteFailed = 180;
constexpr uint32_t kIdsBadUrlSyntax = 693;
constexpr uint32_t kIdsFileNotFound = 694;
constexpr uint32_t kIdsCannotGetDirectory = 695;
constexpr uint32_t kIdsUnsupportedScheme = 703;
// Size of one read in FetchFileUrl, which takes a block shorter than this as the end of the page.
constexpr size_t kFileReadBlock = 16384;

// Guards both process-wide defaults below. A task manager copies them once in its constructor, so
// a later change reaches only managers built after it.
std::mutex g_defaultsMutex;
CheckerFactory g_checkerFactory;
HttpFetchFunction g_httpFetch;

// A local file read through the descriptor; read errors come as file exceptions.
class CDiskFile : public CFile {
public:
    // A failed open throws before the object exists, so the destructor does not run and there is
    // nothing to close. O_CLOEXEC keeps the descriptor from passing to a program started with
    // exec.
    explicit CDiskFile(const std::string& path) : m_path(path), m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (m_fd < 0) throw CFileException(errno);
    }
    ~CDiskFile() override {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Returns what a single read call gave, which may be less than count, and 0 at the end of the
    // file. A read broken off by a signal (EINTR) is simply repeated; other errors throw.
    size_t Read(void* buffer, size_t count) override {
        for (;;) {
            ssize_t n = ::read(m_fd, buffer, count);
            if (n >= 0) return static_cast<size_t>(n);
            if (errno != EINTR) throw CFileException(errno);
        }
    }
    // A failed fstat also gives 0, so callers cannot tell it from an empty file.
    uint64_t GetLength() const override {
        struct stat st {};
        return fstat(m_fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    std::string GetFilePath() const override { return m_path; }

private:
    std::string m_path;
    int m_fd;
};

// A page's key-phrase document as the checkers feed it.
class CPageExtractorDoc : public IRefExtractDoc {
public:
    // Takes ownership of the raw pointer, which must not be null because the calls below go
    // straight through it.
    explicit CPageExtractorDoc(CExtractorDoc* doc) : m_doc(doc) {}
    void BeginHtml() override { m_doc->BeginHtml(); }
    void AddText(const char* bytes, int count) override { m_doc->AddText(bytes, count); }
    void Extract() override { m_doc->Extract(); }
    int GetPhraseCount() const override { return m_doc->GetPhraseCount(); }
    const char* GetPhrase(int i) const override { return m_doc->GetPhrase(i); }

private:
    std::unique_ptr<CExtractorDoc> m_doc;
};

// The link checker of the group's scheme, run as the worker's checker.
class CSchemeChecker : public IUrlChecker {
public:
    // Takes over the checker that CRefChecker::Create made; the calls are passed on one to one, so
    // the order of calls is up to RunChecker and FinishPendingRead.
    explicit CSchemeChecker(std::unique_ptr<CRefChecker> checker) : m_checker(std::move(checker)) {}
    bool BeginCheck(CURLToCheck* url) override { return m_checker->BeginCheck(url); }
    void Check() override { m_checker->Check(); }
    void EndCheck() override { m_checker->EndCheck(); }
    bool IsReadPending() const override { return m_checker->IsReadPending(); }
    void FinishRead() override { m_checker->FinishRead(); }

private:
    std::unique_ptr<CRefChecker> m_checker;
};

// The built-in factory, used when no default factory was set. The group must not be null, as it is
// dereferenced to pick the checker.
std::unique_ptr<IUrlChecker> CreateSchemeChecker(CTaskManager& tm, ITaskManager* sink, CHPSUP* group) {
    return std::make_unique<CSchemeChecker>(CRefChecker::Create(tm, sink, *group));
}

// The crawl's session, or null with the reason in errorText.
CInternetSession* SessionOf(CTaskManager& tm, std::string& errorText) {
    CInternetSession* session = tm.GetSession();
    if (!session) errorText = InternetErrorText(ERROR_INVALID_HANDLE);
    return session;
}

// The HTTP checker's one-shot fetch through the crawl's session.
bool CheckerFetch(CTaskManager& tm, const std::string& url, std::string* content, std::string& errorText) {
    CInternetSession* session = SessionOf(tm, errorText);
    return session && HttpGet(*session, tm.GetConnectOptions(), url, content, errorText);
}

// One "%1: %2" line per failed remote name, each on a line of its own.
void AppendFtpFailure(std::string& errorText, const std::string& remote, const CInternetException& e) {
    // Text already there may lack a final line break; adding one keeps the new entry from running
    // on in the same line.
    if (!errorText.empty() && errorText.back() != '\n') errorText += "\n";
    errorText += FormatMessageId(kIdsFtpFileError, {MsgArg(remote), MsgArg(e.GetErrorMessage(1023))});
}

// The URL text as errors show it: without its user part.
std::string BadUrlText(const std::string& url) { return FormatMessageId(kIdsBadUrlSyntax, {MsgArg(WithoutUserInfo(url))}); }

// The crawl's session for a request to an http or https URL; null with the reason otherwise.
CInternetSession* HttpSessionFor(CTaskManager& tm, const std::string& url, std::string& errorText) {
    CUrlString u(url);
    if (u.HasError()) {
        errorText = BadUrlText(url);
        return nullptr;
    }
    if (u.GetSchemeCode() != kSchemeHttp && u.GetSchemeCode() != kSchemeHttps) {
        errorText = StringOf(kIdsUnsupportedScheme);
        return nullptr;
    }
    return SessionOf(tm, errorText);
}

}  // namespace

void CTaskManager::SetDefaultCheckerFactory(CheckerFactory factory) {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_checkerFactory = std::move(factory);
}

void CTaskManager::SetDefaultHttpFetch(HttpFetchFunction fetch) {
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_httpFetch = std::move(fetch);
}

// The connect options are copied from the template, or default ones are made when it is null.
// Members are initialised in the order the class declares them, not in the order of this list, so
// m_actionLimit has to be declared before m_actionSemaphore, which is built from it.
CTaskManager::CTaskManager(ITaskManager* defaultSink, ICrawlOwner* owner, const CConnectOptions* connectOptionsTemplate)
    : m_owner(owner),
      m_extractor(std::make_unique<CExtractor>()),
      m_defaultSink(defaultSink),
      m_actionLimit(CalibratedActionLimit()),
      m_actionSemaphore(m_actionLimit) {
    {
        // Both defaults are copied under one lock, so a concurrent setter cannot change a function
        // object while it is being copied. Without a default factory the scheme checker steps in;
        // without a default fetch m_httpFetch stays empty and FetchUrl uses CheckerFetch.
        std::lock_guard<std::mutex> lock(g_defaultsMutex);
        m_checkerFactory = g_checkerFactory ? g_checkerFactory : CheckerFactory(CreateSchemeChecker);
        m_httpFetch = g_httpFetch;
    }
    m_connectOptions = connectOptionsTemplate ? std::make_unique<CConnectOptions>(*connectOptionsTemplate)
                                              : std::make_unique<CConnectOptions>();
    // Has to exist before BuildMatchers, which reads the patterns from it.
    m_scanOptions = std::make_unique<CScanOptions>();
    m_frontier = std::make_unique<CHPSTable>(this, *m_connectOptions, 1000);
    GetModuleVersion(kInternetModule, &m_version[0], &m_version[1], &m_version[2], &m_version[3]);
    BuildMatchers();
}

int CTaskManager::CalibratedActionLimit() {
    // The figure is the reads of 100 ms, estimated from 1 ms so that no scan waits for it; it
    // is measured once and serves every task manager.
    static const int limit = [] {
        using Clock = std::chrono::steady_clock;
        constexpr int kScale = 100;
        const auto end = Clock::now() + std::chrono::milliseconds(1);
        // Starting at 1 keeps the count above zero even if the millisecond is over before the
        // first pass.
        long long reads = 1;
        while (Clock::now() < end) ++reads;
        // The reads of 1 ms are scaled to 100 ms, divided, and held between 20 and 500. For
        // example 826 reads give 82600 / 4130 = 20 and 20650 reads give 500; counts outside that
        // range end at the nearer bound.
        const long long n = reads * kScale / 4130;
        return static_cast<int>(n < 20 ? 20 : n > 500 ? 500 : n);
    }();
    return limit;
}

// Workers use the frontier, the session and the idle connections, so they are stopped and joined
// before anything is torn down. The idle connections go before the frontier because their map
// holds raw host and group pointers, and before the session because they use its handle.
CTaskManager::~CTaskManager() {
    if (m_threadsStarted) {
        Stop();
        WaitForThreads();
        CloseThreadHandles();
    }
    DropIdleConnections();
    m_frontier.reset();
    CloseSession();
}

void CTaskManager::SetConnectOptions(const CConnectOptions& options) {
    m_connectOptions = std::make_unique<CConnectOptions>(options);
}

// The matchers are built from the patterns in these options, so they are rebuilt with every
// change; otherwise URLs would still be matched against the old lists.
void CTaskManager::SetScanOptions(const CScanOptions& options) {
    m_scanOptions = std::make_unique<CScanOptions>(options);
    BuildMatchers();
}

void CTaskManager::BuildMatchers() {
    BuildPatternListMatcher(m_scanOptions->GetIncludePatterns(), m_includeMatcher, nullptr);
    BuildPatternListMatcher(m_scanOptions->GetExcludePatterns(), m_excludeMatcher, nullptr);
}

// Returns null when the engine gives no document. Otherwise the raw document passes into the
// wrapper, which deletes it. The phrase limit is set here, before a checker can feed any text.
std::unique_ptr<IRefExtractDoc> CTaskManager::NewExtractorDoc() {
    CExtractorDoc* doc = m_extractor->CreateDocument();
    if (!doc) return nullptr;
    doc->SetPhraseCount(m_scanOptions->GetExtractorBeta());
    return std::make_unique<CPageExtractorDoc>(doc);
}

void CTaskManager::OnUrlChecked(CUrlInfo& result) {
    if (m_owner) m_owner->OnUrlChecked(result);
}

// Replaces the session with one made from the current connect options. Connections of the old
// session are closed first, since they use its handle. On failure the user sees the reason,
// m_session stays null, and later requests through SessionOf fail with an invalid-handle text.
bool CTaskManager::OpenSession() {
    DropIdleConnections();
    m_session.reset();
    InternetSessionSettings settings;
    const char* agent = m_connectOptions->GetAgentName();
    // Building a std::string from a null pointer is undefined, so a missing agent name becomes
    // empty text.
    settings.agent = agent ? agent : "";
    settings.accessType = static_cast<int>(m_connectOptions->GetAccessType());
    settings.proxyList = m_connectOptions->GetProxyList();
    settings.proxyBypass = m_connectOptions->GetProxyBypass();
    // The options hold seconds and the session wants milliseconds: 30 becomes 30000.
    settings.connectTimeoutMs = static_cast<uint32_t>(m_connectOptions->GetConnectTimeout()) * 1000u;
    settings.dataTimeoutMs = static_cast<uint32_t>(m_connectOptions->GetDataTimeout()) * 1000u;
    settings.controlTimeoutMs = static_cast<uint32_t>(m_connectOptions->GetControlTimeout()) * 1000u;
    settings.connectRetries = m_connectOptions->GetConnectRetries();
    settings.acceptCookies = m_connectOptions->GetHttpAcceptCookies();
    try {
        m_session = std::make_unique<CInternetSession>(settings);
        // Gives the session a way to see that Stop was called. The callback holds this manager's
        // address, so the session must not outlive the manager; the destructor closes it.
        m_session->SetCancelCheck([this] { return m_stopEvent.IsSet(); });
        return true;
    } catch (const CInternetException& e) {
        // Through the run-mode-aware box: a scheduled run logs it and goes on.
        ErrorMessageBox(FormatExceptionText(e), MB_OK | MB_ICONERROR);
        m_session.reset();
        return false;
    }
}

void CTaskManager::CloseSession() {
    // Idle connections use the session's shared handle: they go first.
    DropIdleConnections();
    m_session.reset();
}

// Swaps the map out under the lock and lets the local copy close the connections after the lock is
// released, so workers that want m_idleLock do not wait for sockets to close.
void CTaskManager::DropIdleConnections() {
    std::unordered_map<CHost*, std::vector<std::pair<CHPSUP*, std::unique_ptr<CHttpConnection>>>> idle;
    {
        std::lock_guard<std::mutex> lock(m_idleLock);
        idle.swap(m_idleConnections);
    }
}

int CTaskManager::GetIdleConnectionCount() {
    std::lock_guard<std::mutex> lock(m_idleLock);
    size_t count = 0;
    // TakeIdleConnection can leave a host with an empty list, so the connections are summed rather
    // than the hosts counted.
    for (const auto& [host, connections] : m_idleConnections) count += connections.size();
    return static_cast<int>(count);
}

// Starts the workers once; a second call does nothing, as m_threadsStarted is not set back here.
// The thread count from the options is brought into the range 1 to kMaxCheckerThreads.
void CTaskManager::StartThreads() {
    if (m_threadsStarted) return;
    m_threadsStarted = true;
    int count = m_connectOptions->GetNumThreads();
    // No worker would leave the scan waiting for ever; very many exhaust the process.
    if (count < 1) count = 1;
    if (count > kMaxCheckerThreads) count = kMaxCheckerThreads;
    // Counts the threads that really started. HasWorkToShare and DeferRead derive their limits
    // from it, and the latch holds the workers back until it has its final value.
    m_threadCount = 0;
    m_threads.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        try {
            m_threads.emplace_back(&CTaskManager::Checker, this);
            ++m_threadCount;
        } catch (const std::system_error& e) {
            // The threads that did start stay in m_threads. The latch is still released below, so
            // they wake, see the stop event set by Abort, and end; without that release a join
            // would block for ever.
            Abort(std::string("Cannot start a checker thread: ") + e.what());
            break;
        }
    }
    // Every worker waits on the latch, so none runs before all exist.
    m_startLatch.Release();
}

// Sets the stop event and wakes the sleeping workers. It does not wait for them; WaitForThreads
// does that.
void CTaskManager::Stop() {
    m_stopEvent.Set();
    // Taking the lock orders the flag before any waiter's check of it.
    { std::lock_guard<std::mutex> lock(m_wakeLock); }
    m_wakeSignal.notify_all();
}

// True when the queue holds at least two URLs per worker: with 8 workers from 16 queued URLs on.
// Below that, waking another thread is left out. A thread count of 0 is treated as 1.
bool CTaskManager::HasWorkToShare() const {
    return m_frontier->GetQueuedCount() >= 2 * std::max(m_threadCount, 1);
}

// Wakes one sleeping worker if there is any. The count is raised even when nobody sleeps, so a
// worker that is just about to wait finds it changed and goes back to look for work.
void CTaskManager::WakeWorker() {
    m_wakeCount.fetch_add(1);
    // The order matters: here the count is raised before the waiters are read, while WaitForWork
    // registers itself before it reads the count, so at least one side sees the other.
    // m_wakePending folds a burst of calls into one notification until a waiter has left its wait.
    if (m_waitingWorkers.load() == 0 || m_wakePending.exchange(true)) return;
    { std::lock_guard<std::mutex> lock(m_wakeLock); }
    m_wakeSignal.notify_one();
}

// The argument is the wake count read before the worker looked for work. If WakeWorker ran in
// between, the count differs and the wait ends at once, so that wake is not lost.
void CTaskManager::WaitForWork(uint64_t seen) {
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    // Between 1000 and 1099 ms, after which the worker looks at the frontier again even if nobody
    // woke it.
    const auto timeout = std::chrono::milliseconds(1000 + ticks % 100);
    m_waitingWorkers.fetch_add(1);
    {
        std::unique_lock<std::mutex> lock(m_wakeLock);
        m_wakeSignal.wait_for(lock, timeout, [&] { return m_wakeCount.load() != seen || m_stopEvent.IsSet(); });
    }
    m_waitingWorkers.fetch_sub(1);
    // Cleared after waking by signal and by time-out alike; while it stays set, WakeWorker sends
    // no notification.
    m_wakePending.store(false);
}

// A wait of zero only polls the event and does not block.
bool CTaskManager::IsStopping() const { return m_stopEvent.Wait(0); }

// Waits on the stop event instead of sleeping, so Stop cuts the pause short. The length is the
// given seconds plus 0 to 99 ms: 2 seconds become 2000 to 2099 ms.
void CTaskManager::IdleWait(int seconds) {
    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    m_stopEvent.Wait(static_cast<uint32_t>(seconds) * 1000u + static_cast<uint32_t>(ticks % 100));
}

// Joins the workers. They leave RunChecker only once the stop event is set, so without a Stop or
// Abort before it this call does not return. A second call is harmless, as joined threads are
// skipped.
void CTaskManager::WaitForThreads() {
    CGuiWaitGuard guard;
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
    // No worker checks a page again: what the workers kept for their next pages (the key-phrase
    // engine's records, body buffers) would stay through every step after the crawl.
    if (m_threadsStarted) {
        m_extractor->ReleaseKeptMemory();
        ReleaseKeptBodyBuffers();
    }
}

// Call this only after WaitForThreads: destroying a std::thread that is still joinable ends the
// process.
void CTaskManager::CloseThreadHandles() { m_threads.clear(); }

// An empty frontier counts as drained only after the start, so a crawl that has not begun is not
// taken for a finished one.
bool CTaskManager::IsFrontierDrained() { return m_threadsStarted && m_frontier->IsFinished(); }

int CTaskManager::GetLockedCount() const {
    std::lock_guard<std::mutex> lock(m_lockedCountLock);
    return m_lockedCount;
}

// The caller gives only the status code; severity and text id come from its row in the link status
// table. Without a default sink the report is dropped.
void CTaskManager::ReportStatusByKey(uint32_t urlId, uint32_t code, const char* argument, uint32_t value) {
    if (!m_defaultSink) return;
    const LinkStatusRow& row = LookupLinkStatus(code);
    m_defaultSink->ReportStatus(urlId, row.severity, code, row.stringId, argument, value);
}

// Can be called by several workers at once. The exchange lets only the first caller tell the
// owner, so later reasons are dropped, while the stop takes effect on each call.
void CTaskManager::Abort(const std::string& reason) {
    Stop();
    if (!m_aborted.exchange(true) && m_owner) m_owner->OnCrawlAborted(reason);
}

// What a worker is busy with. It lives on the stack of Checker and is reached through
// t_workerTask. The flag held is true while the worker has one of the group's tasks to give back;
// it turns false when a check releases the task early.
struct CTaskManager::WorkerTask {
    CTaskManager* manager = nullptr;
    CHPSUP* group = nullptr;
    bool held = false;
};

namespace {
// The task of the worker running on this thread; none on other threads.
thread_local void* t_workerTask = nullptr;
}  // namespace

// Thread entry. The thread-local pointer is set only while the task object exists and is cleared
// before that object goes out of scope.
void CTaskManager::Checker(CTaskManager* self) {
    self->m_startLatch.Wait();
    WorkerTask task;
    task.manager = self;
    t_workerTask = &task;
    self->RunChecker(task);
    t_workerTask = nullptr;
}

// Gives the calling thread's task only if the thread is a worker of this manager and is now
// working on this very group; otherwise null. The methods below rely on this to leave the task
// count alone when called from another thread or for another group.
CTaskManager::WorkerTask* CTaskManager::OwnTask(IRefCheckGroup& group) {
    auto* task = static_cast<WorkerTask*>(t_workerTask);
    if (!task || task->manager != this || static_cast<IRefCheckGroup*>(task->group) != &group) return nullptr;
    return task;
}

// Gives the group's task back at most once, since held is cleared first. RunChecker can therefore
// call it at the end even when ReleaseConnection already did. The freed task may let another
// worker in, hence the wake when enough is queued.
void CTaskManager::ReleaseTask(WorkerTask& task) {
    if (!task.held) return;
    task.held = false;
    task.group->Release();
    if (HasWorkToShare()) WakeWorker();
}

// Lets a check end its task before it is through with the page. Null means the connection was
// taken over and the task released; getting the connection back means the caller holds no task
// here and keeps the connection. A null connection still releases the task.
std::unique_ptr<CHttpConnection> CTaskManager::ReleaseConnection(IRefCheckGroup& group,
                                                                 std::unique_ptr<CHttpConnection> connection) {
    WorkerTask* task = OwnTask(group);
    if (!task || !task->held) return connection;
    if (connection) {
        // Kept before the task ends: a check that starts meanwhile finds it, so the host never
        // sees more connections than tasks it allows.
        std::lock_guard<std::mutex> lock(m_idleLock);
        m_idleConnections[task->group->GetHost()].emplace_back(task->group, std::move(connection));
    }
    ReleaseTask(*task);
    return nullptr;
}

// Yes only while this worker holds the group's task and the group itself has at least two queued
// URLs per worker, for example 8 with 4 workers. Unlike HasWorkToShare it looks at one group, not
// the whole frontier.
bool CTaskManager::ReadsAfterRelease(IRefCheckGroup& group) {
    WorkerTask* task = OwnTask(group);
    if (!task || !task->held) return false;
    return task->group->GetQueuedCount() >= 2 * std::max(m_threadCount, 1);
}

// Reserves bytes from a budget of kLargeBodyBytes shared by all workers, without a lock. If
// another thread changes the total first, the exchange fails, reloads held, and the limit is
// tested again.
bool CTaskManager::ReserveBody(size_t bytes) {
    size_t held = m_largeBodies.load();
    do {
        // Subtracting avoids the overflow that held + bytes could have. It cannot go below zero as
        // long as reservations are released with their own size, because the total then stays
        // within the budget.
        if (bytes > kLargeBodyBytes - held) return false;
    } while (!m_largeBodies.compare_exchange_weak(held, held + bytes));
    return true;
}

// Pass exactly the amount that ReserveBody granted; the counter is unsigned and would wrap if more
// were taken off than was added.
void CTaskManager::ReleaseBody(size_t bytes) { m_largeBodies.fetch_sub(bytes); }

// Tells a check whether it may leave its page for a later read. On true the connection, if any, is
// parked for the next check, but unlike ReleaseConnection the task stays held. On false the
// connection is untouched and the caller reads the page itself.
bool CTaskManager::DeferRead(IRefCheckGroup& group, std::unique_ptr<CHttpConnection>& connection) {
    WorkerTask* task = OwnTask(group);
    if (!task || !task->held) return false;
    {
        // More waiting pages than workers means the readers are all busy: read it here.
        std::lock_guard<std::mutex> lock(m_readLock);
        if (m_pendingReads.size() >= static_cast<size_t>(std::max(m_threadCount, 1))) return false;
    }
    if (connection) {
        std::lock_guard<std::mutex> lock(m_idleLock);
        m_idleConnections[task->group->GetHost()].emplace_back(task->group, std::move(connection));
    }
    return true;
}

// Hands out a parked connection of the worker's own group, the most recently parked first. Null
// means the caller has to open one.
std::unique_ptr<CHttpConnection> CTaskManager::TakeIdleConnection(IRefCheckGroup& group) {
    WorkerTask* task = OwnTask(group);
    if (!task) return nullptr;
    // Declared outside the locked block so that the connections swapped into it close after
    // m_idleLock is released.
    std::vector<std::pair<CHPSUP*, std::unique_ptr<CHttpConnection>>> others;
    std::unique_ptr<CHttpConnection> found;
    {
        std::lock_guard<std::mutex> lock(m_idleLock);
        auto it = m_idleConnections.find(task->group->GetHost());
        if (it == m_idleConnections.end()) return nullptr;
        auto& idle = it->second;
        for (size_t i = idle.size(); i-- > 0;) {
            if (idle[i].first != task->group) continue;
            found = std::move(idle[i].second);
            idle.erase(idle.begin() + static_cast<std::ptrdiff_t>(i));
            return found;
        }
        // This check opens a connection of its own: the other groups' idle ones on the host
        // close, so the host's connections stay within its task limits.
        others.swap(idle);
    }
    return nullptr;
}

// Keeps an exception from leaving a worker thread, which would end the process; instead the crawl
// is aborted with its text.
void CTaskManager::RunGuarded(const std::function<void()>& steps) {
    try {
        steps();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        Abort(e.what());
    } catch (...) {
        Abort("unexpected exception in a check");
    }
}

// The last step for a URL, whatever came of its check. A URL marked as retried is released without
// being counted; the pointer should not be used after the release.
void CTaskManager::FinishUrl(CURLToCheck* url) {
    if (!url->IsRetried()) CountChecked();
    m_frontier->ReleaseUrl(url);
}

// Finishes one parked page, the newest first, and returns false when there is none. The entry is
// moved out under the lock and read outside it, so several workers can read pages at the same
// time.
bool CTaskManager::FinishPendingRead() {
    PendingRead read;
    bool more;
    {
        std::lock_guard<std::mutex> lock(m_readLock);
        if (m_pendingReads.empty()) return false;
        read = std::move(m_pendingReads.back());
        m_pendingReads.pop_back();
        more = !m_pendingReads.empty();
    }
    // The others are read beside this one.
    if (more) WakeWorker();
    RunGuarded([&] {
        read.checker->FinishRead();
        read.checker->EndCheck();
    });
    // Runs even if the read threw, as RunGuarded swallows the exception; otherwise the frontier
    // would wait for this URL for ever.
    FinishUrl(read.url);
    return true;
}

// The worker's loop: parked pages first, then the stop check, then a new URL from the frontier.
// Once it has a URL it stays with that group, reusing one checker, until the group yields nothing
// more or the crawl stops.
void CTaskManager::RunChecker(WorkerTask& task) {
    for (;;) {
        // Read before the pending pages are looked at, so that a page left meanwhile wakes us.
        const uint64_t seen = m_wakeCount.load();
        // Pages in memory come first: they hold their URLs and their bytes.
        if (FinishPendingRead()) continue;
        if (IsStopping()) {
            // Every worker reads what is left before it ends, so no page stays unread.
            while (FinishPendingRead()) {
            }
            return;
        }
        CURLToCheck* url = m_frontier->NextUrl();
        if (!url) {
            WaitForWork(seen);
            continue;
        }
        if (HasWorkToShare()) WakeWorker();
        CHPSUP* group = url->GetGroup();
        task.group = group;
        task.held = true;
        // Called again whenever a checker is handed over to m_pendingReads. If the factory throws,
        // the crawl is aborted and the result is null.
        auto newChecker = [&]() -> std::unique_ptr<IUrlChecker> {
            try {
                if (m_checkerFactory) return m_checkerFactory(*this, m_defaultSink, group);
            } catch (...) {
                Abort("checker could not be created");
            }
            return nullptr;
        };
        std::unique_ptr<IUrlChecker> checker = newChecker();
        // Each pass handles one URL of the group.
        while (url) {
            bool pending = false;
            RunGuarded([&] {
                // Without a checker nothing is checked, yet the URL still reaches FinishUrl below
                // and is released.
                if (!checker) return;
                // Check runs only if BeginCheck agrees, while EndCheck follows in both cases
                // unless a read is pending; then FinishPendingRead calls it after FinishRead.
                if (checker->BeginCheck(url)) checker->Check();
                pending = checker->IsReadPending();
                if (!pending) checker->EndCheck();
            });
            if (pending) {
                {
                    std::lock_guard<std::mutex> lock(m_readLock);
                    // The checker moves along with its URL, because it holds the state the later
                    // read needs. FinishUrl is left to whichever worker finishes the page, so the
                    // URL stays open in the frontier until then.
                    m_pendingReads.push_back({std::move(checker), url});
                }
                WakeWorker();
                checker = newChecker();
            } else {
                FinishUrl(url);
            }
            // Leaving the loop through a null URL, rather than returning, makes sure the task is
            // given back and parked pages are read before the thread ends.
            if (IsStopping()) {
                url = nullptr;
            } else if (task.held) {
                url = m_frontier->NextUrlOfGroup(group);
            } else {
                // The check gave its task back early: the next URL needs a task of its own.
                url = m_frontier->NextUrlOfGroupWithTask(group);
                task.held = url != nullptr;
            }
        }
        // Whatever is still queued on the group stays there; a stopped crawl takes no more.
        checker.reset();
        ReleaseTask(task);
        // With no group set, OwnTask gives null during a parked read, so finishing a page cannot
        // release a task this worker does not hold.
        task.group = nullptr;
    }
}

// Queues a URL given as text, together with the user and password typed in it. Text that does not
// parse returns false and queues nothing.
bool CTaskManager::QueueUrl(uint32_t urlId, const std::string& urlText, int linkKind, bool fetchContent,
                            const char* postData, int redirectCount) {
    CUrlString u(urlText);
    if (u.HasError()) return false;
    AddToFrontier(urlId, u, u.GetUser(), u.GetPassword(), linkKind, fetchContent, postData, redirectCount);
    return true;
}

// For a URL that is already parsed. It is queued without credentials, whatever the URL itself
// carries.
bool CTaskManager::QueueUrl(uint32_t urlId, const CUrlString& url, int linkKind, bool fetchContent,
                            const char* postData, int redirectCount) {
    if (url.HasError()) return false;
    static const std::string kNone;
    AddToFrontier(urlId, url, kNone, kNone, linkKind, fetchContent, postData, redirectCount);
    return true;
}

void CTaskManager::AddToFrontier(uint32_t urlId, const CUrlString& u, const std::string& user,
                                 const std::string& password, int linkKind, bool fetchContent, const char* postData,
                                 int redirectCount) {
    // The path as a parse of the composed text gives it: the root for an empty one.
    static const std::string kRoot = "/";
    // Only schemes whose table row sets rootedPath get "/" for an empty path; for the others the
    // empty path is kept.
    const bool root = u.GetPath().empty() && UrlSchemeRowAt(u.GetSchemeRow()).rootedPath;
    // Empty credentials are passed as null, whereas missing post data is passed as empty text.
    m_frontier->AddUrl(urlId, linkKind, fetchContent, u.GetHost(), u.GetPort(), u.GetSchemeCode(),
                       user.empty() ? nullptr : user.c_str(), password.empty() ? nullptr : password.c_str(),
                       root ? kRoot : u.GetPath(), u.GetParams(), u.GetQuery(), u.GetFragment(),
                       postData ? postData : "", redirectCount, u.GetScheme());
    if (HasWorkToShare()) WakeWorker();
}

// Passes no buffer, so only success or failure is reported; for a file URL it is enough that the
// path exists.
bool CTaskManager::GetUrlContent(const std::string& url, std::string& errorText) {
    return FetchUrl(url, nullptr, errorText);
}

// Gets one URL outside the crawl's queue, on the calling thread. The content may be null and is
// cleared first, so nothing from an earlier call remains after a failure.
bool CTaskManager::FetchUrl(const std::string& url, std::string* content, std::string& errorText) {
    if (content) content->clear();
    CUrlString u(url);
    if (u.HasError()) {
        errorText = BadUrlText(url);
        return false;
    }
    switch (u.GetSchemeCode()) {
        case 3:
        case 4:
            // A fetch function that was set as default when this manager was built takes the place
            // of the session's own fetch.
            return m_httpFetch ? m_httpFetch(*this, url, content, errorText) : CheckerFetch(*this, url, content, errorText);
        case 5:
            return FetchFileUrl(u, content, errorText);
        default:
            errorText = StringOf(kIdsUnsupportedScheme);
            return false;
    }
}

bool CTaskManager::FetchLimited(const std::string& url, size_t maxBytes, std::string& content, uint32_t& status,
                                std::string& errorText) {
    // Cleared before the URL is looked at, so a bad URL or a missing session leaves status 0 and
    // empty content.
    status = 0;
    content.clear();
    CInternetSession* session = HttpSessionFor(*this, url, errorText);
    return session && HttpGetLimited(*session, GetConnectOptions(), url, maxBytes, content, status, errorText);
}

// Maps the URL to a local path and reads that file. A directory is replaced by the default index
// file inside it.
bool CTaskManager::FetchFileUrl(const CUrlString& url, std::string* content, std::string& errorText) {
    std::string path = m_connectOptions->UrlPathToLocalPath(url.GetHost(), url.GetPath());
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        errorText = FormatMessageId(kIdsFileNotFound, {MsgArg(path)});
        return false;
    }
    // Without a buffer the answer is known once the path exists; a directory then counts as found
    // even if it has no index file.
    if (!content) return true;
    if (S_ISDIR(st.st_mode)) {
        std::string name;
        GetDefaultIndexFile(name);
        if (name.empty()) {
            errorText = FormatMessageId(kIdsCannotGetDirectory, {MsgArg(path)});
            return false;
        }
        // Both "/docs" and "/docs/" lead to "/docs/index.html" when the index name is index.html.
        if (path.back() != '/') path += "/";
        path += name;
        if (::stat(path.c_str(), &st) != 0) {
            errorText = FormatMessageId(kIdsFileNotFound, {MsgArg(path)});
            return false;
        }
    }
    try {
        CDiskFile file(path);
        CUtf8PageFile page(file);
        std::string buffer(kFileReadBlock, '\0');
        for (;;) {
            size_t n = page.Read(buffer.data(), buffer.size());
            content->append(buffer.data(), n);
            // A block that is not full ends the loop. A page of 20000 bytes arrives as 16384 and
            // 3616; one of exactly 16384 bytes needs a second read, which gives 0.
            if (n < buffer.size()) break;
        }
        return true;
    } catch (const CFileException& e) {
        // Blocks read before the error stay in content, so callers have to go by the return value.
        errorText = Utf8Cut(e.GetErrorMessage(), 1023);
        if (errorText.empty()) errorText = StringOf(kIdsUnknownProblem);
        return false;
    }
}

// Accepts only http and https URLs; the content may be null if the answer's body is not wanted.
bool CTaskManager::PostUrl(const std::string& url, const std::string& postData, std::string* content,
                           std::string& errorText) {
    if (content) content->clear();
    CInternetSession* session = HttpSessionFor(*this, url, errorText);
    return session && HttpPost(*session, *m_connectOptions, url, postData, content, errorText);
}

// Sends one request with any verb and reports only whether the server answered with a status from
// 200 to 299. The body of the answer is not returned.
bool CTaskManager::HttpSend(const std::string& verb, const std::string& url, const std::string& body,
                            std::string& errorText) {
    CUrlString u(url);
    if (u.HasError()) {
        errorText = "Bad URL: \"" + WithoutUserInfo(url) + "\"";
        return false;
    }
    if (u.GetSchemeCode() != kSchemeHttp && u.GetSchemeCode() != kSchemeHttps) {
        errorText = "Only http and https supported";
        return false;
    }
    CInternetSession* session = SessionOf(*this, errorText);
    if (!session) return false;
    // Credentials typed in the URL answer its server, else the configured ones; each once.
    std::string user = u.GetUser(), password = u.GetPassword();
    m_connectOptions->HttpLogInFor(user, password);
    // Redirects are not followed, so a 301 arrives here as the status and counts as a failure with
    // its status text. The reload flag asks for a fresh answer instead of a cached one.
    uint32_t flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT;
    // Behind a CERN proxy for https the secure flag is left out, so this side does not start TLS
    // itself.
    if (u.GetSchemeCode() == kSchemeHttps && !IsHttpsCernProxy()) flags |= INTERNET_FLAG_SECURE;
    if (!AcceptsCookies()) flags |= INTERNET_FLAG_NO_COOKIES;
    try {
        CHttpConnection connection(*session, u.GetHost(), u.GetPort());
        auto request =
            connection.OpenRequest(verb, u.GetPath() + u.GetParams() + u.GetQuery(), Http11VersionString(), flags);
        const uint32_t status = SendWithCredentials(connection, *request, body, user, password, *m_connectOptions);
        if (status < 200 || status > 299) {
            errorText = GetHttpStatusText(status);
            return false;
        }
        return true;
    } catch (const CInternetException& e) {
        errorText = e.GetErrorMessage(512);
        BlankControlChars(errorText);
        return false;
    }
}

// Wraps the callback so that callers can report without testing for null; with no callback the
// message is not even formatted. The values are captured by copy, so the function can be kept
// after this call returns.
CTaskManager::FtpReport CTaskManager::FtpReporter(FtpProgressCallback progress, void* progressContext) {
    return [progress, progressContext](uint32_t id, const std::string& insert) {
        if (progress) progress(progressContext, FormatMessageId(id, {MsgArg(insert)}));
    };
}

// Opens an FTP connection and runs the given work on it. True means only that no internet
// exception got out of the work: callers that catch failures per file keep a result flag of their
// own. When one does get out, its text replaces whatever errorText held.
bool CTaskManager::RunFtp(const std::string& host, const std::string& user, const std::string& password,
                          bool announce, const FtpReport& report, std::string& errorText,
                          const std::function<void(CFtpConnection&)>& work) {
    try {
        // Used when no crawl session is open. It is declared before the connection and so
        // destroyed after it, which the connection needs because it uses the session.
        std::unique_ptr<CInternetSession> ownSession;
        const CInternetSession* session = m_session.get();
        if (!session) {
            ownSession = std::make_unique<CInternetSession>(InternetSessionSettings{});
            session = ownSession.get();
        }
        // A port typed with the host is that server's; the default is the publishing port.
        std::string name;
        uint16_t port = m_ftpPort;
        if (!SplitFtpHost(host, name, port)) {
            errorText = FtpHostError(host);
            return false;
        }
        if (announce) report(kIdsFtpConnecting, host);
        CFtpConnection connection(*session, name, user, password, port, m_connectOptions->GetFtpPasvMode());
        if (announce) report(kIdsFtpConnected, host);
        work(connection);
        return true;
    } catch (const CInternetException& e) {
        errorText = e.GetErrorMessage(511);
        return false;
    }
}

// Sends the files in the order of remotes through the put callback and adds the index of each one
// that got through to sent. Behind a CERN proxy for FTP it gives up before connecting and without
// a progress message.
bool CTaskManager::FtpUpload(const std::string& host, const std::string& user, const std::string& password,
                             const std::vector<std::string>& remotes,
                             const std::function<void(CFtpConnection&, size_t)>& put, std::vector<size_t>& sent,
                             std::string& errorText, FtpProgressCallback progress, void* progressContext) {
    if (IsFtpCernProxy()) {
        errorText = StringOf(kIdsCernProxy);
        return false;
    }
    const FtpReport report = FtpReporter(progress, progressContext);
    bool result = true;
    if (!RunFtp(host, user, password, true, report, errorText, [&](CFtpConnection& connection) {
            for (size_t i = 0; i < remotes.size(); ++i) {
                report(kIdsFtpTransferring, remotes[i]);
                try {
                    put(connection, i);
                    sent.push_back(i);
                } catch (const CInternetException& e) {
                    // The first failure ends the upload: the files after it would fail the same
                    // way, each after its own time-out, and the failure has one reason.
                    AppendFtpFailure(errorText, remotes[i], e);
                    result = false;
                    break;
                }
            }
        }))
        result = false;
    if (progress) progress(progressContext, StringOf(result ? kIdsFtpDone : kIdsFtpFailed));
    return result;
}

// Uploads a map of local to remote names. The two lists are filled in one pass over the map, so
// the same index names the same file in both.
bool CTaskManager::FtpPublish(const std::string& host, const std::string& user, const std::string& password,
                              std::map<std::string, std::string>& files, std::string& errorText,
                              FtpProgressCallback progress, void* progressContext) {
    std::vector<std::string> locals, remotes;
    for (const auto& [local, remote] : files) {
        locals.push_back(local);
        remotes.push_back(remote);
    }
    std::vector<size_t> sent;
    const bool result = FtpUpload(
        host, user, password, remotes,
        [&](CFtpConnection& connection, size_t i) { connection.PutFile(locals[i], remotes[i]); }, sent, errorText,
        progress, progressContext);
    // The map keeps only what still has to be sent.
    for (size_t i : sent) files.erase(locals[i]);
    return result;
}

// Uploads one text as a file. There is a single target, so the list of sent indexes is not needed
// and the return value says it all.
bool CTaskManager::FtpPutText(const std::string& host, const std::string& user, const std::string& password,
                              const std::string& text, const std::string& remotePath, std::string& errorText,
                              FtpProgressCallback progress, void* progressContext) {
    std::vector<size_t> sent;
    return FtpUpload(
        host, user, password, {remotePath},
        [&](CFtpConnection& connection, size_t) { connection.PutText(text, remotePath); }, sent, errorText,
        progress, progressContext);
}

// Deletes the named remote files and leaves in names those still there to delete. Unlike an upload
// it goes on after a failure: with a, b and c where b fails, c is still tried and names ends as b
// alone.
bool CTaskManager::FtpDelete(const std::string& host, const std::string& user, const std::string& password,
                             std::vector<std::string>& names, std::string& errorText, FtpProgressCallback progress,
                             void* progressContext) {
    if (names.empty()) {
        errorText = StringOf(kIdsNoFilesToDelete);
        return false;
    }
    const FtpReport report = FtpReporter(progress, progressContext);
    bool result = true;
    // Kept outside the callback so that its value is known after the connection ends. If
    // connecting fails it is still 0, and the full list goes back to the caller.
    size_t next = 0;
    std::vector<std::string> kept;
    if (!RunFtp(host, user, password, false, report, errorText, [&](CFtpConnection& connection) {
        for (; next < names.size(); ++next) {
            report(kIdsFtpDeleting, names[next]);
            try {
                connection.DeleteFile(names[next]);
            } catch (const CInternetException& e) {
                AppendFtpFailure(errorText, names[next], e);
                kept.push_back(names[next]);
                result = false;
            }
        }
    }))
        result = false;
    // What was not deleted goes back to the head, then whatever the connection left untried.
    kept.insert(kept.end(), names.begin() + static_cast<std::ptrdiff_t>(next), names.end());
    names = std::move(kept);
    if (progress) progress(progressContext, StringOf(result ? kIdsFtpDeleted : kIdsFtpDeleteFailed));
    return result;
}

// The result depends on the user name alone; a password without a user counts as no credentials.
bool CTaskManager::GetProxyCredentials(std::string& user, std::string& password) const {
    m_connectOptions->GetProxyUserPassword(user, password);
    return !user.empty();
}

bool CTaskManager::GetHttpCredentials(std::string& user, std::string& password) const {
    m_connectOptions->GetHttpUserPassword(user, password);
    return !user.empty();
}

void CTaskManager::GetFtpCredentials(std::string& user, std::string& password) const {
    m_connectOptions->GetFtpUserPassword(user, password);
}

// Gives empty text when no index file is configured, which FetchFileUrl reports as a directory it
// cannot get.
void CTaskManager::GetDefaultIndexFile(std::string& name) const {
    const char* index = m_connectOptions->GetJYIndexFilename();
    name = index ? index : "";
}

// The lock is held while the dialog is open, so workers that hit errors together show their
// dialogs one after another.
uint32_t CTaskManager::ErrorDialog(uint32_t error, uint32_t flags) {
    std::lock_guard<std::mutex> lock(m_errorDialogLock);
    return InternetErrorDialog(error, flags);
}

}  // namespace pernoly
