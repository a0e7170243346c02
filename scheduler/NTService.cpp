/*
 * Runs a service under systemd on a single thread and installs or removes its unit.
 * StartDispatcher calls ServiceMain, which opens the signal and socket channels, lets Initialize
 * call OnInit and then enters Run. Run must keep calling WaitForEvents, because signals and socket
 * messages are read there and passed to Handler. A stop clears m_running, which ends the wait and
 * the run loop, and ServiceMain then closes the channels. InstallService and RemoveService work
 * apart from this and leave their failure text in m_lastError.
 */
#include "scheduler/NTService.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/SafeFile.h"
#include "platform/Secret.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "scheduler/BotServiceController.h"

namespace pernoly {

namespace {

// The object constructed last; a destructor clears it only if it still points to that object.
CNTService* g_service = nullptr;

int PriorityOf(EventType type) {
    switch (type) {
        case EventType::Error:
            return LOG_ERR;
        case EventType::Warning:
            return LOG_WARNING;
        default:
            return LOG_INFO;
    }
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

CNTService::CNTService(const char* name) : m_setup(DefaultServiceSetup()) {
    // A null name becomes an empty one, and a long name is cut to 63 bytes, which also bounds the
    // prefix DebugTrace writes.
    m_name = name ? std::string(name).substr(0, 63) : std::string();
    g_service = this;
}

CNTService::~CNTService() {
    DebugTrace("CNTService::~CNTService()");
    // Does nothing more after a finished ServiceMain, since the descriptors are then -1 and the
    // path is empty.
    CloseControlChannels();
    if (g_service == this) g_service = nullptr;
}

CNTService* CNTService::Instance() {
    return g_service;
}

// A derived class that replaces this loop must also wait through WaitForEvents; a plain sleep
// would leave stop, reload and control requests unread.
void CNTService::Run() {
    DebugTrace("Entering CNTService::Run()");
    while (IsRunning()) {
        DebugTrace("Sleeping...");
        WaitForEvents(MonotonicMs() + 5000);
    }
    DebugTrace("Leaving CNTService::Run()");
}

bool CNTService::OnInit() {
    DebugTrace("CNTService::OnInit()");
    return true;
}
void CNTService::OnStop() {
    DebugTrace("CNTService::OnStop()");
}
void CNTService::OnInterrogate() {
    DebugTrace("CNTService::OnInterrogate()");
}
void CNTService::OnPause() {
    DebugTrace("CNTService::OnPause()");
}
void CNTService::OnContinue() {
    DebugTrace("CNTService::OnContinue()");
}
void CNTService::OnShutdown() {
    DebugTrace("CNTService::OnShutdown()");
}
// False makes Handler log the code as unhandled, and a socket peer gets "0".
bool CNTService::OnUserControl(uint32_t code) {
    DebugTrace("CNTService::OnUserControl(%8.8lXH)", static_cast<unsigned long>(code));
    return false;
}

// The unit file is written after the account, folder and key are ready, and its presence is what
// counts as installed. The earlier steps accept what already exists, so an attempt that failed
// halfway can be repeated.
bool CNTService::InstallService() {
    m_lastError.clear();
    const ServiceSetup& s = m_setup;
    if (geteuid() != 0) {
        m_lastError = "Only root can install the service";
        return false;
    }
    const std::string unit = ServiceUnitPath(s);
    if (FileExistsAt(unit)) {
        m_lastError = "The service is already installed";
        return false;
    }
    std::string output;
    if (!getpwnam(s.account.c_str())) {
        const std::string home = CRegistryStore::HiveFolder(RegistryRoot::LocalMachine);
        if (s.runner({kAdduserProgram, "--system", "--group", "--home", home, s.account}, output) != 0 ||
            !getpwnam(s.account.c_str())) {
            m_lastError = "The account " + s.account + " could not be made: " + TrimAscii(output);
            return false;
        }
    }
    // The lookup succeeded just above. Without a group of the same name, the account's primary
    // group is used.
    struct passwd* pw = getpwnam(s.account.c_str());
    struct group* gr = getgrnam(s.account.c_str());
    uid_t uid = pw->pw_uid;
    gid_t gid = gr ? gr->gr_gid : pw->pw_gid;

    // The machine root: the service account's and its group's, the group kept on new files.
    const std::string root = CRegistryStore::HiveFolder(RegistryRoot::LocalMachine);
    // Mode 0700 keeps the group out of a new folder until its owner and group are set.
    if (mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        m_lastError = Errno(root);
        return false;
    }
    if (chown(root.c_str(), uid, gid) != 0 || chmod(root.c_str(), 02770) != 0) {
        m_lastError = Errno(root);
        return false;
    }
    // Files made earlier by another user, such as root, would otherwise stay closed to the service
    // account.
    for (const char* file : {"/registry-machine.reg", "/registry-machine.reg.lock"})
        if (FileExistsAt(root + file)) {
            if (chown((root + file).c_str(), uid, gid) != 0) {
            }
            chmod((root + file).c_str(), 0660);
        }

    // The machine key: readable by the group, writable by nobody but root.
    const std::string keyPath = MachineSecretKeyPath();
    // O_EXCL means an existing key is never overwritten: the open fails with EEXIST, and only its
    // owner and mode are set again below.
    int fd = open(keyPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        unsigned char key[32];
        // The key counts only when all 32 bytes were drawn, written and synced. A partial file is
        // removed, because the next install would take it for an existing key.
        bool ok = getrandom(key, sizeof key, 0) == static_cast<ssize_t>(sizeof key) &&
                  write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
        // Unlike memset, this clearing is not optimized away, so no copy of the key stays on the
        // stack.
        explicit_bzero(key, sizeof key);
        close(fd);
        if (!ok) {
            unlink(keyPath.c_str());
            m_lastError = Errno(keyPath);
            return false;
        }
    } else if (errno != EEXIST) {
        m_lastError = Errno(keyPath);
        return false;
    }
    if (chown(keyPath.c_str(), 0, gid) != 0 || chmod(keyPath.c_str(), 0640) != 0) {
        m_lastError = Errno(keyPath);
        return false;
    }

    if (!WriteFileSafely(unit, ServiceUnitText(s.executable, s.account), 0644, true, true)) {
        m_lastError = Errno(unit);
        return false;
    }
    // systemd must reload before it can enable the new unit. If either call fails the unit file
    // goes again, since leaving it would make the next attempt stop at "already installed".
    if (s.runner({kSystemctlProgram, "daemon-reload"}, output) != 0 ||
        s.runner({kSystemctlProgram, "enable", kUnitName}, output) != 0) {
        m_lastError = "systemctl: " + TrimAscii(output);
        unlink(unit.c_str());
        std::string ignored;
        s.runner({kSystemctlProgram, "daemon-reload"}, ignored);
        return false;
    }
    LogEvent(EventType::Information, 100, m_name.c_str());
    return true;
}

// The unit is disabled while its file still exists, because systemctl reads there which links to
// remove. If that fails the file stays, so the removal can be tried again.
bool CNTService::RemoveService() {
    m_lastError.clear();
    const ServiceSetup& s = m_setup;
    if (geteuid() != 0) {
        m_lastError = "Only root can remove the service";
        return false;
    }
    const std::string unit = ServiceUnitPath(s);
    if (!FileExistsAt(unit)) {
        m_lastError = "The service is not installed";
        return false;
    }
    std::string output;
    // A removed service must not go on running.
    if (s.runner({kSystemctlProgram, "disable", "--now", kUnitName}, output) != 0) {
        m_lastError = "systemctl: " + TrimAscii(output);
        LogEvent(EventType::Error, 102, m_name.c_str());
        return false;
    }
    if (unlink(unit.c_str()) != 0) {
        m_lastError = Errno(unit);
        LogEvent(EventType::Error, 102, m_name.c_str());
        return false;
    }
    s.runner({kSystemctlProgram, "daemon-reload"}, output);
    LogEvent(EventType::Information, 101, m_name.c_str());
    return true;
}

// False means the channels could not be opened or OnInit failed; ExitCode is then 1.
bool CNTService::StartDispatcher() {
    DebugTrace("Starting the service run");
    ServiceMain();
    DebugTrace("The service run returned");
    return m_ranLoop;
}

// The channels open before Initialize, so a SIGTERM that arrives while OnInit works stays pending
// and is read in the first WaitForEvents.
void CNTService::ServiceMain() {
    DebugTrace("Entering CNTService::ServiceMain()");
    m_status.dwCurrentState = SERVICE_START_PENDING;
    // The signalfd and the control socket stand for the control handler's registration.
    if (!OpenControlChannels()) {
        LogEvent(EventType::Error, 103);
        CloseControlChannels();
        m_exitCode = 1;
        return;
    }
    if (Initialize()) {
        // Until this is set, WaitForEvents returns at once, so OnInit cannot use it to wait.
        m_running = 1;
        m_status.dwWin32ExitCode = 0;
        m_status.dwCheckPoint = 0;
        m_status.dwWaitHint = 0;
        m_ranLoop = true;
        Run();
    }
    SetStatus(SERVICE_STOPPED);
    CloseControlChannels();
    DebugTrace("Leaving CNTService::ServiceMain()");
}

// Type=notify makes systemd wait for READY=1, which goes out only after OnInit has succeeded.
bool CNTService::Initialize() {
    DebugTrace("Entering CNTService::Initialize()");
    SetStatus(SERVICE_START_PENDING);
    // Cleared so that the exit code taken below cannot come from a call made before OnInit.
    errno = 0;
    bool ok = OnInit();
    m_status.dwWin32ExitCode = static_cast<uint32_t>(errno);
    m_status.dwCheckPoint = 0;
    m_status.dwWaitHint = 0;
    if (!ok) {
        LogEvent(EventType::Error, 104);
        m_exitCode = 1;
        SetStatus(SERVICE_STOPPED);
    } else {
        LogEvent(EventType::Information, 105);
        SetStatus(SERVICE_RUNNING);
    }
    DebugTrace("Leaving CNTService::Initialize()");
    return ok;
}

// Runs on the thread that waits for events, never inside a signal handler, so the slots may lock,
// allocate and log. Codes 6 to 127 have no slot and are logged as unhandled.
bool CNTService::Handler(uint32_t code) {
    DebugTrace("CNTService::Handler(%lu)", static_cast<unsigned long>(code));
    bool handled = true;
    switch (code) {
        case SERVICE_CONTROL_STOP:
            // systemd hears of the stop before OnStop does its work. Clearing m_running only asks
            // the loops to end; nothing is torn down here.
            SetStatus(SERVICE_STOP_PENDING);
            OnStop();
            m_running = 0;
            LogEvent(EventType::Information, 108);
            break;
        case SERVICE_CONTROL_PAUSE:
            OnPause();
            break;
        case SERVICE_CONTROL_CONTINUE:
            OnContinue();
            break;
        case SERVICE_CONTROL_INTERROGATE:
            OnInterrogate();
            break;
        case SERVICE_CONTROL_SHUTDOWN:
            OnShutdown();
            break;
        default:
            handled = code >= 128 && OnUserControl(code);
            if (!handled) LogEvent(EventType::Error, 106);
    }
    DebugTrace("Updating status (%lu)", static_cast<unsigned long>(m_status.dwCurrentState));
    return handled;
}

// The inserts end at the first null, so a later one is ignored after a gap. An event with no text
// writes nothing.
void CNTService::LogEvent(EventType type, uint32_t eventId, const char* s1, const char* s2, const char* s3) {
    const std::string format = EventMessageText(eventId);
    if (format.empty()) return;
    std::vector<MsgArg> args;
    for (const char* s : {s1, s2, s3}) {
        if (!s) break;
        args.emplace_back(std::string(s));
    }
    SystemLog(PriorityOf(type), FormatMessageText(format, args));
}

void CNTService::LogEvent(uint32_t eventId, int priority, const std::string& insert) {
    // Syslog priorities fall as severity rises: LOG_CRIT (2) and LOG_ERR (3) become Error,
    // LOG_WARNING (4) Warning, and LOG_NOTICE (5) and above Information.
    EventType type = priority <= LOG_ERR       ? EventType::Error
                     : priority == LOG_WARNING ? EventType::Warning
                                               : EventType::Information;
    LogEvent(type, eventId, insert.c_str());
}

// The stopped state sends no message; systemd learns of it when the process exits.
void CNTService::SetStatus(uint32_t state) {
    DebugTrace("CNTService::SetStatus(%lu, %lu)", 0UL, static_cast<unsigned long>(state));
    m_status.dwCurrentState = state;
    switch (state) {
        case SERVICE_START_PENDING:
            Notify("STATUS=starting");
            break;
        case SERVICE_RUNNING:
            Notify("READY=1");
            break;
        case SERVICE_STOP_PENDING:
            Notify("STOPPING=1");
            break;
        default:
            break;
    }
}

void CNTService::DebugTrace(const char* format, ...) {
    char text[1024];
    int n = snprintf(text, sizeof text, "[%s](%lu): ", m_name.c_str(), static_cast<unsigned long>(gettid()));
    if (n < 0) return;
    va_list args;
    va_start(args, format);
    // snprintf returns the length it wanted, not the length it wrote, so the offset is checked
    // before it is used.
    if (static_cast<size_t>(n) < sizeof text)
        vsnprintf(text + n, sizeof text - static_cast<size_t>(n), format, args);
    va_end(args);
    SystemLog(LOG_DEBUG, Utf8Cut(text, 1023));
}

void CNTService::Notify(const char* state) {
    // The first argument 0 keeps NOTIFY_SOCKET in the environment, so later states can be sent
    // too. Outside systemd the call does nothing.
    sd_notify(0, state);
}

// Setting the system clock does not move this time, so deadlines hold. 12 s and 345678901 ns give
// 12345.
int64_t CNTService::MonotonicMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {

// The thread that opened the signalfd, or 0 when there is none. It is atomic because the handler
// may read it on another thread.
std::atomic<pid_t> g_signalFdThread{0};

// Threads that libraries start while they load (WebKit's allocator in a Release build) run
// before any mask is set and do not block the signalfd's signals, so the kernel may hand a
// signal to one of them: SIGTERM would end the process unstopped and SIGCHLD would be dropped.
// Such a thread passes the signal on to the thread that reads the signalfd.
void PassSignalToSignalFdThread(int signal) {
    // The handler can interrupt code that is about to read errno, so the value must survive the
    // system call.
    const int saved = errno;
    // The target thread blocks these signals, so the signal stays pending there and becomes
    // readable on the signalfd instead of running this handler again.
    if (const pid_t thread = g_signalFdThread.load(); thread > 0) syscall(SYS_tgkill, getpid(), thread, signal);
    errno = saved;
}

}  // namespace

// Must run on the thread that later calls WaitForEvents, because the signal mask belongs to a
// thread and a signalfd yields the signals pending for its reader. On false, some channels may be
// open already; CloseControlChannels releases them.
bool CNTService::OpenControlChannels() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGCHLD);
    // Blocking comes first: an unblocked signal would be delivered in the usual way and never
    // reach the signalfd.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return false;
    m_signalFd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_signalFd < 0) return false;
    // Stored before the handlers are installed, so that they find a thread to pass the signal to.
    g_signalFdThread = gettid();
    struct sigaction pass {};
    pass.sa_handler = PassSignalToSignalFdThread;
    sigfillset(&pass.sa_mask);
    pass.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGCHLD}) sigaction(signal, &pass, nullptr);

    m_controlPath = CBotServiceController::ControlSocketPath();
    const struct group* gr = getgrnam(m_setup.account.c_str());
    // To chown, -1 means leave the group as it is.
    const gid_t gid = gr ? gr->gr_gid : static_cast<gid_t>(-1);
    size_t slash = m_controlPath.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        // Outside systemd the folder is ours to make; the service's group must pass through it
        // to reach the socket, also when an earlier run left the folder to another group.
        const std::string folder = m_controlPath.substr(0, slash);
        struct stat st {};
        const bool made = mkdir(folder.c_str(), 0750) == 0;
        // An existing folder changes group only if it is a real directory, which lstat tells from
        // a symbolic link, belongs to this user and has a different group.
        if (made || (errno == EEXIST && gr && lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                     st.st_uid == geteuid() && st.st_gid != gid)) {
            if (chown(folder.c_str(), static_cast<uid_t>(-1), gid) != 0) {
            }
            chmod(folder.c_str(), 0750);
        }
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (m_controlPath.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, m_controlPath.c_str(), m_controlPath.size() + 1);
    m_controlFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_controlFd < 0) return false;
    // A socket left by an earlier run is replaced; one that answers belongs to a running service.
    // The probe does not wait: a service that takes no connections has a full queue, and a
    // blocking connect would wait for it without end while SIGTERM is held for the signalfd.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A leftover socket refuses the connection and a missing one gives ENOENT; both leave the path
    // free. EAGAIN means a full queue, so someone is listening.
    bool taken = probe >= 0 && (connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ||
                                errno == EAGAIN || errno == EINPROGRESS);
    if (probe >= 0) close(probe);
    if (taken) {
        LogEvent(EventType::Error, 107, ("Another service holds the control socket " + m_controlPath).c_str());
        // CloseControlChannels unlinks the path it finds here and would otherwise remove the other
        // service's socket.
        m_controlPath.clear();
        return false;
    }
    // bind fails when the name exists, even if nobody listens on it.
    unlink(m_controlPath.c_str());
    if (bind(m_controlFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        m_controlPath.clear();
        return false;
    }
    // Connecting to a Unix socket needs write permission, so the group gets it; PeerMayControl
    // then checks each connection.
    chmod(m_controlPath.c_str(), 0660);
    if (chown(m_controlPath.c_str(), static_cast<uid_t>(-1), gid) != 0) {
    }
    // Listening starts last, so no connection is taken before the mode and group have been set.
    return listen(m_controlFd, 8) == 0;
}

