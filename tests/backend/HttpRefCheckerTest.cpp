// The HTTP checker against the loopback HTTP and HTTPS test servers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "backend/HttpRefChecker.h"
#include "backend/LinkStatus.h"
#include "platform/StringTable.h"
#include "tests/backend/RefCheckerFakes.h"
#include "tests/platform/InternetTestServers.h"

using namespace pernoly;
using namespace pernoly::test;

namespace {

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Gives the date form of HTTP headers, such as "Sun, 06 Nov 1994 08:49:37 GMT". GMT is fixed text
// in the format, so the time has to be formatted in UTC.
std::string HttpDate(PlatformTime t) {
    return FormatUtcTime(t, "%a, %d %b %Y %H:%M:%S GMT");
}

// Holds one scripted server at a time, together with a driver and its session. A test starts a
// server, runs checks through Run() or One(), and then compares both the results and the requests
// that Log() shows the server received.
class HttpRefCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_driver.OpenSession(LoopbackSessionSettings(1000));
        // The check belongs to the session, not to the driver. A test that opens another session
        // and wants to stop it has to set the check again.
        m_driver.session->SetCancelCheck([this] { return m_driver.stopping.load(); });
    }
    void StartServer(const std::string& script, const std::string& cert = "") {
        HttpServerOptions o;
        o.scriptJson = script;
        // Each server gets a log of its own, and m_log names the newest. After a second
        // StartServer, Log() no longer shows the requests of the first.
        o.logFile = m_log = m_work.File("log-" + std::to_string(++m_servers) + ".jsonl");
        if (!cert.empty()) {
            o.certFile = TestCertificateDir() + "/" + cert + ".pem";
            o.keyFile = TestCertificateDir() + "/" + cert + ".key";
        }
        m_server = std::make_unique<TestServer>();
        // ASSERT_TRUE returns from this helper and not from the test that called it. After a
        // failed start the test goes on with the old m_base.
        ASSERT_TRUE(StartHttpServer(*m_server, o, m_work));
        m_base =
            std::string(cert.empty() ? "http" : "https") + "://127.0.0.1:" + std::to_string(m_server->Port());
    }
    std::string Log() { return ReadFile(m_log); }

    // One group run over the paths, one checker for all of them.
    std::vector<CUrlInfo> Run(const std::vector<std::string>& paths, int kind = kLinkHyperlink,
                              FakeGroup* sharedGroup = nullptr) {
        // A test passes its own group when it wants to read afterwards what the checks left on it,
        // such as headRefused, httpVersion or bad.
        FakeGroup own(m_base + "/");
        FakeGroup& group = sharedGroup ? *sharedGroup : own;
        auto checker = CRefChecker::Create(m_driver, nullptr, group);
        std::vector<CUrlInfo> out;
        for (const std::string& path : paths) {
            FakeUrl url(path.find("://") == std::string::npos ? m_base + path : path, kind);
            url.attempts = m_attempts;
            // EndCheck() is called even when BeginCheck() refuses the URL. The result is fetched
            // after it and copied, since Last() gives another result once the next path is
            // checked.
            if (checker->BeginCheck(&url)) checker->Check();
            checker->EndCheck();
            m_requeued += url.requeued;
            out.push_back(m_driver.Last());
        }
        return out;
    }
    CUrlInfo One(const std::string& path, int kind = kLinkHyperlink) { return Run({path}, kind)[0]; }

    // Members are destroyed in reverse order, so the directory, declared first, is still there
    // when the server that keeps its files in it goes.
    TempDir m_work;
    std::unique_ptr<TestServer> m_server;
    int m_servers = 0;
    std::string m_log, m_base;
    FakeDriver m_driver;
    // Given to each FakeUrl as the number of attempts already made, which decides whether a
    // failure may be queued again.
    int m_attempts = 1;
    // Adds up over the Run() calls of a test and is not reset between them.
    int m_requeued = 0;
};

}  // namespace

