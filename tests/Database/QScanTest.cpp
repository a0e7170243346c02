// The scan controller against a scripted crawl and an in-memory database: dedupe, counting,
// the end test, stop and shutdown order, failures and the abort routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "Database/QScan.h"
#include "backend/ScanOptions.h"
#include "platform/MessageBox.h"
#include "platform/Sync.h"

namespace pernoly {
namespace {

struct ScriptedPage {
    std::string title = "T";
    uint32_t severity = 3;
    std::vector<std::pair<std::string, int>> links;
    int retries = 0;      // times the check ends with a retry before it succeeds
    bool throws = false;  // the page's check raises an exception
    bool abortsDatabase = false;
    std::string redirect = "";  // the page answers with a redirect to this URL
};

class Page : public IScanPage {
public:
    Page(std::string url, const ScriptedPage& script, bool retry, int redirects = 0, bool read = true)
        : m_url(std::move(url)), m_script(script), m_retry(retry), m_redirects(redirects), m_read(read) {
        // As the checkers: a URL checked for existence only is not parsed.
        if (read) m_links = script.links;
        // As the HTTP checker: past 5 redirects the URL is not asked for, so it redirects nowhere.
        if (!RedirectTarget().empty()) m_links = {{script.redirect, 8}};
    }
    std::string RedirectTarget() const override { return m_redirects > 5 ? std::string() : m_script.redirect; }
    int RedirectCount() const override { return m_redirects; }
    bool IsRead() const override { return m_read; }
    std::string Url() const override { return m_url; }
    std::string BaseUrl() const override { return m_url; }
    std::string Title() const override {
        if (m_script.throws) throw std::runtime_error("broken page");
        return m_read ? m_script.title : std::string();
    }
    uint32_t Severity() const override { return m_script.severity; }
    // As the HTTP checker: a page that failed has no content type.
    std::string ContentType() const override { return m_script.severity >= 0x1000000 ? "" : "text/html"; }
    bool IsRetryPending() const override { return m_retry; }
    void ForEachLink(const std::function<void(ScanLink&)>& visit) override {
        m_ids.clear();
        for (auto& [url, kind] : m_links) {
            ScanLink link{url, kind};
            visit(link);
            m_ids.push_back(link.id);
        }
    }
    bool TakeRecord(CQDBPageRecord& record) override {
        for (size_t i = 0; i < m_links.size(); ++i)
            record.links.push_back({m_links[i].first, "", m_links[i].second, "", i < m_ids.size() ? m_ids[i] : 0});
        return true;
    }
    std::vector<std::pair<std::string, int>> m_links;
    std::vector<int32_t> m_ids;

private:
    std::string m_url;
    ScriptedPage m_script;
    bool m_retry;
    int m_redirects;
    bool m_read;
};

// Absolute "http://h/..." texts, or names relative to the page's folder.
class Urls : public IScanUrls {
public:
    ScanUrl Parse(const std::string& text, const std::string& base) const override {
        ScanUrl u;
        std::string full = text;
        if (text.find("://") == std::string::npos && text.rfind("mailto:", 0) != 0) {
            if (base.empty()) {
                u.errorText = "relative";
                return u;
            }
            full = base.substr(0, base.rfind('/') + 1) + text;
        }
        u.ok = true;
        if (size_t at = full.find('@'); at != std::string::npos && full.find("://") != std::string::npos)
            full.erase(full.find("://") + 3, at - full.find("://") - 2);
        u.canonical = full;
        u.scheme = full.substr(0, full.find(':'));
        u.schemeCode = u.scheme == "http" ? 3 : u.scheme == "https" ? 4 : u.scheme == "ftp" ? 1 : u.scheme == "mailto" ? 7 : 9;
        size_t host = full.find("://");
        u.path = host == std::string::npos ? "" : full.substr(full.find('/', host + 3));
        return u;
    }
    void MakePathLower(ScanUrl&) const override {}
    bool RemoveLastSegment(ScanUrl& url, const std::string& name) const override {
        if (url.canonical.size() < name.size() || url.canonical.compare(url.canonical.size() - name.size(), name.size(), name)) return false;
        url.canonical.resize(url.canonical.size() - name.size());
        return true;
    }
};

class Database : public IScanDatabase {
public:
    int32_t MaxText() const override { return 255; }
    int32_t GetUrlId(const std::string& url) override {
        std::lock_guard<std::mutex> hold(mutex);
        if (failingUrls.count(url)) return 0;
        auto [it, added] = ids.emplace(url, static_cast<int32_t>(ids.size() + 1));
        return it->second;
    }
    bool Submit(int32_t pageId, IScanPage& page) override {
        std::lock_guard<std::mutex> hold(mutex);
        EXPECT_FALSE(serversStopped) << "page written after the servers stopped";
        submitted.push_back({pageId, page.Url()});
        CQDBPageRecord record;
        if (page.TakeRecord(record)) records[page.Url()] = std::move(record);
        if (abortOn == page.Url()) Abort();
        return true;
    }
    void AddRefusedUrl(int32_t id) override {
        std::lock_guard<std::mutex> hold(mutex);
        refused.push_back(id);
    }
    std::vector<std::string> GetStartUrls() override { return startUrls; }
    std::vector<std::string> GetIncludePrefixes() override { return includes; }
    std::vector<std::string> GetExcludePrefixes() override { return {"http://h/private/"}; }
    std::vector<std::string> GetLowercasePrefixes() override { return {}; }
    std::vector<std::pair<std::string, std::string>> GetIndexFileNames() override { return {{"http://h/", "index.html"}}; }
    bool StoreCrawlSettings() override {
        if (abortWhileStoring) Abort();
        return true;
    }
    int32_t GetMaxKeyPhraseId() override { return 40; }
    void SetAbortCallback(ScanAbortRoutine r, void* c) override {
        std::lock_guard<std::mutex> hold(abortMutex);
        routine = r;
        context = c;
    }
    void ClearAbort() override { ++clears; }
    void StopServers() override {
        std::lock_guard<std::mutex> hold(mutex);
        serversStopped = true;
        order.push_back("servers");
    }
    void SaveStatistics(const std::vector<std::pair<std::string, std::string>>& values) override {
        std::lock_guard<std::mutex> hold(mutex);
        EXPECT_TRUE(serversStopped);
        for (const auto& [k, v] : values) statistics[k] = v;
        order.push_back("statistics");
    }
    void SaveHighWaterMarks() override { ++marksSaved; }
    void ClearPreviousScan() override { ++clearedScans; }
    // A cancelled SQL failure: the installed routine, or the user exception without one.
    void Abort() {
        ScanAbortRoutine r;
        void* c;
        {
            std::lock_guard<std::mutex> hold(abortMutex);
            r = routine;
            c = context;
        }
        if (!r) throw std::runtime_error("user exception");
        r(c);
    }
    bool HasRoutine() {
        std::lock_guard<std::mutex> hold(abortMutex);
        return routine != nullptr;
    }

