// The substitution dialog's changes on real site databases of both engines: written at once,
// recorded, and applied again after a rescan of the served site and post-scan processing.
#include <gtest/gtest.h>

#include <filesystem>

#include "Database/QDB.h"
#include "settings/Substitution.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::ReadPage;
using test::RunScan;

int LinkCount(CQDB& db, const std::string& phrase) {
    auto set = db.Select(
        "SELECT COUNT(*) FROM ZOL_URL_KEYPHRASE_RAW_203, ZOL_KEYPHRASE_203 WHERE ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId = "
        "ZOL_KEYPHRASE_203.ZOL_Id AND ZOL_KEYPHRASE_203.ZOL_Phrase = ?",
        "s", phrase.c_str());
    // A COUNT query yields one row even when nothing matches, so an unknown phrase gives 0; -1
    // stays only when no row came back at all.
    int32_t n = -1;
    if (!set->IsEOF()) set->GetInt(1, n);
    return n;
}

// Reads the phrase by its id, not by its text, so that the letter case actually stored can be
// compared. An id without a row gives an empty string.
std::string StoredPhrase(CQDB& db, int32_t id) {
    std::string text;
    if (auto set = db.Select("SELECT ZOL_Phrase FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", "i", &id); !set->IsEOF())
        set->GetString(1, text);
    return text;
}

int32_t PhraseFlag(CQDB& db, const std::string& phrase) {
    auto set = db.Select("SELECT ZOL_Keyphrase_flag FROM ZOL_KEYPHRASE_203 WHERE ZOL_Phrase = ?", "s", phrase.c_str());
    int32_t flag = -1;
    if (!set->IsEOF()) set->GetInt(1, flag);
    return flag;
}

// The join finds the page by its canonical address. A page that is not stored gives -1, which
// fails a check for 0 as well as one for 1.
int Hidden(CQDB& db, const std::string& url) {
    auto set = db.Select(
        "SELECT ZOL_URL_INFO.UserHidden FROM ZOL_URL_INFO, ZOL_URL_CANONICAL_203 WHERE ZOL_URL_INFO.Id = "
        "ZOL_URL_CANONICAL_203.ZOL_Id AND ZOL_URL_CANONICAL_203.ZOL_Canonical = ?",
        "s", url.c_str());
    int32_t hidden = -1;
    if (!set->IsEOF()) set->GetInt(1, hidden);
    return hidden;
}

