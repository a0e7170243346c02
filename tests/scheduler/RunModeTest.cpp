// The built program's run-mode choice, with no display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "app/RunMode.h"
#include "tests/scheduler/SchedulerTestSupport.h"

using namespace pernoly;

namespace {

// Runs the program with the arguments (as an unprivileged user when asked); its output.
std::string RunProgram(const std::vector<std::string>& args, bool unprivileged = false,
                       const std::string& program = PERNOLY_EXE) {
    int out[2];
    if (pipe(out) != 0) return {};
    auto exec = [&] {
        dup2(out[1], 1);
        close(out[0]);
        unsetenv("DISPLAY");
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        return 127;
    };
    pid_t pid = -1;
    if (unprivileged) {
        pid = fork();
        if (pid == 0) _exit(test::RunAsUnprivileged(test::SharedTestGroup(), exec));
    } else {
        pid = fork();
        if (pid == 0) _exit(exec());
    }
    close(out[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return text;
}

}  // namespace

TEST(RunModeTest, ChoiceFromTheCommandLine) {
    struct Case {
        std::vector<const char*> args;
        RunMode mode;
    } cases[] = {
        {{"--service"}, RunMode::Service},
        {{"-scheduled"}, RunMode::Scheduled},
        {{"/data/site.qdb", "-scheduled"}, RunMode::Scheduled},
        {{"/scheduled"}, RunMode::Desktop},
        {{"-Scheduled"}, RunMode::Desktop},
        {{"scheduled"}, RunMode::Desktop},
        {{}, RunMode::Desktop},
        {{"/data/site.qdb"}, RunMode::Desktop},
        {{"--service", "-x"}, RunMode::Desktop},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("pernoly")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        EXPECT_EQ(ChooseRunMode(static_cast<int>(argv.size()) - 1, argv.data()), c.mode) << argv.size();
    }
}

TEST(RunModeTest, EachBranchAndTheKeyInUse) {
    test::MachineStore store;
    ASSERT_EQ(chmod(store.root.Path().c_str(), 0755), 0);
    struct Case {
        std::vector<std::string> args;
        const char* mode;
    } cases[] = {
        {{"-scheduled"}, "Run mode: scheduled"},
        {{"/data/site.qdb", "-scheduled"}, "Run mode: scheduled"},
        {{}, "Run mode: desktop"},
    };
    const std::string machineKey = store.root.File("secret.key");
    for (int withKey = 0; withKey < 2; ++withKey) {
        if (withKey) {
            test::WriteFile(machineKey, std::string(32, 'k'));
            ASSERT_EQ(chown(machineKey.c_str(), 0, test::SharedTestGroup()), geteuid() == 0 ? 0 : -1);
            chmod(machineKey.c_str(), 0640);
        }
        for (const Case& c : cases) {
            std::string out = RunProgram(c.args);
            EXPECT_NE(out.find(c.mode), std::string::npos) << out;
            EXPECT_NE(
                out.find(withKey ? "Password key: " + machineKey + " (machine)" : std::string("(user)")),
                std::string::npos)
                << out;
        }
    }
    // A process that cannot read the machine key keeps its own. It runs an installed copy:
    // the build tree may lie in a folder that only its owner can enter.
    if (geteuid() == 0) {
        chmod(machineKey.c_str(), 0600);
        test::TempDir installed;
        const std::string program = test::CopyProgram(installed);
        ASSERT_EQ(chmod(installed.Path().c_str(), 0755), 0);
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        std::string out = RunProgram({}, true, program);
        EXPECT_NE(out.find("Run mode: desktop"), std::string::npos) << out;
        EXPECT_NE(out.find("(user)"), std::string::npos) << out;
    }
}