    std::mutex mutex, abortMutex;
    std::map<std::string, int32_t> ids;
    std::set<std::string> failingUrls;
    std::vector<std::pair<int32_t, std::string>> submitted;
    std::map<std::string, CQDBPageRecord> records;  // the last record submitted of each page
    std::vector<int32_t> refused;
    std::vector<std::string> startUrls{"http://h/"};
    std::vector<std::string> includes{"http://h/"};
    std::map<std::string, std::string> statistics;
    std::vector<std::string> order;
    std::string abortOn;
    bool abortWhileStoring = false;
    bool serversStopped = false;
    ScanAbortRoutine routine = nullptr;
    void* context = nullptr;
    int clears = 0, marksSaved = 0, clearedScans = 0;
};

// Workers that take queued URLs and deliver the scripted page of each to the scan.
class Crawl : public IScanCrawl {
public:
    Crawl(std::map<std::string, ScriptedPage> site, int threads) : m_site(std::move(site)), m_threads(threads) {}
    ~Crawl() override {
        Stop();
        WaitForThreads();
    }
    void SetScan(CQScan* scan) { m_scan = scan; }
    bool OpenSession() override { return sessionOk; }
    void CloseSession() override {}
    bool QueueUrl(const std::string& url, int, bool read, int redirects) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        if (url.find(' ') != std::string::npos) return false;
        queued.push_back(url);
        reads[url].push_back(read);
        m_queue.push_back({url, read});
        m_redirects[url] = redirects;
        m_cv.notify_all();
        return true;
    }
    bool GetUrlContent(const std::string& url, std::string& why) override {
        why = "unreachable";
        return m_site.count(url) > 0;
    }
    // robots: URL -> (status, body); a slow answer, so that workers meet at a server's first URL.
    bool FetchLimited(const std::string& url, size_t, std::string& content, uint32_t& status,
                      std::string& why) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> hold(m_mutex);
        ++fetched[url];
        auto it = robots.find(url);
        status = it == robots.end() ? 404 : it->second.first;
        content = it == robots.end() ? "" : it->second.second;
        why = "status";
        return status == 200;
    }
    void StartThreads() override {
        // Created first, then released together, as the crawl driver does: a stop thread that
        // starts early must not see the list still growing.
        std::vector<std::thread> workers;
        for (int i = 0; i < m_threads; ++i)
            workers.emplace_back([this] {
                m_started.Wait();
                Work();
            });
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_workers = std::move(workers);
        }
        m_started.Release();
    }
    void Stop() override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stop = true;
        order.push_back("crawl stop");
        m_cv.notify_all();
    }
    void WaitForThreads() override {
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            workers.swap(m_workers);
        }
        for (auto& t : workers)
            if (t.joinable()) t.join();
        std::lock_guard<std::mutex> hold(m_mutex);
        order.push_back("workers joined");
    }
    int32_t MaxSubDirDepth() const override { return 2; }
    // Pages wait here until the test opens the gate (for a stop with URLs waiting).
    void HoldPages() { m_held = true; }

    bool sessionOk = true;
    std::vector<std::string> order;
    std::vector<std::string> queued;
    std::map<std::string, std::vector<bool>> reads;  // per URL, whether each queueing asked to read it
    std::map<std::string, std::pair<uint32_t, std::string>> robots;
    std::map<std::string, int> fetched;