// Rows of a rule table as "a|b" texts.
std::vector<std::string> RuleRows(std::unique_ptr<CQSet> set) {
    std::vector<std::string> rows;
    for (; !set->IsEOF(); set->MoveNext()) {
        std::string row;
        for (int c = 1; c <= set->GetColumnCount(); ++c) {
            std::string v;
            set->GetString(c, v);
            // The separator goes before each column but the first, so an empty first column still
            // shows: "" and "sailing lessons" become "|sailing lessons".
            row += (c > 1 ? "|" : "") + v;
        }
        rows.push_back(row);
    }
    // Sorted because the tests compare with fixed lists and must not depend on the order in which
    // either engine returns rows.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Each test starts with a freshly scanned site whose pages come from a local server. The server
// keeps running through the test body, which is what lets a test clear the scan and run it again.
class SubstitutionTest : public test::OpenSiteTest {
protected:
    void SetUp() override {
        test::OpenSiteTest::SetUp();
        // The sample site, with pages whose titles are missing, empty, literally the placeholder
        // and shared by two pages.
        std::filesystem::copy(test::SourceDir() + "/resources/sample-site", site_.Path(),
                              std::filesystem::copy_options::recursive);
        // These links lead the scan from titles.html, its second start address, to the five title
        // pages written below.
        test::WriteFile(site_.File("titles.html"),
                        "<html><head><title>Title fixtures</title></head><body><a href=\"untitled.html\">u</a> "
                        "<a href=\"empty.html\">e</a> <a href=\"literal.html\">l</a> <a href=\"old1.html\">1</a> "
                        "<a href=\"old2.html\">2</a></body></html>");
        test::WriteFile(site_.File("untitled.html"), "<html><body>No title at all.</body></html>");
        test::WriteFile(site_.File("empty.html"), "<html><head><title></title></head><body>Empty.</body></html>");
        test::WriteFile(site_.File("literal.html"),
                        "<html><head><title>(no title)</title></head><body>Literal.</body></html>");
        // Two pages share one title, so a single title rule has to deal with both: old1.html takes
        // the new title while old2.html keeps the user's own.
        for (const char* page : {"old1.html", "old2.html"})
            test::WriteFile(site_.File(page), "<html><head><title>Old page</title></head><body>Old.</body></html>");
        test::HttpServerOptions options;
        options.root = site_.Path();
        ASSERT_TRUE(test::StartHttpServer(server, options, work));
        // The port is known only once the server runs, so no page address can be built before this
        // point.
        root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
        // A page with a title of the user's own keeps it through a title replacement.
        Db().AddUserTitle(root + "old2.html", "Mine");
        // The user's title was stored before its page had ever been scanned; the check below makes
        // sure the scan did not drop it.
        RunScan(Db(), {root, root + "titles.html"});
        ASSERT_EQ(ReadPage(Db(), root + "old2.html").userTitle, "Mine");
        // The phrases must have links to begin with, otherwise the later comparisons of link
        // counts could hold as 0 equal to 0 and prove nothing.
        ASSERT_GT(LinkCount(Db(), "racing rules"), 0);
        ASSERT_GT(LinkCount(Db(), "summer regatta"), 0);
        ASSERT_GT(LinkCount(Db(), "sailing club"), 0);
    }
    // Members are destroyed in reverse order, so the server goes before the folders it works with.
    test::TempDir work, site_;
    test::TestServer server;
    std::string root;
};

TEST_P(SubstitutionTest, ListsReadOnceWithOnePlaceholderRow) {
    CSubstitution dialog(&Db());
    // Creating the dialog reads no list; the first call of Rows for a kind does.
    EXPECT_FALSE(dialog.Loaded(CSubstitution::kTitles));
    const auto& titles = dialog.Rows(CSubstitution::kTitles);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles[0].current, kNoTitle);
    // Pages with a missing, an empty and a literal "(no title)" title all fold into the one
    // placeholder row, and no row with empty text remains beside it.
    EXPECT_EQ(std::count_if(titles.begin(), titles.end(), [](const auto& r) { return r.current == kNoTitle; }), 1);
    EXPECT_EQ(std::count_if(titles.begin(), titles.end(), [](const auto& r) { return r.current.empty(); }), 0);
    const auto& keywords = dialog.Rows(CSubstitution::kKeywords);
    EXPECT_TRUE(std::any_of(keywords.begin(), keywords.end(), [](const auto& r) { return r.current == "racing rules"; }));
}

TEST_P(SubstitutionTest, ReplaceAndDeleteMessagesAndNoOps) {
    CSubstitution dialog(&Db());
    dialog.Rows(CSubstitution::kTitles);
    // Trimming turns " x " into "x", which equals the new text, so the call ends without a message
    // although no title "x" exists. The comparison therefore comes before the lookup. The
    // arguments are passed by reference, and the caller gets the trimmed text back.
    std::string replace = " x ", with = "x";
    EXPECT_EQ(dialog.Replace(CSubstitution::kTitles, replace, with), "");  // equal once trimmed
    EXPECT_EQ(replace, "x");
    replace = "x";
    with = "y";
    EXPECT_EQ(dialog.Replace(CSubstitution::kTitles, replace, with), "Cannot find Title \"x\".");
    EXPECT_EQ(replace, "x");  // kept for the user to correct
    dialog.Rows(CSubstitution::kKeywords);
    replace = "no such phrase";
    EXPECT_EQ(dialog.Replace(CSubstitution::kKeywords, replace, with), "Cannot find Keyword \"no such phrase\".");
    // Row -1 stands for no selection. The message names the kind of list, so both kinds are tried.
    EXPECT_EQ(dialog.Delete(CSubstitution::kKeywords, -1, replace, with), "Please select a keyword to delete.");
    EXPECT_EQ(dialog.Delete(CSubstitution::kTitles, -1, replace, with), "Please select a title to delete.");
    // Neither the no-op nor the failed replacement may leave a title rule behind, since a recorded
    // rule would be applied again after later scans.
    EXPECT_TRUE(RuleRows(Db().GetTitleReplacements()).empty());
}

