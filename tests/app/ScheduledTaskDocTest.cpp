// A scheduled task on a real site document: rescan, generation and local publishing, with
// planted generators that write, fail or throw.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <stdexcept>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "app/OutputGenerators.h"
#include "app/TavrellDoc.h"
#include "platform/MessageBox.h"
#include "platform/Notify.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "scheduler/ScheduledTask.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/app/DocTestSupport.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PostgresServer.h"

namespace pernoly {
namespace {

enum class Plant { writes, fails, throws, empty };

// Writes one file named after its kind into the Data folder, holding the base URL it was given.
class PlantedGenerator : public CAppletFiles {
public:
    PlantedGenerator(CQDB* db, EOutputKind kind, Plant plant) : CAppletFiles(db), m_kind(kind), m_plant(plant) {}
    void Generate(std::string& result, const std::string&, bool) override {
        CGenerationScope scope(*this);
        if (m_plant == Plant::throws) throw std::runtime_error("planted abort");
        if (m_plant == Plant::fails) {
            RecordFailure("planted failure");
            return;
        }
        if (m_plant == Plant::empty) return;
        GetDefaultFileName(result);
        test::WriteFile(result, std::string(OutputKindName(m_kind)) + " of " + GetBaseUrl());
        AddGeneratedFile(result);
        ++generated[m_kind];
    }
    void GetDefaultFileName(std::string& path) override {
        path = GetDataFolder() + "/planted-" + std::to_string(static_cast<int>(m_kind)) + ".htm";
    }
    static inline std::map<EOutputKind, int> generated;

private:
    EOutputKind m_kind;
    Plant m_plant;
};

using test::MainWindow;

class ScheduledTaskDocTest : public testing::Test {
protected:
    void SetUp() override {
        GetGlobalOptions().SetEnable(0);
        SetLogSink([this](int, const std::string& text) { log.push_back(text); });
    }
    void TearDown() override {
        SetOutputGeneratorFactory(nullptr);
        SetLogSink(nullptr);
    }
    // A site document made through command 142 and kept at work/site.qdb.
    std::string MakeSite(const char* scanScript) {
        test::HttpServerOptions options;
        options.scriptJson = scanScript;
        EXPECT_TRUE(test::StartHttpServer(server, options, work));
        const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
        test::MakeSiteDocument(work.File("site.qdb"), {root});
        return root;
    }
    void Plants(std::map<EOutputKind, Plant> plants) {
        PlantedGenerator::generated.clear();
        SetOutputGeneratorFactory([plants](EOutputKind kind, CQDB* db) -> std::unique_ptr<CAppletFiles> {
            auto p = plants.find(kind);
            return std::make_unique<PlantedGenerator>(db, kind, p == plants.end() ? Plant::writes : p->second);
        });
    }
    // Runs the task to its request for the next one.
    void RunTask(CScheduledTask& task, MainWindow& main) {
        CTavrellDoc doc;
        ASSERT_TRUE(doc.OpenScheduledTask(&task)) << doc.GetTaskError();
        ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return main.next > 0; }, 180000)) << "no next task";
        EXPECT_EQ(doc.GetScheduled(), 0u);
        EXPECT_EQ(doc.GetDatabasePath(), work.File("site.qdb")) << "a file task's database keeps its path";
        EXPECT_TRUE(doc.GetSaved());
    }
    // The build's Helpers files in the program folder, which the real generators stage.
    void CopyHelpers() {
        std::filesystem::copy(std::string(PERNOLY_BINARY_DIR) + "/bin/Helpers", CAppletFiles::ProgramFolder() + "/Helpers",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    }
    // Runs the document's task to its request for the next one.
    void RunToTheNext(CTavrellDoc& doc, CScheduledTask& task) {
        MainWindow main;
        ASSERT_TRUE(doc.OpenScheduledTask(&task)) << doc.GetTaskError();
        ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return main.next > 0; }, 180000)) << "no next task";
    }
    bool Logged(const std::string& part) const {
        for (const auto& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    test::SiteDatabase site{test::Engine::SQLite};
    test::ScriptedBoxes boxes;
    test::TempDir work, out;
    test::TestServer server;
    std::vector<std::string> log;
};

constexpr const char* kSite = R"({
    "/": {"body": "<title>Home</title><a href='a.html'>a</a>"},
    "/a.html": {"body": "<title>A</title>"}
})";

CScheduledTask LocalTask(const std::string& file, const std::string& folder) {
    CScheduledTask task;
    task.SetString(file.c_str());
    task.SetType(0);
    task.SetHtmIndex(1);
    task.SetTree(1);
    task.HtmIndexTarget().SetType(0);
    task.HtmIndexTarget().SetString(CPublishOption::kLocalFile, (folder + "/index.htm").c_str());
    task.WhatNewTarget().SetType(0);
    task.WhatNewTarget().SetString(CPublishOption::kLocalFile, (folder + "/new.htm").c_str());
    return task;
}

