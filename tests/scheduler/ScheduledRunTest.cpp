// The built program's scheduled run ("pernoly -scheduled") end to end, with no display: a
// program folder of its own, the user and machine stores of the test, the loopback HTTP site
// and an FTP server.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sql.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "Database/OdbcConnection.h"
#include "Database/QDB.h"
#include "app/TavrellDoc.h"
#include "platform/MessageBox.h"
#include "platform/Notify.h"
#include "platform/Registry.h"
#include "platform/RunState.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "scheduler/RunLock.h"
#include "scheduler/ScheduledOption.h"
#include "scheduler/ScheduledTask.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/app/DocTestSupport.h"
#include "tests/scheduler/SchedulerTestSupport.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/Process.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

using TaskTarget = CPublishOption& (CScheduledTask::*)();

// Switches a task's output on and aims it at a local file.
void PublishLocally(CScheduledTask& task, void (CScheduledTask::*on)(int32_t), TaskTarget target,
                    const std::string& file) {
    (task.*on)(1);
    CPublishOption& option = (task.*target)();
    option.SetType(0);
    option.SetString(CPublishOption::kLocalFile, file.c_str());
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
    int Run(std::vector<std::string> env = {}) { return RunProgram(program.File("pernoly"), {"-scheduled"}, env); }
    // Any program of the build with these arguments, as the user uid when not 0; its standard
    // error goes to the file Stderr reads.
    int RunProgram(const std::string& exe, const std::vector<std::string>& args, std::vector<std::string> env = {},
                   uid_t uid = 0) {
        return Wait(StartProgram(exe, args, std::move(env), uid));
    }
    // The same, started: its process id.
    pid_t StartProgram(const std::string& exe, const std::vector<std::string>& args, std::vector<std::string> env = {},
                       uid_t uid = 0) {
        env.push_back("PERNOLY_TEST_LOG_FILE=" + work.File("log"));
        const std::string err = work.File("stderr");
        pid_t pid = fork();
        if (pid == 0) {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            for (auto& e : env) putenv(e.data());
            FILE* f = freopen(err.c_str(), "w", stderr);
            (void)f;
            if (uid != 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }
    // The exit code of the program started (-1 when the hang guard ended it).
    static int Wait(pid_t pid) {
        int status = -1;
        for (int i = 0; i < 6000; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // A copy of the scan tool beside the program's: the build tree may lie in a folder only its
    // owner can enter, and the tool also runs as another user.
    std::string ScanTool() {
        const std::string tool = program.File("scan_site");
        return FileExists(tool) ? tool : test::CopyBuiltProgram(program, "scan_site");
    }
    // The schedule of one task on the document, or on the data source of the connect string.
    static void ScheduleOne(const std::string& target, bool dataSource = false) {
        CScheduledOption schedule;
        auto task = test::MakeTask(target);
        if (dataSource) task->SetType(1);
        schedule.AddTask(std::move(task));
        schedule.Save();
    }
    // The environment entry by which the leak checker passes over what the PostgreSQL driver
    // keeps for good, as in the tests.
    std::string DriverLeaksPassed() {
        test::WriteFile(work.File("lsan.supp"), "leak:psqlodbca.so\n");
        return "LSAN_OPTIONS=suppressions=" + work.File("lsan.supp");
    }
    // A data source that a scan of the site filled, then changed by the statement; its connect
    // string.
    static std::string ChangedSourceSite(test::PostgresServer& pg, const std::string& database,
                                         const std::string& root, const std::string& sql) {
        const std::string connect = pg.ConnectString(database);
        test::MakeDataSourceSite(connect, {root});
        EXPECT_TRUE(pg.Psql(database, sql)) << sql;
        return connect;
    }
    std::string Log() const { return FileExists(work.File("log")) ? test::ReadFile(work.File("log")) : ""; }
    std::string Stderr() const { return test::ReadFile(work.File("stderr")); }

    test::MachineStore store;
    test::TempDir program, config, work;
};

// An empty schedule is a run that did its job; one whose lock another run holds ran none of
// its tasks, and says so where the person who started it reads (standard error is a file).
// The program and the scan tool as these runs copy them take the project's SQLite from their
// own folder, never the system's libsqlite3, whose release has the WAL-reset race.
TEST_F(ScheduledRunTest, TheCopiedProgramsRunOnTheProjectsSqlite) {
    for (const std::string& exe : {program.File("pernoly"), ScanTool()}) {
        const std::string loaded =
            test::RunProcess({"/usr/bin/env", "LD_TRACE_LOADED_OBJECTS=1", exe}, 120, true).output;
        const std::string name = "libsqlite3.so.0 => ";
        const size_t at = loaded.find(name);
        ASSERT_NE(at, std::string::npos) << loaded;
        const std::string path = loaded.substr(at + name.size(), loaded.find(" (", at) - at - name.size());
        EXPECT_TRUE(fs::equivalent(path, program.File("libsqlite3.so.0"))) << exe << " loads " << path;
    }
    const std::string version = test::RunProcess({ScanTool(), "--version"}).output;
    EXPECT_NE(version.find(std::string("SQLite ") + SQLITE_VERSION + " "), std::string::npos) << version;
}

TEST_F(ScheduledRunTest, AnEmptyScheduleAndAHeldLockEachEndWithOneLine) {
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Count(Log(), "There is no scheduled task to run."), 1) << Log();

    {
        CScheduledOption schedule;
        schedule.AddTask(test::MakeTask(work.File("site.qdb")));
        schedule.Save();
    }
    fs::remove(work.File("log"));
    CRunLock lock;
    ASSERT_TRUE(lock.TryAcquire());
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(Count(Log(), "holds the run lock"), 1) << Log();
    EXPECT_EQ(Count(Stderr(), "Another scheduled run holds the run lock " + CRunLock::Path()), 1) << Stderr();
    EXPECT_EQ(Count(Log(), "Scheduled task"), 0) << Log();
    lock.Release();

    // A lock that cannot be opened is said to be that, not held: the machine store's folder is
    // closed to the user the run runs as (root opens any).
    if (geteuid() != 0) return;
    fs::remove(CRunLock::Path());
    const uid_t nobody = 65534;
    for (const std::string& dir : {program.Path(), config.Path(), work.Path(), store.user.Path()}) {
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            ASSERT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0);
        ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(chmod(store.root.Path().c_str(), 0700), 0);
    fs::remove(work.File("log"));
    EXPECT_EQ(RunProgram(program.File("pernoly"), {"-scheduled"}, {}, nobody), 1) << Stderr();
    EXPECT_EQ(Count(Stderr(), "The run lock " + CRunLock::Path() + " cannot be opened (Permission denied)"), 1)
        << Stderr();
    EXPECT_EQ(Count(Stderr(), "holds the run lock"), 0) << Stderr();
}

// A task on a document, or a data source, that another Pernoly program holds fails with the
// holder's text.
TEST_F(ScheduledRunTest, ATaskOnADocumentInUseSaysWhoHoldsIt) {
    test::TempDir serverWork;
    test::TestServer http;
    test::HttpServerOptions options;
    options.scriptJson = R"({"/": {"body": "<title>Home</title>"}})";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    const std::string document = work.File("site.qdb");
    test::MakeSiteDocument(document, {root});
    test::PostgresServer* pg = test::PostgresServer::Get();
    ASSERT_NE(pg, nullptr) << test::PostgresServer::Error();
    const std::string database = pg->CreateDatabase();
    const std::string connect = pg->ConnectString(database);
    test::MakeDataSourceSite(connect, {root});
    test::WriteFile(work.File("lsan.supp"), "leak:psqlodbca.so\n");

    const struct {
        const char* name;
        std::string file;
        int type;
        std::string said;
    } cases[] = {
        {"document", document, 0, "The site database " + document + " is in use by another Pernoly program."},
        {"data source", connect, 1, "The data source is in use by another Pernoly program (host="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CScheduledOption schedule;
            auto task = test::MakeTask(c.file);
            task->SetType(c.type);
            schedule.AddTask(std::move(task));
            schedule.Save();
        }
        std::unique_ptr<CQDB> holder;
        if (c.type == 0) {
            holder = std::make_unique<CQDB>();
            ASSERT_TRUE(holder->Open(document, false));
        } else {
            auto source = std::make_unique<CQODBC>();
            ASSERT_TRUE(source->OpenDSN(connect, false));
            holder = std::move(source);
        }
        fs::remove(work.File("log"));
        EXPECT_EQ(Run({"LSAN_OPTIONS=suppressions=" + work.File("lsan.supp")}), 1) << Log() << Stderr();
        EXPECT_EQ(Count(Stderr(), c.said), 1) << Stderr();
        EXPECT_EQ(Count(Stderr(), "Scheduled task 1 failed"), 1) << Stderr();
        EXPECT_EQ(Count(Log(), "Started Scan"), 0) << Log();
    }
    pg->DropDatabase(database);
}

// A document that another program keeps locked for longer than a run waits, under an exclusive
// lock or a write lock (which lets the run read it but not write): the scan tool and a scheduled
// task each refuse it within the wait, saying so, before they write anything, and it is exactly
// as it was, its one version row included.
TEST_F(ScheduledRunTest, ADocumentAnotherProgramKeepsLockedIsRefusedUnchanged) {
    test::TempDir serverWork;
    test::TestServer http;
    test::HttpServerOptions options;
    options.scriptJson = R"({"/": {"body": "<title>Home</title>"}})";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string document = work.File("site.qdb");
    test::MakeSiteDocument(document, {"http://127.0.0.1:" + std::to_string(http.Port()) + "/"});
    const std::string said = "The site database " + document + " is in use by another program";
    ScheduleOne(document);
    for (const bool writeLock : {false, true}) {
        SCOPED_TRACE(writeLock ? "write lock" : "exclusive lock");
        auto holder = std::make_unique<test::ExclusiveLockHolder>(document, writeLock);
        ASSERT_TRUE(holder->Holding());
        const std::string before = test::FileState(document);
        for (const bool task : {false, true}) {
            SCOPED_TRACE(task ? "scheduled run" : "scan tool");
            fs::remove(work.File("log"));
            const auto start = std::chrono::steady_clock::now();
            const int code = task ? Run() : RunProgram(ScanTool(), {"--quiet", document});
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
                    .count();
            EXPECT_EQ(code, 1) << Log() << Stderr();
            EXPECT_EQ(Count(Stderr(), said), 1) << Stderr();
            // The wait is the 30 s a connection waits for a lock; the driver alone took minutes.
            EXPECT_LT(seconds, 100) << Stderr();
            EXPECT_EQ(Stderr().find("already exists"), std::string::npos) << Stderr();
            EXPECT_EQ(Stderr().find("database is locked"), std::string::npos) << Stderr();
            if (task) {
                EXPECT_EQ(Count(Stderr(), "Scheduled task 1 failed"), 1) << Stderr();
            }
            EXPECT_EQ(Log().find("Started Scan"), std::string::npos) << Log();
            EXPECT_TRUE(test::FileState(document) == before) << "the file or what lies beside it changed";
        }
        holder.reset();
        CQDB db;
        ASSERT_TRUE(db.Open(document, false));
        EXPECT_EQ(db.CountRows("ZOL_VERSION"), 1);
    }
}

// A port nobody listens on, for a server that cannot be reached.
int ClosedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        address.sin_port = 0;
    close(fd);
    return ntohs(address.sin_port);
}

// Publishing that fails fails the run, each output that was not published named with its
// task, output and target (never the password); a host typed with a port is published to on
// that port, an IPv6 address with one in brackets or bare on the default port.
TEST_F(ScheduledRunTest, PublishingThatFailsFailsTheRunAndAHostsPortIsUsed) {
    test::TempDir serverWork, ftpRoot, ftp6Root;
    test::TestServer http, ftp, ftp6;
    test::HttpServerOptions options;
    options.scriptJson =
        R"({"/": {"body": "<title>Home</title><meta name='keywords' content='apples'><a href='a.html'>a</a>"},
                             "/a.html": {"body": "<title>Apples</title>"}})";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    ASSERT_TRUE(test::StartFtpServer(ftp, ftpRoot.Path(), "robot", "secret"));
    ASSERT_TRUE(ftp6.Start({"/usr/bin/python3", test::SourceDir() + "/tests/servers/ftp_server.py", "--root",
                            ftp6Root.Path(), "--user", "robot", "--password", "secret", "--host", "::1"}));
    const std::string document = work.File("site.qdb");
    test::MakeSiteDocument(document, {"http://127.0.0.1:" + std::to_string(http.Port()) + "/"});
    const std::string port = std::to_string(ftp.Port()), port6 = std::to_string(ftp6.Port());
    const std::string closed = std::to_string(ClosedPort());
    const std::string task = "Scheduled task 1 (" + document + "): the ";

    auto ftpTarget = [](CPublishOption& target, const std::string& host, const std::string& password,
                        const std::string& remote) {
        target.SetType(2);
        target.SetString(CPublishOption::kHost, host.c_str());
        target.SetString(CPublishOption::kUser, "robot");
        target.SetString(CPublishOption::kPassword, password.c_str());
        target.SetString(CPublishOption::kUploadFile, remote.c_str());
    };
    struct Case {
        const char* name;
        std::function<void(CScheduledTask&)> set;
        std::vector<std::string> env;
        int exit;
        std::vector<std::string> said;  // each once on standard error and in the log
        std::string uploaded;           // a file the run put on a server
    };
    const std::vector<Case> cases = {
        // One sentence that names the folder as typed, never the staging folder; a file typed
        // with a "/" after it is no folder.
        {"local copy into a missing folder, and into a file as a folder",
         [&](CScheduledTask& t) {
             t.SetHtmIndex(1);
             t.HtmIndexTarget().SetType(0);
             t.HtmIndexTarget().SetString(CPublishOption::kLocalFile, work.File("gone/index.htm").c_str());
             t.SetTree(1);
             t.WhatNewTarget().SetType(0);
             t.WhatNewTarget().SetString(CPublishOption::kLocalFile, work.File("gone/").c_str());
             t.SetIndex(1);
             t.IndexTarget().SetType(0);
             t.IndexTarget().SetString(CPublishOption::kLocalFile, (document + "/").c_str());
         },
         {},
         1,
         {task + "HTML keyword index was not published to " + work.File("gone/index.htm") + ": the folder " +
              work.File("gone") + " does not exist\n",
          task + "What's New page was not published to " + work.File("gone/") + ": the folder " +
              work.File("gone") + " does not exist\n",
          task + "Java keyword index was not published to " + document + "/: " + document +
              " is not a folder\n"},
         ""},
        {"local copies onto a folder",
         [&](CScheduledTask& t) {
             fs::create_directories(work.File("out"));
             // The HTML keyword index's typed with its last "/".
             for (CPublishOption* target : {&t.HtmIndexTarget(), &t.ChannelTarget(), &t.WhatNewTarget()}) {
                 target->SetType(0);
                 target->SetString(CPublishOption::kLocalFile,
                                   work.File(target == &t.HtmIndexTarget() ? "out/" : "out").c_str());
             }
             t.SetHtmIndex(1);
             t.SetChannel(1);
             t.SetTree(1);
         },
         {},
         1,
         {task + "HTML keyword index was not published to " + work.File("out/") + ": " + work.File("out/") +
              " is a folder: give the name of the file to write in it\n",
          task + "channel file was not published to " + work.File("out") + ": " + work.File("out") +
              " is a folder: give the name of the file to write in it\n",
          task + "What's New page was not published to " + work.File("out") + ": " + work.File("out") +
              " is a folder: give the name of the file to write in it\n"},
         ""},
        {"FTP log-in refused",
         [&](CScheduledTask& t) {
             t.SetTree(1);
             ftpTarget(t.WhatNewTarget(), "127.0.0.1:" + port, "wrong-pass", "/new.htm");
         },
         {},
         1,
         {task + "What's New page was not published to ftp://robot@127.0.0.1:" + port + "/new.htm: "},
         ""},
        {"FTP server not reachable, two outputs",
         [&](CScheduledTask& t) {
             t.SetTree(1);
             ftpTarget(t.WhatNewTarget(), "127.0.0.1:" + closed, "secret", "/new.htm");
             t.SetChannel(1);
             ftpTarget(t.ChannelTarget(), "127.0.0.1:" + closed, "secret", "/channel.cdf");
         },
         {},
         1,
         {task + "What's New page was not published to ftp://robot@127.0.0.1:" + closed + "/new.htm: ",
          task + "channel file was not published to ftp://robot@127.0.0.1:" + closed + "/channel.cdf: "},
         ""},
        // As an older scheduler saved them: one sentence each, nothing tried.
        {"outputs ticked without a target",
         [&](CScheduledTask& t) {
             t.SetHtmIndex(1);
             t.HtmIndexTarget().SetType(0);
             t.SetChannel(1);
             ftpTarget(t.ChannelTarget(), "", "secret", "/channel.cdf");
         },
         {},
         1,
         {task + "HTML keyword index was not published: no target is set for it in the scheduler\n",
          task + "channel file was not published: no target is set for it in the scheduler\n"},
         ""},
        {"host with a port",
         [&](CScheduledTask& t) {
             t.SetTree(1);
             ftpTarget(t.WhatNewTarget(), "127.0.0.1:" + port, "secret", "/new.htm");
         },
         {},
         0,
         {},
         ftpRoot.File("new.htm")},
        {"IPv6 address with a port",
         [&](CScheduledTask& t) {
             t.SetTree(1);
             ftpTarget(t.WhatNewTarget(), "[::1]:" + port6, "secret", "/new6.htm");
         },
         {},
         0,
         {},
         ftp6Root.File("new6.htm")},
        {"bare IPv6 address on the default port",
         [&](CScheduledTask& t) {
             t.SetTree(1);
             ftpTarget(t.WhatNewTarget(), "::1", "secret", "/bare6.htm");
         },
         {"PERNOLY_TEST_FTP_PORT=" + port6},
         0,
         {},
         ftp6Root.File("bare6.htm")},
        // Last: a file where the site's output folder goes, in either Data folder it may use.
        {"outputs that cannot be written",
         [&](CScheduledTask&) {
             fs::remove_all(work.File("site"));
             test::WriteFile(work.File("site"), "");
             fs::create_directories(program.File("Data"));
             fs::remove_all(program.File("Data/site"));
             test::WriteFile(program.File("Data/site"), "");
         },
         {},
         1,
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            CScheduledOption schedule;
            auto t = test::MakeTask(document);
            c.set(*t);
            schedule.AddTask(std::move(t));
            schedule.Save();
        }
        fs::remove(work.File("log"));
        EXPECT_EQ(Run(c.env), c.exit) << Log() << Stderr();
        const std::string log = Log(), err = Stderr();
        for (const std::string& line : c.said) {
            EXPECT_EQ(Count(err, line), 1) << line << "\n" << err;
            EXPECT_EQ(Count(log, line), 1) << line << "\n" << log;
        }
        EXPECT_EQ(Count(log, "ended with 1 task failed"), c.exit) << log;
        if (std::string(c.name) == "outputs that cannot be written") {
            EXPECT_EQ(Count(err, "Scheduled task 1 (" + document + "): "), 1) << err;
        }
        if (std::string(c.name) == "local copies onto a folder") {
            EXPECT_TRUE(fs::is_empty(work.File("out")));
        }
        EXPECT_EQ(Count(log, "was not published"), static_cast<int>(c.said.size())) << log;
        // One line for each output not published: the publish's, not a generation's beside it.
        if (std::string(c.name) != "outputs that cannot be written") {
            EXPECT_EQ(Count(log, "Generation failed"), 0) << log;
        }
        if (!c.uploaded.empty()) {
            EXPECT_TRUE(FileExists(c.uploaded)) << c.uploaded << "\n" << log;
        }
        for (const char* password : {"secret", "wrong-pass"}) {
            EXPECT_EQ(log.find(password), std::string::npos) << log;
            EXPECT_EQ(err.find(password), std::string::npos) << err;
        }
    }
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

// Two sites of one host name whose HTML keyword indexes scheduled runs publish into one folder,
// one of them under the name its letter page B took before: each top page's bar leads only to
// pages of its own, and each page holds its own site's keywords only. A keyword gone by the next
// run takes its letter page with it, on the target and in the site's output folder.
TEST_F(ScheduledRunTest, TwoSitesOfOneHostShareNoIndexPageAndALetterGoneLeavesNoPage) {
    test::TempDir serverWork, rootA, rootB, dataA, dataB, out;
    auto page = [](const std::string& keywords) {
        return "<title>Fruit</title><meta name='keywords' content='" + keywords + "'>";
    };
    test::WriteFile(rootA.File("index.html"), page("apples, bananas, cherries"));
    test::WriteFile(rootB.File("index.html"), page("avocados, blueberries, dates"));
    test::TestServer httpA, httpB;
    test::HttpServerOptions options;
    options.root = rootA.Path();
    ASSERT_TRUE(test::StartHttpServer(httpA, options, serverWork));
    options.root = rootB.Path();
    ASSERT_TRUE(test::StartHttpServer(httpB, options, serverWork));
    // Each document with the Data folder of its own that the scan tool made it in.
    const std::string documentA = dataA.File("127_0_0_1.qdb"), documentB = dataB.File("127_0_0_1.qdb");
    const std::string scanTool = ScanTool();
    for (const auto& [data, http] : {std::pair{&dataA, &httpA}, std::pair{&dataB, &httpB}})
        ASSERT_EQ(RunProgram(scanTool, {"--quiet", "--data", data->Path(),
                                        "http://127.0.0.1:" + std::to_string(http->Port()) + "/"}),
                  0)
            << Stderr();
    ASSERT_TRUE(FileExists(documentA) && FileExists(documentB));
    {
        CScheduledOption schedule;
        for (const auto& [document, top] :
             {std::pair{documentA, "siteA.htm"}, std::pair{documentB, "127_0_0_1_B.htm"}}) {
            auto task = test::MakeTask(document);
            task->SetHtmIndex(1);
            task->HtmIndexTarget().SetType(0);
            task->HtmIndexTarget().SetString(CPublishOption::kLocalFile, out.File(top).c_str());
            schedule.AddTask(std::move(task));
        }
        schedule.Save();
    }
    ASSERT_EQ(Run(), 0) << Log() << Stderr();
    const std::vector<std::string> keywordsA = {"apples", "bananas", "cherries"},
                                   keywordsB = {"avocados", "blueberries", "dates"};
    auto has = [](const std::string& text, const std::string& keyword) {
        return text.find("<strong>" + keyword + "<br>") != std::string::npos;
    };
    const auto bar = &test::IndexBarTargets;
    const struct {
        const char* top;
        std::vector<std::string> pages;
        const std::vector<std::string>& own;
        const std::vector<std::string>& others;
    } cases[] = {
        {"siteA.htm", {"siteA.htm", "siteA_B.htm", "siteA_C.htm"}, keywordsA, keywordsB},
        {"127_0_0_1_B.htm",
         {"127_0_0_1_B.htm", "127_0_0_1_B_B.htm", "127_0_0_1_B_D.htm"},
         keywordsB,
         keywordsA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        std::string all;
        for (const std::string& name : c.pages) {
            const std::string text = test::ReadFile(out.File(name));
            EXPECT_EQ(bar(text), c.pages) << name;
            for (const std::string& keyword : c.others)
                EXPECT_FALSE(has(text, keyword)) << name << ": " << keyword;
            all += text;
        }
        for (const std::string& keyword : c.own) EXPECT_TRUE(has(all, keyword)) << keyword;
    }
    EXPECT_TRUE(has(test::ReadFile(out.File("127_0_0_1_B.htm")), "avocados"))
        << "the top page was overwritten";
    const std::string dataPageC = dataA.File("127_0_0_1/127_0_0_1_C.htm");
    ASSERT_TRUE(has(test::ReadFile(dataPageC), "cherries"));

    test::WriteFile(rootA.File("index.html"), page("apples, bananas"));
    ASSERT_EQ(Run(), 0) << Log() << Stderr();
    EXPECT_EQ(bar(test::ReadFile(out.File("siteA.htm"))),
              (std::vector<std::string>{"siteA.htm", "siteA_B.htm"}));
    EXPECT_FALSE(fs::exists(out.File("siteA_C.htm")));
    EXPECT_FALSE(fs::exists(dataPageC));
    EXPECT_TRUE(fs::exists(out.File("127_0_0_1_B_D.htm")));

    // Outputs whose files would replace another's, by two tasks or by one: the second of each
    // is refused before it writes, naming the file, and the first stays whole. In "letter":
    // one top page where the other has a letter page; in "data": a Java index's data file where
    // another's top page is; in "one task": the What's New page on a letter page of its HTML
    // index and the channel on its Java index's data file.
    test::TempDir more;
    for (const char* folder : {"top", "letter", "data", "one", "gone"})
        fs::create_directories(more.File(folder));
    using Target = TaskTarget;
    struct Output {
        void (CScheduledTask::*on)(int32_t);
        Target target;
        std::string file;
    };
    const Output htm{&CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget, ""};
    const Output java{&CScheduledTask::SetIndex, &CScheduledTask::IndexTarget, ""};
    auto at = [](Output output, const std::string& file) {
        output.file = file;
        return output;
    };
    auto schedule = [](const std::vector<std::pair<std::string, std::vector<Output>>>& tasks) {
        CScheduledOption option;
        for (const auto& [document, outputs] : tasks) {
            auto task = test::MakeTask(document);
            for (const Output& output : outputs) PublishLocally(*task, output.on, output.target, output.file);
            option.AddTask(std::move(task));
        }
        option.Save();
    };
    schedule({
        {documentB, {at(htm, more.File("top/kw_B.htm"))}},
        {documentA, {at(htm, more.File("top/kw.htm"))}},
        {documentB, {at(htm, more.File("letter/kw.htm"))}},
        {documentA, {at(htm, more.File("letter/kw_D.htm"))}},
        {documentA, {at(java, more.File("data/k_keys.dat"))}},
        {documentB, {at(java, more.File("data/k.htm"))}},
        {documentA,
         {at(java, more.File("one/a.htm")),
          at(htm, more.File("one/idx.htm")),
          {&CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget, more.File("one/idx_B.htm")},
          {&CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget, more.File("one/a_keys.dat")}}},
        {documentB, {at(htm, more.File("gone/kw.htm"))}},
    });
    fs::remove(work.File("log"));
    EXPECT_EQ(Run(), 1) << Log() << Stderr();
    const std::string log = Log();
    const std::string recorded = "it is a side page of another output, recorded by its top page ";
    const struct {
        int task;
        const std::string& document;
        const char* output;
        std::string target, reason;
    } refused[] = {
        {2, documentA, "HTML keyword index", more.File("top/kw.htm"),
         "it would also write " + more.File("top/kw_B.htm") +
             ", which is the top page of another output, which records that output's side pages"},
        {4, documentA, "HTML keyword index", more.File("letter/kw_D.htm"),
         recorded + more.File("letter/kw.htm")},
        {6, documentB, "Java keyword index", more.File("data/k.htm"),
         "it would also write " + more.File("data/k_keys.dat") +
             ", which is a file of the Java keyword index of task 5 published earlier in this run"},
        {7, documentA, "What's New page", more.File("one/idx_B.htm"), recorded + more.File("one/idx.htm")},
        {7, documentA, "channel file", more.File("one/a_keys.dat"),
         "it is a file of the Java keyword index of task 7 published earlier in this run"},
    };
    for (const auto& r : refused) {
        const std::string line = "Scheduled task " + std::to_string(r.task) + " (" + r.document + "): the " +
                                 r.output + " was not published to " + r.target + ": " + r.reason +
                                 "; nothing was written";
        EXPECT_EQ(Count(log, line), 1) << line << "\n" << log;
    }
    EXPECT_EQ(Count(log, "was not published"), 5) << log;
    EXPECT_EQ(Count(log, "ended with 4 tasks failed"), 1) << log;
    EXPECT_FALSE(fs::exists(more.File("top/kw.htm")));
    EXPECT_EQ(bar(test::ReadFile(more.File("top/kw_B.htm"))),
              (std::vector<std::string>{"kw_B.htm", "kw_B_B.htm", "kw_B_D.htm"}));
    EXPECT_TRUE(has(test::ReadFile(more.File("letter/kw_D.htm")), "dates"));
    EXPECT_FALSE(fs::exists(more.File("data/k.htm")));
    EXPECT_NE(test::ReadFile(more.File("data/k_keys.dat")).find("k_keys_keys.dat"), std::string::npos);
    EXPECT_EQ(bar(test::ReadFile(more.File("one/idx_B.htm"))),
              (std::vector<std::string>{"idx.htm", "idx_B.htm"}));
    std::string javaData;
    for (const auto& entry : fs::directory_iterator(dataA.File("127_0_0_1")))
        if (entry.path().string().ends_with("_keys.dat")) javaData = entry.path().string();
    ASSERT_FALSE(javaData.empty());
    EXPECT_EQ(test::ReadFile(more.File("one/a_keys.dat")), test::ReadFile(javaData));

    // A letter page that another output's top page took since (as a run of an older version
    // let it): the cleanup of a letter gone leaves that page alone.
    fs::copy_file(out.File("siteA.htm"), more.File("gone/kw_D.htm"), fs::copy_options::overwrite_existing);
    test::WriteFile(rootB.File("index.html"), page("avocados, blueberries"));
    schedule({{documentB, {at(htm, more.File("gone/kw.htm"))}}});
    ASSERT_EQ(Run(), 0) << Log() << Stderr();
    EXPECT_EQ(bar(test::ReadFile(more.File("gone/kw.htm"))),
              (std::vector<std::string>{"kw.htm", "kw_B.htm"}));
    EXPECT_EQ(test::ReadFile(more.File("gone/kw_D.htm")), test::ReadFile(out.File("siteA.htm")));
}

// Every output a task publishes, to a folder and by FTP, published well and refused (a folder
// that takes no file, an FTP log-in refused): nothing the publishes staged outlives the run, in
// the temporary folder or beside the program.
TEST_F(ScheduledRunTest, PublishesLeaveNothingStaged) {
    test::TempDir serverWork, ftpRoot, d1, d2, out, tmp;
    test::TestServer http, ftp;
    test::HttpServerOptions options;
    options.scriptJson =
        R"({"/": {"body": "<title>Home</title><meta name='keywords' content='apples, pears'><a href='a.html'>a</a>"},
                             "/a.html": {"body": "<title>Apples</title><meta name='keywords' content='apples'>"}})";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    ASSERT_TRUE(test::StartFtpServer(ftp, ftpRoot.Path(), "robot", "secret"));
    const std::string root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    const std::string scanTool = ScanTool();
    for (const std::string& folder : {d1.Path(), d2.Path()})
        ASSERT_EQ(RunProgram(scanTool, {"--quiet", "--data", folder, root}), 0) << Stderr();
    auto ftpTarget = [](CPublishOption& target, const char* password, const char* remote) {
        target.SetType(1);
        target.SetString(CPublishOption::kHost, "127.0.0.1");
        target.SetString(CPublishOption::kUser, "robot");
        target.SetString(CPublishOption::kPassword, password);
        target.SetString(CPublishOption::kUploadFile, remote);
    };
    {
        CScheduledOption schedule;
        // Every output published well: the HTML index to a folder, the others by FTP.
        auto good = test::MakeTask(d1.File("127_0_0_1.qdb"));
        good->SetHtmIndex(1);
        good->HtmIndexTarget().SetType(0);
        good->HtmIndexTarget().SetString(CPublishOption::kLocalFile, out.File("index.htm").c_str());
        good->SetIndex(1);
        ftpTarget(good->IndexTarget(), "secret", "/java.htm");
        good->SetCgiIndex(1);
        ftpTarget(good->CgiIndexTarget(), "secret", "/site_cgi.dat");
        good->SetTree(1);
        ftpTarget(good->WhatNewTarget(), "secret", "/whatsnew.htm");
        good->SetChannel(1);
        ftpTarget(good->ChannelTarget(), "secret", "/news.cdf");
        schedule.AddTask(std::move(good));
        // Every publish refused.
        auto refused = test::MakeTask(d2.File("127_0_0_1.qdb"));
        refused->SetHtmIndex(1);
        refused->HtmIndexTarget().SetType(0);
        refused->HtmIndexTarget().SetString(CPublishOption::kLocalFile, "/sys/pernoly-index.htm");
        refused->SetTree(1);
        ftpTarget(refused->WhatNewTarget(), "wrong", "/refused.htm");
        refused->SetChannel(1);
        ftpTarget(refused->ChannelTarget(), "wrong", "/refused.cdf");
        schedule.AddTask(std::move(refused));
        schedule.Save();
    }
    Run({"PERNOLY_TEST_FTP_PORT=" + std::to_string(ftp.Port()), "TMPDIR=" + tmp.Path()});
    const std::string log = Log();
    EXPECT_EQ(Count(log, "Search Finished"), 2) << log << Stderr();
    for (const char* file : {"java.htm", "java_keys.dat", "127_0_0_1_cgi.dat", "whatsnew.htm", "news.cdf"})
        EXPECT_TRUE(FileExists(ftpRoot.File(file))) << file << "\n" << log;
    EXPECT_FALSE(FileExists(ftpRoot.File("refused.htm")));
    EXPECT_TRUE(FileExists(out.File("index.htm"))) << log;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(tmp.Path()))
        left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "staged files left in the temporary folder";
    EXPECT_FALSE(fs::exists(program.File("Publish"))) << "a publish wrote beside the program";
}

