// A whole scan of the sample site, served by the HTTP test server, into a site database of
// each engine: start URLs queued, pages checked and parsed, key phrases extracted, rows written
// by the info updater, statistics saved, post-scan processing run; the rows read back through
// the data API.
#include <gtest/gtest.h>

#include <map>

#include "Database/QScanSetup.h"
#include "Database/QScanSite.h"
#include "platform/Notify.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;

class FinishTarget : public CNotifyTarget {
public:
    intptr_t OnMessage(uint32_t message, uintptr_t, intptr_t) override {
        if (message == WM_APP + 0) finished = true;
        return 0;
    }
    bool finished = false;
};

// The scan as the document runs it, up to and including post-scan processing.
void RunScan(CQDB& db, const std::vector<std::string>& urls) {
    ScanSetupDefaults defaults;
    std::map<std::string, std::string> credentials;
    std::string error;
    ASSERT_TRUE(StoreScanScope(db, urls, defaults, credentials, error)) << error;
    std::unique_ptr<CQScan> scan = CreateScan(db);
    scan->SetConnectOptions(ScanConnectOptions(defaults));
    scan->SetScanOptions(ScanScanOptions(defaults));
    FinishTarget target;
    ASSERT_TRUE(scan->Start(target.Handle(), false));
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return target.finished; }, 120000)) << "the scan did not end";
    db.SaveHighWaterMarks();
    PostProcessScan(db, nullptr, nullptr);
    scan.reset();
}

struct PageRow {
    bool present = false;
    int good = 0, warning = 0, bad = 0;
    std::string title, message, mimeMajor;
    int hasChildren = 0;
};

PageRow ReadPage(CQDB& db, const std::string& url) {
    PageRow row;
    auto set = db.Select(
        "SELECT ZOL_URL_INFO.Good, ZOL_URL_INFO.Warning, ZOL_URL_INFO.Bad, ZOL_URL_INFO.Title, ZOL_MESSAGE.ZolMessage, "
        "ZOL_MIME.Major, ZOL_URL_INFO.HasChildren FROM ZOL_URL_CANONICAL_203, ZOL_URL_INFO LEFT OUTER JOIN ZOL_MESSAGE ON "
        "ZOL_MESSAGE.Id = ZOL_URL_INFO.MessageId LEFT OUTER JOIN ZOL_MIME ON ZOL_MIME.Id = ZOL_URL_INFO.MimeId WHERE "
        "ZOL_URL_CANONICAL_203.ZOL_Canonical = ? AND ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id",
        "s", url.c_str());
    if (set->IsEOF()) return row;
    row.present = true;
    set->GetInt(1, row.good);
    set->GetInt(2, row.warning);
    set->GetInt(3, row.bad);
    set->GetString(4, row.title);
    set->GetString(5, row.message);
    set->GetString(6, row.mimeMajor);
    set->GetInt(7, row.hasChildren);
    return row;
}

// Whether a count query over two texts gives more than 0.
bool Counted(CQDB& db, const char* sql, const std::string& a, const std::string& b) {
    auto set = db.Select(sql, "ss", a.c_str(), b.c_str());
    int n = 0;
    return !set->IsEOF() && set->GetInt(1, n) && n > 0;
}

bool Linked(CQDB& db, const std::string& from, const std::string& to) {
    return Counted(db,
                   "SELECT count(*) FROM ZOL_REFERENCE_203, ZOL_URL_CANONICAL_203 f, ZOL_URL_CANONICAL_203 t WHERE "
                   "ZOL_REFERENCE_203.ZOL_FromUrlId = f.ZOL_Id AND ZOL_REFERENCE_203.ZOL_ToUrlId = t.ZOL_Id AND "
                   "f.ZOL_Canonical = ? AND t.ZOL_Canonical = ?",
                   from, to);
}

bool HasKeyPhrase(CQDB& db, const std::string& url, const std::string& phrase) {
    return Counted(db,
                   "SELECT count(*) FROM ZOL_URL_KEYPHRASE_RAW_203, ZOL_KEYPHRASE_203, ZOL_URL_CANONICAL_203 WHERE "
                   "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId = ZOL_KEYPHRASE_203.ZOL_Id AND "
                   "ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = ZOL_URL_CANONICAL_203.ZOL_Id AND "
                   "ZOL_URL_CANONICAL_203.ZOL_Canonical = ? AND ZOL_KEYPHRASE_203.ZOL_Phrase = ?",
                   url, phrase);
}

