#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Database/QDB.h"
#include "Database/QDBFileWriter.h"
#include "Database/QDBRowInserter.h"
#include "platform/MessageBox.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::SiteDatabase;

// Rows sent as JSON texts, and rows bound to SQLite's own statement on the writer's connection
// to the document file, are stored exactly as rows bound through the driver are: the same
// values, types and NULLs, whatever bytes the texts hold, texts copied or left in place, and in
// the order given, across statements of many rows and the shorter last one.
TEST(RowInserterTest, JsonAndFileRowsStoreWhatBoundRowsStore) {
    SiteDatabase site{Engine::SQLite};
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    const std::vector<std::string> texts = {
        "plain", "say \"hi\"", "back\\slash", "tab\there\nline", std::string("\x01\x1f", 2), "caf\xC3\xA9",
        "\xFF\xFE raw", "ends with \\", "", std::string("nul\0cut", 7), std::string(2000, 'w')};
    // 275 rows: the file's rows go 120 to a statement (480 markers), so two whole statements
    // and a part one.
    constexpr int kRounds = 25;
    CQDBFileWriter file(db);
    ASSERT_TRUE(file.Open(site.DocumentPath(), 30000, 2048));
    for (const char* table : {"bound", "json", "file"}) {
        const std::string form = table;
        ASSERT_TRUE(db.Execute((std::string("CREATE TABLE ") + table +
                                " (n integer, t varchar(255) NULL, b bit NOT NULL, k integer, w timestamp NULL)")
                                   .c_str()));
        CQDBRowInserter inserter(db, "test", std::string("INSERT INTO ") + table + " (n,t,b,k,w) VALUES ", "(?,?,?,7,?)",
                                 "isBT");
        if (form == "json") inserter.UseJsonRows();
        if (form == "file") inserter.UseFile(&file);
        ASSERT_TRUE(form == "file" ? file.Begin() : db.GetDatabase()->BeginTrans());
        for (int round = 0; round < kRounds; ++round) {
            for (size_t i = 0; i < texts.size(); ++i) {
                int32_t n = static_cast<int32_t>(round * 100 + i) - 5;
                const std::string& text = texts[i];
                // Every other round the texts go in place (a view of the caller's text), the
                // others as copies of a text that is gone before the rows are written.
                const bool view = form != "bound" && round % 2 == 1;
                const std::string copied = round % 2 == 1 ? text : text + "#" + std::to_string(round);
                inserter.Int(i == 3 ? nullptr : &n);
                if (view)
                    inserter.TextView(i == 8 ? nullptr : text.c_str());
                else
                    inserter.Text(i == 8 ? nullptr : &copied);
                inserter.Bit(i % 2 == 0);
                SQL_TIMESTAMP_STRUCT when{2026, 12, 19, 13, 52, static_cast<SQLUSMALLINT>(i), 0};
                if (i == 1) when.fraction = 250000000;  // a quarter second
                inserter.Time(i == 2 ? nullptr : &when);
                inserter.EndRow();
            }
        }
        ASSERT_TRUE(inserter.Flush());
        ASSERT_TRUE(form == "file" ? file.Commit() : db.GetDatabase()->CommitTrans());
        inserter.Reset();
    }
    for (const char* table : {"json", "file"}) {
        SCOPED_TRACE(table);
        const std::string t = table;
        EXPECT_EQ(db.CountRows(table), static_cast<int>(kRounds * texts.size()));
        // Row by row, in insertion order, with the storage type of every value.
        EXPECT_EQ(db.CountRows(
                      ("bound b JOIN " + t + " j ON j.rowid = b.rowid").c_str(),
                      "b.n IS j.n AND b.t IS j.t AND b.b IS j.b AND b.k IS j.k AND typeof(b.n) = typeof(j.n) "
                      "AND typeof(b.t) = typeof(j.t) AND typeof(b.b) = typeof(j.b) AND length(b.t) IS "
                      "length(j.t) AND CAST(b.t AS BLOB) IS CAST(j.t AS BLOB) AND b.w IS j.w AND "
                      "typeof(b.w) = typeof(j.w)"),
                  static_cast<int>(kRounds * texts.size()));
    }
}

// A statement that fails on the file's own connection is reported as the driver's connections
// report one: the "SQL Failure" box with the label for the SQL, and Cancel aborts the scan
// (its abort routine runs). Once aborted, a wait for another connection's lock ends at once.
TEST(RowInserterTest, FileFailuresAreReportedAndAbortAsTheDriversAre) {
    SiteDatabase site{Engine::SQLite};
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    ASSERT_TRUE(db.Execute("CREATE TABLE once (n integer PRIMARY KEY)"));
    CQDBFileWriter file(db);
    ASSERT_TRUE(file.Open(site.DocumentPath(), 600000, 2048));
    int calls = 0;
    db.GetBaseServices()->SetAbortCallback([](void* p) { ++*static_cast<int*>(p); }, &calls);
    test::ScriptedBoxes boxes;
    boxes.Answer({IDCANCEL});
    const int32_t one = 1;
    const int32_t* args[] = {&one};
    const SqlArgs row{reinterpret_cast<const void* const*>(args), 1};
    EXPECT_TRUE(file.Execute("Inserting once", "INSERT INTO once (n) VALUES (?)", "i", row));
    EXPECT_FALSE(file.Execute("Inserting once", "INSERT INTO once (n) VALUES (?)", "i", row));
    ASSERT_EQ(boxes.Count(), 1u);
    const std::string& text = boxes.Texts()[0];
    EXPECT_NE(text.find("[Error location: QDBFileWriter/"), std::string::npos) << text;
    EXPECT_NE(text.find("SQL Failure: UNIQUE constraint failed"), std::string::npos) << text;
    EXPECT_NE(text.find("Inserting once"), std::string::npos) << text;
    EXPECT_NE(text.find("  SqlState: HY000 Native 19"), std::string::npos) << text;
    EXPECT_TRUE(db.GetBaseServices()->IsAborted());
    EXPECT_EQ(calls, 1);
    // The ODBC connection holds the write lock: the file's transaction cannot begin, and with
    // the scan aborted it does not sit out its ten-minute wait.
    ASSERT_TRUE(db.GetDatabase()->BeginTrans());
    ASSERT_TRUE(db.Execute("INSERT INTO once (n) VALUES (2)"));
    EXPECT_FALSE(file.Begin());
    ASSERT_TRUE(db.GetDatabase()->CommitTrans());
    EXPECT_EQ(boxes.Count(), 1u);  // suppressed while aborted
    db.GetBaseServices()->SetAbortCallback(nullptr, nullptr);
    db.GetBaseServices()->ClearAbort();
    EXPECT_TRUE(file.Begin());
    EXPECT_TRUE(file.Commit());
}

}  // namespace
}  // namespace pernoly
