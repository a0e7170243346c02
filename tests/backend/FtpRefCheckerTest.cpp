// The FTP checker against the loopback FTP test server, a server that refuses with 421, and
// the HTTP test server playing a CERN-type proxy.
#include <gtest/gtest.h>

#include <filesystem>

#include "backend/FtpRefChecker.h"
#include "backend/HttpRefChecker.h"
#include "backend/LinkStatus.h"
#include "platform/InternetError.h"
#include "tests/backend/RefCheckerFakes.h"
#include "tests/platform/InternetTestServers.h"

using namespace pernoly;
using namespace pernoly::test;

namespace {

// Sends the paths in order through one checker and one group, so whatever the checker remembers
// from one URL is still there for the next. Returns one record per path, in the same order;
// requeued, when given, is added to and not reset.
std::vector<CUrlInfo> RunGroup(FakeDriver& driver, const std::string& root,
                               const std::vector<std::string>& paths, int attempts = 1,
                               int* requeued = nullptr) {
    FakeGroup group(root);
    auto checker = CRefChecker::Create(driver, nullptr, group);
    std::vector<CUrlInfo> out;
    for (const std::string& path : paths) {
        FakeUrl url(root + path);
        url.attempts = attempts;
        // BeginCheck returns false when the outcome is already known without a check. EndCheck
        // still runs then, and the record is read from the driver in both cases.
        if (checker->BeginCheck(&url)) checker->Check();
        checker->EndCheck();
        if (requeued) *requeued += url.requeued;
        out.push_back(driver.Last());
    }
    return out;
}

}  // namespace

TEST(FtpRefCheckerTest, FilesFoldersAndMissingPaths) {
    TempDir root;
    // The content length is what the size check below compares with: 300 bytes here, 5 for
    // "blank".
    WriteFile(root.File("a.txt"), std::string(300, 'a'));
    WriteFile(root.File("a b.txt"), "blank");
    std::filesystem::create_directories(root.File("dir"));
    WriteFile(root.File("dir/inner.html"), "x");
    std::filesystem::create_directories(root.File("empty"));
    TestServer server;
    ASSERT_TRUE(StartFtpServer(server, root.Path(), "user", "pw"));
    std::string base = "ftp://127.0.0.1:" + std::to_string(server.Port());

    FakeDriver driver;
    driver.OpenSession();
    driver.connect.SetFtpUserPassword("user", "pw");
    // The same server and driver serve both data connection modes, so the expected results must
    // not depend on the mode.
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        driver.connect.SetFtpPasvMode(passive);
        // The order matters: /a.txt comes once before and once after the missing file, to show
        // that a failed lookup leaves the group usable.
        auto r = RunGroup(driver, base, {"/a.txt", "/dir/", "/empty", "/missing.txt", "/a.txt", "/a b.txt", "/a%20b.txt"});
        EXPECT_EQ(r[0].GetStatusCode(), kStatusFtpOk);
        EXPECT_EQ(r[0].GetSize(), 300);
        EXPECT_NE(r[0].GetLastModified(), kInvalidTime);
        // The upper bound leaves one day of slack, so a listing time that is some hours ahead of
        // the local clock still passes.
        EXPECT_LE(r[0].GetLastModified(), CurrentTime() + 86400);
        EXPECT_EQ(r[1].GetStatusCode(), kStatusFtpOk);
        EXPECT_EQ(r[2].GetStatusCode(), kStatusFtpOk) << "an empty folder exists";
        EXPECT_EQ(r[3].GetStatusCode(), kStatusFtpNotFound);
        EXPECT_EQ(r[4].GetStatusCode(), kStatusFtpOk) << "the run goes on after a missing file";
        // A blank in a file name, typed or encoded as the URL carries it.
        EXPECT_EQ(r[5].GetStatusCode(), kStatusFtpOk);
        EXPECT_EQ(r[5].GetSize(), 5);
        EXPECT_EQ(r[6].GetStatusCode(), kStatusFtpOk);
    }

    // A refused login is recorded once and replayed for the rest of the group.
    driver.connect.SetFtpUserPassword("user", "wrong");
    // The steps are spelled out here instead of using RunGroup because the server has to be
    // stopped between two URLs of the same group.
    FakeGroup group(base + "/");
    auto checker = CRefChecker::Create(driver, nullptr, group);
    FakeUrl first(base + "/a.txt");
    ASSERT_TRUE(checker->BeginCheck(&first));
    checker->Check();
    checker->EndCheck();
    EXPECT_EQ(driver.Last().GetStatusCode(), kStatusFtpLoginFailure);
    // rfind with position 0 tests for a prefix, so the text after the reply code may vary.
    EXPECT_EQ(driver.Last().GetStatusText().rfind("Login failure: 530", 0), 0u)
        << driver.Last().GetStatusText();
    // With the server gone, a new attempt could not end in a login failure. The same status for
    // the second URL therefore has to come from what the first one recorded.
    server.Stop();
    FakeUrl second(base + "/dir/");
    EXPECT_FALSE(checker->BeginCheck(&second));
    checker->EndCheck();
    EXPECT_EQ(driver.Last().GetStatusCode(), kStatusFtpLoginFailure);
}

