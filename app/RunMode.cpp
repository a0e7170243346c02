#include "app/RunMode.h"

#include <cstring>

namespace pernoly {

bool IsScheduledCommandLine(int argc, char** argv) {
    // Exact, letter case included; only "-" marks a flag, since "/scheduled" is a path.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-scheduled") == 0) return true;
    return false;
}

RunMode ChooseRunMode(int argc, char** argv) {
    // An explicit argument: testing "installed and start-pending" raced with a desktop start.
    if (argc == 2 && std::strcmp(argv[1], "--service") == 0) return RunMode::Service;
    if (IsScheduledCommandLine(argc, argv)) return RunMode::Scheduled;
    return RunMode::Desktop;
}

}  // namespace pernoly
