// A scheduled task on a real site document: rescan, generation and local publishing, with
// planted generators that write, fail or throw.
#include <gtest/gtest.h>

#include <filesystem>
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

namespace pernoly {
namespace {

enum class Plant { writes, fails, throws };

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

// Receives the document's request for the next task.
struct MainWindow : CNotifyTarget {
    MainWindow() { SetMainWindow(Handle()); }
    ~MainWindow() override { SetMainWindow(kNoTarget); }
    intptr_t OnMessage(uint32_t message, uintptr_t, intptr_t) override {
        if (message == WM_RUN_SCHEDULED_TASK) ++next;
        return 0;
    }
    int next = 0;
};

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
        CTavrellDoc doc;
        test::ScanNewSiteDocument(doc, {root});
        EXPECT_TRUE(doc.OnSaveDocument(work.File("site.qdb")));
        doc.DeleteContents();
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
        if (c.indexOff) EXPECT_EQ(PlantedGenerator::generated[EOutputKind::HtmIndex], 1);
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
    MainWindow main;
    CScheduledTask task = LocalTask(work.File("site.qdb"), out.Path());
    CTavrellDoc doc;
    ASSERT_TRUE(doc.OpenScheduledTask(&task)) << doc.GetTaskError();
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return main.next > 0; }, 180000));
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

}  // namespace
}  // namespace pernoly
