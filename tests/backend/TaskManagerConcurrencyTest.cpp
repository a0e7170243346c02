#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "backend/ITaskManager.h"
#include "backend/LinkStatus.h"
#include "backend/TaskManager.h"
#include "backend/UrlInfo.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;

namespace {

struct Record {
    std::vector<std::atomic<int>> begun, ended;
    std::atomic<int> created{0}, started{0}, maxConcurrent{0}, concurrent{0};
    std::atomic<int> throwAt{-1};
    // Set by the owner once it is told of the abort; checks begun after that are counted.
    std::atomic<bool> aborted{false};
    std::atomic<int> begunAfterAbort{0};
    explicit Record(size_t n) : begun(n), ended(n) {}
};

// A checker that records each frame and, when asked, throws inside one check.
class FakeChecker : public IUrlChecker {
public:
    FakeChecker(CTaskManager& tm, Record& r) : m_tm(tm), m_record(r) {}
    bool BeginCheck(CURLToCheck* url) override {
        m_url = url;
        int now = m_record.concurrent.fetch_add(1) + 1;
        int seen = m_record.maxConcurrent.load();
        while (now > seen && !m_record.maxConcurrent.compare_exchange_weak(seen, now)) {
        }
        m_record.begun[url->GetUrlId()].fetch_add(1);
        if (m_record.aborted.load()) m_record.begunAfterAbort.fetch_add(1);
        return url->GetUrlId() % 7 != 0;  // some URLs skip Check, as refused ones do
    }
    void Check() override {
        m_url->GetGroup()->GetHost()->SetReached();
        if (static_cast<int>(m_url->GetUrlId()) == m_record.throwAt.load()) {
            m_record.concurrent.fetch_sub(1);
            throw std::runtime_error("database gone");
        }
    }
    void EndCheck() override {
        CUrlInfo info(m_url->GetUrl());
        if (m_tm.GetOwner()) m_tm.GetOwner()->OnUrlChecked(info);
        m_record.ended[m_url->GetUrlId()].fetch_add(1);
        m_record.concurrent.fetch_sub(1);
    }

private:
    CTaskManager& m_tm;
    Record& m_record;
    CURLToCheck* m_url = nullptr;
};

class Owner : public ICrawlOwner {
public:
    void OnUrlChecked(CUrlInfo&) override { checked.fetch_add(1); }
    void OnCrawlAborted(const std::string& reason) override {
        if (record) record->aborted = true;
        std::lock_guard<std::mutex> lock(mutex);
        reasons.push_back(reason);
    }
    Record* record = nullptr;
    std::atomic<int> checked{0};
    std::mutex mutex;
    std::vector<std::string> reasons;
};

class TaskManagerConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, dir.File("user")); }
    void TearDown() override { CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, ""); }

    static void UseFakeChecker(CTaskManager& tm, Record& record) {
        tm.SetCheckerFactory([&record](CTaskManager& t, ITaskManager*, CHPSUP*) -> std::unique_ptr<IUrlChecker> {
            record.created.fetch_add(1);
            return std::make_unique<FakeChecker>(t, record);
        });
    }
    test::TempDir dir;
};

}  // namespace

