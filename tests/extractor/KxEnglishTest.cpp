// English counting and selection on small injected word lists.
#include <gtest/gtest.h>

#include "extractor/KxLatin.h"
#include "tests/extractor/KxTestUtil.h"

namespace pernoly {
namespace {

using kxtest::ExpectGolden;
using kxtest::Extract;
using kxtest::FeedOptions;

// The lists are small so that the results below can be worked out by hand; a word that is on none
// of them is free to become a phrase.
KxStopLists EnglishLists() {
    KxStopLists lists{};
    lists.EnglishStopWords = "the\na\nof\nand\nis\nin\nto\nwith\n";
    lists.EnglishStopPhrases = "home page\nworkshop\n";
    lists.EnglishVerbs = "grow\ngrows\ngrew\n";
    return lists;
}

class KxEnglishTest : public ::testing::Test {
protected:
    kxtest::StopFixture Fixture{EnglishLists()};
    // Counts the text as English in plain-text mode (or HTML) and answers the document.
    DocumentMemory* Count(const std::string& text, bool html = false) {
        DocumentMemory* doc = nullptr;
        KxCreateDocumentMemory(&doc);
        // The language is set by hand, so these tests do not wait for detection and a text without
        // stop words is counted too.
        doc->LanguageID = kKxEnglish;
        if (html) KxBeginHtmlDocument(doc, Fixture.Stop);
        KxFeedBuffer(doc, Fixture.Stop, text.data(), static_cast<int>(text.size()));
        // A word at the end of a buffer may go on in the next one, so it is not counted yet. The
        // newline completes it; without it the last word and its pairs would be missing.
        KxFeedBuffer(doc, Fixture.Stop, "\n", 1);
        // The record stays valid until the test ends and is freed in TearDown, so callers must not
        // free it themselves.
        Docs.push_back(doc);
        return doc;
    }
    bool Has(DocumentMemory* doc, const char* candidate) {
        return KxHashContains(&doc->CandidateCounts, candidate) == 0;
    }
    void TearDown() override {
        for (DocumentMemory* d : Docs) KxFreeDocumentMemory(d);
    }
    std::vector<DocumentMemory*> Docs;
};

// An empty result means that the word is refused. The refusals are easiest to read in contrasts:
// "ab12" passes but "ab" and "abc123" do not, "(stone)" loses its brackets but "(stone)," is
// refused, and "e-mail" keeps its hyphen while "x-" and "a--b" are refused. Capitals become small
// letters, also beyond ASCII: 0xC9 turns into 0xE9.
TEST_F(KxEnglishTest, Normaliser) {
    struct Case {
        const char* raw;
        const char* word;
    } cases[] = {{"The", ""},
                 {"Quick-Brown", "quick-brown"},
                 {"fox's", ""},
                 {"abc123", ""},
                 {"b2b", ""},
                 {"aaa", ""},
                 {"e-mail", "e-mail"},
                 {"--x", ""},
                 {"ab", ""},
                 {"(stone),", ""},
                 {"(stone)", "stone"},
                 {"garden,", "garden"},
                 {"x-", ""},
                 {"a--b", ""},
                 {"caf\xE9", "caf\xE9"},
                 {"\xC9T\xC9S", "\xE9t\xE9s"},
                 {"c\x9Cur", ""},
                 {"win?", "win"},
                 {"ab12", "ab12"}};
    for (const auto& c : cases) {
        char out[kKxWordBuffer];
        KxNormaliseEnglishWord(Fixture.Stop, c.raw, out);
        EXPECT_STREQ(out, c.word) << c.raw;
    }
}

// What stands between two words decides whether they pair. Thirteen spaces still join and fourteen
// separate, while for tabs it is two and three, so a tab weighs more than a space. A comma after
// "stone" keeps "wall" out of the triple.
TEST_F(KxEnglishTest, PairsTriplesAndBreaks) {
    struct Case {
        std::string text;
        const char* candidate;
        bool counted;
    } cases[] = {
        {"garden stone", "garden stone", true},
        {"garden, stone", "garden stone", false},
        {"garden (stone", "garden stone", false},
        {"garden stone, wall", "garden stone wall", false},
        {"(garden stone wall", "garden stone wall", true},  // punctuation early in the previous word
        {"garden\n\nstone", "garden stone", false},         // a blank line
        {"garden" + std::string(14, ' ') + "stone", "garden stone", false},
        {"garden" + std::string(13, ' ') + "stone", "garden stone", true},
        {"garden\t\tstone", "garden stone", true},
        {"garden\t\t\tstone", "garden stone", false},
        {"garden the stone", "garden stone", false},  // a stop word breaks the pair
        {"old garden stone", "old garden stone", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Has(Count(c.text), c.candidate), c.counted) << c.text;
    EXPECT_TRUE(Has(Count("garden\n\nstone", true), "garden stone"));  // HTML collapses white space
    DocumentMemory* doc = Count("garden stone garden stone");
    int count = 0;
    KxHashGetInt(&doc->CandidateCounts, "garden stone", &count);
    // Of the three neighbouring pairs in this text two are "garden stone" and one is "stone
    // garden", so the count is 2 with four words read.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(doc->WordCount, 4);
}

TEST_F(KxEnglishTest, WordSplitAcrossBuffersCountsOnce) {
    DocumentMemory* doc = nullptr;
    KxCreateDocumentMemory(&doc);
    doc->LanguageID = kKxEnglish;
    for (const char* part : {"gar", "den sto", "ne", "\n"})
        KxFeedBuffer(doc, Fixture.Stop, part, static_cast<int>(std::strlen(part)));
    EXPECT_EQ(KxHashContains(&doc->CandidateCounts, "garden stone"), 0);
    // The candidates are "garden", "stone" and "garden stone". A fragment such as "gar" or "sto"
    // counted at a buffer's end would raise the number.
    EXPECT_EQ(doc->CandidateCount, 3);
    KxFreeDocumentMemory(doc);
}

// Candidates are keyed in small letters, and the spelling seen in the text is kept apart from
// them.
TEST_F(KxEnglishTest, WrittenForms) {
    DocumentMemory* doc = Count("APPLE Apple apple Paris hotel");
    EXPECT_EQ(KxPreferredForm(doc, "apple"), "apple");
    EXPECT_EQ(KxAlternateForm(doc, "apple"), "Apple");
    EXPECT_EQ(KxLatinSurfaceForm(doc, "paris hotel"), "Paris hotel");
    doc = Count("Paris hotel. Hotel");
    // A phrase is spelled word by word: the separate "Hotel" changes how the second word of "paris
    // hotel" is written, although the phrase itself stood there with a small h.
    EXPECT_EQ(KxLatinSurfaceForm(doc, "paris hotel"), "Paris Hotel");
}

// 2999 and 3000 words lie on either side of the limit. Row 5 is the one for 8 phrases (8 - 3), and
// row 33 is its counterpart for large texts (28 + 5).
TEST_F(KxEnglishTest, RowChoice) {
    std::string words;
    for (int i = 0; i < 2999; ++i) words += "garden ";
    auto small = Extract(Fixture.Stop, words, {.Language = kKxEnglish});
    EXPECT_EQ(small.RowIndex, 5);
    auto large = Extract(Fixture.Stop, words + "stone ", {.Language = kKxEnglish});
    EXPECT_EQ(large.WordCount, 3000);
    EXPECT_EQ(large.RowIndex, 33);
    EXPECT_EQ(Extract(Fixture.Stop, "garden stone", {.Language = kKxEnglish, .PhraseCount = 31.0}).RowIndex,
              27);
    KxParamRow row{};
    KxEnglishParameters(&row, 10, 12.0);  // a filled row: the tuned row for 8 with its own counts
    EXPECT_EQ(row.OutputCount, 12);
    EXPECT_EQ(row.TopWordCount, 60);
    EXPECT_DOUBLE_EQ(row.TwoWordWeight, 2.058824);
    EXPECT_EQ(row.FreeCount, 5);
}

TEST_F(KxEnglishTest, SelectionRules) {
    // Equal scores: the later top word comes first.
    auto tie = Extract(Fixture.Stop, "zebra. mango.", {.Language = kKxEnglish});
    EXPECT_EQ(tie.Phrases, (std::vector<std::string>{"mango", "zebra"}));
    // Only adverbs: nothing is written.
    EXPECT_TRUE(Extract(Fixture.Stop, "quickly. slowly. quickly.", {.Language = kKxEnglish}).Phrases.empty());
    // Stop phrases and verbs are never written.
    auto filtered =
        Extract(Fixture.Stop, "workshop. workshop. workshop. grows. grows. tomato", {.Language = kKxEnglish});
    // "workshop" and "grows" occur more often than "tomato", so only the lists can keep them out.
    EXPECT_EQ(filtered.Phrases, (std::vector<std::string>{"tomato"}));
    // Stems: computers and computer share a key (row 5: StemLength 6).
    auto stems = Extract(Fixture.Stop, "computers. computer. computer. cats. cat.", {.Language = kKxEnglish});
    ASSERT_EQ(stems.Phrases.size(), 2u);
    EXPECT_EQ(stems.Phrases[0], "computer");
    // One "computers" and two "computer" are added under the shared key: 3 x 1.494118 = 4.482354.
    // The second phrase comes from "cats" and "cat", which also end up as one.
    EXPECT_NEAR(stems.Scores[0], 3 * 1.494118, 1e-9);
}

// A word longer than the engine's 254 characters is read as its first 254 and the rest.
TEST_F(KxEnglishTest, LongWords) {
    std::string text =
        "garden " + std::string(1000, 'x') + "y stone " + std::string(300, 'q') + "-" + std::string(300, 'r');
    // Whole, a byte at a time and a hundred at a time: the 254-character split must fall at the
    // same places whichever way the text arrives.
    for (std::vector<int> cuts : {std::vector<int>{}, {1}, {100}}) {
        DocumentMemory* doc = nullptr;
        KxCreateDocumentMemory(&doc);
        doc->LanguageID = kKxEnglish;
        for (std::size_t at = 0, i = 0; at < text.size(); ++i) {
            // The empty case is tested first because the index is taken modulo the number of cuts,
            // which would be zero.
            std::size_t n = cuts.empty() ? text.size() : static_cast<std::size_t>(cuts[i % cuts.size()]);
            n = std::min(n, text.size() - at);
            ASSERT_EQ(KxFeedBuffer(doc, Fixture.Stop, text.data() + at, static_cast<int>(n)), 0);
            at += n;
        }
        // The text ends inside a word, so its last 93 characters become a word only when
        // extraction finishes the text. The word count below is read after that.
        ASSERT_EQ(KxExtractPhrases(doc, Fixture.Stop), 0);
        for (const KxListNode* node = doc->CandidateList.Head; node; node = node->Next)
            EXPECT_LT(std::strlen(static_cast<const char*>(node->Data)), 255u);
        // "garden" and "stone" count one each, the 1001 characters make four words and the 601
        // make three: 2 + 4 + 3 = 9.
        EXPECT_EQ(doc->WordCount, 4 + 2 + 1 + 2);  // 1001 bytes: 254 x 3 + 239; 601 bytes: 254 x 2 + 93
        KxFreeDocumentMemory(doc);
    }
}

// A generated document of more than 3000 words takes the rows for large documents.
TEST_F(KxEnglishTest, GoldenLargeDocument) {
    const char* words[] = {"harbour", "lighthouse", "fishing", "boats", "market",
                           "sailors", "tide",       "pier",    "nets",  "gulls"};
    std::string text;
    // With a fixed seed and unsigned arithmetic that wraps, the text is the same in each run. The
    // first state is 3554416254: its upper 16 bits are 54236, so 54236 % 10 = 6 picks "tide", and
    // (state >> 8) % 7 is 1, so a space follows. A full stop follows about one word in seven.
    unsigned state = 12345;
    for (int i = 0; i < 3200; ++i) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % 10];
        text += (state >> 8) % 7 == 0 ? ". " : " ";
    }
    auto result = Extract(Fixture.Stop, text, {.Language = kKxEnglish});
    EXPECT_EQ(result.WordCount, 3200);
    EXPECT_EQ(result.RowIndex, 33);
    // Fed in pieces of 97 bytes, the large text must give the same result down to the last digit
    // of the scores.
    auto again = Extract(Fixture.Stop, text, {.Language = kKxEnglish, .Cuts = {97}});
    EXPECT_EQ(again.Phrases, result.Phrases);
    EXPECT_EQ(again.Scores, result.Scores);
    EXPECT_LE(result.Phrases.size(), 8u);
    ASSERT_FALSE(result.Phrases.empty());
}

TEST_F(KxEnglishTest, CountedWordsCap) {
    std::string text;
    // "zucchini" comes as the 30002nd word and must not enter the candidates at all, while what
    // was counted before the limit stays.
    for (int i = 0; i < 30001; ++i) text += "garden ";
    text += "zucchini ";
    DocumentMemory* doc = Count(text);
    EXPECT_FALSE(Has(doc, "zucchini"));
    EXPECT_TRUE(Has(doc, "garden"));
}

// A crafted page at row 5 with its exact phrases and scores.
TEST_F(KxEnglishTest, GoldenPlainText) {
    const std::string text =
        "Container gardening in small spaces\n\n"
        "Container gardening is a way to grow vegetables in small spaces. A container garden on a balcony\n"
        "needs deep pots, good compost and regular watering. Tomatoes grow in a container garden with\n"
        "plenty of sun. Herbs in pots need compost and regular watering. Compost feeds the vegetables.\n"
        "A raised bed is another option in small spaces. The raised bed warms in spring.\n";
    auto result = Extract(Fixture.Stop, text, {.Language = kKxEnglish});
    ASSERT_EQ(result.RowIndex, 5);
    // "raised bed" is not written: "bed" ends in "ed", the adjective-suffix rule.
    const std::vector<std::pair<std::string, double>> golden = {
        {"container gardening", 5.976472}, {"compost", 4.482354},         {"small spaces", 4.482354},
        {"regular watering", 2.988236},    {"needs deep pots", 2.988236}, {"balcony needs deep", 2.988236},
        {"good compost", 1.494118},        {"raised bed warms", 1}};
    ExpectGolden(result, golden);
}

}  // namespace
}  // namespace pernoly
