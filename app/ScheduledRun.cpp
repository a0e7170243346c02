#include "app/ScheduledRun.h"

#include <syslog.h>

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
    CRunLock lock;
    if (!lock.TryAcquire()) {
        SystemLog(LOG_NOTICE, "Another scheduled run holds the run lock " + CRunLock::Path() + "; this run ends.");
        return 0;
    }
    CMessageLoop& loop = CMessageLoop::Current();
    bool done = false;
    {
        CScheduleRunner runner(true, loop);
        SetMainWindow(runner.Handle());
        runner.SetCloseHandler([&] { done = true; });
        runner.Create();
        while (!done) loop.RunUntil([&] { return done; }, 60000);
        SetMainWindow(kNoTarget);
    }
    return 0;
}

}  // namespace pernoly
