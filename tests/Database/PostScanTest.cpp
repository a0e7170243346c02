// Post-scan processing on real site databases of both engines: one fixture, one expected table
// of pages and key phrases.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Database/PostScan.h"
#include "Database/QDB.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBInfoUpdater.h"
#include "Database/QScanSite.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

int32_t MimeId(CQDBPostScan& db, const std::string& major, const std::string& minor) {
    int32_t id = 0;
    db.Query("SELECT Id FROM ZOL_MIME WHERE Major = ? AND Minor = ?", {major, minor},
             [&](const SqlRow& r) { id = std::stoi(*r[0]); });
    return id;
}

// A finished scan's rows and the user's rules, on the document's own schema. The key-phrase
// ids the rules create follow the high-water mark, so the marks are read again afterwards.
void LoadFixture(CQDB& site) {
    CQDBPostScan db(site);
    const int32_t html = MimeId(db, "text", "html"), gif = MimeId(db, "image", "gif");
    ASSERT_NE(html, 0);
    ASSERT_NE(gif, 0);
    struct Page {
        int id;
        const char* url;
        const char* title;
        int32_t mime, hidden;
    } pages[] = {
        {1, "http://h/", "Home", html, 0},
        {2, "http://h/a.html", "Secret", html, 0},
        {3, "http://h/b.html", "Old", html, 0},
        {4, "http://h/c.html", "old", html, 0},
        {5, "http://h/img.gif", nullptr, gif, 0},
        {6, "http://h/d.html", "Partial Secret Page", html, 0},
        {7, "http://h/hidden.html", "Visible", html, 0},
        {8, "http://h/prev.html", "Prev", html, 1},
    };
    for (const auto& p : pages) {
        db.Execute("INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id, ZOL_Canonical, ZOL_DirId) VALUES (?, ?, 0)",
                   {p.id, p.url});
        if (p.title)
            db.Execute(
                "INSERT INTO ZOL_URL_INFO (Id, MimeId, Title, UserTitle, Good, Warning, Bad, UserHidden, "
                "HasChildren) "
                "VALUES (?, ?, ?, 'stale', 1, 0, 0, ?, 1)",
                {p.id, p.mime, p.title, p.hidden});
        else
            db.Execute(
                "INSERT INTO ZOL_URL_INFO (Id, MimeId, Good, Warning, Bad, UserHidden, HasChildren) VALUES "
                "(?, ?, 1, 0, "
                "0, ?, 0)",
                {p.id, p.mime, p.hidden});
    }
    for (auto [from, to] : std::vector<std::pair<int, int>>{{1, 2}, {1, 2}, {1, 5}, {2, 5}, {3, 4}})
        db.Execute("INSERT INTO ZOL_REFERENCE_203 (ZOL_FromUrlId, ZOL_ToUrlId) VALUES (?, ?)", {from, to});
    const char* phrases[] = {"alpha", "beta", "gamma", "delta", "untouched"};
    for (int i = 0; i < 5; ++i)
        db.Execute("INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id, ZOL_Phrase, ZOL_Keyphrase_flag) VALUES (?, ?, 0)",
                   {i + 1, phrases[i]});
    struct Raw {
        int url, key, scan, meta;
    } raws[] = {{1, 1, 1, 0}, {1, 2, 0, 1}, {1, 3, 1, 0}, {2, 3, 0, 1}, {2, 4, 0, 0}};
    for (const auto& r : raws)
        db.Execute(
            "INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 (ZOL_UrlId, ZOL_KeyId, ZOL_FromScan, ZOL_FromMeta, "
            "ZOL_Keyphrase_flag) VALUES (?, ?, ?, ?, 0)",
            {r.url, r.key, r.scan, r.meta});
    // The user's rules, some written in another case than the rows they match.
    db.Execute("INSERT INTO ZOL_USER_TITLE_HIDE (TitleRE) VALUES ('SECRET')");
    db.Execute("INSERT INTO ZOL_USER_URL_HIDE (CanonicalRE) VALUES ('http://h/HIDDEN.html')");
    db.Execute("INSERT INTO ZOL_USER_TITLE_REPLACE (OldTitleRE, NewTitleRE) VALUES ('old', 'New')");
    db.Execute("INSERT INTO ZOL_USER_TITLE_SET (Canonical, Title) VALUES ('http://h/b.html', 'Mine')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_ADD (Canonical, Phrase) VALUES ('http://h/a.html', 'added')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_ADD (Canonical, Phrase) VALUES ('http://h/', '')");
    db.Execute(
        "INSERT INTO ZOL_USER_KEYPHRASE_ADD (Canonical, Phrase) VALUES ('http://h/none.html', 'ghost')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_REPLACE (OldPhrase, NewPhrase) VALUES ('beta', 'betamax')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_REPLACE (OldPhrase, NewPhrase) VALUES ('Alpha', 'ALPHA')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_REPLACE (OldPhrase, NewPhrase) VALUES ('missing', 'other')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_HIDE (Canonical, Phrase) VALUES (NULL, 'gamma')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_HIDE (Canonical, Phrase) VALUES ('http://h/a.html', 'DELTA')");
    ASSERT_TRUE(site.LoadHighWaterMarks());
}

