// The index editor's list rules without a window: row boxes, source boxes, sort order, and the
// checks of the site-map applet dialog.
#include <gtest/gtest.h>

#include "settings/IndexAppletOptions.h"
#include "settings/IndexEditRules.h"

namespace pernoly {
namespace {

TEST(IndexEditRulesTest, RowBoxIsEmptyExactlyWhenSwitchedOff) {
    // A keyword and a page; each side may carry its own entry for the other.
    struct Case {
        const char* name;
        bool keywordOff, urlOff, keywordEntryDisabled, urlEntryDisabled;
        bool keywordsPageUrlRow, urlsPageKeywordRow;
    } cases[] = {
        {"all on", false, false, false, false, true, true},
        {"keyword deleted", true, false, false, false, true, false},
        {"page hidden", false, true, false, false, false, true},
        {"keyword's entry for the page disabled", false, false, true, false, false, false},
        {"page's entry for the keyword disabled", false, false, false, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKeyword keyword("apple", 11, c.keywordOff ? 1 : 0, 1);
        CKeyUrl url(1, "http://h/", "Home", c.urlOff ? 1 : 0);
        keyword.Links().push_back({1, c.keywordEntryDisabled});
        url.Links().push_back({11, c.urlEntryDisabled});
        EXPECT_EQ(KeywordRowChecked(keyword), !c.keywordOff);
        EXPECT_EQ(UrlRowChecked(url), !c.urlOff);
        EXPECT_EQ(KeywordPageUrlRowChecked(keyword, url), c.keywordsPageUrlRow);
        EXPECT_EQ(UrlPageKeywordRowChecked(url, keyword), c.urlsPageKeywordRow);
    }
    // Without entries on either side only the flags count.
    CKeyword plain("pear", 12, 0, 1);
    CKeyUrl page(2, "http://h/p", "P", 0);
    EXPECT_TRUE(KeywordPageUrlRowChecked(plain, page));
}

TEST(IndexEditRulesTest, SourceBoxesAddAndRemoveRows) {
    // A Meta/Extractor row as its two boxes change (states after the switch).
    struct Case {
        const char* change;
        SourceBox box;
        bool meta, extractor;
        bool affected;
    } cases[] = {
        {"on,on: Meta tags off -> stays", SourceBox::Meta, false, true, false},
        {"off,on: Extractor off -> removed", SourceBox::Extractor, false, false, true},
        {"off,off: Meta tags on -> added", SourceBox::Meta, true, false, true},
        {"on,off: Extractor on -> not added again", SourceBox::Extractor, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        EXPECT_EQ(SourceRowAffected(c.box, CKeyword::kMetaExtractor, c.meta, c.extractor), c.affected);
    }
    // Sources 0, 1 and 2 follow their own box only.
    for (bool other : {false, true}) {
        EXPECT_TRUE(SourceRowAffected(SourceBox::User, CKeyword::kUser, other, other));
        EXPECT_TRUE(SourceRowAffected(SourceBox::Meta, CKeyword::kMeta, true, other));
        EXPECT_TRUE(SourceRowAffected(SourceBox::Extractor, CKeyword::kExtractor, other, true));
        EXPECT_FALSE(SourceRowAffected(SourceBox::User, CKeyword::kMeta, other, other));
        EXPECT_FALSE(SourceRowAffected(SourceBox::Meta, CKeyword::kUser, other, other));
        EXPECT_FALSE(SourceRowAffected(SourceBox::Extractor, CKeyword::kMeta, other, other));
    }
    // What the opening lists; with every box cleared, nothing.
    for (int source = 0; source < 4; ++source) EXPECT_FALSE(SourcePassesBoxes(source, false, false, false));
    EXPECT_TRUE(SourcePassesBoxes(CKeyword::kMetaExtractor, false, true, false));
    EXPECT_TRUE(SourcePassesBoxes(CKeyword::kMetaExtractor, true, false, false));
    EXPECT_FALSE(SourcePassesBoxes(CKeyword::kMeta, false, true, true));
    // An origin code the editor does not know reads as User.
    EXPECT_EQ(CKeyword("x", 1, 0, 4).GetSource(), CKeyword::kUser);
}

TEST(IndexEditRulesTest, SortOrder) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } texts[] = {
        {"", "", 0},
        {"", "a", 1},
        {"a", "", -1},
        {"Apple", "apple", 0},
        {"apple", "Banana", -1},
        {"b", "A", 1},
        {"ab", "abc", -1},
        {"Zebra", "zebra crossing", -1},
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& t : texts) {
        SCOPED_TRACE(std::string(t.a) + " / " + t.b);
        EXPECT_EQ(sign(CompareEditorTexts(t.a, t.b)), t.sign);
    }
    // By source: User first, Meta/Extractor last.
    const CKeyword user("z", 1, 0, 0), meta("a", 2, 0, 1), extractor("b", 3, 0, 2), both("c", 4, 0, 3);
    EXPECT_LT(CompareKeywordRows(user, meta, 1), 0);
    EXPECT_LT(CompareKeywordRows(meta, extractor, 1), 0);
    EXPECT_LT(CompareKeywordRows(extractor, both, 1), 0);
    EXPECT_GT(CompareKeywordRows(user, meta, 0), 0);
    // The keyword column is alphabetical, as the outputs list phrases: accents after the base
    // letters, empty texts last.
    const char* const alphabetical[] = {"\xC3\xA9" "diteur", "espace", "expression", "B\xC3\xA4" "ckerei",
                                        "Br\xC3\xBC" "der"};
    for (size_t i = 0; i + 1 < 3; ++i)
        EXPECT_LT(CompareKeywordRows(CKeyword(alphabetical[i], 1, 0, 0), CKeyword(alphabetical[i + 1], 2, 0, 0), 0), 0)
            << alphabetical[i];
    EXPECT_LT(CompareKeywordRows(CKeyword(alphabetical[3], 1, 0, 0), CKeyword(alphabetical[4], 2, 0, 0), 0), 0);
    EXPECT_GT(CompareKeywordRows(CKeyword("", 1, 0, 0), CKeyword("\xC3\xA9", 2, 0, 0), 0), 0);
    const CKeyUrl untitled(1, "http://h/a", "", 0), titled(2, "http://h/b", "Title", 0);
    EXPECT_GT(CompareUrlRows(untitled, titled, 0), 0);
    EXPECT_LT(CompareUrlRows(untitled, titled, 1), 0);
}

TEST(IndexEditRulesTest, SiteMapAppletChecks) {
    struct Case {
        const char* typed;
        bool accepted;
        int value;
    } sizes[] = {{"50", true, 50}, {"0", true, 0},   {"999", true, 999}, {"1000", false, 0},
                 {"", false, 0},   {"-5", false, 0}, {"12a", false, 0},  {" 120 ", true, 120}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.typed);
        int value = -1;
        EXPECT_EQ(ParseAppletSize(c.typed, value), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(value, c.value);
        }
    }
    EXPECT_EQ(AppletImageName("/home/u/pictures/open.gif"), "open.gif");
    EXPECT_EQ(AppletImageName("node.gif"), "node.gif");
}

}  // namespace
}  // namespace pernoly
