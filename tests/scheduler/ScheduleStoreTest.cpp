#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "scheduler/ScheduledOption.h"
#include "tests/scheduler/SchedulerTestSupport.h"

using namespace pernoly;
using test::Local;

namespace {

const std::string kSection = std::string(CRegistry::kProductKey) + "\\ScheduledOption";

class ScheduleStoreTest : public ::testing::Test {
protected:
    ScheduleStoreTest() : clock(Local(2026, 3, 15, 10, 17, 42)) {
        SetLogSink([this](int, const std::string& text) { logged.push_back(text); });
    }
    ~ScheduleStoreTest() override { SetLogSink(nullptr); }

    // A record with every value set away from its default, and two tasks with five targets.
    static void Fill(CScheduledOption& s) {
        s.SetNextTime(Local(2026, 4, 1, 7, 45));
        int v = 2;
        for (auto set :
             {&CScheduledOption::SetCloseReport, &CScheduledOption::SetLoadReport,
              &CScheduledOption::SetCreateReport, &CScheduledOption::SetExit, &CScheduledOption::SetRun,
              &CScheduledOption::SetAtDay, &CScheduledOption::SetAtHour, &CScheduledOption::SetAtWeek,
              &CScheduledOption::SetStartHour, &CScheduledOption::SetStartMinute,
              &CScheduledOption::SetStartAm, &CScheduledOption::SetStartDay, &CScheduledOption::SetDialup,
              &CScheduledOption::SetRunAtStartDone, &CScheduledOption::SetRunMode,
              &CScheduledOption::SetService})
            (s.*set)(v++);
        s.SetDialEntry("My ISP");
        s.SetUsername("dialer");
        s.SetPassword("dial-secret");
        s.SetAccount("webmaster");
        s.SetNTPassword("nt-secret");
        s.SetStartUrl("http://example.com/");
        s.SetOutputFile("/tmp/out.txt");
        for (int t = 0; t < 2; ++t) {
            auto task = test::MakeTask(t == 0 ? "/data/a.qdb" : "DSN=site;UID=u;PWD=conn-secret");
            task->SetType(t == 0 ? 0 : 2);
            task->SetIndex(1);
            task->SetTree(t);
            task->SetChannel(1 - t);
            task->SetCgiIndex(1);
            task->SetHtmIndex(t);
            CPublishOption* targets[] = {&task->IndexTarget(), &task->HtmIndexTarget(),
                                         &task->CgiIndexTarget(), &task->WhatNewTarget(),
                                         &task->ChannelTarget()};
            int k = 0;
            for (CPublishOption* p : targets) {
                p->SetType(k % 2);
                std::string tag = std::to_string(t) + "-" + std::to_string(k++);
                p->SetString(0, ("/pub/local-" + tag).c_str());
                p->SetString(1, ("/remote/" + tag).c_str());
                p->SetString(2, ("ftp" + tag + ".example.com").c_str());
                p->SetString(3, ("user" + tag).c_str());
                p->SetString(4, ("ftp-secret-" + tag).c_str());
            }
            s.AddTask(std::move(task));
        }
    }

    test::BerlinTime zone;
    test::MachineStore store;
    test::ManualClock clock;
    std::vector<std::string> logged;
};

std::string Text(const char* t) {
    return t ? t : "(null)";
}

}  // namespace

