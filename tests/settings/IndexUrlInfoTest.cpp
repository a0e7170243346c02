// The index editor's model on real site databases of both engines: one small fixture written
// into the schema's own tables, every edit checked in the rows it writes and in the user-edit
// rule it records, and the edits made again by a rescan of a served site.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Database/QDB.h"
#include "settings/IndexAppletOptions.h"
#include "settings/IndexEditRules.h"
#include "settings/IndexUrlInfo.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

using test::Engine;

// Checks the index editor's model twice over: by what its objects answer in memory, and by what
// plain SQL finds in the tables afterwards. IndexModelTest seeds a small fixture before it builds
// the model, and its tests compare rows and recorded rules through the query helpers at the top.
// IndexEditsRescanTest works from a scanned site instead: it edits through one model, takes a
// snapshot with ReadEditorState, clears the scan, scans again and compares a second snapshot.
// Snapshots are keyed by address and phrase, so they can be compared although the ids differ. Both
// suites run on SQLite and on PostgreSQL through the instantiations at the end.
int CountOf(CQDB& db, const char* sql, const std::vector<std::string>& texts = {}) {
    std::unique_ptr<CQSet> set;
    // The number of strings picks the format, one "s" for each placeholder. The default branch
    // binds the first two, so a statement passed here may have two text placeholders at most.
    switch (texts.size()) {
        case 0:
            set = db.Select(sql);
            break;
        case 1:
            set = db.Select(sql, "s", texts[0].c_str());
            break;
        default:
            set = db.Select(sql, "ss", texts[0].c_str(), texts[1].c_str());
            break;
    }
    // A Count(*) returns one row even when nothing matches, so -1 means that no row was read at
    // all and cannot be mistaken for a count of 0.
    int32_t n = -1;
    if (!set->IsEOF()) set->GetInt(1, n);
    return n;
}

// Reads one integer for one or two integer keys. The start value -100 differs from every flag and
// count expected in these tests, so a missing row fails the comparison instead of passing as 0.
int IntOf(CQDB& db, const char* sql, int32_t a, std::optional<int32_t> b = {}) {
    // Integers are bound by address. Both pointers refer to parameters of this function, which
    // outlive the query.
    auto set = b ? db.Select(sql, "ii", &a, &*b) : db.Select(sql, "i", &a);
    int32_t n = -100;
    if (!set->IsEOF()) set->GetInt(1, n);
    return n;
}

std::string PhraseOf(CQDB& db, int32_t id) {
    std::string text = "<none>";
    auto set = db.Select("SELECT ZOL_Phrase FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", "i", &id);
    if (!set->IsEOF()) set->GetString(1, text);
    return text;
}

// (URL id, key id, flag) of every link row, sorted.
std::set<std::tuple<int, int, int>> LinkRows(CQDB& db) {
    // The select has no ORDER BY, so the engines may return the rows in different orders. The
    // ordered set makes two readings comparable whatever that order is.
    std::set<std::tuple<int, int, int>> rows;
    for (auto set =
             db.Select("SELECT ZOL_UrlId, ZOL_KeyId, ZOL_Keyphrase_flag FROM ZOL_URL_KEYPHRASE_RAW_203");
         !set->IsEOF(); set->MoveNext()) {
        int32_t u = 0, k = 0, f = 0;
        set->GetInt(1, u);
        set->GetInt(2, k);
        set->GetInt(3, f);
        rows.insert({u, k, f});
    }
    return rows;
}

// Edit rules are recorded under a page's canonical address and not under its id, so the fixture
// and the rule queries share these constants.
constexpr const char kA[] = "http://h/a.html";
constexpr const char kPic[] = "http://h/pic.gif";
constexpr const char kLonely[] = "http://h/lonely.html";