TEST_F(HttpRefCheckerTest, StatusesRedirectsAndContent) {
    // Three days ahead, so that a small difference between clocks cannot turn the date into a past
    // one.
    std::string future = HttpDate(CurrentTime() + 3 * 86400);
    // The raw string is closed and opened again around the computed date. The relative redirects
    // and the paths above the root rely on the server's own address, which is known once it has
    // started.
    StartServer(R"({
        "/ok": {"body": "<title>page</title>"},
        "/nocontent": {"status": 204},
        "/odd": {"status": 299, "body": "<title>odd</title>"},
        "/399": {"status": 399}, "/600": {"status": 600},
        "/404": {"status": 404}, "/403": {"status": 403}, "/305": {"status": 305},
        "/abs": {"redirect": "http://elsewhere.example/t.html"},
        "/rel": {"redirect": "t.html"},
        "/none": {"status": 302},
        "/307": {"redirect": "/t307", "status": 307}, "/308": {"redirect": "/t308", "status": 308},
        "/plain": {"body": "words", "headers": {"Content-Type": "text/plain"}},
        "/html-charset": {"body": "<title>cs</title>", "headers": {"Content-Type": "text/html; charset=utf-8"}},
        "/push": {"body": "x", "headers": {"Content-Type": "multipart/x-mixed-replace; boundary=b"}},
        "/zip": {"body": "PK", "headers": {"Content-Type": "application/zip"}},
        "/future": {"body": "<title>f</title>", "headers": {"Last-Modified": ")" +
                future + R"("}},
        "/based": {"body": "<title>b</title>", "headers": {"Content-Base": "http://base.example/dir/"}},
        "/a.html": {"body": "<title>repaired</title>"}
    })");
    // Results are matched to cases by index, so the paths have to be run in the order of this
    // table.
    struct Case {
        const char* path;
        uint32_t code;
        uint32_t severity;
        const char* text;  // the status text, or null to leave it
    } cases[] = {
        {"/ok", kStatusHttpOk, kSeverityGood, "Ok"},
        {"/nocontent", kStatusWarningText, kSeverityWarning, "204: No Content"},
        {"/odd", kStatusHttpOk, kSeverityGood, nullptr},
        {"/399", kStatusHttpStatusText, kSeverityError, "399: Unrecognized server response"},
        {"/600", kStatusHttpStatusText, kSeverityError, "600: Unrecognized server response"},
        {"/404", kStatusHttp404, kSeverityNotFound, "404: Not Found"},
        {"/403", kStatusHttpStatusText, kSeverityError, "403: Forbidden"},
        {"/305", kStatusHttpProxyRedirect, kSeverityWarning, "Unsupported (Redirect via proxy)"},
        {"/abs", kStatusHttpOk, kSeverityGood, nullptr},
        {"/rel", kStatusHttpRedirectRelativeWarning, kSeverityWarning, "Redirect to relative URL (t.html)"},
        {"/none", kStatusHttpRedirectUnspecified, kSeverityError, "Redirect to unspecified URL"},
        {"/307", kStatusHttpRedirectRelativeWarning, kSeverityWarning, nullptr},
        {"/308", kStatusHttpRedirectRelativeWarning, kSeverityWarning, nullptr},
        {"/plain", kStatusHttpOk, kSeverityGood, nullptr},
        {"/html-charset", kStatusHttpOk, kSeverityGood, nullptr},
        {"/push", kStatusHttpServerPush, kSeverityWarning, "Unsupported (Server push)"},
        {"/zip", kStatusHttpOk, kSeverityGood, nullptr},
        {"/future", kStatusHttpBadDate, kSeverityWarning, "Bad Last Modified date"},
        {"/based", kStatusHttpOk, kSeverityGood, nullptr},
        // Nothing is above the root: the URL is the page in the root, as a browser asks for it.
        {"/../a.html", kStatusHttpOk, kSeverityGood, "Ok"},
        {"/../../a.html", kStatusHttpOk, kSeverityGood, "Ok"},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases) paths.push_back(c.path);
    const std::vector<CUrlInfo> results = Run(paths);
    // The pointers lead into results, which is const and therefore does not move its elements.
    std::map<std::string, const CUrlInfo*> byPath;
    for (size_t i = 0; i < results.size(); ++i) {
        const Case& c = cases[i];
        const CUrlInfo& r = results[i];
        byPath[c.path] = &r;
        SCOPED_TRACE(c.path);
        EXPECT_EQ(r.GetStatusCode(), c.code) << r.GetStatusText();
        EXPECT_EQ(r.GetSeverity(), c.severity);
        if (c.text) {
            EXPECT_EQ(r.GetStatusText(), c.text);
        }
    }
    auto result = [&](const std::string& path) -> const CUrlInfo& { return *byPath.at(path); };
    auto link = [&](const std::string& path) {
        const auto& links = result(path).GetLinks();
        return links.empty() ? std::string() : links[0].url;
    };
    // An absolute target is passed on as it is and the status stays good. A relative one gives a
    // warning and is resolved against the server, so t.html becomes a full address.
    EXPECT_EQ(link("/abs"), "http://elsewhere.example/t.html");
    EXPECT_EQ(result("/abs").GetLinks()[0].kind, kLinkNoTag);
    EXPECT_EQ(link("/rel"), m_base + "/t.html");
    EXPECT_EQ(link("/307"), m_base + "/t307");
    EXPECT_EQ(result("/308").GetRedirectStatus(), 308u);
    EXPECT_EQ(result("/based").GetBase(), "http://base.example/dir/");
    EXPECT_EQ(result("/../a.html").GetBase(), m_base + "/a.html");
    EXPECT_EQ(result("/../../a.html").GetBase(), m_base + "/a.html");
    // Parsed: ok, odd, html-charset, future, based and both pages above the root; the text went to the
    // extractor.
    int titled = 0;
    for (const CUrlInfo& r : results) titled += r.GetTitle().empty() ? 0 : 1;
    EXPECT_EQ(titled, 7);
    EXPECT_EQ(result("/ok").GetTitle(), "page");
    EXPECT_EQ(m_driver.extracted.find("words") != std::string::npos, true);
    std::string log = Log();
    // Both paths above the root were sent as /a.html. The server would have found neither of them
    // in its script under the name as written.
    EXPECT_EQ(Count(log, "\"/a.html\""), 2);
    EXPECT_EQ(Count(log, "\"/t.html\""), 0) << "redirects are not followed";
    // Pages reached by a hyperlink are asked for with GET at once. The image test below is where
    // HEAD comes in.
    EXPECT_EQ(Count(log, "\"method\": \"HEAD\""), 0);
}