TEST_F(ScheduledTaskDocTest, LocalTargetsGetWhatThisRunProduced) {
    const std::string root = MakeSite(kSite);
    struct Case {
        std::map<EOutputKind, Plant> plants;
        bool indexOff;  // the site's category switch keeps the index from the scan's outputs
        bool indexPublished, newPublished;
    } cases[] = {
        {{}, false, true, true},
        {{{EOutputKind::HtmIndex, Plant::fails}}, false, false, true},
        {{{EOutputKind::HtmIndex, Plant::throws}}, false, false, true},
        {{}, true, true, true},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(out.Path());
        std::filesystem::create_directories(out.Path());
        {
            CQDB db;
            ASSERT_TRUE(db.Open(work.File("site.qdb"), false));
            CQDBParameterStore store(db);
            CCategoryOption category;
            category.LoadFromDatabase(store);
            category.SetIndexHtm(c.indexOff ? 0 : 1);
            category.SaveToDatabase(store);
        }
        Plants(c.plants);
        MainWindow main;
        CScheduledTask task = LocalTask(work.File("site.qdb"), out.Path());
        RunTask(task, main);
        EXPECT_EQ(FileExists(out.File("index.htm")), c.indexPublished);
        EXPECT_EQ(FileExists(out.File("new.htm")), c.newPublished);
        if (c.newPublished) {
            // Every task generator gets the site base URL, so an uploaded channel names one.
            EXPECT_EQ(test::ReadFile(out.File("new.htm")), "What's New page of " + root);
        }
        if (c.indexOff) {
            EXPECT_EQ(PlantedGenerator::generated[EOutputKind::HtmIndex], 1);
        }
    }
}

