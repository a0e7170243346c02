#include "scheduler/BotService.h"

#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/Registry.h"
#include "platform/StringTable.h"
#include "scheduler/RasLibrary.h"
#include "scheduler/RunLock.h"

extern char** environ;

namespace pernoly {

namespace {

#ifdef PERNOLY_TEST_HOOKS
// Test builds only: a short tick, a stub program in place of the child, a short time limit.
int64_t TestMs(const char* name, int64_t fallback) {
    const char* v = getenv(name);
    return v && *v ? std::strtoll(v, nullptr, 10) : fallback;
}
const char* TestChildProgram() {
    const char* v = getenv("PERNOLY_TEST_CHILD");
    return v && *v ? v : nullptr;
}
#endif

std::string OwnExecutable() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

}  // namespace

CBotService::CBotService(const char* name) : CNTService(name) {
#ifdef PERNOLY_TEST_HOOKS
    m_tickMs = TestMs("PERNOLY_TEST_TICK_MS", kTickMs);
    m_childLimitMs = TestMs("PERNOLY_TEST_CHILD_LIMIT_MS", kChildLimitMs);
    if (m_childLimitMs != kChildLimitMs) m_childGraceMs = m_childLimitMs;
#endif
}

CBotService::~CBotService() = default;

std::string CBotService::ParametersKey() const {
    return "SYSTEM\\CurrentControlSet\\Services\\" + m_name + "\\Parameters";
}
std::string CBotService::StatusKey() const {
    return "SYSTEM\\CurrentControlSet\\Services\\" + m_name + "\\Status";
}

bool CBotService::OnInit() {
    uint32_t v = 0;
    if (CRegistryStore::ReadDword(RegistryRoot::LocalMachine, ParametersKey(), "Start", v))
        m_start = static_cast<int32_t>(v);
    if (CRegistryStore::ReadDword(RegistryRoot::LocalMachine, ParametersKey(), "Inc", v))
        m_inc = static_cast<int32_t>(v);
    m_current = m_start;
    return true;
}

void CBotService::SaveStatus() {
    DebugTrace("Saving current status");
    DebugTrace("Creating key: %s", StatusKey().c_str());
    if (!CRegistryStore::WriteDword(RegistryRoot::LocalMachine, StatusKey(), "Current",
                                    static_cast<uint32_t>(m_current))) {
        DebugTrace("Failed to create Status key (%lu)", static_cast<unsigned long>(errno));
        return;
    }
    DebugTrace("Saving 'Current' as %ld", static_cast<long>(m_current));
}

bool CBotService::OnUserControl(uint32_t code) {
    switch (code) {
        case 128:
            SaveStatus();
            return true;
        case 129:
            m_reloading = 1;
            LoadSchedule();
            LogEvent(EventType::Information, 107, "Scheduler Updated");
            m_reloading = 0;
            return true;
        case 130:
            LogEvent(EventType::Information, 107, "Started Scan");
            return true;
        case 131:
            LogEvent(EventType::Information, 107, "Finished Scan");
            return true;
        default:
            return CNTService::OnUserControl(code);
    }
}

void CBotService::LoadSchedule() {
    // Keeps the task-running flag: a reload leaves a running child alone.
    m_schedule.Load();
    if (!LoadRasLibrary()) m_schedule.SetDialup(0);
}

void CBotService::Run() {
    DebugTrace("Entering CBotService::Run()");
    m_exe = OwnExecutable();
    m_started = 1;
    LoadSchedule();
    if (m_schedule.GetAccount()) {
        LogEvent(EventType::Information, 105);
        // The service and its runs use the service account; no password logs on here.
        m_loggedOn = 0;
        LogEvent(EventType::Information, 107,
                 ("The account " + std::string(m_schedule.GetAccount()) +
                  " is not used on this system: scheduled runs use the service's account " + Setup().account)
                     .c_str());
    }
    int64_t nextTick = MonotonicMs() + m_tickMs;
    while (IsRunning()) {
        int64_t deadline = nextTick;
        if (m_child > 0) {
            int64_t limitAt = m_termSentMs ? m_termSentMs + m_childGraceMs : m_childStartMs + m_childLimitMs;
            if (!m_killSent && limitAt < deadline) deadline = limitAt;
        }
        unsigned woke = WaitForEvents(deadline);
        if (!IsRunning()) break;
        if (woke & kWakeChild) ReapChild();
        WatchChildTime();
        int64_t now = MonotonicMs();
        if (now >= nextTick) {
            Poll();
            m_current += m_inc;
            nextTick += m_tickMs;
            if (nextTick <= now) nextTick = now + m_tickMs;
        }
    }
    DebugTrace("Leaving CBotService::Run()");
}

void CBotService::Poll() {
    ReapChild();
    // A start that failed left the flag set without a child.
    if (m_child <= 0 && m_schedule.IsTaskRunning()) m_schedule.SetTaskRunning(false);
    // Asked only while no child runs, so a due minute passes during a run.
    if (m_child > 0 || m_reloading || m_schedule.GetRun() == 1) return;
    if (!m_schedule.IsRunEnabled() || !m_schedule.IsTimeToRun()) return;
    if (m_schedule.GetDialup() && !IsRasConnected()) {
        LogEvent(EventType::Information, 107,
                 "The scheduled run was not started: no dial-up connection is up");
        return;
    }
    if (CRunLock::IsHeld()) {
        LogEvent(EventType::Information, 107,
                 "The scheduled run was not started: another run is in progress");
        return;
    }
    m_schedule.SetTaskRunning(true);
    StartChild();
}

void CBotService::StartChild() {
    std::string program = m_exe;
#ifdef PERNOLY_TEST_HOOKS
    if (const char* stub = TestChildProgram()) program = stub;
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The service blocks these for its signalfd; the child must get them back.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Every descriptor is close-on-exec already; this closes any that a library left open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    char* argv[] = {m_exe.data(), const_cast<char*>("-scheduled"), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        LogEvent(EventType::Information, 107, StringPrintf("Not started: %d", rc).c_str());
        return;
    }
    m_child = pid;
    m_childStartMs = MonotonicMs();
    m_termSentMs = 0;
    m_killSent = false;
    DebugTrace("Started the scheduled run, process %ld", static_cast<long>(pid));
}

void CBotService::ReapChild() {
    if (m_child <= 0) return;
    int status = 0;
    pid_t r = waitpid(m_child, &status, WNOHANG);
    if (r == 0 || (r < 0 && errno == EINTR)) return;
    if (r == m_child) {
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
            LogEvent(EventType::Information, 107,
                     StringPrintf("The scheduled run ended with exit code %d", WEXITSTATUS(status)).c_str());
        else if (WIFSIGNALED(status))
            LogEvent(EventType::Information, 107,
                     StringPrintf("The scheduled run was ended by signal %d", WTERMSIG(status)).c_str());
    }
    m_child = -1;
    m_schedule.SetTaskRunning(false);
}

void CBotService::WatchChildTime() {
    if (m_child <= 0 || m_killSent) return;
    int64_t now = MonotonicMs();
    if (!m_termSentMs && now - m_childStartMs >= m_childLimitMs) {
        kill(m_child, SIGTERM);
        m_termSentMs = now;
        LogEvent(EventType::Warning, 107,
                 StringPrintf("The scheduled run (process %ld) passed its time limit and was asked to stop",
                              static_cast<long>(m_child))
                     .c_str());
    } else if (m_termSentMs && now - m_termSentMs >= m_childGraceMs) {
        kill(m_child, SIGKILL);
        m_killSent = true;
        LogEvent(EventType::Warning, 107,
                 StringPrintf("The scheduled run (process %ld) did not stop and was killed",
                              static_cast<long>(m_child))
                     .c_str());
    }
}

}  // namespace pernoly
