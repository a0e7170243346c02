// pernoly: decides the run mode before anything else starts.
#include <syslog.h>

#include <cstdio>
#include <string>

#include "Database/OdbcProbe.h"
#include "app/RunMode.h"
#include "app/ScheduledRun.h"
#include "app/TavrellApp.h"
#include "desktop/DesktopMain.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "scheduler/BotService.h"

using namespace pernoly;

int main(int argc, char** argv) {
    RunState().longVersion = CTavrellApp::BuildVersionStrings(126);
    RunState().shortVersion = CTavrellApp::BuildVersionStrings(127);
    RunState().programFolder = GetProgramFolder();
    RunState().settingsFile = RunState().programFolder + "/pernoly.ini";
    static CBotService service(StringOf(61519).c_str());
    RunState().service = &service;
    // The service account and the desktop users of its group seal passwords with one key.
    const bool machineKey = UseMachineSecretKey();

    const RunMode mode = ChooseRunMode(argc, argv);
    if (const std::string refusal = OlderSqliteRefusal(); !refusal.empty()) {
        // Before any window: the service and a scheduled run have none to show it in.
        SystemLog(LOG_ERR, refusal);
        std::fprintf(stderr, "pernoly: %s\n", refusal.c_str());
        return 1;
    }
    if (mode == RunMode::Service) {
        service.StartDispatcher();
        return service.ExitCode();
    }
    if (mode == RunMode::Scheduled) RunState().scheduledRun = 1;

    std::printf("%s\n", RunState().longVersion.c_str());
    std::printf("Program folder: %s\n", RunState().programFolder.c_str());
    std::printf("Run mode: %s\n", RunState().scheduledRun ? "scheduled" : "desktop");
    std::printf("Password key: %s (%s)\n", SecretKeyPath().c_str(), machineKey ? "machine" : "user");
    if (RunState().scheduledRun) {
        std::fflush(stdout);
        return RunScheduledTasks();
    }
    std::fflush(stdout);
    return RunDesktop(argc, argv);
}