std::string Text(const SqlRow& row) {
    std::string out;
    for (const auto& c : row) out += (c ? *c : std::string("NULL")) + "|";
    return out;
}

// Every row of the query, each as "column|column|" with NULL for none.
std::vector<std::string> Texts(CQDBPostScan& db, const std::string& sql) {
    std::vector<std::string> out;
    db.Query(sql, {}, [&](const SqlRow& r) { out.push_back(Text(r)); });
    return out;
}

void ExpectGoldenRows(CQDBPostScan& db) {
    EXPECT_EQ(Texts(db, ("SELECT Id, UserHidden, UserTitle, HasChildren FROM ZOL_URL_INFO ORDER BY Id")),
              (std::vector<std::string>{
                  "1|0|Home|1|",
                  "2|1|Secret|0|",
                  "3|0|Mine|1|",
                  "4|0|New|0|",
                  "5|0|NULL|0|",
                  "6|0|Partial Secret Page|0|",
                  "7|1|Visible|0|",
                  "8|0|Prev|0|",
              }));
    EXPECT_EQ(
        Texts(db, (
            "SELECT ZOL_Id, ZOL_Phrase, ZOL_Keyphrase_flag, ZOL_Origin_code FROM ZOL_KEYPHRASE_203 ORDER BY "
            "ZOL_Id")),
        (std::vector<std::string>{
            "1|ALPHA|0|2|",
            "3|gamma|1|3|",
            "4|delta|0|0|",
            "5|untouched|0|NULL|",
            "6|added|0|0|",
            "7|ghost|0|0|",
            "8|betamax|0|1|",
            "10|other|0|0|",
        }));
    EXPECT_EQ(Texts(db, (
                  "SELECT ZOL_UrlId, ZOL_KeyId, ZOL_Keyphrase_flag FROM ZOL_URL_KEYPHRASE_RAW_203 ORDER BY "
                  "ZOL_UrlId, ZOL_KeyId")),
              (std::vector<std::string>{"1|1|0|", "1|3|0|", "1|8|0|", "2|3|0|", "2|4|2|", "2|6|0|"}));
}

struct Progress {
    std::vector<std::string> texts;
    static void Callback(void* self, const std::string& text) {
        static_cast<Progress*>(self)->texts.push_back(text);
    }
};

// The scan's stop thread has stopped both servers before post-scan runs.
void StopServers(CQDB& db) {
    db.GetBaseServices()->InfoUpdater()->Stop(true);
    db.GetBaseServices()->IdServer()->Stop(true);
}

class PostScanTest : public test::OpenSiteTest {};

TEST_P(PostScanTest, GoldenRows) {
    test::ScriptedBoxes boxes;  // every failed statement shows one
    LoadFixture(Db());
    ASSERT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
    StopServers(Db());
    Progress progress;
    PostProcessScan(Db(), &Progress::Callback, &progress);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
    CQDBPostScan db(Db());
    ExpectGoldenRows(db);
    EXPECT_EQ(progress.texts,
              (std::vector<std::string>{"Preparing database", "Hiding unwanted URLs", "Adjusting URL Titles",
                                        "Adding user keywords", "Merging keywords - Completed"}));
    // The links to text pages: 1->2 twice and 3->4, counted as each dialect counts them.
    EXPECT_EQ(CPostScan(db).CountLinkingRows(), db.GetSyntax() == IPostScanDatabase::kAccess ? 3 : 2);

    // Run again, as after a rescan: the same rows (the rules apply once).
    PostProcessScan(Db(), nullptr, nullptr);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
    ExpectGoldenRows(db);
}