private:
    void Work() {
        for (;;) {
            std::string url;
            bool read;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cv.wait(lock, [&] { return m_stop || (!m_queue.empty() && !m_held); });
                if (m_stop) return;
                std::tie(url, read) = m_queue.front();
                m_queue.pop_front();
            }
            ScriptedPage script = m_site.count(url) ? m_site[url] : ScriptedPage{"", 0x4000000, {}, 0, false, false};
            bool retry = false;
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                if (m_attempts[url]++ < script.retries) {
                    retry = true;
                    m_queue.push_back({url, read});
                }
            }
            int redirects = 0;
            {
                std::lock_guard<std::mutex> hold(m_mutex);
                redirects = m_redirects[url];
            }
            Page page(url, script, retry, redirects, read);
            m_scan->OnUrlChecked(page);
        }
    }

    std::map<std::string, ScriptedPage> m_site;
    int m_threads;
    CQScan* m_scan = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::pair<std::string, bool>> m_queue;  // URL, read
    std::map<std::string, int> m_attempts;
    std::map<std::string, int> m_redirects;  // each URL's redirect count when it was last queued
    std::vector<std::thread> m_workers;
    CStartLatch m_started;
    bool m_stop = false;
    std::atomic<bool> m_held{false};
};

class Recorder : public CNotifyTarget {
public:
    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        messages.push_back({message, wParam, lParam});
        if (message == WM_APP + 0) ++finished;
        return 0;
    }
    int Count(uint32_t message, uintptr_t wParam) const {
        int n = 0;
        for (const auto& m : messages) n += m.message == message && m.wParam == wParam;
        return n;
    }
    struct Msg {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::vector<Msg> messages;
    int finished = 0;
};

