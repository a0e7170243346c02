/*
 * Drives the task manager through its public calls: its settings and pattern lists, its URL queue,
 * single fetches, uploads and deletions, and a small crawl. Local HTTP, FTP and proxy servers
 * answer on loopback ports, so results can be checked on both sides: the return value and error
 * text here, and the files or logs at the server. Calls that need a connection follow OpenSession,
 * while a crawl queues its URLs, starts the workers, waits for the count, then stops and joins
 * them before results are read. Error texts are compared closely, because they must name the
 * failed item without giving away credentials.
 */
#include "backend/FtpRequest.h"
#include "backend/TaskManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>

#include "backend/LinkStatus.h"
#include "backend/UrlInfo.h"
#include "backend/UrlString.h"
#include "platform/Registry.h"
#include "tests/platform/InternetTestServers.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;

namespace {

// Gives each test its own hive folder, so stored settings of the user running the tests play no
// part.
class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without DISPLAY an X client finds no screen to open a window on, so a test cannot stop
        // at a dialog.
        unsetenv("DISPLAY");
        CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, dir.File("user"));
    }
    void TearDown() override { CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, ""); }
    test::TempDir dir;
};

// Builds a local time from calendar numbers. struct tm counts years from 1900 and months from 0,
// so 15 June 2026 becomes tm_year 126 and tm_mon 5. The -1 leaves it to the library whether
// daylight saving time applies on that day.
PlatformTime LocalTime(int year, int month, int day, int hour) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    return LocalToTime(t);
}

}  // namespace

TEST_F(TaskManagerTest, PatternMatchersTakeEveryGoodPattern) {
    // The driver's lists go through the pattern-list builder: a bad first pattern no longer
    // disables the list.
    {
        CScanOptions scan;
        // "[bad" is no valid regular expression, as its bracket is not closed. It is dropped
        // rather than taken literally, so the text "[bad" does not match, while "x$" goes on
        // working.
        scan.SetIncludePatterns({"[bad", "x$"});
        CTaskManager tm(nullptr, nullptr, nullptr);
        tm.SetScanOptions(scan);
        EXPECT_TRUE(tm.GetIncludeMatcher()->Match(std::string_view("x")));
        EXPECT_FALSE(tm.GetIncludeMatcher()->Match(std::string_view("[bad")));
    }
    // Without scan options the built-in lists apply. A query after the extension does not keep
    // .jpeg or .dll from matching.
    CTaskManager tm(nullptr, nullptr, nullptr);
    EXPECT_TRUE(tm.GetIncludeMatcher()->Match(std::string_view("dir/a.html")));
    EXPECT_TRUE(tm.GetIncludeMatcher()->Match(std::string_view("pic.jpeg?v=2")));
    EXPECT_TRUE(tm.GetIncludeMatcher()->Match(std::string_view("prog.dll?x")));
    EXPECT_FALSE(tm.GetIncludeMatcher()->Match(std::string_view("x.php?y")));
    EXPECT_FALSE(tm.GetIncludeMatcher()->Match(std::string_view("img.JPG")));
    EXPECT_FALSE(tm.GetExcludeMatcher()->Match(std::string_view("anything")));
    CScanOptions scan;
    scan.SetExcludePatterns({".*private.*"});
    scan.SetJavaScript(true);
    // Setting the options replaces the matchers, so the exclude list that matched nothing before
    // now takes effect.
    tm.SetScanOptions(scan);
    EXPECT_TRUE(tm.GetExcludeMatcher()->Match(std::string_view("/private/x")));
    EXPECT_TRUE(tm.IsJavaScriptEnabled());
}

