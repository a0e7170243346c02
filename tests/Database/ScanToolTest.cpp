// The scan tool as a user runs it, in a process of its own: killed, interrupted, refused a
// document another scan holds, starved of disk, given credentials in a start URL. Whatever
// happens, the document opens again and every page the info updater wrote has all its rows.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "Database/QCreateTable.h"
#include "Database/QDB.h"
#include "Database/QDBInfoUpdater.h"
#include "platform/MessageBox.h"
#include "platform/SafeFile.h"
#include "platform/Shell.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/Process.h"

namespace pernoly {
namespace {

// The build's scan tool; PERNOLY_SCAN_SITE_UNDER_TEST names another build of it (an older one,
// to show what a test catches).
std::string ScanToolPath() {
    if (const char* other = std::getenv("PERNOLY_SCAN_SITE_UNDER_TEST")) return other;
    char self[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../bin/scan_site";
}

// The distinct targets a generated page links to, as absolute URLs, without the page itself.
std::set<std::string> LinkTargets(const std::string& file, const std::string& root, const std::string& self) {
    std::set<std::string> targets;
    std::string html = test::ReadFile(file);
    static const std::regex link("(?:href|src)=\"/([^\"]+)\"");
    for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) {
        std::string url = root + (*it)[1].str();
        if (url != self) targets.insert(url);
    }
    return targets;
}

// Every page with a good row against the site's files: (pages, pages missing a link or title).
// A page whose check a stop cut short has no row.
std::pair<int, int> CheckCommittedPages(CQDB& db, const std::string& site, const std::string& root) {
    int pages = 0, incomplete = 0;
    for (auto set = db.Select("SELECT ZOL_URL_INFO.Id, ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_URL_INFO.Title FROM "
                              "ZOL_URL_INFO, ZOL_URL_CANONICAL_203 WHERE ZOL_URL_CANONICAL_203.ZOL_Id = ZOL_URL_INFO.Id "
                              "AND ZOL_URL_INFO.MimeId = 1 AND ZOL_URL_INFO.Good <> 0");
         !set->IsEOF(); set->MoveNext()) {
        int32_t id = 0;
        std::string url, title;
        set->GetInt(1, id);
        set->GetString(2, url);
        set->GetString(3, title);
        std::string path = url.substr(root.size());
        if (path.empty()) path = "index.html";
        std::set<std::string> want = LinkTargets(site + "/" + path, root, url);
        std::set<std::string> got;
        for (auto refs = db.Select("SELECT t.ZOL_Canonical FROM ZOL_REFERENCE_203, ZOL_URL_CANONICAL_203 t WHERE "
                                   "ZOL_REFERENCE_203.ZOL_FromUrlId = ? AND t.ZOL_Id = ZOL_REFERENCE_203.ZOL_ToUrlId",
                                   "i", &id);
             !refs->IsEOF(); refs->MoveNext()) {
            std::string to;
            refs->GetString(1, to);
            got.insert(to);
        }
        ++pages;
        if (got != want || title.empty()) ++incomplete;
    }
    return {pages, incomplete};
}

std::string IntegrityOf(CQDB& db) {
    auto check = db.Select("PRAGMA integrity_check");
    std::string verdict;
    if (!check->IsEOF()) check->GetString(1, verdict);
    return verdict;
}

class ScanToolTest : public testing::Test {
protected:
    void SetUp() override {
        if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "scan_site is not built: " << tool;
    }
    void TearDown() override {
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // The generated site of that many pages, served on loopback; the pages the script names
    // are answered as it says.
    void ServeSite(int pages, const std::string& scriptJson = {}) {
        ASSERT_EQ(std::system(("/usr/bin/python3 " + test::SourceDir() + "/bench/gen_site.py " + site + " " +
                               std::to_string(pages))
                                  .c_str()),
                  0);
        test::HttpServerOptions options;
        options.root = site;
        options.scriptJson = scriptJson;
        ASSERT_TRUE(test::StartHttpServer(server, options, work));
        root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    }
    // The generated site served with every page but the start page and the first one held back
    // until `release` exists.
    void ServeHeldSite(int pages) {
        std::string script = "{";
        for (int i = 1; i < pages; ++i) {
            char path[32];
            std::snprintf(path, sizeof path, "/d%04d/p%06d.html", i / 100, i);
            script += std::string(i > 1 ? "," : "") + "\"" + path + "\": {\"body_file\": \"" + site + path +
                      "\", \"hold\": \"" + release + "\"}";
        }
        ServeSite(pages, script + "}");
    }
    // One run of the tool; its standard output and error go to files named after `name`. A
    // file-size limit in bytes (0: none) stands for a full disk.
    pid_t Start(const std::string& name, const std::vector<std::string>& args, rlim_t fileLimit = 0) {
        const std::string out = work.File(name + ".out"), err = work.File(name + ".err");
        pid_t pid = fork();
        if (pid == 0) {
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (fileLimit) {
                // A write past the limit then fails with EFBIG instead of killing the tool.
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{fileLimit, fileLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char*> argv{const_cast<char*>(tool.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        if (pid > 0) running.push_back(pid);
        return pid;
    }
    // The exit status, -1 for a signal, -2 when the run outlives the hang guard.
    int Wait(pid_t pid, int guardSeconds = 600) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) return -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        running.erase(std::remove(running.begin(), running.end(), pid), running.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The last "checked N" of a run's progress, waiting up to the guard for at least `atLeast`.
    int WaitChecked(const std::string& name, int atLeast, int guardSeconds = 60) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
        int checked = 0;
        while (checked < atLeast && std::chrono::steady_clock::now() < until) {
            std::ifstream in(work.File(name + ".out"));
            for (std::string line; std::getline(in, line);) std::sscanf(line.c_str(), "checked %d", &checked);
            if (checked < atLeast) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return checked;
    }
    // Opens the scan's document and checks it: a sound file, every committed page whole (pages
    // are committed in groups, each whole). pages: the committed pages.
    void ExpectWholeDocument(CQDB& db, int& pages) {
        ASSERT_TRUE(db.Open(data + "/127_0_0_1.qdb", false));
        EXPECT_EQ(IntegrityOf(db), "ok");
        auto [committed, incomplete] = CheckCommittedPages(db, site, root);
        EXPECT_EQ(incomplete, 0);
        pages = committed;
    }
    std::string Out(const std::string& name) { return test::ReadFile(work.File(name + ".out")); }
    // The paths a run printed under "outputs:".
    std::vector<std::string> Outputs(const std::string& name) {
        const std::string out = Out(name);
        std::vector<std::string> paths;
        const size_t at = out.find("\noutputs:\n");
        if (at == std::string::npos) return paths;
        std::istringstream lines(out.substr(at + 10));
        for (std::string line; std::getline(lines, line);) paths.push_back(line.substr(line.find(": ") + 2));
        return paths;
    }
    std::string Err(const std::string& name) { return test::ReadFile(work.File(name + ".err")); }
    size_t ExpectNoSecretLeft(const std::vector<std::string>& secrets, const std::set<std::string>& serverFiles);

    std::string tool = ScanToolPath();  // a test may run a copy
    test::SiteDatabase folder{test::Engine::SQLite};  // the user's config folder for the tool
    test::TempDir work;
    const std::string site = work.File("site"), data = work.File("data");
    const std::string release = work.File("release");
    test::TestServer server;
    std::string root;
    std::vector<pid_t> running;
};

// A scan killed with SIGKILL in mid-crawl: the document opens again, every page the info updater
// committed has all its rows, every id a committed row refers to has its own row, and no more
// pages are lost than the updater may hold uncommitted.
TEST_F(ScanToolTest, DocumentSurvivesKillDuringScan) {
    // The workers may run ahead of the updater by up to what it holds uncommitted, so the kill
    // comes once that many pages and a few hundred more are checked: some groups must be in.
    const int held = static_cast<int>(CQDBInfoUpdater::kQueueLimit + CQDBInfoUpdater::kGroupLimit);
    ServeSite(held + 1500);
    pid_t pid = Start("scan", {"--data", data, root});
    const int checked = WaitChecked("scan", held + 250, 180);
    ASSERT_GE(checked, held + 250) << "the scan ended before it could be killed";
    kill(pid, SIGKILL);
    ASSERT_EQ(Wait(pid), -1);

    CQDB db;
    int pages = 0;
    ExpectWholeDocument(db, pages);
    EXPECT_GE(pages, 250);
    // What was handed over and not yet committed is lost, no more.
    EXPECT_GE(db.CountRows("ZOL_URL_INFO"), checked - held);
    // No committed row refers to an id whose own row is missing.
    EXPECT_EQ(db.CountRows("ZOL_REFERENCE_203", "ZOL_ToUrlId NOT IN (SELECT ZOL_Id FROM ZOL_URL_CANONICAL_203)"), 0);
    EXPECT_EQ(db.CountRows("ZOL_URL_INFO", "Id NOT IN (SELECT ZOL_Id FROM ZOL_URL_CANONICAL_203)"), 0);
    EXPECT_EQ(db.CountRows("ZOL_URL_KEYPHRASE_RAW_203", "ZOL_KeyId NOT IN (SELECT ZOL_Id FROM ZOL_KEYPHRASE_203)"), 0);
    // The scan wrote without the index of the references by target; the opening made it again.
    EXPECT_EQ(db.CountRows("sqlite_master", "type = 'index' AND name = 'ZOL_REFERENCE_203_INDEX2'"), 1);
    // The document takes a new scan's writes again.
    EXPECT_TRUE(db.AddStartUrl(root));
}

// Ctrl-C is the Stop button: the statistics of a halted scan are written and the tool says so.
TEST_F(ScanToolTest, InterruptStopsTheScanAndSavesItsStatistics) {
    ServeSite(1500);
    pid_t pid = Start("scan", {"--data", data, root});
    ASSERT_GE(WaitChecked("scan", 100), 100);
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 130) << Err("scan");
    EXPECT_NE(Out("scan").find("found "), std::string::npos) << Out("scan");

    CQDB db;
    int pages = 0;
    ExpectWholeDocument(db, pages);
    const int scanned = std::atoi(db.GetParameter("Statistics", "NumUrlsScanned", "0").c_str());
    EXPECT_GE(scanned, 100);
    EXPECT_LT(scanned, 1500);
    EXPECT_EQ(db.GetParameter("Statistics", "UserHalt", ""), "0");
}

// A page being fetched when Ctrl-C comes was not checked: it keeps no row, so it counts neither
// as good nor as checked, and the rescan that follows checks it.
TEST_F(ScanToolTest, APageInMidFetchAtCtrlCIsCheckedByTheNextScan) {
    const std::string release = work.File("release"), log = work.File("requests.jsonl");
    test::HttpServerOptions options;
    options.logFile = log;
    options.scriptJson = R"({
        "/": {"body": "<title>Home</title><a href='/a.html'>a</a> <a href='/held.html'>h</a>"},
        "/a.html": {"body": "<title>A</title>"},
        "/held.html": {"body": "<title>Held</title>", "hold": ")" +
                         release + R"("}
    })";
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    pid_t pid = Start("scan", {"--data", data, root});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (test::ReadFile(log).find("\"/held.html\"") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(test::ReadFile(log).find("\"/held.html\""), std::string::npos) << Err("scan");
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 130) << Err("scan");
    {
        CQDB db;
        ASSERT_TRUE(db.Open(data + "/127_0_0_1.qdb", false));
        EXPECT_FALSE(test::ReadPage(db, root + "held.html").present);
        EXPECT_EQ(db.CountRows("ZOL_MESSAGE", "ZolMessage = 'Cancelled by user'"), 0);
        EXPECT_LT(std::atoi(db.GetParameter("Statistics", "NumUrlsScanned", "9").c_str()), 3);
        EXPECT_EQ(db.GetParameter("Statistics", "UserHalt", ""), "0");
    }
    test::WriteFile(release, "");
    ASSERT_EQ(Wait(Start("rescan", {"--quiet", data + "/127_0_0_1.qdb"})), 0) << Err("rescan");
    EXPECT_NE(Out("rescan").find("found 3, checked 3, bad 0"), std::string::npos) << Out("rescan");
    CQDB db;
    ASSERT_TRUE(db.Open(data + "/127_0_0_1.qdb", false));
    const test::PageRow held = test::ReadPage(db, root + "held.html");
    EXPECT_EQ(held.good, 1);
    EXPECT_EQ(held.title, "Held");
}

// While one scan writes a document, a second is refused whichever way it names the document;
// the first scan ends normally with its rows.
TEST_F(ScanToolTest, SecondScanOfOneDocumentIsRefused) {
    ServeSite(1500);
    pid_t first = Start("first", {"--data", data, root});
    const std::string document = data + "/127_0_0_1.qdb";
    ASSERT_GE(WaitChecked("first", 20), 20);
    const std::string connect = DocumentConnectString(document, false);
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"rescan", {document}}, {"odbc", {"--odbc", connect, root}}}) {
        pid_t second = Start(name, args);
        EXPECT_EQ(Wait(second), 1) << name;
        EXPECT_NE(Err(name).find("is in use by another Pernoly program"), std::string::npos) << name << ": " << Err(name);
    }
    ASSERT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first scan ended before the others were tried";
    ASSERT_EQ(Wait(first), 0) << Err("first");
    CQDB db;
    int pages = 0;
    ExpectWholeDocument(db, pages);
    EXPECT_EQ(db.GetParameter("Statistics", "UserHalt", ""), "1");
    EXPECT_GE(pages, 1500);
}

// What a user reads: every option explained, and at the end the bad URLs with a page each.
TEST_F(ScanToolTest, HelpAndTheBadUrlsAtTheEnd) {
    ASSERT_EQ(Wait(Start("help", {"--help"})), 0);
    for (const char* option : {"URL...", "--data DIR", "--odbc CONNECT", "--quiet", "DOCUMENT.qdb", "Ctrl-C"})
        EXPECT_NE(Out("help").find(option), std::string::npos) << option;
    EXPECT_EQ(Wait(Start("usage", {"--bogus"})), 2);
    EXPECT_NE(Err("usage").find("--help says more"), std::string::npos);

    root = test::ServeSampleSite(server, work);
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(Wait(Start("scan", {"--quiet", "--data", data, root})), 0) << Err("scan");
    const std::string out = Out("scan");
    EXPECT_NE(out.find("bad URLs:\n  " + root + "missing.html: 404: Not Found, linked from " + root + "\n  " + root +
                       "private/members.html: 401: Unauthorized, linked from " + root + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(("\n" + out).find("\nchecked "), std::string::npos) << "progress printed under --quiet";
    // The end of the scan generated the site's outputs in the Data folder, and says where.
    for (const std::string& path : Outputs("scan")) {
        EXPECT_EQ(path.rfind(data + "/127_0_0_1/", 0), 0u) << path;
        EXPECT_TRUE(FileExists(path)) << path;
    }
    EXPECT_GE(Outputs("scan").size(), 2u) << out;
    EXPECT_NE(out.find("  HTML keyword index: " + data + "/127_0_0_1/127_0_0_1_Index.htm\n"),
              std::string::npos)
        << out;
    // A rescan of the document by its path alone.
    ASSERT_EQ(Wait(Start("rescan", {"--quiet", data + "/127_0_0_1.qdb"})), 0) << Err("rescan");
    // The sample site's 13 pages and its two images (the logo and the page background).
    EXPECT_NE(Out("rescan").find("found 15, checked 15, bad 2"), std::string::npos) << Out("rescan");
}

// Everything a file holds, or "" when it cannot be read.
// Also of a /proc file whose process ended meanwhile: empty, where a stream iterator throws.
std::string Bytes(const std::string& path) {
    return pernoly::test::ReadFile(path);
}

// A copy of the tool without the project's SQLite beside it loads the system's older one, with
// the log race that corrupts documents: it says so and does nothing.
TEST_F(ScanToolTest, ACopyOfTheToolOnAnOlderSqliteRefusesToRun) {
    const std::string copy = work.File("alone/scan_site");
    std::filesystem::create_directories(work.File("alone"));
    std::filesystem::copy_file(tool, copy);
    tool = copy;
    ServeSite(3);
    ASSERT_EQ(Wait(Start("alone", {"--data", data, root})), 1) << Err("alone");
    EXPECT_NE(Err("alone").find("Pernoly runs on SQLite 3.51.3 or later"), std::string::npos) << Err("alone");
    EXPECT_NE(Err("alone").find("-linux-gnu/libsqlite3.so"), std::string::npos) << Err("alone");
    EXPECT_FALSE(std::filesystem::exists(data)) << "the refused run made its Data folder";
}

// The environment brings the system's older SQLite in ahead of the tool's own: the refusal names
// the variable to change, and nothing is done.
TEST_F(ScanToolTest, AnOlderSqliteBroughtByTheEnvironmentIsRefusedWithTheVariableNamed) {
    const std::string system = "/usr/lib/x86_64-linux-gnu/libsqlite3.so.0";
    if (access(system.c_str(), R_OK) != 0) GTEST_SKIP() << "no system SQLite at " << system;
    // Set for one start of the tool, then as it was.
    struct Variable {
        const char* name;
        bool was;
        std::string before;
        Variable(const char* n, const std::string& value) : name(n), was(std::getenv(n) != nullptr) {
            if (was) before = std::getenv(n);
            setenv(name, value.c_str(), 1);
        }
        ~Variable() { was ? (void)setenv(name, before.c_str(), 1) : (void)unsetenv(name); }
    };
    const std::string asanOptions = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    const struct {
        const char* name;
        const char* variable;
        std::string value;
        std::string named;
    } cases[] = {
        {"library-path", "LD_LIBRARY_PATH", "/nowhere:/usr/lib/x86_64-linux-gnu",
         "LD_LIBRARY_PATH names its folder (/usr/lib/x86_64-linux-gnu)"},
        {"preload-path", "LD_PRELOAD", system, "LD_PRELOAD loads it (" + system + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = work.File(std::string("data-") + c.name);
        pid_t pid;
        {
            const Variable variable(c.variable, c.value);
            // A library loaded ahead of the sanitizer's runtime is what the case is about.
            const Variable sanitizer("ASAN_OPTIONS", asanOptions + ":verify_asan_link_order=0");
            pid = Start(c.name, {"--data", folder, "http://127.0.0.1:1/"});
        }
        ASSERT_EQ(Wait(pid), 1) << Err(c.name);
        EXPECT_NE(Err(c.name).find("the SQLite loaded is 3."), std::string::npos) << Err(c.name);
        EXPECT_NE(Err(c.name).find(c.named), std::string::npos) << Err(c.name);
        EXPECT_EQ(Err(c.name).find("Run the program from the folder"), std::string::npos) << Err(c.name);
        EXPECT_FALSE(std::filesystem::exists(folder)) << "the refused run made its Data folder";
    }
}

// The tool runs on the project's SQLite and says which release: --version asks the SQLite ODBC
// driver's connection, a running scan into an SQLite file named as a data source has no other
// libsqlite3 mapped, and the keyword indexes, whose page lists the engine builds, are written.
TEST_F(ScanToolTest, ItRunsOnTheProjectsSqliteAndBuildsTheKeywordIndexesThroughTheDriver) {
    ASSERT_EQ(Wait(Start("version", {"--version"})), 0) << Err("version");
    const std::string version = Out("version");
    EXPECT_EQ(version.rfind("scan_site (Pernoly) ", 0), 0u) << version;
    const size_t at = version.find("\nSQLite ");
    ASSERT_NE(at, std::string::npos) << version;
    const std::string release = version.substr(at + 8, version.find(' ', at + 8) - at - 8);
    EXPECT_GE(CompareVersions(release, "3.51.3"), 0) << version;

    const std::string releaseFile = work.File("release");
    ServeSite(30, "{\"/d0000/p000005.html\": {\"body_file\": \"" + site + "/d0000/p000005.html\", \"hold\": \"" +
                      releaseFile + "\"}}");
    // A password in the connect string (the driver takes none) leaves the process list too.
    const std::string connect = "Driver=" + SqliteDriverPath() + ";Database=" + work.File("source.qdb") + ";PWD=Od6cPw;";
    pid_t pid = Start("scan", {"--data", data, "--odbc", connect, root});
    // The scan holds its connections open until the held page is answered.
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (Bytes(maps).find("/libsqlite3odbc") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(Bytes(maps).find("/libsqlite3odbc"), std::string::npos) << "the driver was not loaded\n" << Err("scan");
    EXPECT_EQ(test::MappedSqliteLibraries(std::to_string(pid)), std::set<std::string>{test::ProjectSqliteLibrary()});
    std::string cmdline = Bytes("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
    EXPECT_NE(cmdline.find(";PWD=******; " + root), std::string::npos) << cmdline;
    test::WriteFile(releaseFile, "");
    ASSERT_EQ(Wait(pid), 0) << Err("scan");
    const std::string out = Out("scan");
    for (const char* index : {"HTML keyword index", "Java keyword index"}) {
        const std::string label = std::string("\n  ") + index + ": ";
        const size_t line = out.find(label);
        ASSERT_NE(line, std::string::npos) << index << "\n" << out;
        const size_t from = line + label.size();
        EXPECT_TRUE(FileExists(out.substr(from, out.find('\n', from) - from))) << index << "\n" << out;
    }
}

// A start URL typed with a user and password: its server's protected pages are checked with
// them, whether the start URL itself or only pages below it are protected, and the password is
// in no byte the scan leaves: document, log, standard output or error.
TEST_F(ScanToolTest, StartUrlCredentialsAnswerTheirServersChallenges) {
    const std::string password = "S3cret-pw";
    test::HttpServerOptions options;
    const std::string auth = R"("auth": {"user": "editor", "password": ")" + password + R"("})";
    options.scriptJson = R"({
        "/": {"body": "<title>Open</title><a href='/private/a.html'>a</a> <a href='/public.html'>p</a>"},
        "/public.html": {"body": "<title>Public</title>"},
        "/private/": {)" + auth + R"(, "body": "<title>Private index</title><a href='b.html'>b</a>"},
        "/private/a.html": {)" + auth + R"(, "body": "<title>A</title>"},
        "/private/b.html": {)" + auth + R"(, "body": "<title>B</title>"}
    })";
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    const std::string open = "http://" + host + "/", typed = "http://editor:" + password + "@" + host;

    struct Case {
        std::string start;
        std::vector<std::string> good;
    } cases[] = {{typed + "/", {open, open + "public.html", open + "private/a.html"}},
                 {typed + "/private/", {open + "private/", open + "private/b.html"}}};
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.substr(c.start.find('@')));
        const std::string name = "run" + std::to_string(++run), folder = work.File(name);
        ASSERT_EQ(Wait(Start(name, {"--data", folder, c.start})), 0) << Err(name);
        const std::string document = folder + "/127_0_0_1.qdb";
        {
            CQDB db;
            ASSERT_TRUE(db.Open(document, false));
            for (const std::string& url : c.good) EXPECT_EQ(test::ReadPage(db, url).good, 1) << url;
        }
        for (const std::string& text : {Out(name), Err(name), Bytes(document), Bytes(document + "-wal")})
            EXPECT_EQ(text.find(password), std::string::npos);
    }

    // The same scan in this process, with every log line kept.
    std::vector<std::string> logged;
    SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
    test::SiteDatabase site(test::Engine::SQLite);
    ASSERT_TRUE(site.Open());
    test::RunScan(site.Db(), {typed + "/"});
    SetLogSink(nullptr);
    EXPECT_EQ(test::ReadPage(site.Db(), open + "private/a.html").good, 1);
    for (const std::string& line : logged) EXPECT_EQ(line.find(password), std::string::npos) << line;
    site.Close();
    EXPECT_EQ(Bytes(site.DocumentPath()).find(password), std::string::npos);
}

// Every row of every table of a document, as text.
std::string DumpOf(const std::string& document) {
    CQDB db;
    if (!db.Open(document, false)) return "(the document does not open)";
    std::vector<std::string> tables;
    for (auto set = db.Select("SELECT name FROM sqlite_master WHERE type = 'table'"); !set->IsEOF();
         set->MoveNext()) {
        std::string name;
        set->GetString(1, name);
        tables.push_back(name);
    }
    std::string dump;
    for (const std::string& table : tables) {
        for (auto set = db.Select(("SELECT * FROM \"" + table + "\"").c_str()); !set->IsEOF();
             set->MoveNext()) {
            dump += table;
            for (int column = 1; column <= set->GetColumnCount(); ++column) {
                std::string value;
                set->GetString(column, value);
                dump += "|" + value;
            }
            dump += "\n";
        }
    }
    return dump;
}

// Every byte the runs left holds none of the secrets: their standard output and error, the log,
// each document and its log file, raw and as rows, the outputs and the user's settings. The
// site, the servers' scripts and the given request logs hold what they are given and are left
// out. The number of files looked at.
size_t ScanToolTest::ExpectNoSecretLeft(const std::vector<std::string>& secrets,
                                        const std::set<std::string>& serverFiles) {
    std::vector<std::filesystem::path> files;
    for (const std::string& top : {work.Path(), folder.Folder().Path()})
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
            const std::string path = entry.path().string();
            if (entry.is_regular_file() && path.rfind(site + "/", 0) != 0 && !serverFiles.count(path) &&
                entry.path().extension() != ".json")
                files.push_back(entry.path());
        }
    // Raw bytes first: opening a document may fold its log file into it.
    for (const bool rows : {false, true})
        for (const auto& path : files) {
            if (rows && path.extension() != ".qdb") continue;
            const std::string text = rows ? DumpOf(path.string()) : Bytes(path.string());
            for (const std::string& secret : secrets)
                EXPECT_EQ(text.find(secret), std::string::npos)
                    << secret << (rows ? " in the rows of " : " in ") << path;
        }
    return files.size();
}

// A password typed in a URL, or found in one on a page, in every form people type it: with its
// "/", "#", "@" or ":" percent-encoded or as it is, after slashes missing, doubled or turned
// round. A start URL that reads as one with a user part logs in with the password decoded; one
// that does not parse is refused, shown with "***" for everything between its user name and its
// last "@". The user name stays, so the person sees which URL is meant. No password is in any
// message of the tool (usage errors, a server that cannot be reached, the log, the bad-URL
// report), nor in any byte a run leaves: documents and their log files (raw and as rows),
// outputs, the user's settings. A page's links in those forms are stored without their
// passwords, and none is ever sent.
TEST_F(ScanToolTest, NoMessageShowsThePasswordOfAUrl) {
    // Each typed password is two halves around the character in question; link passwords have
    // halves of their own. No half may appear anywhere.
    const std::vector<std::string> secrets = {"TopSecret", "Qx7k", "Vw9m", "Lk3p", "Zr8t"};
    const std::string log = work.File("log"), requests = work.File("requests.jsonl");
    std::filesystem::create_directories(site);
    test::HttpServerOptions options;
    options.root = site;
    options.logFile = requests;
    // A protected folder for each password; its page links to the site's home page.
    auto guarded = [](const std::string& user, const std::string& password) {
        return R"({"auth": {"user": ")" + user + R"(", "password": ")" + password +
               R"("}, "body": "<title>In</title><a href='/'>home</a>"})";
    };
    options.scriptJson =
        "{\"/slash/\": " + guarded("bob", "Qx7k/Vw9m") + ", \"/hash/\": " + guarded("bob", "Qx7k#Vw9m") +
        ", \"/at/\": " + guarded("bob", "Qx7k@Vw9m") + ", \"/colon/\": " + guarded("b@b", "Qx7k:Vw9m") +
        ", \"/plain/\": " + guarded("bob", "Qx7kVw9m") + "}";
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    // The page names its own server, whose port is known once it runs. Its links hold
    // passwords in every form: well-formed, with slashes missing, doubled or turned round,
    // relative to the scheme, percent-encoded or not; an image without alt text is labelled
    // with its URL.
    const std::string eve = "eve:Lk3pZr8t@" + host;
    std::string page = "<title>Home</title>";
    for (const std::string& href : std::vector<std::string>{
             "http://bob:TopSecret@127.0.0.1:0/a", "http://bob:TopSecret@127.0.0.1:99999/b",
             "http://bob:TopSecret@bad_host!/c", "http://bob:TopSecret@" + host + "/missing.html",
             "http:" + eve + "/z", "http:\\\\" + eve + "/w.html", "http:/" + eve + "/t",
             "http:///" + eve + "/t", "\\\\" + eve + "/r", "/\\" + eve + "/s", "//eve:Lk3pZr8t@127.0.0.1:0/q",
             "http://eve:Lk3p/Zr8t@" + host + "/y", "http://eve:Lk3p#Zr8t@" + host + "/u",
             "http://eve:Lk3p%2FZr8t@" + host + "/v"})
        page += "<a href='" + href + "'>link</a> ";
    page += "<a href='http://" + eve + "/e'></a> <img src='http://" + eve + "/img.gif'>";
    std::ofstream(site + "/index.html") << page;
    setenv("PERNOLY_TEST_LOG_FILE", log.c_str(), 1);
    struct Case {
        std::string name;
        std::string start;
        int status;
        std::string shown;  // in the standard error, masked
        std::string sent;   // the user and password the server gets on the start URL's path
    } cases[] = {
        {"port0", "https://bob:TopSecret@127.0.0.1:0/", 1,
         "https://bob:***@127.0.0.1:0/: Illegal port number", ""},
        {"port99999", "https://bob:TopSecret@127.0.0.1:99999/", 1,
         "https://bob:***@127.0.0.1:99999/: Illegal port number", ""},
        {"host", "https://bob:TopSecret@bad_host!/", 1, "https://bob:***@bad_host!/: Illegal hostname", ""},
        {"backslashes", "http:\\\\bob:TopSecret@127.0.0.1:0/", 1,
         "http:\\\\bob:***@127.0.0.1:0/: Illegal port number", ""},
        {"closed", "http://bob:TopSecret@127.0.0.1:1/", 1, "127.0.0.1:1", ""},
        {"site", "http://bob:TopSecret@" + host + "/", 0, "", ""},
        // Percent-encoded: the server gets what the codes stand for.
        {"encoded-slash", "http://bob:Qx7k%2FVw9m@" + host + "/slash/", 0, "", "bob:Qx7k/Vw9m"},
        {"encoded-hash", "http://bob:Qx7k%23Vw9m@" + host + "/hash/", 0, "", "bob:Qx7k#Vw9m"},
        {"encoded-at", "http://bob:Qx7k%40Vw9m@" + host + "/at/", 0, "", "bob:Qx7k@Vw9m"},
        {"encoded-colon", "http://b%40b:Qx7k%3AVw9m@" + host + "/colon/", 0, "", "b@b:Qx7k:Vw9m"},
        {"no-slashes", "http:bob:Qx7kVw9m@" + host + "/plain/", 0, "", "bob:Qx7kVw9m"},
        {"turned-slashes", "http:\\\\bob:Qx7kVw9m@" + host + "/plain/", 0, "", "bob:Qx7kVw9m"},
        // As typed: the character ends the user part, and the URL does not parse.
        {"raw-slash", "http://bob:Qx7k/Vw9m@" + host + "/slash/", 1,
         "http://bob:***@" + host + "/slash/: Illegal port number", ""},
        {"raw-hash", "http://bob:Qx7k#Vw9m@" + host + "/hash/", 1,
         "http://bob:***@" + host + "/hash/: Illegal port number", ""},
        // The last "@" ends the user part, as browsers and the HTTP library read it.
        {"raw-at", "http://bob:Qx7k@Vw9m@" + host + "/at/", 0, "", "bob:Qx7k@Vw9m"},
        {"doubled-slashes", "http:////bob:Qx7kVw9m@" + host + "/plain/", 1,
         "http:////bob:***@" + host + "/plain/: Missing hostname", ""},
        // No scheme typed: the user name is read as one, and all before the "@" is hidden.
        {"no-scheme", "bob:TopSecret@" + host + "/", 1, "Unsupported protocol in URL bob:***@" + host + "/",
         ""},
        {"other-scheme", "gopher:bob:TopSecret@" + host + "/", 1,
         "gopher:***@" + host + "/: Missing hostname", ""},
    };
    EXPECT_EQ(Wait(Start("usage", {"--bogus", "https://bob:TopSecret@" + host + "/"})), 2);
    EXPECT_NE(Err("usage").find("usage:"), std::string::npos) << Err("usage");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Wait(Start(c.name, {"--quiet", "--data", work.File("data-" + c.name), c.start})), c.status)
            << Err(c.name);
        EXPECT_NE(Err(c.name).find(c.shown), std::string::npos) << Err(c.name);
    }
    unsetenv("PERNOLY_TEST_LOG_FILE");
    EXPECT_NE(test::ReadFile(log).find("https://bob:***@127.0.0.1:0/: Illegal port number"), std::string::npos);

    // What the server was sent: each typed password decoded on its own folder, no link's ever.
    std::map<std::string, std::set<std::string>> sent;  // path -> the "user:password" it got
    {
        std::ifstream in(requests);
        static const std::regex request(
            "\"path\": \"([^\"]*)\".*\"Authorization\": \"Basic ([A-Za-z0-9+/=]*)\"");
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, request)) sent[m[1]].insert(Base64Decode(m[2]));
    }
    for (const Case& c : cases) {
        if (c.sent.empty()) continue;
        const std::string path = c.start.substr(c.start.rfind(host) + host.size());
        EXPECT_EQ(sent[path].count(c.sent), 1u) << c.name;
    }
    for (const auto& [path, users] : sent)
        for (const std::string& user : users) EXPECT_EQ(user.rfind("eve", 0), std::string::npos) << path;

    EXPECT_GT(ExpectNoSecretLeft(secrets, {requests}), 50u);
    // The site's bad links are reported and stored, none with its password; the image without
    // alt text is labelled with its URL, without the password.
    EXPECT_NE(Out("site").find("\n  http://" + host + "/missing.html: 404"), std::string::npos)
        << Out("site");
    {
        CQDB db;
        ASSERT_TRUE(db.Open(work.File("data-site") + "/127_0_0_1.qdb", false));
        for (const auto& [table, condition] : std::vector<std::pair<const char*, std::string>>{
                 {"ZOL_REFERENCE_203", "ZOL_Context = 'http://" + host + "/img.gif'"},
                 {"ZOL_URL_CANONICAL_203", "ZOL_Canonical = 'http:" + host + "/z'"},
                 {"ZOL_URL_CANONICAL_203", "ZOL_Canonical = 'http:\\\\" + host + "/w.html'"}})
            EXPECT_EQ(db.CountRows(table, condition.c_str()), 1) << condition;
    }
}

