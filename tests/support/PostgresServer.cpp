#include "tests/support/PostgresServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "tests/support/TestSupport.h"

namespace pernoly::test {

namespace {

const char* const kBin = "/usr/lib/postgresql/15/bin";
const char* const kTestUser = "pernolytest";

std::string g_error;

int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

// Runs a program, as another user when uid is not ours; its output goes to /dev/null, or to
// the file `output` names so that a failure can report the program's own words.
int Run(const std::vector<std::string>& argv, uid_t uid, gid_t gid, const std::string& output = {}) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int sink = output.empty() ? open("/dev/null", O_RDWR)
                                  : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
        dup2(sink, 1);
        dup2(sink, 2);
        if (getuid() != uid) {
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
            // The tests' folder (a checkout made by mktemp -d) may be closed to that user: the
            // PostgreSQL programs then warn that they cannot enter it, on the output a caller
            // reads as the answer (a count read as 0).
            if (chdir("/") != 0) _exit(126);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// initdb refuses root: a system user of its own, or the existing postgres user.
bool PickUser(std::string& name, uid_t& uid, gid_t& gid, std::string& error) {
    if (geteuid() != 0) {
        struct passwd* pw = getpwuid(geteuid());
        name = pw ? pw->pw_name : "postgres";
        uid = geteuid();
        gid = getegid();
        return true;
    }
    struct passwd* pw = getpwnam(kTestUser);
    if (!pw) {
        // Test processes start side by side: one makes the user while the others wait for it,
        // and nobody takes a half-made account for a missing one.
        int lock = open(access("/run/lock", W_OK) == 0 ? "/run/lock/pernoly-test-user.lock"
                                                       : "/tmp/pernoly-test-user.lock",
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock >= 0) flock(lock, LOCK_EX);
        endpwent();
        pw = getpwnam(kTestUser);
        if (!pw) {
            Run({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                 kTestUser},
                0, 0);
            pw = getpwnam(kTestUser);
        }
        if (lock >= 0) close(lock);
    }
    if (!pw) pw = getpwnam("postgres");
    if (!pw) {
        error = "no non-root user to run PostgreSQL";
        return false;
    }
    name = pw->pw_name;
    uid = pw->pw_uid;
    gid = pw->pw_gid;
    return true;
}

// The last lines of a log, for an error message.
std::string ReadText(const std::string& path) {
    std::string text = ReadFile(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.size() > 2000) text = "..." + text.substr(text.size() - 2000);
    return text.empty() ? "(no output)" : text;
}

uid_t g_uid = 0;
gid_t g_gid = 0;
int g_watchdogPipe = -1;
pid_t g_watchdog = -1;

void StopAtExit() {
    if (g_watchdogPipe >= 0) {
        close(g_watchdogPipe);
        g_watchdogPipe = -1;
        int status;
        if (g_watchdog > 0) waitpid(g_watchdog, &status, 0);
    }
}

}  // namespace

std::string PostgresDriverPath() {
    glob_t g{};
    std::string found;
    if (glob("/usr/lib/*/odbc/psqlodbca.so", 0, nullptr, &g) == 0 && g.gl_pathc > 0) found = g.gl_pathv[0];
    globfree(&g);
    return found;
}

const std::string& PostgresServer::Error() {
    return g_error;
}

PostgresServer* PostgresServer::Get() {
    static std::once_flag once;
    static PostgresServer* server = nullptr;
    std::call_once(once, [] {
        auto* s = new PostgresServer();
        if (s->Start(g_error)) {
            server = s;
        } else {
            delete s;
        }
    });
    return server;
}

bool PostgresServer::Start(std::string& error) {
    if (access((std::string(kBin) + "/initdb").c_str(), X_OK) != 0) {
        error = "PostgreSQL 15 is not installed";
        return false;
    }
    if (!PickUser(m_user, g_uid, g_gid, error)) return false;
    // /tmp, not $TMPDIR: the server's user must reach the folder, and the socket path must stay short.
    std::string tmpl =
        std::string(access("/tmp", W_OK) == 0 ? "/tmp" : std::filesystem::temp_directory_path().c_str()) +
        "/pernoly-pg-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        error = "mkdtemp failed";
        return false;
    }
    m_dir = tmpl;
    if (chown(m_dir.c_str(), g_uid, g_gid) != 0) {
        error = "cannot hand the data folder to " + m_user;
        return false;
    }
    std::string data = m_dir + "/data";
    const std::string initdbLog = m_dir + "/initdb.log";
    if (Run({std::string(kBin) + "/initdb", "-D", data, "-U", "pernoly", "-A", "trust", "-E", "UTF8",
             "--locale=C", "-N"},
            g_uid, g_gid, initdbLog) != 0) {
        error = "initdb failed as " + m_user + ": " + ReadText(initdbLog);
        RemoveFolder();
        return false;
    }
    std::string ctl = std::string(kBin) + "/pg_ctl";
    for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
        int port = FreePort();
        std::string options =
            "-p " + std::to_string(port) + " -k " + m_dir +
            " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=50 -c shared_buffers=16MB";
        if (Run({ctl, "-D", data, "-o", options, "-l", m_dir + "/server.log", "-w", "-t", "60", "start"},
                g_uid, g_gid) == 0) {
            m_port = port;
            m_options = options;
        }
    }
    if (m_port == 0) {
        error = "pg_ctl start failed: " + ReadText(m_dir + "/server.log");
        RemoveFolder();
        return false;
    }
    // The watchdog stops the server and removes the folder once this process has gone.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0) {
        std::vector<std::string> stop = {ctl, "-D", data, "-m", "immediate", "-w", "stop"};
        std::vector<std::string> remove = {"/bin/rm", "-rf", m_dir};
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[1]);
            char c;
            while (read(fds[0], &c, 1) > 0) {
            }
            Run(stop, g_uid, g_gid);
            Run(remove, 0, 0);
            _exit(0);
        }
        close(fds[0]);
        g_watchdogPipe = fds[1];
        g_watchdog = pid;
        atexit(StopAtExit);
    }
    return true;
}

