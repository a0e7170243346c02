/*
 * Checks which key-phrase links the keyword indexes read for a source mask, and how that mask is
 * made. The mask adds 4 for meta, 2 for the extractor and 1 for user links, and 0 selects the same
 * as 7. The fixture stores one link of each source and several that no mask may let through; the
 * tests then run every mask on both database engines. The last tests need no database: they cover
 * copying a phrase record and finding a phrase's initial letter.
 */
#include "generators/KeywordQueries.h"
#include "generators/KeyPhraseInfo.h"
#include "generators/KeywordRows.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/KeywordFixture.h"

namespace pernoly {
namespace {

using test::AddLink;
using test::AddKeywordPage;
using test::AddPhrase;
using test::Engine;
using test::KeywordPage;
using Pairs = std::set<std::pair<std::string, std::string>>;

// Links by source: m meta only, s extractor only, u user only, b meta and extractor, n a
// stored -1 as meta (databases converted from the file engine), each on its own page; plus a
// hidden page, a removed link, a phrase hidden everywhere and an image.
class SourceFilterTest : public test::OpenSiteTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the inserts below already use Db(). A failed ASSERT
        // here ends the set-up, and the test body is then not run.
        OpenSiteTest::SetUp();
        CQDB& db = Db();
        const char* names[] = {"m", "s", "u", "b", "n"};
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(AddKeywordPage(db, {.id = i + 1, .url = std::string("http://x/") + names[i], .userTitle = names[i]}));
            ASSERT_TRUE(AddPhrase(db, i + 1, names[i]));
        }
        ASSERT_TRUE(AddLink(db, 1, 1, 1, 0));
        ASSERT_TRUE(AddLink(db, 2, 2, 0, 1));
        ASSERT_TRUE(AddLink(db, 3, 3, 0, 0));
        ASSERT_TRUE(AddLink(db, 4, 4, 1, 1));
        ASSERT_TRUE(AddLink(db, 5, 5, -1, 0));
        ASSERT_TRUE(AddKeywordPage(db, {.id = 6, .url = "http://x/hidden", .userTitle = "h", .hidden = 1}));
        // The hidden page, the removed link and the image all point at phrase 1 with both source
        // flags set. If one slipped through, "m" would show up with a second URL under the masks
        // that include meta or the extractor.
        ASSERT_TRUE(AddLink(db, 6, 1, 1, 1));
        ASSERT_TRUE(AddKeywordPage(db, {.id = 7, .url = "http://x/removed", .userTitle = "r"}));
        ASSERT_TRUE(AddLink(db, 7, 1, 1, 1, 2));
        ASSERT_TRUE(AddPhrase(db, 8, "everywhere hidden", 1));
        // Page 1 is visible and the link is normal, so only the phrase's own flag can keep this
        // pair out.
        ASSERT_TRUE(AddLink(db, 1, 8, 1, 1));
        ASSERT_TRUE(AddKeywordPage(db, {.id = 9, .url = "http://x/i.gif", .userTitle = "g", .mime = test::kMimeGif}));
        ASSERT_TRUE(AddLink(db, 9, 1, 1, 1));
    }

    // The (phrase, page) links the keyword indexes read for the mask.
    Pairs Run(int mask) {
        // A set drops order and repeats, so these tests judge which links are read and not how
        // they are sorted.
        Pairs got;
        CKeywordRows rows;
        // Run returns a value, which rules out the ASSERT macros; a failed load is recorded and
        // the comparison still follows.
        EXPECT_TRUE(rows.Load(Db(), mask, [](bool failed, const char*) { return failed; }));
        // A phrase holds positions in rows.Pages(), not page ids.
        for (const KeywordPhrase& phrase : rows.Phrases())
            for (uint32_t at : phrase.pages) got.insert({phrase.phrase, rows.Pages()[at].url});
        return got;
    }
};

TEST_P(SourceFilterTest, EachMaskKeepsItsSources) {
    const Pairs m{{"m", "http://x/m"}}, s{{"s", "http://x/s"}}, u{{"u", "http://x/u"}}, b{{"b", "http://x/b"}},
        n{{"n", "http://x/n"}};
    auto join = [](std::initializer_list<Pairs> parts) {
        Pairs all;
        for (const auto& p : parts) all.insert(p.begin(), p.end());
        return all;
    };
    // The index is the mask. A link with both flags set belongs to either source, so b appears
    // under 2 and under 4, while 1 takes only links with neither flag. For example, 5 = 4 + 1
    // gives m, b and n from meta plus u.
    const Pairs expected[8] = {
        join({m, s, u, b, n}),  // 0: every link, as 7
        join({u}),           join({s, b}),    join({s, b, u}), join({m, b, n}),
        join({m, b, n, u}),  join({m, s, b, n}), join({m, s, u, b, n}),
    };
    for (int mask = 0; mask < 8; ++mask) EXPECT_EQ(Run(mask), expected[mask]) << "mask " << mask;
}