// Start URLs as a shell hands them over, typed or from variables: the server each one names is
// the one asked, with the password decoded, and the crawl reads each as the start check does; an
// argument that is not one URL, or that holds what no request can send, and an empty option
// value are refused before anything is requested. While a scan runs, the process list (what
// every user of the machine reads) holds no password. No password is in any message, document
// or output.
TEST_F(ScanToolTest, StartUrlArgumentsAskTheServerTheyNameOrAreRefused) {
    const std::string hold = work.File("hold"), requestsA = work.File("requests-a.jsonl"),
                      requestsB = work.File("requests-b.jsonl"), log = work.File("log");
    auto guarded = [](const std::string& user, const std::string& password, const std::string& more = "") {
        return R"({"auth": {"user": ")" + user + R"(", "password": ")" + password + R"("}, )" + more +
               R"("body": "<title>In</title>"})";
    };
    const std::string script = "{\"/\": {\"body\": \"<title>Home</title>\"}, \"/c2/\": {\"body\": \"<title>C2</title>\"}, "
                               "\"/lh/\": {\"body\": \"<title>L</title>\"}, \"/p/\": " + guarded("bob", "Pw1xPw2y") +
                               ", \"/gone/\": [{\"body\": \"<title>G</title>\"}, {\"status\": 404}]" +
                               ", \"/q/\": " + guarded("bob", "Qm7kQ?Qm8zR") + ", \"/e/\": " + guarded("", "Ex9qEx") +
                               ", \"/slow/\": " + guarded("bob", "Sl0wPw", "\"hold\": \"" + hold + "\", ") + "}";
    test::TestServer other;
    test::HttpServerOptions options;
    options.scriptJson = script;
    options.logFile = requestsA;
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    options.logFile = requestsB;
    options.host = "127.0.0.2";
    ASSERT_TRUE(test::StartHttpServer(other, options, work));
    const std::string a = "127.0.0.1:" + std::to_string(server.Port()), b = "127.0.0.2:" + std::to_string(other.Port());
    // Each server's requests: the path, the Host header and the decoded log-in ("-" for none).
    auto requests = [](const std::string& file) {
        std::vector<std::array<std::string, 3>> seen;
        std::ifstream in(file);
        static const std::regex path("\"path\": \"([^\"]*)\""), host("\"Host\": \"([^\"]*)\""),
            login("\"Authorization\": \"Basic ([A-Za-z0-9+/=]*)\"");
        std::smatch p, h, l;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, p, path) && std::regex_search(line, h, host))
                seen.push_back({p[1], h[1], std::regex_search(line, l, login) ? Base64Decode(l[1]) : "-"});
        return seen;
    };
    setenv("PERNOLY_TEST_LOG_FILE", log.c_str(), 1);

    // A slow scan: while its start page is held, the tool's own argument shows the URL masked.
    {
        const std::string typed = "http://bob:Sl0wPw@" + a + "/slow/";
        const pid_t pid = Start("slow", {"--quiet", "--data", work.File("data-slow"), typed});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (requests(requestsA).empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::string cmdline = Bytes("/proc/" + std::to_string(pid) + "/cmdline");
        test::WriteFile(hold, "");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        EXPECT_NE(cmdline.find("--data " + work.File("data-slow") + " http://bob:"), std::string::npos) << cmdline;
        EXPECT_NE(cmdline.find("@" + a + "/slow/"), std::string::npos) << cmdline;
        EXPECT_EQ(cmdline.find("Sl0wPw"), std::string::npos) << cmdline;
        EXPECT_EQ(Wait(pid), 0) << Err("slow");
    }

    struct Case {
        std::string name;
        std::vector<std::string> args;  // after --quiet
        int status;
        std::string shown;  // in the standard error
        std::string path = {};   // the start page the server on 127.0.0.1 is asked for; none if empty
        std::string host = {};   // its Host header
        std::string login = {};  // the log-in it gets there, decoded ("-": none)
        std::string document = {}, good = {};  // where that page is stored as checked without error
    } cases[] = {
        // A "?" ends the authority: the query is "@127.0.0.2...", and the first server is asked.
        {"query-before-at", {"http://" + a + "?@" + b + "/c2/"}, 0, "", "/?@" + b + "/c2/", a, "-",
         "127_0_0_1.qdb", "http://" + a + "/?@" + b + "/c2/"},
        // So does a backslash, the "/" a browser reads: the first server is asked, for the path
        // "/@127.0.0.2...", and sent the log-in before it.
        {"backslash-before-at", {"http://" + a + "\\@" + b + "/c2/"}, 1,
         "Could not access URL\n\thttp://" + a + "/@" + b + "/c2/\n(404: Not Found)", "/@" + b + "/c2/", a, "-"},
        {"backslash-after-login", {"http://bob:Pw1xPw2y@" + a + "\\p/?@" + b + "/c2/"}, 0, "",
         "/p/?@" + b + "/c2/", a, "bob:Pw1xPw2y", "127_0_0_1.qdb", "http://" + a + "/p/?@" + b + "/c2/"},
        {"query-mark-in-password", {"http://bob:Qm7kQ?Qm8zR@" + a + "/q/"}, 1,
         "http://bob:***@" + a + "/q/: Illegal port number"},
        {"two-urls", {"http://bob:Tw1aTw@" + a + "/p/ http://bob:Tw2bTw@" + a + "/c2/"}, 2,
         "scan_site: http://bob:***@" + a + "/p/ http://bob:***@" + a + "/c2/ is not one URL"},
        {"two-urls-newline", {"http://" + a + "/p/\nhttp://bob:Tw3cTw@" + a + "/c2/"}, 2, "pass each URL as its own argument"},
        {"two-urls-run-together", {"http://bob:Tw4dTw@" + a + "/p/http://bob:Tw5eTw@" + a + "/c2/"}, 2,
         "pass each URL as its own argument"},
        // A URL in a query without a password is the first URL's own text.
        {"url-in-query", {"http://" + a + "/c2/?to=http://" + b + "/x/"}, 0, "", "/c2/?to=http://" + b + "/x/", a, "-",
         "127_0_0_1.qdb", "http://" + a + "/c2/?to=http://" + b + "/x/"},
        {"blank-in-password", {"http://bob:Bl1nk Bl2nk@" + a + "/p/"}, 2, "pass each URL as its own argument"},
        // A password without a user name answers every request of the scan, the crawl's too.
        {"empty-user", {"http://:Ex9qEx@" + a + "/e/"}, 0, "", "/e/", a, ":Ex9qEx", "127_0_0_1.qdb",
         "http://" + a + "/e/"},
        {"nul", {"http://bob:Nu1lNu%00Nu2lNu@" + a + "/p/"}, 1,
         "http://bob:***@" + a + "/p/: a user name or password may not hold %00"},
        // Resolved by the start check and the crawl alike, as the HTTP library does: loopback.
        {"localhost", {"http://foo.localhost:" + std::to_string(server.Port()) + "/lh/"}, 0, "", "/lh/",
         "foo.localhost:" + std::to_string(server.Port()), "-", "foo.qdb",
         "http://foo.localhost:" + std::to_string(server.Port()) + "/lh/"},
        // The start check fetched it and the crawl could not: the run fails as for a closed port.
        {"crawl-could-not-fetch", {"http://" + a + "/gone/"}, 1,
         "Could not access URL\n\thttp://" + a + "/gone/\n(404: Not Found)", "/gone/", a, "-"},
        // An unset variable: a usage error, never the program's own Data folder.
        {"odbc-empty", {"--odbc", "", "http://" + a + "/odbc/"}, 2, "--odbc needs a value"},
        {"data-empty", {"--data", "", "http://" + a + "/data/"}, 2, "--data needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = work.File("data-" + c.name);
        std::vector<std::string> args = {"--quiet"};
        if (c.args.size() == 1) args.insert(args.end(), {"--data", data});
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Wait(Start(c.name, args)), c.status) << Err(c.name);
        EXPECT_NE(Err(c.name).find(c.shown), std::string::npos) << Err(c.name);
        if (c.good.empty()) continue;
        CQDB db;
        if (!db.Open(data + "/" + c.document, false)) {
            ADD_FAILURE() << "no document " << data << "/" << c.document;
            continue;
        }
        EXPECT_EQ(test::ReadPage(db, c.good).good, 1) << test::ReadPage(db, c.good).message;
    }
    unsetenv("PERNOLY_TEST_LOG_FILE");

    // The first server was asked only for the pages of the scans that ran, each with the Host
    // and log-in of its case; the second server never.
    std::map<std::string, std::set<std::string>> asked;  // path -> "host login"
    for (const auto& [path, host, login] : requests(requestsA)) asked[path].insert(host + " " + login);
    for (const Case& c : cases) {
        if (c.path.empty()) continue;
        EXPECT_EQ(asked[c.path].count(c.host + " " + c.login), 1u) << c.name;
        asked.erase(c.path);
    }
    EXPECT_EQ(asked.size(), 1u);  // the slow scan's page
    EXPECT_EQ(asked["/slow/"].count(a + " bob:Sl0wPw"), 1u);
    EXPECT_TRUE(requests(requestsB).empty());
    ExpectNoSecretLeft({"Qm7kQ", "Qm8zR", "Tw1aTw", "Tw2bTw", "Tw3cTw", "Bl1nk", "Bl2nk", "Ex9qEx", "Nu1lNu",
                        "Nu2lNu", "Sl0wPw", "Pw1xPw2y"},
                       {requestsA, requestsB});
}