void CNTService::CloseControlChannels() {
    for (const ControlPeer& peer : m_peers)
        if (peer.fd >= 0) close(peer.fd);
    m_peers.clear();
    if (m_controlFd >= 0) close(m_controlFd);
    if (!m_controlPath.empty()) unlink(m_controlPath.c_str());
    if (m_signalFd >= 0) {
        // The default actions return before the thread number is cleared; a handler that found 0
        // would swallow the signal.
        for (const int signal : {SIGTERM, SIGHUP, SIGCHLD}) ::signal(signal, SIG_DFL);
        g_signalFdThread = 0;
        close(m_signalFd);
    }
    m_controlFd = m_signalFd = -1;
    m_controlPath.clear();
}

// The kernel supplies the peer's credentials as of its connect, so the peer cannot choose them.
// Root, the service's own user and members of the service account's group are accepted; a user
// without a passwd entry is refused unless one of the first two applies.
bool CNTService::PeerMayControl(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (cred.uid == 0 || cred.uid == geteuid()) return true;
    struct group* gr = getgrnam(m_setup.account.c_str());
    struct passwd* pw = getpwuid(cred.uid);
    if (!gr || !pw) return false;
    std::vector<gid_t> groups(64);
    int n = static_cast<int>(groups.size());
    if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) {
        // When the list is too short, getgrouplist stores the needed count in n, and the second
        // call uses a list of that size.
        groups.resize(static_cast<size_t>(n));
        if (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) return false;
    }
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<size_t>(i)] == gr->gr_gid) return true;
    return false;
}

