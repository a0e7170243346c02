// What a scan covers, through the scan tool as a user runs it: the Search options' depth setting
// on a web site and on the same site as files under a deep folder, and the embedded links of a
// page (images, scripts, stylesheets), checked without being read and reported when broken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Database/QDB.h"
#include "settings/CategoryOption.h"
#include "settings/Options.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/Process.h"

namespace pernoly {
namespace {

// The build's scan tool; PERNOLY_SCAN_SITE_UNDER_TEST names another build of it.
std::string ScanTool() {
    const char* other = std::getenv("PERNOLY_SCAN_SITE_UNDER_TEST");
    return other ? other : PERNOLY_SCAN_SITE;
}

void SetDepthSetting(int all, int limit) {
    CSearchOption search;
    search.LoadFromRegistry();
    search.SetAll(all);
    search.SetLimit(limit);
    search.SaveToRegistry();
}

test::ProcessResult Scan(const std::string& data, const std::string& start) {
    return test::RunProcess({ScanTool(), "--quiet", "--data", data, start}, 600);
}

// The text of a line of the tool's output that starts with `label`, without the label.
std::string LineAfter(const std::string& output, const std::string& label) {
    const std::string text = "\n" + output;
    const size_t at = text.find("\n" + label);
    if (at == std::string::npos) return {};
    const size_t from = at + 1 + label.size();
    return text.substr(from, text.find('\n', from) - from);
}

// The value cell of a row of the statistics page.
std::string StatisticsValue(const std::string& page, const std::string& label) {
    const std::string cell = "<font face=\"Arial\">";
    size_t at = page.find(cell + label + "</font>");
    if (at == std::string::npos || (at = page.find(cell, at + 1)) == std::string::npos) return {};
    at += cell.size();
    return page.substr(at, page.find('<', at) - at);
}

// index.html at the root links l1/index.html, which links l2/index.html, down to l8.
void WriteLevels(const std::string& root) {
    std::filesystem::create_directories(root);
    std::string folder = root;
    for (int level = 0; level <= 8; ++level) {
        if (level > 0) std::filesystem::create_directories(folder += "/l" + std::to_string(level));
        const std::string next =
            level < 8 ? "<a href=\"l" + std::to_string(level + 1) + "/index.html\">down</a>" : "";
        test::WriteFile(folder + "/index.html", "<html><head><title>Level " + std::to_string(level) +
                                                    "</title></head><body>" + next + "</body></html>\n");
    }
}

// "Scan all Links" sets no depth limit, whatever Limit holds; "to a Depth of" stops there. A
// file site counts from the folder its start URL names, as a web site from its root.
TEST(ScanCoverageTest, DepthFollowsTheSearchSettingOnWebAndFileSites) {
    test::SiteDatabase config{test::Engine::SQLite};  // the user's config folder, for the tool too
    test::TempDir work;
    const std::string site = work.File("site"), deep = work.File("home/ann/www/a/b/c/site");
    WriteLevels(site);
    WriteLevels(deep);
    test::TestServer server;
    test::HttpServerOptions options;
    options.root = site;
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string web = "http://127.0.0.1:" + std::to_string(server.Port()) + "/index.html";
    const std::string file = "file://" + deep + "/index.html";

    const struct {
        const std::string& start;
        int all, limit;
        const char* figures;
    } cases[] = {
        {web, 0, 5, "found 9, checked 9, bad 0"},  // the root page and all eight levels
        {web, 1, 2, "found 3, checked 3, bad 0"},  // the root page, l1 and l2
        {file, 0, 5, "found 9, checked 9, bad 0"},
        {file, 1, 2, "found 3, checked 3, bad 0"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start + " All " + std::to_string(c.all) + " Limit " + std::to_string(c.limit));
        SetDepthSetting(c.all, c.limit);
        const test::ProcessResult scan = Scan(work.File("data" + std::to_string(++run)), c.start);
        EXPECT_EQ(scan.exitCode, 0) << scan.output;
        EXPECT_NE(scan.output.find(c.figures), std::string::npos) << scan.output;
    }
}

// A broken image, script and stylesheet are bad URLs with the page that links them, on the
// tool's list and the statistics page; a good image is checked, its body never parsed (this one
// is served as HTML and links a page that must stay unknown), nor that of an image's redirect
// target. A good stylesheet and script are checked too, and are no pages: neither counted nor in
// the site map. A page linked as an image and as an anchor is read, and what it links checked.
TEST(ScanCoverageTest, BrokenEmbeddedLinksAreReportedWithTheirPages) {
    test::SiteDatabase config{test::Engine::SQLite};
    CCategoryOption everyOutput;
    everyOutput.SaveToRegistry();
    test::TempDir work;
    test::TestServer server;
    test::HttpServerOptions options;
    options.logFile = work.File("requests.jsonl");
    options.scriptJson = R"({
        "/": {"body": "<title>Home</title><img src='/img/good.gif'><img src='/img/missing.gif'><img src='/both.html'><img src='/img/r.gif'><a href='/page.html'>p</a>"},
        "/page.html": {"body": "<title>Page</title><link rel='stylesheet' href='/css/missing.css'><script src='/js/missing.js'></script><link rel='stylesheet' href='/css/site.css'><script src='/js/site.js'></script><a href='/both.html'>both</a>"},
        "/both.html": {"body": "<title>Both</title><a href='/child.html'>c</a><a href='/gone.html'>g</a>"},
        "/child.html": {"body": "<title>Child</title>"},
        "/img/good.gif": {"headers": {"Content-Type": "text/html"}, "body": "<a href='/from-image.html'>x</a>"},
        "/img/r.gif": {"status": 301, "redirect": "/img/body.gif"},
        "/img/body.gif": {"headers": {"Content-Type": "text/html"}, "body": "<a href='/from-redirected-image.html'>x</a>"},
        "/css/site.css": {"headers": {"Content-Type": "text/css"}, "body": "body { color: black }"},
        "/js/site.js": {"headers": {"Content-Type": "text/javascript"}, "body": "var site = 1;"}
    })";
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";

