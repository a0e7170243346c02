// pernoly: decides the run mode before anything else starts.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/TavrellApp.h"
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
    RunState().longVersion = CTavrellApp::BuildVersionStrings(126);
    RunState().shortVersion = CTavrellApp::BuildVersionStrings(127);
    RunState().programFolder = GetProgramFolder();
    RunState().settingsFile = RunState().programFolder + "/pernoly.ini";
    static CSyslogEventWriter eventLog;
    RunState().service = &eventLog;
    if (IsScheduledCommandLine(argc, argv)) RunState().scheduledRun = 1;

    std::printf("%s\n", RunState().longVersion.c_str());
    std::printf("Program folder: %s\n", RunState().programFolder.c_str());
    std::printf("Run mode: %s\n", RunState().scheduledRun ? "scheduled" : "desktop");
    std::printf("There is no desktop window or schedule in this build; scan_site, beside this program,\n"
                "runs one scan of start URLs into a site document.\n");
    return 0;
}
