// A whole scan of the sample site, served by the HTTP test server, into a site database of
// each engine: start URLs queued, pages checked and parsed, key phrases extracted, rows written
// by the info updater, statistics saved, post-scan processing run; the rows read back through
// the data API.
#include <gtest/gtest.h>

#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Counted;
using test::Engine;
using test::Linked;
using test::PageRow;
using test::ReadPage;
using test::RunScan;

bool HasKeyPhrase(CQDB& db, const std::string& url, const std::string& phrase) {
    return Counted(db,
                   "SELECT count(*) FROM ZOL_URL_KEYPHRASE_RAW_203, ZOL_KEYPHRASE_203, ZOL_URL_CANONICAL_203 WHERE "
                   "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId = ZOL_KEYPHRASE_203.ZOL_Id AND "
                   "ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = ZOL_URL_CANONICAL_203.ZOL_Id AND "
                   "ZOL_URL_CANONICAL_203.ZOL_Canonical = ? AND ZOL_KEYPHRASE_203.ZOL_Phrase = ?",
                   url, phrase);
}

int32_t PhraseFlag(CQDB& db, const std::string& phrase) {
    auto set = db.Select("SELECT ZOL_Keyphrase_flag FROM ZOL_KEYPHRASE_203 WHERE ZOL_Phrase = ?", "s", phrase.c_str());
    int32_t flag = -1;
    if (!set->IsEOF()) set->GetInt(1, flag);
    return flag;
}

int32_t PageLinkFlag(CQDB& db, const std::string& url, const std::string& phrase) {
    auto set = db.Select(
        "SELECT ZOL_URL_KEYPHRASE_RAW_203.ZOL_Keyphrase_flag FROM ZOL_URL_KEYPHRASE_RAW_203, ZOL_KEYPHRASE_203, "
        "ZOL_URL_CANONICAL_203 WHERE ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId = ZOL_KEYPHRASE_203.ZOL_Id AND "
        "ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = ZOL_URL_CANONICAL_203.ZOL_Id AND ZOL_URL_CANONICAL_203.ZOL_Canonical = ? "
        "AND ZOL_KEYPHRASE_203.ZOL_Phrase = ?",
        "ss", url.c_str(), phrase.c_str());
    int32_t flag = -1;
    if (!set->IsEOF()) set->GetInt(1, flag);
    return flag;
}

class ScanEndToEndTest : public test::OpenSiteTest {
protected:
    void SetUp() override {
        test::OpenSiteTest::SetUp();
        root = test::ServeSampleSite(server, work);
        ASSERT_FALSE(root.empty());
    }
    test::TempDir work;
    test::TestServer server;
    std::string root;
};

TEST_P(ScanEndToEndTest, SampleSite) {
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
    // The image and the page background are checked as links of the site, not read.
    for (const char* target : {"img/logo.gif", "img/water.gif"}) {
        EXPECT_TRUE(Linked(Db(), root, root + target)) << target;
        const PageRow image = ReadPage(Db(), root + target);
        EXPECT_EQ(image.good, 1) << target;
        EXPECT_EQ(image.mimeMajor, "image") << target;
    }
    // Recorded as links, never checked: a mailto and another site.
    EXPECT_TRUE(Linked(Db(), root, "mailto:secretary@example.org"));
    EXPECT_TRUE(Linked(Db(), root, "http://www.example.com/weather"));
    EXPECT_FALSE(ReadPage(Db(), "http://www.example.com/weather").present);
    EXPECT_TRUE(Linked(Db(), root + "frames.html", root + "news.html"));

    // Key phrases of the English, French and German pages.
    EXPECT_TRUE(HasKeyPhrase(Db(), root, "sailing lessons"));
    EXPECT_TRUE(HasKeyPhrase(Db(), root + "fr/index.html", "club de voile"));
    EXPECT_TRUE(HasKeyPhrase(Db(), root + "de/index.html", "Segelclub"));

    // The statistics of a completed scan, and the start URL joined to its page.
    // 13 pages and the two images.
    EXPECT_EQ(Db().GetParameter("Statistics", "NumUrlsFound", ""), "15");
    EXPECT_EQ(Db().GetParameter("Statistics", "NumUrlsScanned", ""), "15");
    EXPECT_EQ(Db().GetParameter("Statistics", "NumUrlsBad", ""), "2");
    EXPECT_EQ(Db().GetParameter("Statistics", "UserHalt", ""), "1");
    EXPECT_EQ(Db().GetLastScanDuration().substr(0, 7), "0 days,");
    auto titles = Db().GetStartUrlTitles();
    ASSERT_FALSE(titles->IsEOF());
    std::string title;
    titles->GetString(3, title);
    EXPECT_EQ(title, "Harbour Lights Sailing Club");
    EXPECT_EQ(Db().CountBadUrls(), 2);
    // The bad URLs by URL, each with its status and a page that links to it.
    std::vector<std::string> bad;
    for (auto set = Db().GetBadUrls(); !set->IsEOF(); set->MoveNext()) {
        std::string url, message, from;
        set->GetString(1, url);
        set->GetString(2, message);
        set->GetString(3, from);
        bad.push_back(url + " | " + message + " | " + from);
    }
    EXPECT_EQ(bad, (std::vector<std::string>{root + "missing.html | 404: Not Found | " + root,
                                             root + "private/members.html | 401: Unauthorized | " + root}));
}

// The index editor's changes live in the scan tables, which a rescan empties; its recorded
// rules bring them back.
TEST_P(ScanEndToEndTest, UserEditsSurviveRescan) {
    RunScan(Db(), {root});
    ASSERT_TRUE(HasKeyPhrase(Db(), root, "racing rules"));
    ASSERT_TRUE(HasKeyPhrase(Db(), root, "summer regatta"));
    const std::string about = root + "about.html", lessons = root + "lessons.html";
    Db().AddHiddenKeyPhrase(nullptr, "regatta");
    Db().AddHiddenKeyPhrase(&root, "sailing club");
    Db().AddKeyPhraseReplacement("racing rules", "race rules");
    Db().AddKeyPhraseReplacement("summer regatta", "sailing lessons");
    Db().AddKeyPhraseAddition(about, "boat park");
    Db().AddUserTitle(lessons, "Learn to sail");

    Db().ClearPreviousScan();
    RunScan(Db(), {});
    EXPECT_EQ(PhraseFlag(Db(), "regatta"), 1);
    EXPECT_EQ(PageLinkFlag(Db(), root, "sailing club"), 2);
    EXPECT_TRUE(HasKeyPhrase(Db(), root, "race rules"));
    EXPECT_EQ(Db().FindKeyPhrase("racing rules"), -1);
    EXPECT_EQ(Db().FindKeyPhrase("summer regatta"), -1);
    EXPECT_TRUE(HasKeyPhrase(Db(), root, "sailing lessons"));
    EXPECT_TRUE(HasKeyPhrase(Db(), about, "boat park"));
    EXPECT_EQ(ReadPage(Db(), lessons).userTitle, "Learn to sail");
    EXPECT_EQ(Db().GetParameter("Statistics", "NumUrlsScanned", ""), "15");
}

INSTANTIATE_TEST_SUITE_P(Engines, ScanEndToEndTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
