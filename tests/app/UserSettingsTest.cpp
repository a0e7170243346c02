// The user's settings and sealed passwords through new scans, rescans, scheduled tasks and
// opening, of documents made by the desktop (command 142 and Save As) and by the scan tool, on
// a document file and on a PostgreSQL data source: what the document holds is what it gives
// back, and nothing else of the user store changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TavrellDoc.h"
#include "platform/AppProfile.h"
#include "platform/Notify.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "scheduler/ScheduledTask.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/app/DocTestSupport.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/Process.h"

namespace pernoly {
namespace {

using test::Engine;

constexpr const char* kPasswordSections[] = {"ConnectionOptions", "ProxyOptions", "FtpOptions"};

// The values the test follows, as the user store holds them.
struct Settings {
    std::string agent;
    int timeout = 0, limit = 0;
    std::vector<std::string> passwords;  // one per kPasswordSections; empty: none stored

    bool operator==(const Settings&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Settings& s) {
    out << "Agent=" << s.agent << " Timeout=" << s.timeout << " Limit=" << s.limit << " Passwords=";
    for (const std::string& p : s.passwords) out << "[" << p << "]";
    return out;
}

// The settings of the user, and those the documents are made with (no passwords).
const Settings kUser{"MyAgent", 30, 9, {"conn-secret", "proxy-secret", "ftp-secret"}};
const Settings kMaking{"DocAgent", 45, 7, {"", "", ""}};

void StoreSettings(const Settings& s) {
    RunProfileBatch(true, [&] {
        WriteProfileString("ConnectionOptions", "Agent", &s.agent);
        WriteProfileInt("ConnectionOptions", "Timeout", s.timeout);
        WriteProfileInt("SearchOptions", "Limit", s.limit);
        for (size_t i = 0; i < s.passwords.size(); ++i) {
            const std::string sealed = s.passwords[i].empty() ? std::string() : ProtectSecret(s.passwords[i]);
            WriteProfileString(kPasswordSections[i], "Password", sealed.empty() ? nullptr : &sealed);
        }
    });
}

// A password that is not stored sealed reads as "unsealed".
Settings StoredSettings() {
    Settings s;
    RunProfileBatch(false, [&] {
        s.agent = GetProfileString("ConnectionOptions", "Agent", "");
        s.timeout = GetProfileInt("ConnectionOptions", "Timeout", -1);
        s.limit = GetProfileInt("SearchOptions", "Limit", -1);
        for (const char* section : kPasswordSections) {
            const std::string stored = GetProfileString(section, "Password", "");
            s.passwords.push_back(stored.empty()                ? std::string()
                                  : IsProtectedSecret(stored) ? UnprotectSecret(stored, LegacySecretForm::Base64)
                                                              : "unsealed");
        }
    });
    return s;
}

using test::MainWindow;

enum class Maker { desktop, tool };
enum class Then { newScan, toolRescan, task, open };
constexpr const char* kThenNames[] = {"the new scan", "a rescan by the tool", "a scheduled task", "Open"};

class UserSettingsTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        REQUIRE_ENGINE(GetParam());
        GetGlobalOptions().SetEnable(0);
        test::HttpServerOptions options;
        options.scriptJson = R"({
            "/": {"body": "<title>Home</title><a href='a.html'>a</a>"},
            "/a.html": {"body": "<title>A</title>"}
        })";
        options.logFile = work.File("requests.log");
        ASSERT_TRUE(test::StartHttpServer(server, options, work));
        root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    }
    void TearDown() override {
        for (const std::string& database : databases) test::PostgresServer::Get()->DropDatabase(database);
    }
    bool OnFile() const { return GetParam() == Engine::SQLite; }

    // A new site of the store's settings: a document file's path, or a data source's connect
    // string.
    // Empty when it could not be made.
    std::string Make(Maker maker, const std::string& name) {
        std::string connect;
        if (!OnFile()) {
            databases.push_back(test::PostgresServer::Get()->CreateDatabase());
            connect = test::PostgresServer::Get()->ConnectString(databases.back());
        }
        if (maker == Maker::desktop) {
            const std::string path = work.File(name + ".qdb");
            if (OnFile())
                test::MakeSiteDocument(path, {root});
            else
                test::MakeDataSourceSite(connect, {root});
            if (testing::Test::HasFatalFailure()) return {};
            return OnFile() ? path : connect;
        }
        const std::string data = work.File(name);
        // The driver's own leak at exit is not the tool's.
        test::WriteFile(work.File("lsan.supp"), "leak:psqlodbca.so\n");
        std::vector<std::string> args{"/usr/bin/env", "LSAN_OPTIONS=suppressions=" + work.File("lsan.supp"),
                                      PERNOLY_SCAN_SITE, "--quiet", "--data", data};
        if (!OnFile()) args.insert(args.end(), {"--odbc", connect});
        args.push_back(root);
        const test::ProcessResult made = test::RunProcess(args, 600);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        if (made.exitCode != 0) return {};
        return OnFile() ? data + "/127_0_0_1.qdb" : connect;
    }
    CScanTarget Target(const std::string& site) const {
        return OnFile() ? CScanTarget::Document(site) : CScanTarget::DataSource(site);
    }
    void Rescan(Then run, const std::string& site) {
        if (run == Then::toolRescan) {
            const test::ProcessResult rescan =
                test::RunProcess({PERNOLY_SCAN_SITE, "--quiet", "--data", work.File("rescan"), site}, 600);
            EXPECT_EQ(rescan.exitCode, 0) << rescan.output;
        } else if (run == Then::task) {
            CScheduledTask task;
            task.SetString(site.c_str());
            task.SetType(OnFile() ? 0 : 1);
            MainWindow main;
            CTavrellDoc doc;
            ASSERT_TRUE(doc.OpenScheduledTask(&task)) << doc.GetTaskError();
            ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return main.next > 0; }, 180000)) << "no next task";
        } else if (run == Then::open) {
            // The desktop's Open runs this document code; its window adds nothing to the settings.
            CTavrellDoc doc;
            ASSERT_TRUE(doc.OnOpenDocument(Target(site)));
            doc.DeleteContents();
        }
    }
    // Whether every request since the log was emptied carried the agent.
    bool RequestedAs(const std::string& agent) const {
        const std::string log = test::ReadFile(work.File("requests.log"));
        if (log.empty()) return false;
        size_t lines = 0, matching = 0;
        for (size_t at = 0; (at = log.find('\n', at)) != std::string::npos; ++at) ++lines;
        const std::string header = "\"User-Agent\": \"" + agent + "\"";
        for (size_t at = 0; (at = log.find(header, at)) != std::string::npos; ++at) ++matching;
        return lines == matching;
    }

    test::SiteDatabase config{Engine::SQLite};  // the program folder and the user's config folder
    test::ScriptedBoxes boxes;
    test::TempDir work;
    test::TestServer server;
    std::string root;
    std::vector<std::string> databases;
};

