// The sockets of this process that are connected to one database server. A server that stops
// answering (a stopped process, a frozen host) leaves its connections open, and the client
// library waits in poll() on them without end; shutting the sockets down ends each such wait at
// once, as a lost connection.
#pragma once

#include <sys/socket.h>

#include <string>

namespace pernoly {

// The server's end of a TCP or unix-domain connection, as this process sees it.
struct CSocketPeer {
    sockaddr_storage address{};
    socklen_t length = 0;
    bool IsSet() const { return length > 0; }
};

// The far end of this process's TCP socket whose own end is address:port (the client address
// and port the server saw the connection come from); false when no socket has that end.
bool FindPeerOfLocalEnd(const std::string& address, int port, CSocketPeer& peer);

// The server end of this process's unix-domain sockets connected to a socket file named `name`
// (".s.PGSQL.5432") in any folder; false when none is, or when they reach more than one such
// file, since which server is meant cannot be told.
bool FindUnixPeerNamed(const std::string& name, CSocketPeer& peer);

// Shuts down every socket of this process connected to the peer; the number shut down.
int ShutDownSocketsTo(const CSocketPeer& peer);

}  // namespace pernoly
