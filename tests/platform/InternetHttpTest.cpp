// HTTP and HTTPS requests of the internet layer against loopback servers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/InternetHttp.h"
#include "tests/platform/InternetTestServers.h"

using namespace pernoly;
using namespace pernoly::test;

namespace {

// Drives HTTP and HTTPS requests through a session, a connection and a request object, and checks
// both what the caller sees and what the server received. Scripted servers log the requests for
// counting, while raw socket handlers produce stalls, resets and malformed answers that need exact
// control. Requests are opened from a connection, sent, asked for status or headers and then read
// until Read returns 0, as the helper here does. Failures are exceptions, which ErrorOf turns into
// plain numbers. Further tests cover certificates, proxies, cancelling and several threads on one
// session.
std::string ReadAll(CHttpFile& file) {
    std::string out;
    char buf[1000];
    size_t n;
    while ((n = file.Read(buf, sizeof buf)) > 0) out.append(buf, n);
    return out;
}

// Counts lines, not matches: a line holding the text twice adds one. For "a\nab\nb" and "a" the
// result is 2. Tests use it on the server log, where a line stands for a request.
int CountLines(const std::string& text, const std::string& part) {
    int n = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a line break still counts; start then moves past the end and the
        // loop stops.
        if (end == std::string::npos) end = text.size();
        if (text.substr(start, end - start).find(part) != std::string::npos) ++n;
        start = end + 1;
    }
    return n;
}

// Returns 0 when nothing was thrown, which lets tables list success beside error numbers.
// Exceptions of other types pass through and fail the test.
uint32_t ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CInternetException& e) {
        return e.GetErrorCode();
    }
    return 0;
}

class InternetHttpTest : public ::testing::Test {
protected:
    // Must run before a test reads m_server.Port(). An empty cert gives plain HTTP; otherwise the
    // name selects a .pem and .key pair. A failed start ends only this helper, not the test.
    void StartServer(const std::string& script, const std::string& cert = "") {
        HttpServerOptions o;
        o.scriptJson = script;
        o.logFile = m_log = m_work.File("log.jsonl");
        if (!cert.empty()) {
            o.certFile = TestCertificateDir() + "/" + cert + ".pem";
            o.keyFile = TestCertificateDir() + "/" + cert + ".key";
        }
        ASSERT_TRUE(StartHttpServer(m_server, o, m_work));
    }
    // Reads the file afresh on each call, so counts grow over a test and later checks include
    // earlier requests.
    std::string Log() { return ReadFile(m_log); }

    // Declared before the server, so it is destroyed after it and the folder outlives the process
    // that logs into it.
    TempDir m_work;
    TestServer m_server;
    std::string m_log;
};

}  // namespace

