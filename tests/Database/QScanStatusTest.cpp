#include "Database/QScanStatus.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace pernoly {
namespace {

using Mark = CQScanStatus::Mark;

TEST(QScanStatusTest, QueuedOnceThenChecked) {
    CQScanStatus status(25000, 10000);
    EXPECT_EQ(status.MarkQueued(7).mark, Mark::New);
    EXPECT_EQ(status.MarkQueued(7).mark, Mark::Known);
    EXPECT_EQ(status.StateOf(7), 1);
    status.MarkChecked(7);
    EXPECT_EQ(status.StateOf(7), 2);
    EXPECT_EQ(status.MarkQueued(7).mark, Mark::Known);
    // A page checked without having been queued (a start page reached twice) is entered.
    status.MarkChecked(9);
    EXPECT_EQ(status.StateOf(9), 2);
    EXPECT_EQ(status.Used(), 2);
}

// An id queued for existence only is queued again, once, for the first link that reads it: at
// once when its check has ended (with what that check counted), after it otherwise.
TEST(QScanStatusTest, ExistenceCheckGivesWayToOneRead) {
    CQScanStatus status(25000, 10000);
    CQScanStatus::Read wanted{-1, -1};
    EXPECT_EQ(status.MarkQueued(3, false).mark, Mark::New);
    EXPECT_EQ(status.MarkQueued(3, false).mark, Mark::Known);
    EXPECT_EQ(status.MarkQueued(3, true, {10, 2}).mark, Mark::ReadLater);
    EXPECT_EQ(status.MarkQueued(3, true).mark, Mark::Known);
    EXPECT_TRUE(status.MarkChecked(3, false, CQScanStatus::kCountedUntitled, &wanted));
    EXPECT_EQ(wanted.kind, 10);
    EXPECT_EQ(wanted.redirectCount, 2);
    EXPECT_EQ(status.StateOf(3), 1);
    EXPECT_FALSE(status.MarkChecked(3, true));
    EXPECT_EQ(status.MarkQueued(3, true).mark, Mark::Known);

    EXPECT_EQ(status.MarkQueued(4, false).mark, Mark::New);
    EXPECT_FALSE(
        status.MarkChecked(4, false, CQScanStatus::kCountedBad | CQScanStatus::kCountedWarned, &wanted));
    status.Grow();
    const CQScanStatus::Marked reread = status.MarkQueued(4, true);
    EXPECT_EQ(reread.mark, Mark::Reread);
    EXPECT_EQ(reread.counted, CQScanStatus::kCountedBad | CQScanStatus::kCountedWarned);
    EXPECT_EQ(status.StateOf(4), 1);
    EXPECT_EQ(status.MarkQueued(4, true).mark, Mark::Known);

    // A read id stays read whatever checks it for existence later.
    EXPECT_EQ(status.MarkQueued(5, true).mark, Mark::New);
    EXPECT_EQ(status.MarkQueued(5, false).mark, Mark::Known);
    EXPECT_FALSE(status.MarkChecked(5, false, 0, &wanted));
    EXPECT_EQ(status.MarkQueued(5, true).mark, Mark::Known);
}

TEST(QScanStatusTest, GrowsAtThresholdAndKeepsEveryState) {
    CQScanStatus status(25000, 10000);
    EXPECT_EQ(status.Threshold(), 21250u);
    // Ids chosen so that many collide in the probe sequence (multiples of the slot count).
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= 21250; ++i) ids.push_back(i % 3 == 0 ? i * 25000 % 0x7FFFFFFF + 1 : i);
    for (size_t i = 0; i + 1 < ids.size(); ++i) {
        ASSERT_EQ(status.MarkQueued(ids[i]).mark, Mark::New) << ids[i];
        if (i % 2 == 0) status.MarkChecked(ids[i]);
    }
    EXPECT_EQ(status.SlotCount(), 25000u);
    ASSERT_EQ(status.MarkQueued(ids.back()).mark, Mark::New);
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
                if (status.MarkQueued(id).mark == Mark::New) ++wins;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wins.load(), 2000);
    EXPECT_EQ(status.Used(), 2000);
}

}  // namespace
}  // namespace pernoly
