/*
 * Checks how CBotService installs and removes its systemd unit, what the unit text holds, and how
 * CBotServiceController turns systemctl's answer into a state number. The fixture points the
 * service at temporary folders and gives it a runner that records each command instead of running
 * it. Tests then compare the recorded commands, the log events and the files left on disk. The
 * recorded lists only grow, so a test clears them before the next step it wants to judge alone.
 * Cases that need root skip themselves without it.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/MessageBox.h"
#include "scheduler/BotService.h"
#include "scheduler/BotServiceController.h"
#include "tests/scheduler/SchedulerTestSupport.h"

using namespace pernoly;

namespace {

// Installation against folders the test names, with systemctl and adduser faked.
class ServiceInstallTest : public ::testing::Test {
protected:
    ServiceInstallTest() : service("Pernoly") {
        ServiceSetup setup;
        setup.unitDir = units.Path();
        setup.account = "daemon";  // an account every Debian system has
        setup.executable = PERNOLY_EXE;
        // Stands in for running a command: the arguments are joined with blanks, so
        // {"/usr/bin/systemctl", "daemon-reload"} is recorded as "/usr/bin/systemctl
        // daemon-reload". The output names the program, which lets a test recognise it again in
        // LastError().
        setup.runner = [this](const std::vector<std::string>& argv, std::string& output) {
            std::string call;
            for (const auto& a : argv) call += (call.empty() ? "" : " ") + a;
            calls.push_back(call);
            output = "fake " + argv[0];
            // With `failing` empty every command succeeds; otherwise one whose text contains it
            // answers 1. "enable" does not match a "disable" command, so the two can be made to
            // fail separately.
            return failing.empty() || call.find(failing) == std::string::npos ? 0 : 1;
        };
        service.SetSetup(setup);
        SetLogSink([this](int, const std::string& text) {
            if (text.rfind("[", 0) != 0) events.push_back(text);  // not the debug trace
        });
        // Nothing here creates this subfolder, so the mode and owner a test finds on it come from
        // InstallService. The hive folder and the environment variable must both move to it, as
        // MachineStore has set them to its parent; its destructor resets both.
        machine = store.root.File("lib");
        CRegistryStore::SetHiveFolder(RegistryRoot::LocalMachine, machine);
        setenv("PERNOLY_MACHINE_DIR", machine.c_str(), 1);
    }
    // The sink captures this fixture, so it is taken away before the members it writes to are
    // destroyed.
    ~ServiceInstallTest() override { SetLogSink(nullptr); }
    std::string Unit() const { return units.File("pernoly.service"); }

    test::MachineStore store;
    test::TempDir units;
    std::string machine;
    CBotService service;
    std::vector<std::string> calls, events;
    std::string failing;
};

// When the file is missing the result stays all zero, which also reads as owner root; the mode
// checks are what reveal a missing file.
struct stat StatOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

}  // namespace

TEST_F(ServiceInstallTest, InstallAndRemoveAsRoot) {
    if (geteuid() != 0) GTEST_SKIP() << "installation needs root";
    const struct passwd* pw = getpwnam("daemon");
    const struct group* gr = getgrnam("daemon");
    ASSERT_TRUE(pw && gr);
    ASSERT_TRUE(service.InstallService()) << service.LastError();
    EXPECT_EQ(calls, (std::vector<std::string>{"/usr/bin/systemctl daemon-reload",
                                               "/usr/bin/systemctl enable pernoly.service"}));
    EXPECT_EQ(events, (std::vector<std::string>{"The Pernoly service was installed"}));
    struct stat root = StatOf(machine), key = StatOf(machine + "/secret.key"), unit = StatOf(Unit());
    // The mask drops the file type and keeps the permission and special bits. The leading 2 is
    // set-group-ID, by which files made in the folder take its group.
    EXPECT_EQ(root.st_mode & 07777, 02770u);
    EXPECT_EQ(root.st_uid, pw->pw_uid);
    EXPECT_EQ(root.st_gid, gr->gr_gid);
    // The key belongs to root and the account's group may only read it, so the service can open
    // the key but not write to it.
    EXPECT_EQ(key.st_mode & 07777, 0640u);
    EXPECT_EQ(key.st_uid, 0u);
    EXPECT_EQ(key.st_gid, gr->gr_gid);
    EXPECT_EQ(key.st_size, 32);
    EXPECT_EQ(unit.st_mode & 07777, 0644u);
    const std::string text = test::ReadFile(Unit());
    EXPECT_NE(text.find("ExecStart=" + std::string(PERNOLY_EXE) + " --service\n"), std::string::npos);
    for (const char* line :
         {"Type=notify\n", "User=daemon\n", "Group=daemon\n", "RuntimeDirectory=pernoly\n",
          "KillMode=process\n", "ExecReload=/bin/kill -HUP $MAINPID\n", "WantedBy=multi-user.target\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // Over an existing unit: false and no event; the key is kept.
    const std::string keyBytes = test::ReadFile(machine + "/secret.key");
    calls.clear();
    events.clear();
    EXPECT_FALSE(service.InstallService());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(test::ReadFile(machine + "/secret.key"), keyBytes);

    // A failed stop keeps the unit and says so; then a removal that works.
    failing = "disable";
    // The failing command is the "disable --now" one, the first that a removal runs. Unlike a
    // failed installation, a failed removal does log an event.
    EXPECT_FALSE(service.RemoveService());
    EXPECT_EQ(service.LastError(), "systemctl: fake /usr/bin/systemctl");
    EXPECT_EQ(events, (std::vector<std::string>{"The Pernoly service could not be removed"}));
    failing.clear();
    calls.clear();
    events.clear();
    EXPECT_TRUE(service.RemoveService());
    EXPECT_EQ(calls, (std::vector<std::string>{"/usr/bin/systemctl disable --now pernoly.service",
                                               "/usr/bin/systemctl daemon-reload"}));
    EXPECT_EQ(events, (std::vector<std::string>{"The Pernoly service was removed"}));
    EXPECT_FALSE((access(Unit().c_str(), F_OK) == 0));
    events.clear();
    EXPECT_FALSE(service.RemoveService());  // not installed: nothing logged
    EXPECT_TRUE(events.empty());
}

TEST_F(ServiceInstallTest, AMissingAccountIsMadeAndAFailedEnableLeavesNoUnit) {
    if (geteuid() != 0) GTEST_SKIP() << "installation needs root";
    // Starting from the current setup keeps the temporary unit folder and the recording runner;
    // only the account changes.
    ServiceSetup setup = service.Setup();
    setup.account = "pernoly-test-missing";
    service.SetSetup(setup);
    EXPECT_FALSE(service.InstallService());  // the fake adduser makes nobody
    // The fake adduser answers 0, so the failure comes from the account still being absent, not
    // from the exit status. A single call shows that systemctl was never reached.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "/usr/sbin/adduser --system --group --home " + machine + " pernoly-test-missing");
    EXPECT_NE(service.LastError().find("could not be made"), std::string::npos);

    setup.account = "daemon";
    service.SetSetup(setup);
    // Only the enable command fails; daemon-reload does not contain the word and still succeeds.
    failing = "enable";
    calls.clear();
    EXPECT_FALSE(service.InstallService());
    EXPECT_EQ(service.LastError(), "systemctl: fake /usr/bin/systemctl");
    EXPECT_FALSE((access(Unit().c_str(), F_OK) == 0));
    EXPECT_TRUE(events.empty());
}

TEST_F(ServiceInstallTest, OnlyRootInstalls) {
    // The checks run inside the callback and come back as a number: 10 for the installation, 11
    // for the removal, 12 for a command, event or unit left behind.
    int rc = test::RunAsUnprivileged(test::SharedTestGroup(), [&] {
        if (service.InstallService() || service.LastError() != "Only root can install the service") return 10;
        if (service.RemoveService()) return 11;
        return calls.empty() && events.empty() && !(access(Unit().c_str(), F_OK) == 0) ? 0 : 12;
    });
    EXPECT_EQ(rc, 0);
}

TEST(ServiceSetupTest, TheUnitNamesTheRunningProgram) {
    // Here the running program is the test itself, which no build ever installs.
    char self[4096] = {};
    // readlink adds no terminator; reading one byte less than the zeroed buffer holds leaves one
    // in place.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    EXPECT_EQ(DefaultServiceSetup().executable, self);
}

TEST_F(ServiceInstallTest, SystemdAcceptsTheUnit) {
    // systemd-analyze verify needs no running systemd; it checks that ExecStart exists.
    test::WriteFile(units.File("pernoly.service"), ServiceUnitText(PERNOLY_EXE, "root"));
    std::string output;
    // This runs the real tool rather than the fixture's fake, and its output is shown if it
    // rejects the unit.
    int rc =
        RunCommand({"/usr/bin/systemd-analyze", "verify", "--man=no", units.File("pernoly.service")}, output);
    EXPECT_EQ(rc, 0) << output;
    // A path with a blank is quoted; specifiers and variables in it are escaped.
    EXPECT_NE(ServiceUnitText("/opt/My Apps/p%n$x", "pernoly")
                  .find("ExecStart=\"/opt/My Apps/p%%n$$x\" --service\n"),
              std::string::npos);
}

// A unit that is not found also reports ActiveState=inactive, so LoadState has to decide first:
// the answer is -1, not the 1 of a loaded, inactive unit. A command that fails gives -1 too.
TEST(ServiceControllerTest, StateFromSystemd) {
    struct Case {
        const char* output;
        int status;
        int state;
    } cases[] = {
        {"LoadState=loaded\nActiveState=inactive\n", 0, 1},
        {"LoadState=loaded\nActiveState=failed\n", 0, 1},
        {"LoadState=loaded\nActiveState=activating\n", 0, 2},
        {"LoadState=loaded\nActiveState=deactivating\n", 0, 3},
        {"LoadState=loaded\nActiveState=active\n", 0, 4},
        {"LoadState=loaded\nActiveState=reloading\n", 0, 4},
        {"LoadState=not-found\nActiveState=inactive\n", 0, -1},
        {"", 1, -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        int state = CBotServiceController::GetServiceState(
            [&](const std::vector<std::string>& argv, std::string& out) {
                // Keeping the arguments lets the test check the exact query as well as the reading
                // of its answer.
                asked = argv;
                out = c.output;
                return c.status;
            });
        EXPECT_EQ(state, c.state) << c.output;
        EXPECT_EQ(asked, (std::vector<std::string>{"/usr/bin/systemctl", "show", "-p", "LoadState", "-p",
                                                   "ActiveState", "pernoly.service"}));
    }
}
