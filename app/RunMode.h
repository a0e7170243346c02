// The run mode, decided in main() before any GUI library is touched.
#pragma once

namespace pernoly {

enum class RunMode { Service, Scheduled, Desktop };

// The scheduled-run command line: one argument exactly "-scheduled" (letter case counts).
bool IsScheduledCommandLine(int argc, char** argv);
// "--service" (the systemd unit's command line) is the service, the scheduled command line a
// scheduled run, anything else the desktop program.
RunMode ChooseRunMode(int argc, char** argv);

}  // namespace pernoly