TEST_F(ScheduleStoreTest, EveryValueAndTwoTasksRoundTripWithNoClearPassword) {
    CScheduledOption saved;
    Fill(saved);
    saved.Save();
    CScheduledOption loaded;
    loaded.Load();
    EXPECT_EQ(loaded.GetListCount(), 2);
    EXPECT_EQ(test::LocalText(loaded.GetNextTime()), test::LocalText(Local(2026, 4, 1, 7, 45)));
    int v = 2;
    for (auto get :
         {&CScheduledOption::GetCloseReport, &CScheduledOption::GetLoadReport,
          &CScheduledOption::GetCreateReport, &CScheduledOption::GetExit, &CScheduledOption::GetRun,
          &CScheduledOption::GetAtDay, &CScheduledOption::GetAtHour, &CScheduledOption::GetAtWeek,
          &CScheduledOption::GetStartHour, &CScheduledOption::GetStartMinute, &CScheduledOption::GetStartAm,
          &CScheduledOption::GetStartDay, &CScheduledOption::GetDialup, &CScheduledOption::GetRunAtStartDone,
          &CScheduledOption::GetRunMode, &CScheduledOption::GetService})
        EXPECT_EQ((loaded.*get)(), v++);
    EXPECT_EQ(Text(loaded.GetDialEntry()), "My ISP");
    EXPECT_EQ(Text(loaded.GetUsername()), "dialer");
    EXPECT_EQ(Text(loaded.GetPassword()), "dial-secret");
    EXPECT_EQ(Text(loaded.GetAccount()), "webmaster");
    EXPECT_EQ(Text(loaded.GetNTPassword()), "nt-secret");
    EXPECT_EQ(Text(loaded.GetStartUrl()), "http://example.com/");
    EXPECT_EQ(Text(loaded.GetOutputFile()), "/tmp/out.txt");
    ASSERT_EQ(loaded.GetTaskCount(), 2);
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        const CScheduledTask& a = *saved.GetTask(t);
        const CScheduledTask& b = *loaded.GetTask(t);
        EXPECT_EQ(Text(b.GetFile()), Text(a.GetFile()));
        EXPECT_EQ(b.GetNumberText(), std::to_string(t));
        EXPECT_EQ(b.GetType(), a.GetType());
        EXPECT_EQ(b.GetTree(), a.GetTree());
        EXPECT_EQ(b.GetChannel(), a.GetChannel());
        EXPECT_EQ(b.GetHtmIndex(), a.GetHtmIndex());
        EXPECT_EQ(b.GetIndex(), 1);
        EXPECT_EQ(b.GetCgiIndex(), 1);
        const CPublishOption* as[] = {&a.IndexTarget(), &a.HtmIndexTarget(), &a.CgiIndexTarget(),
                                      &a.WhatNewTarget(), &a.ChannelTarget()};
        const CPublishOption* bs[] = {&b.IndexTarget(), &b.HtmIndexTarget(), &b.CgiIndexTarget(),
                                      &b.WhatNewTarget(), &b.ChannelTarget()};
        const int kinds[] = {0, 5, 7, 3, 2};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(bs[k]->GetKind(), kinds[k]);
            EXPECT_EQ(bs[k]->GetType(), as[k]->GetType());
            for (int i = 0; i < 5; ++i) EXPECT_EQ(Text(bs[k]->GetString(i)), Text(as[k]->GetString(i)));
        }
    }
    const std::string raw = store.HiveText();
    for (const char* secret : {"dial-secret", "nt-secret", "ftp-secret", "conn-secret"})
        EXPECT_EQ(raw.find(secret), std::string::npos) << secret;
    EXPECT_NE(raw.find("\"NextTime\"=\"2026-04-01-07-45\""), std::string::npos);
    for (const auto& line : logged) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(ScheduleStoreTest, OlderAndDamagedValues) {
    CRegistryStore::WriteString(RegistryRoot::LocalMachine, kSection, "Password", Base64Encode("legacy"));
    CRegistryStore::WriteString(RegistryRoot::LocalMachine, kSection, "NTPassword", "PNLYS1:damaged");
    CRegistryStore::WriteString(RegistryRoot::LocalMachine, kSection, "AtDay", "7");  // a string, not a DWORD
    CRegistryStore::WriteDword(RegistryRoot::LocalMachine, kSection, "Run", 4);
    CRegistryStore::WriteString(RegistryRoot::LocalMachine, kSection, "NextTime", "2026-03");
    CScheduledOption s;
    s.Load();
    EXPECT_EQ(Text(s.GetPassword()), "legacy");
    EXPECT_EQ(s.GetNTPassword(), nullptr);  // logged, and nothing else stops
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[1].find("The stored passwords cannot be read: a stored value is damaged"), std::string::npos);
    EXPECT_EQ(s.GetAtDay(), 1);
    EXPECT_EQ(s.GetAtHour(), 1);  // missing
    EXPECT_EQ(s.GetRun(), 4);
    EXPECT_EQ(s.GetNextTime(), Local(2026, 3, 15, 10, 17));  // now, cut to the minute

    for (const char* text : {"letters", "2026-03-15-99-00"}) {
        CRegistryStore::WriteString(RegistryRoot::LocalMachine, kSection, "NextTime", text);
        s.Load();
        EXPECT_EQ(s.GetNextTime(), Local(2026, 3, 15, 10, 17)) << text;
    }
    // Empty is the invalid time of a weekly schedule; any other kind counts it as now.
    CRegistryStore::WriteString(RegistryRoot::LocalMachine, kSection, "NextTime", "");
    s.Load();
    EXPECT_EQ(s.GetNextTime(), Local(2026, 3, 15, 10, 17));
    CRegistryStore::WriteDword(RegistryRoot::LocalMachine, kSection, "Run", 5);
    s.Load();
    EXPECT_EQ(s.GetNextTime(), kInvalidTime);
    s.SetRunMode(1);
    s.Save();
    EXPECT_NE(store.HiveText().find("\"NextTime\"=\"\""), std::string::npos);
}