TEST_F(HttpRefCheckerTest, ChallengesAreAnsweredOncePerRunWithTheConfiguredCredentials) {
    StartServer(R"({"/s1": {"auth": {"user": "u", "password": "s3cr3t"}, "body": "<p>1</p>"},
                   "/s2": {"auth": {"user": "u", "password": "s3cr3t"}, "body": "<p>2</p>"},
                   "/open": {"body": "<p>o</p>"}})");
    // No credentials are set yet, so the challenge stands as the result and the URL does not count
    // as protected. The same URL passes once they are configured.
    CUrlInfo refused = One("/s1");
    EXPECT_EQ(refused.GetStatusText(), "401: Unauthorized");
    EXPECT_FALSE(refused.IsProtected());

    m_driver.connect.SetHttpUserPassword("u", "s3cr3t");
    std::vector<CUrlInfo> run = Run({"/s1", "/open", "/s2"});
    EXPECT_EQ(run[0].GetStatusCode(), kStatusHttpOk);
    EXPECT_TRUE(run[0].IsProtected());
    EXPECT_FALSE(run[1].IsProtected());
    EXPECT_EQ(run[2].GetStatusCode(), kStatusHttpOk);
    EXPECT_TRUE(run[2].IsProtected());
    std::string log = Log();
    // The log also covers the refused check above. Both protected pages succeeded and so need the
    // header at least once each; a total of two therefore means that neither was sent twice and
    // that /open went without it.
    EXPECT_EQ(Count(log, "\"Authorization\""), 2) << log;
    EXPECT_EQ(Count(log, "\"path\": \"/open\""), 1);
    EXPECT_EQ(Count(log, "s3cr3t"), 0) << "the password only travels encoded in its header";
}