    const std::string data = work.File("data");
    const test::ProcessResult scan = Scan(data, root);
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    // The two mislabelled images are the text pages without a title; r.gif's 301 is the warning.
    EXPECT_NE(scan.output.find("found 13, checked 13, bad 4, warnings 1, untitled 2"), std::string::npos)
        << scan.output;
    EXPECT_NE(scan.output.find("bad URLs:\n  " + root + "css/missing.css: 404: Not Found, linked from " +
                               root + "page.html\n  " + root + "gone.html: 404: Not Found, linked from " +
                               root + "both.html\n  " + root +
                               "img/missing.gif: 404: Not Found, linked from " + root + "\n  " + root +
                               "js/missing.js: 404: Not Found, linked from " + root + "page.html\n"),
              std::string::npos)
        << scan.output;
    const std::string requests = test::ReadFile(options.logFile);
    EXPECT_EQ(requests.find("/from-"), std::string::npos) << requests;
    EXPECT_EQ(requests.find("\"GET\", \"path\": \"/img/body.gif\""), std::string::npos) << requests;

    const std::string statistics = test::ReadFile(LineAfter(scan.output, "  database statistics page: "));
    EXPECT_EQ(StatisticsValue(statistics, "Broken Links*"), "4") << statistics;
    // The start page, page, both, child and the two mislabelled images.
    EXPECT_EQ(StatisticsValue(statistics, "Number of HTML pages"), "6") << statistics;
    CQDB db;
    ASSERT_TRUE(db.Open(LineAfter(scan.output, "site document: "), false));
    EXPECT_EQ(test::ReadPage(db, root + "img/good.gif").good, 1);
    EXPECT_EQ(test::ReadPage(db, root + "img/body.gif").good, 1);
    EXPECT_EQ(test::ReadPage(db, root + "both.html").title, "Both");
    EXPECT_EQ(test::ReadPage(db, root + "css/site.css").good, 1);
    EXPECT_EQ(test::ReadPage(db, root + "js/site.js").good, 1);
    EXPECT_GT(db.CountRows("ZOL_APPLET_TREE1"), 0);
    EXPECT_EQ(db.CountRows("ZOL_APPLET_TREE1", "Canonical LIKE '%/css/%' OR Canonical LIKE '%/js/%'"), 0);
    EXPECT_EQ(db.CountRows("ZOL_URL_CANONICAL_203", "ZOL_Canonical LIKE '%from-%'"), 0);
}

}  // namespace
}  // namespace pernoly
