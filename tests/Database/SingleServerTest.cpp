/*
 * Runs a small CSingleServer subclass on real threads through start, request, failure, stop and
 * restart. A caller locks the server object, writes the input field, issues the request and reads
 * the result field, while DoWork on the server thread doubles the value in between. Two events let
 * a test freeze a request halfway, and atomic counters show which hooks ran.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Database/SingleServer.h"

namespace pernoly {
namespace {

// Echoes its input; throws on demand in DoInit and DoWork; DoWork can be held at a barrier.
class EchoServer : public CSingleServer {
public:
    // Stopping here, not only in the base destructor, ends the thread while the overrides and the
    // fields they use still exist.
    ~EchoServer() override { Stop(true); }
    int input = 0;
    int result = 0;
    std::atomic<int> works{0}, afterWorks{0}, exits{0};
    std::atomic<bool> throwInInit{false}, throwInWork{false};
    std::thread::id initThread;
    // release has to begin set and stay set, because tests that never touch it would otherwise
    // hang in DoWork.
    CEvent entered{true}, release{true, true};

    // One whole request as a caller makes it.
    bool Ask(int value, int& out) {
        // The lock spans all three steps: without it another caller could replace input before
        // DoWork reads it, or result before it is copied out.
        std::lock_guard<EchoServer> lock(*this);
        input = value;
        bool ok = Request(1);
        out = result;
        return ok;
    }

protected:
    bool DoInit() override {
        initThread = std::this_thread::get_id();
        if (throwInInit) throw std::runtime_error("no connection");
        return true;
    }
    void DoWork(uint32_t) override {
        // Cleared before the possible throw, so a failed request leaves 0 instead of an earlier
        // answer.
        result = 0;
        ++works;
        entered.Set();
        release.Wait();
        if (throwInWork) throw std::runtime_error("work failed");
        result = input * 2;
    }
    void AfterWork(uint32_t) override { ++afterWorks; }
    void DoExit() override { ++exits; }
};

TEST(SingleServerTest, StartRunsInitOnTheServerThreadAndServes) {
    EchoServer server;
    ASSERT_TRUE(server.Start(0, true));
    EXPECT_NE(server.initThread, std::this_thread::get_id());
    int out = 0;
    EXPECT_TRUE(server.Ask(21, out));
    EXPECT_EQ(out, 42);
    server.Stop(true);
    EXPECT_EQ(server.exits.load(), 1);
    EXPECT_FALSE(server.Ask(1, out));  // no thread: answered at once
    ASSERT_TRUE(server.Start(0, true));
    EXPECT_TRUE(server.Ask(5, out));
    EXPECT_EQ(out, 10);
}

TEST(SingleServerTest, FailingInitAndFailingWorkAreReportedNotHidden) {
    EchoServer failing;
    failing.throwInInit = true;
    EXPECT_FALSE(failing.Start(0, true));
    int out = -1;
    EXPECT_FALSE(failing.Ask(3, out));
    // DoExit is expected to run once even though DoInit threw.
    EXPECT_EQ(failing.exits.load(), 1);

    EchoServer server;
    ASSERT_TRUE(server.Start(0, true));
    ASSERT_TRUE(server.Ask(4, out));
    server.throwInWork = true;
    EXPECT_FALSE(server.Ask(9, out));
    EXPECT_EQ(out, 0);  // the reset value, not the previous request's 8
    // Requests 4 and 9 both count, so AfterWork also follows a DoWork that threw.
    EXPECT_EQ(server.afterWorks.load(), 2);
    server.throwInWork = false;
    EXPECT_TRUE(server.Ask(6, out));
    EXPECT_EQ(out, 12);
}

TEST(SingleServerTest, StopWaitsForTheRequestInProgress) {
    EchoServer server;
    ASSERT_TRUE(server.Start(0, true));
    server.release.Reset();
    int out = 0;
    bool ok = false;
    std::thread caller([&] { ok = server.Ask(7, out); });
    // Once this returns, request 7 is inside DoWork and its caller holds the lock, so the stopper
    // started next cannot get ahead of it.
    ASSERT_TRUE(server.entered.Wait(10000));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        server.Stop(false);
        stopped = true;
    });
    // A second caller waits for the lock meanwhile; once the server stops it is refused at once.
    int late = -1;
    bool lateOk = true;
    std::thread waiting([&] {
        while (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lateOk = server.Ask(8, late);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(stopped.load());  // blocked on the request lock
    server.release.Set();
    caller.join();
    stopper.join();
    waiting.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(out, 14);
    EXPECT_FALSE(lateOk);
    // Only request 7 reached DoWork; request 8 was refused before any work.
    EXPECT_EQ(server.works.load(), 1);
    // Allows roughly 10 s (1000 polls, 10 ms apart) for the thread to end after Stop(false).
    for (int i = 0; i < 1000 && !server.WaitForExit(0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(server.WaitForExit(0));
}

TEST(SingleServerTest, NeverStartedServerIsDestroyedAtOnce) {
    auto begin = std::chrono::steady_clock::now();
    { EchoServer server; }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
}

TEST(SingleServerConcurrencyTest, SixteenCallersEachGetTheirOwnAnswer) {
    EchoServer server;
    ASSERT_TRUE(server.Start(0, true));
    constexpr int kThreads = 16, kRequests = 1000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                // Values never repeat across threads, so a swapped answer shows up: thread 3,
                // request 5 sends 3005 and accepts only 6010.
                int value = t * kRequests + i, out = 0;
                if (!server.Ask(value, out) || out != value * 2) ++wrong;
            }
        });
    }
    for (auto& c : callers) c.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(server.works.load(), kThreads * kRequests);
}

}  // namespace
}  // namespace pernoly
