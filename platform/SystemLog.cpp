#include "platform/SystemLog.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace pernoly {

namespace {

// How long one line may wait for a log that takes none.
constexpr int kLineWaitMs = 1000;

std::mutex g_logMutex;
int g_logFd = -1;
bool g_stream = false;
bool g_stalled = false;
std::string g_logPath;

std::string SocketPath() {
#ifdef PERNOLY_TEST_HOOKS
    // Test builds: a socket of the test's own in place of the machine's log.
    if (const char* path = getenv("PERNOLY_TEST_SYSLOG_SOCKET"); path && *path) return path;
#endif
    return "/dev/log";
}

void Disconnect() {
    if (g_logFd >= 0) close(g_logFd);
    g_logFd = -1;
}

// A datagram socket, as the log daemons serve; a stream one where the socket is of that kind.
bool Connect() {
    Disconnect();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (g_logPath.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, g_logPath.c_str(), g_logPath.size() + 1);
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        g_logFd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (g_logFd < 0) return false;
        if (connect(g_logFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            g_stream = type == SOCK_STREAM;
            return true;
        }
        const bool otherType = errno == EPROTOTYPE;
        Disconnect();
        if (!otherType) return false;
    }
    return false;
}

bool Send(const std::string& line) {
    const size_t size = line.size() + (g_stream ? 1 : 0);  // a stream's lines end with a NUL
    return send(g_logFd, line.c_str(), size, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

}  // namespace

void WriteSystemLog(int priority, const std::string& text) {
    char stamp[32] = {};
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    const std::string line = "<" + std::to_string(LOG_MAKEPRI(LOG_USER, priority & LOG_PRIMASK)) + ">" + stamp +
                             " Pernoly[" + std::to_string(getpid()) + "]: " + text;

    std::lock_guard<std::mutex> hold(g_logMutex);
    if (const std::string path = SocketPath(); path != g_logPath || g_logFd < 0) {
        g_logPath = path;
        g_stalled = false;
        if (!Connect()) return;
    }
    if (Send(line)) {
        g_stalled = false;
        return;
    }
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        // The daemon was restarted: its socket is a new one.
        if (Connect() && Send(line)) g_stalled = false;
        return;
    }
    // A log that takes no lines is waited for once, a moment; after that its lines are dropped
    // without a wait until it takes one again.
    if (g_stalled) return;
    pollfd ready{g_logFd, POLLOUT, 0};
    if (poll(&ready, 1, kLineWaitMs) > 0 && Send(line)) return;
    g_stalled = true;
}

}  // namespace pernoly