TEST_F(ScheduledTaskDocTest, AFailedScanPublishesNothing) {
    MakeSite(kSite);
    // Same port, so the stored start URL reaches it: the sanity check's request is answered,
    // the scan's gets 500, so no start page was checked without error.
    const int port = server.Port();
    server.Stop();
    test::WriteFile(work.File("down.json"), R"({"/": [{"body": "<title>Home</title>"}, {"status": 500, "body": "down"}]})");
    ASSERT_TRUE(server.Start({"/usr/bin/python3", test::SourceDir() + "/tests/servers/http_server.py", "--script",
                              work.File("down.json"), "--port", std::to_string(port)}));
    Plants({});
    CScheduledTask task = LocalTask(work.File("site.qdb"), out.Path());
    CTavrellDoc doc;
    RunToTheNext(doc, task);
    EXPECT_TRUE(doc.LastScanFailed());
    EXPECT_FALSE(FileExists(out.File("index.htm")));
    EXPECT_FALSE(FileExists(out.File("new.htm")));
    int lines = 0;
    for (const auto& line : log) lines += line.find("no output of the task was published") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(ScheduledTaskDocTest, ATaskWithoutOutputsStillRescansAndAsksForTheNext) {
    MakeSite(kSite);
    Plants({});
    MainWindow main;
    CScheduledTask task;
    task.SetString(work.File("site.qdb").c_str());
    RunTask(task, main);
    EXPECT_EQ(main.next, 1);
    CQDB db;
    ASSERT_TRUE(db.Open(work.File("site.qdb"), false));
    EXPECT_EQ(db.CountUrls(), 2);

    CScheduledTask missing;
    missing.SetString(work.File("missing.qdb").c_str());
    CTavrellDoc doc;
    EXPECT_FALSE(doc.OpenScheduledTask(&missing));
    EXPECT_NE(doc.GetTaskError().find("missing.qdb"), std::string::npos);
}

// An FTP server whose user may only read in "ro"; every connection is logged.
struct RestrictedFtp {
    RestrictedFtp() {
        std::filesystem::create_directories(root.File("ro"));
        std::filesystem::create_directories(root.File("ok"));
        started = server.Start({"/usr/bin/python3", test::SourceDir() + "/tests/servers/ftp_server.py", "--root",
                                root.Path(), "--user", "robot", "--password", "secret", "--readonly", "ro", "--log",
                                root.File("connections")});
    }
    std::string Connections() const {
        return FileExists(root.File("connections")) ? test::ReadFile(root.File("connections")) : "";
    }
    void Target(CPublishOption& target, const std::string& remote) const {
        target.SetType(2);
        target.SetString(CPublishOption::kHost, "127.0.0.1");
        target.SetString(CPublishOption::kUser, "robot");
        target.SetString(CPublishOption::kPassword, "secret");
        target.SetString(CPublishOption::kUploadFile, remote.c_str());
    }

    test::TempDir root;
    test::TestServer server;
    bool started = false;
};

TEST_F(ScheduledTaskDocTest, AnUploadEndsAtTheFirstRefusalWithItsReasonAndTheNextOutputStillGoes) {
    RestrictedFtp ftp;
    ASSERT_TRUE(ftp.started);
    // One upload of three files, the first into the folder the user may not write: the files
    // after it would only fail the same way, one wait each, so none is tried.
    {
        for (const char* name : {"a.htm", "b.htm", "c.htm"}) test::WriteFile(work.File(name), name);
        const UploadMap all = {{work.File("a.htm"), "/ro/a.htm"},
                               {work.File("b.htm"), "/ok/b.htm"},
                               {work.File("c.htm"), "/ro/c.htm"}};
        UploadMap files = all;
        CTavrellDoc doc;
        doc.SetFtpPort(static_cast<uint16_t>(ftp.server.Port()));
        EXPECT_FALSE(doc.FtpPublish("127.0.0.1", "robot", "secret", files));
        EXPECT_EQ(files, all);
        EXPECT_FALSE(FileExists(ftp.root.File("ok/b.htm")));
        EXPECT_FALSE(FileExists(ftp.root.File("ro/a.htm")));
        ASSERT_EQ(boxes.Count(), 1u) << "one box for the whole upload";
        const std::string text = boxes.Texts()[0];
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_EQ(text.rfind("/ro/a.htm: ", 0), 0u) << text;
        EXPECT_GT(text.size(), std::string("/ro/a.htm: ").size()) << "the server's reason is given";
    }
    // A task: What's New is refused, the channel after it is still published.
    MakeSite(kSite);
    Plants({});
    CScheduledTask task;
    task.SetString(work.File("site.qdb").c_str());
    task.SetTree(1);
    ftp.Target(task.WhatNewTarget(), "/ro/new.htm");
    task.SetChannel(1);
    ftp.Target(task.ChannelTarget(), "/ok/channel.htm");
    CTavrellDoc doc;
    doc.SetFtpPort(static_cast<uint16_t>(ftp.server.Port()));
    RunToTheNext(doc, task);
    const std::string channel = "planted-" + std::to_string(static_cast<int>(EOutputKind::Channel)) + ".htm";
    const std::string whatNew = "planted-" + std::to_string(static_cast<int>(EOutputKind::WhatNew)) + ".htm";
    EXPECT_TRUE(FileExists(ftp.root.File("ok/" + channel)));
    EXPECT_FALSE(FileExists(ftp.root.File("ro/" + whatNew)));
    EXPECT_TRUE(boxes.Saw("/ro/" + whatNew + ": "));
}

// The CGI index uploads the data file the end of the scan wrote: with the site's switch off that
// file is made for the task first, never taken from an earlier run or missed.
TEST_F(ScheduledTaskDocTest, AnUploadedCgiIndexIsThisRunsEvenWithTheSitesSwitchOff) {
    RestrictedFtp ftp;
    ASSERT_TRUE(ftp.started);
    CopyHelpers();
    MakeSite(kSite);
    {
        CQDB db;
        ASSERT_TRUE(db.Open(work.File("site.qdb"), false));
        CQDBParameterStore store(db);
        CCategoryOption category;
        category.LoadFromDatabase(store);
        category.SetIndexCgi(0);
        category.SaveToDatabase(store);
    }
    CScheduledTask task;
    task.SetString(work.File("site.qdb").c_str());
    task.SetCgiIndex(1);
    ftp.Target(task.CgiIndexTarget(), "/ok/cgi_index.htm");
    CTavrellDoc doc;
    doc.SetFtpPort(static_cast<uint16_t>(ftp.server.Port()));
    RunToTheNext(doc, task);
    EXPECT_TRUE(FileExists(ftp.root.File("ok/site_cgi.dat")));
    EXPECT_FALSE(boxes.Saw("site_cgi.dat")) << "no upload failed";
}

TEST_F(ScheduledTaskDocTest, AnEmptyUploadOpensNoConnection) {
    RestrictedFtp ftp;
    ASSERT_TRUE(ftp.started);
    // The start-up probe's connection is logged first.
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return !ftp.Connections().empty(); }, 20000));
    const std::string before = ftp.Connections();
    CTavrellDoc doc;
    doc.SetFtpPort(static_cast<uint16_t>(ftp.server.Port()));
    PlantedGenerator nothing(nullptr, EOutputKind::WhatNew, Plant::empty);
    CPublishOption target;
    ftp.Target(target, "/ok/new.htm");
    EXPECT_TRUE(doc.PublishOutput(target, nothing));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ftp.Connections(), before);
    EXPECT_EQ(boxes.Count(), 0u);
}

