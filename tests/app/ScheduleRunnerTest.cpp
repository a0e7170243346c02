// The task runner with fake documents, a pinned clock and a scripted dial-up check.
#include "app/ScheduleRunner.h"

#include <gtest/gtest.h>

#include "app/TavrellDoc.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "scheduler/RunLock.h"
#include "scheduler/ScheduledTask.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/scheduler/SchedulerTestSupport.h"

namespace pernoly {
namespace {

// Counts the documents alive, so a leak or an overlap shows.
struct CountedDoc : CTavrellDoc {
    static inline int alive = 0;
    CountedDoc() { ++alive; }
    ~CountedDoc() override { --alive; }
};

struct RunnerFixture {
    explicit RunnerFixture(bool scheduled, std::vector<std::string> files) : runner(scheduled) {
        runner.SetLoadSchedule(false);
        for (const auto& f : files) runner.Schedule().AddTask(test::MakeTask(f));
        runner.SetDocumentFactory([] { return std::make_unique<CountedDoc>(); });
        runner.SetTaskOpener([this](CTavrellDoc&, CScheduledTask* task) {
            opened.push_back(task->GetFile());
            aliveAtOpen.push_back(CountedDoc::alive);
            if (opened.back() == "fail") return false;
            // The task's scan ends at once: the document asks for the next task.
            PostNotify(GetMainWindow(), WM_RUN_SCHEDULED_TASK, 0, 0);
            return true;
        });
        runner.SetDialupCheck([] { return false; }, [this] { return dialupUp; });
        runner.SetServiceRunning([this] { return serviceRunning; });
        runner.SetCloseHandler([this] { closed = true; });
        SetMainWindow(runner.Handle());
        SetLogSink([this](int, const std::string& text) { log.push_back(text); });
    }
    ~RunnerFixture() {
        SetMainWindow(kNoTarget);
        SetLogSink(nullptr);
    }
    void Pump() { CMessageLoop::Current().RunUntil([] { return false; }, 300); }

    test::MachineStore store;
    test::ScriptedBoxes boxes;
    CScheduleRunner runner;
    std::vector<std::string> opened, log;
    std::vector<int> aliveAtOpen;
    bool dialupUp = false;
    bool serviceRunning = false;
    bool closed = false;
};

TEST(ScheduleRunnerTest, AScheduledRunTakesEachTaskInTurnAndEndsItsLoop) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> opened;
        const char* logged;  // a line that must be in the log or a box, or null
    } cases[] = {
        {{"a", "b", "c"}, {"a", "b", "c"}, nullptr},
        {{"a", "fail", "c"}, {"a", "fail", "c"}, "Scheduled task 2 failed"},
        {{}, {}, "There is no scheduled task to run."},
    };
    for (const Case& c : cases) {
        RunnerFixture f(true, c.files);
        f.runner.Schedule().SetDialup(1);
        f.runner.Create();
        EXPECT_EQ(f.runner.Schedule().GetDialup(), 0) << "no dial-up provider: the need is cleared";
        f.Pump();
        EXPECT_EQ(f.opened, c.opened);
        for (int n : f.aliveAtOpen) EXPECT_EQ(n, 1) << "the previous task's document is gone first";
        EXPECT_EQ(CountedDoc::alive, 0);
        EXPECT_EQ(f.runner.Document(), nullptr);
        EXPECT_TRUE(f.closed);
        if (c.logged) {
            bool seen = f.boxes.Saw(c.logged);
            for (const auto& line : f.log) seen = seen || line.find(c.logged) != std::string::npos;
            EXPECT_TRUE(seen) << c.logged;
        }
    }
}

TEST(ScheduleRunnerTest, TheDesktopPollStartsOnlyWhatIsDue) {
    test::ManualClock clock(1'900'000'000);
    struct Case {
        const char* name;
        int dialup;
        bool dialupUp;
        int runMode;
        int exitAfter;
        int run;              // 2 once at NextTime, 3 hourly
        int service;          // the service is to run the timed schedules
        bool serviceRunning;
        bool lockHeld;        // another process's run holds the machine's run lock
        bool runs;
    } cases[] = {
        {"due, a dial-up link needed and none up", 1, false, 1, 0, 2, 0, false, false, false},
        {"run not enabled", 0, false, 0, 0, 2, 0, false, false, false},
        {"due", 0, false, 1, 0, 2, 0, false, false, true},
        {"due with a dial-up link up, then Exit", 1, true, 1, 1, 2, 0, false, false, true},
        {"timed, the service runs it", 0, false, 1, 0, 3, 1, true, false, false},
        {"timed, the service is set but stopped", 0, false, 1, 0, 3, 1, false, false, true},
        {"timed, a running service not set for it", 0, false, 1, 0, 3, 0, true, false, true},
        {"another run holds the lock", 0, false, 1, 0, 2, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunnerFixture f(false, {"a"});
        CRunLock other;
        if (c.lockHeld) {
            // A lock of its own: two opens' flock locks conflict even in one process.
            ASSERT_TRUE(other.TryAcquire());
        }
        f.runner.Create();
        CScheduledOption& s = f.runner.Schedule();
        s.SetRun(c.run);
        s.SetRunMode(c.runMode);
        s.SetNextTime(clock.Now());
        s.SetDialup(c.dialup);
        s.SetExit(c.exitAfter);
        s.SetService(c.service);
        f.dialupUp = c.dialupUp;
        f.serviceRunning = c.serviceRunning;
        f.runner.OnTimer();
        f.Pump();
        EXPECT_EQ(f.opened.size(), c.runs ? 1u : 0u);
        EXPECT_FALSE(s.IsTaskRunning());
        EXPECT_EQ(CountedDoc::alive, 0);
        // The desktop program closes after a run only when Exit is set.
        EXPECT_EQ(f.closed, c.runs && c.exitAfter);
        int lockLines = 0;
        for (const auto& line : f.log) lockLines += line.find("already in progress") != std::string::npos;
        EXPECT_EQ(lockLines, c.lockHeld ? 1 : 0);
        // The run gives the lock back at its end.
        if (c.runs) {
            EXPECT_FALSE(CRunLock::IsHeld());
        }
    }
}

}  // namespace
}  // namespace pernoly
