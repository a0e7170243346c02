// The one executable without a display: the scheduled run and the service take their own
// branches and never touch GTK; the desktop program ends with a clear message.
#include <gtest/gtest.h>

#include "tests/support/Process.h"

namespace pernoly {
namespace {

std::vector<std::string> WithoutDisplay(std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", PERNOLY_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

bool MentionsGtk(const std::string& output) {
    return output.find("Gtk") != std::string::npos || output.find("GTK") != std::string::npos ||
           output.find("cannot open display") != std::string::npos;
}

TEST(RunModesTest, WithoutADisplay) {
    // An empty schedule: the scheduled run logs that there is nothing to run and ends.
    const test::ProcessResult scheduled = test::RunProcess(WithoutDisplay({"-scheduled"}), 120);
    EXPECT_FALSE(scheduled.timedOut);
    EXPECT_EQ(scheduled.exitCode, 0) << scheduled.output;
    EXPECT_FALSE(MentionsGtk(scheduled.output)) << scheduled.output;

    // The service until SIGTERM.
    std::vector<std::string> service = {"/usr/bin/timeout", "--preserve-status", "-s", "TERM", "3"};
    for (const std::string& a : WithoutDisplay({"--service"})) service.push_back(a);
    const test::ProcessResult served = test::RunProcess(service, 120);
    EXPECT_EQ(served.exitCode, 0) << served.output;
    EXPECT_FALSE(MentionsGtk(served.output)) << served.output;

    // The desktop program: a clear message and a failure status, before GTK is touched.
    const test::ProcessResult desktop = test::RunProcess(WithoutDisplay({}), 120);
    EXPECT_NE(desktop.exitCode, 0);
    EXPECT_NE(desktop.output.find("no display"), std::string::npos) << desktop.output;
    EXPECT_FALSE(MentionsGtk(desktop.output)) << desktop.output;
}

}  // namespace
}  // namespace pernoly
