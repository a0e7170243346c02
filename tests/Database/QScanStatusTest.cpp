#include "Database/QScanStatus.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pernoly {
namespace {

TEST(QScanStatusTest, QueuedOnceThenChecked) {
    CQScanStatus status(25000, 10000);
    EXPECT_TRUE(status.MarkQueued(7));
    EXPECT_FALSE(status.MarkQueued(7));
    EXPECT_EQ(status.StateOf(7), 1);
    status.MarkChecked(7);
    EXPECT_EQ(status.StateOf(7), 2);
    EXPECT_FALSE(status.MarkQueued(7));
    // A page checked without having been queued (a start page reached twice) is entered.
    status.MarkChecked(9);
    EXPECT_EQ(status.StateOf(9), 2);
    EXPECT_EQ(status.Used(), 2);
}

TEST(QScanStatusTest, GrowsAtThresholdAndKeepsEveryState) {
    CQScanStatus status(25000, 10000);
    EXPECT_EQ(status.Threshold(), 21250u);
    // Ids chosen so that many collide in the probe sequence (multiples of the slot count).
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= 21250; ++i) ids.push_back(i % 3 == 0 ? i * 25000 % 0x7FFFFFFF + 1 : i);
    for (size_t i = 0; i + 1 < ids.size(); ++i) {
        ASSERT_TRUE(status.MarkQueued(ids[i])) << ids[i];
        if (i % 2 == 0) status.MarkChecked(ids[i]);
    }
    EXPECT_EQ(status.SlotCount(), 25000u);
    ASSERT_TRUE(status.MarkQueued(ids.back()));
    EXPECT_EQ(status.SlotCount(), 35000u);
    EXPECT_EQ(status.Threshold(), 29750u);
    EXPECT_EQ(status.Used(), 21250);
    for (size_t i = 0; i + 1 < ids.size(); ++i) EXPECT_EQ(status.StateOf(ids[i]), i % 2 == 0 ? 2 : 1) << ids[i];
    EXPECT_EQ(status.StateOf(ids.back()), 1);

    size_t seen = 0;
    for (uint32_t slot = status.FirstSlot(); slot != 0; slot = status.NextSlot(slot)) {
        EXPECT_EQ(status.IsQueuedAt(slot), status.StateOf(status.IdAt(slot)) == 1);
        ++seen;
    }
    EXPECT_EQ(seen, 21250u);
}

TEST(QScanStatusConcurrencyTest, EachIdQueuedByExactlyOneThread) {
    CQScanStatus status(100, 50);
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int32_t id = 1; id <= 2000; ++id)
                if (status.MarkQueued(id)) ++wins;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wins.load(), 2000);
    EXPECT_EQ(status.Used(), 2000);
}

}  // namespace
}  // namespace pernoly
