#include "platform/Notify.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace pernoly;

namespace {

class Counter : public CNotifyTarget {
public:
    intptr_t OnMessage(uint32_t message, uintptr_t, intptr_t lParam) override {
        EXPECT_EQ(std::this_thread::get_id(), owner);
        if (message == WM_APP + 1) sumChecked += lParam;
        if (message == WM_APP + 3) sumFound += lParam;
        ++count;
        return lParam * 2;
    }
    std::thread::id owner = std::this_thread::get_id();
    long sumChecked = 0, sumFound = 0;
    int count = 0;
};

}  // namespace

TEST(NotifyConcurrencyTest, PostsFromManyThreadsAreDeliveredOnTheOwnerThread) {
    auto* target = new Counter;
    HNOTIFY handle = target->Handle();
    std::vector<std::thread> threads;
    for (int t = 0; t < 10; ++t)
        threads.emplace_back([handle] {
            for (int i = 0; i < 100; ++i) {
                PostNotify(handle, WM_APP + 1, 0, 1);
                PostNotify(handle, WM_APP + 3, 0, 2);
            }
        });
    for (auto& t : threads) t.join();
    CMessageLoop::Current().RunUntil([&] { return target->count == 2000; }, 30000);
    EXPECT_EQ(target->sumChecked, 1000);
    EXPECT_EQ(target->sumFound, 2000);
    // Posts that follow the target's end, or are still queued when it goes, do nothing.
    PostNotify(handle, WM_APP + 1, 0, 1);
    delete target;
    EXPECT_FALSE(PostNotify(handle, WM_APP + 1, 0, 1));
    EXPECT_EQ(SendNotify(handle, WM_APP + 1, 0, 1), 0);
    CMessageLoop::Current().Pump(10);
    EXPECT_FALSE(IsNotifyTarget(handle));
}

TEST(NotifyTest, SendIsDirectOnTheOwnerAndWaitsFromOtherThreads) {
    Counter target;
    EXPECT_EQ(SendNotify(target.Handle(), WM_APP + 6, 0, 21), 42);
    std::atomic<intptr_t> answer{0};
    std::thread other([&] { answer = SendNotify(target.Handle(), WM_APP + 6, 0, 5); });
    CMessageLoop::Current().RunUntil([&] { return answer.load() != 0; }, 30000);
    other.join();
    EXPECT_EQ(answer.load(), 10);
}