// Large pages read whole and waiting to be parsed share one bound of memory: a page that does
// not fit waits for none (it is parsed as it arrives), and room comes back as pages are parsed.
TEST_F(TaskManagerTest, LargePagesReadWholeShareOneBound) {
    CTaskManager tm(nullptr, nullptr, nullptr);
    constexpr size_t kMb = 1u << 20;
    static_assert(CTaskManager::kLargeBodyBytes == 8 * kMb);
    // Traced against the bound of 8 MB: 5 are reserved, 4 more would make 9 and are refused, 3
    // more fill it exactly, and then not even one byte fits. Releasing 5 leaves 3, so 4 fit again
    // (7), but 2 more do not. A refused request must not be counted, or the 3 MB would fail too.
    EXPECT_TRUE(tm.ReserveBody(5 * kMb));
    EXPECT_FALSE(tm.ReserveBody(4 * kMb));
    EXPECT_TRUE(tm.ReserveBody(3 * kMb));
    EXPECT_FALSE(tm.ReserveBody(1));
    tm.ReleaseBody(5 * kMb);
    EXPECT_TRUE(tm.ReserveBody(4 * kMb));
    EXPECT_FALSE(tm.ReserveBody(2 * kMb));
}

TEST_F(TaskManagerTest, QueueUrlAndSettingsQuestions) {
    CConnectOptions options;
    options.SetHttpUserPassword("hu", "hp");
    options.SetAccessType(kAccessDirect);
    // A proxy is named, but the access type is direct, so the questions about proxies below are
    // answered with no.
    options.SetProxyFtp("p", 1, true);
    CTaskManager tm(nullptr, nullptr, &options);
    // Port 70000 exceeds 65535, and the second URL is empty. Both are refused when queued, so
    // NextUrl below returns the third one first.
    EXPECT_FALSE(tm.QueueUrl(0, "http://h:70000/", 8, true));
    EXPECT_FALSE(tm.QueueUrl(0, "", 8, true));
    // User and password are taken out of the URL and kept with its group. The URL that is later
    // shown or reported therefore carries neither, while the query and fragment stay.
    EXPECT_TRUE(tm.QueueUrl(5, "http://u:pw@h/a?q#f", 8, true));
    CURLToCheck* url = tm.GetFrontier().NextUrl();
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->GetUrl(), "http://h/a?q#f");
    EXPECT_EQ(url->GetGroup()->GetPassword(), "pw");
    EXPECT_EQ(url->GetUrlId(), 5u);
    // The group is fetched while url is still held, since url is not used again after ReleaseUrl.
    // The reference to the group is given back last.
    CHPSUP* g = url->GetGroup();
    tm.GetFrontier().ReleaseUrl(url);
    g->Release();
    // A scheme the crawler has no special rules for in this test is still queued, with its URL
    // unchanged.
    ASSERT_TRUE(tm.QueueUrl(0, "nntp://h/x", 8, true));
    url = tm.GetFrontier().NextUrl();
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(url->GetUrl(), "nntp://h/x");
    g = url->GetGroup();
    tm.GetFrontier().ReleaseUrl(url);
    g->Release();

    std::string user, password;
    EXPECT_TRUE(tm.GetHttpCredentials(user, password));
    EXPECT_EQ(password, "hp");
    EXPECT_FALSE(tm.GetProxyCredentials(user, password));
    EXPECT_FALSE(tm.IsFtpCernProxy());  // only for named proxies
    EXPECT_TRUE(tm.CanUseHttp11());
    EXPECT_TRUE(tm.AcceptsCookies());
    EXPECT_EQ(tm.ErrorDialog(12044, 0), 1223u);
    // Each page gets its own engine document over the crawl's one stop memory.
    auto doc = tm.NewExtractorDoc();
    ASSERT_NE(doc, nullptr);
    // The document counts as long as doc holds it.
    EXPECT_EQ(tm.GetExtractor().GetDocumentCount(), 1);
    doc.reset();
}

