// Shared test fixtures: temporary folders, source paths and loopback test servers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/InternetSession.h"

namespace pernoly::test {

std::string SourceDir();
std::string FixturePath(const std::string& relative);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Every byte of a file, and which of the database engine's side files (-wal, -shm, -journal)
// lie beside it, with the bytes of its log: what a refused document keeps equal.
std::string FileState(const std::string& path);
// Every file below a folder (none when it is missing) with its size and change time: what a
// run left alone stays equal.
std::map<std::string, std::pair<off_t, int64_t>> FolderState(const std::string& folder);

// Runs body in a forked process without root's power over file modes: as root it runs under
// the "nobody" uid with the given group as its only group, otherwise as this user. Answers
// body's result (90 when the switch failed, 99 when the process died).
int RunAsUnprivileged(gid_t group, const std::function<int()>& body);
// A group an unprivileged process may be given: gid 1 as root, else this process's own.
gid_t SharedTestGroup();

// A fresh folder removed with everything in it at the end of the scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Another program that keeps an SQLite file under an exclusive lock, as long as the object
// lives (a lock of the test's own process would go with the first descriptor of the file it
// closes); writeLockOnly: under a write lock, which lets others read it but not write. Holding:
// the lock was taken.
class ExclusiveLockHolder {
public:
    explicit ExclusiveLockHolder(const std::string& path, bool writeLockOnly = false);
    ~ExclusiveLockHolder();
    ExclusiveLockHolder(const ExclusiveLockHolder&) = delete;
    ExclusiveLockHolder& operator=(const ExclusiveLockHolder&) = delete;
    bool Holding() const { return m_holding; }

private:
    FILE* m_process = nullptr;
    bool m_holding = false;
};

// A server process on 127.0.0.1 that prints "PORT <n>" first; it is stopped when the object
// goes. Start waits until the port accepts connections.
class TestServer {
public:
    TestServer() = default;
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // address: the IPv4 loopback address the server listens on, when not 127.0.0.1.
    bool Start(const std::vector<std::string>& argv, int timeoutMs = 20000, const std::string& address = "");
    void Stop();
    int Port() const { return m_port; }
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

struct HttpServerOptions {
    std::string scriptJson;         // the response script (see tests/servers/http_server.py)
    std::string root;               // a folder served for paths outside the script
    std::string logFile;            // where requests are recorded
    std::string certFile, keyFile;  // TLS when both are given
    int port = 0;                   // a fixed port (a server started again in its place), else any
    std::string connectionsFile;    // "<most open at once> <opened in all>", kept by the server
    std::string host;               // another loopback address to listen on (default 127.0.0.1)
};

bool StartHttpServer(TestServer& server, const HttpServerOptions& options, const TempDir& work);
// tests/servers/hostile_server.py; its trickling page sends a byte every trickleSeconds.
bool StartHostileServer(TestServer& server, double trickleSeconds);
bool StartFtpServer(TestServer& server, const std::string& root, const std::string& user = "",
                    const std::string& password = "");
// The same where the user may only list and read in root/readonlyFolder (none when empty), and
// every connection (the start-up probe's too) is logged to logFile (none when empty).
bool StartFtpServer(TestServer& server, const std::string& root, const std::string& user,
                    const std::string& password, const std::string& readonlyFolder, const std::string& logFile);

// The test certificates (made once per process): good.pem, self.pem, expired.pem,
// wronghost.pem with their .key files, and ca.pem.
const std::string& TestCertificateDir();

// Session settings for loopback test servers: short time-outs, so a fault fails fast instead of
// waiting the user's 30 s, and the test CA, so the good certificate verifies.
InternetSessionSettings LoopbackSessionSettings(uint32_t dataTimeoutMs = 5000);

}  // namespace pernoly::test