TEST_F(InternetHttpTest, StatusHeadersAndBodyOfOneConnection) {
    StartServer(R"({"/a": {"status": 200, "body": "hello world", "headers": {"Content-Type": "text/plain",
                    "Last-Modified": "Sun, 06 Nov 1994 08:49:37 GMT"}},
                  "/r": {"redirect": "target.html"},
                  "/p": {"status": 201, "body": "made"}})");
    InternetSessionSettings settings = LoopbackSessionSettings(1000);
    settings.agent = "Pernoly-Agent/1.0";
    CInternetSession session(settings);
    CHttpConnection conn(session, "127.0.0.1", static_cast<uint16_t>(m_server.Port()));

    auto a = conn.OpenRequest("GET", "/a", "HTTP/1.1", 0, {"text/html", "*/*"});
    a->SendRequest();
    EXPECT_EQ(a->GetStatusCode(), 200u);
    EXPECT_EQ(a->QueryVersion(), "HTTP/1.1");
    std::string type;
    EXPECT_TRUE(a->QueryContentType(type));
    EXPECT_EQ(type, "text/plain");
    uint32_t length = 0;
    EXPECT_TRUE(a->QueryContentLength(length));
    EXPECT_EQ(length, 11u);
    SYSTEMTIME lm;
    ASSERT_TRUE(a->QueryLastModified(lm));
    EXPECT_EQ(lm.wYear, 1994);
    // The header's GMT hour comes back as it is, with no shift to local time.
    EXPECT_EQ(lm.wHour, 8);
    EXPECT_EQ(ReadAll(*a), "hello world");
    // The request is let go before the connection opens the next one; r and p keep the same order.
    a.reset();

    // No redirect is followed and the Location stays as the server wrote it.
    auto r = conn.OpenRequest("HEAD", "/r", "HTTP/1.0", 0);
    r->SendRequest();
    EXPECT_EQ(r->GetStatusCode(), 302u);
    std::string location;
    EXPECT_TRUE(r->QueryLocation(location));
    EXPECT_EQ(location, "target.html");
    // A header the server didn't send gives false, not an exception.
    EXPECT_FALSE(r->QueryHeader("X-None", location));
    r.reset();

    // POST carries its body and no Content-Type that nobody asked for.
    auto p = conn.OpenRequest("POST", "/p", "HTTP/1.1", 0);
    p->SendRequest("x=1&y=2");
    EXPECT_EQ(p->GetStatusCode(), 201u);
    EXPECT_EQ(ReadAll(*p), "made");
    p.reset();

    std::string log = Log();
    // The redirect target was never asked for, which proves on the server's side that the 302 was
    // left to the caller.
    EXPECT_EQ(CountLines(log, "\"/target.html\""), 0);
    EXPECT_EQ(CountLines(log, "\"method\": \"HEAD\", \"path\": \"/r\", \"version\": \"HTTP/1.0\""), 1) << log;
    EXPECT_EQ(CountLines(log, "\"body\": \"x=1&y=2\""), 1);
    // The log holds request headers, so the Content-Type of the first answer doesn't count here; a
    // default one added to the POST would.
    EXPECT_EQ(CountLines(log, "Content-Type"), 0) << log;
    EXPECT_EQ(CountLines(log, "\"Accept\": \"text/html, */*\""), 1);
    // An "Expect: 100-continue" on the POST could make the client wait for a go-ahead before
    // sending its body.
    EXPECT_EQ(CountLines(log, "Expect"), 0);
    // One for each of the GET, the HEAD and the POST.
    EXPECT_EQ(CountLines(log, "\"User-Agent\": \"Pernoly-Agent/1.0\""), 3);
}

TEST_F(InternetHttpTest, CredentialsAnswerChallengesAndSurviveReconnects) {
    StartServer(R"({"/s": {"auth": {"user": "u", "password": "p:w@"}, "body": "secret"}})");
    CInternetSession session(LoopbackSessionSettings(1000));
    CHttpConnection conn(session, "127.0.0.1", static_cast<uint16_t>(m_server.Port()));
    auto f = conn.OpenRequest("GET", "/s", "HTTP/1.1", 0);
    f->SendRequest();
    EXPECT_EQ(f->GetStatusCode(), 401u);
    // Stays false although the server did answer 401: without credentials there was no challenge
    // to respond to.
    EXPECT_FALSE(f->SawAuthenticationChallenge());
    // Set on the connection after f was opened, yet f uses them, so they are looked up when
    // sending and not when opening.
    conn.SetCredentials("u", "p:w@");
    f->SendRequest();
    EXPECT_EQ(f->GetStatusCode(), 200u);
    EXPECT_TRUE(f->SawAuthenticationChallenge());
    EXPECT_EQ(ReadAll(*f), "secret");
    f.reset();
    // The send without credentials carried no such header, and the second send added it to a
    // single request.
    EXPECT_EQ(CountLines(Log(), "Authorization"), 1);

    // Drops the network connection but not the credentials. The next request is challenged anew
    // and answers by itself, which brings the count to 2.
    conn.Disconnect();
    auto g = conn.OpenRequest("GET", "/s", "HTTP/1.1", 0);
    g->SendRequest();
    EXPECT_EQ(g->GetStatusCode(), 200u);
    EXPECT_TRUE(g->SawAuthenticationChallenge());
    g.reset();
    EXPECT_EQ(CountLines(Log(), "Authorization"), 2);
    EXPECT_EQ(CountLines(Log(), "p:w@"), 0) << "the password never travels in the URL";
}

