// The gopher checker against a small gopher server on loopback.
#include <gtest/gtest.h>

#include "backend/GopherRefChecker.h"
#include "backend/LinkStatus.h"
#include "tests/backend/RefCheckerFakes.h"
#include "tests/platform/InternetTestServers.h"

using namespace pernoly;
using namespace pernoly::test;

TEST(GopherRefCheckerTest, MenuFileMissingSelectorAndDeadServer) {
    // A request is the selector ended by a line break. The reply for /missing starts with item
    // type 3, gopher's error type; anything else gets the same small menu, which ends with a
    // single dot.
    RawServer server(
        [](int fd, const std::string& request) {
            if (request.rfind("/missing", 0) == 0)
                RawServer::Send(fd, "3'/missing' does not exist\terror.host\t1\r\n.\r\n");
            else
                RawServer::Send(fd, "iWelcome\tfake\t(NULL)\t0\r\n0About\t/about\t127.0.0.1\t70\r\n.\r\n");
        },
        false, "\r\n");
    // The digit in a gopher URL is the item type and is not sent: /1/missing asks for the selector
    // /missing, which is what the handler compares.
    struct Row {
        std::string url;
        uint32_t status;
    } rows[] = {
        {"gopher://127.0.0.1:" + std::to_string(server.Port()) + "/", kStatusGopherOk},
        {"gopher://127.0.0.1:" + std::to_string(server.Port()) + "/0/about", kStatusGopherOk},
        {"gopher://127.0.0.1:" + std::to_string(server.Port()) + "/1/missing", kStatusGopherNotFound},
        // A dead server is the internet error's own status, as for every checker.
        {"gopher://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", kStatusConnectionFailure},
    };
    for (const auto& r : rows) {
        // A new driver and group for each row keep a failure from carrying over into the next one.
        FakeDriver driver;
        driver.OpenSession();
        FakeGroup group(r.url);
        FakeUrl url(r.url);
        CGopherRefChecker checker(driver, nullptr, group);
        // BeginCheck has to succeed even for the dead port, because the connection is first tried
        // in Check.
        ASSERT_TRUE(checker.BeginCheck(&url));
        checker.Check();
        checker.EndCheck();
        EXPECT_EQ(driver.Last().GetStatusCode(), r.status) << r.url;
    }
}
