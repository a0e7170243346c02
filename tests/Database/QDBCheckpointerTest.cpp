#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Database/QDB.h"
#include "Database/QDBCheckpointer.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::SiteDatabase;

// A writer whose own connection never folds the log back (as the info updater's): the
// checkpointer folds it in beside the writes and holds the writer back once it has passed its
// bound, so the log starts again instead of growing with everything written; nothing is lost.
TEST(CheckpointerConcurrencyTest, LogStaysBoundedWhileTheWriterNeverCheckpoints) {
    SiteDatabase site{Engine::SQLite};
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    ASSERT_TRUE(db.Execute("PRAGMA wal_autocheckpoint=0"));
    ASSERT_TRUE(db.Execute("CREATE TABLE scratch (x varchar(4000))"));
    CQDBCheckpointer checkpointer(db.GetBaseServices(), 64);
    ASSERT_TRUE(checkpointer.Start());
    const std::string wal = site.DocumentPath() + "-wal";
    const std::string row(3000, 'x');
    constexpr int kTransactions = 1000, kRows = 10;
    uintmax_t largest = 0;
    for (int t = 0; t < kTransactions; ++t) {
        checkpointer.WaitWhileLong();
        ASSERT_TRUE(db.GetDatabase()->BeginTrans());
        for (int r = 0; r < kRows; ++r)
            ASSERT_TRUE(db.Execute("INSERT INTO scratch (x) VALUES (?)", "s", row.c_str()));
        ASSERT_TRUE(db.GetDatabase()->CommitTrans());
        checkpointer.Committed();
        largest = std::max(largest, std::filesystem::file_size(wal));
    }
    checkpointer.Stop();
    EXPECT_GT(checkpointer.Checkpoints(), 0u);
    EXPECT_EQ(db.CountRows("scratch"), kTransactions * kRows);
    // About 30 MB went through the log; it never held more than a fraction of it.
    const uintmax_t written = static_cast<uintmax_t>(kTransactions) * kRows * row.size();
    EXPECT_LT(largest, written / 3) << "largest log " << largest << " bytes, largest seen by a checkpoint "
                                    << checkpointer.LargestLog() << " frames";
    // Folded in: the document's file holds every row without its log.
    EXPECT_GT(std::filesystem::file_size(site.DocumentPath()), written);
}

}  // namespace
}  // namespace pernoly
