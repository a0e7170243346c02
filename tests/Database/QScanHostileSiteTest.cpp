// Whole scans of sites that misbehave: each scan ends within its hang guard, the fault lands on
// the URL that has it, and the rest of the site is checked as usual.
#include <gtest/gtest.h>

#include <chrono>

#include "Database/QScanSetup.h"
#include "backend/RefChecker.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::ReadPage;
using test::RunScan;

constexpr const char* kTooManyRedirects = "Too many redirects (loop?)";

// Short time-outs so that the trickling page meets its whole-request deadline (2 s + 4 x 1 s)
// well inside the hang guard, while its bytes come faster than the data time-out.
CConnectOptions ShortTimeouts() {
    CConnectOptions options = ScanConnectOptions(ScanSetupDefaults());
    options.SetConnectTimeout(2);
    options.SetDataTimeout(1);
    return options;
}

class HostileSiteTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(site.Open());
        ASSERT_TRUE(test::StartHostileServer(server, 0.3));
        root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    }
    test::SiteDatabase site{Engine::SQLite};
    test::TestServer server;
    std::string root;
};

TEST_F(HostileSiteTest, EveryFaultEndsOnItsOwnUrl) {
    const CConnectOptions options = ShortTimeouts();
    const auto started = std::chrono::steady_clock::now();
    RunScan(site.Db(), {root}, &options, 90000);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    CQDB& db = site.Db();

    // The endless chain stops after five redirects; its next hop is never asked for.
    for (int n = 1; n <= 7; ++n) EXPECT_TRUE(ReadPage(db, root + "chain/" + std::to_string(n)).present) << n;
    EXPECT_EQ(ReadPage(db, root + "chain/7").message, kTooManyRedirects);
    EXPECT_EQ(ReadPage(db, root + "chain/7").bad, 1);
    EXPECT_FALSE(ReadPage(db, root + "chain/8").present);

    // The loop comes round until it passes the limit, and says so.
    const std::string a = ReadPage(db, root + "loop/a").message, b = ReadPage(db, root + "loop/b").message;
    EXPECT_TRUE(a == kTooManyRedirects || b == kTooManyRedirects) << a << " / " << b;

    test::PageRow trickle = ReadPage(db, root + "trickle");
    EXPECT_EQ(trickle.bad, 1);
    EXPECT_EQ(trickle.message, "Timeout");
    EXPECT_EQ(ReadPage(db, root + "cut").bad, 1);

    test::PageRow ok = ReadPage(db, root + "ok.html");
    EXPECT_EQ(ok.good, 1);
    EXPECT_EQ(ok.title, "A normal page");
    EXPECT_EQ(ReadPage(db, root).good, 1);
}

TEST_F(HostileSiteTest, TricklingStartUrlEnds) {
    const CConnectOptions options = ShortTimeouts();
    RunScan(site.Db(), {root + "trickle"}, &options, 60000);
    test::PageRow trickle = ReadPage(site.Db(), root + "trickle");
    EXPECT_EQ(trickle.bad, 1);
    EXPECT_EQ(trickle.message, "Timeout");
    EXPECT_EQ(site.Db().GetParameter("Statistics", "NumUrlsScanned", ""), "1");
}

TEST_F(HostileSiteTest, AnEndlessPageIsReadUpToTheCapAndSaysSo) {
    RunScan(site.Db(), {root + "endless"}, nullptr, 240000);
    test::PageRow endless = ReadPage(site.Db(), root + "endless");
    EXPECT_EQ(endless.warning, 1);
    EXPECT_EQ(endless.bad, 0);
    EXPECT_EQ(endless.message, CRefContentStream::kCapText);
    EXPECT_EQ(endless.title, "Endless");
}

// A link's absolute path written with dot segments is the URL the frontier checks: one row,
// linked and checked.
TEST(QScanLinkTextTest, DotSegmentsInAbsolutePaths) {
    test::SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    test::TempDir work;
    test::TestServer server;
    test::HttpServerOptions options;
    options.scriptJson = R"({
        "/": {"body": "<title>Home</title><a href='/./c.html'>c</a> <a href='/sub/../d.html'>d</a> <a href='sub/./../e.html'>e</a>"},
        "/c.html": {"body": "<title>C</title>"},
        "/d.html": {"body": "<title>D</title><a href='http://elsewhere.example/x/../y.html'>away</a>"},
        "/e.html": {"body": "<title>E</title>"}
    })";
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    RunScan(site.Db(), {root});
    CQDB& db = site.Db();
    for (const char* page : {"c.html", "d.html", "e.html"}) {
        EXPECT_TRUE(test::Linked(db, root, root + page)) << page;
        EXPECT_EQ(ReadPage(db, root + page).good, 1) << page;
    }
    auto dotted = db.Select("SELECT count(*) FROM ZOL_URL_CANONICAL_203 WHERE ZOL_Canonical LIKE '%/./%' OR "
                            "ZOL_Canonical LIKE '%/../%'");
    int n = -1;
    ASSERT_FALSE(dotted->IsEOF());
    dotted->GetInt(1, n);
    EXPECT_EQ(n, 0);
}

// A server that closes every kept-alive connection once it has answered, without saying so:
// a request sent on such a connection meets its end before any answer, which says nothing of
// the URL. A page that really resets stays bad.
TEST(QScanKeptAliveTest, AServerDroppingEveryKeptConnectionGivesNoFalseReset) {
    constexpr int kLinks = 10000;
    test::SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    test::TempDir work;
    test::TestServer server;
    std::string page = "<title>Many</title><a href='/reset'>r</a>";
    for (int n = 0; n < kLinks; ++n)
        page += "<a href='/p?n=" + std::to_string(n) + "'>x</a>";
    test::HttpServerOptions options;
    options.scriptJson = R"({"/": {"body": ")" + page + R"(", "close_after": true},
        "/p": {"body": "<title>P</title>", "close_after": true}, "/reset": {"reset": true}})";
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    RunScan(site.Db(), {root}, nullptr, 600000);
    CQDB& db = site.Db();

    EXPECT_EQ(ReadPage(db, root + "reset").bad, 1);
    auto bad = db.Select(
        "SELECT ZOL_MESSAGE.ZolMessage, count(*) FROM ZOL_URL_INFO LEFT OUTER JOIN ZOL_MESSAGE ON "
        "ZOL_MESSAGE.Id = ZOL_URL_INFO.MessageId WHERE ZOL_URL_INFO.Bad > 0 GROUP BY ZOL_MESSAGE.ZolMessage");
    int badCount = 0;
    std::string messages;
    for (; !bad->IsEOF(); bad->MoveNext()) {
        std::string message;
        int n = 0;
        bad->GetString(1, message);
        bad->GetInt(2, n);
        badCount += n;
        messages += message + ": " + std::to_string(n) + "\n";
    }
    EXPECT_EQ(badCount, 1) << messages;
    EXPECT_EQ(db.GetParameter("Statistics", "NumUrlsScanned", ""), std::to_string(kLinks + 2));
    EXPECT_EQ(db.GetParameter("Statistics", "NumUrlsBad", ""), "1");
}

}  // namespace
}  // namespace pernoly