TEST_P(SourceFilterTest, EveryQueryOfTheCgiIndexRunsOnTheEngine) {
    for (int mask = 0; mask < 8; ++mask) {
        for (bool count : {false, true}) {
            for (int query = 0; query < 2; ++query) {
                // Every mask matches at least one link, if only u's under mask 1, so an empty set
                // means the query did not work on this engine.
                auto set = SelectKeywordQuery(Db(), CgiIndexSql(*Db().GetBaseServices(), mask, query, count));
                EXPECT_FALSE(set->IsEOF()) << "cgi query " << query << " mask " << mask;
            }
        }
    }
}

TEST_P(SourceFilterTest, TheSiteSettingsGiveTheMask) {
    // This must run before the first SetSources, while no setting is stored.
    EXPECT_EQ(LoadKeyPhraseSourceMask(Db()), 7);  // nothing stored: every source
    ASSERT_TRUE(test::SetSources(Db(), 0, 1, 0));
    EXPECT_EQ(LoadKeyPhraseSourceMask(Db()), 2);
    // The stored -1 counts as set: meta 4 plus user 1 gives 5.
    ASSERT_TRUE(test::SetSources(Db(), -1, 0, 1));
    EXPECT_EQ(LoadKeyPhraseSourceMask(Db()), 5);
}

TEST(SourceMask, AnyNonZeroFlagCountsAsSet) {
    EXPECT_EQ(KeyPhraseSourceMask(0, 0, 0), 0);
    EXPECT_EQ(KeyPhraseSourceMask(1, 1, 1), 7);
    EXPECT_EQ(KeyPhraseSourceMask(-1, 0, 5), 5);
    EXPECT_EQ(KeyPhraseSourceMask(0, 2, 0), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, SourceFilterTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly

namespace pernoly {
namespace {

TEST(KeyPhraseInfo, CopiesHoldExactlyTheirIdsAndLinks) {
    CKeyPhraseInfo phrase("apple", 0, 7, 3);
    phrase.AddUrlId(11);
    EXPECT_GE(phrase.UrlIds().capacity(), CKeyPhraseInfo::kFirstUrlIdReserve);
    // Ids 0 to 599 follow the 11 added above, which makes 601 entries. The copy must have the same
    // list without the spare room that the first AddUrlId reserved.
    for (int i = 0; i < 600; ++i) phrase.AddUrlId(i);
    phrase.AddLink("http://x/", "X");
    CKeyPhraseInfo copy(phrase);
    EXPECT_EQ(copy.UrlIds(), phrase.UrlIds());
    EXPECT_EQ(copy.UrlIds().capacity(), copy.UrlIds().size());
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(copy.Links().size(), 1u);
    EXPECT_EQ(copy.Links()[0].Url(), "http://x/");
    EXPECT_EQ(copy.Phrase(), "apple");
    EXPECT_EQ(copy.PhraseNumber(), 3);
}

TEST(KeyPhraseInfo, LetterIndexIsTheLatinInitialWithoutItsMarks) {
    // "[" and "{" come right after "Z" and "z", so they catch a range check that is one too wide:
    // "{" minus "a" would be 26. Some literals are split because a hex escape takes in every hex
    // digit after it; without the split, the c of "cole" would become part of the escape.
    const std::pair<const char*, int> cases[] = {
        {"apple", 0},   {"Apple", 0},   {"zebra", 25},  {"Zebra", 25},  {"1st", -1},
        {"_x", -1},     {"{x", -1},     {"", -1},       {"[x", -1},     {"\xC3\xA9" "cole", 4},   // école
        {"\xC3\x88re", 4},  // Ère
        {"\xC3\xBC" "ber", 20},  // über
        {"\xC3\x9Cn", 20},       // Ün
        {"\xC3\x9F" "e", 18},    // ße
        {"\xC3\xA6on", 0},       // æon
        {"\xC3\xB8l", 14},       // øl
        {"\xC5\x81\xC3\xB3" "d\xC5\xBA", 11},  // Łódź
        {"\xEF\xBC\xA1", 0},    // fullwidth A
        {"\xE6\x97\xA5\xE6\x9C\xAC", -1},  // Japanese
        {"\xCE\xB1", -1},        // Greek alpha
        {"\xC2\xBD", -1},        // one half
        {"\xC3", -1}};          // a cut sequence
    for (const auto& [phrase, index] : cases) EXPECT_EQ(LetterIndexOf(phrase), index) << phrase;
}

}  // namespace
}  // namespace pernoly
