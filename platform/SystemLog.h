// The system log's socket (/dev/log), written as syslog(3) writes it (ident "Pernoly", the
// process id, facility user) but never waiting long: syslog(3) blocks every thread that logs for
// as long as the log's reader takes no lines (a journal that stalls on a busy machine), a
// service that holds SIGTERM for its signalfd included. A line waits a moment at most; while the
// log takes none, further lines are dropped at once until it takes one again.
#pragma once

#include <string>

namespace pernoly {

void WriteSystemLog(int priority, const std::string& text);

}  // namespace pernoly
