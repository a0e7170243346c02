// The scheduled run ("pernoly -scheduled"): the schedule's tasks one after another on the core
// message loop, with no window and no GUI library, under the machine's run lock.
#pragma once

namespace pernoly {

// The process's exit code: 0 when the run took place or another run holds the lock (one log
// line says so), whatever became of the single tasks (their failures are in the log).
int RunScheduledTasks();

}  // namespace pernoly