// Makes one change of each sort, checks the database, then clears the scan, scans again and
// repeats the same checks. The expected counts have to be taken before the first change, because a
// rename or merge removes the phrases they are counted from.
TEST_P(SubstitutionTest, ChangesAtOnceAndAfterRescan) {
    CSubstitution dialog(&Db());
    // A reference, not a copy: the checks further down look through it for the changes that
    // Replace makes to the dialog's rows.
    const auto& keywords = dialog.Rows(CSubstitution::kKeywords);
    const int racing = LinkCount(Db(), "racing rules");
    // A merge leaves one link per page of either phrase.
    int32_t merged = 0;
    // DISTINCT counts a page that has both phrases once. With 3 pages for one phrase, 4 for the
    // other and 2 of them shared, the merged phrase must end with 5 links, not 7.
    if (auto set = Db().Select("SELECT COUNT(DISTINCT ZOL_UrlId) FROM ZOL_URL_KEYPHRASE_RAW_203, ZOL_KEYPHRASE_203 WHERE "
                               "ZOL_KeyId = ZOL_Id AND ZOL_Phrase IN ('summer regatta', 'sailing club')");
        !set->IsEOF())
        set->GetInt(1, merged);
    const int32_t regattaId = Db().FindKeyPhrase("regatta");
    const int regattaLinks = LinkCount(Db(), "regatta");
    ASSERT_GT(regattaId, 0);
    // Replace takes its texts by reference and empties both on success, so the literals are copied
    // into strings first.
    auto replaceKeyword = [&](const char* from, const char* to) {
        std::string r = from, w = to;
        EXPECT_EQ(dialog.Replace(CSubstitution::kKeywords, r, w), "") << from;
        EXPECT_TRUE(r.empty() && w.empty());
    };
    replaceKeyword("racing rules", "race rules");       // rename
    replaceKeyword("summer regatta", "sailing club");   // merge into an existing phrase
    replaceKeyword("regatta", "Regatta");               // letter case only: a rename
    // The row keeps the old phrase as its current text and shows the new one beside it, even when
    // only the letter case differs.
    EXPECT_TRUE(std::any_of(keywords.begin(), keywords.end(),
                            [](const auto& r) { return r.current == "regatta" && r.substitution == "Regatta"; }));
    // Delete takes a row index, so the phrase is looked up in the list as it stands after the
    // replacements.
    int lessons = -1;
    for (size_t i = 0; i < keywords.size(); ++i)
        if (keywords[i].current == "sailing lessons") lessons = static_cast<int>(i);
    ASSERT_GE(lessons, 0);
    std::string r, w;
    EXPECT_EQ(dialog.Delete(CSubstitution::kKeywords, lessons, r, w), "");

    auto titles = [&](const char* from, const char* to) {
        std::string a = from, b = to;
        EXPECT_EQ(dialog.Replace(CSubstitution::kTitles, a, b), "") << from;
    };
    const auto& titleRows = dialog.Rows(CSubstitution::kTitles);
    titles("Old page", "New page");
    titles("Club news", "Latest news");
    int noTitle = -1, board = -1;
    for (size_t i = 0; i < titleRows.size(); ++i) {
        if (titleRows[i].current == kNoTitle) noTitle = static_cast<int>(i);
    }
    ASSERT_EQ(noTitle, 0);
    EXPECT_EQ(dialog.Delete(CSubstitution::kTitles, noTitle, r, w), "");
    // Searched only after the placeholder row was deleted, so the index is right even if that
    // deletion moved the rows.
    for (size_t i = 0; i < titleRows.size(); ++i)
        if (titleRows[i].current == "Club notice board") board = static_cast<int>(i);
    ASSERT_GE(board, 0);
    EXPECT_EQ(dialog.Delete(CSubstitution::kTitles, board, r, w), "");

    // Run twice with the same expectations, which were captured before any change. The trace text
    // tells which of the two runs a failure belongs to.
    auto expectApplied = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(Db().FindKeyPhrase("racing rules"), -1);
        EXPECT_EQ(LinkCount(Db(), "race rules"), racing);
        EXPECT_EQ(Db().FindKeyPhrase("summer regatta"), -1);
        EXPECT_EQ(LinkCount(Db(), "sailing club"), merged);
        // The id is looked up anew because the rescan may store the phrase under another one. The
        // lookup still uses "regatta" and must find the row that now reads "Regatta"; LinkCount is
        // then given the new spelling.
        const int32_t id = Db().FindKeyPhrase("regatta");
        EXPECT_EQ(StoredPhrase(Db(), id), "Regatta");
        EXPECT_EQ(LinkCount(Db(), "Regatta"), regattaLinks);
        EXPECT_EQ(PhraseFlag(Db(), "sailing lessons") & 1, 1);
        EXPECT_EQ(ReadPage(Db(), root + "old1.html").userTitle, "New page");
        EXPECT_EQ(ReadPage(Db(), root + "old2.html").userTitle, "Mine");
        EXPECT_EQ(ReadPage(Db(), root + "news.html").userTitle, "Latest news");
        // One deletion of the placeholder row hides every page that counts as untitled,
        // frames.html of the sample site included.
        for (const char* page : {"untitled.html", "empty.html", "literal.html", "frames.html"})
            EXPECT_EQ(Hidden(Db(), root + page), 1) << page;
        // A page whose title was replaced, and one that no rule touches, must stay visible.
        EXPECT_EQ(Hidden(Db(), root + "old1.html"), 0);
        EXPECT_EQ(Hidden(Db(), root + "titles.html"), 0);
    };
    expectApplied("at once");
    // Each change is recorded as old text and new text. These rules are what can bring the changes
    // back once the scanned pages are gone.
    EXPECT_EQ(RuleRows(Db().GetKeyPhraseReplacements()),
              (std::vector<std::string>{"racing rules|race rules", "regatta|Regatta", "summer regatta|sailing club"}));
    EXPECT_EQ(RuleRows(Db().GetHiddenKeyPhrases()), (std::vector<std::string>{"|sailing lessons"}));
    EXPECT_EQ(RuleRows(Db().GetTitleReplacements()),
              (std::vector<std::string>{"Club news|Latest news", "Old page|New page"}));
    // The placeholder is recorded like an ordinary title. It sorts first because "(" comes before
    // the letters.
    EXPECT_EQ(RuleRows(Db().GetHiddenTitles()), (std::vector<std::string>{"(no title)", "Club notice board"}));

    // Clearing must remove the pages but not the rules. The count of 0 proves that the second
    // round of checks sees rescanned pages and not leftovers of the first scan.
    Db().ClearPreviousScan();
    EXPECT_EQ(Db().CountUrls(), 0);
    RunScan(Db(), {});
    expectApplied("after the rescan");
}

TEST_P(SubstitutionTest, MovingAPhraseOntoItselfKeepsItsLinks) {
    const int32_t id = Db().FindKeyPhrase("sailing club");
    const int links = LinkCount(Db(), "sailing club");
    // Source and target are the same phrase here. A move that dropped the source's links after
    // merging them would leave the phrase with none.
    EXPECT_TRUE(Db().MoveKeyPhraseUrls(id, id));
    EXPECT_EQ(LinkCount(Db(), "sailing club"), links);
}

// Runs each test once per engine, so both must give the same results.
INSTANTIATE_TEST_SUITE_P(Engines, SubstitutionTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