// A start-URL argument read one way by the masker, the refusal and the parser: a password the
// masker finds past the URL's own (after a blank, a line break, a Unicode blank or DEL, with or
// without a scheme, or in its path) is refused before anything is requested; a URL whose path
// ends in ".qdb" is scanned as a URL, not opened as a document; a user part with two "@" logs in
// with all up to the last.
// While a scan runs its process list shows no password, and none is in a message, the log, a
// document or an output.
TEST_F(ScanToolTest, StartUrlArgumentsHaveOneReadingForTheMaskerTheRefusalAndTheParser) {
    const std::string requestsA = work.File("requests-a.jsonl"), requestsB = work.File("requests-b.jsonl"),
                      log = work.File("log");
    auto guarded = [&](const std::string& password, const std::string& hold) {
        return R"({"auth": {"user": "bob", "password": ")" + password + R"("}, "hold": ")" + work.File(hold) +
               R"(", "body": "<title>In</title>"})";
    };
    test::TestServer other;
    test::HttpServerOptions options;
    options.scriptJson =
        "{\"/open/\": {\"body\": \"<title>Open</title>\"}, \"/x.qdb\": " + guarded("Qd5eQd", "hold-qdb") +
        ", \"/two/\": " + guarded("Tw6f@Tw", "hold-two") +
        ", \"/wrong/\": " + guarded("Other", "hold-wrong") + "}";
    options.logFile = requestsA;
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    options.logFile = requestsB;
    options.host = "127.0.0.2";
    ASSERT_TRUE(test::StartHttpServer(other, options, work));
    const std::string a = "127.0.0.1:" + std::to_string(server.Port()),
                      b = "127.0.0.2:" + std::to_string(other.Port());
    setenv("PERNOLY_TEST_LOG_FILE", log.c_str(), 1);
    // A URL of the first server with the second one's user part after a separator.
    auto after = [&](const std::string& separator, const std::string& userPart) {
        return "http://" + a + "/open/a" + separator + userPart + "@" + b + "/";
    };
    struct Case {
        std::string name, argument;
        int status;
        std::string shown;                  // in the standard error
        std::string path = {}, login = {};  // what the first server is asked and sent; none if empty
        std::string hold = {};              // the file that lets its page go
    } cases[] = {
        {"blank-scheme", "http://" + a + "/open/a http:bob:Bk1aBk@" + b + "/", 2,
         "http://" + a + "/open/a http:bob:***@" + b + "/ is not one URL"},
        {"newline-scheme", "http://" + a + "/open/a\nhttp:bob:Nl2bNl@" + b + "/", 2,
         "http:bob:***@" + b + "/ is not one URL"},
        {"blank-no-scheme", "http://" + a + "/open/a bob:Ns3cNs@" + b + "/", 2,
         "http://" + a + "/open/a bob:***@" + b + "/ is not one URL"},
        {"newline-no-scheme", "http://" + a + "/open/a\nbob:Nn4dNn@" + b + "/", 2,
         "bob:***@" + b + "/ is not one URL"},
        // A Unicode blank or DEL parts words as an ASCII blank does.
        {"no-break-space-no-scheme", after("\xC2\xA0", "bob:Nb8hNb"), 2,
         after("\xC2\xA0", "bob:***") + " is not one URL"},
        {"line-separator-no-scheme", after("\xE2\x80\xA8", "bob:Ls9iLs"), 2,
         after("\xE2\x80\xA8", "bob:***") + " is not one URL"},
        {"delete-no-scheme", after("\x7F", "bob:De0jDe"), 2, after("\x7F", "bob:***") + " is not one URL"},
        {"in-path", "http://" + a + "/open/http:bob:Ip5eIp@" + b + "/", 2,
         "http://" + a + "/open/http:bob:***@" + b + "/ is not one URL"},
        {"qdb", "http://bob:Qd5eQd@" + a + "/x.qdb", 0, "", "/x.qdb", "bob:Qd5eQd", "hold-qdb"},
        {"two-at", "http://bob:Tw6f@Tw@" + a + "/two/", 0, "", "/two/", "bob:Tw6f@Tw", "hold-two"},
        // Turned away by its server: the message names the URL without the password.
        {"two-at-refused", "http://bob:Wr7g@Wr@" + a + "/wrong/", 1,
         "Could not access URL\n\thttp://" + a + "/wrong/\n", "/wrong/", "bob:Wr7g@Wr", "hold-wrong"},
    };
    const std::vector<std::string> secrets = {"Bk1aBk", "Nl2bNl", "Ns3cNs", "Nn4dNn", "Nb8hNb", "Ls9iLs",
                                              "De0jDe", "Ip5eIp", "Qd5eQd", "Tw6f",   "Wr7g"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = Start(c.name, {"--quiet", "--data", work.File("data-" + c.name), c.argument});
        if (!c.path.empty()) {
            // Held at its page: the argument as every user of the machine reads it meanwhile.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (test::ReadFile(requestsA).find("\"" + c.path + "\"") == std::string::npos &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::string cmdline = Bytes("/proc/" + std::to_string(pid) + "/cmdline");
            test::WriteFile(work.File(c.hold), "");
            EXPECT_NE(cmdline.find("@" + a + c.path), std::string::npos) << cmdline;
            for (const std::string& secret : secrets)
                EXPECT_EQ(cmdline.find(secret), std::string::npos) << cmdline;
        }
        EXPECT_EQ(Wait(pid), c.status) << Err(c.name);
        EXPECT_NE(Err(c.name).find(c.shown), std::string::npos) << Err(c.name);
    }
    unsetenv("PERNOLY_TEST_LOG_FILE");
    // The first server was asked only the pages of the cases that ran, with their log-ins; the
    // second never.
    std::set<std::string> asked, expected;
    {
        std::ifstream in(requestsA);
        static const std::regex request(
            "\"path\": \"([^\"]*)\".*\"Authorization\": \"Basic ([A-Za-z0-9+/=]*)\"");
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, request)) asked.insert(m[1].str() + " " + Base64Decode(m[2]));
    }
    for (const Case& c : cases)
        if (!c.path.empty()) expected.insert(c.path + " " + c.login);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(test::ReadFile(requestsA).find("/open/"), std::string::npos);
    EXPECT_TRUE(test::ReadFile(requestsB).empty());
    EXPECT_NE(test::ReadFile(log).find("http://" + a + "/wrong/"), std::string::npos);
    ExpectNoSecretLeft(secrets, {requestsA, requestsB});
}