void PostgresServer::RemoveFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

bool PostgresServer::Psql(const std::string& database, const std::string& sql) const {
    return Run({std::string(kBin) + "/psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", m_dir, "-p",
                std::to_string(m_port), "-U", "pernoly", "-d", database, "-c", sql},
               g_uid, g_gid) == 0;
}

std::string PostgresServer::Value(const std::string& database, const std::string& sql) const {
    const std::string output = m_dir + "/value." + std::to_string(getpid()) + ".txt";
    const bool ran = Run({std::string(kBin) + "/psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h",
                          m_dir, "-p", std::to_string(m_port), "-U", "pernoly", "-d", database, "-c", sql},
                         g_uid, g_gid, output) == 0;
    std::string line;
    if (ran) {
        std::ifstream in(output);
        std::getline(in, line);
    }
    unlink(output.c_str());
    return line;
}

bool PostgresServer::Restart() {
    // The options of the first start are the server's own (postmaster.opts).
    return Run({std::string(kBin) + "/pg_ctl", "-D", m_dir + "/data", "-m", "fast", "-l",
                m_dir + "/server.log", "-w", "-t", "60", "restart"},
               g_uid, g_gid) == 0;
}

bool PostgresServer::StopNow() {
    return Run({std::string(kBin) + "/pg_ctl", "-D", m_dir + "/data", "-m", "immediate", "-w", "-t", "60",
                "stop"},
               g_uid, g_gid) == 0;
}

bool PostgresServer::StartAgain() {
    return Run({std::string(kBin) + "/pg_ctl", "-D", m_dir + "/data", "-o", m_options, "-l",
                m_dir + "/server.log", "-w", "-t", "60", "start"},
               g_uid, g_gid) == 0;
}

bool PostgresServer::SignalAll(int signal) {
    std::ifstream pidFile(m_dir + "/data/postmaster.pid");
    pid_t postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0 || kill(postmaster, signal) != 0) return false;
    // Stopped first, the postmaster starts no child that this pass would miss.
    DIR* proc = opendir("/proc");
    if (!proc) return false;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        // A process that ends meanwhile reads as empty (ReadFile does not throw on its ESRCH).
        const std::string text = ReadFile(std::string("/proc/") + entry->d_name + "/stat");
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == postmaster)
            kill(pid, signal);
    }
    closedir(proc);
    return true;
}

bool PostgresServer::Freeze() {
    return SignalAll(SIGSTOP);
}

void PostgresServer::Thaw() {
    SignalAll(SIGCONT);
}

std::string PostgresServer::CreateDatabase(const std::string& tablespace) {
    std::string name = "site" + std::to_string(getpid()) + "_" + std::to_string(++m_counter);
    if (!Psql("postgres", "CREATE DATABASE " + name + " ENCODING 'UTF8' TEMPLATE template0" +
                              (tablespace.empty() ? "" : " TABLESPACE " + tablespace)))
        return {};
    Psql(name,
         "CREATE COLLATION IF NOT EXISTS zol_nocase (provider = icu, locale = 'und-u-ks-level2', "
         "deterministic = false)");
    return name;
}

void PostgresServer::DropDatabase(const std::string& name) {
    Psql("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

std::string PostgresServer::ConnectString(const std::string& database) const {
    return "Driver=" + PostgresDriverPath() + ";Servername=127.0.0.1;Port=" + std::to_string(m_port) +
           ";Database=" + database + ";UID=pernoly;PWD=;";
}

}  // namespace pernoly::test

// psqlODBC keeps the texts of some error records for good; that is the driver's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:psqlodbca.so\n";
}