TEST_F(HttpRefCheckerTest, ProxyChallengeAndNamesThatOnlyTheProxyKnows) {
    // The test server plays the proxy: it answers absolute-URI requests from its script.
    StartServer(
        R"({"http://site.example/p": {"proxy_auth": {"user": "pu", "password": "pp"}, "body": "<p>x</p>"}})");
    // Replaces the session from SetUp() by one that goes through a proxy, with the test server's
    // address as the proxy. The requests then carry the full URL, which is why the script is keyed
    // by one.
    InternetSessionSettings s;
    s.accessType = INTERNET_OPEN_TYPE_PROXY;
    s.proxyList = "127.0.0.1:" + std::to_string(m_server->Port());
    s.dataTimeoutMs = 2000;
    m_driver.OpenSession(s);
    m_driver.connect.SetProxyUserPassword("pu", "pp");
    FakeGroup group("http://site.example/");
    // Changed after the proxy address is taken from the server's port. Run() now builds URLs on a
    // host name that exists just in the script, while the connections go to the loopback server.
    m_base = "http://site.example";
    CUrlInfo r = Run({"/p"}, kLinkHyperlink, &group)[0];
    EXPECT_EQ(r.GetStatusCode(), kStatusHttpOk) << r.GetStatusText();
    EXPECT_FALSE(group.bad) << "no lookup of a name the proxy resolves";
    EXPECT_EQ(Count(Log(), "\"Proxy-Authorization\""), 1) << Log();
}

TEST_F(HttpRefCheckerTest, CertificateProblemsAreErrorsUnlessIgnored) {
    // An error of 0 marks the certificate that checks. The same value decides further down whether
    // credentials may be sent.
    struct Case {
        const char* cert;
        uint32_t code;
        uint32_t error;  // the internet error whose text is the insert
    } cases[] = {
        {"good", kStatusHttpOk, 0},
        {"expired", kStatusErrorText, ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        {"self", kStatusErrorText, ERROR_INTERNET_INVALID_CA},
        {"wronghost", kStatusErrorText, ERROR_INTERNET_SEC_CERT_CN_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cert);
        StartServer(R"({"/": {"body": "<p>tls</p>", "auth": {"user": "u", "password": "pw"}},
                       "/open": {"body": "<p>tls</p>"}})",
                    c.cert);
        // The driver is shared by the rounds, and the round before has left this set to true. The
        // strict check must come first, with errors not ignored.
        m_driver.connect.SetHttpsIgnoreCertErrors(false);
        CUrlInfo strict = One("/open");
        EXPECT_EQ(strict.GetStatusCode(), c.code);
        if (c.error) {
            EXPECT_EQ(strict.GetMessageArgument(), FormatErrorText(c.error, InternetErrorText(c.error)));
        }
        m_driver.connect.SetHttpsIgnoreCertErrors(true);
        m_driver.connect.SetHttpUserPassword("u", "pw");
        // /open shows that a faulty certificate is tolerated. The root page also asks for a
        // password, so it succeeds just where the certificate is good and otherwise ends with the
        // refusal from the server.
        std::vector<CUrlInfo> lenient = Run({"/open", "/"});
        EXPECT_EQ(lenient[0].GetStatusCode(), kStatusHttpOk);
        // Credentials never go over a connection whose certificate did not check.
        EXPECT_EQ(lenient[1].GetStatusCode(), c.error ? kStatusHttpStatusText : kStatusHttpOk)
            << lenient[1].GetStatusText();
        // StartServer opened a new log in this round, so the count holds for this certificate
        // alone.
        EXPECT_EQ(Count(Log(), "\"Authorization\""), c.error ? 0 : 1);
        // The next round begins its strict check without credentials, as the first one did.
        m_driver.connect.SetHttpUserPassword("", "");
    }
}

