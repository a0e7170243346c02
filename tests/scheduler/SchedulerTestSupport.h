// Shared pieces of the schedule and service tests: local times in a pinned zone, a pinned
// clock and a temporary machine store.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Registry.h"
#include "platform/Secret.h"
#include "platform/Time.h"
#include "scheduler/ScheduledOption.h"
#include "tests/support/TestSupport.h"

namespace pernoly::test {

// Local time in the zone the test pinned; daylight saving by the calendar.
inline PlatformTime Local(int y, int mo, int d, int h, int mi, int s = 0) {
    struct tm f {};
    f.tm_year = y - 1900;
    f.tm_mon = mo - 1;
    f.tm_mday = d;
    f.tm_hour = h;
    f.tm_min = mi;
    f.tm_sec = s;
    return LocalToTime(f);
}

inline std::string LocalText(PlatformTime t) {
    return FormatLocalTime(t, "%Y-%m-%d %H:%M:%S %Z");
}

// TZ=Europe/Berlin for the scope.
class BerlinTime {
public:
    BerlinTime() {
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    ~BerlinTime() {
        unsetenv("TZ");
        tzset();
    }
};

// A clock the test moves.
class ManualClock {
public:
    explicit ManualClock(PlatformTime start) : m_now(std::make_shared<PlatformTime>(start)) {
        auto now = m_now;
        SetTimeSourceForTest([now] { return *now; });
    }
    ~ManualClock() { SetTimeSourceForTest(nullptr); }
    void Set(PlatformTime t) { *m_now = t; }
    PlatformTime Now() const { return *m_now; }

private:
    std::shared_ptr<PlatformTime> m_now;
};

// A temporary machine root and per-user key for the scope.
class MachineStore {
public:
    MachineStore() {
        CRegistryStore::SetHiveFolder(RegistryRoot::LocalMachine, root.Path());
        setenv("PERNOLY_MACHINE_DIR", root.Path().c_str(), 1);
        setenv("PERNOLY_SECRET_KEY", user.File("secret.key").c_str(), 1);
        SetSecretKeyPath("");
    }
    ~MachineStore() {
        CRegistryStore::SetHiveFolder(RegistryRoot::LocalMachine, "");
        unsetenv("PERNOLY_MACHINE_DIR");
        unsetenv("PERNOLY_SECRET_KEY");
        SetSecretKeyPath("");
    }
    std::string HiveText() const { return ReadFile(root.File("registry-machine.reg")); }

    TempDir root, user;
};

#ifdef PERNOLY_EXE
// The built program `name` in the folder, with the SQLite library it loads from its own folder:
// a copy without it would run on the system's libsqlite3; the copy's path.
inline std::string CopyBuiltProgram(const TempDir& folder, const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path built = fs::path(PERNOLY_EXE).parent_path();
    if (!fs::exists(folder.File("libsqlite3.so.0")))
        fs::copy_file(built / "libsqlite3.so.0", folder.File("libsqlite3.so.0"));
    fs::copy_file(built / name, folder.File(name));
    fs::permissions(folder.File(name), fs::perms::owner_all);
    return folder.File(name);
}

// The built program and its support files in a folder of the test's, so that its Data folder
// is there too; the copy's path.
inline std::string CopyProgram(const TempDir& folder) {
    namespace fs = std::filesystem;
    const fs::path built = fs::path(PERNOLY_EXE).parent_path();
    CopyBuiltProgram(folder, "pernoly");
    fs::copy_file(built / "database.ini", folder.File("database.ini"));
    for (const char* sub : {"Helpers", "Templates"}) fs::copy(built / sub, folder.File(sub), fs::copy_options::recursive);
    return folder.File("pernoly");
}
#endif

// A task with its File set.
inline std::unique_ptr<CScheduledTask> MakeTask(const std::string& file) {
    auto task = std::make_unique<CScheduledTask>();
    task->SetString(file.c_str());
    return task;
}

// A private bus with NetworkManager mocked; stops when the object goes.
class NetworkManagerMock {
public:
    explicit NetworkManagerMock(const std::string& layout) {
        int in[2], out[2];
        // Close-on-exec, so the mock sees end of input when this object closes its end.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            std::string script = test::SourceDir() + "/tests/scheduler/nm_mock.py";
            execl("/usr/bin/python3", "/usr/bin/python3", script.c_str(), layout.c_str(), nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (poll(&p, 1, 30000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (line.rfind("ADDRESS ", 0) == 0) m_address = line.substr(8);
    }
    ~NetworkManagerMock() {
        if (m_stdin >= 0) close(m_stdin);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    const std::string& Address() const { return m_address; }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::string m_address;
};

}  // namespace pernoly::test
