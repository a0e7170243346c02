// The built program's scheduled run ("pernoly -scheduled") end to end, with no display: a
// program folder of its own, the user and machine stores of the test, the loopback HTTP site
// and an FTP server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/TavrellDoc.h"
#include "platform/MessageBox.h"
#include "platform/Notify.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "scheduler/RunLock.h"
#include "scheduler/ScheduledOption.h"
#include "scheduler/ScheduledTask.h"
#include "tests/app/DocTestSupport.h"
#include "tests/scheduler/SchedulerTestSupport.h"
#include "tests/support/PostgresServer.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ScheduledRunTest : public testing::Test {
protected:
    void SetUp() override {
        test::CopyProgram(program);
        RunState().programFolder = program.Path();
        setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
        GetGlobalOptions().SetEnable(0);
    }
    void TearDown() override {
        RunState().programFolder.clear();
        unsetenv("XDG_CONFIG_HOME");
    }
    // Runs the program; its exit code (-1 when the hang guard ended it).
    int Run(std::vector<std::string> env = {}) {
        env.push_back("PERNOLY_TEST_LOG_FILE=" + work.File("log"));
        const std::string exe = program.File("pernoly"), err = work.File("stderr");
        pid_t pid = fork();
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            for (auto& e : env) putenv(e.data());
            FILE* f = freopen(err.c_str(), "w", stderr);
            (void)f;
            execl(exe.c_str(), exe.c_str(), "-scheduled", nullptr);
            _exit(127);
        }
        int status = -1;
        for (int i = 0; i < 6000; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    std::string Log() const { return FileExists(work.File("log")) ? test::ReadFile(work.File("log")) : ""; }
    std::string Stderr() const { return test::ReadFile(work.File("stderr")); }

    test::MachineStore store;
    test::TempDir program, config, work;
};

TEST_F(ScheduledRunTest, AnEmptyScheduleAndAHeldLockEachEndWithOneLine) {
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Count(Log(), "There is no scheduled task to run."), 1) << Log();

    fs::remove(work.File("log"));
    CRunLock lock;
    ASSERT_TRUE(lock.TryAcquire());
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Count(Log(), "holds the run lock"), 1) << Log();
    EXPECT_EQ(Count(Log(), "There is no scheduled task"), 0) << Log();
}

TEST_F(ScheduledRunTest, TasksRescanPublishAndLeaveTheUsersSettingsAlone) {
    // The site, and its document made through command 142, kept beside the test.
    test::TempDir serverWork, ftpRoot, out, cgiOut;
    test::TestServer http, ftp;
    test::HttpServerOptions options;
    options.scriptJson = R"({
        "/": {"body": "<title>Home</title><meta name='keywords' content='apples, pears'><a href='a.html'>a</a>"},
        "/a.html": {"body": "<title>Apples</title><meta name='keywords' content='apples'>"}
    })";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    ASSERT_TRUE(test::StartFtpServer(ftp, ftpRoot.Path(), "robot", "secret"));
    const std::string root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    const std::string document = work.File("site.qdb");
    test::MakeSiteDocument(document, {root});
    // C's site, in a PostgreSQL database through command 142 too; its search record is taken
    // out, so that only the end of C's task can store it again.
    test::PostgresServer* pg = test::PostgresServer::Get();
    ASSERT_NE(pg, nullptr) << test::PostgresServer::Error();
    const std::string database = pg->CreateDatabase();
    const std::string connect = pg->ConnectString(database);
    test::MakeDataSourceSite(connect, {root});
    ASSERT_TRUE(pg->Psql(database, "DELETE FROM zol_opt_parameter_203 WHERE zol_section = 'SearchOptions'"));
    // A: the HTML index to a folder and What's New ("Tree") by FTP. B: a missing file. C: the
    // CGI index of the data source to a folder.
    {
        CScheduledOption schedule;
        auto a = test::MakeTask(document);
        a->SetHtmIndex(1);
        a->HtmIndexTarget().SetType(0);
        a->HtmIndexTarget().SetString(CPublishOption::kLocalFile, out.File("index.htm").c_str());
        a->SetTree(1);
        a->WhatNewTarget().SetType(2);
        a->WhatNewTarget().SetString(CPublishOption::kHost, "127.0.0.1");
        a->WhatNewTarget().SetString(CPublishOption::kUser, "robot");
        a->WhatNewTarget().SetString(CPublishOption::kPassword, "secret");
        a->WhatNewTarget().SetString(CPublishOption::kUploadFile, "/whatsnew.htm");
        schedule.AddTask(std::move(a));
        schedule.AddTask(test::MakeTask(work.File("missing.qdb")));
        auto c = test::MakeTask(connect);
        c->SetType(1);
        c->SetCgiIndex(1);
        c->CgiIndexTarget().SetType(0);
        c->CgiIndexTarget().SetString(CPublishOption::kLocalFile, cgiOut.File("_cgi.dat").c_str());
        schedule.AddTask(std::move(c));
        schedule.Save();
    }
    const std::string hive = store.HiveText();

    // The leak checker passes over what the PostgreSQL driver keeps for good, as in the tests.
    test::WriteFile(work.File("lsan.supp"), "leak:psqlodbca.so\n");
    EXPECT_EQ(Run({"PERNOLY_TEST_FTP_PORT=" + std::to_string(ftp.Port()),
                   "LSAN_OPTIONS=suppressions=" + work.File("lsan.supp")}),
              1)
        << Log() << Stderr();
    const std::string log = Log();
    EXPECT_EQ(Count(log, "Started Scan"), 2) << log;
    EXPECT_EQ(Count(log, "Search Finished"), 2) << log;
    EXPECT_EQ(Count(log, "Scheduled task 2 failed"), 1) << log;
    EXPECT_EQ(Count(log, "ended with 1 task failed"), 1) << log;
    EXPECT_EQ(Count(log, "failed"), 2) << log;
    // Standard error is a file here: the failure is there too.
    EXPECT_EQ(Count(Stderr(), "Scheduled task 2 failed"), 1) << Stderr();
    EXPECT_EQ(log.find("secret"), std::string::npos) << "no password in the log";
    EXPECT_EQ(Stderr().find("Gtk"), std::string::npos) << Stderr();
    EXPECT_FALSE(fs::is_empty(out.Path())) << log;
    EXPECT_TRUE(FileExists(ftpRoot.File("whatsnew.htm"))) << log;
    // The schedule stays as the user saved it; the user store changes only by the site's
    // records the task copies into it.
    EXPECT_EQ(store.HiveText(), hive);
    EXPECT_FALSE(FileExists(document + "-wal"));
    // C: its file published, its records stored in the source, which it let go (no busy flag).
    EXPECT_TRUE(FileExists(cgiOut.File("_cgi.dat"))) << log;
    EXPECT_TRUE(pg->Psql(database, "SELECT 1 / COUNT(*) FROM zol_opt_parameter_203 WHERE zol_section = 'SearchOptions'"))
        << "the task's end stored the site's records";
    EXPECT_TRUE(pg->Psql(database, "SELECT 1 / (1 - COUNT(*)) FROM zol_opt_parameter_203 WHERE zol_section = "
                                   "'Statistics' AND zol_keyname = 'BusyFlag'"))
        << "the busy flag is cleared";
    pg->DropDatabase(database);
}

}  // namespace
}  // namespace pernoly