// Local publish targets of a task that are the site's own files, another site document, a file
// of an output folder, one of the program's own files or not a regular file, however the path
// reaches them (a link then "..", which the kernel resolves through the link), and targets
// whose side pages or data files would replace a site document: each task fails, naming
// itself, its output and its target with the reason (exit status 1), and nothing is written
// anywhere; the same outputs into a folder of the user's are published (exit status 0).
TEST_F(ScheduledRunTest, APublishTargetThatIsASiteFileFailsTheTaskAndWritesNothing) {
    test::TempDir serverWork, d1, d2, out, pipes;
    test::TestServer http;
    test::HttpServerOptions options;
    options.scriptJson =
        R"({"/": {"body": "<title>Home</title><meta name='keywords' content='apples, pears'><a href='a.html'>a</a>"},
                             "/a.html": {"body": "<title>Apples</title><meta name='keywords' content='apples'>"}})";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    const std::string scanTool = ScanTool();
    for (const std::string& folder : {d1.Path(), d2.Path()})
        ASSERT_EQ(RunProgram(scanTool, {"--quiet", "--data", folder, root}), 0) << Stderr();
    const std::string document = d1.File("127_0_0_1.qdb"), outputs = d1.File("127_0_0_1");
    const std::string other = d2.File("127_0_0_1.qdb");
    fs::create_symlink(outputs, out.File("outputs-link"));
    // Links into the output folders: "L/.." is the Data folder the link leads to, not out.
    fs::create_symlink(outputs, out.File("L"));
    fs::create_symlink(d2.File("127_0_0_1"), out.File("L2"));
    // The program's own files, each there before the run: the user's values, the key, the
    // locks.
    ASSERT_TRUE(CRegistryStore::WriteString(RegistryRoot::CurrentUser, "Software\\Test", "Kept", "yes"));
    ASSERT_FALSE(ProtectSecret("word").empty());
    {
        CRunLock made;
        ASSERT_TRUE(made.TryAcquire());
    }
    const std::string userHive = config.File("pernoly/registry-user.reg");
    const std::string machineHive = store.root.File("registry-machine.reg");
    const std::string key = store.user.File("secret.key");
    for (const std::string& file : {userHive, userHive + ".lock", key, CRunLock::Path()})
        ASSERT_TRUE(fs::exists(file)) << file;
    ASSERT_EQ(mkfifo(pipes.File("fifo").c_str(), 0600), 0);
    // Site documents named as the keyword indexes name their side files: a letter page (named
    // after the site or after the top page; "A" stands on the top page) and the Java index's data file.
    for (const char* name : {"idx_P.htm", "127_0_0_1_P.htm", "jidx_keys.dat"})
        fs::copy_file(other, out.File(name));
    // The pages of other outputs published there: a top page with the side page it records,
    // another top page named as a letter page, and a folder named as one.
    test::WriteFile(out.File("rec.htm"), "<!-- Pernoly side pages: rec_B.htm -->");
    test::WriteFile(out.File("rec_B.htm"), "B");
    test::WriteFile(out.File("top_P.htm"), "<!-- Pernoly side pages: top_P_A.htm -->");
    fs::create_directories(out.File("dir_P.htm"));

    using Target = TaskTarget;
    struct Case {
        const char* output;
        void (CScheduledTask::*on)(int32_t);
        Target target;
        std::string file, reason;
    };
    const std::string site = "it is the site's document " + document;
    const std::string beside = "it is a file the site's document " + document + " keeps beside it";
    const std::string folder = "it is in the site's output folder " + outputs + ", whose pages the publish would replace";
    const std::vector<Case> cases = {
        {"channel file", &CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget, document, site},
        {"channel file", &CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget,
         outputs + "//../127_0_0_1.qdb", site},
        {"channel file", &CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget, document + "-wal",
         beside},
        {"channel file", &CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget, document + "-shm",
         beside},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget, document + "-journal",
         beside},
        {"channel file", &CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget,
         document + ".before-rescan", beside},
        {"channel file", &CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget, other,
         "it is the site document " + other},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget,
         outputs + "/idx.htm", folder},
        {"channel file", &CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget,
         outputs + "/127_0_0_1.cdf", folder},
        {"channel file", &CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget,
         out.File("outputs-link/copy.cdf"), folder},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget,
         d2.File("127_0_0_1/idx.htm"),
         "it is in the output folder of the site document " + other +
             ", whose pages the publish would replace"},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget,
         out.File("L/../127_0_0_1.qdb"), site},
        {"channel file", &CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget,
         out.File("L/../127_0_0_1.qdb"), site},
        {"Java keyword index", &CScheduledTask::SetIndex, &CScheduledTask::IndexTarget,
         out.File("L/../127_0_0_1.qdb"), site},
        {"CGI index", &CScheduledTask::SetCgiIndex, &CScheduledTask::CgiIndexTarget,
         out.File("L/../127_0_0_1.qdb"), site},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget,
         out.File("L2/../127_0_0_1.qdb"), "it is the site document " + other},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget,
         out.File("L2/../127_0_0_1.qdb"), "it is the site document " + other},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget, userHive,
         "it is the program's user settings " + userHive},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget, userHive,
         "it is the program's user settings " + userHive},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget, userHive + ".lock",
         "it is the program's lock file " + userHive + ".lock"},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget, key,
         "it is the program's password key " + key},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget, machineHive,
         "it is the program's machine settings " + machineHive},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget, machineHive + ".lock",
         "it is the program's lock file " + machineHive + ".lock"},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget, CRunLock::Path(),
         "it is the program's run lock " + CRunLock::Path()},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget, program.File("pernoly"),
         "it is in the program's folder " + program.Path()},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget,
         program.File("libsqlite3.so.0"), "it is in the program's folder " + program.Path()},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget, pipes.File("fifo"),
         "it is a named pipe, not a regular file"},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget,
         pipes.File("fifo"), "it is a named pipe, not a regular file"},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget, "/dev/full",
         "it is a device, not a regular file"},
        {"Java keyword index", &CScheduledTask::SetIndex, &CScheduledTask::IndexTarget, out.File("jidx.htm"),
         "it would also write " + out.File("jidx_keys.dat") + ", which is the site document " +
             out.File("jidx_keys.dat")},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget,
         out.File("rec_B.htm"),
         "it is a side page of another output, recorded by its top page " + out.File("rec.htm")},
        {"What's New page", &CScheduledTask::SetTree, &CScheduledTask::WhatNewTarget, out.File("rec_B.htm"),
         "it is a side page of another output, recorded by its top page " + out.File("rec.htm")},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget,
         out.File("top.htm"),
         "it would also write " + out.File("top_P.htm") +
             ", which is the top page of another output, which records that output's side pages"},
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget,
         out.File("dir.htm"),
         "it would also write " + out.File("dir_P.htm") + ", which is a folder, not a regular file"},
        // Its letter page: whichever name it has, the reason names it.
        {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget,
         out.File("idx.htm"), "it would also write " + out.File("")},
    };
    auto schedule = [&](const std::vector<Case>& tasks) {
        CScheduledOption option;
        for (const Case& c : tasks) {
            auto task = test::MakeTask(document);
            PublishLocally(*task, c.on, c.target, c.file);
            option.AddTask(std::move(task));
        }
        option.Save();
    };
    // What the refusals must leave: the files of the output folders, none linking to a target
    // (the tasks rescan the document, which rewrites its pages), whether the documents are
    // documents, and every byte of the other one.
    // Every other file byte-equal: the other Data folder, the folders of the user's, the machine's
    // and the program's files, and the targets' folder; the user's settings, which the tasks copy
    // the site's records into, keep the user's value.
    auto state = [&] {
        std::map<std::string, std::string> files;
        for (const std::string& f : {outputs, d2.File("127_0_0_1")})
            for (const auto& entry : fs::directory_iterator(f))
                files[entry.path().string()] =
                    test::ReadFile(entry.path().string()).find("idx.htm") == std::string::npos ? "" : "links idx.htm";
        for (const char* side : {"-journal", ".before-rescan"})
            files[document + side] = FileExists(document + side) ? "there" : "none";
        files[document] = MayBeSiteDocument(document) ? "a site document" : "not a site document";
        files[other] = std::to_string(std::hash<std::string>{}(test::FileState(other)));
        for (const std::string& folder :
             {d2.Path(), store.root.Path(), store.user.Path(), program.Path(), out.Path(), config.Path()})
            for (const auto& [name, what] : test::FolderContents(folder))
                if (folder + "/" + name != userHive) files[folder + "/" + name] = what;
        std::string kept;
        files["the user's value"] =
            CRegistryStore::ReadString(RegistryRoot::CurrentUser, "Software\\Test", "Kept", kept) ? kept
                                                                                                  : "lost";
        files["pipes"] =
            std::to_string(std::distance(fs::directory_iterator(pipes.Path()), fs::directory_iterator()));
        for (const auto& entry : fs::directory_iterator("/dev"))
            if (entry.path().extension() == ".htm" || entry.path().extension() == ".gif")
                files[entry.path().string()] = "written into /dev";
        return files;
    };
    schedule(cases);
    const auto before = state();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(), 1) << Log() << Stderr();
    // A pipe nobody reads holds no task (a hang guard: the tasks take seconds each).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(300));
    const std::string log = Log(), err = Stderr();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string line = "Scheduled task " + std::to_string(i + 1) + " (" + document + "): the " +
                           c.output + " was not published to " + c.file + ": " + c.reason;
        if (c.reason.ends_with("/")) {
            // The side page named in the log, which is one of the documents put there.
            const size_t at = log.find(line);
            ASSERT_NE(at, std::string::npos) << line << "\n" << log;
            const std::string rest = log.substr(at + line.size(), log.find('\n', at) - at - line.size());
            const std::string name = rest.substr(0, rest.find(','));
            EXPECT_TRUE(name == "idx_P.htm" || name == "127_0_0_1_P.htm") << rest;
            line += name + ", which is the site document " + out.File(name);
        }
        line += "; nothing was written";
        EXPECT_EQ(Count(log, line), 1) << line << "\n" << log;
        EXPECT_EQ(Count(err, line), 1) << line << "\n" << err;
    }
    EXPECT_EQ(Count(log, "was not published"), static_cast<int>(cases.size())) << log;
    EXPECT_EQ(Count(log, "ended with " + std::to_string(cases.size()) + " tasks failed"), 1) << log;
    auto after = state();
    // The CGI index's task made its own outputs.
    std::erase_if(after, [&](const auto& entry) {
        return !before.count(entry.first) && entry.first.starts_with(outputs + "/") && entry.second.empty();
    });
    for (const auto& [file, what] : after) {
        EXPECT_EQ(before.count(file) ? before.at(file) : "(new)", what) << file;
    }
    EXPECT_EQ(after.size(), before.size());
    for (const Case& c : cases) {
        if (c.file.find("/idx.htm") != std::string::npos || c.file.find("copy.cdf") != std::string::npos) {
            EXPECT_FALSE(fs::exists(c.file)) << c.file;
        }
    }
    EXPECT_EQ(RunProgram(scanTool, {"--quiet", document}), 0) << "the document still rescans: " << Stderr();

    // The same outputs into a folder of the user's, through the link and back.
    fs::create_directories(out.File("good"));
    for (const char* name : {"idx_P.htm", "127_0_0_1_P.htm", "jidx_keys.dat"}) fs::remove(out.File(name));
    schedule({{"channel file", &CScheduledTask::SetChannel, &CScheduledTask::ChannelTarget,
               out.File("news.cdf"), ""},
              {"HTML keyword index", &CScheduledTask::SetHtmIndex, &CScheduledTask::HtmIndexTarget,
               out.File("idx.htm"), ""},
              {"Java keyword index", &CScheduledTask::SetIndex, &CScheduledTask::IndexTarget,
               out.File("L/../../") + fs::path(out.Path()).filename().string() + "/good/jidx.htm", ""}});
    fs::remove(work.File("log"));
    EXPECT_EQ(Run(), 0) << Log() << Stderr();
    EXPECT_TRUE(FileExists(out.File("news.cdf")));
    EXPECT_TRUE(FileExists(out.File("idx.htm")));
    EXPECT_TRUE(FileExists(out.File("good/jidx.htm"))) << Log();
    EXPECT_TRUE(FileExists(out.File("good/jidx_keys.dat")));
    EXPECT_TRUE(FileExists(out.File("good/IndexApplet.class")));
}

