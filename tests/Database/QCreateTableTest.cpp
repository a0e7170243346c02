/*
 * Opens site databases on SQLite and PostgreSQL in various states and checks what the schema check
 * makes of them: a new one is created and seeded, missing indexes are restored, a missing table
 * leads to a question, an old layout is converted and a later one refused. Most tests prepare a
 * state through SQL, reopen the site and then look at rows, indexes and the boxes shown.
 * ScriptedBoxes plays the user and gives the answers; without it, or with the scheduled-run flag
 * set, the outcome is read from the log sink. Both the flag and the sink are process-wide and must
 * be put back before a test ends.
 */
#include <sqlite3.h>
#include <syslog.h>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "Database/QCreateTable.h"
#include "Database/QDB.h"
#include "Database/QScanSite.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::ScriptedBoxes;
using test::SiteDatabase;

// Gives an empty string when the version row is absent, so a comparison fails instead of reading
// past the end of the set.
std::string Version(CQDB& db) {
    auto set = db.Select("SELECT ZOL_Version FROM ZOL_VERSION WHERE ZOL_Name = 'Database'");
    std::string v;
    if (!set->IsEOF()) set->GetString(1, v);
    return v;
}

class SchemaTest : public testing::TestWithParam<Engine> {
protected:
    // The site is constructed with the fixture but not opened, so each test decides when opening
    // happens and which boxes are listening by then.
    void SetUp() override { REQUIRE_ENGINE(GetParam()); }
    // How many of the named indexes the database holds.
    int Indexes(const std::string& names) {
        // The names go into an IN list as they are, so each must be quoted and in upper case.
        // PostgreSQL stores unquoted names in lower case, hence the upper() there; SQLite keeps
        // them as they were written.
        const bool sqlite = GetParam() == Engine::SQLite;
        return site.Db().CountRows(sqlite ? "sqlite_master" : "pg_indexes",
                                   ((sqlite ? "type = 'index' AND name IN (" : "upper(indexname) IN (") + names + ")")
                                       .c_str());
    }
    SiteDatabase site{GetParam()};
};

// The inner quotes are part of the value because it is pasted into SQL.
constexpr char kReferenceTargetIndex[] = "'ZOL_REFERENCE_203_INDEX2'";

TEST_P(SchemaTest, CreatedSchemaIsSeededAndReopensWithoutAQuestion) {
    // Declared before the opening so that a question asked while the schema is created would be
    // counted as well.
    ScriptedBoxes boxes;
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    CQCreateTable check(db);
    ASSERT_TRUE(check.Check());
    EXPECT_EQ(check.State(), 0);
    EXPECT_EQ(Version(db), "2.0.4");
    EXPECT_EQ(db.CountRows("ZOL_REPOSITORY"), 20);
    EXPECT_EQ(db.GetMimeId("text/html"), 1);
    EXPECT_EQ(db.GetMimeId("image/jpg"), 5);
    EXPECT_EQ(db.GetSchemeId("http"), 1);
    EXPECT_EQ(db.GetSchemeId("gopher"), 6);
    // The mark must not lie below the highest seeded id, 5 for image/jpg, or a new type could get
    // an id already in use.
    EXPECT_EQ(db.GetBaseServices()->Mark(kMarkMime), 5);
    ASSERT_TRUE(site.Reopen());
    // The streamed text is evaluated when the expectation fails, so Texts()[0] is not touched
    // while there are no boxes.
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
}

TEST_P(SchemaTest, IndexesAddedLaterAreMadeAtOpening) {
    ASSERT_TRUE(site.Open());
    const bool sqlite = GetParam() == Engine::SQLite;
    // LIKE is case-sensitive in PostgreSQL, where the stored names are lower case, so the two
    // engines need separate patterns. The parent index does not end in _DIR_INDEX and is therefore
    // named on its own.
    auto count = [&] {
        return site.Db().CountRows(sqlite ? "sqlite_master" : "pg_indexes",
                                   sqlite ? "type = 'index' AND (name LIKE 'ZOL_%_DIR_INDEX' OR name = "
                                            "'ZOL_DIRECTORY_PARENT_INDEX')"
                                          : "indexname LIKE 'zol_%_dir_index' OR indexname = "
                                            "'zol_directory_parent_index'");
    };
    EXPECT_EQ(count(), 2);
    ASSERT_TRUE(site.Db().Execute("DROP INDEX ZOL_DIRECTORY_PARENT_INDEX"));
    ASSERT_TRUE(site.Db().Execute("DROP INDEX ZOL_URL_CANONICAL_203_DIR_INDEX"));
    EXPECT_EQ(count(), 0);
    ScriptedBoxes boxes;
    ASSERT_TRUE(site.Reopen());
    EXPECT_EQ(count(), 2);
    // A second opening finds both indexes present and must neither fail on them nor show a box.
    ASSERT_TRUE(site.Reopen());
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
}

