#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>

#include "Database/QDB.h"
#include "Database/QDBCheckpointer.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::SiteDatabase;

// A writer whose own connection never folds the log back (as the info updater's): the
// checkpointer folds it in beside the writes and, once a checkpoint has found the log past its
// bound, holds the writer back until it is folded in whole, so the log starts again instead of
// growing with everything written; nothing is lost. The promise is about what a checkpoint
// sees, not about how soon it runs, so the writer here lets one run after each commit: the log
// then never holds more than the bound and one transaction, however slow the machine. A log
// folded in whole is not checkpointed again before the next commit, which starts it again: the
// SQLite of the platform can lose a later transaction's pages to a checkpoint that runs while
// that happens (under load this test once counted no rows of a file it found malformed).
TEST(CheckpointerConcurrencyTest, LogStaysBoundedWhileTheWriterNeverCheckpoints) {
    SiteDatabase site{Engine::SQLite};
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    ASSERT_TRUE(db.Execute("PRAGMA wal_autocheckpoint=0"));
    ASSERT_TRUE(db.Execute("CREATE TABLE scratch (x varchar(4000))"));
    int32_t pageSize = 0;
    {
        auto set = db.Select("PRAGMA page_size");
        ASSERT_TRUE(set && !set->IsEOF() && set->GetInt(1, pageSize) && pageSize > 0);
    }
    // Fewer frames than one transaction writes: every checkpoint finds the log long.
    constexpr int32_t kBound = 8;
    CQDBCheckpointer checkpointer(db.GetBaseServices(), kBound);
    ASSERT_TRUE(checkpointer.Start());
    const std::string wal = site.DocumentPath() + "-wal";
    // The log of the schema's creation out of the way: the file's sizes are this test's.
    ASSERT_TRUE(db.Execute("PRAGMA wal_checkpoint(TRUNCATE)"));
    const std::string row(3000, 'x');
    constexpr int kTransactions = 100, kRows = 10;
    uintmax_t largest = 0, size = 0, largestGrowth = 0;
    for (int t = 0; t < kTransactions; ++t) {
        checkpointer.WaitWhileLong();
        ASSERT_TRUE(db.GetDatabase()->BeginTrans());
        for (int r = 0; r < kRows; ++r)
            ASSERT_TRUE(db.Execute("INSERT INTO scratch (x) VALUES (?)", "s", row.c_str()));
        ASSERT_TRUE(db.GetDatabase()->CommitTrans());
        const uint64_t seeing = checkpointer.Committed();
        const auto guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (checkpointer.Checkpoints() < seeing && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(checkpointer.Checkpoints(), seeing) << "no checkpoint saw transaction " << t;
        const uintmax_t now = std::filesystem::file_size(wal);
        largestGrowth = std::max(largestGrowth, now > size ? now - size : 0);
        size = now;
        largest = std::max(largest, now);
    }
    checkpointer.Stop();
    // One checkpoint for each commit and the last: none between one that folded the log in
    // whole and the commit after it.
    EXPECT_EQ(checkpointer.Checkpoints(), static_cast<uint64_t>(kTransactions) + 1);
    // A checkpoint that ran while a transaction started the log again could leave pages of
    // later transactions out of the file: the file is checked before its rows are counted.
    {
        auto check = db.Select("PRAGMA integrity_check");
        std::string verdict;
        ASSERT_TRUE(check && !check->IsEOF() && check->GetString(1, verdict)) << "the integrity check failed";
        EXPECT_EQ(verdict, "ok");
    }
    bool failed = false;
    EXPECT_EQ(db.CountRows("scratch", nullptr, failed), kTransactions * kRows);
    EXPECT_FALSE(failed) << "the count of the rows failed";
    // The log file's header, the bound's frames and the transaction that passed it; a
    // transaction's frames are at most the largest growth of the file in one commit.
    const uintmax_t frame = static_cast<uintmax_t>(pageSize) + 24;
    const uintmax_t bound = 32 + kBound * frame + largestGrowth;
    const uintmax_t written = static_cast<uintmax_t>(kTransactions) * kRows * row.size();
    ASSERT_LT(bound, written / 3);
    EXPECT_LE(largest, bound) << "largest log " << largest << " bytes, largest seen by a checkpoint "
                              << checkpointer.LargestLog() << " frames";
    // Folded in: the document's file holds every row without its log.
    EXPECT_GT(std::filesystem::file_size(site.DocumentPath()), written);
}

}  // namespace
}  // namespace pernoly
