/*
 * Gives tests their files, folders, locks and local servers. A server is a child process that
 * reports its port on standard output; the Start functions here build its command line, and
 * TestServer waits for the port and later ends the process group. Temporary folders, the lock
 * holder and servers are released by destructors, while the certificates are made once and last
 * until the process exits.
 */
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pernoly::test {

std::string SourceDir() {
    // A variable that is set but empty counts as unset, and the path compiled in is used.
    if (const char* env = getenv("PERNOLY_SOURCE_DIR"); env && *env) return env;
    return PERNOLY_SOURCE_DIR;
}

std::string FixturePath(const std::string& relative) {
    return SourceDir() + "/tests/fixtures/" + relative;
}

// A file that is missing or cannot be opened reads as an empty string, so a caller cannot tell it
// from an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Joins all that must stay equal when a database file is left alone. With only a log beside it,
// the result is the file's bytes, then "\n+-wal", then a line break and the log's bytes, so a side
// file that appears or goes changes the state even when it is empty.
std::string FileState(const std::string& path) {
    std::string state = ReadFile(path);
    for (const char* side : {"-wal", "-shm", "-journal"})
        if (access((path + side).c_str(), F_OK) == 0) state += std::string("\n+") + side;
    // A log's pages are the file's too; the shared index is the engine's scratch and may be rebuilt.
    state += "\n" + ReadFile(path + "-wal");
    return state;
}

// Maps each path below the folder to its size and modification time in nanoseconds, so 1.5 seconds
// is kept as 1500000000. A folder that cannot be opened gives an empty map. lstat records a
// symbolic link itself, not its target.
std::map<std::string, std::pair<off_t, int64_t>> FolderState(const std::string& folder) {
    std::map<std::string, std::pair<off_t, int64_t>> state;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        struct stat st;
        if (lstat(entry.path().c_str(), &st) == 0)
            state[entry.path().string()] = {st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return state;
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pernoly-test-XXXXXX").string();
    // mkdtemp replaces the X letters in place, so it needs the string's own writable buffer.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    // With an error code the removal reports a failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// Holds a database lock from another process, since the lock has to be foreign to the test. An
// immediate transaction takes the write lock alone; the exclusive one also shuts out readers in
// rollback-journal mode. The transaction is never committed, so the table it creates is rolled
// back when the holder ends.
ExclusiveLockHolder::ExclusiveLockHolder(const std::string& path, bool writeLockOnly) {
    // It says it holds the lock on its standard output's file, and lets go when its standard
    // input ends.
    const std::string ready = path + ".holding";
    // A file left by an earlier holder would pass for this one's signal.
    unlink(ready.c_str());
    m_process = popen(
        ("python3 -c \"import sqlite3, sys; c = sqlite3.connect(sys.argv[1], isolation_level=None); " +
         std::string(writeLockOnly
                         ? "c.execute('begin immediate'); "
                         : "c.execute('pragma locking_mode=exclusive'); c.execute('begin exclusive'); ") +
         "c.execute('create table if not exists z(x)'); open(sys.argv[2], 'w').close(); "
         "sys.stdin.read()\" '" +
         path + "' '" + ready + "'")
            .c_str(),
        "w");
    // Polls up to 600 times at 100 ms, about a minute; if the signal never comes, m_holding stays
    // false.
    for (int i = 0; m_process && i < 600 && !m_holding; ++i) {
        m_holding = access(ready.c_str(), F_OK) == 0;
        if (!m_holding) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    unlink(ready.c_str());
}

ExclusiveLockHolder::~ExclusiveLockHolder() {
    // pclose closes the holder's standard input, which ends its read, then waits for it to exit,
    // so the lock is gone on return.
    if (m_process) pclose(m_process);
}

namespace {

std::string Python() {
    if (const char* env = getenv("PERNOLY_PYTHON"); env && *env) return env;
    return "/usr/bin/python3";
}

// On 127.0.0.1 (or the IPv4 address given), or on ::1 for a server started on the IPv6 loopback.
bool PortAnswers(int port, const std::string& address = "") {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!address.empty()) inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    // When an address was given its answer is final; only the default goes on to try the IPv6
    // loopback.
    if (ok || !address.empty()) return ok;
    fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 addr6{};
    addr6.sin6_family = AF_INET6;
    addr6.sin6_port = htons(static_cast<uint16_t>(port));
    addr6.sin6_addr = in6addr_loopback;
    ok = connect(fd, reinterpret_cast<sockaddr*>(&addr6), sizeof addr6) == 0;
    close(fd);
    return ok;
}

}  // namespace

TestServer::~TestServer() {
    Stop();
}

// Starts in two steps under one deadline: read the first line, which must be "PORT " and a number,
// then connect until the port accepts. A failure in either step stops the child. argv[0] must be a
// path, as execv does not search PATH.
bool TestServer::Start(const std::vector<std::string>& argv, int timeoutMs, const std::string& address) {
    // One object owns one process at most, so an earlier server ends first.
    Stop();
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // A group of its own lets Stop reach the server's children as well.
        setpgid(0, 0);
        dup2(out[1], 1);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) dup2(devnull, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // With the parent's write end closed, a child that dies early gives end of file at once and
    // not a wait until the deadline.
    close(out[1]);
    m_pid = pid;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    while (line.find('\n') == std::string::npos) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        if (left <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        // The line may arrive in pieces, so they are joined until a line break is seen.
        line.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (line.rfind("PORT ", 0) != 0) {
        Stop();
        return false;
    }
    // The number starts after the five characters of "PORT ": "PORT 8080" gives 8080.
    m_port = atoi(line.c_str() + 5);
    while (!PortAnswers(m_port, address)) {
        if (std::chrono::steady_clock::now() > deadline) {
            Stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void TestServer::Stop() {
    if (m_pid <= 0) return;
    // The group may not exist yet if the child has not reached setpgid, so the child is signalled
    // by its own pid too.
    kill(-m_pid, SIGTERM);
    kill(m_pid, SIGTERM);
    // Allows about two seconds, 100 rounds of 20 ms, for an orderly end before SIGKILL. Both ways
    // reap the child and set m_pid to -1, which makes a second Stop do nothing.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-m_pid, SIGKILL);
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// Each option becomes an argument only when it is set, and TLS needs both the certificate and the
// key. The work folder must outlive the start, because the script is handed over as a file in it.
bool StartHttpServer(TestServer& server, const HttpServerOptions& options, const TempDir& work) {
    std::vector<std::string> argv = {Python(), SourceDir() + "/tests/servers/http_server.py"};
    if (!options.scriptJson.empty()) {
        // The server object's address in the name keeps two servers that share a work folder from
        // overwriting each other's script.
        std::string script =
            work.File("script-" + std::to_string(reinterpret_cast<uintptr_t>(&server)) + ".json");
        WriteFile(script, options.scriptJson);
        argv.insert(argv.end(), {"--script", script});
    }
    if (!options.root.empty()) argv.insert(argv.end(), {"--root", options.root});
    if (!options.logFile.empty()) argv.insert(argv.end(), {"--log", options.logFile});
    if (!options.connectionsFile.empty()) argv.insert(argv.end(), {"--connections", options.connectionsFile});
    if (!options.certFile.empty() && !options.keyFile.empty())
        argv.insert(argv.end(), {"--tls", options.certFile, options.keyFile});
    if (options.port > 0) argv.insert(argv.end(), {"--port", std::to_string(options.port)});
    if (!options.host.empty()) argv.insert(argv.end(), {"--host", options.host});
    return server.Start(argv, 20000, options.host);
}

bool StartHostileServer(TestServer& server, double trickleSeconds) {
    return server.Start({Python(), SourceDir() + "/tests/servers/hostile_server.py", "--trickle",
                         std::to_string(trickleSeconds)});
}

bool StartFtpServer(TestServer& server, const std::string& root, const std::string& user,
                    const std::string& password) {
    return StartFtpServer(server, root, user, password, "", "");
}

bool StartFtpServer(TestServer& server, const std::string& root, const std::string& user,
                    const std::string& password, const std::string& readonlyFolder,
                    const std::string& logFile) {
    std::vector<std::string> argv = {Python(), SourceDir() + "/tests/servers/ftp_server.py", "--root", root};
    if (!user.empty()) argv.insert(argv.end(), {"--user", user, "--password", password});
    if (!readonlyFolder.empty()) argv.insert(argv.end(), {"--readonly", readonlyFolder});
    if (!logFile.empty()) argv.insert(argv.end(), {"--log", logFile});
    return server.Start(argv);
}

// Makes the certificates on the first call and returns the same folder afterwards. If the folder
// or the script fails, the result is empty and stays so, as call_once does not try again.
const std::string& TestCertificateDir() {
    static std::once_flag once;
    static std::string dir;
    std::call_once(once, [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pernoly-certs-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return;
        std::string cmd = "bash '" + SourceDir() + "/tests/servers/make_certs.sh' '" + tmpl + "'";
        if (system(cmd.c_str()) == 0) dir = tmpl;
        // Gone with the process that made it (a forked child that exits must not take it along).
        static std::string made = tmpl;
        static const pid_t maker = getpid();
        // The handler is registered after the static path is built, so it runs before that string
        // is destroyed. It is registered even when the script failed, so a half-filled folder goes
        // too.
        atexit([] {
            std::error_code ec;
            if (getpid() == maker) std::filesystem::remove_all(made, ec);
        });
    });
    return dir;
}

InternetSessionSettings LoopbackSessionSettings(uint32_t dataTimeoutMs) {
    InternetSessionSettings s;
    s.connectTimeoutMs = 5000;
    s.dataTimeoutMs = dataTimeoutMs;
    s.controlTimeoutMs = 5000;
    s.caFile = TestCertificateDir() + "/ca.pem";
    return s;
}

}  // namespace pernoly::test

namespace pernoly::test {

// Runs the body in a forked child, because a process that gives up root this way cannot take it
// back. What the body changes in memory is lost; only its exit code returns, cut to eight bits, so
// 256 would read as 0. Code 90 means the rights could not be dropped and 99 that the fork failed
// or the child died on a signal, so a body should not use these two.
int RunAsUnprivileged(gid_t group, const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid < 0) return 99;
    if (pid == 0) {
        // The user id changes last, since setting the groups needs root. Without root the body
        // runs as the current user.
        if (geteuid() == 0 && (setgroups(1, &group) != 0 || setgid(group) != 0 || setuid(65534) != 0))
            _exit(90);
        // _exit skips the exit handlers and static destructors inherited from the parent.
        _exit(body());
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

gid_t SharedTestGroup() {
    // Without root a process cannot join another group, so its own is the one it can use.
    return geteuid() == 0 ? 1 : getegid();
}

}  // namespace pernoly::test
