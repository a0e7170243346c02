#include "platform/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace pernoly;

TEST(EventTest, ManualResetStaysSetUntilReset) {
    CEvent e(true, false);
    EXPECT_FALSE(e.Wait(10));
    e.Set();
    EXPECT_TRUE(e.Wait(0));
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(10));
}

TEST(EventTest, AutoResetReleasesOneWaiterPerSet) {
    CEvent e(false, false);
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            if (e.Wait(2000)) ++woken;
        });
    e.Set();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(woken.load(), 1);
    // A second Set while the event is still set is not counted, as on the platform.
    for (int expected = 2; expected <= 3; ++expected) {
        e.Set();
        for (int i = 0; i < 200 && woken.load() < expected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_FALSE(e.IsSet());
}

TEST(EventTest, WaitWakesEarlyOnSet) {
    CEvent e(true, false);
    auto start = std::chrono::steady_clock::now();
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        e.Set();
    });
    EXPECT_TRUE(e.Wait(30000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    t.join();
}

TEST(StartLatchTest, ThreadsStartTogether) {
    CStartLatch latch;
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            latch.Wait();
            ++started;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(started.load(), 0);
    latch.Release();
    for (auto& t : threads) t.join();
    EXPECT_EQ(started.load(), 8);
}
