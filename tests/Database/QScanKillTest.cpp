// A scan killed with SIGKILL in mid-crawl: the document opens again, every page the info updater
// committed has all its rows, every id a committed row refers to has its own row, and no more
// pages are lost than the updater may hold uncommitted.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <regex>
#include <set>
#include <string>

#include "Database/QDB.h"
#include "Database/QDBInfoUpdater.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

std::string ScanToolPath() {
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

TEST(QScanKillTest, DocumentSurvivesKillDuringScan) {
    const std::string tool = ScanToolPath();
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "scan_site is not built: " << tool;
    test::SiteDatabase folder(test::Engine::SQLite);  // the program folder with database.ini
    test::TempDir work;
    const std::string site = work.File("site"), data = work.File("data");
    ASSERT_EQ(std::system(
                  ("/usr/bin/python3 " + test::SourceDir() + "/bench/gen_site.py " + site + " 1500").c_str()),
              0);
    test::TestServer server;
    test::HttpServerOptions options;
    options.root = site;
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";

    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        execl(tool.c_str(), tool.c_str(), "--data", data.c_str(), root.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // Kill once a few hundred pages are in, while the workers and both servers are busy.
    FILE* progress = fdopen(out[0], "r");
    char line[512];
    int checked = 0;
    while (checked < 300 && fgets(line, sizeof line, progress)) std::sscanf(line, "checked %d", &checked);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    fclose(progress);
    ASSERT_GE(checked, 300) << "the scan ended before it could be killed";
    ASSERT_TRUE(WIFSIGNALED(status));

    CQDB db;
    ASSERT_TRUE(db.Open(data + "/0.qdb", false));
    auto check = db.Select("PRAGMA integrity_check");
    std::string verdict;
    ASSERT_FALSE(check->IsEOF());
    check->GetString(1, verdict);
    EXPECT_EQ(verdict, "ok");
    check.reset();

    int pages = 0, incomplete = 0;
    for (auto set = db.Select(
             "SELECT ZOL_URL_INFO.Id, ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_URL_INFO.Title FROM "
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
        for (auto refs =
                 db.Select("SELECT t.ZOL_Canonical FROM ZOL_REFERENCE_203, ZOL_URL_CANONICAL_203 t WHERE "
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
    EXPECT_GE(pages, 250);
    // Pages are committed in groups: a committed page has all its rows.
    EXPECT_EQ(incomplete, 0);
    // What was handed over and not yet committed is lost, no more.
    EXPECT_GE(db.CountRows("ZOL_URL_INFO"),
              checked - static_cast<int>(CQDBInfoUpdater::kQueueLimit + CQDBInfoUpdater::kGroupLimit));
    // No committed row refers to an id whose own row is missing.
    EXPECT_EQ(
        db.CountRows("ZOL_REFERENCE_203", "ZOL_ToUrlId NOT IN (SELECT ZOL_Id FROM ZOL_URL_CANONICAL_203)"),
        0);
    EXPECT_EQ(db.CountRows("ZOL_URL_INFO", "Id NOT IN (SELECT ZOL_Id FROM ZOL_URL_CANONICAL_203)"), 0);
    EXPECT_EQ(
        db.CountRows("ZOL_URL_KEYPHRASE_RAW_203", "ZOL_KeyId NOT IN (SELECT ZOL_Id FROM ZOL_KEYPHRASE_203)"),
        0);
    // The document takes a new scan's writes again.
    EXPECT_TRUE(db.AddStartUrl(root));
}

}  // namespace
}  // namespace pernoly