// The scan's counts as the id server would hand them over.
class SpelledPostScan : public CQDBPostScan {
public:
    SpelledPostScan(CQDB& db, std::vector<std::pair<int32_t, std::string>> spellings)
        : CQDBPostScan(db), m_spellings(std::move(spellings)) {}
    std::vector<std::pair<int32_t, std::string>> TakeMajoritySpellings() override { return std::move(m_spellings); }

private:
    std::vector<std::pair<int32_t, std::string>> m_spellings;
};

TEST_P(PostScanTest, PhrasesTakeTheMostUsedSpellingAndTheUsersOwnStaysAsTyped) {
    test::ScriptedBoxes boxes;
    StopServers(Db());
    CQDBPostScan plain(Db());
    const char* phrases[] = {"\xC3\xA9l\xC3\xA8ve", "apple", "gamma"};  // élève
    for (int i = 0; i < 3; ++i)
        plain.Execute("INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id, ZOL_Phrase, ZOL_Keyphrase_flag) VALUES (?, ?, 0)",
                      {i + 1, phrases[i]});
    // The user wrote Élève where the scan met élève; the rule names the row as the user saw it.
    plain.Execute("INSERT INTO ZOL_USER_KEYPHRASE_REPLACE (OldPhrase, NewPhrase) VALUES (?, ?)",
                  {std::string("\xC3\xA9l\xC3\xA8ve"), std::string("\xC3\x89l\xC3\xA8ve")});
    ASSERT_TRUE(Db().LoadHighWaterMarks());
    // Most of élève's occurrences were ÉLÈVE, apple's Apple; gamma's count names another row's
    // text, which the unique index would refuse.
    SpelledPostScan db(Db(), {{1, "\xC3\x89L\xC3\x88VE"}, {2, "Apple"}, {3, "APPLE"}});
    CPostScan(db).Run(nullptr, nullptr);
    EXPECT_EQ(boxes.Count(), 0u) << boxes.Texts()[0];
    EXPECT_EQ(Texts(db, "SELECT ZOL_Id, ZOL_Phrase FROM ZOL_KEYPHRASE_203 ORDER BY ZOL_Id"),
              (std::vector<std::string>{"1|\xC3\x89l\xC3\xA8ve|", "2|Apple|", "3|gamma|"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, PostScanTest, testing::Values(test::Engine::SQLite, test::Engine::PostgreSQL),
                         test::EngineName);

// On the document itself, after the scan's stop thread has stopped both servers: the user's
// phrases get their ids on the GUI connection, and nothing waits for the id server.
TEST(PostScanTest, DocumentWithStoppedServers) {
    test::TempDir dir;
    CQDB db;
    ASSERT_TRUE(db.Open(dir.File("site.qdb"), true));
    db.Execute(
        "INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id, ZOL_Canonical, ZOL_DirId) VALUES (1, 'http://h/', 0)");
    db.Execute(
        "INSERT INTO ZOL_URL_INFO (Id, MimeId, Title, Good, Warning, Bad, UserHidden, HasChildren) VALUES "
        "(1, 1, "
        "'Home', 1, 0, 0, 0, 0)");
    db.AddKeyPhraseAddition("http://h/", "harbour walk");
    db.AddHiddenKeyPhrase(nullptr, "harbour walk");
    CQDBBaseServices* services = db.GetBaseServices();
    services->InfoUpdater()->Stop(true);
    services->IdServer()->Stop(true);
    const int32_t mark = db.GetMaxKeyPhraseId();
    Progress progress;
    PostProcessScan(db, &Progress::Callback, &progress);
    EXPECT_EQ(progress.texts.back(), "Merging keywords - Completed");
    int created = -1;
    EXPECT_EQ(db.FindOrAddKeyPhrase("harbour walk", created), mark + 1);
    EXPECT_EQ(created, 0);
    int32_t id = mark + 1, flag = 0;
    auto set = db.Select("SELECT ZOL_Keyphrase_flag FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", "i", &id);
    ASSERT_FALSE(set->IsEOF());
    set->GetInt(1, flag);
    EXPECT_EQ(flag, 1);
    int32_t one = 1;
    set = db.Select("SELECT ZOL_KeyId FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_UrlId = ?", "i", &one);
    ASSERT_FALSE(set->IsEOF());
    set->GetInt(1, flag);
    EXPECT_EQ(flag, id);
}

}  // namespace
}  // namespace pernoly
