#include "app/RunMode.h"

#include <cstring>

#include "app/TavrellCmdline.h"

namespace pernoly {

bool IsScheduledCommandLine(int argc, char** argv) {
    CTavrellCmdline cmdline;
    cmdline.Parse(argc, argv);
    return cmdline.scheduled != 0;
}

RunMode ChooseRunMode(int argc, char** argv) {
    // An explicit argument: testing "installed and start-pending" raced with a desktop start.
    if (argc == 2 && std::strcmp(argv[1], "--service") == 0) return RunMode::Service;
    if (IsScheduledCommandLine(argc, argv)) return RunMode::Scheduled;
    return RunMode::Desktop;
}

}  // namespace pernoly
