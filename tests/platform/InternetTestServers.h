// Loopback helpers of the internet-layer tests: a raw TCP server that answers with scripted
// bytes (stalls, resets, repeated headers, huge bodies) and a tinyproxy in a temp folder.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace pernoly::test {

// A TCP socket bound to 127.0.0.1 on a port the system picks; port receives it.
inline int BindLoopback(int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Accepts connections on 127.0.0.1 and runs the handler for each on its own thread; the
// handler gets the socket and the request head it read (nothing when the server speaks first).
class RawServer {
public:
    using Handler = std::function<void(int fd, const std::string& request)>;
    // The request head ends with terminator (a blank line for HTTP, a line end for gopher).
    explicit RawServer(Handler handler, bool speaksFirst = false, std::string terminator = "\r\n\r\n")
        : m_handler(std::move(handler)), m_speaksFirst(speaksFirst), m_terminator(std::move(terminator)) {
        m_listen = BindLoopback(m_port);
        listen(m_listen, 16);
        m_thread = std::thread([this] { Loop(); });
    }
    ~RawServer() {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
        // Connection threads use the handler and this object: wait for them all.
        std::vector<std::thread> connections;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            connections.swap(m_connectionThreads);
        }
        for (auto& t : connections) t.join();
    }
    int Port() const { return m_port; }
    bool Stopping() const { return m_stop; }
    int Connections() const { return m_connections; }

    static void Send(int fd, const std::string& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            ssize_t n = ::send(fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0) return;
            off += static_cast<size_t>(n);
        }
    }

private:
    void Loop() {
        while (!m_stop) {
            int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) break;
            ++m_connections;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connectionThreads.emplace_back([this, fd] {
                std::string request;
                char buf[4096];
                timeval tv{5, 0};
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                while (!m_speaksFirst && request.find(m_terminator) == std::string::npos) {
                    ssize_t n = recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    request.append(buf, static_cast<size_t>(n));
                }
                m_handler(fd, request);
                close(fd);
            });
        }
    }

    Handler m_handler;
    bool m_speaksFirst;
    std::string m_terminator;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::thread> m_connectionThreads;
};

// A port nothing listens on (right now).
inline int FreeLoopbackPort() {
    int port = 0;
    close(BindLoopback(port));
    return port;
}

// Debian's tinyproxy on 127.0.0.1 with its configuration and log in the folder.
inline bool StartTinyproxy(TestServer& server, const TempDir& work, std::string& logFile) {
    int port = FreeLoopbackPort();
    logFile = work.File("tinyproxy.log");
    std::string conf = work.File("tinyproxy.conf");
    WriteFile(conf, "Port " + std::to_string(port) +
                        "\nListen 127.0.0.1\nTimeout 30\nLogLevel Info\nMaxClients 20\nAllow 127.0.0.1\n"
                        "LogFile \"" +
                        logFile + "\"\n");
    return server.Start({"/bin/sh", "-c",
                         "echo PORT " + std::to_string(port) + "; exec /usr/bin/tinyproxy -d -c '" + conf +
                             "' >/dev/null 2>&1"});
}

}  // namespace pernoly::test