TEST_P(UserSettingsTest, EveryValueReadsBackAsBeforeUnlessTheDocumentHoldsItsOwn) {
    // The desktop keeps a site's records in a document file; the scan tool keeps them in a data
    // source only. A document holds no password (its rows are empty): the user's stay.
    const bool desktopHolds = OnFile(), toolHolds = !OnFile();
    struct Case {
        Maker maker;
        Then run;
        bool holdsRecords;
    };
    std::vector<Case> cases{
        {Maker::tool, Then::newScan, false},
        {Maker::desktop, Then::task, desktopHolds},
        {Maker::desktop, Then::open, desktopHolds},
        {Maker::tool, Then::task, toolHolds},
        {Maker::tool, Then::open, toolHolds},
    };
    // The tool rescans document files only.
    if (OnFile())
        cases.insert(cases.end(),
                     {{Maker::desktop, Then::toolRescan, desktopHolds}, {Maker::tool, Then::toolRescan, false}});
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "site" + std::to_string(++n);
        SCOPED_TRACE(name + (c.maker == Maker::desktop ? " made by the desktop" : " made by the tool") + ", then " +
                     kThenNames[static_cast<int>(c.run)]);
        // A new scan runs with the user's settings; a rescan's document was made with others.
        StoreSettings(c.run == Then::newScan ? kUser : kMaking);
        const std::string site = Make(c.maker, name);
        if (site.empty()) return;
        StoreSettings(kUser);
        test::WriteFile(work.File("requests.log"), "");
        Rescan(c.run, site);

        Settings want = kUser;
        if (c.holdsRecords) {
            want.agent = kMaking.agent;
            want.timeout = kMaking.timeout;
            want.limit = kMaking.limit;
        }
        EXPECT_EQ(StoredSettings(), want);
        if (c.run == Then::toolRescan || c.run == Then::task) {
            EXPECT_TRUE(RequestedAs(want.agent)) << "the rescan asked as another agent:\n"
                                                 << test::ReadFile(work.File("requests.log"));
        }
    }
}

// Only the user's own edit may clear a stored password: the local Options sheet's OK stores what
// the pages show, an emptied password included.
TEST_P(UserSettingsTest, LocalOptionsStoreWhatTheUserTyped) {
    // A site that holds none of the records, so the pages show the user's.
    StoreSettings(kMaking);
    const std::string site = Make(OnFile() ? Maker::tool : Maker::desktop, "site");
    ASSERT_FALSE(site.empty());
    StoreSettings(kUser);
    CTavrellDoc doc;
    doc.SetSeams(CDocumentSeams{nullptr,
                                [](CLocalOptionsSheet& sheet) {
                                    EXPECT_EQ(sheet.connection.password, "conn-secret");
                                    sheet.connection.password.clear();
                                    sheet.connection.agent = "TypedAgent";
                                    return true;
                                },
                                nullptr, nullptr});
    ASSERT_TRUE(doc.OnOpenDocument(Target(site)));
    doc.OnToolsOptions();
    doc.DeleteContents();
    Settings want = kUser;
    want.agent = "TypedAgent";
    want.passwords[0].clear();
    EXPECT_EQ(StoredSettings(), want);
}

INSTANTIATE_TEST_SUITE_P(Engines, UserSettingsTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
