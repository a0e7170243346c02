#include "Database/QScan.h"

#include <syslog.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <thread>

#include "Database/QDBConnectoid.h"
#include "backend/ConnectOptions.h"
#include "backend/ITaskManager.h"
#include "backend/LinkStatus.h"
#include "backend/ScanOptions.h"
#include "backend/TaskManager.h"
#include "platform/MessageBox.h"
#include "platform/PhaseTimes.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Sync.h"
#include "platform/Text.h"

namespace pernoly {

namespace {
constexpr uint32_t kMsgFinished = WM_APP + 0;
constexpr uint32_t kMsgChecked = WM_APP + 1;
constexpr uint32_t kMsgKeyPhrases = WM_APP + 2;
constexpr uint32_t kMsgFound = WM_APP + 3;
constexpr uint32_t kMsgBad = WM_APP + 4;
constexpr uint32_t kMsgStatus = WM_APP + 6;

constexpr uint32_t kStrBadUrl = 119;
constexpr uint32_t kStrNoAccess = 120;
constexpr uint32_t kStrUnsupported = 121;
constexpr uint32_t kStrNoStartUrl = 122;
constexpr uint32_t kStrNoNetwork = 123;
constexpr uint32_t kStrPreparing = 125;
constexpr uint32_t kStrStopping = 166;
constexpr uint32_t kStrValidating = 181;

constexpr int kStartUrlKind = 8;
}  // namespace

CQScan::CQScan(IScanDatabase& database, std::unique_ptr<IScanCrawl> crawl, std::shared_ptr<const IScanUrls> urls)
    : m_database(database), m_crawl(std::move(crawl)), m_urls(std::move(urls)), m_startTime(CurrentTime()),
      m_endTime(m_startTime - 1) {}

CQScan::CQScan(std::unique_ptr<IScanDatabase> database, std::unique_ptr<IScanCrawl> crawl,
               std::shared_ptr<const IScanUrls> urls, CTaskManager* taskManager)
    : m_ownedDatabase(std::move(database)), m_database(*m_ownedDatabase), m_taskManager(taskManager),
      m_crawl(std::move(crawl)), m_urls(std::move(urls)), m_startTime(CurrentTime()), m_endTime(m_startTime - 1) {}

namespace {
// The "scheme://host:port" of a URL text, and where its authority starts; empty when none.
std::string ServerOf(const std::string& url, size_t* authority = nullptr) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::string();
    const size_t end = url.find_first_of("/?#", scheme + 3);
    if (authority) *authority = scheme + 3;
    return url.substr(0, end);
}
}  // namespace

void CQScan::SetStartUrlCredentials(std::map<std::string, std::string> urlsWithUser) {
    m_startCredentials = std::move(urlsWithUser);
    m_serverCredentials.clear();
    for (const auto& [stored, withUser] : m_startCredentials) {
        size_t from = 0;
        const std::string server = ServerOf(stored);
        ServerOf(withUser, &from);
        const size_t at = withUser.find('@', from);
        if (!server.empty() && at != std::string::npos)
            m_serverCredentials.emplace(AsciiLower(server), withUser.substr(from, at + 1 - from));
    }
}

std::string CQScan::WithServerCredentials(const std::string& canonical) const {
    if (m_serverCredentials.empty()) return canonical;
    size_t from = 0;
    auto it = m_serverCredentials.find(AsciiLower(ServerOf(canonical, &from)));
    if (it == m_serverCredentials.end()) return canonical;
    std::string text = canonical;
    text.insert(from, it->second);
    return text;
}

void CQScan::SetConnectOptions(const CConnectOptions& options) {
    m_robotsAgent = RobotsProductToken(options.GetAgentName());
    if (m_taskManager) m_taskManager->SetConnectOptions(options);
}

void CQScan::SetScanOptions(const CScanOptions& options) {
    m_obeyRobots = options.GetObeyRobots();
    if (m_taskManager) m_taskManager->SetScanOptions(options);
}

