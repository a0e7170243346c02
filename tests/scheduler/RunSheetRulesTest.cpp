// The scheduler sheet's rules without windows: task lines and their copies, the start-time
// checks, what OK writes into the schedule, the dial-up entry choice and the countdown.
#include <gtest/gtest.h>

#include "scheduler/RunScheduleValues.h"
#include "scheduler/RunTaskList.h"
#include "scheduler/ScheduledOption.h"
#include "tests/scheduler/SchedulerTestSupport.h"

namespace pernoly {
namespace {

TEST(RunTaskListTest, DataSourceNames) {
    const struct {
        const char* connect;
        const char* shown;
    } cases[] = {
        {"Sales", "Sales"},
        {"DSN=Sales", "DSN=Sales"},
        {"DSN=Sales;UID=u;PWD=p", "Sales"},
        {"DSN=a=b;X=1", "a=b"},
        {"DRIVER={SQLite3};Database=/x.qdb", "{SQLite3}"},
        {";DSN=x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetDataSourceName(c.connect), c.shown) << c.connect;
    EXPECT_EQ(StripOdbcPrefix("ODBC;DSN=Sales"), "DSN=Sales");
    EXPECT_EQ(StripOdbcPrefix("ODBC,DSN=Sales"), "DSN=Sales");
    EXPECT_EQ(StripOdbcPrefix("ODBCDSN=Sales"), "ODBCDSN=Sales");
    EXPECT_EQ(StripOdbcPrefix("odbc;DSN=Sales"), "odbc;DSN=Sales");
}

// Lines sort by text with case ignored; each stays tied to its copy through the item data,
// also after a delete, and OK writes the copies in the order they were added.
TEST(RunTaskListTest, LinesFollowTheirTasksThroughDeletes) {
    CScheduledOption schedule;
    schedule.AddTask(test::MakeTask("/d/zeta.qdb"));
    auto odbc = test::MakeTask("DSN=Beta;UID=u;PWD=p");
    odbc->SetType(2);
    schedule.AddTask(std::move(odbc));
    CRunTaskList list;
    list.Load(schedule);
    ASSERT_TRUE(list.AddFile("/d/Alpha.qdb"));
    ASSERT_TRUE(list.AddFile("/d/gamma.qdb"));

    auto texts = [&] {
        std::vector<std::string> t;
        for (const auto& line : list.Lines()) t.push_back(line.text + "#" + std::to_string(line.item));
        return t;
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{"/d/Alpha.qdb#2", "/d/gamma.qdb#3", "/d/zeta.qdb#0", "Beta#1"}));

    // Already listed: the same path, or a source with the same display text.
    EXPECT_FALSE(list.AddFile("/d/gamma.qdb"));
    EXPECT_FALSE(list.AddOdbc("DSN=Beta;UID=other"));
    EXPECT_TRUE(list.AddFile("/d/GAMMA.qdb"));  // compared exactly
    EXPECT_EQ(list.TaskCount(), 5u);

    list.Select(1);  // gamma
    ASSERT_NE(list.Current(), nullptr);
    list.SetFlag(CRunTaskList::kChannel, true);
    list.Delete(0);  // Alpha, task 2: tasks 3 and 4 become 2 and 3
    EXPECT_EQ(list.Current(), nullptr);
    list.SetFlag(CRunTaskList::kIndex, true);  // no current task: nothing
    EXPECT_EQ(texts(), (std::vector<std::string>{"/d/gamma.qdb#2", "/d/GAMMA.qdb#3", "/d/zeta.qdb#0", "Beta#1"}));
    for (const auto& line : list.Lines())
        EXPECT_EQ(GetDataSourceName(list.Task(static_cast<size_t>(line.item)).GetFile()), line.text);

    list.Store(schedule);
    ASSERT_EQ(schedule.GetTaskCount(), 4);
    const char* order[] = {"/d/zeta.qdb", "DSN=Beta;UID=u;PWD=p", "/d/gamma.qdb", "/d/GAMMA.qdb"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(schedule.GetTask(i)->GetFile(), order[i]);
        EXPECT_EQ(schedule.GetTask(i)->GetIndex(), 0);
    }
    EXPECT_EQ(schedule.GetTask(2)->GetChannel(), 1);
    EXPECT_EQ(schedule.GetTask(1)->GetType(), 2);

    list.Select(0);
    list.DeleteAll();
    EXPECT_EQ(list.Current(), nullptr);
    EXPECT_TRUE(list.Lines().empty());
}

TEST(RunScheduleValuesTest, StartTimeChecks) {
    const struct {
        const char* text;
        const char* hour;    // shown, or null when refused
        const char* minute;  // the same for the minute box
    } cases[] = {
        {"7", "07", "07"}, {" 5 ", "05", "05"}, {"5x", "05", "05"}, {"12", "12", "12"}, {"13", nullptr, "13"},
        {"0", nullptr, "00"}, {"00", nullptr, "00"}, {"x", nullptr, nullptr}, {"", nullptr, nullptr},
        {"59", nullptr, "59"}, {"60", nullptr, nullptr}, {"99999999999", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        std::string shown = "unchanged";
        EXPECT_EQ(CheckStartHour(c.text, shown), c.hour != nullptr) << c.text;
        EXPECT_EQ(shown, c.hour ? c.hour : "unchanged") << c.text;
        shown = "unchanged";
        EXPECT_EQ(CheckStartMinute(c.text, shown), c.minute != nullptr) << c.text;
        EXPECT_EQ(shown, c.minute ? c.minute : "unchanged") << c.text;
    }
}

TEST(RunScheduleValuesTest, OkRefusesAnUncheckedHourAndStoresTheCheckedOne) {
    test::BerlinTime zone;
    test::ManualClock clock(test::Local(2024, 3, 5, 10, 0));
    CScheduledOption schedule;
    CRunScheduleValues values;
    values.Load(schedule);
    EXPECT_EQ(values.hourText, "01");
    EXPECT_EQ(values.minuteText, "00");

    std::string message;
    values.frequency = 2;
    values.hourText = "13";
    EXPECT_EQ(values.Check(message), CRunScheduleValues::kHourField);
    EXPECT_EQ(message, kStartHourMessage);
    values.hourText = "11";
    values.minuteText = "x";
    EXPECT_EQ(values.Check(message), CRunScheduleValues::kMinuteField);
    EXPECT_EQ(message, kStartMinuteMessage);

    // Run Once at 11:05 p.m. arms the schedule again for tonight.
    values.minuteText = "5";
    values.am = 1;
    ASSERT_EQ(values.Check(message), CRunScheduleValues::kNoField);
    EXPECT_EQ(values.minuteText, "05");
    schedule.SetRunAtStartDone(0);
    values.Store(schedule);
    EXPECT_EQ(schedule.GetStartHour(), 11);
    EXPECT_EQ(schedule.GetStartMinute(), 5);
    EXPECT_EQ(schedule.GetRunMode(), 1);
    EXPECT_EQ(schedule.GetRunAtStartDone(), 1);
    EXPECT_EQ(schedule.GetNextTime(), test::Local(2024, 3, 5, 23, 5));

    // A weekly schedule stores the invalid time; off clears the run mode.
    values.frequency = 5;
    values.Store(schedule);
    EXPECT_EQ(schedule.GetNextTime(), kInvalidTime);
    values.frequency = 0;
    values.Store(schedule);
    EXPECT_EQ(schedule.GetRunMode(), 0);
}

TEST(RunDialupTest, EntryChoice) {
    const std::vector<std::string> entries{"Home", "Office", "office2"};
    EXPECT_EQ(SelectDialEntry(entries, "OFF"), 1);
    EXPECT_EQ(SelectDialEntry(entries, ""), 0);
    EXPECT_EQ(SelectDialEntry(entries, "Mobile"), 0);
    EXPECT_EQ(SelectDialEntry(entries, "office22"), 0);
    EXPECT_EQ(SelectDialEntry({}, "Home"), -1);
}

TEST(StartRunCountTest, CountsDownThenGoesOrIsCancelled) {
    SetStartupRunState(kStartupRunNone);
    CStartRunCount count;
    std::vector<std::string> shown{count.Text()};
    while (!count.Tick()) {
        shown.push_back(count.Text());
        EXPECT_EQ(GetStartupRunState(), kStartupRunNone);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Starting scheduled tasks in 5 seconds ...", "Starting scheduled tasks in 4 seconds ...",
                         "Starting scheduled tasks in 3 seconds ...", "Starting scheduled tasks in 2 seconds ...",
                         "Starting scheduled tasks in 1 seconds ...", "Starting scheduled tasks in 0 seconds ..."}));
    EXPECT_EQ(GetStartupRunState(), kStartupRunGo);
    count.Cancel();  // too late: the state stays
    EXPECT_EQ(GetStartupRunState(), kStartupRunGo);

    SetStartupRunState(kStartupRunNone);
    CStartRunCount cancelled;
    cancelled.Tick();
    cancelled.Cancel();
    EXPECT_EQ(cancelled.Count(), 0);
    EXPECT_EQ(GetStartupRunState(), kStartupRunDone);
    EXPECT_FALSE(cancelled.Tick());
    EXPECT_EQ(GetStartupRunState(), kStartupRunDone);
    SetStartupRunState(kStartupRunNone);
}

}  // namespace
}  // namespace pernoly
