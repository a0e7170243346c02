// The scan controller: joins one crawl to the site database. It queues the start URLs, takes
// every checked page on the worker thread that checked it (ids, link filtering, new links
// queued, page handed to the info updater, progress posted) and ends the scan through a stop
// thread that ends the workers, stops both database servers, writes the statistics and posts
// WM_APP+0 as its last act. Created, started and deleted on the GUI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Database/QScanPorts.h"
#include "Database/QScanScope.h"
#include "Database/QScanStatus.h"
#include "backend/RobotsTxt.h"
#include "platform/Notify.h"
#include "platform/Time.h"

namespace pernoly {

class CEvent;
class CConnectOptions;
class CScanOptions;
class CTaskManager;

class CQScan {
public:
    CQScan(IScanDatabase& database, std::unique_ptr<IScanCrawl> crawl, std::shared_ptr<const IScanUrls> urls);
    // The same with the database port owned by the scan; taskManager is the crawl's driver.
    CQScan(std::unique_ptr<IScanDatabase> database, std::unique_ptr<IScanCrawl> crawl,
           std::shared_ptr<const IScanUrls> urls, CTaskManager* taskManager);
    // Removes the abort routine, waits for a running stop thread, saves the id marks and
    // ends the crawl driver.
    ~CQScan();
    CQScan(const CQScan&) = delete;
    CQScan& operator=(const CQScan&) = delete;

    // Deep copies for the crawl driver; the scan keeps the user agent's product token and the
    // robots.txt switch.
    void SetConnectOptions(const CConnectOptions& options);
    void SetScanOptions(const CScanOptions& options);
    // The robots.txt rules read so far, by server; another scan of the same run (the check
    // before a rescan, then the rescan) goes on with them, so each file is read once.
    std::shared_ptr<CRobotsCache> RobotsRules() const { return m_robots; }
    void ShareRobotsRules(std::shared_ptr<CRobotsCache> rules) {
        if (rules) m_robots = std::move(rules);
    }
    CTaskManager* GetTaskManager() const { return m_taskManager; }

    // Start URLs typed with a user and password: stored start URL (without them) to the text
    // the frontier gets, so that this scan's requests carry them. Kept in memory only.
    // Every link on a start URL's own server (scheme, host and port) is queued with them too, so
    // that the protected pages below it answer their challenges.
    void SetStartUrlCredentials(std::map<std::string, std::string> urlsWithUser);

    // The network check: opens a session, checks each start URL, closes the session.
    bool SanityCheck(std::string& errorText);
    bool PrivateSanityCheck(std::string& errorText);
    // False leaves the scan unstarted (the cause has been shown or logged).
    bool Start(HNOTIFY notifyWindow, bool validate);
    // Empties the previous scan first ("Preparing database" in the status line).
    bool ClearAndStart(HNOTIFY notifyWindow, bool validate);
    // Asks the scan to stop: safe from any thread, any number of times. A database server that
    // leaves a call unanswered this long while the stop waits has its connections cut, and the
    // scan ends as on a lost connection.
    void Stop();
    static constexpr std::chrono::milliseconds kUnansweredStop{5000};
    // The scan's own end (every page checked, or nothing queued): the same stop without the
    // "Stopping..." line, which tells of a stop someone asked for.
    void Finish();
    // Called by the crawl on a worker thread with each finished page.
    void OnUrlChecked(IScanPage& page);
    // A check failed with an exception: the scan ends through its normal stop.
    void OnCheckFailed(const std::string& what);
    static void OnDatabaseAbort(void* scan);
    void SaveStatistics();
    // After the scan's end: the indexes its writing went without, on a connection of the
    // calling thread (IScanDatabase). Made at the latest when the scan goes away.
    void MakeDeferredIndexes(CQDBConnectoid& connection) { m_database.MakeDeferredIndexes(connection); }

    int64_t GetDuration() const;
    bool WasHalted() const { return m_found.load() > m_checked.load(); }
    bool WasAborted() const { return m_aborted.load(); }
    bool IsStopping() const;