bool CQScan::IsExcludedByRobots(int32_t schemeCode, const std::string& canonical) {
    if (!m_obeyRobots || (schemeCode != kSchemeHttp && schemeCode != kSchemeHttps)) return false;
    const std::string server = ServerOf(canonical);
    if (server.empty()) return false;
    std::string_view path(canonical);
    path.remove_prefix(server.size());
    path = path.substr(0, path.find('#'));
    const CRobotsRules& rules =
        m_robots->RulesOf(AsciiLower(server), [this](const std::string& key) { return ReadRobots(key); });
    return !rules.IsAllowed(path);
}

CRobotsRules CQScan::ReadRobots(const std::string& server) {
    std::string content, why;
    uint32_t status = 0;
    // One octet past the cap tells a file cut there from one that ends there.
    if (m_crawl->FetchLimited(WithServerCredentials(server + "/robots.txt"), kRobotsTxtMaxBytes + 1, content, status,
                              why))
        return CRobotsRules::Parse(content, m_robotsAgent);
    // A missing file, or one that cannot be read, excludes nothing; a failure is said.
    if (status == 0 || status >= 500)
        SystemLog(LOG_WARNING, "The robots.txt of " + server + " could not be read (" + why +
                                   "), so the scan takes that server as having none.");
    return CRobotsRules();
}

CQScan::~CQScan() {
    // The routine must never reach a scan that is gone.
    m_database.SetAbortCallback(nullptr, nullptr);
    std::shared_ptr<CEvent> done;
    {
        // No stop thread may start once the scan is going away.
        std::lock_guard<std::mutex> hold(m_stopLock);
        done = m_stopDone;
        m_stopping = true;
    }
    if (done) {
        CGuiWaitGuard guard;
        done->Wait();
    }
    m_crawl.reset();
    m_database.SaveHighWaterMarks();
}

void CQScan::Post(uint32_t message, intptr_t value) {
    if (m_notify != kNoTarget) PostNotify(m_notify, message, 0, value);
}

void CQScan::PostProgress(bool force) {
    if (m_notify == kNoTarget) return;
    // Three posts a page made every worker queue behind the target's loop.
    constexpr int64_t kIntervalMs = 50;
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    int64_t last = m_lastProgressMs.load();
    if (!force && (now - last < kIntervalMs || !m_lastProgressMs.compare_exchange_strong(last, now))) return;
    Post(kMsgFound, m_found.load());
    Post(kMsgChecked, m_checked.load());
    Post(kMsgKeyPhrases, m_database.GetMaxKeyPhraseId() - m_keyPhraseMark.load());
}

bool CQScan::IsStopping() const {
    std::lock_guard<std::mutex> hold(m_stopLock);
    return m_stopping;
}

int64_t CQScan::GetDuration() const {
    PlatformTime end = m_endTime.load();
    if (end < m_startTime) end = CurrentTime();
    return end - m_startTime;
}

