#include "generators/KeywordRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "generators/KeywordQueries.h"
#include "platform/Unicode.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/KeywordFixture.h"

namespace pernoly {
namespace {

using test::AddKeywordPage;
using test::AddLink;
using test::AddPhrase;
using test::Engine;
using Ids = std::vector<std::pair<int32_t, int32_t>>;

// The indexes' link orders as one ORDER BY over the joined link rows gives them: what the rows
// sorted here must equal on each engine, its own collation deciding, once the phrases are put
// in alphabetical order.
constexpr const char* kJoined =
    " FROM ZOL_KEYPHRASE_203 k, ZOL_URL_KEYPHRASE_RAW_203 r, ZOL_URL_INFO u, ZOL_MIME m WHERE k.ZOL_Id = "
    "r.ZOL_KeyId AND r.ZOL_UrlId = u.Id AND u.MimeId = m.Id AND m.Major = 'text' AND u.UserHidden = 0 AND NOT "
    "r.ZOL_Keyphrase_flag = 2 AND NOT k.ZOL_Keyphrase_flag = 1";
const std::string kHtmlOrder =
    "SELECT k.ZOL_Id, u.Id FROM ZOL_KEYPHRASE_203 k, ZOL_URL_KEYPHRASE_RAW_203 r, ZOL_URL_INFO u, "
    "ZOL_URL_CANONICAL_203 c, ZOL_MIME m WHERE k.ZOL_Id = r.ZOL_KeyId AND r.ZOL_UrlId = u.Id AND u.Id = c.ZOL_Id AND "
    "u.MimeId = m.Id AND m.Major = 'text' AND u.UserHidden = 0 AND NOT r.ZOL_Keyphrase_flag = 2 AND NOT "
    "k.ZOL_Keyphrase_flag = 1 ORDER BY k.ZOL_Phrase, k.ZOL_Id, u.UserTitle NULLS FIRST, c.ZOL_Canonical";
const std::string kJavaOrder = std::string("SELECT k.ZOL_Id, u.Id") + kJoined +
                               " ORDER BY k.ZOL_Phrase, k.ZOL_Id, u.UserTitle NULLS FIRST, u.Id";
// One row per link of a visible text page with a canonical URL, phrase or none.
constexpr const char* kRecordOrder =
    "SELECT u.Id, 0 FROM ZOL_URL_KEYPHRASE_RAW_203 r, ZOL_URL_INFO u, ZOL_URL_CANONICAL_203 c, ZOL_MIME m WHERE "
    "r.ZOL_UrlId = u.Id AND u.Id = c.ZOL_Id AND u.MimeId = m.Id AND m.Major = 'text' AND u.UserHidden = 0 AND NOT "
    "r.ZOL_Keyphrase_flag = 2 ORDER BY c.ZOL_Canonical, u.Id";

// Titles that tie under case folding on pages whose id order and URL order disagree, NULL and
// empty titles, accented titles and phrases (equal to their upper case on one engine only), a
// hidden page, an image, a removed link, a phrase hidden everywhere, a phrase nothing links and
// a page without a canonical URL.
class KeywordRowsOrderTest : public test::OpenSiteTest {
protected:
    void SetUp() override {
        OpenSiteTest::SetUp();
        CQDB& db = Db();
        const test::KeywordPage pages[] = {
            {.id = 1, .url = "http://x/z", .userTitle = "guide"},
            {.id = 2, .url = "http://x/a", .userTitle = "Guide"},
            {.id = 3, .url = "http://x/m", .userTitle = "GUIDE"},
            {.id = 4, .url = "http://x/b", .userTitle = nullptr},
            {.id = 5, .url = "http://x/y", .userTitle = nullptr},
            {.id = 6, .url = "http://x/c", .userTitle = ""},
            {.id = 7, .url = "http://x/d", .userTitle = "\xC3\x89t\xC3\xA9"},  // Été
            {.id = 8, .url = "http://x/D2", .userTitle = "\xC3\xA9t\xC3\xA9"},  // été
            {.id = 9, .url = "http://x/e", .userTitle = "apple"},
            {.id = 10, .url = "http://x/0", .userTitle = "Zeta"},
            {.id = 11, .url = "http://x/hidden", .userTitle = "a", .hidden = 1},
            {.id = 12, .url = "http://x/i.gif", .userTitle = "a", .mime = test::kMimeGif},
            {.id = 13, .url = "http://x/nocanon", .userTitle = "a"},
        };
        for (const auto& p : pages) ASSERT_TRUE(AddKeywordPage(db, p)) << p.url;
        ASSERT_TRUE(db.Execute("DELETE FROM ZOL_URL_CANONICAL_203 WHERE ZOL_Id = 13"));
        const std::pair<int, const char*> phrases[] = {
            {20, "beta"}, {21, "Alpha"}, {22, "\xC3\xA9" "cole"}, {23, "alphabet"}, {24, "Zed"},
            {25, "\xC3\x89" "COLE2"}, {26, "only without canonical"}, {27, "unlinked"}};
        for (const auto& [id, text] : phrases) ASSERT_TRUE(AddPhrase(db, id, text));
        ASSERT_TRUE(AddPhrase(db, 28, "hidden everywhere", 1));
        for (int page = 1; page <= 13; ++page)
            for (int phrase : {20, 21, 22, 23, 24, 25, 28})
                if ((page + phrase) % 4 != 0) {
                    ASSERT_TRUE(AddLink(db, page, phrase, page % 2, 1, page == 9 ? 2 : 0));
                }
        ASSERT_TRUE(AddLink(db, 13, 26, 1, 1));
        ASSERT_TRUE(AddLink(db, 3, 99, 1, 1));  // a phrase row that is gone: still a URL record
    }