// SIGTERM while a task's upload waits on the server: the run says it was stopped and ends at
// once, and nothing it staged for the upload is left in the temporary folder.
TEST_F(ScheduledRunTest, ASigtermDuringAnFtpPublishIsLoggedAndRemovesWhatWasStaged) {
    test::TempDir serverWork, ftpRoot, d1, tmp;
    test::TestServer http, ftp;
    test::HttpServerOptions options;
    options.scriptJson = R"({"/": {"body": "<title>Home</title><meta name='keywords' content='apples'>"}})";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string ftpLog = work.File("ftp.log");
    ASSERT_TRUE(ftp.Start({"/usr/bin/python3", test::SourceDir() + "/tests/servers/ftp_server.py", "--root",
                           ftpRoot.Path(), "--user", "robot", "--password", "secret", "--log", ftpLog, "--stall-stor",
                           "600"}));
    const std::string root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    ASSERT_EQ(RunProgram(ScanTool(), {"--quiet", "--data", d1.Path(), root}), 0) << Stderr();
    {
        CScheduledOption schedule;
        auto task = test::MakeTask(d1.File("127_0_0_1.qdb"));
        task->SetHtmIndex(1);
        CPublishOption& target = task->HtmIndexTarget();
        target.SetType(1);
        target.SetString(CPublishOption::kHost, "127.0.0.1");
        target.SetString(CPublishOption::kUser, "robot");
        target.SetString(CPublishOption::kPassword, "secret");
        target.SetString(CPublishOption::kUploadFile, "/index.htm");
        schedule.AddTask(std::move(task));
        schedule.Save();
    }
    const pid_t run = StartProgram(program.File("pernoly"), {"-scheduled"},
                                   {"PERNOLY_TEST_FTP_PORT=" + std::to_string(ftp.Port()), "TMPDIR=" + tmp.Path()});
    auto uploading = [&] {
        return FileExists(ftpLog) && test::ReadFile(ftpLog).find("stor ") != std::string::npos;
    };
    for (int i = 0; i < 1200 && !uploading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(uploading()) << Log() << Stderr();
    ASSERT_FALSE(fs::is_empty(tmp.Path())) << "the upload's pages are staged";
    kill(run, SIGTERM);
    EXPECT_EQ(Wait(run), 128 + SIGTERM) << Log() << Stderr();
    const std::string stopped = "The scheduled run was stopped by SIGTERM before its tasks ended";
    EXPECT_EQ(Count(Log(), stopped), 1) << Log();
    EXPECT_EQ(Count(Stderr(), stopped), 1) << Stderr();
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(tmp.Path())) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "staged files left in the temporary folder";
}