std::string CQScan::FormatDuration(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    return StringPrintf("%lld days, %02d:%02d:%02d", static_cast<long long>(days), static_cast<int>(rest / 3600),
                        static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
}

bool CQScan::SanityCheck(std::string& errorText) {
    if (!m_crawl->OpenSession()) {
        errorText = StringOf(kStrNoNetwork);
        return false;
    }
    bool ok = PrivateSanityCheck(errorText);
    m_crawl->CloseSession();
    return ok;
}

bool CQScan::CheckStartUrlTexts(std::string& errorText) {
    errorText.clear();
    const std::vector<std::string> startUrls = m_database.GetStartUrls();
    if (startUrls.empty()) {
        errorText = StringOf(kStrNoStartUrl);
        return false;
    }
    for (const auto& text : startUrls) {
        const ScanUrl url = m_urls->Parse(text, "");
        if (!url.ok) {
            errorText = FormatMessageId(kStrBadUrl, {MaskUnreadUrl(text), MaskUrlPasswords(url.errorText)});
            return false;
        }
        if (!CQScanScope::IsSchemeFollowed(url.schemeCode)) {
            errorText = FormatMessageId(kStrUnsupported, {MaskUnreadUrl(text), url.scheme});
            return false;
        }
    }
    return true;
}

bool CQScan::PrivateSanityCheck(std::string& errorText) {
    if (!CheckStartUrlTexts(errorText)) return false;
    for (const auto& text : m_database.GetStartUrls()) {
        ScanUrl url = m_urls->Parse(text, "");
        // A start URL that its server's robots.txt excludes is not requested: the scan leaves it
        // out and says so.
        if (IsExcludedByRobots(url.schemeCode, url.canonical)) continue;
        std::string why;
        auto withUser = m_startCredentials.find(text);
        if (!m_crawl->GetUrlContent(withUser == m_startCredentials.end() ? text : withUser->second, why)) {
            errorText = FormatMessageId(kStrNoAccess, {text, why});
            return false;
        }
    }
    return true;
}

void CQScan::LoadScope() {
    m_scope.SetIncludePrefixes(m_database.GetIncludePrefixes());
    m_scope.SetExcludePrefixes(m_database.GetExcludePrefixes());
    m_scope.SetLowercasePrefixes(m_database.GetLowercasePrefixes());
    m_scope.SetIndexFileNames(m_database.GetIndexFileNames());
    std::vector<std::string> filePaths;
    for (const auto& text : m_database.GetStartUrls())
        if (const ScanUrl url = m_urls->Parse(text, ""); url.ok && url.schemeCode == kSchemeFile)
            filePaths.push_back(url.path);
    m_scope.SetFileStartPaths(filePaths);
    m_maxSubDirDepth = m_crawl->MaxSubDirDepth();
}

void CQScan::QueueStartUrls() {
    for (const auto& url : m_database.GetStartUrls()) {
        if (url.empty()) continue;
        if (m_obeyRobots) {
            const ScanUrl parsed = m_urls->Parse(url, "");
            if (parsed.ok && IsExcludedByRobots(parsed.schemeCode, parsed.canonical)) {
                SystemLog(LOG_WARNING, url + " is not scanned: its server's robots.txt excludes it.");
                continue;
            }
        }
        int32_t id = m_database.GetUrlId(url);
        if (id == 0) {
            ++m_failures;
            SystemLog(LOG_WARNING, "The site database gave no id for a start URL; it is not scanned.");
            continue;
        }
        auto withUser = m_startCredentials.find(url);
        const std::string& queued = withUser == m_startCredentials.end() ? url : withUser->second;
        if (m_status.MarkQueued(id).mark == CQScanStatus::Mark::New &&
            m_crawl->QueueUrl(queued, kStartUrlKind, true, 0))
            ++m_found;
    }
}

bool CQScan::Start(HNOTIFY notifyWindow, bool validate) {
    m_notify = notifyWindow;
    {
        std::lock_guard<std::mutex> hold(m_stopLock);
        m_stopping = false;
    }
    m_aborted = false;
    m_running = false;
    // A failure cancelled in an earlier scan must not silence this one. The routine goes in
    // before the first write of the scan; until the workers run it only records the abort.
    m_database.ClearAbort();
    m_database.SetAbortCallback(&CQScan::OnDatabaseAbort, this);
    try {
        LoadScope();
        m_database.UseIdMaps();
        // The session first: a start URL's robots.txt is read before it is queued.
        if (!m_crawl->OpenSession()) {
            ErrorMessageBoxId(kStrNoNetwork, MB_ICONERROR);
            return false;
        }
        QueueStartUrls();
        if (validate) {
            if (m_notify != kNoTarget) SendNotify(m_notify, kMsgStatus, kStrValidating, 0);
            std::string errorText;
            if (!PrivateSanityCheck(errorText)) {
                ErrorMessageBox(errorText, MB_ICONERROR);
                return false;
            }
        }
        m_database.StoreCrawlSettings();
        m_keyPhraseMark = m_database.GetMaxKeyPhraseId();
        m_startTime = CurrentTime();
        m_crawlStart = std::chrono::steady_clock::now();
        m_endTime = m_startTime - 1;
        if (m_aborted) return false;
        m_running = true;
        m_crawl->StartThreads();
    } catch (const std::exception& e) {
        // The database's abort without a routine, or a failure of the driver.
        SystemLog(LOG_ERR, std::string("The scan could not start: ") + e.what());
        if (!m_running) return false;
        Stop();
        return true;
    }
    Post(kMsgFound, m_found.load());
    // Nothing queued: no page will ever run the end test, so end now.
    if (m_found.load() == 0) Finish();
    return true;
}

bool CQScan::ClearAndStart(HNOTIFY notifyWindow, bool validate) {
    if (notifyWindow != kNoTarget) SendNotify(notifyWindow, kMsgStatus, kStrPreparing, 0);
    m_database.ClearPreviousScan();
    return Start(notifyWindow, validate);
}

void CQScan::NormalizeUrl(ScanUrl& link) const {
    if (m_scope.HasLowercasePrefixes() && m_scope.IsLowercasePrefix(link.canonical)) m_urls->MakePathLower(link);
    // The text is read only before a removal, and the walk ends with the first that succeeds.
    m_scope.RemoveIndexFileName(link.canonical,
                                [&](const std::string& name) { return m_urls->RemoveLastSegment(link, name); });
}

void CQScan::OnUrlChecked(IScanPage& page) {
    try {
        HandlePage(page);
    } catch (const std::exception& e) {
        OnCheckFailed(e.what());
    } catch (...) {
        OnCheckFailed("unknown exception");
    }
}

void CQScan::OnCheckFailed(const std::string& what) {
    SystemLog(LOG_ERR, "A page check failed (" + what + "); the scan stops.");
    Stop();
}

void CQScan::HandlePage(IScanPage& page) {
    const int32_t maxText = m_database.MaxText();
    // The page's row is keyed by its text without a user part, whatever the frontier held.
    std::string pageUrl = page.Url();
    if (ScanUrl parsed = m_urls->Parse(pageUrl, ""); parsed.ok) pageUrl = parsed.canonical;
    if (page.WasCancelled()) {
        // The stop cut its check short: the URL keeps no row, so it counts neither as good nor
        // as checked, and the next scan checks it. What it read before the stop is dropped.
    } else if (static_cast<int64_t>(pageUrl.size()) > maxText) {
        ++m_tooLong;
        ++m_checked;
    } else {
        const int32_t pageId = m_database.GetUrlId(pageUrl);
        const std::string base = page.BaseUrl();
        // A redirect's only kind-8 link is its target, one hop further down the chain.
        const bool redirected = !page.RedirectTarget().empty();
        const int nextRedirect = page.RedirectCount() + 1;
        const bool read = page.IsRead();
        if (redirected && pageId != 0) NoteRedirect(pageId, page.RedirectCount());
        // One parse per link: the page's own parsed form where it keeps one. The scan form is
        // reused from link to link, so its strings keep their capacity.
        ScanUrl link;
        page.ForEachLink([&](ScanLink& entry) {
            if (!entry.parsed || !m_urls->FromParsed(*entry.parsed, link)) link = m_urls->Parse(entry.url, base);
            if (!link.ok) return;
            NormalizeUrl(link);
            const std::string& canonical = link.canonical;
            entry.url = canonical;
            const int linkKind = entry.kind;
            // Links of every kind are checked; the checkers read only the kinds that hold links
            // (an image or an applet is checked for existence).
            const std::string_view depthPath = link.schemeCode == kSchemeFile
                                                   ? m_scope.FileDepthPath(link.path)
                                                   : std::string_view(link.path);
            if (!CQScanScope::IsSchemeFollowed(link.schemeCode) ||
                !CQScanScope::IsWithinDepth(link.schemeCode, depthPath, m_maxSubDirDepth) ||
                !m_scope.IsInScope(canonical))
                return;
            // Left out as an out-of-scope link is: recorded on the page, never requested.
            if (IsExcludedByRobots(link.schemeCode, canonical)) return;
            if (static_cast<int64_t>(canonical.size()) > maxText) {
                ++m_tooLong;
                return;
            }
            int32_t linkId = m_database.GetUrlId(canonical);
            if (linkId == 0) {
                // A failed lookup is a database failure; the link is not followed.
                ++m_failures;
                return;
            }
            entry.id = linkId;
            const bool redirect = redirected && linkKind == kStartUrlKind;
            const int redirectCount = redirect ? nextRedirect : 0;
            // A redirect's target is checked as the link that led to it was: an image's for
            // existence only.
            const bool readLink = redirect ? read : IsReadLinkKind(linkKind);
            const CQScanStatus::Marked marked =
                m_status.MarkQueued(linkId, readLink, {linkKind, redirectCount});
            if (marked.mark == CQScanStatus::Mark::ReadLater ||
                (marked.mark == CQScanStatus::Mark::Known &&
                 !(redirect && TakeRedirectRecheck(linkId, nextRedirect))))
                return;
            // A URL checked for existence only and now to be read stays found once: the read
            // replaces its check in the counts.
            const bool reread = marked.mark == CQScanStatus::Mark::Reread;
            if (reread)
                --m_checked;
            else
                ++m_found;
            // Credentials go into the text; every other link reaches the frontier as parsed.
            const bool queued =
                m_serverCredentials.empty()
                    ? m_crawl->QueueParsedUrl(link, linkKind, readLink, redirectCount)
                    : m_crawl->QueueUrl(WithServerCredentials(canonical), linkKind, readLink, redirectCount);
            if (reread) {
                // A refusal leaves the existence check standing.
                if (queued)
                    Uncount(marked.counted);
                else
                    ++m_checked;
            } else if (!queued) {
                --m_found;
                m_database.AddRefusedUrl(linkId);
            }
        });
        if (pageId != 0)
            m_database.Submit(pageId, page);
        else
            ++m_failures;  // no row may be written under id 0
        const uint32_t severity = page.Severity();
        const bool retry = page.IsRetryPending();
        uint8_t counted = 0;
        if (IsErrorSeverity(severity)) {
            int32_t bad = ++m_bad;
            Post(kMsgBad, bad);
            counted |= CQScanStatus::kCountedBad;
        }
        if (IsWarningSeverity(severity)) {
            ++m_warned;
            counted |= CQScanStatus::kCountedWarned;
        }
        // A text page without a title, counted once as checked pages are: the rule of the
        // statistics page and the site maps.
        if (page.Title().empty() && IsTextContentType(page.ContentType()) && !retry) {
            ++m_untitled;
            counted |= CQScanStatus::kCountedUntitled;
        }
        // An existence check waiting for its retry stays queued, so that a read waits for it.
        CQScanStatus::Read wanted{};
        if (pageId != 0 && (read || !retry) && m_status.MarkChecked(pageId, read, counted, &wanted) &&
            m_crawl->QueueUrl(page.Url(), wanted.kind, true, wanted.redirectCount)) {
            // A link asked to read the page while its existence was checked: the read, queued
            // after this row, counts it.
            Uncount(counted);
        } else if (!retry) {
            ++m_checked;
        }
        if (m_notify != kNoTarget) PostProgress(false);
    }
    if (m_checked.load() >= m_found.load()) Finish();
}

void CQScan::Uncount(uint8_t counted) {
    if (counted & CQScanStatus::kCountedBad) Post(kMsgBad, --m_bad);
    if (counted & CQScanStatus::kCountedWarned) --m_warned;
    if (counted & CQScanStatus::kCountedUntitled) --m_untitled;
}

void CQScan::NoteRedirect(int32_t id, int count) {
    std::lock_guard<std::mutex> hold(m_redirectLock);
    auto [it, added] = m_redirects.emplace(id, count);
    if (!added && it->second < count) it->second = count;
}

bool CQScan::TakeRedirectRecheck(int32_t id, int count) {
    // A target seen before is checked again only when it redirected itself at a lower count:
    // that is a loop, which climbs to the checker's limit in a few hops. Many pages sending
    // one target to the same redirect never get it checked twice at one count.
    std::lock_guard<std::mutex> hold(m_redirectLock);
    auto it = m_redirects.find(id);
    if (it == m_redirects.end() || it->second >= count) return false;
    it->second = count;
    return true;
}

void CQScan::OnDatabaseAbort(void* scan) {
    auto* self = static_cast<CQScan*>(scan);
    self->m_aborted = true;
    if (self->m_running) self->Stop();
}

void CQScan::Stop() { StopScan(true); }

void CQScan::Finish() { StopScan(false); }

void CQScan::StopScan(bool asked) {
    // Also when the scan is ending by itself: its stop may be the one that waits.
    if (asked) m_stopAsked = true;
    std::shared_ptr<CEvent> done;
    {
        std::lock_guard<std::mutex> hold(m_stopLock);
        if (m_stopping) return;
        m_stopping = true;
        m_stopDone = std::make_shared<CEvent>(true, false);
        done = m_stopDone;
    }
    if (asked && m_notify != kNoTarget) PostNotify(m_notify, kMsgStatus, kStrStopping, 0);
    std::thread([this, done] {
        {
            // The stop waits for the database's servers and writes; one that no longer answers
            // must not hold a stop someone asked for.
            std::jthread watch([this](std::stop_token ending) {
                std::mutex lock;
                std::condition_variable_any tick;
                std::unique_lock<std::mutex> hold(lock);
                for (;;) {
                    tick.wait_for(hold, ending, std::chrono::milliseconds(100), [] { return false; });
                    if (ending.stop_requested()) return;
                    if (m_stopAsked) m_database.CutUnansweredServer(kUnansweredStop);
                }
            });
            RunStopThread();
        }
        PostProgress(true);
        // The owner may delete the scan as soon as WM_APP+0 arrives: nothing of the scan is
        // touched after the post.
        HNOTIFY notify = m_notify;
        if (notify != kNoTarget) PostNotify(notify, kMsgFinished, 0, 0);
        done->Set();
    }).detach();
}

void CQScan::RunStopThread() {
    try {
        m_crawl->Stop();
        m_crawl->WaitForThreads();
        RecordPhase("crawl", m_crawlStart, std::chrono::steady_clock::now());
        m_database.StopServers();
        CPhaseTimer timer("statistics");
        SaveStatistics();
    } catch (const std::exception& e) {
        SystemLog(LOG_ERR, std::string("Stopping the scan failed: ") + e.what());
    }
    if (m_failures.load() > 0)
        SystemLog(LOG_WARNING, StringPrintf("The site database gave no id for %d URLs during the scan.", m_failures.load()));
}

void CQScan::SaveStatistics() {
    m_endTime = CurrentTime();
    const PlatformTime end = m_endTime.load();
    const int32_t found = m_found.load(), checked = m_checked.load();
    auto number = [](int64_t v) { return std::to_string(v); };
    const char* kStamp = "%Y/%m/%d %H:%M:%S";
    m_database.SaveStatistics({
        {"LastScanDuration", number(GetDuration())},
        {"LastScanStartTime", number(m_startTime)},
        {"LastScanEndTime", number(end)},
        {"NumUrlsScanned", number(checked)},
        {"NumUrlsBad", number(m_bad.load())},
        {"NumUrlsWarned", number(m_warned.load())},
        {"NumUrlsFound", number(found)},
        {"NumUrlsUntitled", number(m_untitled.load())},
        // 1 stands for a scan that ran out of URLs, not for a halted one.
        {"UserHalt", number(checked >= found ? 1 : 0)},
        {"NumUrlsTooLong", number(m_tooLong.load())},
        {"LastScanStartTimeS", FormatLocalTime(m_startTime, kStamp)},
        {"LastScanEndTimeS", FormatLocalTime(end, kStamp)},
        {"LastScanDurationS", FormatDuration(GetDuration())},
    });
}

}  // namespace pernoly
