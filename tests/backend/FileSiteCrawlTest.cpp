// A small file: site in a temporary folder crawled end to end through the crawl driver and
// the link checkers, with an owner that follows the links it is handed.
#include <gtest/gtest.h>
#include <utime.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "backend/LinkStatus.h"
#include "backend/TaskManager.h"
#include "backend/UrlInfo.h"
#include "backend/UrlString.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;
using namespace pernoly::test;

namespace {

// Follows hyperlinks, other references, untagged links and frames of one scheme, each once,
// as the scan controller does.
class FollowingOwner : public ICrawlOwner {
public:
    // Workers call this from several threads, so the lock covers both the record and the links it
    // adds. Storing a result and queuing its links in one locked step is what lets Done compare
    // the two sets: after the index page of the first test, results holds 1 entry and queued
    // already holds 7.
    void OnUrlChecked(CUrlInfo& info) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A URL that will be tried again is not a result yet. Leaving it out keeps results smaller
        // than queued, so the wait goes on until its final report.
        if (info.IsRetryPending()) return;
        results.emplace(info.GetUrl(), info);
        for (const CPUrlInfoRef& link : info.GetLinks()) {
            const bool followed = link.kind == kLinkHyperlink || link.kind == kLinkOther ||
                                  link.kind == kLinkNoTag || link.kind == kLinkFrame;
            // An image is none of the four followed kinds, so it stays in its page's link list but
            // is never queued. A link of another scheme than the one under test is left alone too.
            if (!followed || link.badUrl || CUrlString(link.url).GetSchemeCode() != scheme) continue;
            // The insert decides who queues a URL: a second page naming the same address gets
            // false and does nothing. QueueUrl runs with m_mutex held, and that mutex is not
            // recursive, so the call must not report back to this owner on the same thread.
            if (queued.insert(link.url).second) taskManager->QueueUrl(0, link.url, link.kind, true);
        }
    }
    void OnCrawlAborted(const std::string& reason) override { aborted = reason; }

    // Equal sizes mean finished because a URL enters queued before it can be reported. That holds
    // for the start URL only if the test inserts it by hand.
    bool Done() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return results.size() == queued.size();
    }

    CTaskManager* taskManager = nullptr;
    int scheme = 5;  // the scheme code that is followed
    std::map<std::string, CUrlInfo> results;
    std::set<std::string> queued;
    std::string aborted;

private:
    std::mutex m_mutex;
};

}  // namespace

