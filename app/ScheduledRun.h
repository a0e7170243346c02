// The scheduled run ("pernoly -scheduled"): the schedule's tasks one after another on the core
// message loop, with no window and no GUI library, under the machine's run lock.
#pragma once

namespace pernoly {

// The process's exit code: 0 when every task ran, 1 when a task's scan or publishing failed or
// another run holds the lock, so that none ran (each failure is in the log, and on standard
// error when that is a terminal or a file).
int RunScheduledTasks();

}  // namespace pernoly
