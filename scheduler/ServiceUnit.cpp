/*
 * Supplies what installing the systemd service needs: the setup, the unit's text and path, a check
 * for existing files and a way to run programs. DefaultServiceSetup finds the folder and the
 * running executable, and ServiceUnitText turns executable and account into the unit. RunCommand
 * is the default runner of a setup; it blocks until the program's output ends and the program has
 * exited.
 */
#include "scheduler/ServiceUnit.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace pernoly {

namespace {

// Quotes the path for ExecStart: specifiers and variables are escaped, blanks quoted.
std::string UnitQuote(const std::string& path) {
    // Both escaping and quoting may apply: /opt/My App/100% becomes "/opt/My App/100%%" with the
    // quotes, while a path without blanks, quotes or backslashes gets none.
    std::string out;
    bool quote = false;
    for (char c : path) {
        switch (c) {
            case '%':
                out += "%%";
                break;
            case '$':
                out += "$$";
                break;
            case '\\':
                out += "\\\\";
                quote = true;
                break;
            case '"':
                out += "\\\"";
                quote = true;
                break;
            case ' ':
            case '\t':
                out += c;
                quote = true;
                break;
            default:
                out += c;
        }
    }
    return quote ? "\"" + out + "\"" : out;
}

}  // namespace

bool FileExistsAt(const std::string& path) {
    struct stat st {};
    // Uses lstat, so a symbolic link counts as existing even when its target is gone.
    return lstat(path.c_str(), &st) == 0;
}

int RunCommand(const std::vector<std::string>& argv, std::string& output) {
    output.clear();
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the program; the copies made on 1 and
    // 2 below stay open there.
    if (argv.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which must stay unchanged until the spawn.
    // posix_spawn does no PATH search, so argv[0] has to be a path.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The program gets a clean signal mask whatever the caller blocks.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before reading, or the loop below would never see the end of
    // the output.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        // posix_spawn returns its error code instead of setting errno, so the message is built
        // from rc.
        output = argv[0] + ": " + std::strerror(rc);
        return -1;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Output beyond the limit is still read but dropped, because a full pipe would block the
        // program. The size is tested before appending, so at most 65535 + 4096 bytes are kept.
        if (output.size() < 65536) output.append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal gives -1, the same answer as one that could not start.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ServiceSetup DefaultServiceSetup() {
    ServiceSetup setup;
    const char* dir = getenv("PERNOLY_UNIT_DIR");
    // An empty variable counts as unset.
    setup.unitDir = dir && *dir ? dir : "/etc/systemd/system";
    // The program that is installing names itself, wherever it was installed or copied to.
    std::error_code error;
    // The error_code overload does not throw when the link cannot be read; executable is then
    // empty.
    setup.executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
#ifdef PERNOLY_TEST_HOOKS
    if (const char* account = getenv("PERNOLY_TEST_ACCOUNT"); account && *account) setup.account = account;
#endif
    return setup;
}

// Only the executable is escaped; the account goes in as it stands, for both User and Group, so a
// group of the same name must exist. With Type=notify systemd waits for the service to report that
// it is ready, and a reload reaches it as SIGHUP.
std::string ServiceUnitText(const std::string& executable, const std::string& account) {
    // KillMode=process: a stop ends the service, not a scheduled run half-way; the run holds
    // the run lock, so a restarted service starts no second one meanwhile.
    return "[Unit]\n"
           "Description=Pernoly scheduled runs\n"
           "After=network.target\n"
           "\n"
           "[Service]\n"
           "Type=notify\n"
           "ExecStart=" +
           UnitQuote(executable) +
           " --service\n"
           "ExecReload=/bin/kill -HUP $MAINPID\n"
           "User=" +
           account +
           "\n"
           "Group=" +
           account +
           "\n"
           "RuntimeDirectory=pernoly\n"
           "KillMode=process\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

std::string ServiceUnitPath(const ServiceSetup& setup) {
    return setup.unitDir + "/" + kServiceUnitName;
}

}  // namespace pernoly