using test::FileState;

// One text per table of the data source's own schema: its name, row count and a digest of its
// rows in a fixed order.
std::string TableSums(const std::string& connect) {
    CDatabase db;
    if (!db.OpenEx(connect)) return "cannot connect";
    auto query = [&](const std::string& sql) {
        std::vector<std::string> rows;
        SQLHSTMT h = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, db.Handle(), &h);
        if (!SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR*)sql.c_str(), SQL_NTS))) rows.push_back("failed: " + sql);
        while (SQL_SUCCEEDED(SQLFetch(h))) {
            char buffer[512] = {};
            SQLLEN n = 0;
            SQLGetData(h, 1, SQL_C_CHAR, buffer, sizeof buffer, &n);
            rows.push_back(buffer);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        return rows;
    };
    std::string sums;
    for (const std::string& table : query("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                          "current_schema() ORDER BY table_name"))
        for (const std::string& sum : query("SELECT COUNT(*) || ' ' || md5(COALESCE(string_agg(t::text, '|' ORDER BY "
                                            "t::text), '')) FROM \"" + table + "\" t"))
            sums += table + " " + sum + "\n";
    db.Close();
    return sums;
}

// A document that must not be scanned, given to the scan tool and to a scheduled task on each
// engine where it can occur: the run fails (exit status 1) naming the document and the cause,
// and the document is exactly as before, every table of it (for a file, every byte, with no
// side file left behind).
TEST_F(ScheduledRunTest, DocumentsThatMustNotBeScannedAreRefusedUnchanged) {
    // The desktop's questions ("Press Yes to delete ...", "Press OK to erase ..."), which an
    // unattended run never puts: it says why it refused.
    static constexpr const char* kQuestion = "Press ";
    test::TempDir serverWork;
    test::TestServer http;
    test::HttpServerOptions options;
    options.scriptJson = R"({"/": {"body": "<title>Home</title><a href='a.html'>a</a>"},
                             "/a.html": {"body": "<title>A</title>"}})";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    const std::string good = work.File("good.qdb");
    test::MakeSiteDocument(good, {root});
    ASSERT_FALSE(FileExists(good + "-wal"));
    const std::string scanTool = ScanTool();
    const uid_t nobody = 65534;

    auto edit = [](const std::string& sql) {
        return [sql](const std::string& path) {
            CQDB db;
            ASSERT_TRUE(db.Open(path, false));
            ASSERT_TRUE(db.Execute(sql.c_str())) << sql;
        };
    };
    struct Case {
        const char* name;
        // Makes the file from a copy of a good document at the path.
        std::function<void(const std::string&)> make;
        // The same change on a data source ("" where it does not apply).
        std::string sourceSql;
        std::string message;
        bool asNobody = false;
    };
    const std::vector<Case> cases = {
        {"renamed column", edit("ALTER TABLE ZOL_URL_INFO RENAME COLUMN HasChildren TO HasKids"),
         "ALTER TABLE zol_url_info RENAME COLUMN haschildren TO haskids",
         "left unchanged: its tables differ from the ones this version uses (ZOL_URL_INFO: column HasChildren is "
         "missing)"},
        {"dropped table", edit("DROP TABLE ZOL_URL_META"), "DROP TABLE zol_url_meta",
         "left unchanged: its tables differ from the ones this version uses (ZOL_URL_META is missing)"},
        {"newer version", edit("UPDATE ZOL_VERSION SET ZOL_Version = '9.9'"),
         "UPDATE zol_version SET zol_version = '9.9'",
         "was made by a newer version of Pernoly (database version 9.9); this version knows database version 2.0.4"},
        {"unrelated file",
         [](const std::string& path) {
             fs::remove(path);
             CDatabase db;
             ASSERT_TRUE(db.OpenEx(DocumentConnectString(path, true)));
             SQLHSTMT h = SQL_NULL_HSTMT;
             SQLAllocHandle(SQL_HANDLE_STMT, db.Handle(), &h);
             for (const char* sql : {"CREATE TABLE customers (id INTEGER, name TEXT)",
                                     "INSERT INTO customers VALUES (1, 'Ada')"})
                 ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR*)sql, SQL_NTS))) << sql;
             SQLFreeHandle(SQL_HANDLE_STMT, h);
             db.Close();
         },
         "", "is not a site document (it holds no version table of a site database)"},
        // Another program's file whose log still holds pages (its writer was killed): read where
        // it lies, never folded into the file.
        {"unrelated file with its log",
         [](const std::string& path) {
             fs::remove(path);
             sqlite3* db = nullptr;
             ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
             sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
             for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0",
                                     "CREATE TABLE customers (id INTEGER, name TEXT)",
                                     "INSERT INTO customers VALUES (1, 'Ada')"})
                 ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
             sqlite3_close(db);
             ASSERT_GT(fs::file_size(path + "-wal"), 0u);
         },
         "", "is not a site document (it holds no version table of a site database)"},
        {"empty file", [](const std::string& path) { test::WriteFile(path, ""); }, "",
         "is not a site document (the file is empty)"},
        {"truncated file",
         [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 3); }, "",
         "is damaged (the file is shorter than its header says"},
        {"read-only file",
         [&](const std::string& path) {
             ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
             ASSERT_EQ(chmod(path.c_str(), 0444), 0);
         },
         "", "cannot be written (Permission denied)", true},
    };

    // The other user reaches the program, the stores and the documents' folder.
    for (const std::string& dir : {program.Path(), config.Path(), work.Path(), store.root.Path(), store.user.Path()})
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            ASSERT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0);
    for (const std::string& dir : {program.Path(), config.Path(), work.Path(), store.root.Path(), store.user.Path()})
        ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string document = work.File(std::string(c.name).replace(std::string(c.name).find(' '), 1, "-") + ".qdb");
        fs::copy_file(good, document, fs::copy_options::overwrite_existing);
        c.make(document);
        ASSERT_FALSE(HasFatalFailure());
        const std::string before = FileState(document);
        const uid_t uid = c.asNobody ? nobody : 0;

        EXPECT_EQ(RunProgram(scanTool, {"--quiet", document}, {}, uid), 1) << Stderr();
        EXPECT_NE(Stderr().find(document), std::string::npos) << Stderr();
        EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
        EXPECT_EQ(Stderr().find(kQuestion), std::string::npos) << Stderr();
        EXPECT_TRUE(FileState(document) == before) << "the scan tool changed the file";

        ScheduleOne(document);
        if (c.asNobody) {
            // The schedule and the run lock, written by the runs before as this user.
            for (const auto& entry : fs::directory_iterator(store.root.Path()))
                ASSERT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0);
        }
        fs::remove(work.File("log"));
        EXPECT_EQ(RunProgram(program.File("pernoly"), {"-scheduled"}, {}, uid), 1) << Log() << Stderr();
        EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
        EXPECT_NE(Stderr().find("Scheduled task 1 failed"), std::string::npos) << Stderr();
        EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
        EXPECT_EQ(Log().find(kQuestion), std::string::npos) << Log();
        EXPECT_EQ(Log().find("Started Scan"), std::string::npos) << Log();
        EXPECT_TRUE(FileState(document) == before) << "the scheduled run changed the file";
    }

    // A data source with the same faults, through the scan tool and a task of type data source.
    test::PostgresServer* pg = test::PostgresServer::Get();
    ASSERT_NE(pg, nullptr) << test::PostgresServer::Error();
    const std::string lsan = DriverLeaksPassed();
    for (const Case& c : cases) {
        if (c.sourceSql.empty()) continue;
        SCOPED_TRACE(std::string("data source: ") + c.name);
        const std::string database = pg->CreateDatabase();
        const std::string connect = ChangedSourceSite(*pg, database, root, c.sourceSql);
        const std::string before = TableSums(connect);
        ASSERT_NE(before.find("zol_url_info 2 "), std::string::npos) << before;

        EXPECT_EQ(RunProgram(scanTool, {"--quiet", "--data", work.File("data"), "--odbc", connect, root}, {lsan}), 1)
            << Stderr();
        EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
        EXPECT_EQ(Stderr().find(kQuestion), std::string::npos) << Stderr();
        EXPECT_EQ(TableSums(connect), before) << "the scan tool changed the data source";

        ScheduleOne(connect, true);
        fs::remove(work.File("log"));
        EXPECT_EQ(RunProgram(program.File("pernoly"), {"-scheduled"}, {lsan}), 1) << Log() << Stderr();
        EXPECT_NE(Stderr().find(c.message), std::string::npos) << Stderr();
        EXPECT_NE(Stderr().find("Scheduled task 1 failed"), std::string::npos) << Stderr();
        EXPECT_EQ(TableSums(connect), before) << "the scheduled run changed the data source";
        pg->DropDatabase(database);
    }

    // A sound data source that holds a scan is not erased for a new one with nobody to agree.
    const std::string database = pg->CreateDatabase();
    const std::string connect = pg->ConnectString(database);
    test::MakeDataSourceSite(connect, {root});
    const std::string before = TableSums(connect);
    EXPECT_EQ(RunProgram(scanTool, {"--quiet", "--data", work.File("data"), "--odbc", connect, root}, {lsan}), 1)
        << Stderr();
    EXPECT_NE(Stderr().find("holds the rows of a previous scan; nobody was there to confirm erasing them"),
              std::string::npos)
        << Stderr();
    EXPECT_EQ(Stderr().find(kQuestion), std::string::npos) << Stderr();
    EXPECT_EQ(TableSums(connect), before) << "the scan tool erased the data source";
    pg->DropDatabase(database);
}