TEST_F(TaskManagerTest, FetchUrlSchemesAndFiles) {
    CConnectOptions options;
    options.SetFileRoot(dir.Path().c_str());
    CTaskManager tm(nullptr, nullptr, &options);
    std::string content, error;
    // FetchUrl refuses mailto and ftp by their scheme, before any connection is tried; no session
    // is open here.
    EXPECT_FALSE(tm.FetchUrl("mailto:a@b.c", &content, error));
    EXPECT_EQ(error, "Unsupported internet scheme");
    EXPECT_FALSE(tm.FetchUrl("ftp://h/x", &content, error));
    EXPECT_EQ(error, "Unsupported internet scheme");
    EXPECT_FALSE(tm.FetchUrl("http://u:secret@h:99999/", &content, error));
    // The message shows the URL without "u:secret@", since it may end up in front of a user.
    EXPECT_EQ(error, "Bad URL Syntax (http://h:99999/)");

    // File URLs are resolved below the configured root, and the error names the resolved path.
    EXPECT_FALSE(tm.FetchUrl("file:///missing.htm", &content, error));
    EXPECT_EQ(error, "File " + dir.Path() + "/missing.htm not found");
    std::filesystem::create_directories(dir.File("site/sub"));
    // No index name is set yet, so a folder has no content to return. Asking just whether it can
    // be reached succeeds, as the next call shows.
    EXPECT_FALSE(tm.FetchUrl("file:///site/", &content, error));
    EXPECT_EQ(error, "Cannot GET directory " + dir.Path() + "/site/");
    EXPECT_TRUE(tm.GetUrlContent("file:///site/", error));  // exists: reachable

    // With an index name, a folder URL stands for that file inside it. "/site/sub" has no closing
    // slash, yet the path in the error shows that one is added before the name.
    options.SetJYIndexFilename("index.htm");
    tm.SetConnectOptions(options);
    EXPECT_FALSE(tm.FetchUrl("file:///site/sub", &content, error));
    EXPECT_EQ(error, "File " + dir.Path() + "/site/sub/index.htm not found");

    // A body of 16384 bytes must come back complete, not just its first piece.
    const std::string big(16384, 'x');
    test::WriteFile(dir.File("site/index.htm"), big);
    ASSERT_TRUE(tm.FetchUrl("file:///site/", &content, error)) << error;
    EXPECT_EQ(content, big);
    // "%20" in the URL finds the file with a blank in its name, and the UTF-8 bytes of the content
    // are not converted.
    test::WriteFile(dir.File("site/a b.htm"), "<p>caf\xC3\xA9</p>");
    ASSERT_TRUE(tm.FetchUrl("file:///site/a%20b.htm", &content, error));
    EXPECT_EQ(content, "<p>caf\xC3\xA9</p>");

    // The index name is a folder: the read fails with the system's text.
    std::filesystem::create_directories(dir.File("site/sub/index.htm"));
    EXPECT_FALSE(tm.FetchUrl("file:///site/sub/", &content, error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_FALSE(tm.FetchUrl("file:///site/%2e%2e/x", &content, error));
}

TEST_F(TaskManagerTest, FtpListingDates) {
    // A listing may give a day without a year, so the guess is checked against now: 25 June, ten
    // days ahead, must belong to the year before. Twelve hours ahead is still accepted as it
    // stands, and a date in the past is not touched.
    const PlatformTime now = LocalTime(2026, 6, 15, 12);
    EXPECT_EQ(FtpListingTimeToTime(LocalTime(2026, 6, 25, 12), now), LocalTime(2025, 6, 25, 12));
    EXPECT_EQ(FtpListingTimeToTime(now + 12 * 3600, now), now + 12 * 3600);
    EXPECT_EQ(FtpListingTimeToTime(LocalTime(2026, 1, 1, 0), now), LocalTime(2026, 1, 1, 0));
    // 29 February a year back does not exist and becomes 1 March.
    const PlatformTime leapNow = LocalTime(2028, 2, 19, 12);
    EXPECT_EQ(FtpListingTimeToTime(LocalTime(2028, 2, 29, 12), leapNow), LocalTime(2027, 3, 1, 12));
    // An invalid time passes through, rather than being shifted by a year into something that
    // looks valid.
    EXPECT_EQ(FtpListingTimeToTime(kInvalidTime, now), kInvalidTime);
}

TEST_F(TaskManagerTest, FtpPublishInBothModes) {
    // Passive and active mode differ in which side opens the data connection; the results must be
    // the same.
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        test::TempDir root;
        test::TestServer server;
        // The password holds "@" and ":", which separate parts of a URL. The login works just when
        // it is passed on without being cut at them.
        ASSERT_TRUE(test::StartFtpServer(server, root.Path(), "pub", "p@ss:w0rd"));
        test::WriteFile(dir.File("1.txt"), "first");
        test::WriteFile(dir.File("2.txt"), "second");
        CConnectOptions options;
        options.SetFtpPasvMode(passive);
        CTaskManager tm(nullptr, nullptr, &options);
        tm.SetFtpPort(static_cast<uint16_t>(server.Port()));
        ASSERT_TRUE(tm.OpenSession());
        // Maps local files to remote names. A std::map is walked in key order, so 1.txt is sent
        // before 2.txt and the progress texts below have a fixed order.
        std::map<std::string, std::string> files = {{dir.File("1.txt"), "/a.txt"},
                                                    {dir.File("2.txt"), "/missing/b.txt"}};
        std::string error;
        std::vector<std::string> progress;
        // The lambda captures nothing and gets its list through the context pointer, so it can be
        // passed as a plain function.
        auto record = [](void* context, const std::string& text) {
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        };
        // The folder /missing does not exist on the server, so the second file fails. The first
        // one has arrived and is taken out of the map; what stays in it is what a caller could try
        // again.
        EXPECT_FALSE(tm.FtpPublish("127.0.0.1", "pub", "p@ss:w0rd", files, error, record, &progress));
        EXPECT_EQ(test::ReadFile(root.File("a.txt")), "first");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files.begin()->second, "/missing/b.txt");
        // The error starts with the remote name. A single failure gives a single line, so no line
        // break may occur.
        EXPECT_EQ(error.rfind("/missing/b.txt: ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        ASSERT_EQ(progress.size(), 5u);
        EXPECT_EQ(progress[0], "Establishing FTP connection to 127.0.0.1");
        EXPECT_EQ(progress[1], "Connected to 127.0.0.1");
        EXPECT_EQ(progress[2], "Transfering /a.txt");
        EXPECT_EQ(progress[3], "Transfering /missing/b.txt");
        EXPECT_EQ(progress[4], "File transfer failed");

        // A failure ends the upload: the file after it is not tried and stays in the map.
        files = {{dir.File("1.txt"), "/missing/a.txt"}, {dir.File("2.txt"), "/c.txt"}};
        error.clear();
        progress.clear();
        EXPECT_FALSE(tm.FtpPublish("127.0.0.1", "pub", "p@ss:w0rd", files, error, record, &progress));
        EXPECT_EQ(files.size(), 2u);
        EXPECT_FALSE(std::filesystem::exists(root.File("c.txt")));
        EXPECT_EQ(error.rfind("/missing/a.txt: ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(progress.back(), "File transfer failed");
        EXPECT_EQ(std::count(progress.begin(), progress.end(), "Transfering /c.txt"), 0);

        files = {{dir.File("2.txt"), "/b.txt"}};
        error.clear();
        progress.clear();
        EXPECT_TRUE(tm.FtpPublish("127.0.0.1", "pub", "p@ss:w0rd", files, error, record, &progress));
        EXPECT_TRUE(files.empty());
        EXPECT_EQ(progress.back(), "File(s) transferred ");
        // The assignment inside the call refills the map for this attempt. The refused login must
        // be reported without repeating the password.
        EXPECT_FALSE(tm.FtpPublish("127.0.0.1", "pub", "wrong", files = {{dir.File("2.txt"), "/c.txt"}}, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("wrong"), std::string::npos);
    }
}

TEST_F(TaskManagerTest, FtpUploadsRefusedThroughCernProxy) {
    CConnectOptions options;
    // Uploading is not possible in this combination: access through a proxy, with the FTP proxy
    // flagged as a CERN one.
    options.SetAccessType(kAccessProxy);
    options.SetProxyFtp("proxy", 8082, true);
    CTaskManager tm(nullptr, nullptr, &options);
    tm.SetFtpPort(1);  // nothing listens there: a connection attempt would fail differently
    // The local file does not exist either. Getting exactly the proxy message shows that the
    // refusal comes before the file is read, and the map keeps its entry.
    std::map<std::string, std::string> files = {{"/nonexistent", "/x"}};
    std::string error;
    EXPECT_FALSE(tm.FtpPublish("127.0.0.1", "", "", files, error));
    EXPECT_EQ(error, "CERN Proxy does not support this function.");
    EXPECT_EQ(files.size(), 1u);
    error.clear();
    EXPECT_FALSE(tm.FtpPutText("127.0.0.1", "", "", "text", "/x", error));
    EXPECT_EQ(error, "CERN Proxy does not support this function.");
}

// The session takes the proxies of the settings: named proxies go through the proxy, a
// direct connection ignores the environment's.
TEST_F(TaskManagerTest, SessionUsesTheConfiguredProxy) {
    test::TempDir work;
    test::TestServer http;
    test::HttpServerOptions httpOptions;
    httpOptions.scriptJson = R"({"/ok": {"status": 200, "body": "fine"}})";
    ASSERT_TRUE(test::StartHttpServer(http, httpOptions, work));
    test::TestServer proxy;
    std::string proxyLog;
    // The proxy writes a log, which is the evidence that the request took the way through it. The
    // page content alone would look the same on a direct connection.
    ASSERT_TRUE(test::StartTinyproxy(proxy, work, proxyLog));
    const std::string url = "http://127.0.0.1:" + std::to_string(http.Port()) + "/ok";

    CConnectOptions viaProxy;
    viaProxy.SetAccessType(kAccessProxy);
    viaProxy.SetProxyHttp("127.0.0.1", static_cast<uint16_t>(proxy.Port()));
    CTaskManager tm(nullptr, nullptr, &viaProxy);
    ASSERT_TRUE(tm.OpenSession());
    std::string content, error;
    ASSERT_TRUE(tm.FetchUrl(url, &content, error)) << error;
    EXPECT_EQ(content, "fine");
    EXPECT_NE(test::ReadFile(proxyLog).find("/ok"), std::string::npos);

    // Port 1 stands for a proxy that cannot be reached. If the direct session took it from the
    // environment, the fetch would fail.
    setenv("http_proxy", "http://127.0.0.1:1", 1);
    CConnectOptions direct;
    direct.SetAccessType(kAccessDirect);
    CTaskManager directTm(nullptr, nullptr, &direct);
    ASSERT_TRUE(directTm.OpenSession());
    EXPECT_TRUE(directTm.GetUrlContent(url, error)) << error;
    // Environment variables belong to the whole process, so this one is removed again for the
    // tests that follow.
    unsetenv("http_proxy");
}

namespace {
// Keeps the status of every page the crawl hands over.
class StatusOwner : public ICrawlOwner {
public:
    // Called from several workers at once, hence the lock around the map. A URL reported twice
    // would overwrite its entry, so the size of the map counts distinct URLs.
    void OnUrlChecked(CUrlInfo& info) override {
        std::lock_guard<std::mutex> lock(mutex);
        statuses[info.GetUrl()] = info.GetStatusCode();
    }
    void OnCrawlAborted(const std::string& reason) override { aborted = reason; }
    std::mutex mutex;
    std::map<std::string, uint32_t> statuses;
    std::string aborted;
};
}  // namespace

// The scheme checkers run in the workers: each URL reaches the owner with its status.
TEST_F(TaskManagerTest, CrawlWithTheSchemeCheckers) {
    test::TempDir work;
    test::TestServer http;
    test::HttpServerOptions httpOptions;
    httpOptions.scriptJson = R"({"/ok": {"status": 200, "headers": {"Content-Type": "text/plain"}, "body": "fine"}})";
    ASSERT_TRUE(test::StartHttpServer(http, httpOptions, work));
    test::WriteFile(work.File("page.txt"), "text");
    const std::string base = "http://127.0.0.1:" + std::to_string(http.Port());

    CConnectOptions options;
    options.SetNumThreads(3);
    options.SetAccessType(kAccessDirect);
    StatusOwner owner;
    CTaskManager tm(nullptr, &owner, &options);
    ASSERT_TRUE(tm.OpenSession());
    // One URL for each outcome: a page that exists, one that does not, a local file, and an
    // address with nothing to fetch. The ids are all 0, so the owner tells them apart by URL.
    ASSERT_TRUE(tm.QueueUrl(0, base + "/ok", 8, true));
    ASSERT_TRUE(tm.QueueUrl(0, base + "/missing", 8, true));
    ASSERT_TRUE(tm.QueueUrl(0, "file://" + work.File("page.txt"), 8, true));
    ASSERT_TRUE(tm.QueueUrl(0, "mailto:someone@example.com", 8, true));
    tm.StartThreads();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline keeps a stuck worker from hanging the test; the check on the number of statuses
    // then reports what is missing.
    while (tm.GetCheckedCount() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The workers are joined before the map is read, which is why the reads below need no lock.
    tm.Stop();
    tm.WaitForThreads();
    EXPECT_TRUE(owner.aborted.empty()) << owner.aborted;
    ASSERT_EQ(owner.statuses.size(), 4u);
    EXPECT_EQ(owner.statuses[base + "/ok"], kStatusHttpOk);
    EXPECT_EQ(owner.statuses[base + "/missing"], kStatusHttp404);
    EXPECT_EQ(owner.statuses["file://" + work.File("page.txt")], kStatusFileOk);
    // Just the top byte of the status is compared, so this check leaves the lower bits open.
    EXPECT_EQ(owner.statuses["mailto:someone@example.com"] >> 24, 0x85u);
}

// PUT, other verbs and POST reach the server with their bodies; the answers map to results.
TEST_F(TaskManagerTest, HttpSendAndPostUrlCarryTheirBodies) {
    test::TempDir work;
    test::HttpServerOptions o;
    // The paths cover the answers that matter: success without a body, a server error, a body to
    // return, and a page that demands a login.
    o.scriptJson = R"({"/put": {"status": 201}, "/fail": {"status": 500},
                       "/form": {"body": "posted"},
                       "/auth": {"status": 204, "auth": {"user": "hu", "password": "h:p@ss"}}})";
    o.logFile = work.File("log.jsonl");
    test::TestServer server;
    ASSERT_TRUE(test::StartHttpServer(server, o, work));
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    CConnectOptions options;
    options.SetAccessType(kAccessDirect);
    options.SetHttpUserPassword("hu", "h:p@ss");
    CTaskManager tm(nullptr, nullptr, &options);
    std::string error, content;
    // Without an open session the call returns false instead of opening one by itself.
    EXPECT_FALSE(tm.HttpPut(base + "/put", "x", error));  // no session yet
    ASSERT_TRUE(tm.OpenSession());

    EXPECT_TRUE(tm.HttpPut(base + "/put", "line 1\r\nline 2", error)) << error;
    // The path asks for a login, so this succeeds with the credentials from the settings, whose
    // password contains ":" and "@". The query has to reach the server as well.
    EXPECT_TRUE(tm.HttpSend("DELETE", base + "/auth?k=v", "{\"a\":1}", error)) << error;
    EXPECT_FALSE(tm.HttpPut(base + "/fail", "x", error));
    // For a refused request the error begins with the status number.
    EXPECT_EQ(error.rfind("500", 0), 0u) << error;
    EXPECT_TRUE(tm.PostUrl(base + "/form", "a=1&b=2", &content, error)) << error;
    EXPECT_EQ(content, "posted");

    // The log holds JSON, in which a line break is written as backslash and letter. The raw
    // strings below search for those characters, not for real line breaks.
    const std::string log = test::ReadFile(o.logFile);
    EXPECT_NE(log.find(R"("method": "PUT", "path": "/put")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("body": "line 1\r\nline 2")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("method": "DELETE", "path": "/auth?k=v")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("body": "{\"a\":1}")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("method": "POST", "path": "/form")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("body": "a=1&b=2")"), std::string::npos) << log;

    // Refusals; the URL shown carries no credentials.
    EXPECT_FALSE(tm.HttpSend("PUT", "ftp://h/x", "x", error));
    EXPECT_EQ(error, "Only http and https supported");
    EXPECT_FALSE(tm.HttpPut("http://u:secret@h:99999/", "x", error));
    EXPECT_EQ(error, "Bad URL: \"http://h:99999/\"");
    EXPECT_FALSE(tm.PostUrl("mailto:a@b.c", "x", &content, error));
    EXPECT_EQ(error, "Unsupported internet scheme");
    // Null is passed for the content, as the caller may not want it. "0x" is no port number, so
    // the URL is refused.
    EXPECT_FALSE(tm.PostUrl("http://u:secret@h:0x/", "x", nullptr, error));
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
}

TEST_F(TaskManagerTest, FtpPutTextAndDelete) {
    test::TempDir root;
    test::TestServer server;
    ASSERT_TRUE(test::StartFtpServer(server, root.Path(), "pub", "p@ss:w0rd"));
    CTaskManager tm(nullptr, nullptr, nullptr);
    tm.SetFtpPort(static_cast<uint16_t>(server.Port()));
    ASSERT_TRUE(tm.OpenSession());
    std::vector<std::string> progress;
    auto record = [](void* context, const std::string& text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    };
    std::string error;
    // Binary mode: line ends and every byte arrive unchanged.
    const std::string text("a\r\nb\n\xC3\xA9\0z", 9);
    ASSERT_TRUE(tm.FtpPutText("127.0.0.1", "pub", "p@ss:w0rd", text, "/t.txt", error, record, &progress)) << error;
    EXPECT_EQ(test::ReadFile(root.File("t.txt")), text);
    EXPECT_EQ(progress, (std::vector<std::string>{"Establishing FTP connection to 127.0.0.1",
                                                  "Connected to 127.0.0.1", "Transfering /t.txt",
                                                  "File(s) transferred "}));
    // An empty text still creates the file, with length 0. This call also leaves out the progress
    // callback.
    ASSERT_TRUE(tm.FtpPutText("127.0.0.1", "pub", "p@ss:w0rd", "", "/empty.txt", error));
    EXPECT_EQ(test::ReadFile(root.File("empty.txt")), "");
    progress.clear();
    EXPECT_FALSE(tm.FtpPutText("127.0.0.1", "pub", "p@ss:w0rd", "x", "/no/such/dir.txt", error, record, &progress));
    EXPECT_EQ(error.rfind("/no/such/dir.txt: ", 0), 0u) << error;
    EXPECT_EQ(progress.back(), "File transfer failed");

    test::WriteFile(root.File("a.txt"), "a");
    test::WriteFile(root.File("b.txt"), "b");
    // Names that exist and names that do not take turns, to show that deletion goes on after a
    // failure, unlike an upload, which ends at the first one.
    std::vector<std::string> names = {"/a.txt", "/missing.txt", "/b.txt", "/gone.txt"};
    progress.clear();
    error.clear();
    EXPECT_FALSE(tm.FtpDelete("127.0.0.1", "pub", "p@ss:w0rd", names, error, record, &progress));
    EXPECT_FALSE(std::filesystem::exists(root.File("a.txt")));
    EXPECT_FALSE(std::filesystem::exists(root.File("b.txt")));
    // Deleted names are removed from the list and the failed ones keep their order. The error has
    // one line for each of them, joined by a line break.
    EXPECT_EQ(names, (std::vector<std::string>{"/missing.txt", "/gone.txt"}));
    EXPECT_EQ(error.rfind("/missing.txt: ", 0), 0u) << error;
    EXPECT_NE(error.find("\n/gone.txt: "), std::string::npos) << error;
    // A single failure is enough for the closing text to report one, although two files were
    // deleted.
    EXPECT_EQ(progress, (std::vector<std::string>{"Deleting /a.txt", "Deleting /missing.txt", "Deleting /b.txt",
                                                  "Deleting /gone.txt", "File deletion failed"}));

    names = {"/t.txt", "empty.txt"};  // a relative name is taken from the login folder
    progress.clear();
    EXPECT_TRUE(tm.FtpDelete("127.0.0.1", "pub", "p@ss:w0rd", names, error, record, &progress)) << error;
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(std::filesystem::exists(root.File("t.txt")));
    EXPECT_EQ(progress.back(), "File(s) deleted successfully ");

    // A refused login tries nothing and keeps every name.
    names = {"/x", "/y"};
    EXPECT_FALSE(tm.FtpDelete("127.0.0.1", "pub", "wrong", names, error));
    EXPECT_EQ(names, (std::vector<std::string>{"/x", "/y"}));
    EXPECT_EQ(error.find("wrong"), std::string::npos);
    names.clear();
    // An empty list is an error of its own, not a success with nothing done.
    EXPECT_FALSE(tm.FtpDelete("127.0.0.1", "pub", "p@ss:w0rd", names, error));
    EXPECT_EQ(error, "No files to delete");
}

TEST_F(TaskManagerTest, SmallMembersNothingElseCalls) {
    // The sink receives what the task manager reports, so the effect of a status key can be read
    // from it.
    CUrlInfo sink("http://h/");
    CConnectOptions options;
    options.SetAgentName("Robot/1.0");
    options.SetNumThreads(2);
    CTaskManager tm(&sink, nullptr, &options);
    EXPECT_STREQ(tm.GetAgentName(), "Robot/1.0");
    tm.SetOwnerWindow(7);
    EXPECT_EQ(tm.GetOwnerWindow(), 7u);
    EXPECT_EQ(tm.ErrorDialog(12044, 0), 1223u);

    // The key selects a row that supplies severity and text number, while the status code and the
    // argument are passed on as given.
    tm.ReportStatusByKey(3, kStatusHttp404, "x");
    EXPECT_EQ(sink.GetSeverity(), kSeverityNotFound);
    EXPECT_EQ(sink.GetStringId(), 2404u);
    EXPECT_EQ(sink.GetStatusCode(), kStatusHttp404);
    EXPECT_EQ(sink.GetMessageArgument(), "x");
    tm.ReportStatusByKey(3, 0x84000002);  // not in the table: the default row
    EXPECT_EQ(sink.GetSeverity(), kSeverityError);
    EXPECT_EQ(sink.GetStringId(), 691u);

    EXPECT_FALSE(CTaskManager::DuplicateText(nullptr).has_value());
    EXPECT_EQ(CTaskManager::DuplicateText("t"), "t");
    EXPECT_EQ(tm.GetLockedCount(), 0);
    CScanOptions scan;
    scan.SetUsingFrontPage(true);
    scan.SetDisabledAccessibility(false);
    tm.SetScanOptions(scan);
    EXPECT_TRUE(tm.IsUsingFrontPage());
    EXPECT_FALSE(tm.IsDisabledAccessibility());

    // Calibrated once per process, within its bounds; the semaphore starts at the figure.
    const int limit = tm.GetActionLimit();
    EXPECT_GE(limit, 20);
    EXPECT_LE(limit, 500);
    EXPECT_EQ(tm.GetActionLimitMaximum(), 10 * limit);
    EXPECT_EQ(CTaskManager(nullptr, nullptr, nullptr).GetActionLimit(), limit);
    // Takes as many permits as the limit allows without waiting. With a limit of 20, twenty
    // attempts succeed and the next one fails, which shows the starting count.
    for (int i = 0; i < limit; ++i) ASSERT_TRUE(tm.GetActionSemaphore().try_acquire());
    EXPECT_FALSE(tm.GetActionSemaphore().try_acquire());

    // An empty queue is not enough to count as drained; workers must have been started too. The
    // same question after StartThreads is answered with yes.
    EXPECT_FALSE(tm.IsFrontierDrained());  // no workers yet
    tm.CountChecked();
    tm.CountChecked();
    EXPECT_EQ(tm.GetCheckedCount(), 2);
    // Taking the count returns it and sets it back to zero, while GetCheckedCount leaves it as it
    // is.
    EXPECT_EQ(tm.TakeCheckedCount(), 2);
    EXPECT_EQ(tm.GetCheckedCount(), 0);
    tm.StartThreads();
    EXPECT_TRUE(tm.IsFrontierDrained());
    EXPECT_EQ(tm.GetActiveTaskCount(), 0);
    EXPECT_FALSE(tm.GetStopEvent()->IsSet());
    // Stop sets the event the workers watch. WaitForThreads follows it, since with an empty queue
    // it is the stop that ends them.
    tm.Stop();
    EXPECT_TRUE(tm.GetStopEvent()->IsSet());
    tm.WaitForThreads();
}