// A server that wants a client certificate: no window can pick one, so the URL gets the error.
TEST_F(HttpRefCheckerTest, AClientCertificateRequestIsAnError) {
    TempDir work;
    // Port 0 lets the system pick a free port, and the script prints it. The flush matters because
    // Python buffers output to a pipe and the script never ends by itself. The handshake is left
    // to the thread of the connection, so a client that fails it does not stop the accept loop.
    // With CERT_REQUIRED, a client that brings no certificate fails.
    WriteFile(work.File("client_cert_server.py"), R"(import socket, ssl, sys, threading, time
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
ctx.load_verify_locations(sys.argv[3])
ctx.verify_mode = ssl.CERT_REQUIRED
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print("PORT %d" % s.getsockname()[1], flush=True)
def serve(c):
    t = ctx.wrap_socket(c, server_side=True, do_handshake_on_connect=False)
    try:
        t.do_handshake()
        t.recv(1000)
        t.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")
    except Exception:
        time.sleep(0.5)  # let the client read the alert before the connection goes
    t.close()
while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)");
    TestServer server;
    const std::string certs = TestCertificateDir();
    // The order of the arguments is what the script reads from sys.argv: certificate, key, and the
    // authority that client certificates must come from.
    ASSERT_TRUE(server.Start({"/usr/bin/python3", work.File("client_cert_server.py"), certs + "/good.pem",
                              certs + "/good.key", certs + "/ca.pem"}));
    m_base = "https://127.0.0.1:" + std::to_string(server.Port());
    CUrlInfo r = One("/");
    EXPECT_EQ(r.GetStatusCode(), kStatusErrorText) << r.GetStatusText();
    EXPECT_GE(r.GetSeverity(), kSeverityError);
}

TEST_F(HttpRefCheckerTest, HeadRefusalsAndOldServers) {
    StartServer(R"({"/img.gif": {"body": "GIF", "head_status": 405, "headers": {"Content-Type": "image/gif"}},
                   "/old": {"body": "<p>old</p>", "http10": true}})");
    FakeGroup group(m_base + "/");
    // One group for the three checks, since the refusals are counted on it. The first two send
    // HEAD, are refused with 405 and repeat with GET; the third starts with GET. That makes 2 HEAD
    // and 3 GET requests.
    std::vector<CUrlInfo> images = Run({"/img.gif", "/img.gif", "/img.gif"}, kLinkImage, &group);
    for (const CUrlInfo& r : images) EXPECT_EQ(r.GetStatusCode(), kStatusHttpOk);
    EXPECT_EQ(group.headRefused, 2);
    std::string log = Log();
    EXPECT_EQ(Count(log, "\"method\": \"HEAD\""), 2) << "after two refusals the server gets GET";
    EXPECT_EQ(Count(log, "\"method\": \"GET\""), 3);

    // The first answer comes as HTTP/1.0 and leaves version 2 on the group. The second check of
    // the same group then asks in HTTP/1.0, which is the one such request in the log.
    FakeGroup old(m_base + "/");
    EXPECT_EQ(Run({"/old", "/old"}, kLinkHyperlink, &old)[1].GetStatusCode(), kStatusHttpOk);
    EXPECT_EQ(old.httpVersion, 2);
    EXPECT_EQ(Count(Log(), "\"version\": \"HTTP/1.0\""), 1)
        << "the second request speaks the server's version";
}