struct ScanRun {
    Database db;
    Crawl* crawl;
    std::unique_ptr<CQScan> scan;
    Recorder notify;
    ScanRun(std::map<std::string, ScriptedPage> site, int threads = 4) {
        auto c = std::make_unique<Crawl>(std::move(site), threads);
        crawl = c.get();
        scan = std::make_unique<CQScan>(db, std::move(c), std::make_shared<Urls>());
        crawl->SetScan(scan.get());
    }
    bool WaitFinished() {
        return CMessageLoop::Current().RunUntil([&] { return notify.finished > 0; }, 30000);
    }
};

std::map<std::string, ScriptedPage> SmallSite() {
    std::map<std::string, ScriptedPage> site;
    site["http://h/"] = {"Home", 3, {{"a.html", 0}, {"b.html", 0}, {"a.html", 0}, {"img.gif", 2}, {"mailto:x@y", 0},
                                     {"ftp://h/f", 0}, {"http://other/", 0}, {"private/p.html", 0}, {"bad url.html", 0}}};
    site["http://h/a.html"] = {"A", 3, {{"b.html", 0}, {"http://h/", 0}, {"d/e/f/deep.html", 0}, {"d/index.html", 10}}};
    site["http://h/b.html"] = {"", 0x10000, {{"a.html", 0}, {"gone.html", 0}}, 1};
    site["http://h/d/"] = {"Dir", 3, {}};
    return site;
}

TEST(QScanConcurrencyTest, CompletedScanCountsEachUrlOnceAndShutsDownInOrder) {
    ScanRun run(SmallSite());
    ASSERT_TRUE(run.scan->Start(run.notify.Handle(), false));
    ASSERT_TRUE(run.WaitFinished());
    // Found: the start page, a, b, d/ (index file removed), the image and gone.html; bad url is
    // refused.
    EXPECT_EQ(run.scan->Found(), 6);
    EXPECT_EQ(run.scan->Checked(), 6);   // b's retry is not counted twice
    EXPECT_EQ(run.scan->Bad(), 2);       // gone.html and the image, neither on the site
    EXPECT_EQ(run.scan->Warned(), 2);    // b, both results
    EXPECT_EQ(run.scan->Untitled(), 1);  // b once, as checked counts it; gone.html is no text page
    EXPECT_EQ(run.db.refused.size(), 1u);
    EXPECT_EQ(run.db.statistics["UserHalt"], "1");
    EXPECT_EQ(run.db.statistics["NumUrlsFound"], "6");
    EXPECT_EQ(run.db.statistics["NumUrlsScanned"], "6");
    EXPECT_EQ(run.db.statistics["LastScanDurationS"].substr(0, 8), "0 days, ");
    EXPECT_EQ(run.crawl->order, (std::vector<std::string>{"crawl stop", "workers joined"}));
    EXPECT_EQ(run.db.order, (std::vector<std::string>{"servers", "statistics"}));
    // Its own end is no stop: no "Stopping..." for the progress dialog's status line.
    EXPECT_EQ(run.notify.Count(WM_APP + 6, 166), 0);
    EXPECT_EQ(run.notify.messages.back().message, WM_APP + 0u);
    // Every link of a submitted page is in canonical form.
    std::set<std::string> pages;
    for (const auto& [id, url] : run.db.submitted) {
        EXPECT_NE(id, 0);
        pages.insert(url);
    }
    EXPECT_EQ(pages.count("http://h/d/"), 1u);
    EXPECT_EQ(pages.count("http://h/img.gif"), 1u);  // an image is checked as any link is
    EXPECT_EQ(pages.count("http://h/private/p.html"), 0u);
    EXPECT_EQ(pages.count("http://h/d/e/f/deep.html"), 0u);  // beyond depth 2
    // Each followed link carries the id the scan looked up; a link outside the scan carries none.
    std::map<std::string, int32_t> linkIds;
    for (const auto& link : run.db.records["http://h/"].links) linkIds[link.url] = link.id;
    EXPECT_EQ(linkIds["http://h/a.html"], run.db.ids["http://h/a.html"]);
    EXPECT_NE(linkIds["http://h/a.html"], 0);
    EXPECT_EQ(linkIds["http://h/b.html"], run.db.ids["http://h/b.html"]);
    EXPECT_EQ(linkIds["http://other/"], 0);
    EXPECT_EQ(linkIds["mailto:x@y"], 0);
    EXPECT_EQ(linkIds["http://h/private/p.html"], 0);
    run.scan->Stop();  // a later stop posts nothing
    CMessageLoop::Current().Pump(50);
    EXPECT_EQ(run.notify.Count(WM_APP + 6, 166), 0);
    EXPECT_EQ(run.notify.finished, 1);
}