// Three pages (a text page with links, an image with links, a text page without any), five
// phrases (one empty; flags 0, 1, 3; origin codes 0 to 3) and links of every source pair, with
// true stored as 1 and as -1.
void SeedFixture(CQDB& db) {
    // Execute takes integers by address, so even a constant 0 needs a variable. It serves for both
    // the scheme and the directory id.
    int zero = 0;
    struct Page {
        int id;
        const char* url;
        const char* title;
        // With 1 the model lists the page's links; with 2, the image, LoadKeywordsOfUrl gives 0
        // although two link rows exist.
        int mime;
    } pages[] = {{1, kA, "Alpha page", 1}, {2, kPic, "Picture", 2}, {3, kLonely, "Lonely", 1}};
    for (const auto& p : pages) {
        // A fatal assertion returns from this helper alone, not from the SetUp that called it, and
        // it compiles only because the helper returns void.
        ASSERT_TRUE(
            db.Execute("INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id,ZOL_Canonical,ZOL_SchemeId,ZOL_DirId) "
                       "VALUES (?,?,?,?)",
                       "isii", &p.id, p.url, &zero, &zero));
        // The same text goes into Title and UserTitle, so a page starts out with a user title
        // equal to its own.
        ASSERT_TRUE(db.Execute(
            "INSERT INTO ZOL_URL_INFO (Id,MimeId,Title,UserTitle,Good,Warning,Bad,UserHidden,HasChildren) "
            "VALUES (?,?,?,?,1,0,0,0,0)",
            "iiss", &p.id, &p.mime, p.title, p.title));
    }
    // Bit 1 of the flag means deleted: banana (1) and cherry (3) load as off, apple and date (0)
    // as on. The second bit in cherry's 3 has to survive a restore. The origin code comes back
    // from GetSource().
    struct Phrase {
        int id;
        const char* text;
        int flag, origin;
    } phrases[] = {
        {10, "", 0, 0}, {11, "apple", 0, 0}, {12, "banana", 1, 1}, {13, "cherry", 3, 2}, {14, "date", 0, 3}};
    for (const auto& p : phrases)
        ASSERT_TRUE(
            db.Execute("INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase,ZOL_Keyphrase_flag,ZOL_Origin_code) "
                       "VALUES (?,?,?,?)",
                       "isii", &p.id, p.text, &p.flag, &p.origin));
    // The meta and scan columns together give the source of a link, and both 0 stands for the
    // third source, the user. Banana is meta only, cherry scan only, date on page 1 both, apple
    // neither. Since true occurs as 1 and as -1, a query has to test for <> 0; a test for = 1
    // would lose cherry. The flag 2 on the image's apple link means hidden on that page.
    struct Link {
        int url, key, meta, scan, flag;
    } links[] = {{1, 10, 0, 0, 0},  {1, 11, 0, 0, 0}, {1, 12, 1, 0, 0}, {1, 13, 0, -1, 0},
                 {1, 14, -1, 1, 0}, {2, 11, 0, 0, 2}, {2, 14, 1, 1, 0}};
    for (const auto& l : links)
        ASSERT_TRUE(
            db.Execute("INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 "
                       "(ZOL_UrlId,ZOL_KeyId,ZOL_FromMeta,ZOL_FromScan,ZOL_Keyphrase_flag) "
                       "VALUES (?,?,?,?,?)",
                       "iiiii", &l.url, &l.key, &l.meta, &l.scan, &l.flag));
}

// Gives each test its own seeded database and a model over it. The model is declared last and so
// destroyed first, before the boxes and before the members of the base class.
class IndexModelTest : public test::OpenSiteTest {
protected:
    // The order matters: the base class opens the database, the rows go in, and then the model is
    // built. The tests read Keywords() and Urls() with no load call in between, so the rows have
    // to be there first.
    void SetUp() override {
        test::OpenSiteTest::SetUp();
        SeedFixture(Db());
        model = std::make_unique<CIndexUrlInfo>(Db());
    }
    // The lookup with at() throws for an id the model does not hold, such as 10 with its empty
    // phrase, so a wrong id ends the test instead of yielding a null object. The model keeps
    // ownership.
    CKeyword& Keyword(int id) { return *model->Keywords().at(id); }
    CKeyUrl& Url(int id) { return *model->Urls().at(id); }

    // Collects the message boxes raised during a test, so that a test can demand silence with
    // Count() or look for one text with Saw().
    test::ScriptedBoxes boxes;
    std::unique_ptr<CIndexUrlInfo> model;
};

// The three counts cover the whole tables: five phrases, three pages, seven links. The maps hold
// less, four keywords and two pages, because the empty phrase and the page without links get no
// entry.
TEST_P(IndexModelTest, LoadLeavesOutTheEmptyPhraseAndTheLinklessPage) {
    EXPECT_EQ(model->GetKeywordCount(), 5);
    EXPECT_EQ(model->GetUrlCount(), 3);
    EXPECT_EQ(model->GetLinkCount(), 7);
    // Loading is not a change, so the mask starts at 0.
    EXPECT_EQ(model->GetChangeMask(), 0);
    struct Expect {
        int id;
        const char* text;
        bool off;
        int source;
    } expected[] = {
        {11, "apple", false, 0}, {12, "banana", true, 1}, {13, "cherry", true, 2}, {14, "date", false, 3}};
    ASSERT_EQ(model->Keywords().size(), 4u);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.text);
        const CKeyword& k = Keyword(e.id);
        EXPECT_EQ(k.GetText(), e.text);
        EXPECT_EQ(k.IsOff(), e.off);
        EXPECT_EQ(k.GetSource(), e.source);
        // Links are not read together with the keywords. The list stays empty until
        // LoadUrlsOfKeyword fills it.
        EXPECT_TRUE(k.Links().empty());
    }
    ASSERT_EQ(model->Urls().size(), 2u);
    EXPECT_EQ(Url(1).GetCanonical(), kA);
    EXPECT_EQ(Url(1).GetText(), "Alpha page");
    EXPECT_FALSE(Url(1).IsOff());
    EXPECT_EQ(Url(2).GetCanonical(), kPic);
}