// A scan writes its references without the index by their target: the index goes when the
// scan's writing begins and comes back when its owner asks after the servers stopped, when the
// scan goes away, or at the next opening when the scan never ended (killed, crashed, the
// create failed).
TEST_P(SchemaTest, TheReferenceTargetIndexIsLeftOutDuringTheScanAndComesBack) {
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    ASSERT_EQ(Indexes(kReferenceTargetIndex), 1);
    CTaskManager crawl(nullptr, nullptr, nullptr);
    {
        CQScanSiteDatabase scan(db, crawl);
        // This call is what drops the index; constructing the scan is not what the test relies on.
        scan.UseIdMaps();
        EXPECT_EQ(Indexes(kReferenceTargetIndex), 0);
        // Joined at once, so the stop is complete before the next count. Stopping the servers does
        // not by itself bring the index back.
        std::thread([&] { scan.StopServers(); }).join();
        EXPECT_EQ(Indexes(kReferenceTargetIndex), 0);
        // Made on a thread beside the document's, on a connection of its own, once.
        std::unique_ptr<CQDB> companion = db.OpenCompanion();
        ASSERT_TRUE(companion);
        std::thread([&] {
            // Init runs on the thread that goes on to use the connection.
            companion->Init();
            scan.MakeDeferredIndexes(*companion);
        }).join();
        EXPECT_EQ(Indexes(kReferenceTargetIndex), 1);
        // Dropping the index by hand shows that the scan builds it once: the second
        // MakeDeferredIndexes leaves the count at 0.
        ASSERT_TRUE(DropScanDeferredIndexes(db));
        scan.MakeDeferredIndexes(db);
        EXPECT_EQ(Indexes(kReferenceTargetIndex), 0);
    }
    // The scan's destructor does not build it either, since the scan has already done so. The
    // index is then made directly, to give the next part a complete schema.
    EXPECT_EQ(Indexes(kReferenceTargetIndex), 0);
    ASSERT_TRUE(CreateScanDeferredIndexes(db));
    ASSERT_TRUE(site.Reopen());
    {
        // A scan object that goes away without stopping its servers.
        CQScanSiteDatabase scan(site.Db(), crawl);
        scan.UseIdMaps();
        EXPECT_EQ(Indexes(kReferenceTargetIndex), 0);
    }
    // Here nobody called MakeDeferredIndexes, so the destructor had to restore the index.
    EXPECT_EQ(Indexes(kReferenceTargetIndex), 1);
    // A document left without it gets it back when it is opened.
    ASSERT_TRUE(DropScanDeferredIndexes(site.Db()));
    EXPECT_EQ(Indexes(kReferenceTargetIndex), 0);
    ScriptedBoxes boxes;
    ASSERT_TRUE(site.Reopen());
    EXPECT_EQ(Indexes(kReferenceTargetIndex), 1);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
}

