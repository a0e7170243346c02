// The loopback test servers start, answer and stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/TestSupport.h"

using namespace pernoly::test;

namespace {

std::string Exchange(int port, const std::string& request) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return {};
    }
    if (!request.empty()) (void)!write(fd, request.data(), request.size());
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string reply;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        reply.append(buf, static_cast<size_t>(n));
        if (request.empty()) break;
    }
    close(fd);
    return reply;
}

}  // namespace

TEST(TestServersTest, HttpServerFollowsItsScript) {
    TempDir work;
    TestServer server;
    HttpServerOptions options;
    options.scriptJson = R"({"/a": {"status": 201, "body": "hello", "headers": {"X-T": "1"}},
                            "/seq": [{"status": 503}, {"status": 200, "body": "ok"}]})";
    options.logFile = work.File("log.jsonl");
    ASSERT_TRUE(StartHttpServer(server, options, work));
    std::string reply = Exchange(server.Port(), "GET /a HTTP/1.0\r\nHost: x\r\n\r\n");
    EXPECT_EQ(reply.rfind("HTTP/1.1 201", 0), 0u) << reply;
    EXPECT_NE(reply.find("X-T: 1"), std::string::npos);
    EXPECT_NE(reply.find("\r\n\r\nhello"), std::string::npos);
    EXPECT_NE(Exchange(server.Port(), "GET /seq HTTP/1.0\r\n\r\n").find(" 503 "), std::string::npos);
    EXPECT_NE(Exchange(server.Port(), "GET /seq HTTP/1.0\r\n\r\n").find(" 200 "), std::string::npos);
    EXPECT_NE(Exchange(server.Port(), "GET /none HTTP/1.0\r\n\r\n").find(" 404 "), std::string::npos);
    EXPECT_NE(ReadFile(options.logFile).find("\"/seq\""), std::string::npos);
    server.Stop();
    EXPECT_FALSE(server.Running());
}

TEST(TestServersTest, FtpServerGreetsAndCertificatesAreMade) {
    TempDir root;
    TestServer server;
    ASSERT_TRUE(StartFtpServer(server, root.Path(), "user", "pw"));
    EXPECT_EQ(Exchange(server.Port(), "").rfind("220", 0), 0u);
    const std::string& certs = TestCertificateDir();
    ASSERT_FALSE(certs.empty());
    for (const char* name : {"good.pem", "self.pem", "expired.pem", "wronghost.pem", "ca.pem"})
        EXPECT_FALSE(ReadFile(certs + "/" + name).empty()) << name;
}
