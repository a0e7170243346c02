/*
 * Checks when a schedule reports itself due, by driving a hand-set clock in Berlin time past
 * chosen moments and reading back what the schedule decided. A test sets the kind of run, the
 * interval and the start time, seeds NextTime, moves the clock and then calls IsTimeToRun. That
 * call is more than a query: it also moves NextTime on or disarms the schedule, so the state is
 * read after it. The start-up run and the scanning flag live outside the schedule object, so tests
 * that change them put them back.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/RunState.h"
#include "scheduler/ScheduledOption.h"
#include "tests/scheduler/SchedulerTestSupport.h"

using namespace pernoly;
using test::Local;
using test::LocalText;

namespace {

// Begins each test with one task and run mode 1, because a schedule with no task or with mode 0 is
// never enabled.
class ScheduleTimeTest : public ::testing::Test {
protected:
    ScheduleTimeTest() : clock(Local(2026, 3, 15, 0, 0)) {
        schedule.AddTask(test::MakeTask("/data/site.qdb"));
        schedule.SetRunMode(1);
    }
    // Daily, weekly ... at the given 24-hour start time.
    void StartAt(int hour24, int minute) {
        // The flag is 1 from noon onwards, despite its name. Hour 0 becomes 12 with flag 0, hour
        // 13 becomes 1 with flag 1.
        schedule.SetStartAm(hour24 >= 12 ? 1 : 0);
        int h12 = hour24 % 12;
        schedule.SetStartHour(h12 == 0 ? 12 : h12);
        schedule.SetStartMinute(minute);
    }
    // Polls every 10 s with up to 9 s lateness from..to; the local times of the runs.
    std::vector<std::string> Poll(PlatformTime from, PlatformTime to, unsigned seed = 1) {
        // The fixed seed makes the lateness, and so any failure, repeatable.
        std::mt19937 random(seed);
        std::vector<std::string> runs;
        for (PlatformTime tick = from; tick < to; tick += 10) {
            clock.Set(tick + static_cast<PlatformTime>(random() % 10));
            // A due answer also moves NextTime on, so the later polls within the same minute add
            // no second entry.
            if (schedule.IsRunEnabled() && schedule.IsTimeToRun())
                runs.push_back(LocalText(clock.Now()).substr(0, 16));
        }
        return runs;
    }

    // Must stay above clock: members are built in declaration order, and the constructor calls
    // Local to set the clock.
    test::BerlinTime zone;
    test::ManualClock clock;
    CScheduledOption schedule;
};

// Counts the live countdowns through a counter owned by the test, which must outlive them.
struct FakeCountdown : IStartRunCountdown {
    explicit FakeCountdown(int* alive) : alive(alive) { ++*alive; }
    ~FakeCountdown() override { --*alive; }
    int* alive;
};

}  // namespace

TEST_F(ScheduleTimeTest, DerivedStartHourAndWeekday) {
    struct {
        int hour, am, hour24;
    } hours[] = {{12, 0, 0}, {12, 1, 12}, {1, 1, 13}, {1, 0, 1}, {11, 1, 23}};
    for (const auto& c : hours) {
        schedule.SetStartHour(c.hour);
        schedule.SetStartAm(c.am);
        EXPECT_EQ(schedule.GetStartHour24(), c.hour24) << c.hour << " " << c.am;
    }
    struct {
        int day, dow;
    } days[] = {{6, 1}, {0, 2}, {5, 7}};
    // Days count from Monday as 0, weekdays from Sunday as 1: day 6 gives 1, day 0 gives 2, day 5
    // gives 7.
    for (const auto& c : days) {
        schedule.SetStartDay(c.day);
        EXPECT_EQ(schedule.GetStartDayOfWeek(), c.dow);
    }
}

TEST_F(ScheduleTimeTest, EachKindOfDueTest) {
    struct Case {
        const char* name;
        int run, every, startDay;
        int hour, minute;
        // kInvalidTime as next stands for a weekly schedule that has no next time yet.
        PlatformTime next, now;
        bool due;
        // Expected even when the run is not due: a daily run polled 65 s late is skipped, yet
        // moves on to the next day.
        PlatformTime nextAfter;
        int runModeAfter;
    } cases[] = {
        {"daily, due within the minute", 4, 1, 0, 3, 0, Local(2026, 3, 15, 3, 0),
         Local(2026, 3, 15, 3, 0, 59), true, Local(2026, 3, 16, 3, 0), 1},
        {"daily, a minute late is skipped", 4, 1, 0, 3, 0, Local(2026, 3, 15, 3, 0),
         Local(2026, 3, 15, 3, 1, 5), false, Local(2026, 3, 16, 3, 0), 1},
        {"daily, before its time", 4, 1, 0, 3, 0, Local(2026, 3, 15, 3, 0), Local(2026, 3, 15, 2, 59, 59),
         false, Local(2026, 3, 15, 3, 0), 1},
        {"every 30 hours moves 1 day 6 hours", 3, 30, 0, 3, 0, Local(2026, 3, 15, 3, 0),
         Local(2026, 3, 15, 3, 0, 9), true, Local(2026, 3, 16, 9, 0), 1},
        {"every 3 days", 4, 3, 0, 3, 0, Local(2026, 3, 15, 3, 0), Local(2026, 3, 15, 3, 0, 1), true,
         Local(2026, 3, 18, 3, 0), 1},
        {"once, due, disarms", 2, 1, 0, 3, 0, Local(2026, 3, 15, 3, 0), Local(2026, 3, 15, 3, 0, 30), true,
         Local(2026, 3, 15, 3, 0), 0},
        {"once, missed, disarms", 2, 1, 0, 3, 0, Local(2026, 3, 15, 3, 0), Local(2026, 3, 15, 4, 0), false,
         Local(2026, 3, 15, 3, 0), 0},
        // 2026-03-15 is a Sunday; StartDay 0 is Monday.
        {"weekly, another weekday keeps NextTime", 5, 1, 0, 9, 0, Local(2026, 3, 9, 9, 0),
         Local(2026, 3, 15, 9, 0, 5), false, Local(2026, 3, 9, 9, 0), 1},
        {"weekly, first day at its start time", 5, 1, 0, 9, 0, kInvalidTime, Local(2026, 3, 16, 9, 0, 20),
         true, Local(2026, 3, 23, 9, 0), 1},
        {"weekly, first day after its start time", 5, 2, 0, 9, 0, kInvalidTime, Local(2026, 3, 16, 10, 0),
         false, Local(2026, 3, 30, 9, 0), 1},
        {"weekly, missed weeks are skipped", 5, 1, 0, 9, 0, Local(2026, 3, 2, 9, 0),
         Local(2026, 3, 16, 9, 0, 30), true, Local(2026, 3, 23, 9, 0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        schedule.SetRun(c.run);
        // The interval goes into all three fields, so whichever one the kind of run uses holds
        // this case's value and none is left from the case before.
        schedule.SetAtDay(c.every);
        schedule.SetAtHour(c.every);
        schedule.SetAtWeek(c.every);
        schedule.SetStartDay(c.startDay);
        StartAt(c.hour, c.minute);
        // Arms the schedule again, since the "once" cases leave the mode at 0 and the next case
        // would fail the enabled check.
        schedule.SetRunMode(1);
        schedule.SetNextTime(c.next);
        clock.Set(c.now);
        ASSERT_TRUE(schedule.IsRunEnabled());
        // Has to come before the two checks below, which read what this call changed.
        EXPECT_EQ(schedule.IsTimeToRun(), c.due);
        EXPECT_EQ(LocalText(schedule.GetNextTime()), LocalText(c.nextAfter));
        EXPECT_EQ(schedule.GetRunMode(), c.runModeAfter);
    }
}

TEST_F(ScheduleTimeTest, StartUpRunWalksThroughTheCountdown) {
    int alive = 0;
    SetStartRunCountdownFactory([&] { return std::make_unique<FakeCountdown>(&alive); });
    schedule.SetRun(1);
    EXPECT_EQ(GetStartupRunState(), kStartupRunNone);
    EXPECT_FALSE(schedule.IsTimeToRun());
    EXPECT_EQ(alive, 1);
    EXPECT_FALSE(schedule.IsTimeToRun());  // one countdown only
    EXPECT_EQ(alive, 1);
    SetStartupRunState(kStartupRunGo);
    // Takes the only task, so HasMoreTasks below holds only if the due run put the cursor back.
    schedule.GetNextTask();
    EXPECT_TRUE(schedule.IsTimeToRun());
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(GetStartupRunState(), kStartupRunDone);
    EXPECT_EQ(schedule.GetRunAtStartDone(), 1);
    EXPECT_TRUE(schedule.HasMoreTasks());  // the cursor is back on the first task
    EXPECT_FALSE(schedule.IsRunEnabled());
    EXPECT_FALSE(schedule.IsTimeToRun());
    // The factory holds a reference to the local alive, so it must be gone before the test
    // returns.
    SetStartRunCountdownFactory(nullptr);
    SetStartupRunState(kStartupRunNone);
}

// Breaks one condition at a time and restores it before the next, so each refusal has a single
// cause.
TEST_F(ScheduleTimeTest, EnabledOnlyWhenArmedIdleAndWithTasks) {
    schedule.SetRun(4);
    EXPECT_TRUE(schedule.IsRunEnabled());
    schedule.SetTaskRunning(true);
    EXPECT_FALSE(schedule.IsRunEnabled());
    schedule.SetTaskRunning(false);
    RunState().scanning = 1;
    EXPECT_FALSE(schedule.IsRunEnabled());
    RunState().scanning = 0;
    schedule.SetRunMode(0);
    EXPECT_FALSE(schedule.IsRunEnabled());
    schedule.SetRunMode(1);
    schedule.SetRun(0);
    EXPECT_FALSE(schedule.IsRunEnabled());

    schedule.SetRun(4);
    schedule.RemoveAllTasks();
    EXPECT_FALSE(schedule.IsRunEnabled());
    EXPECT_FALSE(schedule.IsTimeToRun());  // an empty list is never due
    EXPECT_FALSE(schedule.CheckTaskList());
    EXPECT_EQ(schedule.GetRun(), 0);
}

TEST_F(ScheduleTimeTest, FirstRunTime) {
    StartAt(3, 0);
    schedule.SetRun(4);
    // At 02:00 the 03:00 start is still ahead, so the first run is the same day. At exactly 03:00,
    // below, it already counts as passed.
    clock.Set(Local(2026, 3, 15, 2, 0));
    EXPECT_EQ(LocalText(schedule.GetFirstRunTime()), LocalText(Local(2026, 3, 15, 3, 0)));
    clock.Set(Local(2026, 3, 28, 3, 0));  // the day before summer time: still 03:00 the next day
    EXPECT_EQ(LocalText(schedule.GetFirstRunTime()), LocalText(Local(2026, 3, 29, 3, 0)));
    // Weekly schedules get no first time here; their first due check works it out from
    // kInvalidTime.
    schedule.SetRun(5);
    EXPECT_EQ(schedule.GetFirstRunTime(), kInvalidTime);
}

TEST_F(ScheduleTimeTest, ThirtyDailyRunsAtTheirMinuteAcrossSummerTime) {
    StartAt(3, 0);
    schedule.SetRun(4);
    schedule.SetNextTime(schedule.GetFirstRunTime());
    std::vector<std::string> runs = Poll(Local(2026, 3, 15, 0, 0), Local(2026, 4, 14, 0, 0));
    // 15 to 31 March gives 17 runs and 1 to 13 April gives 13. The end of the range is midnight on
    // 14 April, before that day's run.
    ASSERT_EQ(runs.size(), 30u);
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].substr(11), "03:00") << runs[i];
    EXPECT_EQ(runs.front().substr(0, 10), "2026-03-15");
    // Index 14 is 15 + 14 = 29 March, the day the clocks go forward.
    EXPECT_EQ(runs[14].substr(0, 10), "2026-03-29");
    EXPECT_EQ(runs.back().substr(0, 10), "2026-04-13");
}

TEST_F(ScheduleTimeTest, DaylightSavingEdges) {
    StartAt(2, 30);
    schedule.SetRun(4);
    // The missing 02:30 of the spring change runs at 03:30 CEST; the day after at 02:30 again.
    schedule.SetNextTime(Local(2026, 3, 28, 2, 30));
    EXPECT_EQ(Poll(Local(2026, 3, 28, 0, 0), Local(2026, 3, 31, 0, 0)),
              (std::vector<std::string>{"2026-03-28 02:30", "2026-03-29 03:30", "2026-03-30 02:30"}));
    // The autumn change has two 02:30s; the run comes once.
    schedule.SetNextTime(Local(2026, 10, 24, 2, 30));
    // The polls pass both 02:30s, an hour apart. By the second one NextTime already stands at the
    // 26th.
    std::vector<std::string> autumn = Poll(Local(2026, 10, 24, 0, 0), Local(2026, 10, 27, 0, 0));
    EXPECT_EQ(autumn, (std::vector<std::string>{"2026-10-24 02:30", "2026-10-25 02:30", "2026-10-26 02:30"}));

    // A NextTime two days old gives the schedule's minute, not the minute of the first poll.
    schedule.SetNextTime(Local(2026, 11, 1, 2, 30));
    clock.Set(Local(2026, 11, 3, 10, 17, 4));
    // Too late to run, but this call is what moves NextTime to the first 02:30 after the clock, on
    // 4 November.
    EXPECT_FALSE(schedule.IsTimeToRun());
    EXPECT_EQ(LocalText(schedule.GetNextTime()), LocalText(Local(2026, 11, 4, 2, 30)));
}