TEST_P(SchemaTest, AMissingTableAsksAndNoKeepsTheDatabaseYesRebuildsIt) {
    ASSERT_TRUE(site.Open());
    // The start URL is a marker: its row in ZOL_OPT_ENUMERATE_HTTP is still there while the
    // database is kept and gone once the tables are rebuilt.
    site.Db().AddStartUrl("http://example.com/");
    ASSERT_TRUE(site.Db().Execute("DROP TABLE ZOL_APPLET_TREE1"));
    ASSERT_TRUE(DropScanDeferredIndexes(site.Db()));
    {
        ScriptedBoxes boxes;
        boxes.Answer({IDNO});
        ASSERT_TRUE(site.Reopen());
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_TRUE(boxes.Saw("Should the database be regenerated?"));
        EXPECT_EQ(site.Db().CountRows("ZOL_OPT_ENUMERATE_HTTP"), 1);
        // Kept as it is, it still gets the indexes its readers need.
        EXPECT_EQ(Indexes(kReferenceTargetIndex), 1);
    }
    {
        ScriptedBoxes boxes;
        boxes.Answer({IDCANCEL});
        // Cancel makes the opening fail, unlike No, which opens the database with the table still
        // missing.
        EXPECT_FALSE(site.Reopen());
    }
    {
        // Nobody to answer: the Yes that would drop every table is never taken; the run's
        // error names the database and what differs, and no question is put to nobody.
        std::vector<std::string> errors, lines;
        SetLogSink([&](int priority, const std::string& text) {
            lines.push_back(text);
            // In syslog a smaller number is more severe, so this keeps errors and anything worse.
            if (priority <= LOG_ERR) errors.push_back(text);
        });
        EXPECT_FALSE(site.Reopen());
        // The sink holds references to the two vectors of this block and must be removed before
        // they go out of scope.
        SetLogSink(nullptr);
        for (const std::string& line : lines) EXPECT_EQ(line.find("Press Yes"), std::string::npos) << line;
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("left unchanged"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find("(ZOL_APPLET_TREE1 is missing)"), std::string::npos) << errors[0];
        // The path is looked for in the SQLite case, where the database is a file.
        if (GetParam() == Engine::SQLite) {
            EXPECT_NE(errors[0].find(site.DocumentPath()), std::string::npos);
        }
        ScriptedBoxes boxes;
        boxes.Answer({IDNO});
        ASSERT_TRUE(site.Reopen());
        // The marker row survived the unattended attempt, so nothing was rebuilt in it.
        EXPECT_EQ(site.Db().CountRows("ZOL_OPT_ENUMERATE_HTTP"), 1);
    }
    ScriptedBoxes boxes;
    boxes.Answer({IDYES});
    ASSERT_TRUE(site.Reopen());
    EXPECT_EQ(site.Db().CountRows("ZOL_OPT_ENUMERATE_HTTP"), 0);
    EXPECT_EQ(site.Db().CountRows("ZOL_APPLET_TREE1"), 0);
    ASSERT_TRUE(site.Reopen());
    // The one box is the question answered with Yes; the rebuilt schema gives no reason for
    // another.
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_P(SchemaTest, WithoutColumnCheckAllTablesAskTwiceAndUnattendedFails) {
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    db.GetBaseServices()->SetDialect(db, 0, kSyntaxAccess);
    {
        ScriptedBoxes boxes;
        // Two answers are scripted because keeping the tables is asked about twice; No to both
        // lets the check succeed.
        boxes.Answer({IDNO, IDNO});
        CQCreateTable creator(db);
        EXPECT_TRUE(creator.CheckSchema(false));
        ASSERT_EQ(boxes.Count(), 2u);
        EXPECT_TRUE(boxes.Saw("All tables exist, but column information is unknown / bad."));
    }
    // With the flag set the same schema fails the check, as there is nobody to give those answers.
    RunState().scheduledRun = 1;
    CQCreateTable creator(db);
    EXPECT_FALSE(creator.CheckSchema(false));
    RunState().scheduledRun = 0;
}

// A database a later version made is neither converted nor used: whoever asked hears both
// versions, at the desktop in a box, unattended in the log.
TEST_P(SchemaTest, ALaterVersionIsRefusedNamingBothVersions) {
    ASSERT_TRUE(site.Open());
    // Only the version row changes, to one above 2.0.4; the tables stay as they are, so the
    // refusal must come from the version alone.
    ASSERT_TRUE(site.Db().Execute("UPDATE ZOL_VERSION SET ZOL_Version = '3.0' WHERE ZOL_Name = 'Database'"));
    {
        ScriptedBoxes boxes;
        EXPECT_FALSE(site.Reopen());
        // One box and no scripted answer: the refusal is a notice, with no choice to convert.
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_TRUE(boxes.Saw("newer version of Pernoly (database version 3.0)")) << boxes.Texts()[0];
        EXPECT_TRUE(boxes.Saw("knows database version 2.0.4")) << boxes.Texts()[0];
    }
    std::vector<std::string> errors;
    SetLogSink([&](int priority, const std::string& text) {
        if (priority <= LOG_ERR) errors.push_back(text);
    });
    RunState().scheduledRun = 1;
    EXPECT_FALSE(site.Reopen());
    RunState().scheduledRun = 0;
    SetLogSink(nullptr);
    // Exactly one error is expected, so the unattended refusal is reported once and not again by a
    // caller.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("(database version 3.0)"), std::string::npos) << errors[0];
}

INSTANTIATE_TEST_SUITE_P(Engines, SchemaTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

// Another program's lock that outlasts the driver's wait, taken after the document was opened:
// the SQLite driver answers its table list with no rows, and the version select fails. Neither
// is an empty database: the check fails, says why, and nothing is created in the document.
TEST(SchemaLockTest, ATableListOrVersionThatCannotBeReadFailsTheCheck) {
    SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    // Releases the site's own connections, so that the one opened below is alone on the file.
    site.Close();
    const std::string path = site.DocumentPath();
    // The document's one connection, in rollback-journal mode: the holder's exclusive lock then
    // keeps out a connection that is already open (in WAL mode any open connection keeps such a
    // holder out instead, and the servers' writers keep the file in WAL mode).
    struct Source : CQODBC {
        using CQDB::StopServers;
    } db;
    // NoCreat keeps the driver from making a new file, and the timeout of 200 ms lets its wait run
    // out quickly while the holder keeps the lock.
    ASSERT_TRUE(
        db.OpenDSN("Driver=" + SqliteDriverPath() + ";Database=" + path + ";NoCreat=1;Timeout=200;", false));
    EXPECT_TRUE(db.HoldsSiteTables());
    db.StopServers();
    ASSERT_TRUE(db.Execute("PRAGMA journal_mode=DELETE"));
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
    // Lets the holder wait up to ten seconds for a lock still being released, instead of failing
    // at once.
    sqlite3_busy_timeout(holder, 10000);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    std::vector<std::string> errors;
    SetLogSink([&](int priority, const std::string& text) {
        if (priority <= LOG_ERR) errors.push_back(text);
    });
    RunState().scheduledRun = 1;
    {
        CQCreateTable creator(db);
        // Check meets the empty table list; CheckSchema below meets the version select that fails.
        EXPECT_FALSE(creator.Check()) << "an empty table list taken for a database without tables";
        EXPECT_FALSE(creator.CheckSchema(false));
    }
    RunState().scheduledRun = 0;
    SetLogSink(nullptr);
    // The lock has to go before the row count at the end, which reads through the connection it
    // kept out.
    ASSERT_EQ(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);

    // Joined into one text because the messages are looked for without regard to their order.
    std::string all;
    for (const std::string& e : errors) all += e + "\n";
    EXPECT_NE(all.find("the driver listed none of the tables the file holds"), std::string::npos) << all;
    EXPECT_NE(all.find("its version table cannot be read: [SQLite]database is locked"), std::string::npos)
        << all;
    // This text would mean that table creation was tried on top of the tables already there.
    EXPECT_EQ(all.find("already exists"), std::string::npos) << all;
    // Still a single version row, so no seeding took place.
    EXPECT_EQ(db.CountRows("ZOL_VERSION"), 1);
}

TEST(SchemaDdlTest, CreateTextsFollowTheTypesAndTheNullKeywordFlag) {
    SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    const auto& tables = SchemaTables();
    ASSERT_EQ(tables.size(), 31u);
    // A table without a key ends after its last column; the statements below add a named
    // constraint, with a composite key for ZOL_REPOSITORY.
    EXPECT_EQ(
        CreateTableStatement(db, tables[0]),
        "CREATE TABLE ZOL_VERSION (ZOL_Name varchar(255) COLLATE NOCASE NOT NULL,ZOL_Version varchar(255) "
        "COLLATE NOCASE NOT NULL)");
    EXPECT_EQ(
        CreateTableStatement(db, tables[3]),
        "CREATE TABLE ZOL_REPOSITORY (type_id integer NOT NULL,entry_id integer NOT NULL,entry_name "
        "varchar(255) "
        "COLLATE NOCASE NULL,int1 integer NULL,int2 integer NULL,int3 integer NULL,str1 varchar(255) COLLATE "
        "NOCASE NULL,str2 varchar(255) COLLATE NOCASE NULL, CONSTRAINT PK_ZOL_REPOSITORY PRIMARY KEY "
        "(type_id,entry_id))");
    // From here nullable columns lose the word NULL, as externalName shows, while NOT NULL stays.
    // The change applies to the open connection, so it follows the statements checked with the
    // default spelling.
    db.GetBaseServices()->SetDialect(db, kFlagNoNullKeyword, kSyntaxAccess);
    EXPECT_EQ(
        CreateTableStatement(db, tables[1]),
        "CREATE TABLE ZOL_DOMAIN (DomainId integer NOT NULL,domainName varchar(255) COLLATE NOCASE NOT "
        "NULL,externalName varchar(255) COLLATE NOCASE, CONSTRAINT PK_ZOL_DOMAIN PRIMARY KEY (DomainId))");
    EXPECT_EQ(db.GetBaseServices()->Type(kTypeBit).ddl, "bit");
    EXPECT_EQ(db.GetBaseServices()->Type(kTypeTime).code, 11);
}

struct UpgradeCase {
    Engine engine;
    const char* version;
};

class UpgradeTest : public testing::TestWithParam<UpgradeCase> {};

TEST_P(UpgradeTest, OldLayoutConvertsToTheCurrentOneKeepingItsRows) {
    const UpgradeCase& c = GetParam();
    REQUIRE_ENGINE(c.engine);
    std::string version = c.version;
    SiteDatabase site(c.engine);
    // Builds the old tables in the still empty source, so the Reopen below is the first time the
    // site meets them.
    ASSERT_TRUE(test::BuildOldLayout(c.engine, site.EmptySourceConnect(), version));
    {
        ScriptedBoxes boxes;
        boxes.Answer({IDOK});
        ASSERT_TRUE(site.Reopen());
        // Asserted first because the next check streams Texts()[0], which needs at least one box;
        // the exact count follows.
        ASSERT_GE(boxes.Count(), 1u);
        EXPECT_TRUE(boxes.Saw("Pernoly will convert your database to the latest version"))
            << boxes.Texts()[0];
        EXPECT_EQ(boxes.Count(), 1u) << boxes.Texts().back();
    }
    CQDB& db = site.Db();
    EXPECT_EQ(Version(db), "2.0.4");
    EXPECT_EQ(db.CountRows("ZOL_MESSAGE", "zol_message_type = 0"), 2);
    int32_t id = 1;
    // The rows checked in this block are not expected from the 2.0.3 layout, which is held to the
    // version and message checks alone.
    if (version != "2.0.3") {
        auto phrase = db.Select(
            "SELECT ZOL_Phrase, ZOL_Keyphrase_flag FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", "i", &id);
        std::string text;
        // Starts at -1 so that a read that sets nothing cannot pass for the expected 0.
        int32_t flag = -1;
        ASSERT_FALSE(phrase->IsEOF());
        phrase->GetString(1, text);
        phrase->GetInt(2, flag);
        EXPECT_EQ(text, "web site");
        // Layouts 2.0.1 and 2.0.2 bring their own flag and directory id, 4 and 7, which must
        // survive; for 1.5, 1.5B and 2.0 both become 0.
        bool withFlags = version == "2.0.1" || version == "2.0.2";
        EXPECT_EQ(flag, withFlags ? 4 : 0);
        EXPECT_EQ(db.CountRows("ZOL_URL_CANONICAL_203", withFlags ? "ZOL_DirId = 7" : "ZOL_DirId = 0"), 1);
        EXPECT_EQ(db.CountRows("ZOL_REFERENCE_203", "ZOL_Fragment = 'top' AND ZOL_Position = 3"), 1);
        EXPECT_EQ(db.GetParameter("Scan", "Depth", ""), "3");
        EXPECT_EQ(db.CountRows("ZOL_OPT_STOP_KEYPHRASE_203"), 1);
        EXPECT_EQ(db.CountRows("ZOL_OPT_INDEX_FILENAME_203"), 1);
        // The three older layouts end with the same 20 rows as a new database, the two with flags
        // with none.
        EXPECT_EQ(db.CountRows("ZOL_REPOSITORY"), withFlags ? 0 : 20);
    }
    // The converted layout is the current one: the next opening asks nothing.
    ScriptedBoxes boxes;
    ASSERT_TRUE(site.Reopen());
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
}

std::vector<UpgradeCase> UpgradeCases() {
    // Two engines times six layouts make twelve cases.
    std::vector<UpgradeCase> cases;
    for (Engine e : {Engine::SQLite, Engine::PostgreSQL})
        for (const char* v : {"1.5", "1.5B", "2.0", "2.0.1", "2.0.2", "2.0.3"}) cases.push_back({e, v});
    return cases;
}

std::string UpgradeName(const testing::TestParamInfo<UpgradeCase>& info) {
    // Test names may hold only letters, digits and underscores, so 2.0.1 on SQLite becomes
    // SQLite_2_0_1.
    std::string v = info.param.version;
    for (char& ch : v)
        if (ch == '.') ch = '_';
    return std::string(info.param.engine == Engine::SQLite ? "SQLite_" : "PostgreSQL_") + v;
}

INSTANTIATE_TEST_SUITE_P(Layouts, UpgradeTest, testing::ValuesIn(UpgradeCases()), UpgradeName);

TEST(UpgradeRefusalTest, UnattendedRunAndCancelNeverConvert) {
    SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(test::BuildOldLayout(Engine::SQLite, site.EmptySourceConnect(), "2.0.3"));
    RunState().scheduledRun = 1;
    EXPECT_FALSE(site.Reopen());
    RunState().scheduledRun = 0;
    // Closes what the refused opening may have left before the same source is tried again.
    site.Db().Close();
    ScriptedBoxes boxes;
    boxes.Answer({IDCANCEL});
    EXPECT_FALSE(site.Reopen());
    // Being asked again shows that the unattended run left the old layout in place; a converted
    // one would open without a question.
    EXPECT_EQ(boxes.Count(), 1u);
}

}  // namespace
}  // namespace pernoly