TEST(QScanConcurrencyTest, UserStopWithUrlsWaitingIsNotCompleted) {
    std::map<std::string, ScriptedPage> site;
    site["http://h/"] = {"Home", 3, {{"a.html", 0}, {"b.html", 0}}};
    ScanRun run(site, 1);
    run.db.startUrls = {"http://h/", "http://h/x.html"};
    run.crawl->HoldPages();
    ASSERT_TRUE(run.scan->Start(run.notify.Handle(), false));
    run.scan->Stop();
    run.scan->Stop();
    ASSERT_TRUE(run.WaitFinished());
    EXPECT_EQ(run.db.statistics["UserHalt"], "0");
    EXPECT_EQ(run.db.statistics["NumUrlsFound"], "2");
    EXPECT_TRUE(run.scan->WasHalted());
    EXPECT_EQ(run.notify.Count(WM_APP + 6, 166), 1);
}

TEST(QScanConcurrencyTest, ScansThatMustEndOnTheirOwn) {
    struct Case {
        const char* name;
        std::vector<std::string> startUrls;
        std::set<std::string> failingUrls;
        bool throwingPage;
        int found, checked;
    };
    const Case cases[] = {
        {"no start URL", {}, {}, false, 0, 0},
        {"every start URL refused", {"http://h/bad url"}, {}, false, 0, 0},
        {"a check throws", {"http://h/"}, {}, true, -1, -1},
        // The id server fails for one link and for one page: neither gets row 0.
        {"failed ids", {"http://h/"}, {"http://h/a.html", "http://h/b.html"}, false, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, ScriptedPage> site;
        site["http://h/"] = {"Home", 3, {{"a.html", 0}, {"c.html", 0}}};
        site["http://h/c.html"] = {"C", 3, {{"b.html", 0}}};
        site["http://h/c.html"].throws = c.throwingPage;
        site["http://h/"].throws = c.throwingPage;
        ScanRun run(site, 2);
        run.db.startUrls = c.startUrls;
        run.db.failingUrls = c.failingUrls;
        ASSERT_TRUE(run.scan->Start(run.notify.Handle(), false));
        ASSERT_TRUE(run.WaitFinished());
        if (c.found >= 0) {
            EXPECT_EQ(run.db.statistics["NumUrlsFound"], std::to_string(c.found));
            EXPECT_EQ(run.db.statistics["NumUrlsScanned"], std::to_string(c.checked));
            EXPECT_EQ(run.db.statistics["UserHalt"], "1");
        } else {
            EXPECT_EQ(run.db.statistics["UserHalt"], "0");  // the failed page never counts
        }
        for (const auto& [id, url] : run.db.submitted) EXPECT_NE(id, 0) << url;
    }
}

// A redirect's target carries the chain's count: a loop comes round until the checker's limit,
// and a target that many pages redirect to is checked once.
TEST(QScanConcurrencyTest, RedirectLoopsEndAndSharedTargetsAreCheckedOnce) {
    std::map<std::string, ScriptedPage> site;
    site["http://h/"] = {"Home", 3, {{"p1", 0}, {"p2", 0}, {"p3", 0}, {"a", 0}}};
    for (const char* p : {"http://h/p1", "http://h/p2", "http://h/p3"}) site[p].redirect = "http://h/login";
    site["http://h/login"].redirect = "http://h/login/";
    site["http://h/login/"] = {"Log in", 3, {}};
    site["http://h/a"].redirect = "http://h/b";
    site["http://h/b"].redirect = "http://h/a";
    ScanRun run(site, 3);
    ASSERT_TRUE(run.scan->Start(run.notify.Handle(), false));
    ASSERT_TRUE(run.WaitFinished());
    EXPECT_EQ(std::count(run.crawl->queued.begin(), run.crawl->queued.end(), "http://h/login"), 1);
    EXPECT_EQ(std::count(run.crawl->queued.begin(), run.crawl->queued.end(), "http://h/login/"), 1);
    // a at 0, 2, 4 and 6 (refused there), b at 1, 3 and 5.
    EXPECT_EQ(std::count(run.crawl->queued.begin(), run.crawl->queued.end(), "http://h/a"), 4);
    EXPECT_EQ(std::count(run.crawl->queued.begin(), run.crawl->queued.end(), "http://h/b"), 3);
    EXPECT_EQ(run.db.statistics["UserHalt"], "1");
}

// A URL that any reading link leads to is read, whichever link came first, and counted once;
// its row is the read's, with its links.
TEST(QScanConcurrencyTest, UrlMetAsImageAndAnchorIsReadAndCountedOnce) {
    // both.html is linked as an image from the start page and as an anchor from p.html.
    auto site = [](std::vector<std::pair<std::string, int>> home, int retries) {
        std::map<std::string, ScriptedPage> s;
        s["http://h/"] = {"Home", 3, std::move(home)};
        s["http://h/p.html"] = {"P", 3, {{"both.html", 0}}};
        s["http://h/both.html"] = {"Both", 3, {{"child.html", 0}, {"gone.html", 0}}, retries};
        s["http://h/child.html"] = {"Child", 3, {}};
        return s;
    };
    const struct {
        const char* name;
        std::vector<std::pair<std::string, int>> home;
        int retries;
        std::vector<bool> reads;  // how both.html was queued
    } cases[] = {
        // One worker, so the order is the links' order.
        {"existence checked, then the read asked", {{"both.html", 2}, {"p.html", 0}}, 0, {false, true}},
        {"read asked while the existence check waits", {{"p.html", 0}, {"both.html", 2}}, 0, {false, true}},
        {"read asked before the existence check's retry",
         {{"p.html", 0}, {"both.html", 2}},
         1,
         {false, true}},
        {"read first", {{"both.html", 0}, {"both.html", 2}, {"p.html", 0}}, 0, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanRun run(site(c.home, c.retries), 1);
        ASSERT_TRUE(run.scan->Start(run.notify.Handle(), false));
        ASSERT_TRUE(run.WaitFinished());
        // The start page, p, both, child and gone.
        EXPECT_EQ(run.scan->Found(), 5);
        EXPECT_EQ(run.scan->Checked(), 5);
        EXPECT_EQ(run.scan->Bad(), 1);       // gone.html
        EXPECT_EQ(run.scan->Untitled(), 0);  // not both.html's existence check
        EXPECT_EQ(run.db.statistics["UserHalt"], "1");
        EXPECT_EQ(run.crawl->reads["http://h/both.html"], c.reads);
        EXPECT_EQ(run.crawl->reads["http://h/gone.html"], std::vector<bool>{true});
        EXPECT_EQ(run.db.records["http://h/both.html"].links.size(), 2u);
    }

    // Many workers: whichever check of a URL ends first, and whenever the read is asked, the
    // counts and the rows end the same.
    std::map<std::string, ScriptedPage> many;
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        many["http://h/"].links.push_back({"t" + n + ".html", 2});
        many["http://h/"].links.push_back({"p" + n + ".html", 0});
        many["http://h/p" + n + ".html"] = {"P", 3, {{"t" + n + ".html", 0}}};
        many["http://h/t" + n + ".html"] = {"T", 3, {{"c" + n + ".html", 0}}};
        many["http://h/c" + n + ".html"] = {"C", 3, {}};
    }
    for (int round = 0; round < 5; ++round) {
        ScanRun run(many, 4);
        ASSERT_TRUE(run.scan->Start(run.notify.Handle(), false));
        ASSERT_TRUE(run.WaitFinished());
        EXPECT_EQ(run.scan->Found(), 91);
        EXPECT_EQ(run.scan->Checked(), 91);
        EXPECT_EQ(run.scan->Untitled(), 0);
        EXPECT_EQ(run.scan->Bad(), 0);
        for (int i = 0; i < 30; ++i) {
            const std::string t = "http://h/t" + std::to_string(i) + ".html";
            EXPECT_EQ(run.crawl->reads[t], (std::vector<bool>{false, true})) << t;
            EXPECT_EQ(run.db.records[t].links.size(), 1u) << t;
        }
    }
}

// A redirect's target is checked as the link that led to it: an image's target for existence
// only, never parsed, a page's target read.
TEST(QScanConcurrencyTest, RedirectTargetIsReadOnlyWhenItsLinkIs) {
    std::map<std::string, ScriptedPage> site;
    site["http://h/"] = {"Home", 3, {{"r.gif", 2}, {"r.html", 0}}};
    site["http://h/r.gif"].redirect = "http://h/body.gif";
    site["http://h/body.gif"] = {"", 3, {{"from-image.html", 0}}};
    site["http://h/r.html"].redirect = "http://h/t.html";
    site["http://h/t.html"] = {"T", 3, {{"from-page.html", 0}}};
    ScanRun run(site, 2);
    ASSERT_TRUE(run.scan->Start(run.notify.Handle(), false));
    ASSERT_TRUE(run.WaitFinished());
    EXPECT_EQ(run.crawl->reads["http://h/body.gif"], std::vector<bool>{false});
    EXPECT_EQ(run.crawl->reads["http://h/t.html"], std::vector<bool>{true});
    EXPECT_EQ(run.crawl->reads.count("http://h/from-image.html"), 0u);
    EXPECT_EQ(run.crawl->reads["http://h/from-page.html"], std::vector<bool>{true});
    EXPECT_EQ(run.scan->Found(), 6);
    EXPECT_EQ(run.db.statistics["UserHalt"], "1");
}

TEST(QScanConcurrencyTest, AbortRoutineStopsTheScanAndIsRemovedWithIt) {
    std::map<std::string, ScriptedPage> site;
    site["http://h/"] = {"Home", 3, {{"a.html", 0}, {"b.html", 0}}};
    site["http://h/a.html"] = {"A", 3, {{"c.html", 0}}};
    {
        ScanRun run(site, 1);
        run.db.abortOn = "http://h/a.html";
        ASSERT_TRUE(run.scan->Start(run.notify.Handle(), false));
        EXPECT_EQ(run.db.clears, 1);
        ASSERT_TRUE(run.WaitFinished());
        EXPECT_TRUE(run.scan->WasAborted());
        EXPECT_FALSE(run.db.statistics.empty());
        run.scan.reset();
        EXPECT_FALSE(run.db.HasRoutine());
        EXPECT_EQ(run.db.marksSaved, 1);
    }
    {
        // A cancelled failure while the settings are stored: the scan does not start.
        ScanRun run(site, 1);
        run.db.abortWhileStoring = true;
        EXPECT_FALSE(run.scan->ClearAndStart(run.notify.Handle(), false));
        EXPECT_EQ(run.db.clearedScans, 1);
        EXPECT_EQ(run.notify.Count(WM_APP + 6, 125), 1);
        run.scan.reset();
        EXPECT_FALSE(run.db.HasRoutine());
        EXPECT_EQ(run.notify.finished, 0);
    }
}

TEST(QScanConcurrencyTest, StartFailuresAndSanityCheck) {
    std::vector<std::string> logged;
    SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
    std::map<std::string, ScriptedPage> site;
    site["http://h/"] = {};
    struct Case {
        std::vector<std::string> startUrls;
        bool session;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {{"http://h/"}, true, true, ""},
        {{}, true, false, "No starting URL specified"},
        {{"nohost"}, true, false, "Bad Url nohost\nrelative"},
        {{"ftp://h/x"}, true, false, "Unsupported protocol in URL ftp://h/x:\nPernoly does not support ftp type URLs."},
        {{"http://h/", "http://h/gone"}, true, false, "Could not access URL\n\thttp://h/gone\n(unreachable)"},
        {{"http://h/"}, false, false, "Unable to establish a connection to the network."},
    };
    for (const auto& c : cases) {
        ScanRun run(site, 1);
        run.db.startUrls = c.startUrls;
        run.crawl->sessionOk = c.session;
        std::string text;
        EXPECT_EQ(run.scan->SanityCheck(text), c.ok) << c.text;
        EXPECT_EQ(text.substr(0, std::string(c.text).size()), c.text);
    }
    // Start without a session fails and logs the network text in an unattended run.
    ScanRun run(site, 1);
    run.crawl->sessionOk = false;
    EXPECT_FALSE(run.scan->Start(run.notify.Handle(), false));
    SetLogSink(nullptr);
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged.back().find("Unable to establish"), std::string::npos);
}

