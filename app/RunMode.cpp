#include "app/RunMode.h"

#include <strings.h>

#include <cstring>

namespace pernoly {

bool IsScheduledCommandLine(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "-scheduled") == 0) return true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (*a == '-' || *a == '/') ++a;
        if (strcasecmp(a, "scheduled") == 0) return true;
    }
    return false;
}

RunMode ChooseRunMode(int argc, char** argv) {
    // An explicit argument: testing "installed and start-pending" raced with a desktop start.
    if (argc == 2 && std::strcmp(argv[1], "--service") == 0) return RunMode::Service;
    if (IsScheduledCommandLine(argc, argv)) return RunMode::Scheduled;
    return RunMode::Desktop;
}

}  // namespace pernoly