TEST_F(InternetHttpTest, RepeatedHeadersAndBodiesNobodyReads) {
    // Written by the server's thread and read by the test, hence atomic. It is declared before the
    // server so that it outlives the handler using it.
    std::atomic<size_t> sent{0};
    RawServer raw([&](int fd, const std::string& request) {
        if (request.find("GET /two") == 0) {
            RawServer::Send(fd,
                            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Type: text/plain\r\n"
                            "Content-Length: 2\r\n\r\nok");
            return;
        }
        RawServer::Send(
            fd, "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 52428800\r\n\r\n");
        // 800 blocks of 65536 bytes are 52428800, exactly the length announced.
        std::string block(65536, 'z');
        for (int i = 0; i < 800; ++i) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
            // would end the whole test process. The error breaks the loop.
            ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
    });
    CInternetSession session(LoopbackSessionSettings(1000));
    CHttpConnection conn(session, "127.0.0.1", static_cast<uint16_t>(raw.Port()));
    auto two = conn.OpenRequest("GET", "/two", "HTTP/1.1", 0);
    two->SendRequest();
    // Names are matched without regard to case, and repeated headers keep the server's order
    // instead of being merged.
    EXPECT_EQ(two->HeaderValues("content-type"), (std::vector<std::string>{"text/html", "text/plain"}));
    two.reset();

    auto big = conn.OpenRequest("GET", "/big.zip", "HTTP/1.1", 0);
    auto start = std::chrono::steady_clock::now();
    big->SendRequest();
    EXPECT_EQ(big->GetStatusCode(), 200u);
    char buf[100];
    EXPECT_EQ(big->Read(buf, sizeof buf), sizeof buf);
    // A read larger than the read-ahead is served whole.
    std::string large(100000, '\0');
    // Continues after the 100 bytes already taken and must fill the buffer in one call, with no
    // short result for the caller to repeat.
    EXPECT_EQ(big->Read(large.data(), large.size()), large.size());
    EXPECT_EQ(large, std::string(large.size(), 'z'));
    // Closing with nearly all of the body unread must drop the transfer, not drain it to keep the
    // connection usable.
    big->Close();
    big.reset();
    // Gives the server time to run on, if anything were still taking its data, before the count is
    // read.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Counts what the socket accepted, including data sitting in system buffers. The bound is
    // therefore far above the 100100 bytes read, yet well below the full 50 MiB.
    EXPECT_LT(sent.load(), 20u * 1024 * 1024) << "the body was downloaded";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(InternetHttpTest, NetworkFailuresGiveTheirErrorNumbers) {
    // The handler refers to its own server, so stalled requests can wait until that server is
    // being stopped and don't block its shutdown.
    RawServer raw([&](int fd, const std::string& request) {
        if (request.find("GET /stall") == 0) {
            while (!raw.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else if (request.find("GET /midbody") == 0) {
            // Promises 100 bytes and sends 3, so the answer starts well and the time-out strikes
            // inside the body.
            RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
            while (!raw.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else if (request.find("GET /reset") == 0) {
            // Lingering for zero seconds makes the close send a reset instead of an orderly end.
            linger l{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        } else {
            RawServer::Send(fd, "garbage\r\n\r\n");
        }
    });
    CInternetSession session(LoopbackSessionSettings(1000));
    // Opens a new connection each time, so one failure can't affect the next. Reading is part of
    // the measured call because a broken body may show only there.
    auto send = [&](int port, const std::string& path) {
        return ErrorOf([&] {
            CHttpConnection conn(session, "127.0.0.1", static_cast<uint16_t>(port));
            auto f = conn.OpenRequest("GET", path, "HTTP/1.1", 0);
            f->SendRequest();
            ReadAll(*f);
        });
    };
    // Nothing listens on this port, so the connection is refused at once.
    EXPECT_EQ(send(FreeLoopbackPort(), "/"), ERROR_INTERNET_CANNOT_CONNECT);
    EXPECT_EQ(send(raw.Port(), "/stall"), ERROR_INTERNET_TIMEOUT);
    EXPECT_EQ(send(raw.Port(), "/midbody"), ERROR_INTERNET_TIMEOUT);
    uint32_t reset = send(raw.Port(), "/reset");
    // The client may notice the reset itself or just an answer that never came, so either number
    // is accepted.
    EXPECT_TRUE(reset == ERROR_INTERNET_CONNECTION_RESET || reset == ERROR_HTTP_INVALID_SERVER_RESPONSE)
        << reset;
    EXPECT_EQ(send(raw.Port(), "/garbage"), ERROR_HTTP_INVALID_SERVER_RESPONSE);

    // The ".invalid" ending is reserved and never resolves. Building the connection doesn't look
    // the name up; the error comes with the first send.
    CHttpConnection unknown(session, "no-such-host.invalid", 80);
    EXPECT_EQ(ErrorOf([&] { unknown.OpenRequest("GET", "/", "HTTP/1.1", 0)->SendRequest(); }),
              ERROR_INTERNET_NAME_NOT_RESOLVED);
    EXPECT_TRUE(HostNameNotFound("no-such-host.invalid"));
    EXPECT_FALSE(HostNameNotFound("127.0.0.1"));
}

TEST_F(InternetHttpTest, AKeptConnectionThatDiesBeforeTheAnswerIsOpenedAgainOnce) {
    // /b's first request meets a connection the server drops unanswered; /c always does.
    StartServer(R"({"/a": {"body": "a"}, "/b": [{"reset": true}, {"body": "b"}], "/c": {"reset": true}})");
    CInternetSession session(LoopbackSessionSettings(1000));
    CHttpConnection conn(session, "127.0.0.1", static_cast<uint16_t>(m_server.Port()));
    // Joins status and body into one string, such as "200 a". A HEAD answer has no body and leaves
    // "200 " with its trailing space.
    const auto get = [&](const char* path, const char* verb = "GET") {
        auto f = conn.OpenRequest(verb, path, "HTTP/1.1", 0);
        f->SendRequest();
        return std::to_string(f->GetStatusCode()) + " " + ReadAll(*f);
    };
    for (const char* verb : {"GET", "HEAD"}) {
        SCOPED_TRACE(verb);
        // This request leaves an open connection behind, so the one for /b starts on a kept
        // connection, the case where a drop is retried.
        EXPECT_EQ(get("/a", verb), std::string("200 ") + (verb == std::string("GET") ? "a" : ""));
        EXPECT_EQ(get("/b", verb), std::string("200 ") + (verb == std::string("GET") ? "b" : ""));
    }
    // A real reset stays one: on a kept connection it is tried once more, then reported.
    get("/a");
    const uint32_t reset = ErrorOf([&] { get("/c"); });
    EXPECT_TRUE(reset == ERROR_INTERNET_CONNECTION_RESET || reset == ERROR_INTERNET_CONNECTION_ABORTED) << reset;
    // Exactly two: the first try and one repeat. A third would mean the retry can loop, and a
    // single one that it never happened.
    EXPECT_EQ(CountLines(Log(), "\"/c\""), 2);
}

TEST_F(InternetHttpTest, AHugeResponseHeaderIsABadResponse) {
    // One path sends its 50000000 header bytes over many lines, the other 200000 in a single line,
    // so both the total and the line length have to be limited.
    StartServer(R"({"/lines": {"header_bytes": 50000000}, "/one": {"header_bytes": 200000, "header_line": 200000},
                  "/ok": {"body": "ok"}})");
    CInternetSession session(LoopbackSessionSettings(1000));
    // Each path gets its own connection, so the second case doesn't depend on how the first one
    // ended.
    for (const char* path : {"/lines", "/one"}) {
        CHttpConnection conn(session, "127.0.0.1", static_cast<uint16_t>(m_server.Port()));
        EXPECT_EQ(ErrorOf([&] { conn.OpenRequest("GET", path, "HTTP/1.1", 0)->SendRequest(); }),
                  ERROR_HTTP_INVALID_SERVER_RESPONSE)
            << path;
        // The connection serves the next request.
        auto ok = conn.OpenRequest("GET", "/ok", "HTTP/1.1", 0);
        ok->SendRequest();
        EXPECT_EQ(ReadAll(*ok), "ok");
    }
}

TEST_F(InternetHttpTest, CancellingEndsAStalledRequestAtOnce) {
    RawServer raw([&](int, const std::string&) {
        while (!raw.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    InternetSessionSettings s = LoopbackSessionSettings(1000);
    // Raised far above the time this test should need, so that a quick end can only come from the
    // cancel check.
    s.dataTimeoutMs = 60000;
    CInternetSession session(s);
    std::atomic<bool> stop{false};
    // The session asks this function while a request is waiting. The flag is set from another
    // thread, so it must be atomic.
    session.SetCancelCheck([&] { return stop.load(); });
    std::atomic<int64_t> stoppedAt{0};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Noted before the flag is raised, so the measured delay can't come out negative.
        stoppedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        stop = true;
    });
    CHttpConnection conn(session, "127.0.0.1", static_cast<uint16_t>(raw.Port()));
    EXPECT_EQ(ErrorOf([&] { conn.OpenRequest("GET", "/", "HTTP/1.1", 0)->SendRequest(); }),
              ERROR_INTERNET_OPERATION_CANCELLED);
    // Taken before the join, so waiting for the helper thread isn't counted.
    auto ended = std::chrono::steady_clock::now().time_since_epoch().count();
    stopper.join();
    // The stall would last the 60 s data time-out; far less shows the stop ended it.
    EXPECT_LT(std::chrono::nanoseconds(ended - stoppedAt.load()), std::chrono::seconds(10));
}

TEST_F(InternetHttpTest, CertificateProblemsAreToldApartAndCanBeIgnored) {
    struct Case {
        const char* cert;
        uint32_t error;
    } cases[] = {
        {"good", 0},
        {"expired", ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        {"self", ERROR_INTERNET_INVALID_CA},
        {"wronghost", ERROR_INTERNET_SEC_CERT_CN_INVALID},
    };
    // Shared by all the cases: relaxing the checks for one request must not carry over, or the
    // next bad certificate would be accepted.
    CInternetSession session(LoopbackSessionSettings(1000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cert);
        TempDir work;
        TestServer server;
        HttpServerOptions o;
        o.scriptJson = R"({"/": {"body": "tls"}})";
        o.certFile = TestCertificateDir() + "/" + c.cert + ".pem";
        o.keyFile = TestCertificateDir() + "/" + c.cert + ".key";
        ASSERT_TRUE(StartHttpServer(server, o, work));
        CHttpConnection conn(session, "127.0.0.1", static_cast<uint16_t>(server.Port()));
        auto f = conn.OpenRequest("GET", "/", "HTTP/1.1", INTERNET_FLAG_SECURE);
        // The good certificate expects 0, meaning no exception; the others must each give their
        // own number and not a general TLS error.
        EXPECT_EQ(ErrorOf([&] { f->SendRequest(); }), c.error);
        // Tells how the request is set up, not how it went, so it is false for the good and the
        // bad certificates alike.
        EXPECT_FALSE(f->IsCertificateCheckRelaxed());
        // The same request again with the checks relaxed.
        f->SetSecurityFlags(f->GetSecurityFlags() | 0x3380);
        EXPECT_TRUE(f->IsCertificateCheckRelaxed());
        // The request object that just failed is sent again, so an error must leave it fit for
        // another try.
        f->SendRequest();
        EXPECT_EQ(f->GetStatusCode(), 200u);
        EXPECT_EQ(ReadAll(*f), "tls");
    }
}

// Revocation is checked only against a configured revocation list.
TEST_F(InternetHttpTest, ARevokedCertificateIsTheRevocationError) {
    // The steps below issue and revoke a certificate, which changes the authority's files, so they
    // work on a copy.
    TempDir ca;
    std::filesystem::copy(TestCertificateDir(), ca.Path(), std::filesystem::copy_options::recursive);
    const std::string q = "cd '" + ca.Path() + "' && openssl ";
    // The order matters: key and request, signed certificate, revocation, then the list. A list
    // made before the revocation wouldn't name the certificate.
    for (const std::string& step :
         {q + "req -newkey rsa:2048 -nodes -keyout revoked.key -out revoked.csr -subj /CN=127.0.0.1 "
              "-addext subjectAltName=IP:127.0.0.1",
          q + "ca -batch -config ca.cnf -in revoked.csr -out revoked.pem -startdate 20200101000000Z "
              "-enddate 20991231000000Z -notext",
          q + "ca -config ca.cnf -revoke revoked.pem",
          q + "ca -config ca.cnf -gencrl -crldays 30 -out crl.pem"})
        ASSERT_EQ(system((step + " >/dev/null 2>&1").c_str()), 0) << step;
    HttpServerOptions o;
    o.scriptJson = R"({"/": {"body": "revoked"}})";
    o.certFile = ca.File("revoked.pem");
    o.keyFile = ca.File("revoked.key");
    ASSERT_TRUE(StartHttpServer(m_server, o, m_work));
    InternetSessionSettings s = LoopbackSessionSettings(1000);
    CInternetSession unchecked(s);
    CHttpConnection plain(unchecked, "127.0.0.1", static_cast<uint16_t>(m_server.Port()));
    // Without a list the revoked certificate is accepted, which shows it is otherwise valid and
    // that the error below comes from the list alone.
    EXPECT_EQ(
        ErrorOf([&] { plain.OpenRequest("GET", "/", "HTTP/1.1", INTERNET_FLAG_SECURE)->SendRequest(); }), 0u);
    s.crlFile = ca.File("crl.pem");
    // Needs a new session, since the first one was built from the settings before the list was
    // added.
    CInternetSession checked(s);
    CHttpConnection conn(checked, "127.0.0.1", static_cast<uint16_t>(m_server.Port()));
    EXPECT_EQ(ErrorOf([&] { conn.OpenRequest("GET", "/", "HTTP/1.1", INTERNET_FLAG_SECURE)->SendRequest(); }),
              ERROR_INTERNET_SEC_CERT_REVOKED);
}

TEST_F(InternetHttpTest, RequestsGoThroughTheProxyUnlessBypassedOrDirect) {
    StartServer(R"({"/": {"body": "via"}})");
    TempDir proxyDir;
    TestServer proxy;
    std::string proxyLog;
    ASSERT_TRUE(StartTinyproxy(proxy, proxyDir, proxyLog));
    std::string proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    // Builds a session per call, so the route is chosen anew from the settings given. The answer
    // is "via" on either route; only the server's log tells them apart.
    auto fetch = [&](const InternetSessionSettings& s) {
        CInternetSession session(s);
        CHttpConnection conn(session, "127.0.0.1", static_cast<uint16_t>(m_server.Port()));
        auto f = conn.OpenRequest("GET", "/", "HTTP/1.1", 0);
        f->SendRequest();
        EXPECT_EQ(f->GetStatusCode(), 200u);
        EXPECT_EQ(ReadAll(*f), "via");
    };
    InternetSessionSettings s = LoopbackSessionSettings(1000);
    s.accessType = INTERNET_OPEN_TYPE_PROXY;
    s.proxyList = "http://" + proxyAddress + " ";
    fetch(s);
    // The proxy names itself in a header it adds to forwarded requests, so this counts the
    // requests that came through it.
    EXPECT_EQ(CountLines(Log(), "tinyproxy"), 1) << Log();

    // The proxy is still configured, but 127.0.0.* matches the host, so the request goes straight
    // to the server and the count stays at 1.
    s.proxyBypass = "<local>;127.0.0.*";
    fetch(s);
    EXPECT_EQ(CountLines(Log(), "tinyproxy"), 1);

    // A direct session ignores the environment's proxy.
    setenv("http_proxy", ("http://" + proxyAddress).c_str(), 1);
    InternetSessionSettings direct = LoopbackSessionSettings(1000);
    fetch(direct);
    EXPECT_EQ(CountLines(Log(), "tinyproxy"), 1);
    InternetSessionSettings preconfigured = LoopbackSessionSettings(1000);
    // The same environment variable that the direct session ignored is honoured here, taking the
    // count to 2.
    preconfigured.accessType = INTERNET_OPEN_TYPE_PRECONFIG;
    fetch(preconfigured);
    EXPECT_EQ(CountLines(Log(), "tinyproxy"), 2);
    // Removed so that later requests in this process don't pick up the proxy.
    unsetenv("http_proxy");

    // https goes through the proxy's tunnel; the certificate is still checked end to end.
    TempDir tlsWork;
    TestServer tls;
    HttpServerOptions o;
    o.scriptJson = R"({"/": {"body": "tunnel"}})";
    o.certFile = TestCertificateDir() + "/good.pem";
    o.keyFile = TestCertificateDir() + "/good.key";
    ASSERT_TRUE(StartHttpServer(tls, o, tlsWork));
    InternetSessionSettings tunnel = LoopbackSessionSettings(1000);
    tunnel.accessType = INTERNET_OPEN_TYPE_PROXY;
    // The "https=" prefix ties this proxy to secure requests.
    tunnel.proxyList = "https=http://" + proxyAddress + " ";
    CInternetSession session(tunnel);
    CHttpConnection conn(session, "127.0.0.1", static_cast<uint16_t>(tls.Port()));
    auto f = conn.OpenRequest("GET", "/", "HTTP/1.1", INTERNET_FLAG_SECURE);
    f->SendRequest();
    EXPECT_EQ(f->GetStatusCode(), 200u);
    EXPECT_EQ(ReadAll(*f), "tunnel");
    // The encrypted request can't be recognised by an added header, so the proxy's own log has to
    // show that a tunnel was opened.
    EXPECT_NE(ReadFile(proxyLog).find("CONNECT"), std::string::npos) << ReadFile(proxyLog);
}

// Every worker has its own connection; the session, its share handle (DNS, TLS sessions,
// cookies) and its proxy choice are used by all of them at once.
TEST(InternetSessionConcurrencyTest, WorkersShareOneSession) {
    TempDir work;
    TestServer server;
    HttpServerOptions o;
    // The cookie makes every answer write to the session's shared store, so the threads compete
    // for it.
    o.scriptJson = R"({"/a": {"body": "shared", "headers": {"Set-Cookie": "k=v"}}})";
    o.certFile = TestCertificateDir() + "/good.pem";
    o.keyFile = TestCertificateDir() + "/good.key";
    ASSERT_TRUE(StartHttpServer(server, o, work));
    CInternetSession session(LoopbackSessionSettings(1000));
    std::atomic<int> good{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&] {
            // A host name instead of an address brings the shared DNS data into play, and the
            // certificate has to be valid for it too.
            CHttpConnection conn(session, "localhost", static_cast<uint16_t>(server.Port()));
            for (int i = 0; i < 10; ++i) {
                try {
                    // Secure requests make the workers use the shared TLS sessions as well.
                    auto f = conn.OpenRequest("GET", "/a", "HTTP/1.1", INTERNET_FLAG_SECURE);
                    f->SendRequest();
                    if (f->GetStatusCode() == 200 && ReadAll(*f) == "shared") ++good;
                } catch (const CInternetException&) {
                }
                // Happens after the third, sixth and ninth request, so workers reconnect while
                // others are in the middle of theirs.
                if (i % 3 == 2) conn.Disconnect();
            }
        });
    }
    // The threads hold references to the session, the server and the counter, so they must end
    // before these are destroyed.
    for (auto& w : workers) w.join();
    // 8 workers with 10 requests each. A request that threw was swallowed in its thread, where it
    // would have ended the process, and shows up here as a missing one.
    EXPECT_EQ(good.load(), 80);
}