// Every form of the version row, in documents a real scan made and in a data source: the scan
// tool and a scheduled task scan the current version, and refuse any other with the reason and
// nothing changed, beside the file either. A version that converts waits for someone to agree,
// which an unattended run never does.
TEST_F(ScheduledRunTest, EveryVersionRowButTheCurrentOneIsRefusedUnchanged) {
    test::TempDir serverWork;
    test::TestServer http;
    test::HttpServerOptions options;
    options.scriptJson = R"({"/": {"body": "<title>Home</title><a href='a.html'>a</a>"},
                             "/a.html": {"body": "<title>A</title>"}})";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    const std::string scanTool = ScanTool();
    ASSERT_EQ(RunProgram(scanTool, {"--quiet", "--data", work.Path(), root}), 0) << Stderr();
    const std::string good = work.File("127_0_0_1.qdb");
    ASSERT_TRUE(FileExists(good));

    const std::string unknown = "cannot be converted to this version of Pernoly:\n";
    const std::string noRow =
        unknown + "it holds no row 'Database' in its version table.\nIt was not changed.";
    auto neither = [&](const std::string& v) {
        return unknown + "its database version '" + v + "' is neither";
    };
    struct Row {
        std::string name;
        std::string sql;      // the change of a scanned document's row (also run on a data source)
        std::string layout;   // or an older version's whole layout
        std::string message;  // the reason given; empty: the run scans it
        bool hotLog = false;  // the change left in the log of a writer that was killed
    };
    std::vector<Row> rows = {
        {"current", "SELECT 1", "", ""},
        {"missing", "DELETE FROM ZOL_VERSION", "", noRow},
        {"other name", "UPDATE ZOL_VERSION SET ZOL_Name = 'Other'", "", noRow},
        {"garbage", "UPDATE ZOL_VERSION SET ZOL_Version = 'garbage'", "", neither("garbage")},
        {"older than any converted", "UPDATE ZOL_VERSION SET ZOL_Version = '1.0'", "", neither("1.0")},
        {"newer", "UPDATE ZOL_VERSION SET ZOL_Version = '9.0.0'", "",
         "was made by a newer version of Pernoly (database version 9.0.0)"},
        // Only one row that is this version's text itself is this version.
        {"padded", "UPDATE ZOL_VERSION SET ZOL_Version = ' 2.0.4 '", "", neither(" 2.0.4 ")},
        {"with a newline", "UPDATE ZOL_VERSION SET ZOL_Version = '2.0.4\n'", "", neither("2.0.4\n")},
        {"second row", "INSERT INTO ZOL_VERSION (ZOL_Name, ZOL_Version) VALUES ('Database', '9.9.9')", "",
         unknown + "it holds 2 rows 'Database' in its version table.\nIt was not changed."},
        // Read where it lies: no checkpoint folds the log into the file.
        {"newer, in the log of a killed writer", "UPDATE ZOL_VERSION SET ZOL_Version = '9.0.0'", "",
         "was made by a newer version of Pernoly (database version 9.0.0)", true},
        {"unknown version, in the log of a killed writer", "UPDATE ZOL_VERSION SET ZOL_Version = '2.0.4x'",
         "", neither("2.0.4x"), true},
    };
    for (const char* v : {"1.5", "1.5B", "2.0", "2.0.1", "2.0.2", "2.0.3"})
        rows.push_back({std::string("old ") + v, "", v,
                        std::string("was made by an older version of Pernoly (database version ") + v +
                            ").\nIt is converted only when someone agrees to it"});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string name = row.name;
        for (char& ch : name)
            if (ch == ' ' || ch == '.') ch = '-';
        const std::string document = work.File(name + ".qdb");
        if (row.hotLog) {
            fs::copy_file(good, document, fs::copy_options::overwrite_existing);
            ASSERT_EQ(std::system(("python3 -c \"import os, sqlite3, sys; c = sqlite3.connect(sys.argv[1], "
                                   "isolation_level=None); c.execute(sys.argv[2]); os._exit(0)\" " +
                                   document + " \"" + row.sql + "\"")
                                      .c_str()),
                      0);
            ASSERT_GT(fs::file_size(document + "-wal"), 0u);
        } else if (row.layout.empty()) {
            fs::copy_file(good, document, fs::copy_options::overwrite_existing);
            CQDB db;
            ASSERT_TRUE(db.Open(document, false));
            ASSERT_TRUE(db.Execute(row.sql.c_str())) << row.sql;
        } else {
            ASSERT_TRUE(test::BuildOldLayout(test::Engine::SQLite, DocumentConnectString(document, true),
                                             row.layout));
        }
        const std::string before = FileState(document);
        const bool scanned = row.message.empty();
        ScheduleOne(document);
        for (const bool task : {false, true}) {
            SCOPED_TRACE(task ? "scheduled run" : "scan tool");
            fs::remove(work.File("log"));
            const int code = task ? RunProgram(program.File("pernoly"), {"-scheduled"})
                                  : RunProgram(scanTool, {"--quiet", document});
            EXPECT_EQ(code, scanned ? 0 : 1) << Log() << Stderr();
            if (scanned) {
                CQDB db;
                ASSERT_TRUE(db.Open(document, false));
                EXPECT_EQ(db.CountRows("ZOL_URL_INFO"), 2);
                continue;
            }
            EXPECT_NE(Stderr().find(document), std::string::npos) << Stderr();
            EXPECT_NE(Stderr().find(row.message), std::string::npos) << Stderr();
            EXPECT_EQ((Stderr() + Log()).find("Press "), std::string::npos) << "a question nobody can answer";
            if (task) {
                // The log keeps each entry on one line, its line breaks written as \n.
                std::string log = Log();
                for (size_t at = log.find("\\n"); at != std::string::npos; at = log.find("\\n", at + 1))
                    log.replace(at, 2, "\n");
                EXPECT_NE(log.find(row.message), std::string::npos) << log;
            }
            EXPECT_EQ(Log().find("Started Scan"), std::string::npos) << Log();
            EXPECT_TRUE(FileState(document) == before) << "the file or what lies beside it changed";
        }
    }

    // The same rows in a data source, through a task of type data source.
    test::PostgresServer* pg = test::PostgresServer::Get();
    ASSERT_NE(pg, nullptr) << test::PostgresServer::Error();
    const std::string lsan = DriverLeaksPassed();
    for (const Row& row : rows) {
        if (row.sql.empty() || row.hotLog) continue;
        SCOPED_TRACE("data source: " + row.name);
        const std::string database = pg->CreateDatabase();
        const std::string connect = ChangedSourceSite(*pg, database, root, AsciiLower(row.sql));
        const std::string before = TableSums(connect);
        ScheduleOne(connect, true);
        fs::remove(work.File("log"));
        EXPECT_EQ(RunProgram(program.File("pernoly"), {"-scheduled"}, {lsan}), row.message.empty() ? 0 : 1)
            << Log() << Stderr();
        if (!row.message.empty()) {
            EXPECT_NE(Stderr().find(row.message), std::string::npos) << Stderr();
            EXPECT_EQ(TableSums(connect), before) << "the scheduled run changed the data source";
        }
        pg->DropDatabase(database);
    }
}