TEST(FtpRefCheckerTest, ABusyServerIsTriedAgainLater) {
    // The handler ignores what it is sent and answers with the refusal.
    RawServer busy([](int fd, const std::string&) { RawServer::Send(fd, "421 Too many connections.\r\n"); },
                   true);
    std::string base = "ftp://127.0.0.1:" + std::to_string(busy.Port());
    FakeDriver driver;
    driver.OpenSession();
    int requeued = 0;
    // Both URLs are on their first attempt, so each is put back for later and counted in requeued.
    auto r = RunGroup(driver, base, {"/a.txt", "/b.txt"}, 1, &requeued);
    EXPECT_EQ(r[0].GetStatusCode(), kStatusHttpRetryConnectFailure);
    EXPECT_TRUE(r[0].IsRetryPending());
    EXPECT_EQ(r[1].GetStatusCode(), kStatusHttpRetryConnectFailure) << "the refusal does not stick to the group";
    EXPECT_EQ(requeued, 2);
    // Two connections show that the second URL was really tried and not answered from the first
    // one's refusal.
    EXPECT_EQ(busy.Connections(), 2);
    // The last attempt reports it.
    r = RunGroup(driver, base, {"/a.txt"}, 4);
    // On attempt 4 there is no further retry: the same 421 becomes a login failure, with the
    // server's reply kept in the status text.
    EXPECT_EQ(r[0].GetStatusCode(), kStatusFtpLoginFailure);
    EXPECT_NE(r[0].GetStatusText().find("421"), std::string::npos);
}

TEST(FtpRefCheckerTest, ThroughACernProxyTheProxysAnswerCounts) {
    TempDir work;
    TestServer proxy;
    HttpServerOptions o;
    // The script's keys are whole URLs because a client names the complete address when it asks a
    // proxy. The host files.example therefore never has to be resolved here.
    o.scriptJson = R"({"ftp://files.example/ok.txt": {"body": "x"},
                      "ftp://files.example/gone.txt": {"status": 404},
                      "ftp://files.example/broken.txt": {"status": 502}})";
    ASSERT_TRUE(StartHttpServer(proxy, o, work));
    FakeDriver driver;
    driver.connect.SetAccessType(kAccessProxy);
    driver.connect.SetProxyFtp("127.0.0.1", static_cast<uint16_t>(proxy.Port()), true);
    // The settings are derived after the proxy has been entered and are then passed to
    // OpenSession; taken earlier, they would lack it.
    InternetSessionSettings s = InternetSessionSettingsOf(driver.connect);
    driver.OpenSession(s);
    auto r = RunGroup(driver, "ftp://files.example", {"/ok.txt", "/gone.txt", "/broken.txt"});
    // The proxy answers in HTTP, but the records carry FTP statuses: a plain body counts as found,
    // 404 as not found, and 502 as an error with text.
    EXPECT_EQ(r[0].GetStatusCode(), kStatusFtpOk);
    EXPECT_EQ(r[1].GetStatusCode(), kStatusFtpNotFound);
    EXPECT_EQ(r[2].GetStatusCode(), kStatusFtpErrorText);
}