// A task on a data source: at its end the site's records are stored in the source and the
// user store, and the source is closed (its busy flag gone); nothing is saved as a file.
TEST_F(ScheduledTaskDocTest, AnOdbcTaskStoresItsRecordsAndLetsTheSourceGo) {
    REQUIRE_ENGINE(test::Engine::PostgreSQL);
    CopyHelpers();
    test::PostgresServer& pg = *test::PostgresServer::Get();
    const std::string database = pg.CreateDatabase();
    const std::string connect = pg.ConnectString(database);
    test::HttpServerOptions options;
    options.scriptJson = kSite;
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    test::MakeDataSourceSite(connect, {root});
    // The search record is gone from the source, so only the task's end can put it back: the
    // user store's depth limit, which the source does not hold, stays the user's.
    {
        CQODBC db;
        ASSERT_TRUE(db.OpenDSN(connect, false));
        ASSERT_TRUE(db.Execute("DELETE FROM ZOL_OPT_PARAMETER_203 WHERE ZOL_Section = 'SearchOptions'"));
        db.Close();
    }
    CSearchOption search;
    search.LoadFromRegistry();
    search.SetLimit(77);
    search.SaveToRegistry();

    CScheduledTask task;
    task.SetType(1);
    task.SetString(connect.c_str());
    task.SetCgiIndex(1);
    task.CgiIndexTarget().SetType(0);
    task.CgiIndexTarget().SetString(CPublishOption::kLocalFile, out.File("_cgi.dat").c_str());
    CTavrellDoc doc;
    RunToTheNext(doc, task);
    EXPECT_FALSE(doc.GetDatabase()->IsConnected());
    EXPECT_TRUE(doc.GetSaved());
    EXPECT_TRUE(doc.GetDatabasePath().empty()) << "a connect string is never a file to save";
    EXPECT_TRUE(FileExists(out.File("_cgi.dat")));
    search.LoadFromRegistry();
    EXPECT_EQ(search.GetLimit(), 77);
    {
        CQODBC db;
        ASSERT_TRUE(db.OpenDSN(connect, false)) << "the task's busy flag is cleared";
        bool failed = false;
        EXPECT_GT(db.CountRows("ZOL_OPT_PARAMETER_203", "ZOL_Section = 'SearchOptions'", failed), 0);
        EXPECT_EQ(db.GetParameterInt("SearchOptions", "Limit", 0), 77);
        db.Close();
    }
    pg.DropDatabase(database);
}

// A data source of the host whose document lies in the program's Data folder: its first scan
// takes a folder of its own, named as a new document would be, its scheduled runs keep it, and
// one made before sources stored a folder is given one the same way; the document's folder and
// every other file of the Data folder stay byte-equal.
TEST_F(ScheduledTaskDocTest, ADataSourceWritesIntoAnOutputFolderOfItsOwnAndKeepsIt) {
    if (SqliteDriverPath().empty()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    test::ProgramFolder program;
    const std::string data = program.File("Data"), own = data + "/127_0_0_11";
    test::HttpServerOptions options;
    options.scriptJson = kSite;
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    Plants({});
    test::MakeSiteDocument(data + "/127_0_0_1.qdb", {root});
    ASSERT_FALSE(test::FolderContents(data + "/127_0_0_1").empty());
    const std::string connect = "Driver=" + SqliteDriverPath() + ";Database=" + work.File("source.db") + ";";
    auto othersOf = [&](std::map<std::string, std::string> all) {
        std::erase_if(all, [](const auto& entry) { return entry.first.rfind("127_0_0_11", 0) == 0; });
        return all;
    };
    CScheduledTask task;
    task.SetType(1);
    task.SetString(connect.c_str());
    const struct {
        const char* name;
        std::function<void()> run;
    } runs[] = {
        {"first scan", [&] { test::MakeDataSourceSite(connect, {root}); }},
        {"scheduled run",
         [&] {
             CTavrellDoc doc;
             RunToTheNext(doc, task);
         }},
        {"a source that stores no folder",
         [&] {
             {
                 CQODBC db;
                 ASSERT_TRUE(db.OpenDSN(connect, false));
                 ASSERT_TRUE(db.Execute("DELETE FROM ZOL_OPT_PARAMETER_203 WHERE ZOL_KeyName = 'SiteName'"));
                 db.Close();
             }
             std::filesystem::remove_all(own);
             CTavrellDoc doc;
             RunToTheNext(doc, task);
         }},
        {"the next scheduled run",
         [&] {
             CTavrellDoc doc;
             RunToTheNext(doc, task);
         }},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        const auto before = othersOf(test::FolderContents(data));
        run.run();
        EXPECT_FALSE(test::FolderContents(own).empty()) << "nothing written into the source's own folder";
        EXPECT_EQ(othersOf(test::FolderContents(data)), before);
    }
}

}  // namespace
}  // namespace pernoly
