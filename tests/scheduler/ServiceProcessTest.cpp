// The built program as the service, outside systemd: a temporary machine root, control socket
// folder and notify socket, a short tick, the log in a file, and a stub in place of the child
// (the real program once).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "Database/QDB.h"
#include "platform/Registry.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "scheduler/BotService.h"
#include "scheduler/BotServiceController.h"
#include "scheduler/RunLock.h"
#include "settings/Options.h"
#include "tests/app/DocTestSupport.h"
#include "tests/scheduler/SchedulerTestSupport.h"

using namespace pernoly;
using namespace std::chrono_literals;

namespace {

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds guard = 20s) {
    auto end = std::chrono::steady_clock::now() + guard;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

class ServiceProcessTest : public ::testing::Test {
protected:
    ServiceProcessTest() {
        mkdir(dir.File("run").c_str(), 0755);
        notifyFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, dir.File("notify").c_str(), sizeof addr.sun_path - 1);
        bind(notifyFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        setenv("RUNTIME_DIRECTORY", dir.File("run").c_str(), 1);
    }
    ~ServiceProcessTest() override {
        Stop();
        close(notifyFd);
        unsetenv("RUNTIME_DIRECTORY");
    }

    void Start(std::vector<std::string> extraEnv = {}, const char* child = PERNOLY_STUB_CHILD) {
        pid = Launch(extraEnv, child);
        ASSERT_TRUE(WaitForNotify("READY=1"));
    }
    // A service process, not waited for.
    pid_t Launch(std::vector<std::string> extraEnv = {}, const char* child = PERNOLY_STUB_CHILD) {
        std::vector<std::string> env = {
            "NOTIFY_SOCKET=" + dir.File("notify"),       "PERNOLY_TEST_TICK_MS=100",
            "PERNOLY_TEST_LOG_FILE=" + dir.File("log"),  "PERNOLY_TEST_CHILD=" + std::string(child),
            "PERNOLY_STUB_REPORT=" + dir.File("report"),
        };
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        // A fresh process says READY again: an earlier process's word must not count for it.
        notified.clear();
        const pid_t launched = fork();
        if (launched == 0) {
            unsetenv("DISPLAY");
            for (auto& e : env) putenv(e.data());
            execl(PERNOLY_EXE, PERNOLY_EXE, "--service", nullptr);
            _exit(127);
        }
        return launched;
    }
    // Sends SIGTERM and answers the exit status.
    int Stop() {
        if (pid <= 0) return -1;
        kill(pid, SIGTERM);
        int status = -1;
        bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool WaitForNotify(const std::string& state) {
        return WaitFor([&] {
            char buf[256];
            ssize_t n;
            while ((n = recv(notifyFd, buf, sizeof buf, 0)) > 0)
                notified += std::string(buf, static_cast<size_t>(n)) + "\n";
            return notified.find(state) != std::string::npos;
        });
    }
    std::string Log() const { return test::ReadFile(dir.File("log")); }
    bool WaitForLog(const std::string& text, int times = 1) {
        return WaitFor([&] { return Count(Log(), text) >= times; });
    }
    int Children() const { return Count(test::ReadFile(dir.File("report")), "child "); }
    // The tick count the service saves when asked; false while it has saved none.
    static bool SavedTicks(uint32_t& current) {
        CBotServiceController::SendControl(128);
        return CRegistryStore::ReadDword(RegistryRoot::LocalMachine,
                                         "SYSTEM\\CurrentControlSet\\Services\\Pernoly\\Status", "Current",
                                         current);
    }
    // Two ticks on from now: a poll has run whole since the call.
    static bool WaitForTwoTicks() {
        uint32_t from = 0, now = 0;
        return WaitFor([&] { return SavedTicks(from); }) &&
               WaitFor([&] { return SavedTicks(now) && now >= from + 2; });
    }

    // A due schedule: every hour from the current minute, armed, with one task.
    void SaveDueSchedule(const std::function<void(CScheduledOption&)>& adjust = nullptr) {
        PlatformTime now = CurrentTime();
        if (now % 60 > 45) {  // keep the due minute clear of its end
            std::this_thread::sleep_for(std::chrono::seconds(61 - now % 60));
            now = CurrentTime();
        }
        CScheduledOption s;
        s.AddTask(test::MakeTask("/data/site.qdb"));
        s.SetRun(3);
        s.SetRunMode(1);
        s.SetNextTime(now - now % 60);
        if (adjust) adjust(s);
        s.Save();
    }

    test::MachineStore store;
    test::TempDir dir;
    int notifyFd = -1;
    pid_t pid = -1;
    std::string notified;
};

}  // namespace

TEST_F(ServiceProcessTest, ADueRunStartsOneCleanChildAtATime) {
    SaveDueSchedule();
    // The child lives until the test lets it end, however long the wait for a clear minute.
    const std::string release = dir.File("release");
    Start({"PERNOLY_STUB_MODE=wait", "PERNOLY_STUB_RELEASE=" + release});
    ASSERT_TRUE(WaitFor([&] { return Children() == 1; }));
    const std::string report = test::ReadFile(dir.File("report"));
    EXPECT_NE(report.find("argv " + std::string(PERNOLY_EXE) +
                          "\nargv -scheduled\nsigblk 0000000000000000\nfds 0 1 2\n"),
              std::string::npos)
        << report;

    // Due again while the child lives: nothing more starts.
    SaveDueSchedule();
    EXPECT_EQ(CBotServiceController::SendControl(129), 1);
    ASSERT_TRUE(WaitForLog("Debug: Scheduler Updated"));
    ASSERT_TRUE(WaitForTwoTicks());
    EXPECT_EQ(Children(), 1);

    // Once it has ended the flag is clear and the next due run starts; SIGHUP reloads too.
    test::WriteFile(release, "");
    SaveDueSchedule();
    kill(pid, SIGHUP);
    ASSERT_TRUE(WaitForLog("Debug: Scheduler Updated", 2));
    ASSERT_TRUE(WaitFor([&] { return Children() == 2; }));

    EXPECT_EQ(Stop(), 0);
    EXPECT_TRUE(WaitForNotify("STOPPING=1"));
    EXPECT_EQ(Count(Log(), "The service was stopped"), 1);
    EXPECT_EQ(Count(Log(), "The service was started"), 1);
}

TEST_F(ServiceProcessTest, RunsThatMustNotStart) {
    struct Case {
        const char* name;
        std::function<void(CScheduledOption&)> adjust;
        const char* child;
        std::vector<std::string> env;
        const char* logged;  // the one line that says why
    } cases[] = {
        {"a start that fails", nullptr, "/nonexistent/stub", {}, "Debug: Not started: 2"},
        {"the start-up run", [](CScheduledOption& s) { s.SetRun(1); }, PERNOLY_STUB_CHILD, {}, nullptr},
        {"another run holds the lock", nullptr, PERNOLY_STUB_CHILD, {}, "another run is in progress"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(dir.File("log").c_str());
        CRunLock lock;
        if (std::strstr(c.name, "lock")) {
            ASSERT_TRUE(lock.TryAcquire());
        }
        SaveDueSchedule(c.adjust);
        Start(c.env, c.child);
        if (c.logged) {
            EXPECT_TRUE(WaitForLog(c.logged));
        }
        std::this_thread::sleep_for(600ms);
        EXPECT_EQ(Children(), 0);
        if (c.logged) {
            EXPECT_EQ(Count(Log(), c.logged), 1);
        }
        EXPECT_EQ(Stop(), 0);
    }
}

TEST_F(ServiceProcessTest, AHungChildIsEndedAtItsTimeLimit) {
    SaveDueSchedule();
    Start({"PERNOLY_STUB_MODE=hang", "PERNOLY_TEST_CHILD_LIMIT_MS=300"});
    EXPECT_TRUE(WaitForLog("passed its time limit and was asked to stop"));
    EXPECT_TRUE(WaitForLog("did not stop and was killed"));
    EXPECT_TRUE(WaitForLog("The scheduled run was ended by signal 9"));
    EXPECT_EQ(Children(), 1);
}

// A thread that a library started before the service blocked its signals may be the one the
// kernel hands SIGTERM and SIGCHLD to: the service still stops as asked and still sees its
// child end.
TEST_F(ServiceProcessTest, SignalsTakenByAThreadALibraryStartedReachTheService) {
    const char* sanitizer = getenv("ASAN_OPTIONS");
    Start({"LD_PRELOAD=" PERNOLY_EARLY_THREAD,
           // The preloaded library comes before the sanitizer's runtime.
           "ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":verify_asan_link_order=0"});
    EXPECT_TRUE(WaitForTwoTicks());
    EXPECT_EQ(Stop(), 0) << Log();
}

TEST_F(ServiceProcessTest, ControlCodes) {
    Start();
    struct Case {
        uint32_t code;
        int answer;
        const char* logged;
    } cases[] = {
        {128, 1, nullptr},
        {129, 1, "Debug: Scheduler Updated"},
        {130, 1, "Debug: Started Scan"},
        {131, 1, "Debug: Finished Scan"},
        {0, 0, "The service received an unsupported request"},
        {127, 0, "The service received an unsupported request"},
        {500, 0, "The service received an unsupported request"},
        {1, 0, nullptr},  // stop comes only as SIGTERM
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        int before = c.logged ? Count(Log(), c.logged) : 0;
        EXPECT_EQ(CBotServiceController::SendControl(c.code), c.answer);
        if (c.logged) {
            EXPECT_TRUE(WaitForLog(c.logged, before + 1));
        }
    }
    uint32_t current = 99;
    EXPECT_TRUE(CRegistryStore::ReadDword(RegistryRoot::LocalMachine,
                                          "SYSTEM\\CurrentControlSet\\Services\\Pernoly\\Status", "Current",
                                          current));

    // A peer outside the service's group is refused even when the socket lets it in.
    chmod(CBotServiceController::ControlSocketPath().c_str(), 0666);
    if (geteuid() == 0) {
        // Where the machine has the service's group, the service gives the socket's folder to it
        // alone: open both folders so that only the peer check stands in the way.
        chmod(dir.Path().c_str(), 0755);
        chmod(dir.File("run").c_str(), 0755);
        EXPECT_EQ(test::RunAsUnprivileged(65534, [] { return CBotServiceController::SendControl(130); }), 0);
        EXPECT_TRUE(WaitForLog("Control request refused: uid 65534"));
    }
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(CBotServiceController::SendControl(129), 0);  // no service
    EXPECT_FALSE(std::ifstream(CBotServiceController::ControlSocketPath()).good());
}

namespace {

// A connection to the service's control socket, -1 when it cannot be had.
int Connect() {
    const std::string path = CBotServiceController::ControlSocketPath();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Peers that hold a control connection open: idle ones, and one that sends a byte every 0.9 s
// and connects again whenever the service drops it.
class StallingPeers {
public:
    explicit StallingPeers(int idle) {
        for (int i = 0; i < idle; ++i) m_idle.push_back(Connect());
        m_drip = std::thread([this] {
            while (!m_stop) {
                int fd = Connect();
                while (!m_stop && fd >= 0 && send(fd, "x", 1, MSG_NOSIGNAL) == 1)
                    for (int slice = 0; slice < 9 && !m_stop; ++slice) std::this_thread::sleep_for(100ms);
                if (fd >= 0) close(fd);
                if (fd < 0) std::this_thread::sleep_for(50ms);
            }
        });
        std::this_thread::sleep_for(200ms);  // the drip is under way
    }
    ~StallingPeers() {
        m_stop = true;
        m_drip.join();
        for (int fd : m_idle)
            if (fd >= 0) close(fd);
    }

private:
    std::vector<int> m_idle;
    std::thread m_drip;
    std::atomic<bool> m_stop{false};
};

}  // namespace

TEST_F(ServiceProcessTest, StallingPeersDelayNeitherAnotherPeerNorTicksNorTheStop) {
    Start();
    StallingPeers stalling(30);
    // Held one at a time, the drip alone would keep a request waiting some 14 s; the bounds
    // below are hang guards that such a wait cannot pass.
    for (int request = 0; request < 3; ++request) {
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_EQ(CBotServiceController::SendControl(130), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 5s) << request;
    }
    EXPECT_TRUE(WaitForTwoTicks());
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(Stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s);
}

// A second service finds the control socket taken and ends at once, with the reason: also when
// the socket's service takes no connections (stopped, or stuck), whose full queue would keep a
// waiting connect, and the SIGTERM held meanwhile, waiting for as long as it stays so.
TEST_F(ServiceProcessTest, ASecondServiceEndsAtOnceWhateverHoldsTheControlSocket) {
    for (const bool answering : {true, false}) {
        SCOPED_TRACE(answering ? "a running service" : "a socket that takes no connections");
        int held = -1;
        std::vector<int> queued;
        if (answering) {
            Start();
        } else {
            const std::string path = CBotServiceController::ControlSocketPath();
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
            held = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ASSERT_EQ(listen(held, 0), 0);
            for (int fd; (fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) >= 0;) {
                queued.push_back(fd);
                if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) break;
            }
        }
        const pid_t second = Launch({"PERNOLY_TEST_LOG_FILE=" + dir.File("second.log")});
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(second, &status, WNOHANG) == second; }, 60s);
        if (!ended) {
            kill(second, SIGKILL);
            waitpid(second, &status, 0);
        }
        EXPECT_TRUE(ended) << "the second service did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(test::ReadFile(dir.File("second.log")).find("Another service holds the control socket"),
                  std::string::npos)
            << test::ReadFile(dir.File("second.log"));
        for (int fd : queued) close(fd);
        if (held >= 0) {
            close(held);
            unlink(CBotServiceController::ControlSocketPath().c_str());
        }
        if (answering) {
            EXPECT_EQ(Stop(), 0);
        }
    }
}

TEST_F(ServiceProcessTest, TheSocketFolderItMakesLetsItsGroupIn) {
    if (geteuid() != 0) GTEST_SKIP() << "the folder's group is set by root";
    const struct group* gr = getgrnam("daemon");
    ASSERT_TRUE(gr);
    const gid_t daemonGroup = gr->gr_gid;
    chmod(dir.Path().c_str(), 0755);
    chmod(dir.File("run").c_str(), 0755);
    const auto reaches = [](gid_t group) {
        return test::RunAsUnprivileged(group, [] { return Connect() >= 0 ? 0 : 1; });
    };
    // A folder it makes, and one an earlier run left as root's alone.
    for (const char* name : {"made", "left"}) {
        SCOPED_TRACE(name);
        const std::string folder = dir.File("run/") + name;
        if (std::string(name) == "left") {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        }
        setenv("RUNTIME_DIRECTORY", folder.c_str(), 1);
        Start({"RUNTIME_DIRECTORY=" + folder, "PERNOLY_TEST_ACCOUNT=daemon"});
        struct stat st {};
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        EXPECT_EQ(st.st_gid, daemonGroup);
        // A process of the group reaches the socket; one outside it does not.
        EXPECT_EQ(reaches(daemonGroup), 0);
        EXPECT_EQ(reaches(65534), 1);
        EXPECT_EQ(Stop(), 0);
    }
}

TEST_F(ServiceProcessTest, CurrentCountsTicksFromStartByInc) {
    for (int withParameters = 0; withParameters < 2; ++withParameters) {
        SCOPED_TRACE(withParameters);
        const std::string key = "SYSTEM\\CurrentControlSet\\Services\\Pernoly\\";
        if (withParameters) {
            CRegistryStore::WriteDword(RegistryRoot::LocalMachine, key + "Parameters", "Start", 5);
            CRegistryStore::WriteDword(RegistryRoot::LocalMachine, key + "Parameters", "Inc", 2);
        }
        const uint32_t start = withParameters ? 5 : 0, inc = withParameters ? 2 : 1;
        // Before the first tick, a minute away, Current is Start.
        Start({"PERNOLY_TEST_TICK_MS=60000"});
        uint32_t first = 99;
        EXPECT_TRUE(WaitFor([&] { return SavedTicks(first); }));
        EXPECT_EQ(first, start);
        EXPECT_EQ(Stop(), 0);
        // Each tick adds Inc. A test held up past a tick misses a value, so it reads on until it
        // has seen two ticks in a row; whatever it read is Start plus whole Incs.
        Start({"PERNOLY_TEST_TICK_MS=400"});
        std::vector<uint32_t> seen;
        EXPECT_TRUE(WaitFor([&] {
            uint32_t v = 0;
            if (!SavedTicks(v)) return false;
            if (seen.empty() || seen.back() != v) seen.push_back(v);
            const size_t n = seen.size();
            return n >= 3 && seen[n - 1] == seen[n - 2] + inc && seen[n - 2] == seen[n - 3] + inc;
        })) << ::testing::PrintToString(seen);
        for (uint32_t v : seen) {
            EXPECT_TRUE(v >= start && (v - start) % inc == 0) << v;
        }
        EXPECT_EQ(Stop(), 0);
        CRegistryStore::DeleteKey(RegistryRoot::LocalMachine, key + "Status");
    }
}

TEST_F(ServiceProcessTest, AnAccountIsReportedAsUnusedAndTheMachineKeyOpensItsPassword) {
    // The service has no per-user key: only the machine key opens what the desktop sealed.
    const std::string key = store.root.File("secret.key");
    test::WriteFile(key, std::string(32, 'm'));
    chmod(key.c_str(), 0640);
    SetSecretKeyPath(key);
    SaveDueSchedule([](CScheduledOption& s) {
        s.SetRun(0);
        s.SetAccount("webmaster");
        s.SetNTPassword("nt-secret");
    });
    SetSecretKeyPath("");
    Start({"PERNOLY_SECRET_KEY=" + dir.File("no-user-key")});
    EXPECT_TRUE(WaitForLog("The account webmaster is not used on this system"));
    EXPECT_EQ(Count(Log(), "The service was started"), 2);
    EXPECT_EQ(Log().find("nt-secret"), std::string::npos);
    EXPECT_EQ(Log().find("cannot be read"), std::string::npos);
}

TEST_F(ServiceProcessTest, DialupWithoutAConnectionStartsNothing) {
    test::NetworkManagerMock mock(R"({"connections": [{"id": "DSL", "type": "pppoe"}], "active": []})");
    ASSERT_FALSE(mock.Address().empty());
    SaveDueSchedule([](CScheduledOption& s) { s.SetDialup(1); });
    Start({"DBUS_SYSTEM_BUS_ADDRESS=" + mock.Address()});
    EXPECT_TRUE(WaitForLog("no dial-up connection is up"));
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(Children(), 0);
    EXPECT_EQ(Count(Log(), "no dial-up connection is up"), 1);
}

// The service with the real program as its child: a due run starts "pernoly -scheduled", which
// rescans the task's site and publishes; while it runs, a due schedule starts no second child.
// The service's run meets a document whose version the program neither has nor converts: the
// run says why in the service's log and the document is left as it was, with nothing beside it.
TEST_F(ServiceProcessTest, TheRealScheduledRunRefusesADocumentOfAnUnknownVersion) {
    test::TempDir program, config, serverWork;
    const std::string exe = test::CopyProgram(program);
    RunState().programFolder = program.Path();
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    GetGlobalOptions().SetEnable(0);
    test::HttpServerOptions options;
    options.scriptJson = R"({"/": {"body": "<title>Home</title>"}})";
    test::TestServer http;
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string document = dir.File("site.qdb");
    test::MakeSiteDocument(document, {"http://127.0.0.1:" + std::to_string(http.Port()) + "/"});
    {
        CQDB db;
        ASSERT_TRUE(db.Open(document, false));
        ASSERT_TRUE(db.Execute("UPDATE ZOL_VERSION SET ZOL_Version = 'garbage'"));
    }
    const std::string before = test::FileState(document);
    SaveDueSchedule([&](CScheduledOption& s) { s.GetTask(0)->SetString(document.c_str()); });
    Start({}, exe.c_str());
    EXPECT_TRUE(WaitFor([&] { return Count(Log(), "Scheduled task 1 failed") == 1; }, 120s)) << Log();
    EXPECT_EQ(Stop(), 0);
    EXPECT_NE(Log().find(document + " cannot be converted to this version of Pernoly"), std::string::npos)
        << Log();
    EXPECT_NE(Log().find("its database version 'garbage' is neither"), std::string::npos) << Log();
    EXPECT_EQ(Count(Log(), "Started Scan"), 0) << Log();
    EXPECT_TRUE(test::FileState(document) == before) << "the service's run changed the document";
    RunState().programFolder.clear();
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ServiceProcessTest, TheRealScheduledRunPublishesAndRunsAlone) {
    test::TempDir program, config, serverWork, out;
    const std::string exe = test::CopyProgram(program);
    RunState().programFolder = program.Path();
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    GetGlobalOptions().SetEnable(0);
    // After the site document's own scan, the second page is held until the test lets it go:
    // the scheduled run is still going at the reload however slow the machine or the test is.
    const std::string release = serverWork.File("release");
    test::HttpServerOptions options;
    options.scriptJson = R"({
        "/": {"body": "<title>Home</title><meta name='keywords' content='apples'><a href='slow.html'>s</a>"},
        "/slow.html": [{"body": "<title>Slow</title>"}, {"body": "<title>Slow</title>", "hold": ")" +
                         release + R"("}]
    })";
    test::TestServer http;
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string document = dir.File("site.qdb");
    test::MakeSiteDocument(document, {"http://127.0.0.1:" + std::to_string(http.Port()) + "/"});
    const auto publishing = [&](CScheduledOption& s) {
        CScheduledTask& task = *s.GetTask(0);
        task.SetString(document.c_str());
        task.SetHtmIndex(1);
        task.HtmIndexTarget().SetType(0);
        task.HtmIndexTarget().SetString(CPublishOption::kLocalFile, out.File("index.htm").c_str());
    };
    SaveDueSchedule(publishing);
    Start({}, exe.c_str());
    ASSERT_TRUE(WaitForLog("Started Scan", 1)) << Log();
    // Due again while the child runs: reloaded, and nothing more starts.
    SaveDueSchedule(publishing);
    kill(pid, SIGHUP);
    ASSERT_TRUE(WaitForLog("Debug: Scheduler Updated"));
    // The polls after the reload come and go with the child still running.
    ASSERT_TRUE(WaitForTwoTicks());
    EXPECT_EQ(Count(Log(), "Search Finished"), 0) << "reloaded while the child runs";
    EXPECT_EQ(Count(Log(), "Started the scheduled run"), 1) << Log();
    EXPECT_EQ(Count(Log(), "Started Scan"), 1) << Log();
    test::WriteFile(release, "");
    ASSERT_TRUE(WaitFor([&] { return Count(Log(), "Search Finished") == 1; }, 120s)) << Log();
    EXPECT_TRUE(FileExists(out.File("index.htm"))) << Log();
    // Once it has ended, the run that came due meanwhile starts; it is let finish.
    EXPECT_TRUE(WaitFor([&] { return Count(Log(), "Search Finished") == 2; }, 120s)) << Log();
    EXPECT_EQ(Count(Log(), "Started the scheduled run"), 2) << Log();
    EXPECT_EQ(Stop(), 0);
    RunState().programFolder.clear();
    unsetenv("XDG_CONFIG_HOME");
}