TEST(QScanConcurrencyTest, StartUrlCredentialsReachOnlyTheFrontier) {
    std::map<std::string, ScriptedPage> site;
    site["http://u:secret@h/"] = {"Home", 3, {{"a.html", 0}}};
    ScanRun run(site, 1);
    run.scan->SetStartUrlCredentials({{"http://h/", "http://u:secret@h/"}});
    ASSERT_TRUE(run.scan->Start(run.notify.Handle(), false));
    ASSERT_TRUE(run.WaitFinished());
    ASSERT_FALSE(run.crawl->queued.empty());
    EXPECT_EQ(run.crawl->queued[0], "http://u:secret@h/");
    for (const auto& [url, id] : run.db.ids) EXPECT_EQ(url.find("secret"), std::string::npos) << url;
    ASSERT_FALSE(run.db.submitted.empty());
    EXPECT_EQ(run.db.submitted[0].first, run.db.ids["http://h/"]);
}

// With the switch on, each server's robots.txt is read once however many workers meet its first
// URLs together, and the links it excludes are left out as out-of-scope links are: on their
// page without an id, never queued.
TEST(QScanConcurrencyTest, RobotsTxtIsReadOncePerServerAndItsExclusionsAreNeverQueued) {
    std::map<std::string, ScriptedPage> site;
    for (int i = 0; i < 8; ++i) {
        const std::string n = std::to_string(i);
        site["http://h/"].links.push_back({"p" + n + ".html", 0});
        site["http://h/p" + n + ".html"] = {"P", 3, {{"http://k/k" + n + ".html", 0}, {"http://k/no/k" + n, 0},
                                                     {"no" + n + ".html", 0}, {"http://h/no/x.html", 0}}};
        site["http://k/k" + n + ".html"] = {"K", 3, {}};
    }
    ScanRun run(site, 4);
    run.db.includes = {"http://h/", "http://k/"};
    run.crawl->robots["http://h/robots.txt"] = {200, "User-agent: *\nDisallow: /no\n"};
    run.crawl->robots["http://k/robots.txt"] = {200, "User-agent: other\nDisallow: /\nUser-agent: *\nDisallow: /no/\n"};
    CScanOptions options;
    options.SetObeyRobots(true);
    run.scan->SetScanOptions(options);
    ASSERT_TRUE(run.scan->Start(run.notify.Handle(), false));
    ASSERT_TRUE(run.WaitFinished());
    EXPECT_EQ(run.crawl->fetched,
              (std::map<std::string, int>{{"http://h/robots.txt", 1}, {"http://k/robots.txt", 1}}));
    EXPECT_EQ(run.scan->Found(), 17);  // the start page, p0..p7 and k0..k7
    for (const std::string& url : run.crawl->queued) EXPECT_EQ(url.find("/no"), std::string::npos) << url;
    std::map<std::string, int32_t> linkIds;
    for (const auto& link : run.db.records["http://h/p3.html"].links) linkIds[link.url] = link.id;
    EXPECT_NE(linkIds["http://k/k3.html"], 0);
    EXPECT_EQ(linkIds["http://k/no/k3"], 0);
    EXPECT_EQ(linkIds["http://h/no/x.html"], 0);
}

TEST(QScanTest, DurationText) {
    EXPECT_EQ(CQScan::FormatDuration(0), "0 days, 00:00:00");
    EXPECT_EQ(CQScan::FormatDuration(3 * 86400 + 5 * 3600 + 7 * 60 + 9), "3 days, 05:07:09");
    EXPECT_EQ(CQScan::FormatDuration(86399), "0 days, 23:59:59");
}

}  // namespace
}  // namespace pernoly