// A second document of one host in one Data folder gets an output folder named as it is, and
// every run, new scan or rescan, writes its outputs into the Data folder that --data names,
// never into another document's folder.
TEST_F(ScanToolTest, EachDocumentWritesItsOutputsIntoItsOwnFolderOfTheRunsDataFolder) {
    root = test::ServeSampleSite(server, work);
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(Wait(Start("first", {"--quiet", "--data", data, root})), 0) << Err("first");
    const auto first = test::FolderState(data + "/127_0_0_1");
    ASSERT_FALSE(first.empty());
    const std::string other = work.File("other");
    struct Run {
        const char* name;
        std::vector<std::string> args;
        std::string document, folder;  // the document the run names, the folder of its outputs
    } runs[] = {
        {"second", {"--quiet", "--data", data, root}, data + "/127_0_0_11.qdb", data + "/127_0_0_11/"},
        {"rescan-second", {"--quiet", "--data", data, data + "/127_0_0_11.qdb"}, data + "/127_0_0_11.qdb",
         data + "/127_0_0_11/"},
        {"rescan-elsewhere", {"--quiet", "--data", other, data + "/127_0_0_1.qdb"}, data + "/127_0_0_1.qdb",
         other + "/127_0_0_1/"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        ASSERT_EQ(Wait(Start(run.name, run.args)), 0) << Err(run.name);
        EXPECT_NE(Out(run.name).find("site document: " + run.document + "\n"), std::string::npos) << Out(run.name);
        const std::vector<std::string> outputs = Outputs(run.name);
        EXPECT_GE(outputs.size(), 2u) << Out(run.name);
        for (const std::string& path : outputs) {
            EXPECT_EQ(path.rfind(run.folder, 0), 0u) << path;
            EXPECT_TRUE(FileExists(path)) << path;
        }
        EXPECT_EQ(test::FolderState(data + "/127_0_0_1"), first) << "the first document's outputs changed";
    }
    // The second document's pages are its own: named as it is, and found again by its index.
    EXPECT_TRUE(FileExists(data + "/127_0_0_11/127_0_0_11_Index.htm"));
}

// A document, a data source scanned with the same --data, and a copy of the document rescanned
// elsewhere, all of one host: each run writes only its own output folder (and its own database),
// and every other file of the Data folder and of the copy's folder stays byte-equal.
TEST_F(ScanToolTest, NoRunWritesIntoTheOutputFolderOfAnotherDocumentOrDataSource) {
    if (SqliteDriverPath().empty()) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    root = test::ServeSampleSite(server, work);
    ASSERT_FALSE(root.empty());
    ASSERT_EQ(Wait(Start("document", {"--quiet", "--data", data, root})), 0) << Err("document");
    const std::string copies = work.File("copies");
    std::filesystem::create_directories(copies);
    std::filesystem::copy_file(data + "/127_0_0_1.qdb", copies + "/127_0_0_1.qdb");
    // Copies of one name from two folders, and one named as the data source's folder will be.
    const std::string away = work.File("away"), p = work.File("p"), q = work.File("q"), z = work.File("z");
    for (const std::string& folder : {p, q, z}) std::filesystem::create_directories(folder);
    for (const std::string& copy : {p + "/copy.qdb", q + "/copy.qdb", z + "/127_0_0_11.qdb"})
        std::filesystem::copy_file(data + "/127_0_0_1.qdb", copy);
    const std::string source = work.File("source.db");
    const std::string odbc = "Driver=" + SqliteDriverPath() + ";Database=" + source + ";";
    const std::string notItsOwn =
        "is not this document's: it holds the outputs of another document or data source";
    struct Run {
        const char* name;
        std::vector<std::string> args;
        int exit;
        std::string folder, database;  // what the run may write; its outputs are in the folder
        std::string said;              // on standard error, for a refused run
        bool strayFolder = false;      // says that the folder stored in the document is not its own
    } runs[] = {
        // Its first scan takes a name no document holds, as a new document would.
        {"data source",
         {"--quiet", "--data", data, "--odbc", odbc, root},
         0,
         data + "/127_0_0_11",
         source,
         ""},
        // Its stored folder is the first document's Data folder: its own is the one beside it.
        {"copy",
         {"--quiet", copies + "/127_0_0_1.qdb"},
         0,
         copies + "/127_0_0_1",
         copies + "/127_0_0_1.qdb",
         "",
         true},
        // Which it stored: said once.
        {"copy again",
         {"--quiet", copies + "/127_0_0_1.qdb"},
         0,
         copies + "/127_0_0_1",
         copies + "/127_0_0_1.qdb",
         ""},
        {"copy into the first's Data folder",
         {"--quiet", "--data", data, copies + "/127_0_0_1.qdb"},
         1,
         "",
         copies + "/127_0_0_1.qdb",
         "belongs to the site document " + data + "/127_0_0_1.qdb"},
        {"document",
         {"--quiet", data + "/127_0_0_1.qdb"},
         0,
         data + "/127_0_0_1",
         data + "/127_0_0_1.qdb",
         ""},
        // The data source's name stays held.
        {"second document",
         {"--quiet", "--data", data, root},
         0,
         data + "/127_0_0_12",
         data + "/127_0_0_12.qdb",
         ""},
        // Away from the folder it lies in, no document of the name says whose a folder is: a
        // document writes only the one it took there, kept in it as a data source keeps its own.
        {"copy rescanned away",
         {"--quiet", "--data", away, p + "/copy.qdb"},
         0,
         away + "/copy",
         p + "/copy.qdb",
         "",
         true},
        {"copy rescanned where it lies", {"--quiet", p + "/copy.qdb"}, 0, p + "/copy", p + "/copy.qdb", ""},
        {"copy rescanned away again",
         {"--quiet", "--data", away, p + "/copy.qdb"},
         0,
         away + "/copy",
         p + "/copy.qdb",
         ""},
        {"another copy of the name rescanned there",
         {"--quiet", "--data", away, q + "/copy.qdb"},
         1,
         "",
         q + "/copy.qdb",
         away + "/copy " + notItsOwn,
         true},
        {"copy named as the data source's folder",
         {"--quiet", "--data", data, z + "/127_0_0_11.qdb"},
         1,
         "",
         z + "/127_0_0_11.qdb",
         data + "/127_0_0_11 " + notItsOwn},
    };
    auto files = [&] {
        std::map<std::string, std::string> all;
        for (const std::string& top : {data, copies, away, p, q, z})
            for (auto& [path, state] : test::FolderContents(top)) all[top + "/" + path] = state;
        return all;
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        auto others = [&](std::map<std::string, std::string> all) {
            std::erase_if(all, [&](const auto& entry) {
                const std::string& path = entry.first;
                return (!run.folder.empty() && path.rfind(run.folder, 0) == 0) ||
                       path.rfind(run.database, 0) == 0;
            });
            return all;
        };
        const auto before = others(files());
        EXPECT_EQ(Wait(Start(run.name, run.args)), run.exit) << Err(run.name);
        EXPECT_NE(Err(run.name).find(run.said), std::string::npos) << Err(run.name);
        EXPECT_EQ(Err(run.name).find("is not the document's own folder") != std::string::npos,
                  run.strayFolder)
            << Err(run.name);
        const std::vector<std::string> outputs = Outputs(run.name);
        EXPECT_EQ(outputs.empty(), run.folder.empty()) << Out(run.name);
        for (const std::string& path : outputs) EXPECT_EQ(path.rfind(run.folder + "/", 0), 0u) << path;
        EXPECT_EQ(others(files()), before) << "another's files changed";
    }
}

// The install step puts every program beside its support files and the project's SQLite, so
// that the installed scan tool, run by its link in bin, scans a site into the installed Data
// folder with every output made, and the installed search program answers.
TEST_F(ScanToolTest, TheInstalledProgramsRunFromTheirPrefix) {
    const std::string prefix = work.File("prefix");
    const test::ProcessResult install =
        test::RunProcess({PERNOLY_CMAKE_COMMAND, "--install", PERNOLY_BINARY_DIR, "--prefix", prefix}, 300);
    ASSERT_EQ(install.exitCode, 0) << install.output;
    root = test::ServeSampleSite(server, work);
    ASSERT_FALSE(root.empty());
    tool = prefix + "/bin/scan_site";
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool << " was not installed\n" << install.output;
    // A program on another SQLite than the project's says so and does nothing.
    ASSERT_EQ(Wait(Start("installed", {"--quiet", root})), 0) << Err("installed");
    const std::vector<std::string> outputs = Outputs("installed");
    EXPECT_GE(outputs.size(), 8u) << Out("installed");
    for (const std::string& path : outputs) {
        EXPECT_EQ(path.rfind(prefix + "/lib/pernoly/Data/127_0_0_1/", 0), 0u) << path;
        EXPECT_TRUE(FileExists(path)) << path;
    }
    const test::ProcessResult search = test::RunProcess({prefix + "/lib/pernoly/cgi_search"});
    EXPECT_EQ(search.exitCode, 0) << search.output;
    EXPECT_NE(search.output.find("Status: 400"), std::string::npos) << search.output;
}

// A run killed while it made its outputs leaves their new files beside them under hidden names:
// the next run that writes those outputs removes them, and no other file of the folder.
TEST_F(ScanToolTest, ARunRemovesTheNewFilesOfItsOutputsThatAKilledRunLeft) {
    ServeSite(30);
    ASSERT_EQ(Wait(Start("scan", {"--quiet", "--data", data, root})), 0) << Err("scan");
    const std::string folder = data + "/127_0_0_1/";
    const char* const stale[] = {".127_0_0_1.cdf.SiDEbBhh", ".127_0_0_1_Index.htm.a1B2c3D4",
                                 ".127_0_0_1_IndexApplet_keys.dat.js.ZZZZZZZZ"};
    const char* const others[] = {
        ".127_0_0_1.cdf.SiDEbBh",     // a suffix too short
        ".127_0_0_1.cdf.SiDE-bBh",    // a letter no new file has
        ".notAnOutput.htm.SiDEbBhh",  // no output of the run
        "127_0_0_1.cdf.SiDEbBhh",     // not hidden
    };
    for (const char* name : stale) test::WriteFile(folder + name, "");
    for (const char* name : others) test::WriteFile(folder + name, "");
    ASSERT_EQ(Wait(Start("rescan", {"--quiet", data + "/127_0_0_1.qdb"})), 0) << Err("rescan");
    for (const char* name : stale) EXPECT_FALSE(FileExists(folder + name)) << name;
    for (const char* name : others) EXPECT_TRUE(FileExists(folder + name)) << name;
}

// A small file system of its own, mounted for the test, or nothing where mounting is not
// allowed (the caller then limits the file size instead).
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& dir, const char* size) : m_dir(dir) {
        mkdir(dir.c_str(), 0755);
        m_mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (m_mounted) umount2(m_dir.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    void Grow() { Resize("256m"); }
    bool Resize(const std::string& size) {
        return m_mounted && mount(nullptr, m_dir.c_str(), nullptr, MS_REMOUNT, ("size=" + size).c_str()) == 0;
    }

private:
    std::string m_dir;
    bool m_mounted = false;
};

// The document's disk fills in mid-scan: the scan ends through its abort, the tool says why
// and fails, and once there is room again the document opens with every committed page whole.
TEST_F(ScanToolTest, FullDiskEndsTheScanAndKeepsCommittedPages) {
    ServeSite(1500);
    SmallFileSystem disk(data, "2m");
    pid_t pid = Start("scan", {"--data", data, root}, disk.Mounted() ? 0 : 2 * 1024 * 1024);
    const int status = Wait(pid, 180);
    ASSERT_NE(status, -2) << "the scan did not end on a full disk";
    EXPECT_EQ(status, 1) << Err("scan");
    const std::string err = Err("scan");
    EXPECT_TRUE(err.find("disk is full") != std::string::npos || err.find("disk I/O error") != std::string::npos)
        << err.substr(0, 2000);
    // The reason says what failed in words before the driver's text.
    EXPECT_NE(err.find("the scan was aborted: The disk that holds the scan's database"), std::string::npos)
        << err.substr(0, 2000);

    disk.Grow();
    CQDB db;
    int pages = 0;
    ExpectWholeDocument(db, pages);
    EXPECT_GT(pages, 0);
    EXPECT_LT(pages, 1500);
}

// A first scan killed before its end leaves no site map: a rescan builds it, as the first
// scan would have, and lists only outputs that exist; a later rescan keeps the table as it
// was built or edited.
TEST_F(ScanToolTest, ARescanAfterAKilledFirstScanBuildsTheSiteMapAndListsOnlyWhatItWrote) {
    ServeSite(1500);
    const pid_t pid = Start("killed", {"--data", data, root});
    ASSERT_GE(WaitChecked("killed", 100), 100);
    kill(pid, SIGKILL);
    ASSERT_EQ(Wait(pid), -1);
    const std::string document = data + "/127_0_0_1.qdb";
    auto siteMapRows = [&] {
        CQDB db;
        return db.Open(document, false) ? db.CountRows("ZOL_APPLET_TREE1") : -1;
    };
    ASSERT_EQ(siteMapRows(), 0) << "the killed scan built a site map";

    ASSERT_EQ(Wait(Start("rescan", {"--quiet", document})), 0) << Err("rescan");
    EXPECT_GT(siteMapRows(), 100);
    const std::vector<std::string> outputs = Outputs("rescan");
    EXPECT_EQ(outputs.size(), 8u) << Out("rescan");
    for (const std::string& path : outputs) EXPECT_TRUE(FileExists(path)) << "listed, not written: " << path;
    EXPECT_NE(Out("rescan").find("HTML site map: " + data + "/127_0_0_1/127_0_0_1_TreeHtm.htm"), std::string::npos)
        << Out("rescan");

    {
        CQDB db;
        ASSERT_TRUE(db.Open(document, false));
        ASSERT_TRUE(db.Execute("UPDATE ZOL_APPLET_TREE1 SET Title = 'Edited by hand' WHERE Depth = 0"));
    }
    const int built = siteMapRows();
    ASSERT_EQ(Wait(Start("again", {"--quiet", document})), 0) << Err("again");
    EXPECT_EQ(siteMapRows(), built);
    EXPECT_NE(test::ReadFile(data + "/127_0_0_1/127_0_0_1_TreeHtm.htm").find("Edited by hand"), std::string::npos);
}

// Every file below a folder, by its path inside it, with what it holds ("->" and the link's
// text for a link).
std::map<std::string, std::string> TreeOf(const std::string& folder) {
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string(), name = path.substr(folder.size() + 1);
        if (it->is_symlink()) {
            tree[name] = "->" + std::filesystem::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            tree[name] = Bytes(path);
        }
    }
    return tree;
}