TEST(FileSiteCrawlTest, ASmallSiteIsCrawledThroughTheDriver) {
    TempDir site;
    std::filesystem::create_directories(site.File("sub"));
    std::filesystem::create_directories(site.File("docs"));
    const std::string index =
        "<html><head><title>Home</title></head><body>"
        "<a href=\"sub\">sub</a> <a href=\"docs/\">docs</a> <a href=\"missing.html\">gone</a>"
        "<a href=\"future.html\">later</a> <a href=\"notes.txt\">notes</a> <a href=\"app.js\">script</a>"
        "<img src=\"pic.gif\"></body></html>";
    WriteFile(site.File("index.html"), index);
    WriteFile(site.File("sub/index.html"), "<title>Sub</title><a href=\"../index.html\">home</a>");
    WriteFile(site.File("docs/index.html"), "<title>Docs</title>");
    WriteFile(site.File("future.html"), "<title>Later</title>");
    WriteFile(site.File("notes.txt"), "plain words about the site");
    WriteFile(site.File("app.js"), "var page = 'index.html';");
    WriteFile(site.File("pic.gif"), "GIF89a");
    // Two days ahead, 172800 seconds, puts the file's modification time in the future, which the
    // table below expects to be reported as a bad date although the file exists.
    PlatformTime ahead = CurrentTime() + 2 * 86400;
    utimbuf times{static_cast<time_t>(ahead), static_cast<time_t>(ahead)};
    utime(site.File("future.html").c_str(), &times);

    CConnectOptions options;
    options.SetFileRoot(site.Path().c_str());
    options.SetJYIndexFilename("index.html");
    options.SetNumThreads(3);
    // The owner is declared before the manager that keeps its address, so it is destroyed after
    // it.
    FollowingOwner owner;
    CTaskManager crawl(nullptr, &owner, &options);
    // The back pointer closes the circle between owner and manager. It has to be set before
    // StartThreads, since the first report may already queue links through it.
    owner.taskManager = &crawl;
    ASSERT_TRUE(crawl.OpenSession());
    // Without this entry both sets would be empty, Done would be true at once and the wait would
    // end before anything was crawled. It also stops the link back from sub/index.html from
    // queuing the start page again.
    owner.queued.insert("file:///index.html");
    ASSERT_TRUE(crawl.QueueUrl(0, "file:///index.html", kLinkNoTag, true));
    crawl.StartThreads();
    // The deadline turns a stalled crawl into a failed Done check after the threads have ended,
    // instead of a test that hangs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!owner.Done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A finished document leaves its record kept for the next page, until the crawl is over.
    delete crawl.GetExtractor().CreateDocument();
    EXPECT_GT(crawl.GetExtractor().GetKeptCount(), 0u);
    crawl.Stop();
    crawl.WaitForThreads();
    // From here on the workers have ended, so results and aborted are read without the lock.
    ASSERT_TRUE(owner.Done());
    EXPECT_EQ(owner.aborted, "");
    EXPECT_EQ(crawl.GetExtractor().GetKeptCount(), 0u);

    // Sizes are the byte counts of the files written above: "<title>Docs</title>" is 7 + 4 + 8 =
    // 19. A folder named without its slash and a missing file have no size to report.
    struct Row {
        const char* url;
        uint32_t status;
        int32_t size;  // -1: none reported
    } expected[] = {
        {"file:///index.html", kStatusFileOk, static_cast<int32_t>(index.size())},
        {"file:///sub", kStatusFileMayRedirect, -1},
        {"file:///sub/", kStatusFileOk, 50},
        {"file:///docs/", kStatusFileOk, 19},
        {"file:///missing.html", kStatusFileNotFound, -1},
        {"file:///future.html", kStatusFileBadDate, 20},
        {"file:///notes.txt", kStatusFileOk, 26},
        {"file:///app.js", kStatusFileOk, 24},
    };
    // The count rules out extra records, such as one for pic.gif, which the lookups below would
    // not notice.
    EXPECT_EQ(owner.results.size(), std::size(expected));
    for (const Row& row : expected) {
        SCOPED_TRACE(row.url);
        auto it = owner.results.find(row.url);
        ASSERT_NE(it, owner.results.end());
        EXPECT_EQ(it->second.GetStatusCode(), row.status) << it->second.GetStatusText();
        EXPECT_EQ(it->second.GetSize(), row.size);
    }
    const CUrlInfo& home = owner.results.at("file:///index.html");
    EXPECT_EQ(home.GetTitle(), "Home");
    // Six anchors and the image. The image counts as a link of the page even though the owner does
    // not follow it.
    EXPECT_EQ(home.GetLinks().size(), 7u);
    EXPECT_EQ(owner.results.at("file:///sub").GetRedirectTarget(), "file:///sub/");
    EXPECT_EQ(owner.results.at("file:///sub/").GetTitle(), "Sub");
}

// Eight workers crawl an HTTP site over one session: every page is checked once and is good.
TEST(HttpCrawlConcurrencyTest, EightWorkersShareTheSessionAndTheFrontier) {
    TempDir site;
    const int pages = 120;
    std::string index = "<title>Index</title>";
    // Each page links back to the index and on to page (i * 7 + 1) % 120, for example page 17 to
    // page 0. The index already names all 120 pages, so these links are repeats that arrive from
    // several workers at once and must be swallowed by the queued set.
    for (int i = 0; i < pages; ++i) {
        index += "<a href=\"p" + std::to_string(i) + ".html\">p</a>";
        WriteFile(site.File("p" + std::to_string(i) + ".html"),
                  "<title>P" + std::to_string(i) + "</title><a href=\"p" +
                      std::to_string((i * 7 + 1) % pages) + ".html\">n</a><a href=\"index.html\">i</a>");
    }
    WriteFile(site.File("index.html"), index);
    TempDir work;
    // Declared after both folders, so the server object is destroyed before them.
    TestServer server;
    HttpServerOptions o;
    o.root = site.Path();
    ASSERT_TRUE(StartHttpServer(server, o, work));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

    CConnectOptions options;
    options.SetNumThreads(8);
    FollowingOwner owner;
    // The base address is http, so the default of 5, which follows file links, would drop every
    // link of the index and leave a crawl of one page.
    owner.scheme = 3;
    CTaskManager crawl(nullptr, &owner, &options);
    owner.taskManager = &crawl;
    ASSERT_TRUE(crawl.OpenSession());
    owner.queued.insert(base + "/index.html");
    ASSERT_TRUE(crawl.QueueUrl(0, base + "/index.html", kLinkNoTag, true));
    crawl.StartThreads();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!owner.Done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    crawl.Stop();
    crawl.WaitForThreads();
    ASSERT_TRUE(owner.Done());
    // 120 pages and the index make 121 records.
    EXPECT_EQ(owner.results.size(), static_cast<size_t>(pages + 1));
    for (const auto& [url, info] : owner.results) EXPECT_EQ(info.GetStatusCode(), kStatusHttpOk) << url;
}