// The mask is a sum of source bits: 1 for user links, 2 for scan, 4 for meta. Both 0 and 7 mean no
// filter and give an empty clause. Mask 5 = 4 + 1, for example, accepts meta or user links, so
// page 1 shows 10 and 11 (neither column set) and 14 (meta -1) but not 13, which is scan only.
TEST_P(IndexModelTest, SourceMasksListTheirLinks) {
    // The clauses are compared character by character, so the blanks count. Each fragment brings
    // its own leading blank, which is why " AND " + U has two blanks after AND.
    const std::string M = " ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromMeta <> 0";
    const std::string S = " ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromScan <> 0";
    const std::string U =
        " (ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromMeta = 0 AND ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromScan = 0)";
    struct Case {
        int mask;
        std::string clause;
        std::vector<int> keywordsOfA;  // phrase order; the deleted banana (flag 1) never
        // Banana's one link is meta only and cherry's is scan only, so page 1 shows for banana
        // when bit 4 is set and for cherry when bit 2 is set. A deleted keyword still lists its
        // pages, although the page does not list the keyword.
        std::vector<int> pagesOfBanana, pagesOfCherry;
    } cases[] = {
        {0, "", {10, 11, 13, 14}, {1}, {1}},
        {1, " AND " + U, {10, 11}, {}, {}},
        {2, " AND " + S, {13, 14}, {}, {1}},
        {3, " AND  (" + S + " OR" + U + " )", {10, 11, 13, 14}, {}, {1}},
        {4, " AND " + M, {14}, {1}, {}},
        {5, " AND  (" + M + " OR" + U + " )", {10, 11, 14}, {1}, {}},
        {6, " AND  (" + M + " OR" + S + ")", {13, 14}, {1}, {1}},
        {7, "", {10, 11, 13, 14}, {1}, {1}},
    };
    // Copies the ids in list order, so the comparisons check the order as well as the content.
    auto ids = [](const CKeywordAndUrlBase& r) {
        std::vector<int> v;
        for (const auto& e : r.Links()) v.push_back(e.id);
        return v;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mask " + std::to_string(c.mask));
        EXPECT_EQ(CIndexUrlInfo::SourceClause(c.mask), c.clause);
        // The same objects are loaded again for each mask. Mask 1 expects two keywords right after
        // the four of mask 0, so a load has to replace the earlier list and not add to it. The
        // return value is the length of the new list.
        EXPECT_EQ(model->LoadKeywordsOfUrl(Url(1), c.mask), static_cast<int>(c.keywordsOfA.size()));
        EXPECT_EQ(ids(Url(1)), c.keywordsOfA);
        model->LoadUrlsOfKeyword(Keyword(12), c.mask);
        EXPECT_EQ(ids(Keyword(12)), c.pagesOfBanana);
        model->LoadUrlsOfKeyword(Keyword(13), c.mask);
        EXPECT_EQ(ids(Keyword(13)), c.pagesOfCherry);
        // Only text pages: the image's links are never listed.
        EXPECT_EQ(model->LoadKeywordsOfUrl(Url(2), c.mask), 0);
    }
    // The disabled link of the image shows in the keyword's own entry once listed.
    model->LoadUrlsOfKeyword(Keyword(11), 0);
    EXPECT_FALSE(Keyword(11).IsLinkDisabled(1));
    EXPECT_FALSE(Keyword(11).IsLinkDisabled(2));  // the image is not listed
}