// Every row of every table of the schema, each table's rows sorted: what "the same document"
// means whatever the file's pages look like.
std::string AllRows(const std::string& path) {
    CQDB db;
    if (!db.Open(path, false)) return "cannot open " + path;
    std::string all;
    for (const TableDef& table : SchemaTables()) {
        std::string columns;
        for (const ColumnDef& c : table.columns) columns += std::string(columns.empty() ? "" : ",") + c.name;
        std::vector<std::string> rows;
        for (auto set = db.Select(("SELECT " + columns + " FROM " + table.name).c_str()); !set->IsEOF(); set->MoveNext()) {
            std::string row;
            for (size_t i = 0; i < table.columns.size(); ++i) {
                std::string value;
                if (!set->GetString(static_cast<int>(i + 1), value)) value = "NULL";
                row += value + "|";
            }
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end());
        all += std::string(table.name) + " " + std::to_string(rows.size()) + "\n";
        for (const std::string& row : rows) all += row + "\n";
    }
    return all;
}

// The disk fills while a document is rescanned: the rescan fails, and the document holds
// exactly the rows it held before it, with nothing of the rescan left beside it.
TEST_F(ScanToolTest, FullDiskDuringARescanKeepsThePreviousRows) {
    ServeSite(30);
    ASSERT_EQ(Wait(Start("scan", {"--quiet", "--data", data, root})), 0) << Err("scan");
    // The site grows past what the small disk holds; the document fits there twice.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + test::SourceDir() + "/bench/gen_site.py " + site + " 1500").c_str()), 0);
    const std::string folder = work.File("small");
    SmallFileSystem disk(folder, "2m");
    const std::string document = folder + "/site.qdb";
    ASSERT_TRUE(std::filesystem::copy_file(data + "/127_0_0_1.qdb", document));
    const std::string before = AllRows(document);
    ASSERT_EQ(before.find("ZOL_URL_INFO 0\n"), std::string::npos) << "the first scan stored no page";

    const int status = Wait(Start("rescan", {"--quiet", document}, disk.Mounted() ? 0 : 2 * 1024 * 1024), 180);
    ASSERT_NE(status, -2) << "the rescan did not end on a full disk";
    EXPECT_EQ(status, 1) << Err("rescan");
    EXPECT_NE(Err("rescan").find("the site database is kept as it was before the rescan"), std::string::npos)
        << Err("rescan").substr(0, 3000);

    disk.Grow();
    EXPECT_FALSE(FileExists(document + ".before-rescan"));
    EXPECT_TRUE(AllRows(document) == before) << "the rows differ from those before the rescan";
}