    PlatformTime StartTime() const { return m_startTime; }
    PlatformTime EndTime() const { return m_endTime.load(); }
    int32_t Found() const { return m_found.load(); }
    int32_t Checked() const { return m_checked.load(); }
    // Posts the figures now. A page posts them at most every 50 ms, so the pages that end a
    // burst, before every worker waits on a slow server, are told only by a caller's timer.
    void RefreshProgress() { PostProgress(true); }
    // The start URLs' own check, which asks no server: there is one, each parses and each has a
    // scheme the scan follows. SanityCheck begins with it.
    bool CheckStartUrlTexts(std::string& errorText);
    int32_t Bad() const { return m_bad.load(); }
    int32_t Warned() const { return m_warned.load(); }
    int32_t Untitled() const { return m_untitled.load(); }
    int32_t TooLong() const { return m_tooLong.load(); }
    // Pages and links dropped because the database gave no id.
    int32_t Failures() const { return m_failures.load(); }

    const CQScanScope& Scope() const { return m_scope; }
    // Lower-cases the path under a lower-case prefix, then drops a trailing index file name.
    void NormalizeUrl(ScanUrl& link) const;

    // The statistics text of a duration: whole days, then two-digit hours, minutes, seconds.
    static std::string FormatDuration(int64_t seconds);

private:
    void StopScan(bool asked);
    void LoadScope();
    void QueueStartUrls();
    void HandlePage(IScanPage& page);
    // With the robots.txt switch on: an http or https URL that its server's robots.txt
    // excludes for the scan's agent (read at the server's first URL). Any thread.
    bool IsExcludedByRobots(int32_t schemeCode, const std::string& canonical);
    CRobotsRules ReadRobots(const std::string& server);
    // Takes back what an existence check counted (CQScanStatus::Counted) once a read replaces it.
    void Uncount(uint8_t counted);
    void NoteRedirect(int32_t id, int count);
    bool TakeRedirectRecheck(int32_t id, int count);
    void Post(uint32_t message, intptr_t value);
    // The found, checked and key-phrase counts, at most once per interval from the workers
    // (the target shows the latest anyway) and always when forced: at the end.
    void PostProgress(bool force);
    void RunStopThread();

    std::unique_ptr<IScanDatabase> m_ownedDatabase;
    IScanDatabase& m_database;
    CTaskManager* m_taskManager = nullptr;
    std::unique_ptr<IScanCrawl> m_crawl;
    std::shared_ptr<const IScanUrls> m_urls;
    std::map<std::string, std::string> m_startCredentials;
    // "scheme://host:port" of a start URL with credentials -> its "user:password@".
    std::map<std::string, std::string> m_serverCredentials;
    // The text the frontier gets for a canonical URL: with its server's credentials, if any.
    std::string WithServerCredentials(const std::string& canonical) const;
    HNOTIFY m_notify = kNoTarget;
    PlatformTime m_startTime;
    std::chrono::steady_clock::time_point m_crawlStart{};
    std::atomic<PlatformTime> m_endTime;
    std::atomic<int32_t> m_keyPhraseMark{0};
    std::atomic<int64_t> m_lastProgressMs{0};
    CQScanStatus m_status{25000, 10000};
    CQScanScope m_scope;
    int32_t m_maxSubDirDepth = 0x7FFFFFFF;
    bool m_obeyRobots = false;
    std::string m_robotsAgent;
    std::shared_ptr<CRobotsCache> m_robots = std::make_shared<CRobotsCache>();
    std::atomic<int32_t> m_found{0}, m_checked{0}, m_bad{0}, m_warned{0}, m_untitled{0}, m_tooLong{0}, m_failures{0};
    mutable std::mutex m_stopLock;
    bool m_stopping = false;
    // Someone asked for the stop (Stop, not the scan's own Finish).
    std::atomic<bool> m_stopAsked{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_aborted{false};
    // URL ids that answered with a redirect, with the highest redirect count they were checked at.
    std::mutex m_redirectLock;
    std::unordered_map<int32_t, int> m_redirects;
    // Set by the stop thread after its last step; shared so that it outlives the scan.
    std::shared_ptr<CEvent> m_stopDone;
};

}  // namespace pernoly