TEST_F(ScheduleStoreTest, TaskSectionsOfALongerListStayUnread) {
    CScheduledOption s;
    for (int i = 0; i < 5; ++i) s.AddTask(test::MakeTask("/t" + std::to_string(i)));
    s.Save();
    s.RemoveAllTasks();
    for (int i = 0; i < 3; ++i) s.AddTask(test::MakeTask("/n" + std::to_string(i)));
    s.Save();
    EXPECT_TRUE(CRegistryStore::KeyExists(RegistryRoot::LocalMachine, kSection + "\\4\\CgiIndex"));
    CScheduledOption loaded;
    loaded.Load();
    loaded.Load();  // a reload replaces the list
    ASSERT_EQ(loaded.GetTaskCount(), 3);
    EXPECT_EQ(Text(loaded.GetTask(2)->GetFile()), "/n2");
    EXPECT_EQ(loaded.BeginTasks(), 3);

    // A damaged count reads at most the clamp, and says so.
    CRegistryStore::WriteDword(RegistryRoot::LocalMachine, kSection, "ListCount", 0x7fffffff);
    loaded.Load();
    EXPECT_EQ(loaded.GetTaskCount(), CScheduledOption::kMaxTasks);
    EXPECT_EQ(logged.size(), 1u);
    // A missing task section gives a task with its defaults.
    EXPECT_EQ(Text(loaded.GetTask(7)->GetFile()), "");
}

TEST_F(ScheduleStoreTest, WithoutAStoreAndWithAReadOnlyOne) {
    CScheduledOption s;
    Fill(s);
    s.Save();
    const std::string before = store.HiveText();
    const gid_t group = test::SharedTestGroup();
    for (const char* f : {"", "/registry-machine.reg", "/registry-machine.reg.lock"}) {
        ASSERT_EQ(chown((store.root.Path() + f).c_str(), static_cast<uid_t>(-1), group), 0);
        ASSERT_EQ(chmod((store.root.Path() + f).c_str(), *f ? 0440 : 0550), 0);
    }
    // A reader that may not write still sees the schedule; its save changes nothing.
    int rc = test::RunAsUnprivileged(group, [] {
        CScheduledOption r;
        r.Load();
        if (r.GetTaskCount() != 2 || r.GetRun() != 6 || !r.GetDialEntry()) return 10;
        r.SetRun(1);
        r.Save();
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(store.HiveText(), before);

    // No store at all: the DWORDs and ListCount stay, texts go, NextTime is now.
    ASSERT_EQ(chmod(store.root.Path().c_str(), 0), 0);
    rc = test::RunAsUnprivileged(group, [] {
        CScheduledOption r;
        r.SetRun(4);
        r.SetListCount(2);
        r.SetDialEntry("x");
        r.Load();
        if (r.GetRun() != 4 || r.GetDialEntry() || r.GetTaskCount() != 2) return 10;
        if (r.GetNextTime() != Local(2026, 3, 15, 10, 17)) return 11;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    chmod(store.root.Path().c_str(), 0700);
}

TEST_F(ScheduleStoreTest, TwoProcessesSavingAtOnceNeverTearTheRecord) {
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            CScheduledOption s;
            for (int i = 0; i < 3 + w; ++i) s.AddTask(test::MakeTask("/writer" + std::to_string(w)));
            s.SetAtDay(100 + w);
            for (int round = 0; round < 40; ++round) s.Save();
            _exit(0);
        }
    }
    int torn = 0, seen = 0;
    for (int round = 0; round < 60; ++round) {
        CScheduledOption r;
        r.Load();
        if (r.GetTaskCount() == 0) continue;
        ++seen;
        int w = r.GetAtDay() - 100;
        if (r.GetTaskCount() != 3 + w) ++torn;
        for (int i = 0; i < r.GetTaskCount(); ++i)
            if (Text(r.GetTask(i)->GetFile()) != "/writer" + std::to_string(w)) ++torn;
    }
    for (pid_t p : writers) {
        int status = 0;
        waitpid(p, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(torn, 0);
    EXPECT_GT(seen, 0);
}

TEST_F(ScheduleStoreTest, AClosingCopyKeepsWhatAnotherSavedMeanwhile) {
    CScheduledOption desktop;
    desktop.AddTask(test::MakeTask("/old.qdb"));
    desktop.SetRun(4);
    desktop.Save();
    CScheduledOption child;  // a scheduled run loads its copy and runs
    child.Load();
    desktop.RemoveAllTasks();
    desktop.AddTask(test::MakeTask("/new1.qdb"));
    desktop.AddTask(test::MakeTask("/new2.qdb"));
    desktop.SetAccount("someone");
    desktop.Save();  // the sheet's OK
    child.SetRunAtStartDone(1);
    child.SaveChanges();  // the run ends
    CScheduledOption stored;
    stored.Load();
    ASSERT_EQ(stored.GetTaskCount(), 2);
    EXPECT_EQ(Text(stored.GetTask(1)->GetFile()), "/new2.qdb");
    EXPECT_EQ(Text(stored.GetAccount()), "someone");
    EXPECT_EQ(stored.GetRunAtStartDone(), 1);
}