class ScanEndToEndTest : public test::OpenSiteTest {};

TEST_P(ScanEndToEndTest, SampleSite) {
    test::TempDir work;
    test::TestServer server;
    test::HttpServerOptions options;
    options.root = test::SourceDir() + "/resources/sample-site";
    options.scriptJson = test::ReadFile(test::SourceDir() + "/resources/sample-site.json");
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    RunScan(Db(), {root});

    struct Expect {
        const char* path;
        int good, warning, bad;
        const char* title;
        const char* message;  // "" for any
    };
    const Expect pages[] = {
        {"", 1, 0, 0, "Harbour Lights Sailing Club", "Ok"},
        {"about.html", 1, 0, 0, "About the Harbour Lights Sailing Club", "Ok"},
        {"frames.html", 1, 0, 0, "Club notice board", "Ok"},
        {"news.html", 1, 0, 0, "Club news", "Ok"},          // a frame
        {"calendar.html", 1, 0, 0, "Club calendar", "Ok"},  // a frame
        {"fr/index.html", 1, 0, 0, "Club de voile Harbour Lights", "Ok"},
        {"de/index.html", 1, 0, 0, "Segelclub Harbour Lights", "Ok"},
        {"docs/rules.txt", 1, 0, 0, "", "Ok"},
        {"old-page.html", 0, 1, 0, "", ""},  // a redirect
        {"missing.html", 0, 0, 1, "", "404: Not Found"},
        {"private/members.html", 0, 0, 1, "", "401: Unauthorized"},
    };
    for (const auto& e : pages) {
        SCOPED_TRACE(e.path);
        PageRow row = ReadPage(Db(), root + e.path);
        ASSERT_TRUE(row.present);
        EXPECT_EQ(row.good, e.good);
        EXPECT_EQ(row.warning, e.warning);
        EXPECT_EQ(row.bad, e.bad);
        EXPECT_EQ(row.title, e.title);
        if (*e.message) {
            EXPECT_EQ(row.message, e.message);
        }
    }
    EXPECT_EQ(ReadPage(Db(), root + "docs/rules.txt").mimeMajor, "text");
    EXPECT_EQ(ReadPage(Db(), root).hasChildren, 1);
    // Recorded as links, never checked: images, a mailto and another site.
    for (const char* target : {"img/logo.gif", "img/water.gif"}) {
        EXPECT_TRUE(Linked(Db(), root, root + target)) << target;
        EXPECT_FALSE(ReadPage(Db(), root + target).present) << target;
    }
    EXPECT_TRUE(Linked(Db(), root, "mailto:secretary@example.org"));
    EXPECT_TRUE(Linked(Db(), root, "http://www.example.com/weather"));
    EXPECT_FALSE(ReadPage(Db(), "http://www.example.com/weather").present);
    EXPECT_TRUE(Linked(Db(), root + "frames.html", root + "news.html"));

    // Key phrases of the English, French and German pages.
    EXPECT_TRUE(HasKeyPhrase(Db(), root, "sailing lessons"));
    EXPECT_TRUE(HasKeyPhrase(Db(), root + "fr/index.html", "club de voile"));
    EXPECT_TRUE(HasKeyPhrase(Db(), root + "de/index.html", "Segelclub"));

    // The statistics of a completed scan, and the start URL joined to its page.
    EXPECT_EQ(Db().GetParameter("Statistics", "NumUrlsFound", ""), "13");
    EXPECT_EQ(Db().GetParameter("Statistics", "NumUrlsScanned", ""), "13");
    EXPECT_EQ(Db().GetParameter("Statistics", "NumUrlsBad", ""), "2");
    EXPECT_EQ(Db().GetParameter("Statistics", "UserHalt", ""), "1");
    EXPECT_EQ(Db().GetLastScanDuration().substr(0, 7), "0 days,");
    auto titles = Db().GetStartUrlTitles();
    ASSERT_FALSE(titles->IsEOF());
    std::string title;
    titles->GetString(3, title);
    EXPECT_EQ(title, "Harbour Lights Sailing Club");
    EXPECT_EQ(Db().CountBadUrls(), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, ScanEndToEndTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
