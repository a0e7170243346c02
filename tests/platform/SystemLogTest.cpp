// The system log's socket as the program writes it: lines as syslog(3) writes them, and a log
// whose reader takes no lines (its queue full, as a journal that stalls on a busy machine) never
// holds the program for more than a moment.
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include "platform/MessageBox.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

class SystemLogTest : public testing::Test {
protected:
    SystemLogTest() {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        log = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        bind(log, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        setenv("PERNOLY_TEST_SYSLOG_SOCKET", path.c_str(), 1);
    }
    ~SystemLogTest() override {
        unsetenv("PERNOLY_TEST_SYSLOG_SOCKET");
        close(log);
    }
    // The lines the log holds, oldest first; the queue is empty afterwards.
    std::vector<std::string> Drain() {
        std::vector<std::string> lines;
        char buf[4096];
        for (ssize_t n; (n = recv(log, buf, sizeof buf, 0)) > 0;) lines.emplace_back(buf, static_cast<size_t>(n));
        return lines;
    }

    test::TempDir dir;
    const std::string path = dir.File("log");
    int log = -1;
};

TEST_F(SystemLogTest, ALineIsWrittenAsSyslogWritesIt) {
    SystemLog(LOG_ERR, "the first line");
    SystemLog(LOG_DEBUG, "the second line");
    const std::vector<std::string> lines = Drain();
    ASSERT_EQ(lines.size(), 2u);
    const std::string pid = std::to_string(getpid());
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("<11>[A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d Pernoly\\[" +
                                                      pid + "\\]: the first line")))
        << lines[0];
    EXPECT_EQ(lines[1].substr(0, 4), "<15>") << lines[1];
}

TEST_F(SystemLogTest, ALogThatTakesNoLinesHoldsTheProgramAMomentOnly) {
    // Other programs' lines fill the queue, and nobody reads them.
    const int other = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    int queued = 0;
    while (sendto(other, "x", 1, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 1) ++queued;
    close(other);
    ASSERT_GT(queued, 0);

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) SystemLog(LOG_INFO, "a line the log does not take");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first line waits its moment, the others none: a hang guard with a wide margin.
    EXPECT_LT(seconds, 15.0);

    // Once the log takes lines again, they come.
    EXPECT_EQ(Drain().size(), static_cast<size_t>(queued));
    SystemLog(LOG_INFO, "taken again");
    const std::vector<std::string> lines = Drain();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("taken again"), std::string::npos);
}

}  // namespace
}  // namespace pernoly