// Each case switches on, on again and off, and reads both the stored flag and the number of rules.
// Cherry starts at 3: switching on leaves 3, switching off clears bit 1 and leaves 2. The image's
// link starts at 2: on leaves 2, off clears bit 2 and leaves 0. Switching on records a rule even
// when the bit was already set.
TEST_P(IndexModelTest, FlagUpdatesChangeOnlyTheirBitAndRecordTheirRule) {
    // The edit and its two readings are functions, so that one loop can drive edits on three
    // different tables. They query at the moment of the call, not when the table of cases is
    // built.
    struct Case {
        const char* name;
        std::function<bool(bool)> set;
        std::function<int()> stored;
        std::function<int()> rules;
        int on, off;  // the stored value after switching on, then off
    } cases[] = {
        {"restore a keyword stored as 3", [&](bool on) { return model->SetKeywordDeleted(Keyword(13), on); },
         [&] { return IntOf(Db(), "SELECT ZOL_Keyphrase_flag FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", 13); },
         [&] {
             // A null Canonical marks the rule for deleting a keyword everywhere. The same table
             // also holds the rules for single pages, so the query has to tell the two apart.
             return CountOf(
                 Db(), "SELECT Count(*) FROM ZOL_USER_KEYPHRASE_HIDE WHERE Canonical IS NULL AND Phrase = ?",
                 {"cherry"});
         },
         3, 2},
        {"delete a keyword", [&](bool on) { return model->SetKeywordDeleted(Keyword(11), on); },
         [&] { return IntOf(Db(), "SELECT ZOL_Keyphrase_flag FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", 11); },
         [&] {
             return CountOf(
                 Db(), "SELECT Count(*) FROM ZOL_USER_KEYPHRASE_HIDE WHERE Canonical IS NULL AND Phrase = ?",
                 {"apple"});
         },
         1, 0},
        {"hide a keyword on the image, stored as 2",
         [&](bool on) { return model->SetLinkDisabled(Keyword(11), Url(2), on); },
         [&] {
             return IntOf(Db(),
                          "SELECT ZOL_Keyphrase_flag FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_UrlId = ? AND "
                          "ZOL_KeyId = ?",
                          2, 11);
         },
         [&] {
             // Here the rule names the page too, because the keyword is hidden on that page alone.
             return CountOf(Db(),
                            "SELECT Count(*) FROM ZOL_USER_KEYPHRASE_HIDE WHERE Canonical = ? AND Phrase = ?",
                            {kPic, "apple"});
         },
         2, 0},
        {"hide a page", [&](bool on) { return model->SetUrlHidden(Url(1), on); },
         [&] { return IntOf(Db(), "SELECT UserHidden FROM ZOL_URL_INFO WHERE Id = ?", 1); },
         [&] { return CountOf(Db(), "SELECT Count(*) FROM ZOL_USER_URL_HIDE WHERE CanonicalRE = ?", {kA}); },
         1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.set(true));
        EXPECT_EQ(c.stored(), c.on);
        EXPECT_EQ(c.rules(), 1);
        EXPECT_TRUE(c.set(true));  // again: still one rule
        EXPECT_EQ(c.rules(), 1);
        // Switching off takes the rule away again. It does not record a second, opposite rule, so
        // the count returns to 0.
        EXPECT_TRUE(c.set(false));
        EXPECT_EQ(c.stored(), c.off);
        EXPECT_EQ(c.rules(), 0);
    }
    // A failing statement would raise a box, as the refused links in AddKeywordInEachState do, so
    // silence here means that the statements went through.
    EXPECT_EQ(boxes.Count(), 0u);
}

// Covers a keyword, a link and a page that have no row. The edit has to answer false and must not
// leave a rule behind, or a later scan would apply an edit that the editor never showed.
TEST_P(IndexModelTest, FlagUpdateOfAMissingRowWritesAndRecordsNothing) {
    // No seeded row has the id 99. Both objects are built by hand because the model holds no entry
    // for it.
    const CKeyword ghost("ghost", 99, 0, 0);
    const CKeyUrl nowhere(99, "http://h/nowhere.html", "Nowhere", 0);
    EXPECT_FALSE(model->SetKeywordDeleted(ghost, true));
    EXPECT_FALSE(model->SetLinkDisabled(Keyword(12), Url(2), true));  // the image has no banana link
    EXPECT_FALSE(model->SetUrlHidden(nowhere, true));
    EXPECT_EQ(CountOf(Db(), "SELECT Count(*) FROM ZOL_USER_KEYPHRASE_HIDE"), 0);
    EXPECT_EQ(CountOf(Db(), "SELECT Count(*) FROM ZOL_USER_URL_HIDE"), 0);
    // Still the seven seeded links, so the failed update did not insert the link it missed.
    EXPECT_EQ(CountOf(Db(), "SELECT Count(*) FROM ZOL_URL_KEYPHRASE_RAW_203"), 7);
}

