#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Database/QDB.h"
#include "Database/QDBRowInserter.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::SiteDatabase;

// Rows sent as JSON texts are stored exactly as bound rows are: the same values, types and
// NULLs, whatever bytes the texts hold, and in the order given.
TEST(RowInserterTest, JsonRowsStoreWhatBoundRowsStore) {
    SiteDatabase site{Engine::SQLite};
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    const std::vector<std::string> texts = {
        "plain", "say \"hi\"", "back\\slash", "tab\there\nline", std::string("\x01\x1f", 2), "caf\xC3\xA9",
        "\xFF\xFE raw", "ends with \\", "", std::string("nul\0cut", 7), std::string(2000, 'w')};
    std::string rows;
    for (const char* table : {"bound", "json"}) {
        ASSERT_TRUE(db.Execute((std::string("CREATE TABLE ") + table +
                                " (n integer, t varchar(255) NULL, b bit NOT NULL, k integer, w timestamp NULL)")
                                   .c_str()));
        CQDBRowInserter inserter(db, "test", std::string("INSERT INTO ") + table + " (n,t,b,k,w) VALUES ", "(?,?,?,7,?)",
                                 "isBT");
        if (std::string(table) == "json") inserter.UseJsonRows();
        ASSERT_TRUE(db.GetDatabase()->BeginTrans());
        for (int round = 0; round < 3; ++round) {
            for (size_t i = 0; i < texts.size(); ++i) {
                int32_t n = static_cast<int32_t>(round * 100 + i) - 5;
                const std::string& text = texts[i];
                inserter.Int(i == 3 ? nullptr : &n);
                inserter.Text(i == 8 ? nullptr : &text);
                inserter.Bit(i % 2 == 0);
                SQL_TIMESTAMP_STRUCT when{2026, 12, 19, 13, 52, static_cast<SQLUSMALLINT>(i), 0};
                if (i == 1) when.fraction = 250000000;  // a quarter second
                inserter.Time(i == 2 ? nullptr : &when);
                inserter.EndRow();
            }
        }
        ASSERT_TRUE(inserter.Flush());
        ASSERT_TRUE(db.GetDatabase()->CommitTrans());
        inserter.Reset();
    }
    EXPECT_EQ(db.CountRows("json"), static_cast<int>(3 * texts.size()));
    // Row by row, in insertion order, with the storage type of every value.
    EXPECT_EQ(db.CountRows("bound b JOIN json j ON j.rowid = b.rowid",
                           "b.n IS j.n AND b.t IS j.t AND b.b IS j.b AND b.k IS j.k AND typeof(b.n) = typeof(j.n) "
                           "AND typeof(b.t) = typeof(j.t) AND typeof(b.b) = typeof(j.b) AND length(b.t) IS length(j.t) "
                           "AND CAST(b.t AS BLOB) IS CAST(j.t AS BLOB) AND b.w IS j.w AND typeof(b.w) = typeof(j.w)"),
              static_cast<int>(3 * texts.size()));
}

}  // namespace
}  // namespace pernoly