// The copy a rescan keeps cannot be made (a file-size limit stands for a disk too small for
// it): the rescan is refused with the reason, and the document stays as it was with nothing of
// the copy left beside it.
TEST_F(ScanToolTest, ARescanWhoseCopyCannotBeMadeLeavesNothingBeside) {
    ServeSite(100);
    ASSERT_EQ(Wait(Start("scan", {"--quiet", "--data", data, root})), 0) << Err("scan");
    const std::string document = data + "/127_0_0_1.qdb";
    const std::string before = AllRows(document);
    const rlim_t limit = std::filesystem::file_size(document) / 2;
    // Above the engine's 32 KB index file, which the rescan's opening writes.
    ASSERT_GT(limit, 96u * 1024) << "the document is too small to tell its copy from its side files";

    EXPECT_EQ(Wait(Start("rescan", {"--quiet", document}, limit), 180), 1) << Err("rescan");
    EXPECT_NE(Err("rescan").find("No copy of the site database " + document + " could be made"), std::string::npos)
        << Err("rescan");
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(data)) {
        const std::string name = entry.path().filename();
        if (name.rfind("127_0_0_1.qdb", 0) == 0 && name != "127_0_0_1.qdb") beside.push_back(name);
    }
    EXPECT_TRUE(beside.empty()) << beside.front();
    EXPECT_TRUE(AllRows(document) == before) << "the refused rescan changed the document";
}

// A rescan killed in mid-crawl is undone by the next opening of the document, and one killed
// while it made its copy leaves a part of the copy and the part's journal, which the next
// opening removes; one stopped with Ctrl-C has not failed: the document keeps what it checked,
// and no copy stays beside it.
TEST_F(ScanToolTest, AKilledRescanIsUndoneAndAStoppedOneKept) {
    ServeSite(30);
    ASSERT_EQ(Wait(Start("scan", {"--quiet", "--data", data, root})), 0) << Err("scan");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + test::SourceDir() + "/bench/gen_site.py " + site + " 1500").c_str()), 0);
    const std::string document = data + "/127_0_0_1.qdb";
    const std::string before = AllRows(document);

    pid_t pid = Start("killed", {document});
    ASSERT_GE(WaitChecked("killed", 100), 100);
    kill(pid, SIGKILL);
    ASSERT_EQ(Wait(pid), -1);
    EXPECT_TRUE(FileExists(document + ".before-rescan"));
    EXPECT_TRUE(AllRows(document) == before) << "the killed rescan was not undone";
    EXPECT_FALSE(FileExists(document + ".before-rescan"));

    for (const char* part : {".before-rescan.part", ".before-rescan.part-journal"})
        test::WriteFile(document + part, std::string(4096, 'p'));
    EXPECT_TRUE(AllRows(document) == before);
    for (const char* part : {".before-rescan.part", ".before-rescan.part-journal"})
        EXPECT_FALSE(FileExists(document + part)) << part << " stayed after the next opening";

    pid = Start("stopped", {document});
    ASSERT_GE(WaitChecked("stopped", 100), 100);
    kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 130) << Err("stopped");
    EXPECT_FALSE(FileExists(document + ".before-rescan"));
    CQDB db;
    ASSERT_TRUE(db.Open(document, false));
    EXPECT_GT(db.CountRows("ZOL_URL_INFO"), 100);
    EXPECT_EQ(db.GetParameter("Statistics", "UserHalt", ""), "0");
}

// Another program takes the document's write lock in mid-rescan and keeps it past the 30 s a
// connection waits: the run has one answer, either the rescan waited and ended well, or it
// failed saying the document is in use by another program, with the document put back as it
// was before and no output written.
TEST_F(ScanToolTest, AWriteLockHeldPastTheWaitInMidRescanFailsTheRescanWhole) {
    test::WriteFile(release, "");
    ServeHeldSite(300);
    ASSERT_EQ(Wait(Start("scan", {"--quiet", "--data", data, root})), 0) << Err("scan");
    const std::string document = data + "/127_0_0_1.qdb";
    const std::string before = AllRows(document);
    const auto outputs = TreeOf(data + "/127_0_0_1");
    unlink(release.c_str());

    const pid_t pid = Start("rescan", {document});
    ASSERT_GE(WaitChecked("rescan", 1), 1) << Err("rescan");
    {
        test::ExclusiveLockHolder holder(document, true);
        ASSERT_TRUE(holder.Holding());
        test::WriteFile(release, "");
        // The pages go on to the writer, which waits for the lock and gives up.
        std::this_thread::sleep_for(std::chrono::seconds(45));
    }
    const int status = Wait(pid);
    const std::string err = Err("rescan");
    EXPECT_FALSE(FileExists(document + ".before-rescan"));
    if (status == 0) {
        CQDB db;
        ASSERT_TRUE(db.Open(document, false));
        EXPECT_GE(db.CountRows("ZOL_URL_INFO"), 300);
        EXPECT_FALSE(Outputs("rescan").empty()) << Out("rescan");
        return;
    }
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("in use by another program"), std::string::npos) << err.substr(0, 3000);
    EXPECT_TRUE(AllRows(document) == before) << "the failed rescan was kept";
    EXPECT_EQ(Out("rescan").find("outputs:"), std::string::npos) << Out("rescan");
    EXPECT_TRUE(TreeOf(data + "/127_0_0_1") == outputs) << "the failed rescan wrote outputs";
}

// Scans into databases of the tests' PostgreSQL server, of a site of 300 pages whose pages past
// the first two wait for the file `release`: a scan of it runs until the test lets it go on.
class ScanToolDataSourceTest : public ScanToolTest {
protected:
    void SetUp() override {
        ScanToolTest::SetUp();
        if (IsSkipped()) return;
        pg = test::PostgresServer::Get();
        ASSERT_NE(pg, nullptr) << test::PostgresServer::Error();
        // psqlODBC keeps some of its error texts for good: the tool's leak check is told so.
        test::WriteFile(work.File("lsan.supp"), "leak:psqlodbca.so\n");
        setenv("LSAN_OPTIONS", ("suppressions=" + work.File("lsan.supp")).c_str(), 1);
        ServeHeldSite(300);
    }
    // The pages a database holds (rows of ZOL_URL_INFO); -1 when the count fails.
    int Pages(const std::string& database) const {
        const std::string n = pg->Value(database, "SELECT COUNT(*) FROM zol_url_info");
        return n.empty() ? -1 : std::atoi(n.c_str());
    }
    // Waits up to the guard for the database to hold at least `atLeast` pages; the pages it holds.
    int WaitForPages(const std::string& database, int atLeast, int guardSeconds = 120) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
        int pages = Pages(database);
        while (pages < atLeast && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pages = Pages(database);
        }
        return pages;
    }
    // Waits up to two minutes for the query "SELECT COUNT(*) FROM condition" to count a row.
    bool WaitForRow(const std::string& database, const std::string& condition) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (pg->Value(database, "SELECT COUNT(*) FROM " + condition) == "0") {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }
    // The arguments of a new scan of the site into the database.
    std::vector<std::string> ScanInto(const std::string& database) const {
        return {"--data", data, "--odbc", pg->ConnectString(database), root};
    }

    test::PostgresServer* pg = nullptr;
};

// The database server restarted in mid-scan cuts every connection of the scan: the scan ends
// through its stop at the first statement that finds its connection gone, with exit 1 and the
// reason, instead of trying (and retrying) every later statement on it. The pages it left are
// a scan's that did not end: the same scan run again takes their place.
TEST_F(ScanToolDataSourceTest, ADatabaseServerRestartedInMidScanEndsTheScan) {
    const std::string database = pg->CreateDatabase();
    const std::vector<std::string> args = ScanInto(database);
    const pid_t pid = Start("scan", args);
    ASSERT_GE(WaitForPages(database, 1), 1) << Err("scan");
    ASSERT_TRUE(pg->Restart());
    // Every page from here on is written after the restart.
    test::WriteFile(release, "");
    EXPECT_EQ(Wait(pid, 60), 1) << "the scan did not end within a minute of the restart\n"
                                << Err("scan").substr(0, 2000);
    EXPECT_NE(Err("scan").find("The connection to the database was lost, so the scan ends."),
              std::string::npos)
        << Err("scan");
    EXPECT_NE(Err("scan").find("scan_site: the scan was aborted: "), std::string::npos) << Err("scan");

    EXPECT_EQ(Wait(Start("again", args), 300), 0) << Err("again");
    EXPECT_GE(Pages(database), 300);
    pg->DropDatabase(database);
}

// A database server that stops answering (its processes stopped, as on a frozen host) keeps its
// connections open, and every statement of the scan waits on it. The first Ctrl-C still ends
// the scan within seconds, with the reason, whether the server is reached over TCP or over its
// unix-domain socket; once the server goes on, the same scan runs again.
TEST_F(ScanToolDataSourceTest, AFrozenDatabaseServerEndsTheScanAtTheFirstCtrlC) {
    for (const bool overSocket : {false, true}) {
        SCOPED_TRACE(overSocket ? "unix-domain socket" : "TCP");
        const std::string database = pg->CreateDatabase(), name = overSocket ? "socket" : "tcp";
        std::vector<std::string> args = ScanInto(database);
        if (overSocket) {
            std::string& connect = args[3];
            const std::string tcp = "Servername=127.0.0.1;";
            connect.replace(connect.find(tcp), tcp.size(), "Servername=" + pg->Folder() + ";");
        }
        std::filesystem::remove(release);
        const pid_t pid = Start(name, args);
        ASSERT_GE(WaitForPages(database, 1), 1) << Err(name);
        struct Thawed {
            test::PostgresServer* pg;
            ~Thawed() { pg->Thaw(); }
        } thawed{pg};
        ASSERT_TRUE(pg->Freeze());
        // The held pages come now: their ids and rows wait for the server.
        test::WriteFile(release, "");
        std::this_thread::sleep_for(std::chrono::seconds(1));
        kill(pid, SIGINT);
        const auto asked = std::chrono::steady_clock::now();
        const int status = Wait(pid, 120);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
        EXPECT_EQ(status, 130) << "the first Ctrl-C did not end the scan\n" << Err(name).substr(0, 2000);
        EXPECT_NE(Err(name).find("scan_site: the scan was aborted: The database server has not answered"),
                  std::string::npos)
            << Err(name);
        std::printf("the scan ended %.1f s after Ctrl-C\n", seconds);
        if (status == -2) {
            kill(pid, SIGKILL);
            Wait(pid);
        }

        pg->Thaw();
        EXPECT_EQ(Wait(Start(name + "-again", args), 300), 0) << Err(name + "-again");
        EXPECT_NE(Err(name + "-again").find("pages of a scan that did not end"), std::string::npos)
            << Err(name + "-again");
        EXPECT_GE(Pages(database), 300);
        pg->DropDatabase(database);
    }
}

// The same server frozen after the crawl, while the work after it (the site map, the outputs)
// waits on the server in the thread that would heed the stop: the first Ctrl-C still ends the
// run within seconds, with the reason. A lock the test holds on the site-map table keeps that
// work waiting where the test can see it before the freeze.
TEST_F(ScanToolDataSourceTest, AFrozenDatabaseServerEndsTheWorkAfterTheCrawlAtTheFirstCtrlC) {
    const std::string database = pg->CreateDatabase();
    const pid_t pid = Start("scan", ScanInto(database));
    ASSERT_GE(WaitForPages(database, 1), 1) << Err("scan");
    const std::string lock = "LOCK TABLE zol_applet_tree1 IN ACCESS EXCLUSIVE MODE";
    std::thread holder([&] { pg->Psql(database, "BEGIN; " + lock + "; SELECT pg_sleep(600)"); });
    struct Ended {
        test::PostgresServer* pg;
        const std::string& database;
        std::thread& holder;
        ~Ended() {
            pg->Thaw();
            pg->Value(database, "SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = "
                                "current_database() AND pid <> pg_backend_pid()");
            holder.join();
        }
    } ended{pg, database, holder};
    const auto waits = [&](const std::string& condition) { return WaitForRow(database, condition); };
    ASSERT_TRUE(waits("pg_locks WHERE relation = 'zol_applet_tree1'::regclass AND granted"));
    test::WriteFile(release, "");
    // The crawl ends and its stop is done: the site map waits for the table.
    ASSERT_TRUE(waits("pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'"))
        << Err("scan");
    ASSERT_NE(Out("scan").find("Preparing applet data files"), std::string::npos) << Out("scan");
    ASSERT_TRUE(pg->Freeze());
    kill(pid, SIGINT);
    const auto asked = std::chrono::steady_clock::now();
    const int status = Wait(pid, 120);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_TRUE(status == 130 || status == 1) << "the first Ctrl-C did not end the run: " << status << "\n"
                                              << Err("scan").substr(0, 2000);
    EXPECT_NE(Err("scan").find("The database server has not answered"), std::string::npos) << Err("scan");
    // No output is made of a lost connection, and none is listed.
    EXPECT_EQ(Out("scan").find("outputs:"), std::string::npos) << Out("scan");
    std::printf("the run ended %.1f s after Ctrl-C\n", seconds);
}