TEST(FtpRefCheckerTest, ListingsThatAreErrorRepliesAreNotFiles) {
    // A colon alone does not make a name an error: "notes: one.txt" is valid when that is what was
    // asked for, and invalid when x.txt was. An empty name is no file either.
    struct Case {
        const char* requested;
        const char* found;
        bool valid;
    } cases[] = {
        {"a.txt", "a.txt", true},
        {"a.txt", "", false},
        {"a.txt", "550 a.txt: No such file or directory.", false},
        {"a.txt", "550: a.txt: no such file", false},
        {"a.txt", "Error: denied", false},
        {"notes: one.txt", "notes: one.txt", true},
        {"x.txt", "notes: one.txt", false},
    };
    for (const Case& c : cases) {
        FtpFindData found;
        found.name = c.found;
        EXPECT_EQ(ValidateFtpFind(c.requested, found), c.valid) << c.found;
    }
}

// A server whose login folder is not its root lists a root path only under its full name.
TEST(FtpRefCheckerTest, RootAndLoginFoldersThatDiffer) {
    TempDir root;
    // The login handler in the script changes to /home, so this folder has to exist. The file
    // asked for lies one level above it.
    std::filesystem::create_directories(root.File("home"));
    WriteFile(root.File("top.txt"), "top");
    TempDir work;
    // The script binds port 0, which lets the system pick a free port, and prints the number with
    // a flush so that it is not held back in the output buffer while the server runs.
    WriteFile(work.File("ftp_home.py"), R"(import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
import logging
logging.disable(logging.CRITICAL)
class Handler(FTPHandler):
    def on_login(self, username):
        self.fs.cwd = "/home"
a = DummyAuthorizer()
a.add_anonymous(sys.argv[1])
Handler.authorizer = a
s = FTPServer(("127.0.0.1", 0), Handler)
print("PORT %d" % s.address[1], flush=True)
s.serve_forever()
)");
    TestServer server;
    ASSERT_TRUE(server.Start({"/usr/bin/python3", work.File("ftp_home.py"), root.Path()}));
    FakeDriver driver;
    driver.OpenSession();
    driver.connect.SetFtpPasvMode(true);
    auto r = RunGroup(driver, "ftp://127.0.0.1:" + std::to_string(server.Port()), {"/top.txt"});
    // The file is found, as its size of 3 shows, but the status tells that the path worked only
    // from the server's root and not from the login folder.
    EXPECT_EQ(r[0].GetStatusCode(), kStatusFtpRootDiffers) << r[0].GetStatusText();
    EXPECT_EQ(r[0].GetSize(), 3);
}

// The .invalid domain is reserved and does not resolve. The first URL gets the lookup error with
// its code; the second gets a different status because the host is already marked.
TEST(FtpRefCheckerTest, AnUnknownHostIsMarkedBadForTheCrawl) {
    FakeDriver driver;
    driver.OpenSession();
    auto r = RunGroup(driver, "ftp://no-such-host.invalid", {"/a.txt", "/b.txt"});
    EXPECT_EQ(r[0].GetStatusCode(), kStatusHostNotFound);
    EXPECT_EQ(r[0].GetStatusValue(), ERROR_INTERNET_NAME_NOT_RESOLVED);
    EXPECT_EQ(r[1].GetStatusCode(), kStatusErrorText) << "later URLs of a bad host are not tried";
}