TEST_P(IndexModelTest, UserTitleIsStoredAndRecorded) {
    // SetText changes just the object in memory. SetUserTitle then stores the text the object
    // holds, so the two calls belong in this order.
    Url(1).SetText("My own title");
    EXPECT_TRUE(model->SetUserTitle(Url(1)));
    EXPECT_EQ(test::ReadPage(Db(), kA).userTitle, "My own title");
    EXPECT_EQ(CountOf(Db(), "SELECT Count(*) FROM ZOL_USER_TITLE_SET WHERE Canonical = ? AND Title = ?",
                      {kA, "My own title"}),
              1);
    Url(1).SetText("Second thoughts");
    EXPECT_TRUE(model->SetUserTitle(Url(1)));
    // Counting the whole table shows that the second title replaced the first rule for the page;
    // two rules would leave open which title a rescan should use.
    EXPECT_EQ(CountOf(Db(), "SELECT Count(*) FROM ZOL_USER_TITLE_SET"), 1);
}

// A result of -1 means that the phrase was renamed. Any other value is the id of the keyword that
// already has the text, and the caller may then go on to MergeKeyword.
TEST_P(IndexModelTest, RenameAnswersAnotherPhrasesIdOrRenames) {
    const auto linksBefore = LinkRows(Db());
    // Another phrase's text, in other letters: its id, and nothing changes.
    EXPECT_EQ(model->RenameKeyword(Keyword(11), "DATE"), 14);
    EXPECT_EQ(PhraseOf(Db(), 11), "apple");
    EXPECT_EQ(CountOf(Db(), "SELECT Count(*) FROM ZOL_USER_KEYPHRASE_REPLACE"), 0);

    struct Case {
        int id;
        const char* from;
        // "Cherry" matches a stored phrase without regard to case, but that phrase is the
        // keyword's own. It has to be renamed and not answered with its own id 13. "fig" matches
        // nothing.
        const char* to;
    } cases[] = {{13, "cherry", "Cherry"}, {11, "apple", "fig"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(model->RenameKeyword(Keyword(c.id), c.to), -1);
        EXPECT_EQ(PhraseOf(Db(), c.id), c.to);
        // The rule keeps the old and the new text, since a rescan finds the old phrase on the site
        // again and has no ids to go by.
        EXPECT_EQ(
            CountOf(Db(),
                    "SELECT Count(*) FROM ZOL_USER_KEYPHRASE_REPLACE WHERE OldPhrase = ? AND NewPhrase = ?",
                    {c.from, c.to}),
            1);
    }
    EXPECT_EQ(LinkRows(Db()), linksBefore);  // every link kept, the case-only rename included
    EXPECT_EQ(boxes.Count(), 0u);
}

// Merging 11 into 13 turns seven links into six. Page 1 has both keywords, so its link to 11 is
// dropped. The image has 11 alone, so that link moves to 13 and keeps its flag 2: {2, 11, 2}
// becomes {2, 13, 2}.
TEST_P(IndexModelTest, MergeMovesLinksDropsDuplicatesAndTheOldPhrase) {
    // apple: the text page (also linked to cherry) and the image (hidden there); cherry: the text page.
    EXPECT_EQ(model->MergeKeyword(Keyword(11), "cherry", 13), 1);
    EXPECT_EQ(PhraseOf(Db(), 11), "<none>");
    const std::set<std::tuple<int, int, int>> expected = {{1, 10, 0}, {1, 12, 0}, {1, 13, 0},
                                                          {1, 14, 0}, {2, 13, 2}, {2, 14, 0}};
    EXPECT_EQ(LinkRows(Db()), expected);
    EXPECT_EQ(
        CountOf(Db(), "SELECT Count(*) FROM ZOL_USER_KEYPHRASE_REPLACE WHERE OldPhrase = ? AND NewPhrase = ?",
                {"apple", "cherry"}),
        1);
}

// Fails every insert into the link table, as a full or locked table would.
void RefuseLinkInserts(Engine engine, CQDB& db) {
    // SQLite can raise the error in the trigger body itself. PostgreSQL needs a trigger function,
    // which has to exist before the trigger that names it.
    if (engine == Engine::SQLite) {
        ASSERT_TRUE(
            db.Execute("CREATE TRIGGER refuse_links BEFORE INSERT ON ZOL_URL_KEYPHRASE_RAW_203 BEGIN SELECT "
                       "RAISE(ABORT, "
                       "'refused'); END"));
    } else {
        ASSERT_TRUE(
            db.Execute("CREATE FUNCTION refuse_links() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION "
                       "'refused'; END $$ LANGUAGE "
                       "plpgsql"));
        ASSERT_TRUE(
            db.Execute("CREATE TRIGGER refuse_links BEFORE INSERT ON ZOL_URL_KEYPHRASE_RAW_203 FOR EACH ROW "
                       "EXECUTE FUNCTION "
                       "refuse_links()"));
    }
}

// The stages share one database and their order counts: the trigger that refuses links stays in
// place once it is made, so the cases that need working links come first.
TEST_P(IndexModelTest, AddKeywordInEachState) {
    const int32_t both[] = {1, 2};
    const char* kAdditions = "SELECT Count(*) FROM ZOL_USER_KEYPHRASE_ADD WHERE Phrase = ?";
    // No valid state is -1, so a call that forgot to set the output would be noticed.
    int state = -1;

    // Created: linked to both pages and recorded for both.
    const int32_t grape = model->AddKeywordToUrls("grape", both, 2, state);
    EXPECT_EQ(state, CIndexUrlInfo::kPhraseCreated);
    ASSERT_GT(grape, 0);
    EXPECT_EQ(PhraseOf(Db(), grape), "grape");
    EXPECT_EQ(IntOf(Db(), "SELECT Count(*) FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_KeyId = ?", grape), 2);
    EXPECT_EQ(CountOf(Db(), kAdditions, {"grape"}), 2);

    // Existed (found without regard to case): nothing linked, nothing recorded; the No answer.
    const int32_t image[] = {2};
    EXPECT_EQ(model->AddKeywordToUrls("BANANA", image, 1, state), 12);
    EXPECT_EQ(state, CIndexUrlInfo::kPhraseExisted);
    // The text was found in other letters, and the call reports the id without touching the link
    // table. Linking is left to a second call, made after the user has agreed.
    EXPECT_EQ(
        IntOf(Db(), "SELECT Count(*) FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_KeyId = ? AND ZOL_UrlId = ?",
              12, 2),
        0);
    EXPECT_EQ(CountOf(Db(), kAdditions, {"BANANA"}), 0);
    // The Yes answer: linked and recorded under the stored phrase.
    EXPECT_TRUE(model->LinkKeywordToUrls(12, image, 1));
    EXPECT_EQ(
        IntOf(Db(), "SELECT Count(*) FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_KeyId = ? AND ZOL_UrlId = ?",
              12, 2),
        1);
    EXPECT_EQ(CountOf(Db(), "SELECT Count(*) FROM ZOL_USER_KEYPHRASE_ADD WHERE Canonical = ? AND Phrase = ?",
                      {kPic, "banana"}),
              1);
    EXPECT_EQ(boxes.Count(), 0u);

    // Created, but the links are refused: state 2, the addition still recorded for the next scan.
    RefuseLinkInserts(GetParam(), Db());
    const int32_t kiwi = model->AddKeywordToUrls("kiwi", image, 1, state);
    EXPECT_EQ(state, CIndexUrlInfo::kPhraseNotLinked);
    EXPECT_GT(kiwi, 0);
    // The phrase row is there although its link was refused, so the failed link does not undo the
    // new phrase.
    EXPECT_EQ(PhraseOf(Db(), kiwi), "kiwi");
    EXPECT_EQ(CountOf(Db(), kAdditions, {"kiwi"}), 1);
    EXPECT_TRUE(boxes.Saw("SQL Failure"));

    // Not created at all (longer than the column): id 0, state 2, nothing recorded.
    const std::string tooLong(400, 'x');
    // The state is the same as for kiwi. The id tells the two apart: above 0 the phrase exists
    // without links, 0 means that there is no phrase.
    EXPECT_EQ(model->AddKeywordToUrls(tooLong, image, 1, state), 0);
    EXPECT_EQ(state, CIndexUrlInfo::kPhraseNotLinked);
    EXPECT_EQ(CountOf(Db(), kAdditions, {tooLong}), 0);
}

// StoreSourceChoice compares with what is stored and answers a change bit just when something
// differs. Storing the defaults over an empty store gives 0, switching the extractor off gives
// kChangeIndexData, and storing the same choice once more gives 0 again.
TEST_P(IndexModelTest, SourceChoiceStoredWithItsChangeBit) {
    // All three start as false, so finding them true proves that the load set them.
    bool meta = false, extractor = false, user = false;
    LoadSourceChoice(Db(), meta, extractor, user);
    EXPECT_TRUE(meta && extractor && user);  // the defaults
    EXPECT_EQ(StoreSourceChoice(Db(), true, true, true), 0);
    EXPECT_EQ(StoreSourceChoice(Db(), true, false, true), kChangeIndexData);
    LoadSourceChoice(Db(), meta, extractor, user);
    EXPECT_TRUE(meta);
    EXPECT_FALSE(extractor);
    EXPECT_TRUE(user);
    EXPECT_EQ(StoreSourceChoice(Db(), true, false, true), 0);
}

// The Options page's change bits, the record it stores, and what a Cancel leaves stored.
TEST_P(IndexModelTest, OptionsPageChangeBits) {
    // The cases run in order on one database, so each starts from what the one before stored. The
    // one-page switch set by the fifth case therefore stays 1 to the end, and the background
    // 0x123456 lasts through the cancelled restore.
    struct Case {
        const char* action;
        std::function<void(CIndexAppletOptions&)> act;
        bool ok;  // the sheet closed with OK
        // The bits are noted as the page is edited, not in Apply(). The cancelled restore leaves
        // kChangeJavaIndex set although nothing was stored.
        int bits;
        COLORREF storedBckg;
        const char* storedFrame;  // null: no text
        int storedOnePage;
    } cases[] = {
        {"a colour chosen",
         [](CIndexAppletOptions& o) { o.ChooseColour(CIndexAppletOptions::kListText, 0x0000FF); }, true,
         kChangeJavaIndex, 0xC0C0C0, nullptr, 0},
        {"one page switched on and back off",
         [](CIndexAppletOptions& o) {
             // Ending on the stored value has to leave no bit: the first call sets one and the
             // second takes it back.
             o.SetOnePage(true);
             o.SetOnePage(false);
         },
         true, 0, 0xC0C0C0, nullptr, 0},
        {"only the target frame", [](CIndexAppletOptions& o) { o.SetTargetFrame("main"); }, true, 0, 0xC0C0C0,
         "main", 0},
        {"the frame emptied again", [](CIndexAppletOptions& o) { o.SetTargetFrame(""); }, true, 0, 0xC0C0C0,
         nullptr, 0},
        {"one page switched", [](CIndexAppletOptions& o) { o.SetOnePage(true); }, true, kChangeHtmlIndex,
         0xC0C0C0, nullptr, 1},
        {"a background chosen",
         [](CIndexAppletOptions& o) { o.ChooseColour(CIndexAppletOptions::kBckg, 0x123456); }, true,
         kChangeJavaIndex, 0x123456, nullptr, 1},
        {"restore default, then Cancel", [](CIndexAppletOptions& o) { o.RestoreDefault(); }, false,
         kChangeJavaIndex, 0x123456, nullptr, 1},
        {"restore default", [](CIndexAppletOptions& o) { o.RestoreDefault(); }, true, kChangeJavaIndex,
         0xC0C0C0, nullptr, 1},
        {"colour dialog cancelled", [](CIndexAppletOptions&) {}, true, 0, 0xC0C0C0, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Bits gather in the model, so without the reset a case would also show those of the cases
        // before it.
        model->SetChangeMask(0);
        {
            // The inner block ends the page's life before the stored record is read. Leaving it
            // without Apply() plays the part of Cancel.
            CIndexAppletOptions page(*model);
            c.act(page);
            if (c.ok) {
                EXPECT_TRUE(page.Apply());
            }
        }
        EXPECT_EQ(model->GetChangeMask(), c.bits);
        // A second page object reads the record afresh, so the checks see stored values and not
        // the fields of the edited page.
        CIndexAppletOptions stored(*model);
        EXPECT_EQ(stored.Record().GetBckg(), c.storedBckg);
        if (c.storedFrame) {
            EXPECT_STREQ(stored.Record().GetTargetFrame(), c.storedFrame);
        } else {
            EXPECT_EQ(stored.Record().GetTargetFrame(), nullptr);
        }
        EXPECT_EQ(stored.Record().GetOnePageOnly(), c.storedOnePage);
    }
    // The default comes back, so emptying the frame leaves no value behind, not even an empty one.
    EXPECT_EQ(Db().GetParameter("IndexAppletOptions", "TargetFrame", "<absent>"), "<absent>");
}

// What a fresh model shows: every page (title, hidden) and every keyword (deleted, and each
// text page it is on with its hidden-on-that-page flag), by text, since a rescan gives new ids.
struct EditorState {
    // The key is the canonical address; the pair holds the title and the hidden flag.
    std::map<std::string, std::pair<std::string, bool>> pages;
    // The key is the phrase. The pair holds the deleted flag and a map from page address to the
    // hidden flag of that link.
    std::map<std::string, std::pair<bool, std::map<std::string, bool>>> keywords;
    bool operator==(const EditorState&) const = default;
};

// Builds its own model, so the snapshot comes from the tables and not from the lists of a model
// that did the editing.
EditorState ReadEditorState(CQDB& db) {
    CIndexUrlInfo model(db);
    EditorState state;
    for (auto& [id, url] : model.Urls()) state.pages[url->GetCanonical()] = {url->GetText(), url->IsOff()};
    for (auto& [id, keyword] : model.Keywords()) {
        auto& entry = state.keywords[keyword->GetText()];
        entry.first = keyword->IsOff();
        // The links have to be loaded before they are walked, since a fresh keyword has none. Mask
        // 0 takes links of every source.
        model.LoadUrlsOfKeyword(*keyword, 0);
        for (const auto& link : keyword->Links())
            if (CKeyUrl* url = model.FindUrl(link.id)) entry.second[url->GetCanonical()] = link.disabled;
    }
    return state;
}

// The temporary folder is declared before the server, so the server is destroyed first and does
// not outlive the files it serves.
class IndexEditsRescanTest : public test::OpenSiteTest {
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

// Makes each kind of edit once on a scanned site, clears the scan and scans again. Ids are new
// after that, so the edits can come back just through the rules that were recorded for them.
TEST_P(IndexEditsRescanTest, EditsSurviveARescan) {
    test::RunScan(Db(), {root});
    std::string other;  // a phrase of the site that the home page does not carry
    int32_t homeId = 0;
    {
        CIndexUrlInfo model(Db());
        // The scan hands out the ids, so the home page is looked up by its address.
        for (auto& [id, url] : model.Urls())
            if (url->GetCanonical() == root) homeId = id;
        ASSERT_NE(homeId, 0);
        CKeyUrl& home = *model.Urls().at(homeId);
        model.LoadKeywordsOfUrl(home, 0);
        std::vector<CKeyword*> onHome;
        for (const auto& link : home.Links())
            if (CKeyword* k = model.FindKeyword(link.id)) onHome.push_back(k);
        // Six keywords are needed, since each edit takes its own: 0 is deleted, 1 hidden on the
        // page, 2 renamed, 3 renamed in case only, and 4 merged into 5. Sharing one would let an
        // edit cover up another.
        ASSERT_GE(onHome.size(), 6u);
        for (auto& [id, keyword] : model.Keywords()) {
            // FindLink searches the list that LoadKeywordsOfUrl filled above. Without that call
            // every keyword would seem to be missing from the home page.
            if (home.FindLink(id) || !other.empty()) continue;
            if (model.LoadUrlsOfKeyword(*keyword, 0) > 0) other = keyword->GetText();
        }
        ASSERT_FALSE(other.empty());

        home.SetText("Our own title");
        EXPECT_TRUE(model.SetUserTitle(home));
        EXPECT_TRUE(model.SetKeywordDeleted(*onHome[0], true));
        EXPECT_TRUE(model.SetLinkDisabled(*onHome[1], home, true));
        EXPECT_EQ(model.RenameKeyword(*onHome[2], "renamed phrase"), -1);
        std::string upper = onHome[3]->GetText();
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which bytes above 0x7F have where char is signed.
        for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // A phrase without lower-case ASCII letters would come out unchanged, and the case-only
        // rename would test nothing.
        ASSERT_NE(upper, onHome[3]->GetText());
        EXPECT_EQ(model.RenameKeyword(*onHome[3], upper), -1);
        EXPECT_EQ(model.MergeKeyword(*onHome[4], onHome[5]->GetText(), onHome[5]->GetId()), 1);
        int state = -1;
        model.AddKeywordToUrls("handmade phrase", &homeId, 1, state);
        EXPECT_EQ(state, CIndexUrlInfo::kPhraseCreated);
        model.AddKeywordToUrls(other, &homeId, 1, state);  // and the user answers No
        EXPECT_EQ(state, CIndexUrlInfo::kPhraseExisted);
    }
    const EditorState before = ReadEditorState(Db());
    // These three checks make sure that the edits are in the first snapshot. If they were missing
    // from both, the comparison at the end would still succeed.
    ASSERT_EQ(before.pages.at(root).first, "Our own title");
    ASSERT_TRUE(before.keywords.at("handmade phrase").second.count(root));
    ASSERT_FALSE(before.keywords.at(other).second.count(root));

    Db().ClearPreviousScan();
    // With no keywords left, whatever the second snapshot holds was brought back by the rescan and
    // is not a leftover.
    EXPECT_EQ(ReadEditorState(Db()).keywords.size(), 0u);
    test::RunScan(Db(), {});
    const EditorState after = ReadEditorState(Db());
    // Pages and keywords are compared apart, so a failure shows which half differs.
    EXPECT_EQ(after.pages, before.pages);
    EXPECT_EQ(after.keywords, before.keywords);
    EXPECT_FALSE(after.keywords.at(other).second.count(root));  // the refused addition stays refused
}

// Tests written with TEST_P run just through an instantiation, here once for each engine, and the
// engine's name becomes part of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, IndexEditsRescanTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

INSTANTIATE_TEST_SUITE_P(Engines, IndexModelTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