// A first scan into a data source killed in mid-crawl leaves pages that no scan's end counted:
// the same scan run again erases them and scans. The rows of a scan that ended, whole or
// stopped with Ctrl-C, are still kept for a person to agree to their erasing.
TEST_F(ScanToolDataSourceTest, AKilledFirstScanIntoADataSourceRunsAgain) {
    const char* const kPreviousScan = "holds the rows of a previous scan";
    const std::string killed = pg->CreateDatabase(), stopped = pg->CreateDatabase();

    pid_t pid = Start("killed", ScanInto(killed));
    ASSERT_GE(WaitForPages(killed, 1), 1) << Err("killed");
    kill(pid, SIGKILL);
    ASSERT_EQ(Wait(pid), -1);
    const int left = Pages(killed);
    pid = Start("stopped", ScanInto(stopped));
    ASSERT_GE(WaitForPages(stopped, 1), 1) << Err("stopped");
    kill(pid, SIGINT);
    ASSERT_EQ(Wait(pid, 120), 130) << Err("stopped");
    const int kept = Pages(stopped);
    ASSERT_GT(kept, 0);
    test::WriteFile(release, "");

    EXPECT_EQ(Wait(Start("again", ScanInto(killed)), 300), 0) << Err("again");
    EXPECT_NE(Err("again").find("holds " + std::to_string(left) + " pages of a scan that did not end"),
              std::string::npos)
        << Err("again");
    const int scanned = Pages(killed);
    EXPECT_GE(scanned, 300);

    // Both scans ended: their rows stay unless a person agrees.
    const struct {
        const char* name;
        std::string database;
        int rows;
    } ended[] = {{"after-whole", killed, scanned}, {"after-stopped", stopped, kept}};
    for (const auto& e : ended) {
        EXPECT_EQ(Wait(Start(e.name, ScanInto(e.database))), 1) << Err(e.name);
        EXPECT_NE(Err(e.name).find(kPreviousScan), std::string::npos) << Err(e.name);
        EXPECT_EQ(Pages(e.database), e.rows) << e.name;
    }
    pg->DropDatabase(killed);
    pg->DropDatabase(stopped);
}

// A scan into a data source whose disk fills (a tablespace on a small file system of its own)
// ends through its abort: it writes none of its outputs over the complete ones an earlier scan
// left in the Data folder, and lists none; its rows are a scan's that did not end, so the same
// command runs again once there is room.
TEST_F(ScanToolDataSourceTest, AScanAbortedByAFullDiskWritesNoOutputsAndRunsAgainWithRoom) {
    test::WriteFile(release, "");
    const std::string disk = pg->Folder() + "/tablespace" + std::to_string(getpid());
    SmallFileSystem small(disk, "64m");
    if (!small.Mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root; the full-disk abort is not checked";
    struct passwd* owner = getpwnam(pg->User().c_str());
    ASSERT_NE(owner, nullptr) << pg->User();
    ASSERT_EQ(chown(disk.c_str(), owner->pw_uid, owner->pw_gid), 0);
    const std::string tablespace = "small" + std::to_string(getpid());
    ASSERT_TRUE(pg->Psql("postgres", "CREATE TABLESPACE " + tablespace + " LOCATION '" + disk + "'"));
    const std::string whole = pg->CreateDatabase(), full = pg->CreateDatabase(tablespace);
    ASSERT_FALSE(full.empty());

    ASSERT_EQ(Wait(Start("whole", ScanInto(whole))), 0) << Err("whole");
    const auto before = TreeOf(data + "/127_0_0_1");
    ASSERT_GT(before.size(), 20u);
    // Room for the schema and a few pages of the 300.
    struct statvfs st {};
    ASSERT_EQ(statvfs(disk.c_str(), &st), 0);
    const uint64_t used = (st.f_blocks - st.f_bfree) * st.f_frsize;
    ASSERT_TRUE(small.Resize(std::to_string((used + 1024 * 1024) / 1024) + "k"));

    EXPECT_EQ(Wait(Start("full", ScanInto(full)), 300), 1) << Err("full");
    EXPECT_NE(Err("full").find("No space left on device"), std::string::npos) << Err("full").substr(0, 2000);
    EXPECT_NE(Err("full").find("the scan was aborted: The disk that holds the scan's database is full"),
              std::string::npos)
        << Err("full").substr(0, 2000);
    EXPECT_EQ(Out("full").find("outputs:"), std::string::npos) << Out("full");
    EXPECT_TRUE(TreeOf(data + "/127_0_0_1") == before) << "an output of the aborted scan replaced a whole one";
    const int left = Pages(full);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 300);

    small.Grow();
    EXPECT_EQ(Wait(Start("again", ScanInto(full)), 300), 0) << Err("again");
    EXPECT_NE(Err("again").find("pages of a scan that did not end"), std::string::npos) << Err("again");
    EXPECT_GE(Pages(full), 300);
    EXPECT_FALSE(Outputs("again").empty());
    pg->DropDatabase(whole);
    pg->DropDatabase(full);
    pg->Psql("postgres", "DROP TABLESPACE " + tablespace);
}

// The database server stops (as a crashed host) while the work after the crawl runs, in the
// user's keyword rules or while the outputs are made: the run fails with the reason, lists no
// output and leaves every output an earlier scan wrote into the same Data folder byte-equal;
// nothing tries the server again. A lock the test holds on a table of that step keeps the
// run there until the server stops.
TEST_F(ScanToolDataSourceTest, ADatabaseLostAfterTheCrawlKeepsThePreviousOutputs) {
    test::WriteFile(release, "");
    const std::string whole = pg->CreateDatabase();
    ASSERT_EQ(Wait(Start("whole", ScanInto(whole))), 0) << Err("whole");
    const auto before = TreeOf(data + "/127_0_0_1");
    ASSERT_GT(before.size(), 20u);
    const struct {
        const char* name;
        const char* table;   // the table whose lock keeps the run in that step
        const char* status;  // what the run shows meanwhile
    } steps[] = {
        {"keyword rules", "zol_user_keyphrase_add", "Adding user keywords"},
        {"outputs", "zol_applet_tree1", "Preparing applet data files"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        unlink(release.c_str());
        const std::string database = pg->CreateDatabase();
        const std::string name = std::string("lost-") + step.table;
        const pid_t pid = Start(name, ScanInto(database));
        ASSERT_GE(WaitForPages(database, 1), 1) << Err(name);
        const std::string lock = std::string("LOCK TABLE ") + step.table + " IN ACCESS EXCLUSIVE MODE";
        std::thread holder([&] { pg->Psql(database, "BEGIN; " + lock + "; SELECT pg_sleep(600)"); });
        struct Joined {
            std::thread& holder;
            ~Joined() { holder.join(); }
        } joined{holder};
        const auto waits = [&](const std::string& condition) { return WaitForRow(database, condition); };
        ASSERT_TRUE(
            waits(std::string("pg_locks WHERE relation = '") + step.table + "'::regclass AND granted"));
        test::WriteFile(release, "");
        ASSERT_TRUE(waits("pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'"))
            << Err(name);
        ASSERT_NE(Out(name).find(step.status), std::string::npos) << Out(name);
        ASSERT_TRUE(pg->StopNow());
        const int status = Wait(pid, 120);
        const bool started = pg->StartAgain();
        EXPECT_EQ(status, 1) << Err(name);
        EXPECT_NE(Err(name).find("The connection to the database was lost"), std::string::npos) << Err(name);
        // A connection opened as the server went away may be the one that sees the loss; none
        // after it tries the server again.
        const std::string err = Err(name);
        const size_t refused = err.find("Connection refused");
        EXPECT_TRUE(refused == std::string::npos ||
                    err.find("Connection refused", refused + 1) == std::string::npos)
            << "the server was tried again\n"
            << err;
        EXPECT_EQ(Out(name).find("outputs:"), std::string::npos) << Out(name);
        EXPECT_TRUE(TreeOf(data + "/127_0_0_1") == before)
            << "an output of the failed run replaced a whole one";
        ASSERT_TRUE(started);
        pg->DropDatabase(database);
    }
    pg->DropDatabase(whole);
}

// The Data folder is writable by others than the scan's user: links planted there at every
// output, data file, support file and engine log, to a file outside and to a path outside that
// does not exist, are replaced by the scan's own files, and nothing outside changes or appears.
// The same for a rescan's companions; a document that is itself a link is refused.
TEST_F(ScanToolTest, LinksPlantedInTheDataFolderAreReplacedNotFollowed) {
    ServeSite(30);
    // A scan elsewhere names every file a scan of this site writes.
    const std::string reference = work.File("reference");
    ASSERT_EQ(Wait(Start("reference", {"--quiet", "--data", reference, root})), 0) << Err("reference");
    const std::map<std::string, std::string> written = TreeOf(reference);
    ASSERT_GT(written.size(), 20u);

    const std::string outside = work.File("outside"), victim = outside + "/victim.txt";
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    test::WriteFile(victim, "not the scan's");
    int planted = 0;
    // Half the links to the victim, half to paths of their own that do not exist.
    auto plant = [&](const std::string& path) {
        const std::string to = planted++ % 2 ? outside + "/nothing" + std::to_string(planted) : victim;
        ASSERT_EQ(symlink(to.c_str(), path.c_str()), 0) << path;
    };
    // A folder of the site's name is taken, by whoever made it: the new document is the next
    // name, and the planted folder is left as it is.
    const std::string document = data + "/127_0_0_11.qdb";
    auto ofDocument = [](std::string name) {
        for (size_t at = name.find("127_0_0_1"); at != std::string::npos; at = name.find("127_0_0_1", at + 10))
            name.replace(at, 9, "127_0_0_11");
        return name;
    };
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((data + "/127_0_0_1").c_str(), 0755), 0);
    for (const auto& [name, bytes] : written)
        if (name != "127_0_0_1.qdb") plant(data + "/" + name);
    for (const char* side : {"-wal", "-shm", "-journal"}) plant(document + side);
    const std::map<std::string, std::string> before = TreeOf(outside);
    const std::map<std::string, std::string> plantedFolder = TreeOf(data + "/127_0_0_1");

    ASSERT_EQ(Wait(Start("scan", {"--quiet", "--data", data, root})), 0) << Err("scan");
    EXPECT_NE(Out("scan").find("site document: " + document + "\n"), std::string::npos) << Out("scan");
    EXPECT_EQ(TreeOf(outside), before);
    EXPECT_EQ(TreeOf(data + "/127_0_0_1"), plantedFolder);
    std::map<std::string, std::string> now = TreeOf(data);
    for (const auto& [name, bytes] : written) ASSERT_TRUE(now.count(ofDocument(name))) << ofDocument(name);
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        EXPECT_FALSE(IsSymbolicLink(document + side)) << side;
        EXPECT_NE(Err("scan").find(document + side + " (to "), std::string::npos) << side << " was not logged";
    }
    // The pages are the scan's: the keyword index names a page of the site.
    EXPECT_NE(now["127_0_0_11/127_0_0_11_Index.htm"].find(root), std::string::npos);

    // A rescan: every output of the document, its copy, the copy's part and every engine log
    // beside them.
    for (const auto& [name, bytes] : written) {
        if (name == "127_0_0_1.qdb") continue;
        ASSERT_EQ(unlink((data + "/" + ofDocument(name)).c_str()), 0) << name;
        plant(data + "/" + ofDocument(name));
    }
    for (const char* companion : {"-wal", "-shm", "-journal", ".before-rescan", ".before-rescan.part",
                                  ".before-rescan.part-journal", ".before-rescan.part-wal"})
        plant(document + companion);
    ASSERT_EQ(Wait(Start("rescan", {"--quiet", "--data", data, document})), 0) << Err("rescan");
    EXPECT_EQ(TreeOf(outside), before);
    // It checked what the first scan did.
    auto found = [&](const std::string& name) {
        const std::string out = Out(name);
        const size_t at = out.find("found ");
        return at == std::string::npos ? std::string() : out.substr(at, out.find(", time", at) - at);
    };
    EXPECT_FALSE(found("scan").empty());
    EXPECT_EQ(found("rescan"), found("scan"));
    for (const char* companion : {".before-rescan", ".before-rescan.part", ".before-rescan.part-journal"})
        EXPECT_FALSE(FileExists(document + companion)) << companion;
    now = TreeOf(data);
    for (const auto& [name, bytes] : written) {
        const std::string path = ofDocument(name);
        ASSERT_TRUE(now.count(path)) << path;
        EXPECT_NE(now[path].rfind("->", 0), 0u) << path << " is still a link after the rescan";
        if (name != "127_0_0_1.qdb") {
            EXPECT_NE(Err("rescan").find(data + "/" + path + " (to "), std::string::npos) << path << " was not logged";
        }
    }

    // The document's output folder planted as a link to a folder outside before its rescan.
    const std::string fresh = work.File("fresh"), folder = outside + "/folder";
    ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(Wait(Start("folder", {"--quiet", "--data", fresh, root})), 0) << Err("folder");
    std::filesystem::remove_all(fresh + "/127_0_0_1");
    ASSERT_EQ(symlink(folder.c_str(), (fresh + "/127_0_0_1").c_str()), 0);
    const std::map<std::string, std::string> beforeFolder = TreeOf(outside);
    ASSERT_EQ(Wait(Start("folder-rescan", {"--quiet", fresh + "/127_0_0_1.qdb"})), 0) << Err("folder-rescan");
    EXPECT_EQ(TreeOf(outside), beforeFolder);
    EXPECT_FALSE(IsSymbolicLink(fresh + "/127_0_0_1"));
    EXPECT_TRUE(FileExists(fresh + "/127_0_0_1/127_0_0_1_Index.htm"));

    // A document that is a link is not followed to the database it names.
    const std::string elsewhere = outside + "/other.qdb", linked = data + "/linked.qdb";
    std::filesystem::copy_file(document, elsewhere);
    ASSERT_EQ(symlink(elsewhere.c_str(), linked.c_str()), 0);
    const std::string other = Bytes(elsewhere);
    EXPECT_EQ(Wait(Start("linked", {"--quiet", "--data", data, linked})), 1);
    EXPECT_NE(Err("linked").find("symbolic link"), std::string::npos) << Err("linked");
    EXPECT_TRUE(Bytes(elsewhere) == other) << "the linked database was changed";
}