// Ten workers over 10,000 URLs on 50 hosts: every URL gets exactly one check frame, the count
// matches, and a stop ends idle workers at once.
TEST_F(TaskManagerConcurrencyTest, WorkersCheckEveryUrlOnceAndStopPromptly) {
    constexpr int kUrls = 10000;
    CConnectOptions options;
    options.SetNumThreads(10);
    Owner owner;
    CTaskManager tm(nullptr, &owner, &options);
    Record record(kUrls);
    UseFakeChecker(tm, record);
    for (int i = 0; i < kUrls; ++i)
        ASSERT_TRUE(tm.QueueUrl(static_cast<uint32_t>(i), "file://h" + std::to_string(i % 50) + "/p" + std::to_string(i), 8, true));
    tm.StartThreads();
    tm.StartThreads();
    EXPECT_EQ(tm.GetThreadCount(), 10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (tm.GetCheckedCount() < kUrls && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(tm.GetCheckedCount(), kUrls);
    // Let every worker fall idle on the stop event, then stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stopAt = std::chrono::steady_clock::now();
    tm.Stop();
    tm.WaitForThreads();
    const auto latency = std::chrono::steady_clock::now() - stopAt;
    // Idle workers poll once a second; well under that shows the stop woke them.
    EXPECT_LT(latency, std::chrono::milliseconds(700));
    for (int i = 0; i < kUrls; ++i) {
        ASSERT_EQ(record.begun[i].load(), 1) << i;
        ASSERT_EQ(record.ended[i].load(), 1) << i;
    }
    EXPECT_EQ(owner.checked.load(), kUrls);
    EXPECT_LE(record.maxConcurrent.load(), 10);
    EXPECT_GT(record.maxConcurrent.load(), 1);
    EXPECT_TRUE(owner.reasons.empty());
    EXPECT_TRUE(tm.GetFrontier().IsFinished());
}

// An exception out of one check stops the crawl, tells the owner once, and every worker ends.
TEST_F(TaskManagerConcurrencyTest, ExceptionEndsTheCrawlThroughTheOwner) {
    constexpr int kUrls = 2000;
    CConnectOptions options;
    options.SetNumThreads(8);
    Owner owner;
    CTaskManager tm(nullptr, &owner, &options);
    Record record(kUrls);
    record.throwAt = 500;
    owner.record = &record;
    UseFakeChecker(tm, record);
    for (int i = 0; i < kUrls; ++i)
        ASSERT_TRUE(tm.QueueUrl(static_cast<uint32_t>(i), "file://h" + std::to_string(i % 20) + "/p" + std::to_string(i), 8, true));
    tm.StartThreads();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!tm.IsStopping() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    tm.WaitForThreads();
    ASSERT_TRUE(tm.IsStopping());
    ASSERT_EQ(owner.reasons.size(), 1u);
    EXPECT_EQ(owner.reasons[0], "database gone");
    EXPECT_EQ(record.ended[500].load(), 0);
    // The stop comes before the owner hears of it; after that each other worker can at most
    // finish the URL it was taking. How many were checked before depends on the scheduling.
    EXPECT_LE(record.begunAfterAbort.load(), 7);
}

namespace {
// Records how many pages the owner handles at once, taking a while over each.
class BusyOwner : public ICrawlOwner {
public:
    void OnUrlChecked(CUrlInfo& info) override {
        const int now = ++concurrent;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        {
            std::lock_guard<std::mutex> lock(mutex);
            statuses[info.GetUrl()] = info.GetStatusCode();
        }
        --concurrent;
    }
    void OnCrawlAborted(const std::string& reason) override {
        std::lock_guard<std::mutex> lock(mutex);
        aborted = reason;
    }
    std::atomic<int> concurrent{0}, most{0};
    std::mutex mutex;
    std::map<std::string, uint32_t> statuses;
    std::string aborted;
};
}  // namespace

// On one HTTP/1.1 host the per-server limit counts connections: the server never sees more at
// once, they are reused from check to check, and the pages are read and handed to the owner
// by more workers than there are connections.
TEST_F(TaskManagerConcurrencyTest, ConnectionsStayWithinTheServerLimitWhileTheWorkersRead) {
    constexpr int kPages = 60;
    test::TempDir work;
    const std::string root = work.File("site");
    std::filesystem::create_directories(root);
    for (int i = 0; i < kPages; ++i)
        test::WriteFile(root + "/p" + std::to_string(i) + ".html",
                        "<html><head><title>Page " + std::to_string(i) + "</title></head><body><p>Words on page " +
                            std::to_string(i) + ".</p><a href=\"p" + std::to_string((i + 1) % kPages) +
                            ".html\">next</a></body></html>");
    test::TestServer http;
    test::HttpServerOptions httpOptions;
    httpOptions.root = root;
    httpOptions.connectionsFile = work.File("connections");
    ASSERT_TRUE(test::StartHttpServer(http, httpOptions, work));
    const std::string base = "http://127.0.0.1:" + std::to_string(http.Port());

    CConnectOptions options;
    options.SetNumThreads(10);
    options.SetAccessType(kAccessDirect);
    BusyOwner owner;
    CTaskManager tm(nullptr, &owner, &options);
    ASSERT_TRUE(tm.OpenSession());
    const int limit = tm.GetFrontier().MaxConnectionsPerServer();
    for (int i = 0; i < kPages; ++i)
        ASSERT_TRUE(tm.QueueUrl(static_cast<uint32_t>(i + 1), base + "/p" + std::to_string(i) + ".html", kLinkNoTag, true));
    tm.StartThreads();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (tm.GetCheckedCount() < kPages && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    tm.Stop();
    tm.WaitForThreads();
    EXPECT_TRUE(owner.aborted.empty()) << owner.aborted;
    ASSERT_EQ(owner.statuses.size(), static_cast<size_t>(kPages));
    for (const auto& [url, status] : owner.statuses) EXPECT_EQ(status, kStatusHttpOk) << url;
    EXPECT_LE(tm.GetIdleConnectionCount(), limit);

    int most = 0, opened = 0;
    std::istringstream(test::ReadFile(work.File("connections"))) >> most >> opened;
    EXPECT_GE(most, 1);
    EXPECT_LE(most, limit);
    // Kept alive and passed on: no check opened a connection of its own beyond the limit.
    EXPECT_LE(opened, limit);
    EXPECT_GT(owner.most.load(), limit);
}

TEST_F(TaskManagerConcurrencyTest, ThreadCountsAndEarlyStop) {
    const std::pair<int, int> counts[] = {{0, 1}, {-1, 1}, {1000, 64}, {3, 3}};
    for (auto [asked, started] : counts) {
        CConnectOptions options;
        options.SetNumThreads(asked);
        CTaskManager tm(nullptr, nullptr, &options);
        Record record(10);
        UseFakeChecker(tm, record);
        for (int i = 0; i < 10; ++i) tm.QueueUrl(static_cast<uint32_t>(i), "file:///x" + std::to_string(i), 8, true);
        tm.Stop();  // stopped before the start: no URL is taken
        tm.StartThreads();
        EXPECT_EQ(tm.GetThreadCount(), started);
        tm.WaitForThreads();
        EXPECT_EQ(record.created.load(), 0);
        EXPECT_EQ(tm.GetCheckedCount(), 0);
    }
}