// A data source whose scheduled rescan fails part way (a constraint refuses its later pages)
// holds exactly the rows it held before; a rescan that succeeds leaves no copy behind.
TEST_F(ScheduledRunTest, AFailedRescanOfADataSourceLeavesItAsItWas) {
    test::PostgresServer* pg = test::PostgresServer::Get();
    ASSERT_NE(pg, nullptr) << test::PostgresServer::Error();
    test::TempDir serverWork, site;
    auto generate = [&](int pages) {
        return std::system(("/usr/bin/python3 " + test::SourceDir() + "/bench/gen_site.py " + site.Path() + " " +
                            std::to_string(pages))
                               .c_str());
    };
    ASSERT_EQ(generate(30), 0);
    test::TestServer http;
    test::HttpServerOptions options;
    options.root = site.Path();
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    const std::string database = pg->CreateDatabase();
    const std::string connect = pg->ConnectString(database);
    test::MakeDataSourceSite(connect, {root});
    ScheduleOne(connect, true);
    const std::string lsan = DriverLeaksPassed();
    const std::string noCopy = "SELECT 1 / (1 - COUNT(*)) FROM information_schema.schemata WHERE schema_name LIKE "
                               "'%before_rescan'";

    ASSERT_TRUE(pg->Psql(database, "ALTER TABLE zol_url_info ADD CONSTRAINT few_pages CHECK (id < 100)"));
    const std::string before = TableSums(connect);
    ASSERT_EQ(generate(300), 0);
    EXPECT_EQ(Run({lsan}), 1) << Log() << Stderr();
    EXPECT_NE(Log().find("kept as it was before the rescan"), std::string::npos) << Log();
    EXPECT_EQ(TableSums(connect), before) << "the failed rescan changed the data source";
    EXPECT_TRUE(pg->Psql(database, noCopy)) << "the copy stayed";

    ASSERT_TRUE(pg->Psql(database, "ALTER TABLE zol_url_info DROP CONSTRAINT few_pages"));
    fs::remove(work.File("log"));
    EXPECT_EQ(Run({lsan}), 0) << Log() << Stderr();
    EXPECT_NE(TableSums(connect), before);
    EXPECT_TRUE(pg->Psql(database, noCopy)) << "the copy stayed";
    pg->DropDatabase(database);
}

