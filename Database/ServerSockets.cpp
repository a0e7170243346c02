#include "Database/ServerSockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace pernoly {

namespace {

// The name of a unix-domain socket as its address gives it: a path, or an abstract name with
// its leading NUL; empty for one without a name.
std::string UnixName(const sockaddr_storage& address, socklen_t length) {
    const auto& named = reinterpret_cast<const sockaddr_un&>(address);
    const size_t offset = offsetof(sockaddr_un, sun_path);
    if (address.ss_family != AF_UNIX || length <= offset) return {};
    const size_t size = std::min<size_t>(length - offset, sizeof named.sun_path);
    // A path ends at its NUL; an abstract name is all the bytes the length gives.
    if (named.sun_path[0] != '\0') return std::string(named.sun_path, strnlen(named.sun_path, size));
    return std::string(named.sun_path, size);
}

// The same end: family, address and port (IPv6 flow and scope left aside), or the same socket
// name.
bool SameEnd(const sockaddr_storage& a, socklen_t aLength, const sockaddr_storage& b, socklen_t bLength) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    if (a.ss_family == AF_UNIX) {
        const std::string name = UnixName(a, aLength);
        return !name.empty() && name == UnixName(b, bLength);
    }
    return false;
}

// Calls visit with a private duplicate of each TCP and unix-domain socket of the process: the
// duplicate names the socket it was made from even if that descriptor is closed and its number
// reused meanwhile. Stops when visit answers true.
void ForEachSocket(const std::function<bool(int)>& visit) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long number = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end || number == own) continue;
        const int fd = fcntl(static_cast<int>(number), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat st {};
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        bool stop = false;
        if (fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
            (local.ss_family == AF_INET || local.ss_family == AF_INET6 || local.ss_family == AF_UNIX))
            stop = visit(fd);
        close(fd);
        if (stop) break;
    }
    closedir(dir);
}

bool PeerOf(int fd, sockaddr_storage& peer, socklen_t& length) {
    length = sizeof peer;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

}  // namespace

bool FindPeerOfLocalEnd(const std::string& address, int port, CSocketPeer& peer) {
    if (port <= 0 || port > 65535) return false;
    // The server writes an inet value, with a mask only when it is not a host's.
    const std::string host = address.substr(0, address.find('/'));
    sockaddr_storage wanted{};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        auto& end = reinterpret_cast<sockaddr_in&>(wanted);
        end.sin_family = AF_INET;
        end.sin_port = htons(static_cast<uint16_t>(port));
        end.sin_addr = v4;
    } else if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        auto& end = reinterpret_cast<sockaddr_in6&>(wanted);
        end.sin6_family = AF_INET6;
        end.sin6_port = htons(static_cast<uint16_t>(port));
        end.sin6_addr = v6;
    } else {
        return false;
    }
    bool found = false;
    ForEachSocket([&](int fd) {
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
            !SameEnd(local, length, wanted, sizeof wanted))
            return false;
        found = PeerOf(fd, peer.address, peer.length);
        return found;
    });
    if (!found) peer = CSocketPeer();
    return found;
}

bool FindUnixPeerNamed(const std::string& name, CSocketPeer& peer) {
    peer = CSocketPeer();
    bool several = false;
    ForEachSocket([&](int fd) {
        sockaddr_storage far{};
        socklen_t length = 0;
        if (!PeerOf(fd, far, length)) return false;
        const std::string path = UnixName(far, length);
        if (path.size() <= name.size() || path.compare(path.size() - name.size(), name.size(), name) != 0 ||
            path[path.size() - name.size() - 1] != '/')
            return false;
        if (!peer.IsSet()) {
            peer.address = far;
            peer.length = length;
            return false;
        }
        several = !SameEnd(far, length, peer.address, peer.length);
        return several;
    });
    if (several) peer = CSocketPeer();
    return peer.IsSet();
}

int ShutDownSocketsTo(const CSocketPeer& peer) {
    if (!peer.IsSet()) return 0;
    int count = 0;
    ForEachSocket([&](int fd) {
        sockaddr_storage far{};
        socklen_t length = 0;
        if (PeerOf(fd, far, length) && SameEnd(far, length, peer.address, peer.length) &&
            shutdown(fd, SHUT_RDWR) == 0)
            ++count;
        return false;
    });
    return count;
}

}  // namespace pernoly
