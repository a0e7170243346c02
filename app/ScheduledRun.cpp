#include "app/ScheduledRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "app/ScheduleRunner.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StagingFolder.h"
#include "scheduler/RunLock.h"
#include "settings/Options.h"

namespace pernoly {

namespace {

// SIGTERM (the service's stop, a shutdown) and Ctrl-C end a scheduled run at once, as they did
// before it heeded them, but not in silence: the run says it was stopped and removes what its
// publish had staged. The handler only passes the signal to a thread of the run's own, which
// may log and remove files.
class CRunStopSignals {
public:
    CRunStopSignals() {
        if (pipe2(m_pipe, O_CLOEXEC) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
            return;
        }
        g_pipe.store(m_pipe[1]);
        m_thread = std::thread([fd = m_pipe[0]] { Wait(fd); });
        struct sigaction action {};
        action.sa_handler = &OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &action, &m_previous[i]);
    }
    ~CRunStopSignals() {
        if (m_pipe[1] < 0) return;
        for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &m_previous[i], nullptr);
        g_pipe.store(-1);
        const unsigned char done = 0;
        if (write(m_pipe[1], &done, 1) != 1) m_thread.detach();
        if (m_thread.joinable()) m_thread.join();
        close(m_pipe[0]);
        close(m_pipe[1]);
    }
    CRunStopSignals(const CRunStopSignals&) = delete;
    CRunStopSignals& operator=(const CRunStopSignals&) = delete;

private:
    static constexpr int kSignals[2] = {SIGTERM, SIGINT};
    static inline std::atomic<int> g_pipe{-1};

    static void OnSignal(int signal) {
        const int saved = errno;
        const unsigned char byte = static_cast<unsigned char>(signal);
        if (const int fd = g_pipe.load(); fd >= 0) {
            const ssize_t written = write(fd, &byte, 1);
            (void)written;
        }
        errno = saved;
    }
    static void Wait(int fd) {
        unsigned char signal = 0;
        for (;;) {
            const ssize_t n = read(fd, &signal, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n != 1 || signal == 0) return;
            break;
        }
        SystemLog(LOG_ERR, std::string("The scheduled run was stopped by ") +
                               (signal == SIGTERM ? "SIGTERM" : "SIGINT") +
                               " before its tasks ended; what it had staged for a publish is removed.");
        CStagingFolder::RemoveAllForStop();
        _exit(128 + signal);
    }

    int m_pipe[2] = {-1, -1};
    std::thread m_thread;
    struct sigaction m_previous[2]{};
};

}  // namespace

int RunScheduledTasks() {
    COptions::CheckConfigVersion();
    // Read only: an unattended run never writes the user's program options back.
    GetGlobalOptions().LoadFromRegistry();
    // Someone who started the run by hand, or keeps its output in a file, reads its errors
    // there too, the run lock's among them; under the service standard error is a pipe the
    // journal already takes.
    struct stat err {};
    if (isatty(STDERR_FILENO) || (fstat(STDERR_FILENO, &err) == 0 && S_ISREG(err.st_mode)))
        EchoToStandardError("pernoly");
    CRunLock lock;
    if (!lock.TryAcquire()) {
        // None of the tasks ran: whoever started this run learns that it did not do its job.
        const int why = errno;
        if (why == EWOULDBLOCK)
            SystemLog(LOG_ERR, "Another scheduled run holds the run lock " + CRunLock::Path() +
                                   "; this run ends without running its tasks.");
        else
            SystemLog(LOG_ERR, "The run lock " + CRunLock::Path() + " cannot be opened (" + SystemErrorText(why) +
                                   "); this run ends without running its tasks.");
        return 1;
    }
    CRunStopSignals stopSignals;
    CMessageLoop& loop = CMessageLoop::Current();
    bool done = false;
    int failed = 0;
    {
        CScheduleRunner runner(true, loop);
        SetMainWindow(runner.Handle());
        runner.SetCloseHandler([&] { done = true; });
        runner.Create();
        while (!done) loop.RunUntil([&] { return done; }, 60000);
        SetMainWindow(kNoTarget);
        failed = runner.FailedTasks();
    }
    if (failed == 0) return 0;
    SystemLog(LOG_ERR, "The scheduled run ended with " + IntToString(failed) + (failed == 1 ? " task" : " tasks") +
                           " failed.");
    return 1;
}

}  // namespace pernoly