// A data source's scheduled rescan writes into the output folder its first scan made
// (Data/SITE, named as a new document of its first start URL would be), and refuses a publish target in that folder
// as a document's run does: named nothing, the run wrote its outputs straight into the Data
// folder and published over the site's pages.
TEST_F(ScheduledRunTest, ADataSourceTaskWritesIntoTheOutputFolderOfItsSite) {
    test::PostgresServer* pg = test::PostgresServer::Get();
    ASSERT_NE(pg, nullptr) << test::PostgresServer::Error();
    test::TempDir serverWork;
    test::TestServer http;
    test::HttpServerOptions options;
    options.scriptJson =
        R"({"/": {"body": "<title>Home</title><meta name='keywords' content='apples'><a href='a.html'>a</a>"},
                             "/a.html": {"body": "<title>A</title><meta name='keywords' content='pears'>"}})";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    const std::string database = pg->CreateDatabase();
    const std::string connect = pg->ConnectString(database);
    const std::string lsan = DriverLeaksPassed();
    ASSERT_EQ(RunProgram(ScanTool(), {"--quiet", "--odbc", connect, root}, {lsan}), 0) << Stderr();
    const std::string data = program.File("Data"), outputs = program.File("Data/127_0_0_1");
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(data))
            found.push_back(entry.path().filename().string());
        return found;
    };
    ASSERT_EQ(names(), std::vector<std::string>{"127_0_0_1"});
    const std::string target = outputs + "/idx.htm";
    CScheduledOption schedule;
    auto task = test::MakeTask(connect);
    task->SetType(1);
    task->SetHtmIndex(1);
    task->HtmIndexTarget().SetType(0);
    task->HtmIndexTarget().SetString(CPublishOption::kLocalFile, target.c_str());
    schedule.AddTask(std::move(task));
    schedule.Save();

    EXPECT_EQ(Run({lsan}), 1) << Log() << Stderr();
    EXPECT_EQ(Count(Log(), "the HTML keyword index was not published to " + target +
                               ": it is in the site's output folder " + outputs +
                               ", whose pages the publish would replace; nothing was written"),
              1)
        << Log();
    EXPECT_EQ(names(), std::vector<std::string>{"127_0_0_1"}) << "the run wrote into the Data folder itself";
    EXPECT_FALSE(fs::exists(target));
    pg->DropDatabase(database);
}