// A page past the usual read-ahead is read whole while the driver has room for it, so that its
// connection goes back before it is parsed; without room it is parsed on its connection as it
// arrives. Its links are the same either way, and the room is given back once it is parsed.
TEST_F(HttpRefCheckerTest, ALargePageIsReadWholeWhileTheDriverHasRoom) {
    // Grants or refuses room as the test says and keeps the sum of what is reserved. When a
    // connection is given back, it notes whether page text has already been extracted, which tells
    // reading whole from parsing on arrival.
    struct RoomDriver : FakeDriver {
        bool ReadsAfterRelease(IRefCheckGroup&) override { return true; }
        bool ReserveBody(size_t bytes) override {
            if (!room) return false;
            reserved += bytes;
            return true;
        }
        void ReleaseBody(size_t bytes) override { reserved -= bytes; }
        std::unique_ptr<CHttpConnection> ReleaseConnection(IRefCheckGroup&,
                                                           std::unique_ptr<CHttpConnection> connection) override {
            parsedAtRelease.push_back(!extracted.empty());
            return connection;
        }
        bool room = true;
        size_t reserved = 0;
        std::vector<bool> parsedAtRelease;
    } driver;
    driver.OpenSession(LoopbackSessionSettings(1000));
    // Words are added until the page has at least 1.5 MiB (1,572,864 bytes). The link comes last,
    // so finding it shows that the page was parsed to its end.
    std::string body = "<title>big</title>";
    while (body.size() < (3u << 20) / 2) body += "<p>word word word</p>\n";
    body += "<a href=\"/end.html\">end</a>";
    const std::string file = m_work.File("big.html");
    {
        // The block closes the file, so its content is on disk before the server is started.
        std::ofstream out(file, std::ios::binary);
        out << body;
    }
    StartServer(R"({"/big.html": {"body_file": ")" + file + R"("}})");
    for (bool room : {true, false}) {
        SCOPED_TRACE(room ? "room" : "no room");
        driver.room = room;
        // The driver serves both rounds. Text left from the first would make the second look
        // parsed at release, whatever the checker did.
        driver.extracted.clear();
        driver.parsedAtRelease.clear();
        FakeGroup group(m_base + "/");
        FakeUrl url(m_base + "/big.html", kLinkHyperlink);
        const CUrlInfo& result = CheckOne(driver, group, url);
        EXPECT_EQ(result.GetStatusCode(), kStatusHttpOk);
        EXPECT_EQ(result.GetTitle(), "big");
        ASSERT_EQ(result.GetLinks().size(), 1u);
        EXPECT_EQ(result.GetLinks()[0].url, m_base + "/end.html");
        ASSERT_FALSE(driver.parsedAtRelease.empty());
        // With room the connection goes back before any text is extracted, so the first entry is
        // false. Without room the text comes first and the entry is true.
        EXPECT_EQ(driver.parsedAtRelease.front(), !room);
        EXPECT_EQ(driver.reserved, 0u);
    }
}

// A loopback server that misbehaves by path: /stall never answers, /midbody stops after the
// headers, /reset resets the connection, /two sends two Content-Type headers, /big.zip starts a
// 50 MB body and counts what it could send.
class MisbehavingServerTest : public HttpRefCheckerTest {
protected:
    void SetUp() override {
        HttpRefCheckerTest::SetUp();
        // The handler runs on the server's threads and uses the fixture through this, so the
        // fixture has to stay whole until they have ended.
        m_raw = std::make_unique<RawServer>([this](int fd, const std::string& request) { Serve(fd, request); });
        m_rawServer = m_raw.get();
        m_base = "http://127.0.0.1:" + std::to_string(m_raw->Port());
    }
    // Ends the server before the fixture's members go, since handlers may still use them. reset()
    // empties m_raw before the server's destructor runs, which is why handlers ask m_rawServer
    // whether to stop.
    void TearDown() override { m_raw.reset(); }