// A copy of the tool in a folder of its own whose What's New template is a pipe: a run of it
// waits in its output phase, as that output reads its template, until the test writes it.
class HeldOutputsTool {
public:
    HeldOutputsTool(const std::string& tool, const test::TempDir& work)
        : m_bin(tool.substr(0, tool.rfind('/'))),
          m_path(work.File("held/scan_site")),
          m_pipe(work.File("held/Templates/whatsnew_template.htm")) {
        std::filesystem::create_directories(work.File("held/Templates"));
        for (const auto& entry : std::filesystem::directory_iterator(m_bin)) {
            const std::string name = entry.path().filename();
            if (name != "scan_site" && name != "Templates")
                std::filesystem::create_symlink(entry.path(), work.File("held/" + name));
        }
        for (const auto& entry : std::filesystem::directory_iterator(m_bin + "/Templates"))
            if (entry.path().filename() != "whatsnew_template.htm")
                std::filesystem::create_symlink(
                    entry.path(), work.File("held/Templates/") + entry.path().filename().string());
        m_made = mkfifo(m_pipe.c_str(), 0644) == 0 &&
                 // Its own folder is the program's: a link keeps the executable's path.
                 (link(tool.c_str(), m_path.c_str()) == 0 || std::filesystem::copy_file(tool, m_path));
    }
    bool Made() const { return m_made; }
    const std::string& Path() const { return m_path; }
    // Waits up to the guard for a run to open the template; the writing end, or -1.
    int WaitForReader() const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int fd = -1;
        while ((fd = open(m_pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fd;
    }
    // Lets the run go on with the template it was built with.
    void Release(int fd) const {
        const std::string text = test::ReadFile(m_bin + "/Templates/whatsnew_template.htm");
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = write(fd, text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        close(fd);
    }

private:
    std::string m_bin, m_path, m_pipe;
    bool m_made = false;
};

// Another program cuts the document short, moves another site document onto its path or writes
// another file over it in place, in mid-crawl or while the outputs are made: the rescan fails
// with the reason and commits no output. The document it opened and that was cut is put back
// as it was; a file put in its place or written over it is left byte-equal with no log of the
// rescan beside it, and the copy is kept under a name of its own.
TEST_F(ScanToolTest, ADocumentChangedByAnotherProgramFailsTheRescanAndTakesNothingOfIt) {
    test::WriteFile(release, "");
    ServeHeldSite(60);
    ASSERT_EQ(Wait(Start("scan", {"--quiet", "--data", data, root})), 0) << Err("scan");
    const std::string document = data + "/127_0_0_1.qdb", base = work.File("base.qdb");
    const std::string kept = data + "/127_0_0_1-before-rescan.qdb";
    ASSERT_TRUE(std::filesystem::copy_file(document, base));
    const std::string before = AllRows(base);
    const auto outputs = TreeOf(data + "/127_0_0_1");
    ASSERT_GT(outputs.size(), 5u);
    // Another program's file, smaller than the document: the check sees the overwritten one cut.
    const std::string small = work.File("small.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(small.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES('another program')", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string plainTool = tool;
    const HeldOutputsTool held(tool, work);
    ASSERT_TRUE(held.Made());

    enum class Change { cut, replaced, overwritten };
    const struct {
        const char* name;
        Change
            change;  // cut to nothing in place, another file moved onto the path, or written over it in place
        bool outputs;  // while the outputs are made, else in mid-crawl
    } cases[] = {{"cut", Change::cut, false},
                 {"replaced", Change::replaced, false},
                 {"overwritten", Change::overwritten, false},
                 {"cut-in-outputs", Change::cut, true},
                 {"replaced-in-outputs", Change::replaced, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* side : {"", "-wal", "-shm", ".before-rescan"}) unlink((document + side).c_str());
        unlink(kept.c_str());
        ASSERT_TRUE(std::filesystem::copy_file(base, document));
        const std::string other = work.File(std::string(c.name) + "-other.qdb");
        ASSERT_TRUE(std::filesystem::copy_file(c.change == Change::overwritten ? small : base, other,
                                               std::filesystem::copy_options::overwrite_existing));
        const std::string otherBytes = Bytes(other);
        if (!c.outputs) unlink(release.c_str());

        tool = c.outputs ? held.Path() : plainTool;
        const pid_t pid = Start(c.name, {document});
        tool = plainTool;
        int template_ = -1;
        if (c.outputs) {
            template_ = held.WaitForReader();
            ASSERT_GE(template_, 0) << "the run never read its What's New template\n" << Err(c.name);
            ASSERT_NE(Out(c.name).find("Preparing applet data files"), std::string::npos) << Out(c.name);
        } else {
            ASSERT_GE(WaitChecked(c.name, 1), 1) << Err(c.name);
        }
        EXPECT_TRUE(FileExists(document + ".before-rescan"))
            << "the copy went before the outputs were in place";
        if (c.change == Change::replaced) {
            ASSERT_EQ(rename(other.c_str(), document.c_str()), 0);
        } else if (c.change == Change::cut) {
            ASSERT_EQ(truncate(document.c_str(), 0), 0);
        } else {
            struct stat was {};
            struct stat now {};
            ASSERT_EQ(stat(document.c_str(), &was), 0);
            test::WriteFile(document, otherBytes);
            ASSERT_EQ(stat(document.c_str(), &now), 0);
            ASSERT_EQ(now.st_ino, was.st_ino) << "the file was not written in place";
        }
        if (c.outputs)
            held.Release(template_);
        else
            test::WriteFile(release, "");
        EXPECT_EQ(Wait(pid), 1) << Err(c.name);
        EXPECT_NE(Err(c.name).find("The site database " + document + " was changed by another program"),
                  std::string::npos)
            << Err(c.name);
        EXPECT_TRUE(Outputs(c.name).empty()) << Out(c.name);
        EXPECT_TRUE(TreeOf(data + "/127_0_0_1") == outputs) << "an output was written";
        EXPECT_FALSE(FileExists(document + ".before-rescan"));
        if (c.change != Change::cut) {
            EXPECT_TRUE(Bytes(document) == otherBytes) << "the other program's file was written";
            const std::string wal = document + "-wal";
            EXPECT_TRUE(!FileExists(wal) || std::filesystem::file_size(wal) == 0)
                << "the rescan's log is beside the other file";
            EXPECT_NE(Err(c.name).find("is kept as " + kept), std::string::npos) << Err(c.name);
            EXPECT_TRUE(AllRows(kept) == before)
                << "the kept copy differs from the document before the rescan";
        } else {
            EXPECT_FALSE(FileExists(kept));
            EXPECT_TRUE(AllRows(document) == before) << "the cut document was not put back";
        }
    }
}

// A new scan stopped in its first moments, by SIGTERM, SIGINT or SIGKILL 10 to 100 ms after it
// began making its files, twenty times: it leaves either no document or a whole one (its
// tables, its version and its start URL), makes no folder but the one named, says in one line
// that no document was made, and the next new scan takes the document's own name.
TEST_F(ScanToolTest, ANewScanStoppedInItsFirstMomentsLeavesNoDocumentOrAWholeOne) {
    ServeSite(3);
    const std::string document = data + "/127_0_0_1.qdb";
    const std::string programData = tool.substr(0, tool.rfind('/')) + "/Data";
    const bool programDataWas = IsDirectory(programData);
    const auto workBefore = TreeOf(work.Path());
    const int signals[] = {SIGTERM, SIGINT, SIGKILL};
    int whole = 0, leftByHeededStops = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("stop " + std::to_string(i));
        std::filesystem::remove_all(data);
        ASSERT_TRUE(std::filesystem::create_directory(data));
        const pid_t pid = Start("stopped", {"--quiet", "--data", data, root});
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::filesystem::is_empty(data) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + i * 90 / 19));
        kill(pid, signals[i % 3]);
        ASSERT_NE(Wait(pid), -2);
        // The stop's own removal of the files being made is told as no failure, nor as another
        // program's doing, and names no private file.
        const std::string err = Err("stopped");
        for (const char* wrong : {"another program", ".qdb.new-", "could not be put in place",
                                  "connect failed", "could not connect", "Problem"})
            EXPECT_EQ(err.find(wrong), std::string::npos) << err;
        if (FileExists(document)) {
            ++whole;
            // The opening refuses a file without the tables or the version row.
            CQDB db;
            ASSERT_TRUE(db.Open(document, false)) << Err("stopped");
            auto starts = db.GetStartUrls();
            ASSERT_FALSE(starts->IsEOF()) << "a document without its start URL";
            std::string start;
            starts->GetString(1, start);
            EXPECT_EQ(start, root);
            continue;
        }
        // What a stop that is heeded (not SIGKILL) leaves of the document being made, and what
        // the next scan leaves of a killed one's: nothing.
        auto privateFiles = [&] {
            int n = 0;
            for (const auto& entry : std::filesystem::directory_iterator(data)) {
                const std::string name = entry.path().filename();
                EXPECT_EQ(name[0], '.') << "left by the stopped scan: " << name;
                n += name.find(".qdb.new-") != std::string::npos;
            }
            return n;
        };
        // A heeded stop removes the file being made; on a loaded machine the engine may make a
        // journal of it between the removal and the exit, which the next scan removes.
        if (signals[i % 3] != SIGKILL) leftByHeededStops += privateFiles();
        // One line at most (none when the stop came before the tool heeded signals).
        EXPECT_TRUE(
            err.empty() ||
            err ==
                "scan_site: the scan was stopped before its site document was whole; no document was made\n")
            << err;
        ASSERT_EQ(Wait(Start("next", {"--quiet", "--data", data, root})), 0) << Err("next");
        EXPECT_TRUE(FileExists(document)) << Out("next");
        std::filesystem::remove_all(data + "/127_0_0_1");
        std::filesystem::remove(document);
        EXPECT_EQ(privateFiles(), 0) << "not removed by the next scan";
    }
    EXPECT_EQ(IsDirectory(programData), programDataWas) << "the program's own Data folder was made";
    std::set<std::string> made;
    for (const auto& [name, bytes] : TreeOf(work.Path()))
        if (!workBefore.count(name) && name.rfind("data/", 0) != 0 &&
            name.find(".out") == std::string::npos && name.find(".err") == std::string::npos)
            made.insert(name);
    EXPECT_TRUE(made.empty()) << "made outside the named folder: " << *made.begin();
    std::printf("whole documents left: %d of 20; private files left by heeded stops: %d\n", whole,
                leftByHeededStops);
}

// A run refused before its scan starts makes no folder: neither the --data folder nor those
// missing above it, nor the program's own Data folder, nor a data source's output folder.
TEST_F(ScanToolTest, ARefusedRunMakesNoFolder) {
    ServeSite(3);
    const std::string programData = tool.substr(0, tool.rfind('/')) + "/Data";
    const bool programDataWas = IsDirectory(programData);
    const std::string empty = work.File("empty.qdb"), refused = work.File("refused");
    test::WriteFile(empty, "");
    const std::string sqlite = "Driver=" + SqliteDriverPath() + ";Database=" + work.File("source.db") + ";";
    const std::string data = refused + "/data";
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool needsDriver = false;
    } cases[] = {
        {"an empty document", {"--data", data, empty}},
        {"a missing document", {"--data", data, work.File("missing.qdb")}},
        {"an unsupported scheme", {"--data", data, "bob:x@127.0.0.1/"}},
        {"no server", {"--data", data, "http://127.0.0.1:1/"}},
        {"no ODBC driver", {"--data", data, "--odbc", "Driver=/nonexistent/driver.so;Database=x.db;", root}},
        {"a data source with no server", {"--data", data, "--odbc", sqlite, "http://127.0.0.1:1/"}, true},
        {"without --data", {"bob:x@127.0.0.1/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsDriver && SqliteDriverPath().empty()) continue;
        std::vector<std::string> args{"--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Wait(Start("refused", args)), 1) << Err("refused");
        EXPECT_FALSE(FileExists(refused)) << Err("refused");
        if (!programDataWas) {
            EXPECT_FALSE(IsDirectory(programData)) << "the program's own Data folder was made";
        }
    }
}

// A new scan into an SQLite data source that holds a previous scan, with nobody to agree to
// erase it, is refused, and the refusal changes no byte of the file and leaves nothing beside it.
TEST_F(ScanToolTest, ARefusedScanIntoAnSqliteDataSourceChangesNoByteOfIt) {
    ServeSite(3);
    const std::string file = work.File("source/site.db");
    ASSERT_TRUE(std::filesystem::create_directory(work.File("source")));
    const std::string connect = "Driver=" + SqliteDriverPath() + ";Database=" + file + ";";
    ASSERT_EQ(Wait(Start("first", {"--quiet", "--data", data, "--odbc", connect, root})), 0) << Err("first");
    const auto before = TreeOf(work.File("source"));
    ASSERT_EQ(before.size(), 1u);

    EXPECT_EQ(Wait(Start("refused", {"--quiet", "--data", data, "--odbc", connect, root})), 1)
        << Err("refused");
    EXPECT_NE(
        Err("refused").find("holds the rows of a previous scan; nobody was there to confirm erasing them"),
        std::string::npos)
        << Err("refused");
    EXPECT_TRUE(TreeOf(work.File("source")) == before) << "the refusal wrote into the data source";
}

}  // namespace
}  // namespace pernoly
