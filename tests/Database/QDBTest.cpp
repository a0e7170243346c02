/*
 * Creates, closes, reopens, locks and compacts whole site databases and checks what each step
 * leaves behind: files, seed rows, id marks, busy flags, log lines and rescan copies. A test
 * typically brings a SiteDatabase into some state, closes or detaches it, and opens the same
 * database through a second object. A database has one user at a time, so the order of these
 * closes and opens decides whether an opening succeeds or is refused. Refusals and questions are
 * read from ScriptedBoxes, or from the log sink when nobody could answer a box. SQLite documents
 * are reached by path or by connect string, PostgreSQL ones by connect string.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "Database/QDB.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBInfoUpdater.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::ScriptedBoxes;
using test::SiteDatabase;

// A file that cannot be examined, such as a missing log, gives -1, so it takes one byte off a sum
// instead of stopping the test.
off_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(DocumentTest, CreateReplacesAnOldFileWithItsCompanionsAndSeeds) {
    SiteDatabase site(Engine::SQLite);
    test::WriteFile(site.DocumentPath(), "not a database");
    // SQLite finds a database's log and shared index by these names beside the main file, so
    // leftovers of the old file would be paired with the new one.
    test::WriteFile(site.DocumentPath() + "-wal", "stale log");
    test::WriteFile(site.DocumentPath() + "-shm", "stale index");
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    EXPECT_TRUE(db.IsConnected());
    EXPECT_EQ(db.CountRows("ZOL_URL_INFO"), 0);
    // The schemes and MIME types are rows that creation itself puts in, while the scan tables
    // start empty.
    EXPECT_EQ(db.CountRows("ZOL_SCHEME"), 6);
    EXPECT_EQ(db.CountRows("ZOL_MIME"), 5);
    EXPECT_TRUE(db.IsFileDatabase());
    EXPECT_TRUE(db.GetBaseServices()->IdServer()->IsRunning());
    EXPECT_TRUE(db.GetBaseServices()->InfoUpdater()->IsRunning());
    // Every other connection opens with the shared string (the driver's completed one would fail).
    CQDBConnectoid second(db.GetBaseServices());
    second.Init();
    ASSERT_TRUE(second.Attach());
    // The row goes in through the second connection and is counted through the first, which shows
    // that both work on the same database.
    EXPECT_TRUE(
        second.Execute("INSERT INTO ZOL_OPT_ENUMERATE_HTTP (Canonical) VALUES ('http://a.example/')"));
    EXPECT_EQ(db.CountRows("ZOL_OPT_ENUMERATE_HTTP"), 1);
}

TEST(DocumentTest, MissingFileAndUnusablePathsAreRefusedClearly) {
    SiteDatabase site(Engine::SQLite);
    ScriptedBoxes boxes;
    CQDB db;
    // With false a missing file is an error and must not be created. The site itself is never
    // opened in this test; it only lends its folder and path.
    EXPECT_FALSE(db.Open(site.DocumentPath(), false));
    EXPECT_FALSE(std::filesystem::exists(site.DocumentPath()));
    EXPECT_TRUE(boxes.Saw("does not exist"));
    // Semicolons separate the entries of a connect string, so a path containing one is refused
    // even when creation is asked for.
    EXPECT_FALSE(db.Open(site.Folder().File("a;b.qdb"), true));
    EXPECT_TRUE(boxes.Saw("semicolon"));
    EXPECT_FALSE(db.IsConnected());
    db.Close();  // closing what never opened does nothing
}

TEST(DocumentTest, AFileOfAnotherKindIsReportedNotRegenerated) {
    SiteDatabase site(Engine::SQLite);
    std::string junk(8192, 'J');
    test::WriteFile(site.DocumentPath(), junk);
    ScriptedBoxes boxes;
    CQDB db;
    EXPECT_FALSE(db.Open(site.DocumentPath(), false));
    // The failure text may be built when no box was shown at all, so the count is tested before
    // the first text is taken.
    EXPECT_TRUE(boxes.Saw("not a database")) << (boxes.Count() ? boxes.Texts()[0] : "");
    EXPECT_FALSE(boxes.Saw("regenerated"));
    // The refused file must keep its content byte for byte, since it may belong to another
    // program.
    EXPECT_EQ(test::ReadFile(site.DocumentPath()), junk);
}

TEST(DocumentTest, SecondProgramOnTheSameDocumentIsRefused) {
    SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    ScriptedBoxes boxes;
    // Both objects live in this one process, so the lock has to hold between two objects and not
    // just between two programs.
    CQDB other;
    EXPECT_FALSE(other.Open(site.DocumentPath(), false));
    EXPECT_TRUE(boxes.Saw("in use by another Pernoly program"));
    // Closing gives up the lock, and the object that was just refused can then open the same
    // document.
    site.Db().Close();
    EXPECT_TRUE(other.Open(site.DocumentPath(), false));
}

TEST(DocumentTest, MarksLoadSaveAndSurviveClearingThePreviousScan) {
    SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    // These calls hand out the first ids and so raise the marks that are checked after the
    // reopening. The URL alone accounts for one URL and two directories, the root and a.
    ASSERT_NE(db.GetUrlId("http://example.com/a/b.html"), 0);
    ASSERT_NE(db.GetKeyId("phrase"), 0);
    ASSERT_NE(db.GetAuthorId("someone"), 0);
    ASSERT_NE(db.GetMessageId("Not Found", 404), 0);
    db.Close();
    // A Select on a closed database still returns a set, only an empty one, so the caller may ask
    // it for IsEOF without a null check.
    auto marks = db.Select("SELECT INT1 FROM ZOL_REPOSITORY WHERE TYPE_ID = 1 AND ENTRY_ID = 1");
    EXPECT_TRUE(marks->IsEOF());  // closed: nothing runs
    ASSERT_TRUE(site.Reopen());
    CQDB& again = site.Db();
    CQDBBaseServices* s = again.GetBaseServices();
    EXPECT_EQ(s->Mark(kMarkUrl), 1);
    EXPECT_EQ(s->Mark(kMarkDirectory), 2);
    EXPECT_EQ(s->Mark(kMarkScheme), 6);
    // The stored row is read directly as well: entry 8 holds the same 2 that Mark gives for
    // directories.
    auto saved = again.Select("SELECT INT1 FROM ZOL_REPOSITORY WHERE TYPE_ID = 1 AND ENTRY_ID = 8");
    int32_t v = 0;
    ASSERT_FALSE(saved->IsEOF());
    saved->GetInt(1, v);
    EXPECT_EQ(v, 2);
    // Clearing sets the marks of the scan's own ids back to 0 but keeps those of schemes and MIME
    // types, whose seed rows stay in their tables. If those two were reset as well, new ids would
    // collide with the seeds.
    again.ClearPreviousScan();
    for (HighWaterMark m : {kMarkUrl, kMarkKeyPhrase, kMarkMessage, kMarkAuthor, kMarkDomain, kMarkDirectory})
        EXPECT_EQ(s->Mark(m), 0) << m;
    EXPECT_EQ(s->Mark(kMarkScheme), 6);
    EXPECT_EQ(s->Mark(kMarkMime), 5);
    EXPECT_EQ(again.CountRows("ZOL_SCHEME"), 6);
    EXPECT_EQ(again.GetUrlId("http://example.com/new.html"), 1);  // both servers answer again
}

TEST(DocumentTest, CompactKeepsRowsShrinksTheFileAndRestartsTheServers) {
    SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    // One transaction holds all 3000 inserts, which spares a commit for each row.
    ASSERT_TRUE(db.BeginTrans());
    std::string big(200, 'x');
    for (int i = 0; i < 3000; ++i) {
        std::string text = big + std::to_string(i);
        db.Execute("INSERT INTO ZOL_URL_META (Id,Name,Content) VALUES (?,?,?)", "iss", &i, "n", text.c_str());
    }
    ASSERT_TRUE(db.CommitTrans());
    // Ids 0 to 9 remain. SQLite keeps the freed pages inside the file, so about 600,000 bytes of
    // deleted text still take up room until the file is compacted.
    db.Execute("DELETE FROM ZOL_URL_META WHERE Id >= 10");
    db.Close();
    ASSERT_TRUE(site.Reopen());
    // Recent changes may still be in the log and not yet in the main file, so both count towards
    // the size before.
    off_t before = FileSize(site.DocumentPath()) + FileSize(site.DocumentPath() + "-wal");
    ASSERT_TRUE(site.Db().Compact());
    // The document is closed before it is measured, so the size is not taken while the connections
    // are still at work on the file.
    site.Db().Close();
    off_t after = FileSize(site.DocumentPath());
    EXPECT_LT(after, before / 2);
    ASSERT_TRUE(site.Reopen());
    EXPECT_EQ(site.Db().CountRows("ZOL_URL_META"), 10);
    EXPECT_TRUE(site.Db().Compact());
    // An id can be handed out right after the compacting, without a reopening, so the id server
    // must be running again.
    EXPECT_NE(site.Db().GetUrlId("http://example.com/"), 0);
}

// A length of 0 states no limit and gives the full 255. A smaller limit such as 100 is kept, and
// 300 is cut down to 255.
TEST(DocumentTest, MaximumTextLengthRule) {
    EXPECT_EQ(MaxTextFromLiteralLength(0), 255);
    EXPECT_EQ(MaxTextFromLiteralLength(100), 100);
    EXPECT_EQ(MaxTextFromLiteralLength(300), 255);
}

TEST(SqliteDataSourceTest, TheShippedSectionServesAnSqliteDataSource) {
    SiteDatabase site(Engine::SQLite);
    ScriptedBoxes boxes;
    CQODBC db;
    // No file exists yet, and the connect string made with true lets this opening create it. The
    // second opening passes false because the file is there by then.
    ASSERT_TRUE(db.OpenDSN(DocumentConnectString(site.DocumentPath(), true), false));
    // The text after the check is evaluated only when the check fails, and then there is at least
    // one box to take it from.
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];  // no untested-product note, no question
    EXPECT_EQ(db.GetBaseServices()->IniSection(), "SQLite-3");
    EXPECT_EQ(db.GetBaseServices()->Syntax(), kSyntaxAccess);
    EXPECT_EQ(db.GetBaseServices()->Type(kTypeText).ddl, "varchar(255) COLLATE NOCASE");
    EXPECT_EQ(db.GetMimeId("text/html"), 1);
    db.Close();
    CQODBC again;
    ASSERT_TRUE(again.OpenDSN(DocumentConnectString(site.DocumentPath(), false), false));
    EXPECT_EQ(boxes.Count(), 0u);
}

// A document reached through a connect string takes the document's own lock, both ways round.
TEST(SqliteDataSourceTest, ADocumentFileHasOneUserWhicheverWayItIsOpened) {
    SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    // The path put into a connect string must come out unchanged, because the lock is tied to the
    // document file. A string that names no such file gives an empty result.
    EXPECT_EQ(DocumentFileOfConnectString(DocumentConnectString(site.DocumentPath(), false)),
              site.DocumentPath());
    EXPECT_EQ(DocumentFileOfConnectString("DSN=pg;Database=site"), "");
    {
        ScriptedBoxes boxes;
        CQODBC second;
        EXPECT_FALSE(second.OpenDSN(DocumentConnectString(site.DocumentPath(), false), true));
        EXPECT_TRUE(boxes.Saw("is in use by another Pernoly program"));
    }
    // The document has to be closed first, or the data source would meet the same refusal as
    // above.
    site.Close();
    CQODBC source;
    ASSERT_TRUE(source.OpenDSN(DocumentConnectString(site.DocumentPath(), false), false));
    {
        ScriptedBoxes boxes;
        CQDB document;
        EXPECT_FALSE(document.Open(site.DocumentPath(), false));
        EXPECT_TRUE(boxes.Saw("is in use by another Pernoly program"));
    }
    source.Close();
    CQDB document;
    EXPECT_TRUE(document.Open(site.DocumentPath(), false));
}

// A document moved away after it was opened, or replaced by another file, gets no rescan copy
// at the path it was opened at, and nothing is made there.
TEST(SqliteDataSourceTest, ADocumentMovedAwayOrReplacedGetsNoRescanCopy) {
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "moved away");
        SiteDatabase site(Engine::SQLite);
        ASSERT_TRUE(site.Open());
        const std::string path = site.DocumentPath(), moved = path + ".moved";
        // An open file follows its rename, so the connections keep working on the moved document
        // while the old path names nothing, or in the second pass a different file.
        ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
        // The temporary stream is closed at the end of this statement, so the other file is
        // complete on disk before the copy is attempted.
        if (replaced) std::ofstream(path) << "another program's file";
        EXPECT_FALSE(site.Db().KeepCopyForRescan());
        EXPECT_FALSE(FileExists(path + ".before-rescan"));
        // The path exists afterwards only where the test itself put a file there; in the other
        // pass nothing may have been created.
        EXPECT_EQ(FileExists(path), replaced);
        site.Close();
        // The moved document's log stays, should it come back.
        if (replaced) {
            // Another file now has the document's name, and a log left beside it could be taken
            // for that file's own.
            EXPECT_FALSE(FileExists(path + "-wal")) << "the log was left beside the other file";
        }
    }
}

// Documents and SQLite data sources run on the project's SQLite: the driver the manager loads
// binds to the library beside the programs, never to the system's older one (which has the
// WAL-reset race), and their connections report a release without the race.
TEST(SqliteDataSourceTest, EveryConnectionRunsOnTheProjectsSqlite) {
    SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    CQODBC source;
    ASSERT_TRUE(source.OpenDSN(DocumentConnectString(site.Folder().File("source.qdb"), true), false));
    // One database was opened by path and the other by connect string, so both ways in are
    // covered. The cast gives the two list elements the same pointer type, which the loop needs.
    for (CQDB* db : {&site.Db(), static_cast<CQDB*>(&source)}) {
        EXPECT_TRUE(db->GetBaseServices()->IsSqliteEngine());
        auto set = db->Select("select sqlite_version()");
        std::string release;
        ASSERT_FALSE(set->IsEOF());
        set->GetString(1, release);
        EXPECT_GE(CompareVersions(release, "3.51.3"), 0) << release;
    }
    const std::set<std::string> mapped = test::MappedSqliteLibraries("self");
    // Comparing whole sets also fails when a second SQLite library is loaded beside the expected
    // one.
    EXPECT_EQ(mapped, std::set<std::string>{test::ProjectSqliteLibrary()});
    std::ifstream maps("/proc/self/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    // Without the driver in memory the comparison above would say nothing about which library the
    // driver binds to.
    EXPECT_NE(all.find("/libsqlite3odbc"), std::string::npos) << "the driver was not loaded";
}

class DataSourceTest : public testing::Test {
protected:
    void SetUp() override {
        REQUIRE_ENGINE(Engine::PostgreSQL);
        ASSERT_TRUE(site.Open());
    }
    // The cast is not checked at run time. It holds because this fixture's site is a PostgreSQL
    // one, which is opened as a CQODBC.
    CQODBC& Odbc() { return static_cast<CQODBC&>(site.Db()); }
    SiteDatabase site{Engine::PostgreSQL};
};

// Each switch is added only if the string does not set it already, whatever the case of its name,
// and a missing closing semicolon is supplied first. So "commlog=1" stays and only Debug=0
// follows. A string with B2 and B3 gets neither addition, and strings for SQLite or for an unknown
// source come back unchanged.
TEST(DriverLogsTest, PsqlOdbcLogsAreOffUnlessTheConnectStringNamesThem) {
    const struct {
        std::string connect;
        std::string opened;
    } cases[] = {
        {"Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so;Servername=h;",
         "Driver=/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so;Servername=h;CommLog=0;Debug=0;"},
        {"Driver=/x/psqlodbcw.so;Database=d", "Driver=/x/psqlodbcw.so;Database=d;CommLog=0;Debug=0;"},
        {"Driver=/x/psqlodbca.so;commlog=1;", "Driver=/x/psqlodbca.so;commlog=1;Debug=0;"},
        {"Driver=/x/psqlodbca.so;B2=1;B3=1;", "Driver=/x/psqlodbca.so;B2=1;B3=1;"},
        {DocumentConnectString("/tmp/a.qdb", false), DocumentConnectString("/tmp/a.qdb", false)},
        {"DSN=no-such-source-here;", "DSN=no-such-source-here;"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithDriverLogsOff(c.connect), c.opened) << c.connect;
}

TEST_F(DataSourceTest, AConnectionLeavesNoDriverLogBehind) {
    namespace fs = std::filesystem;
    // Only log files whose names contain this process's id count, so files that other programs
    // left in the folder do not fail the test.
    const std::string pid = std::to_string(getpid());
    site.Db().Close();
    {
        CQODBC reader;
        ASSERT_TRUE(reader.OpenDSN(site.ConnectString(), false));
    }
    for (const auto& entry : fs::directory_iterator("/tmp")) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE((name.rfind("psqlodbc_", 0) == 0 || name.rfind("mylog_", 0) == 0) &&
                     name.find(pid) != std::string::npos)
            << name;
    }
}

TEST_F(DataSourceTest, BusyFlagIsSetAskedAboutAndClearedOnClose) {
    EXPECT_FALSE(Odbc().IsFileDatabase());
    EXPECT_EQ(Odbc().GetBusyFlag(), 1);
    EXPECT_EQ(Odbc().DbmsName(), "PostgreSQL");
    {
        // Its holder runs on this machine: refused without a question, naming the holder.
        ScriptedBoxes boxes;
        // The site still holds the database, and its holder is this very process, so the program
        // named in the flag is certainly running.
        CQODBC second;
        EXPECT_FALSE(second.OpenDSN(site.ConnectString(), false));
        EXPECT_TRUE(boxes.Saw("is in use by another Pernoly program (host=")) << boxes.Texts()[0];
        EXPECT_FALSE(boxes.Saw("Database is busy."));
    }
    site.Db().Close();
    CQODBC reader;
    ScriptedBoxes boxes;
    // The orderly close cleared the flag, so this opening asks nothing and sets the flag for
    // itself.
    ASSERT_TRUE(reader.OpenDSN(site.ConnectString(), false));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(reader.GetBusyFlag(), 1);
    reader.Close();
    // A flag left by a program that no longer runs is taken over, with a log line.
    CQODBC writer;
    ASSERT_TRUE(writer.OpenDSN(site.ConnectString(), false));
    // The text has the form of a real flag, with this machine's name but a process id taken to be
    // unused. The buffer starts zeroed and its last byte is never offered to gethostname, so the
    // name is terminated even if it was cut short.
    std::string dead = "1 host=" + [] {
        char h[256] = {0};
        gethostname(h, sizeof h - 1);
        return std::string(h);
    }() + " pid=999999 since=1";
    writer.SetParameter("Statistics", "BusyFlag", &dead);
    // Detaching comes before closing, so the close has no connection through which it could clear
    // the planted flag.
    writer.Detach();  // as a crash leaves it
    writer.Close();   // the servers go even without the connection
    EXPECT_EQ(writer.GetBaseServices()->IdServer(), nullptr);
    std::vector<std::string> logged;
    SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
    CQODBC next;
    EXPECT_TRUE(next.OpenDSN(site.ConnectString(), false));
    SetLogSink(nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
    bool takenOver = false;
    for (const auto& l : logged) takenOver = takenOver || l.find("taken over") != std::string::npos;
    EXPECT_TRUE(takenOver);
}

// A flag of another machine may be a crash's: a person is asked, a program alone is refused.
TEST_F(DataSourceTest, ForeignBusyFlagIsAskedAboutOnlyWhenSomeoneCanAnswer) {
    // The host differs from this machine, so the process id cannot be looked up here, and the time
    // is the present one.
    std::string foreign = "1 host=elsewhere.example pid=42 since=" + std::to_string(CurrentTime());
    Odbc().SetParameter("Statistics", "BusyFlag", &foreign);
    Odbc().Detach();
    Odbc().Close();
    {
        ScriptedBoxes boxes;
        // Cancel answers the question, which makes the opening fail and leaves the foreign flag in
        // place for the second half of the test.
        boxes.Answer({IDCANCEL});
        CQODBC asked;
        EXPECT_FALSE(asked.OpenDSN(site.ConnectString(), false));
        EXPECT_TRUE(boxes.Saw("Database is busy."));
    }
    std::vector<std::string> logged;
    SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
    // The scripted boxes went away with the block above, so no one can answer now. The opening has
    // to refuse by itself and name the holder in the log.
    CQODBC alone;
    EXPECT_FALSE(alone.OpenDSN(site.ConnectString(), false));
    SetLogSink(nullptr);
    bool named = false;
    for (const auto& l : logged)
        named = named || l.find("(host=elsewhere.example pid=42") != std::string::npos;
    EXPECT_TRUE(named);
}

TEST_F(DataSourceTest, PreparingAScanAsksBeforeErasingThePreviousOne) {
    ASSERT_NE(site.Db().GetUrlId("http://example.com/"), 0);
    int id = 1;
    unsigned char z = 0;
    // Together with the URL id above, this row is the earlier scan's data that the question is
    // about.
    ASSERT_TRUE(site.Db().Execute(
        "INSERT INTO ZOL_URL_INFO (Id,Good,Warning,Bad,UserHidden,HasChildren) VALUES (?,?,?,?,?,?)",
        "ibbbbb", &id, &z, &z, &z, &z, &z));
    site.Db().Close();
    {
        ScriptedBoxes boxes;
        boxes.Answer({IDCANCEL});
        CQODBC db;
        // Passing true prepares for a scan, which would erase the earlier one. Cancel must stop
        // that before anything is deleted.
        EXPECT_FALSE(db.OpenDSN(site.ConnectString(), true));
        EXPECT_TRUE(boxes.Saw("contains data from a previous Pernoly scan"));
    }
    ScriptedBoxes boxes;
    CQODBC db;
    // No answer is scripted this time, and the opening goes ahead with the erasing after exactly
    // one question.
    ASSERT_TRUE(db.OpenDSN(site.ConnectString(), true));  // the refusal cleared the flag: no 190
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Saw("contains data from a previous Pernoly scan"));
    EXPECT_EQ(db.CountRows("ZOL_URL_INFO"), 0);
    EXPECT_EQ(db.CountRows("ZOL_URL_CANONICAL_203"), 0);
    EXPECT_EQ(db.GetBaseServices()->Mark(kMarkUrl), 0);
}

// A rescan that never ended (the program was killed after the copy was made and the scan tables
// emptied) is undone when the data source is opened next; the copy goes with it.
TEST_F(DataSourceTest, TheCopyOfARescanThatNeverEndedIsPutBackAtTheNextOpening) {
    ASSERT_TRUE(site.Db().AddStartUrl("http://example.com/"));
    ASSERT_NE(site.Db().GetUrlId("http://example.com/"), 0);
    const int urls = site.Db().CountRows("ZOL_URL_CANONICAL_203");
    ASSERT_GT(urls, 0);
    // The copy must be made before the scan tables are emptied, since it is what the next opening
    // restores from.
    ASSERT_TRUE(site.Db().KeepCopyForRescan());
    site.Db().ClearPreviousScan();
    ASSERT_EQ(site.Db().CountRows("ZOL_URL_CANONICAL_203"), 0);
    // Closing here without any step that ends the rescan leaves the copy in the database, as if
    // the program had been stopped midway.
    site.Db().Close();

    CQODBC db;
    ASSERT_TRUE(db.OpenDSN(site.ConnectString(), false));
    EXPECT_EQ(db.CountRows("ZOL_URL_CANONICAL_203"), urls);
    // The start URL is an option, not scan data. It must be there exactly once, neither lost nor
    // doubled by the restoring.
    EXPECT_EQ(db.CountRows("ZOL_OPT_ENUMERATE_HTTP"), 1);
    EXPECT_EQ(db.GetBusyFlag(), 1);
    // The copy is kept in a schema of its own, and after the restoring no schema with that ending
    // may remain.
    EXPECT_EQ(db.CountRows("information_schema.schemata", "schema_name LIKE '%before_rescan'"), 0);
}

}  // namespace
}  // namespace pernoly
