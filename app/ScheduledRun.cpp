#include "app/ScheduledRun.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "app/ScheduleRunner.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "scheduler/RunLock.h"
#include "settings/Options.h"

namespace pernoly {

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