void CNTService::AcceptControlConnections() {
    // Answered peers leave the list first, so the front entry closed below is an open connection.
    std::erase_if(m_peers, [](const ControlPeer& peer) { return peer.fd < 0; });
    for (;;) {
        // The listening socket does not block, so the loop takes all waiting connections and ends
        // when accept4 fails.
        int fd = accept4(m_controlFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        if (!PeerMayControl(fd)) {
            struct ucred cred {};
            socklen_t len = sizeof cred;
            getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len);
            LogEvent(EventType::Warning, 107, StringPrintf("Control request refused: uid %u", cred.uid).c_str());
            send(fd, "0", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            close(fd);
            continue;
        }
        // Many idle peers cost only their slots: the oldest gives way to the newest.
        if (m_peers.size() >= kMaxControlPeers) {
            close(m_peers.front().fd);
            m_peers.erase(m_peers.begin());
        }
        // The deadline covers the whole message and is not extended by partial data: a peer
        // accepted at 10000 is dropped from 10500 on.
        m_peers.push_back({fd, MonotonicMs() + kControlMessageMs, {}, 0});
    }
}

void CNTService::ReadControlPeer(ControlPeer& peer) {
    for (;;) {
        // There is always room left, because a full buffer is answered at once and the peer is not
        // read again.
        ssize_t n = recv(peer.fd, peer.buf + peer.got, sizeof peer.buf - peer.got, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n > 0) peer.got += static_cast<size_t>(n);
        // A message ends at its line feed, at the buffer's end or when the peer stops writing.
        if (n <= 0 || peer.got == sizeof peer.buf || std::memchr(peer.buf, '\n', peer.got)) {
            AnswerControlMessage(peer);
            return;
        }
    }
}

// "129\n" yields code 129, which goes to Handler and on to OnUserControl; the peer gets "1" if
// that returns true. Text without leading digits goes to Handler as 0, which logs it and refuses
// it.
void CNTService::AnswerControlMessage(ControlPeer& peer) {
    const char* answer = "0";
    uint64_t code = 0;
    size_t digits = 0;
    // Ten digits cannot overflow 64 bits, and they suffice for the largest 32-bit code,
    // 4294967295; a greater value such as 9999999999 fails the check below.
    while (digits < peer.got && peer.buf[digits] >= '0' && peer.buf[digits] <= '9' && digits < 10)
        code = code * 10 + static_cast<uint64_t>(peer.buf[digits++] - '0');
    bool wellFormed = digits > 0 && code <= 0xFFFFFFFFu;
    // Stop and the other service-manager codes come only from systemd, as signals.
    if (wellFormed && code >= 1 && code <= 5) {
    } else if (Handler(wellFormed ? static_cast<uint32_t>(code) : 0)) {
        answer = "1";
    }
    send(peer.fd, answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    close(peer.fd);
    // The entry is only marked, not erased, because WaitForEvents is still walking the list by
    // index.
    peer.fd = -1;
}

// A late peer is closed without an answer byte, which SendControl reports as 0. Entries already
// answered are removed here as well.
void CNTService::DropControlPeers(int64_t nowMs) {
    for (ControlPeer& peer : m_peers)
        if (peer.fd >= 0 && nowMs >= peer.deadlineMs) {
            // A message not whole by its deadline is not taken.
            close(peer.fd);
            peer.fd = -1;
        }
    std::erase_if(m_peers, [](const ControlPeer& peer) { return peer.fd < 0; });
}

// A stop or a child's exit ends the wait early; control requests and reloads are handled inside it
// and the wait goes on.
unsigned CNTService::WaitForEvents(int64_t deadlineMs) {
    unsigned woke = kWakeTimeout;
    std::vector<pollfd> fds;
    while (IsRunning()) {
        const int64_t now = MonotonicMs();
        DropControlPeers(now);
        int64_t until = deadlineMs;
        // The nearest deadline sets the wait: at 10000, with the caller's at 20000 and a peer's at
        // 10300, poll gets 300 ms, then the peer is dropped and the wait resumes.
        for (const ControlPeer& peer : m_peers) until = std::min(until, peer.deadlineMs);
        int64_t wait = until - now;
        if (wait < 0) wait = 0;
        // Slot 0 is the signalfd and slot 1 the listening socket, so slot i belongs to m_peers[i -
        // 2].
        fds.assign({{m_signalFd, POLLIN, 0}, {m_controlFd, POLLIN, 0}});
        for (const ControlPeer& peer : m_peers) fds.push_back({peer.fd, POLLIN, 0});
        // The cap keeps the value within an int; a longer wait simply takes several rounds.
        int r = poll(fds.data(), fds.size(), static_cast<int>(wait > 60000 ? 60000 : wait));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // A peer's deadline or the cap can also end the poll, so the caller's deadline is
            // checked separately.
            if (MonotonicMs() >= deadlineMs) return woke;
            continue;
        }
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            // One wake may bring several signals, so all are read. Exits of several children can
            // merge into one SIGCHLD, so kWakeChild does not tell how many ended.
            while (read(m_signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGTERM)
                    Handler(SERVICE_CONTROL_STOP);
                else if (info.ssi_signo == SIGHUP)
                    Handler(129);
                else if (info.ssi_signo == SIGCHLD)
                    woke |= kWakeChild;
            }
        }
        // The peers polled are the first ones of the list; those accepted below come after.
        for (size_t i = 2; i < fds.size() && IsRunning(); ++i)
            if (fds[i].revents) ReadControlPeer(m_peers[i - 2]);
        // Accepting comes after reading, since it erases entries and may drop the oldest, which
        // would shift the indexes used above.
        if (fds[1].revents & POLLIN) AcceptControlConnections();
        if (woke != kWakeTimeout || !IsRunning()) return woke;
        if (MonotonicMs() >= deadlineMs) return woke;
    }
    return woke;
}

}  // namespace pernoly
