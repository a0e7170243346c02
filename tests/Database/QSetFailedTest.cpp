#include <gtest/gtest.h>

#include "Database/QDB.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::ScriptedBoxes;

// A failed statement and a statement without rows both give a set at its end; only the
// failure says so.
class QSetFailedTest : public test::OpenSiteTest {};

TEST_P(QSetFailedTest, SyntaxErrorIsFailedAndEmptyQueryIsNot) {
    ScriptedBoxes boxes;
    auto bad = Db().Select("SELEC Id FROM ZOL_URL_INFO");
    EXPECT_TRUE(bad->IsEOF());
    EXPECT_TRUE(bad->Failed());
    EXPECT_EQ(boxes.Count(), 1u);

    auto none = Db().Select("SELECT Id FROM ZOL_URL_INFO WHERE Id = -5");
    EXPECT_TRUE(none->IsEOF());
    EXPECT_FALSE(none->Failed());
    none->MoveNext();
    EXPECT_FALSE(none->Failed());

    auto rows = Db().Select("SELECT Id FROM ZOL_SCHEME ORDER BY Id");
    ASSERT_FALSE(rows->IsEOF());
    int n = 0;
    while (!rows->IsEOF()) {
        ++n;
        rows->MoveNext();
    }
    EXPECT_EQ(n, 6);
    EXPECT_FALSE(rows->Failed());
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_P(QSetFailedTest, CountTellsItsFailure) {
    ScriptedBoxes boxes;
    bool failed = true;
    EXPECT_EQ(Db().CountRows("ZOL_URL_INFO", nullptr, failed), 0);
    EXPECT_FALSE(failed);
    EXPECT_EQ(Db().CountRows("ZOL_SCHEME", "Id > 2", failed), 4);
    EXPECT_FALSE(failed);
    EXPECT_EQ(Db().CountRows("ZOL_NO_SUCH_TABLE", nullptr, failed), 0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(Db().CountRows("ZOL_URL_INFO", "NO_SUCH_COLUMN <> 0", failed), 0);
    EXPECT_TRUE(failed);
    // The plain counts keep their answers.
    EXPECT_EQ(Db().CountUrls(), 0);
    EXPECT_EQ(Db().CountRows("ZOL_NO_SUCH_TABLE"), 0);
}

// A run-time error while the rows are produced: whether the driver meets it on the first fetch
// or on a later one, the set ends failed and the error is reported once.
TEST_P(QSetFailedTest, RunTimeErrorWhileFetchingFailsTheSet) {
    ScriptedBoxes boxes;
    const char* sql = GetParam() == Engine::SQLite
                          ? "SELECT CASE WHEN Id < 3 THEN Id ELSE abs(-9223372036854775807 - 1) END "
                            "FROM ZOL_SCHEME ORDER BY Id"
                          : "SELECT 10 / (3 - Id) FROM ZOL_SCHEME ORDER BY Id";
    auto set = Db().Select(sql);
    int rows = 0;
    while (!set->IsEOF()) {
        ++rows;
        set->MoveNext();
    }
    EXPECT_LE(rows, 2);
    EXPECT_TRUE(set->Failed());
    EXPECT_EQ(boxes.Count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Engines, QSetFailedTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
