// The Search options' robots.txt switch, through the scan tool as a user runs it, on four
// loopback servers: one whose robots.txt has a group for the scan's agent (Disallow, Allow, "*"
// and "$") beside a "*" group that excludes everything, one without a robots.txt (404), one
// whose file runs past the size cap, one whose file fails (503). Each server's requests are
// counted in its log.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Database/QDBParameterStore.h"
#include "settings/Options.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/Process.h"

namespace pernoly {
namespace {

constexpr const char* kAgent = "RobotTest/2.0 (loopback)";

struct Site {
    test::TestServer server;
    std::string log, root;
    // The requests of one path since the log was last emptied.
    int Requests(const std::string& path) const {
        const std::string text = test::ReadFile(log), needle = "\"path\": \"" + path + "\"";
        int n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }
    void ClearLog() const { std::ofstream(log, std::ios::trunc); }
};

void Serve(Site& site, const test::TempDir& work, const std::string& name, const std::string& script) {
    test::HttpServerOptions options;
    options.scriptJson = script;
    options.logFile = site.log = work.File(name + ".jsonl");
    ASSERT_TRUE(test::StartHttpServer(site.server, options, work));
    site.root = "http://127.0.0.1:" + std::to_string(site.server.Port()) + "/";
}

void SetRobotsSwitch(int on) {
    CSearchOption search;
    search.LoadFromRegistry();
    search.SetRobots(on);
    search.SaveToRegistry();
}

TEST(ScanRobotsTest, ExcludedUrlsAreNeverRequestedAndNotReportedAsBroken) {
    test::SiteDatabase config{test::Engine::SQLite};  // the user's config folder, for the tool too
    test::TempDir work;
    CConnectionOption connection;
    connection.LoadFromRegistry();
    connection.SetString(CConnectionOption::kAgent, kAgent);
    connection.SaveToRegistry();

    const std::string page = R"("headers": {"Content-Type": "text/html"}, "body": "<title>page</title>")";
    Site rules, missing, big, failing;
    Serve(rules, work, "rules",
          R"({
        "/robots.txt": {"headers": {"Content-Type": "text/plain"}, "body":
            "User-agent: *\nDisallow: /\n\nUser-agent: other\nUser-agent: ROBOTTEST\nDisallow: /private/\nAllow: /private/open.html\nDisallow: /*.pdf$\nDisallow: /tmp\n"},
        "/": {"body": "<title>Home</title><a href='/a.html'>a</a> <a href='/private/secret.html'>s</a> <a href='/private/open.html'>o</a> <a href='/docs/file.pdf'>f</a> <a href='/docs/file.pdf?download=1'>d</a> <a href='/tmp-notes.html'>t</a> <a href='/missing.html'>m</a>"},
        "/a.html": {)" +
              page + R"(},
        "/private/secret.html": {)" +
              page + R"(},
        "/private/open.html": {)" +
              page + R"(},
        "/docs/file.pdf": {"headers": {"Content-Type": "application/pdf"}, "body": "%PDF-1.4"},
        "/tmp-notes.html": {)" +
              page + R"(}
    })");
    Serve(missing, work, "missing", R"({
        "/": {"body": "<title>Two</title><a href='/x.html'>x</a>"},
        "/x.html": {)" + page + R"(}
    })");
    // The cap cuts the file after its first rule: the rule beyond it counts for nothing.
    const std::string bigFile = work.File("big-robots.txt");
    {
        std::ofstream out(bigFile);
        out << "User-agent: *\nDisallow: /early\n";
        for (int i = 0; i < 12000; ++i) out << "# a comment line that pads the file past its cap\n";
        out << "Disallow: /late\n";
    }
    Serve(big, work, "big",
          R"({
        "/robots.txt": {"headers": {"Content-Type": "text/plain"}, "body_file": ")" +
              bigFile + R"("},
        "/": {"body": "<title>Three</title><a href='/early.html'>e</a> <a href='/late.html'>l</a>"},
        "/early.html": {)" +
              page + R"(},
        "/late.html": {)" +
              page + R"(}
    })");
    Serve(failing, work, "failing", R"({
        "/robots.txt": {"status": 503, "body": "busy"},
        "/": {"body": "<title>Four</title><a href='/y.html'>y</a>"},
        "/y.html": {)" + page + R"(}
    })");
    const std::vector<const Site*> sites{&rules, &missing, &big, &failing};
    auto scan = [&](const std::string& data, const std::string& target) {
        for (const Site* s : sites) s->ClearLog();
        std::vector<std::string> argv{PERNOLY_SCAN_SITE, "--quiet", "--data", data};
        if (target.empty())
            for (const Site* s : sites) argv.push_back(s->root);
        else
            argv.push_back(target);
        return test::RunProcess(argv, 600);
    };

    SetRobotsSwitch(1);
    const std::string on = work.File("on");
    const test::ProcessResult first = scan(on, "");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_NE(first.output.find("robots.txt of " + failing.root.substr(0, failing.root.size() - 1)),
              std::string::npos)
        << first.output;

    struct Expect {
        const Site* site;
        const char* path;
        int requested;  // -1: at least once
    };
    const auto expectRequests = [](std::initializer_list<Expect> table) {
        for (const Expect& e : table) {
            SCOPED_TRACE(e.site->root + e.path);
            if (e.requested < 0)
                EXPECT_GE(e.site->Requests(e.path), 1);
            else
                EXPECT_EQ(e.site->Requests(e.path), e.requested);
        }
    };
    // Read once per server, for the check before the scan and the scan together.
    expectRequests({
        {&rules, "/robots.txt", 1},
        {&rules, "/", -1},
        {&rules, "/a.html", -1},
        {&rules, "/private/open.html", -1},
        {&rules, "/docs/file.pdf?download=1", -1},
        {&rules, "/missing.html", -1},
        {&rules, "/private/secret.html", 0},
        {&rules, "/docs/file.pdf", 0},
        {&rules, "/tmp-notes.html", 0},
        {&missing, "/robots.txt", 1},
        {&missing, "/x.html", -1},
        {&big, "/robots.txt", 1},
        {&big, "/late.html", -1},
        {&big, "/early.html", 0},
        {&failing, "/robots.txt", 1},
        {&failing, "/", -1},
        {&failing, "/y.html", -1},
    });
    EXPECT_NE(test::ReadFile(rules.log).find(std::string("\"User-Agent\": \"") + kAgent + "\""),
              std::string::npos);
    {
        CQDB db;
        ASSERT_TRUE(db.Open(on + "/127_0_0_1.qdb", false));
        // Excluded as an out-of-scope link is: on its page, without a row of its own, not bad.
        for (const char* path : {"private/secret.html", "docs/file.pdf", "tmp-notes.html"}) {
            SCOPED_TRACE(path);
            EXPECT_TRUE(test::Linked(db, rules.root, rules.root + path));
            EXPECT_FALSE(test::ReadPage(db, rules.root + path).present);
        }
        EXPECT_EQ(test::ReadPage(db, rules.root + "private/open.html").good, 1);
        EXPECT_EQ(test::ReadPage(db, big.root + "late.html").good, 1);
        EXPECT_EQ(db.CountBadUrls(), 1);  // missing.html
        // The rescan's switch and agent as a document made by the desktop holds them.
        CQDBParameterStore store(db);
        CSearchOption search;
        search.SetRobots(1);
        search.SaveToDatabase(store);
        connection.SaveToDatabase(store);
    }

    // A rescan reads each file once again: its check and its scan share what they read.
    const test::ProcessResult again = scan(on, on + "/127_0_0_1.qdb");
    EXPECT_EQ(again.exitCode, 0) << again.output;
    expectRequests(
        {{&rules, "/robots.txt", 1}, {&rules, "/a.html", -1}, {&rules, "/private/secret.html", 0}});

    // Off: no robots.txt is asked for, and every link is followed.
    SetRobotsSwitch(0);
    const test::ProcessResult off = scan(work.File("off"), "");
    ASSERT_EQ(off.exitCode, 0) << off.output;
    expectRequests({
        {&rules, "/robots.txt", 0},
        {&rules, "/private/secret.html", -1},
        {&rules, "/docs/file.pdf", -1},
        {&rules, "/tmp-notes.html", -1},
        {&missing, "/robots.txt", 0},
        {&big, "/robots.txt", 0},
        {&big, "/early.html", -1},
        {&failing, "/robots.txt", 0},
        {&failing, "/y.html", -1},
    });
}

// A server that gives no answer for its robots.txt is scanned as one without it: when it is
// down the scan fails, as it does with the switch off, and says why the file was not read.
TEST(ScanRobotsTest, AServerThatIsDownFailsTheScan) {
    test::SiteDatabase config{test::Engine::SQLite};
    test::TempDir work;
    SetRobotsSwitch(1);
    Site gone;
    Serve(gone, work, "gone", "{}");
    gone.server.Stop();
    const test::ProcessResult run =
        test::RunProcess({PERNOLY_SCAN_SITE, "--quiet", "--data", work.File("d"), gone.root}, 600);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(
        run.output.find("robots.txt of " + gone.root.substr(0, gone.root.size() - 1) + " could not be read"),
        std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("is not scanned"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace pernoly
