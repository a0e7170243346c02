// pernoly: decides the run mode before anything else starts.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/RunState.h"
#include "platform/Shell.h"

using namespace pernoly;

namespace {

bool IsScheduledCommandLine(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "-scheduled") == 0) return true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (*a == '-' || *a == '/') ++a;
        if (strcasecmp(a, "scheduled") == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    RunState().programFolder = GetProgramFolder();
    RunState().settingsFile = RunState().programFolder + "/pernoly.ini";
    static CSyslogEventWriter eventLog;
    RunState().service = &eventLog;
    if (IsScheduledCommandLine(argc, argv)) RunState().scheduledRun = 1;

    uint16_t major = 0, minor = 0, build = 0;
    GetModuleVersion(nullptr, &major, &minor, &build, nullptr);
    std::printf("Pernoly %u.%u.%u\n", major, minor, build);
    std::printf("Program folder: %s\n", RunState().programFolder.c_str());
    std::printf("Run mode: %s\n", RunState().scheduledRun ? "scheduled" : "desktop");
    std::printf("The crawl, the site database and the outputs are being built; this build offers the\n"
                "platform layer (registry store, ini files, secrets, message boxes, notify targets).\n");
    return 0;
}