    Ids Expected(const std::string& sql) {
        Ids ids;
        for (auto set = Db().Select(sql.c_str()); !set->IsEOF(); set->MoveNext()) {
            int32_t a = 0, b = 0;
            set->GetInt(1, a);
            set->GetInt(2, b);
            ids.push_back({a, b});
        }
        return ids;
    }
    // The joined rows with their phrases in alphabetical order: the rows keep their order
    // within a phrase.
    Ids Alphabetical(Ids ids) {
        std::map<int32_t, std::string> key;
        for (auto set = Db().Select("SELECT ZOL_Id, ZOL_Phrase FROM ZOL_KEYPHRASE_203"); !set->IsEOF(); set->MoveNext()) {
            int32_t id = 0;
            std::string phrase;
            set->GetInt(1, id);
            set->GetString(2, phrase);
            key[id] = CollationKey(phrase);
        }
        std::stable_sort(ids.begin(), ids.end(), [&](const auto& a, const auto& b) { return key[a.first] < key[b.first]; });
        return ids;
    }
    bool Load(CKeywordRows& rows, bool directFile = true) {
        return rows.Load(Db(), 7, [](bool failed, const char*) { return failed; }, directFile);
    }
    static Ids Links(const CKeywordRows& rows, bool withoutCanonical) {
        Ids ids;
        for (const KeywordPhrase& phrase : rows.Phrases())
            for (uint32_t at : phrase.pages)
                if (withoutCanonical || rows.Pages()[at].canonical) ids.push_back({phrase.id, rows.Pages()[at].id});
        return ids;
    }
};

TEST_P(KeywordRowsOrderTest, SortedLinksFollowTheOrderOfTheJoinedRows) {
    // A document file is read directly or, where that cannot open, through its driver.
    for (bool directFile : {true, false}) {
        CKeywordRows rows;
        ASSERT_TRUE(Load(rows, directFile));
        rows.SortLinks(false);
        EXPECT_EQ(Links(rows, false), Alphabetical(Expected(kHtmlOrder))) << directFile;
        rows.SortLinks(true);
        EXPECT_EQ(Links(rows, true), Alphabetical(Expected(kJavaOrder))) << directFile;
        Ids records;
        for (const KeywordPage& page : rows.Pages())
            if (page.canonical) records.insert(records.end(), page.links, {page.id, 0});
        EXPECT_EQ(records, Expected(kRecordOrder)) << directFile;
    }
}

TEST_P(KeywordRowsOrderTest, OnlyVisibleTextPagesAndLinkedShownPhrasesAreRead) {
    CKeywordRows rows;
    ASSERT_TRUE(Load(rows));
    std::vector<int32_t> pages, phrases;
    for (const KeywordPage& page : rows.Pages()) pages.push_back(page.id);
    for (const KeywordPhrase& phrase : rows.Phrases()) phrases.push_back(phrase.id);
    EXPECT_EQ(pages.size(), 11u);
    EXPECT_EQ(pages.front(), 13) << "the page without a canonical URL comes first";
    EXPECT_EQ(std::count(phrases.begin(), phrases.end(), 26), 1) << "linked from a page without a canonical URL";
    for (int32_t gone : {27, 28}) EXPECT_EQ(std::count(phrases.begin(), phrases.end(), gone), 0) << gone;
}

TEST_P(KeywordRowsOrderTest, AFailedQueryIsReportedAndLeavesNothing) {
    ASSERT_TRUE(Db().Execute("DROP TABLE ZOL_URL_KEYPHRASE_RAW_203"));
    for (bool directFile : {true, false}) {
        CKeywordRows rows;
        test::ScriptedBoxes boxes;
        int reported = 0;
        EXPECT_FALSE(rows.Load(Db(), 7, [&](bool failed, const char*) { return failed && ++reported; }, directFile));
        EXPECT_EQ(reported, 1) << directFile;
        EXPECT_TRUE(rows.Pages().empty());
        EXPECT_TRUE(rows.Phrases().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, KeywordRowsOrderTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
