/*
 * Runs the SQL layer against a real site database: binding parameters by letter, reading columns,
 * reporting failures, running scripts and looking up names. The ConnectoidTest cases run once for
 * each engine, on a site the base fixture opens. Most install ScriptedBoxes, which answers and
 * records the message boxes, so that a test can count how often a failure was reported. The
 * SqlReportTest cases at the end need no open database; they check the report text, the sorting of
 * failures, the parameter plan and the trace file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "Database/QDB.h"
#include "Database/QDBConnectoid.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::ScriptedBoxes;
using test::SiteDatabase;

class ConnectoidTest : public test::OpenSiteTest {
protected:
    void SetUp() override {
        OpenSiteTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the next line would use a database that did not open.
        if (HasFatalFailure()) return;
        // Empties the table so that the tests can insert rows with fixed ids such as 1, 2 and 77.
        ASSERT_TRUE(Db().ExecuteQuiet("DELETE FROM ZOL_URL_INFO"));
    }
};

TEST_P(ConnectoidTest, EveryParameterLetterRoundTripsWithNulls) {
    // Ten markers, so each format string below has ten letters, and the arguments are addresses
    // taken in the same order, except for strings, which are passed directly.
    const char* insert =
        "INSERT INTO ZOL_URL_INFO "
        "(Id,LastModified,Title,ContentLength,Good,Warning,Bad,UserHidden,HasChildren,"
        "Description) VALUES (?,?,?,?,?,?,?,?,?,?)";
    const char* select =
        "SELECT LastModified,Title,ContentLength,Good,Warning FROM ZOL_URL_INFO WHERE Id = ?";
    PlatformTime when = 1700000000;
    SQL_TIMESTAMP_STRUCT ts{};
    ASSERT_TRUE(TimeToTimestamp(when, ts));
    unsigned char one = 1, zero = 0;
    // A negative length shows that the sign survives the round trip.
    int id = 1, length = -42;
    double ignored = 2.5;
    // Lower-case letters mean the same; the 'x' binds NULL and takes its argument.
    ASSERT_TRUE(Db().Execute(insert, "iTsIbBbbbx", &id, &ts, "caf\xC3\xA9 'quoted'; --", &length, &one, &zero,
                             &zero, &zero, &zero, &ignored));
    int id2 = 2;
    // Null pointers for the time, text and integer letters store NULL, while the five flags get a
    // real 0.
    ASSERT_TRUE(Db().Execute(insert, "itsibbbbbs", &id2, nullptr, nullptr, nullptr, &zero, &zero, &zero,
                             &zero, &zero, nullptr));
    auto row = Db().Select(select, "i", &id);
    ASSERT_FALSE(row->IsEOF());
    PlatformTime t;
    std::string title;
    int32_t n;
    // Both start at the opposite of the stored value, so a getter that left its output alone would
    // be noticed.
    bool good = false, warning = true;
    EXPECT_TRUE(row->GetTime(1, t));
    EXPECT_EQ(t, when);
    EXPECT_TRUE(row->GetString(2, title));
    EXPECT_EQ(title, "caf\xC3\xA9 'quoted'; --");
    EXPECT_TRUE(row->GetInt(3, n));
    EXPECT_EQ(n, -42);
    EXPECT_TRUE(row->GetBool(4, good));
    EXPECT_TRUE(good);
    EXPECT_TRUE(row->GetBool(5, warning));
    EXPECT_FALSE(warning);
    auto nulls = Db().Select(select, "i", &id2);
    ASSERT_FALSE(nulls->IsEOF());
    // The getter returns false for NULL and still overwrites its output: t and title held the
    // first row's values until here.
    EXPECT_FALSE(nulls->GetTime(1, t));
    EXPECT_EQ(t, kInvalidTime);
    EXPECT_FALSE(nulls->GetString(2, title));
    EXPECT_EQ(title, "");
    EXPECT_TRUE(nulls->GetInt(3, n));  // NULL reads as 0
    EXPECT_EQ(n, 0);
    // Columns count from 1 and the query returns five, so 0 and 6 are both out of range and give
    // false.
    EXPECT_FALSE(nulls->GetInt(0, n));
    EXPECT_FALSE(nulls->GetInt(6, n));
    // A double parameter and a double column read through GetInt are truncated toward zero.
    double d = -7.9;
    auto dbl = Db().Select("SELECT CAST(? AS DOUBLE PRECISION)", "d", &d);
    ASSERT_FALSE(dbl->IsEOF());
    double back = 0;
    EXPECT_TRUE(dbl->GetDouble(1, back));
    EXPECT_DOUBLE_EQ(back, -7.9);
    // The query runs again so that GetInt reads a column that GetDouble has not already fetched.
    dbl = Db().Select("SELECT CAST(? AS DOUBLE PRECISION)", "d", &d);
    EXPECT_TRUE(dbl->GetInt(1, n));
    EXPECT_EQ(n, -7);
    // Null pointers of the bit and double letters bind NULL too.
    auto nullBit =
        Db().Select("SELECT CAST(? AS INTEGER), CAST(? AS DOUBLE PRECISION)", "bd", nullptr, nullptr);
    ASSERT_FALSE(nullBit->IsEOF());
    bool flag = true;
    EXPECT_FALSE(nullBit->GetBool(1, flag));
    EXPECT_FALSE(nullBit->GetDouble(2, back));
    // An update that changes no row is a success.
    int missing = 999;
    EXPECT_TRUE(Db().Execute("UPDATE ZOL_URL_INFO SET Good = 1 WHERE Id = ?", "i", &missing));
}

TEST_P(ConnectoidTest, FailureIsReportedWithSqlStateAndNativeCodeOnce) {
    ScriptedBoxes boxes;
    EXPECT_FALSE(Db().Execute("INSERT INTO ZOL_NO_SUCH_TABLE (a) VALUES (1)"));
    ASSERT_EQ(boxes.Count(), 1u);  // a failed prepare is not executed and reported again
    const std::string& text = boxes.Texts()[0];
    // Only the parts both engines share are checked, since the driver's message differs between
    // them.
    EXPECT_NE(text.find("[Error location: QDBConnectoid/"), std::string::npos) << text;
    EXPECT_NE(text.find("SQL Failure: "), std::string::npos);
    EXPECT_NE(text.find("ZOL_NO_SUCH_TABLE"), std::string::npos);
    EXPECT_NE(text.find("  SqlState: "), std::string::npos);
    EXPECT_NE(text.find(" Native "), std::string::npos);
    // Two blanks between the label and Native would mean an empty state, as in the report without
    // records further down.
    EXPECT_EQ(text.find("SqlState:  Native"), std::string::npos) << "an SQLSTATE is shown";
    // A failed Select still returns a set that can be used: it is at its end, and the failure adds
    // one box to the earlier one.
    auto set = Db().Select("SELECT nothing FROM ZOL_NO_SUCH_TABLE");
    EXPECT_TRUE(set->IsEOF());
    EXPECT_EQ(boxes.Count(), 2u);
}

TEST_P(ConnectoidTest, CancelAbortsAndLaterFailuresAreSilentUntilCleared) {
    ScriptedBoxes boxes;
    // Queues the answer for the next box, so the failure below is met with Cancel.
    boxes.Answer({IDCANCEL});
    // Without an abort routine the cancel abandons the command.
    EXPECT_THROW(Db().Execute("DELETE FROM ZOL_NO_SUCH_TABLE"), CUserException);
    EXPECT_TRUE(Db().GetBaseServices()->IsAborted());
    // The abort flag is still set, so this failure returns false without a box and without
    // throwing.
    EXPECT_FALSE(Db().Execute("DELETE FROM ZOL_NO_SUCH_TABLE"));
    EXPECT_EQ(boxes.Count(), 1u);
    Db().GetBaseServices()->ClearAbort();
    int calls = 0;
    // With a callback set, Cancel calls it and Execute returns false instead of throwing. The
    // counter is passed through the void pointer because a plain function pointer cannot carry a
    // capture.
    Db().GetBaseServices()->SetAbortCallback([](void* p) { ++*static_cast<int*>(p); }, &calls);
    boxes.Answer({IDCANCEL});
    EXPECT_FALSE(Db().Execute("DELETE FROM ZOL_NO_SUCH_TABLE"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(boxes.Count(), 2u);
    // The callback points at the local counter, so it is removed before that goes out of scope.
    Db().GetBaseServices()->SetAbortCallback(nullptr, nullptr);
    Db().GetBaseServices()->ClearAbort();
}

TEST_P(ConnectoidTest, ScheduledRunAbortsWithoutABox) {
    ScriptedBoxes boxes;
    int calls = 0;
    Db().GetBaseServices()->SetAbortCallback([](void* p) { ++*static_cast<int*>(p); }, &calls);
    // In a scheduled run a failure goes straight to the abort callback, with no box shown. The
    // flag is global and is put back right after the call.
    RunState().scheduledRun = 1;
    EXPECT_FALSE(Db().Execute("DELETE FROM ZOL_NO_SUCH_TABLE"));
    RunState().scheduledRun = 0;
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(calls, 1);
    Db().GetBaseServices()->SetAbortCallback(nullptr, nullptr);
}

TEST_P(ConnectoidTest, WrongThreadIsLoggedAndCountedAndStillRuns) {
    ScriptedBoxes boxes;
    std::vector<std::string> logged;
    // The sink refers to the local vector and is therefore taken out again before the test ends.
    SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
    // The counter is not reset between tests, so only its increase is checked.
    uint32_t before = WrongThreadCount();
    bool ok = false;
    int id = 77;
    unsigned char zero = 0;
    std::thread other([&] {
        ok = Db().Execute(
            "INSERT INTO ZOL_URL_INFO (Id,Good,Warning,Bad,UserHidden,HasChildren) VALUES (?,?,?,?,?,?)",
            "ibbbbb", &id, &zero, &zero, &zero, &zero, &zero);
    });
    // The join has to come before ok and logged are read, as the other thread writes both.
    other.join();
    SetLogSink(nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(WrongThreadCount(), before + 1);
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("DoSql: Wrong thread in database access"), std::string::npos);
    EXPECT_EQ(Db().CountRows("ZOL_URL_INFO", "Id = 77"), 1);
}

TEST_P(ConnectoidTest, NameLookupsCutEmptyAndCaseRules) {
    ScriptedBoxes boxes;
    // An empty name gives id 0 and, as the count at the end shows, no box.
    EXPECT_EQ(Db().GetSchemeId(""), 0);
    EXPECT_EQ(Db().GetAuthorId(""), 0);
    // The lookup drops everything from the semicolon on and ignores case, so both texts lead to
    // one row. In " ; x" nothing but a blank is left before the semicolon, which counts as empty.
    EXPECT_EQ(Db().GetMimeId("Text/HTML; charset=UTF-8"), Db().GetMimeId("text/html"));
    EXPECT_EQ(Db().GetMimeId("text/html"), 1);
    EXPECT_EQ(Db().GetMimeId(" ; x"), 0);
    // A type without a slash is stored whole as the major part, with an empty minor part.
    int32_t major = Db().GetMimeId("application");
    ASSERT_NE(major, 0);
    auto row = Db().Select("SELECT Major, Minor FROM ZOL_MIME WHERE Id = ?", "i", &major);
    std::string a, b;
    row->GetString(1, a);
    row->GetString(2, b);
    EXPECT_EQ(a, "application");
    EXPECT_EQ(b, "");
    // 300 bytes are cut at 251 without splitting the two-byte character that straddles it.
    std::string author = std::string(250, 'a') + "\xC3\xA9" + std::string(48, 'b');
    int32_t authorId = Db().GetAuthorId(author);
    ASSERT_NE(authorId, 0);
    auto stored = Db().Select("SELECT Name FROM ZOL_AUTHOR WHERE Id = ?", "i", &authorId);
    std::string name;
    stored->GetString(1, name);
    EXPECT_EQ(name, std::string(250, 'a'));
    // The full text finds the shortened row again, so a lookup must cut its text just as the
    // insert does; otherwise each call would add a row.
    EXPECT_EQ(Db().GetAuthorId(author), authorId);
    // Messages are told apart by text alone: the same text with code 500 gives the id made for
    // 404.
    int32_t message = Db().GetMessageId("Not Found", 404);
    EXPECT_EQ(Db().GetMessageId("Not Found", 500), message);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_P(ConnectoidTest, ScriptsRunPieceByPieceAndStopAtTheFirstFailure) {
    ScriptedBoxes boxes;
    // The pieces are the CREATE, the nothing between the two semicolons, the two blanks, and the
    // INSERT, which has no closing semicolon.
    const char* script = "CREATE TABLE ZOL_T1 (a $I NULL, b $S NULL);;  ;INSERT INTO ZOL_T1 (a) VALUES (1)";
    const char* cursor = script;
    int run = 0;
    while (*cursor) {
        // Each call runs one piece and moves the cursor past it; the loop ends when the cursor
        // reaches the terminating NUL.
        ASSERT_TRUE(Db().RunScript(cursor, false));
        ++run;
    }
    EXPECT_EQ(run, 4);  // two statements and two empty pieces
    EXPECT_EQ(Db().CountRows("ZOL_T1"), 1);
    test::WriteFile(site.Folder().File("s.sql"),
                    "INSERT INTO ZOL_NONE (a) VALUES (1);INSERT INTO ZOL_T1 (a) VALUES (2)");
    // The first statement names a table that does not exist, so the second is not run and the
    // count below stays 1.
    EXPECT_FALSE(Db().RunScriptFile(site.Folder().File("s.sql"), true));
    EXPECT_EQ(Db().CountRows("ZOL_T1"), 1);
    EXPECT_FALSE(Db().RunScriptFile(site.Folder().File("missing.sql"), true));
    Db().ExecuteQuiet("DROP TABLE ZOL_T1");
    EXPECT_EQ(Db().ExpandTypeMacros("$S$T"),
              Db().GetBaseServices()->Type(kTypeText).ddl + Db().GetBaseServices()->Type(kTypeTime).ddl);
}

TEST_P(ConnectoidTest, PreparedStatementReopensAndBindsColumns) {
    CSqlStatement select(&Db());
    ASSERT_TRUE(select.Prepare("SELECT Id, Name FROM ZOL_SCHEME WHERE Id <= ? ORDER BY Id"));
    int limit = 2;
    // Bound once for both passes: OpenSet runs the prepared statement again with the same
    // parameter.
    ASSERT_TRUE(select.Bind("i", &limit));
    std::vector<std::string> names;
    for (int pass = 0; pass < 2; ++pass) {
        select.OpenSet();
        // OpenSet already stands on the first row, so the end is tested before the first MoveNext.
        for (; !select.IsEOF(); select.MoveNext()) {
            std::string name;
            EXPECT_TRUE(select.GetString(2, name));
            names.push_back(name);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"http", "https", "http", "https"}));
    SQLINTEGER id = 0;
    SQLLEN idLength = 0;
    char name[32] = {0};
    // The integer letter takes a variable and a length indicator, the text letter a buffer and its
    // size. The next OpenSet fills them with the first row, without a getter call.
    select.BindColumns("Is", &id, &idLength, name, static_cast<int>(sizeof name));
    select.OpenSet();
    ASSERT_FALSE(select.IsEOF());
    EXPECT_EQ(id, 1);
    EXPECT_STREQ(name, "http");
    select.CloseCursor();
    EXPECT_TRUE(select.IsEOF());
}

TEST_P(ConnectoidTest, OptionParametersStoreNullAndReplace) {
    // Values go in by pointer so that nullptr can store NULL, which is different from an empty
    // text.
    std::string v1 = "first", v2 = "second";
    EXPECT_TRUE(Db().SetParameter("Sec", "Key", &v1));
    EXPECT_TRUE(Db().SetParameter("Sec", "Key", &v2));
    // The second call replaced the value in place; a plain insert would have left two rows.
    EXPECT_EQ(Db().CountRows("ZOL_OPT_PARAMETER_203", "ZOL_Section = 'Sec'"), 1);
    EXPECT_EQ(Db().GetParameter("Sec", "Key", "d"), "second");
    EXPECT_TRUE(Db().SetParameter("Sec", "Null", nullptr));
    // The stored NULL reads like a missing key, so the default comes back.
    EXPECT_EQ(Db().GetParameter("Sec", "Null", "d"), "d");
    EXPECT_TRUE(Db().SetParameterInt("Sec", "N", -12));
    EXPECT_EQ(Db().GetParameterInt("Sec", "N", 0), -12);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectoidTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

TEST(SqlReportTest, FormatsLocationRecordsWrappingAndLastState) {
    std::vector<SqlDiagnostic> records = {{"S0001", 1, "first text"}, {"42S02", 19, "second text"}};
    std::string sql = "SELECT aaaaaaaaaa, bbbbbbbbbb, cccccccccc, dddddddddd FROM ZOL_TABLE WHERE x = 1";
    // The path is reduced to the file name without its extension, the record texts are joined by
    // line breaks, and state and native code come from the last record. The statement breaks at a
    // blank: its first line has 42 characters, and the next word would have made it 53.
    std::string text = FormatSqlFailure("/src/Database/QDBConnectoid.cpp", 140, records, sql.c_str());
    EXPECT_EQ(text,
              "[Error location: QDBConnectoid/140]\nSQL Failure: first text\nsecond text\n"
              "\nSELECT aaaaaaaaaa, bbbbbbbbbb, cccccccccc,\ndddddddddd FROM ZOL_TABLE WHERE x = 1\n"
              "  SqlState: 42S02 Native 19\n");
    // Backslashes separate folders too. Without records the state is empty and the code 0, and a
    // null statement leaves out its block.
    EXPECT_EQ(FormatSqlFailure("C:\\x\\QODBC", 500, {}, nullptr),
              "[Error location: QODBC/500]\nSQL Failure: \n  SqlState:  Native 0\n");
}

// What a failure's records say of it: a lost connection (never worth a retry), a failure that may
// pass a moment later, or neither. The texts are those psqlODBC and the SQLite driver report.
TEST(SqlReportTest, FailuresAreToldLostConnectionsFromTransientOnes) {
    // HY000 occurs with both outcomes, locked being transient and a full disk not, so the state
    // alone cannot decide. S1000 likewise counts as lost here because of what its text says.
    const struct {
        SqlDiagnostic record;
        bool lost, transient;
    } cases[] = {
        {{"08S01", 35, "The connection has been lost"}, true, false},
        {{"08S01", 35, "SQLExecute unable due to the connection lost"}, true, false},
        {{"08001", 101, "connection to server at \"127.0.0.1\", port 5432 failed: Connection refused"},
         true,
         false},
        {{"S1000", 1,
          "FATAL:  terminating connection due to administrator command\nserver closed the connection "
          "unexpectedly"},
         true,
         false},
        {{"40001", 7, "could not serialize access due to concurrent update"}, false, true},
        {{"40P01", 7, "deadlock detected"}, false, true},
        {{"HY000", 5, "database is locked"}, false, true},
        {{"23505", 7, "duplicate key value violates unique constraint"}, false, false},
        {{"HY000", 13, "database or disk is full"}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLostConnection({c.record}), c.lost) << c.record.text;
        EXPECT_EQ(IsTransientFailure({c.record}), c.transient) << c.record.text;
    }
    // One lost record among others makes the failure a lost connection, never a retry.
    const std::vector<SqlDiagnostic> both = {{"40001", 7, "could not serialize access"},
                                             {"08S01", 35, "lost"}};
    EXPECT_TRUE(IsLostConnection(both));
    EXPECT_FALSE(IsTransientFailure(both));
}

TEST(SqlReportTest, ParameterPlanSkipsMarkersForDash) {
    // The dash uses up marker 2 but no argument, so the letter after it is marker 3 and reads
    // argument 1. Letters come back in upper case.
    auto plan = PlanParameters("i-s");
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].number, 1);
    EXPECT_EQ(plan[0].argument, 0);
    EXPECT_EQ(plan[1].letter, '-');
    EXPECT_EQ(plan[1].argument, -1);
    EXPECT_EQ(plan[2].number, 3);
    EXPECT_EQ(plan[2].argument, 1);
    EXPECT_EQ(plan[2].letter, 'S');
}

TEST(SqlReportTest, TraceIsWrittenOnlyWhenTheFileExists) {
    test::TempDir folder;
    RunState().programFolder = folder.Path();
    {
        // The inner scopes end each CQDB before the file is looked at, so the trace has been
        // closed by the time it is read.
        CQDB db;
        db.OpenTrace();
        EXPECT_FALSE(db.HasTrace());
    }
    EXPECT_FALSE(std::filesystem::exists(folder.File("trace.sql")));
    test::WriteFile(folder.File("trace.sql"), "old contents that are overwritten\n");
    {
        CQDB db;
        db.OpenTrace();
        ASSERT_TRUE(db.HasTrace());
        db.Trace("-- line %d", 1);
    }
    EXPECT_EQ(test::ReadFile(folder.File("trace.sql")), "-- line 1\n");
    // The folder lasts only as long as this test, so the global path to it is cleared.
    RunState().programFolder.clear();
}

}  // namespace
}  // namespace pernoly