// Documents of one name in different folders, each rescanned by the scan tool without --data,
// by a scheduled task and opened in the desktop, write their outputs into the folder their
// first scan made, and into no other: a run's --data holds for that run only, a folder already
// in the Data folder is no new document's, and a document that stores no folder, or another's,
// writes into the folder beside it, never into the program's Data folder, and stores that one
// (said once).
TEST_F(ScheduledRunTest, EveryRunOfADocumentWritesIntoTheOutputFolderItsFirstScanMade) {
    test::TempDir serverWork, d1, d2, d3, d4, other, another, aimed;
    test::TestServer http;
    test::HttpServerOptions options;
    options.scriptJson = R"({"/": {"body": "<title>Home</title><meta name='keywords' content='apples'><a href='a.html'>a</a>"},
                             "/a.html": {"body": "<title>A</title>"}})";
    ASSERT_TRUE(test::StartHttpServer(http, options, serverWork));
    const std::string root = "http://127.0.0.1:" + std::to_string(http.Port()) + "/";
    const std::string scanTool = ScanTool();
    auto scan = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "--quiet");
        return RunProgram(scanTool, args);
    };
    const std::string programData = program.File("Data");
    const std::string one = d1.File("127_0_0_1.qdb"), two = d2.File("127_0_0_1.qdb"), old = d3.File("127_0_0_1.qdb");
    const std::string elsewhere = d4.File("127_0_0_1.qdb");
    for (const std::string& folder : {d1.Path(), d2.Path(), d3.Path(), d4.Path()})
        ASSERT_EQ(scan({"--data", folder, root}), 0) << Stderr();
    // One whose stored folder was aimed somewhere else by someone who could write the file.
    {
        CQDB db;
        ASSERT_TRUE(db.Open(elsewhere, false));
        const std::string target = aimed.Path();
        ASSERT_TRUE(db.Execute("UPDATE ZOL_OPT_PARAMETER_203 SET ZOL_KeyValue = ? WHERE ZOL_Section = 'Outputs'",
                               "s", target.c_str()));
    }
    // A document made before documents kept their Data folder.
    {
        CQDB db;
        ASSERT_TRUE(db.Open(old, false));
        ASSERT_TRUE(db.Execute("DELETE FROM ZOL_OPT_PARAMETER_203 WHERE ZOL_Section = 'Outputs'"));
    }
    // Someone else's outputs where the next document of the host would put its own.
    ASSERT_TRUE(MakeFolder(d1.File("127_0_0_11")));
    test::WriteFile(d1.File("127_0_0_11/127_0_0_11_Index.htm"), "not this document's");
    ASSERT_EQ(scan({"--data", d1.Path(), root}), 0) << Stderr();
    EXPECT_TRUE(FileExists(d1.File("127_0_0_12.qdb")));
    EXPECT_FALSE(FileExists(d1.File("127_0_0_11.qdb")));
    EXPECT_TRUE(FileExists(d1.File("127_0_0_12/127_0_0_12_Index.htm")));
    EXPECT_EQ(test::ReadFile(d1.File("127_0_0_11/127_0_0_11_Index.htm")), "not this document's");

    const std::vector<std::string> folders = {
        d1.File("127_0_0_1"),  d2.File("127_0_0_1"),     d3.File("127_0_0_1"),       d1.File("127_0_0_11"),
        d1.File("127_0_0_12"), other.File("127_0_0_1"),  programData + "/127_0_0_1", aimed.File("127_0_0_1"),
        d4.File("127_0_0_1"),  another.File("127_0_0_1")};
    auto schedule = [&](const std::string& document) {
        return [&, document] {
            {
                CScheduledOption option;
                option.AddTask(test::MakeTask(document));
                option.Save();
            }
            return Run();
        };
    };
    struct Case {
        const char* name;
        std::function<int()> run;
        std::string folder;  // the one folder of `folders` the run writes into
    } cases[] = {
        {"tool, first", [&] { return scan({one}); }, d1.File("127_0_0_1")},
        {"tool, second", [&] { return scan({two}); }, d2.File("127_0_0_1")},
        {"task, first", schedule(one), d1.File("127_0_0_1")},
        {"task, second", schedule(two), d2.File("127_0_0_1")},
        {"tool, --data for one run",
         [&] {
             return scan({"--data", other.Path(), one});
         },
         other.File("127_0_0_1")},
        {"tool, first again", [&] { return scan({one}); }, d1.File("127_0_0_1")},
        {"tool, stored none", [&] { return scan({old}); }, d3.File("127_0_0_1")},
        {"task, stored none", schedule(old), d3.File("127_0_0_1")},
        {"tool, stored elsewhere", [&] { return scan({elsewhere}); }, d4.File("127_0_0_1")},
        {"task, stored elsewhere", schedule(elsewhere), d4.File("127_0_0_1")},
        // The first document's folder there is its own.
        {"tool, stored elsewhere, --data",
         [&] {
             return scan({"--data", another.Path(), elsewhere});
         },
         another.File("127_0_0_1")},
    };
    // What the first run of a document whose stored folder is not its own says of where the
    // outputs go; the runs after it say nothing of it.
    const std::map<std::string, std::string> said = {
        {"tool, stored elsewhere",
         "is not the document's own folder; the outputs go to " + d4.File("127_0_0_1") + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::map<std::string, std::pair<off_t, int64_t>>> before;
        for (const std::string& folder : folders) before[folder] = test::FolderState(folder);
        ASSERT_EQ(c.run(), 0) << Log() << Stderr();
        if (said.count(c.name)) {
            EXPECT_NE(Stderr().find(said.at(c.name)), std::string::npos) << Stderr();
        } else {
            EXPECT_EQ(Stderr().find("is not the document's own folder"), std::string::npos) << Stderr();
        }
        for (const std::string& folder : folders) {
            const bool written = folder == c.folder;
            EXPECT_EQ(test::FolderState(folder) != before[folder], written)
                << folder << (written ? " was not written" : " changed");
        }
        const std::string index = c.folder + "/127_0_0_1_Index.htm";
        EXPECT_TRUE(FileExists(index)) << index;
    }
    // The desktop's Open takes the folder back too: its generators write where the scans did.
    for (const auto& [document, data] :
         {std::pair{one, d1.Path()}, {two, d2.Path()}, {old, d3.Path()}, {elsewhere, d4.Path()}}) {
        CTavrellDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(document));
        EXPECT_EQ(doc.GetDataFolder(), data);
        std::unique_ptr<CAppletFiles> generator = doc.CreateGenerator(EOutputKind::HtmIndex);
        ASSERT_TRUE(generator);
        EXPECT_EQ(generator->GetDataFolder(), data + "/127_0_0_1/");
        doc.DeleteContents();
    }
}

}  // namespace
}  // namespace pernoly