    // Atomic because a handler adds to it while the test reads it.
    std::atomic<size_t> m_sent{0};
    std::unique_ptr<RawServer> m_raw;
    RawServer* m_rawServer = nullptr;  // still valid while the destructor waits for the handlers

private:
    void Serve(int fd, const std::string& request) {
        if (request.find("GET /stall") == 0 || request.find("GET /midbody") == 0) {
            // Promises 100 bytes and sends 3, so the client has its headers and waits for the rest
            // of the body. Like /stall, the handler then sleeps in short steps until the server
            // stops, so that teardown is not held up.
            if (request.find("GET /midbody") == 0)
                RawServer::Send(
                    fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n<p>");
            while (!m_rawServer->Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (request.find("GET /reset") == 0) {
            // Lingering with a time of zero makes the close send a reset in place of the normal
            // end of a connection.
            linger l{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else if (request.find("GET /two") == 0) {
            RawServer::Send(fd,
                            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Type: text/plain\r\n"
                            "Content-Length: 23\r\n\r\n<title>two</title>words");
        } else if (request.find("GET /big.zip") == 0) {
            RawServer::Send(
                fd, "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 52428800\r\n\r\n");
            std::string block(65536, 'z');
            // 800 blocks of 65,536 bytes are the 52,428,800 bytes that the header announces.
            // MSG_NOSIGNAL turns a send to a closed connection into an error that ends the loop;
            // without it the signal would end the test program.
            for (int i = 0; i < 800 && !m_rawServer->Stopping(); ++i) {
                ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                m_sent += static_cast<size_t>(n);
            }
        }
    }
};

TEST_F(MisbehavingServerTest, ContentIsClassifiedOverEveryContentTypeHeader) {
    // text/plain among the headers makes the page text, not HTML: no title, all of it extracted.
    CUrlInfo two = One("/two");
    EXPECT_EQ(two.GetStatusCode(), kStatusHttpOk);
    EXPECT_EQ(two.GetTitle(), "");
    EXPECT_EQ(m_driver.extracted, "<title>two</title>words");
}

TEST_F(MisbehavingServerTest, TransientFailuresAreRequeuedOnlyInABusyCrawl) {
    // With a single active task a failure is final: the time-out and the reset are reported as
    // such and nothing is queued again.
    m_driver.activeTasks = 1;
    EXPECT_EQ(One("/stall").GetStatusCode(), kStatusTimeout);
    CUrlInfo reset = One("/reset");
    EXPECT_EQ(reset.GetStatusCode(), kStatusConnectionReset) << reset.GetStatusText();
    EXPECT_EQ(m_requeued, 0);

    // With five tasks the same stall becomes a retry. The status tells how far the request came:
    // /stall never answered and counts as a connect time-out, while /midbody sent its headers and
    // counts as a read time-out.
    m_driver.activeTasks = 5;
    CUrlInfo stalled = One("/stall");
    EXPECT_EQ(stalled.GetStatusCode(), kStatusHttpRetryConnectTimeout);
    EXPECT_TRUE(stalled.IsRetryPending());
    CUrlInfo mid = One("/midbody");
    EXPECT_EQ(mid.GetStatusCode(), kStatusHttpRetryReadTimeout) << mid.GetStatusText();
    EXPECT_EQ(m_requeued, 2);
    m_attempts = 4;  // a re-queued copy is not re-queued again
    EXPECT_EQ(One("/stall").GetStatusCode(), kStatusTimeout);
    EXPECT_EQ(m_requeued, 2);
}

TEST_F(MisbehavingServerTest, ALinkedArchiveIsCheckedNotDownloaded) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(One("/big.zip").GetStatusCode(), kStatusHttpOk);
    // Gives the server time to go on sending if the connection were still open. The bound of 20
    // MiB out of 50 leaves room for what was already in the socket buffers when the check ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(m_sent.load(), 20u << 20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(MisbehavingServerTest, AStopDuringAStallEndsTheCheckAtOnce) {
    // SetUp() opened a session with other settings; this one would wait a minute for data, so a
    // quick end can be told from a time-out.
    InternetSessionSettings slow;
    slow.dataTimeoutMs = 60000;
    m_driver.OpenSession(slow);
    m_driver.session->SetCancelCheck([this] { return m_driver.stopping.load(); });
    std::atomic<int64_t> stoppedAt{0};
    std::thread stopper([&] {
        // Leaves the check time to connect and reach the stall before the stop comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Taken before the flag is set, so the measured time includes the whole reaction to the
        // stop.
        stoppedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        m_driver.stopping = true;
    });
    EXPECT_EQ(One("/stall").GetStatusCode(), kStatusCancelled);
    auto ended = std::chrono::steady_clock::now().time_since_epoch().count();
    // The thread uses locals of this test by reference and has to be joined before they go. The
    // end time is taken first so that the join does not count.
    stopper.join();
    // The stall would last the 60 s data time-out; far less shows the stop ended it.
    EXPECT_LT(std::chrono::nanoseconds(ended - stoppedAt.load()), std::chrono::seconds(10));
}

TEST_F(HttpRefCheckerTest, StatusTableAndFetch) {
    // Starts at a value that is none of the expected ones, so the 0 for status 299 must have been
    // written by the call.
    uint32_t category = 99;
    std::string text;
    GetHttpStatusCategory(299, category, text);
    EXPECT_EQ(category, 0u);
    GetHttpStatusCategory(150, category, text);
    EXPECT_EQ(category, 5u);
    GetHttpStatusCategory(99, category, text);
    EXPECT_EQ(category, 1u);
    EXPECT_EQ(text, "99: Unrecognized server response");
    GetHttpStatusCategory(307, category, text);
    EXPECT_EQ(category, 4u);
    EXPECT_EQ(text, "307: Temporary Redirect");
    EXPECT_EQ(GetHttpStatusText(404), "404: Not Found");

    TempDir work;
    TestServer tls;
    HttpServerOptions o;
    // The page at the end of the redirect is on a second server that speaks HTTPS. HttpGet follows
    // the 301 from one to the other, unlike the checker, which reports the target as a link.
    o.scriptJson = R"({"/final": {"body": "<p>done</p>"}})";
    o.certFile = TestCertificateDir() + "/good.pem";
    o.keyFile = TestCertificateDir() + "/good.key";
    ASSERT_TRUE(StartHttpServer(tls, o, work));
    std::string https = "https://127.0.0.1:" + std::to_string(tls.Port());
    StartServer(R"({"/start": {"redirect": ")" + https + R"(/final", "status": 301},
                   "/gone": {"status": 410}, "/empty": {"status": 204},
                   "/form": {"body": "ok"}})");
    std::string content, error;
    EXPECT_TRUE(HttpGet(*m_driver.session, m_driver.connect, m_base + "/start", &content, error)) << error;
    EXPECT_EQ(content, "<p>done</p>");
    // A 204 counts as success, and a caller that does not want the content may pass null.
    EXPECT_TRUE(HttpGet(*m_driver.session, m_driver.connect, m_base + "/empty", nullptr, error));
    // A status of 410 makes the call fail, and the error then holds the status text.
    EXPECT_FALSE(HttpGet(*m_driver.session, m_driver.connect, m_base + "/gone", &content, error));
    EXPECT_EQ(error, "410: Gone");
    EXPECT_TRUE(HttpPost(*m_driver.session, m_driver.connect, m_base + "/form", "a=1", &content, error));
    EXPECT_EQ(Count(Log(), "application/x-www-form-urlencoded"), 1);
    // The configured credentials answer the start URL's own server, not the one it sends us to.
    TempDir otherWork;
    TestServer other;
    HttpServerOptions p;
    // Accepts the same user and password as /own, so a 401 for /away can only mean that they were
    // not sent.
    p.scriptJson = R"({"/p": {"auth": {"user": "u", "password": "s3cr3t"}, "body": "x"}})";
    p.logFile = otherWork.File("other.jsonl");
    ASSERT_TRUE(StartHttpServer(other, p, otherWork));
    StartServer(R"({"/own": {"auth": {"user": "u", "password": "s3cr3t"}, "body": "mine"},
                   "/away": {"redirect": "http://localhost:)" +
                std::to_string(other.Port()) + R"(/p"}})");
    m_driver.connect.SetHttpUserPassword("u", "s3cr3t");
    EXPECT_TRUE(HttpGet(*m_driver.session, m_driver.connect, m_base + "/own", &content, error)) << error;
    EXPECT_FALSE(HttpGet(*m_driver.session, m_driver.connect, m_base + "/away", &content, error));
    EXPECT_EQ(error, "401: Unauthorized");
    EXPECT_EQ(Count(ReadFile(p.logFile), "Authorization"), 0);

    // Where no server answers there is no status to report, but the call must still fail with some
    // text.
    EXPECT_FALSE(HttpGet(*m_driver.session, m_driver.connect,
                         "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", &content, error));
    EXPECT_FALSE(error.empty());
}
