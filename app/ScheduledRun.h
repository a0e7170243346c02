// The scheduled run ("pernoly -scheduled"): the schedule's tasks one after another on the core
// message loop, with no window and no GUI library, under the machine's run lock.
#pragma once

namespace pernoly {

// The process's exit code: 0 when every task ran or another run holds the lock (one log line
// says so), 1 when a task failed (each failure is in the log, and on standard error when that
// is a terminal or a file).
int RunScheduledTasks();

}  // namespace pernoly
