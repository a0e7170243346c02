// Language detection and the replay of the kept text.
#include <gtest/gtest.h>

#include "tests/extractor/KxTestUtil.h"

namespace pernoly {
namespace {

using kxtest::Extract;
using kxtest::FeedOptions;

// The word "shared" stands in all three lists, so it adds to each language's hits alike and can be
// used to show that hits without a difference decide nothing.
KxStopLists DetectionLists() {
    KxStopLists lists{};
    lists.EnglishStopWords =
        "the\nof\nand\nis\nto\nin\nit\nwas\non\nfor\nwith\nat\nthis\nthat\nbe\nare\nshared\n";
    lists.FrenchStopWords = "le\nla\net\nles\nun\nune\nest\nshared\n";
    lists.GermanStopWords = "und\nder\ndie\ndas\nist\nein\nshared\n";
    return lists;
}

class KxDetectTest : public ::testing::Test {
protected:
    kxtest::StopFixture Fixture{DetectionLists()};
    // Answers the language after one buffer. With extract false only feeding can have decided it;
    // with true the decision at the end of the text is included. The value is read before the
    // record is freed.
    int Detected(const std::string& text, bool extract) {
        DocumentMemory* doc = nullptr;
        KxCreateDocumentMemory(&doc);
        KxFeedBuffer(doc, Fixture.Stop, text.data(), static_cast<int>(text.size()));
        if (extract) KxExtractPhrases(doc, Fixture.Stop);
        int language = doc->DetectedLanguage;
        KxFreeDocumentMemory(doc);
        return language;
    }
};

// The texts end in a space so that their last word is complete when the buffer ends.
TEST_F(KxDetectTest, Thresholds) {
    struct Case {
        const char* text;
        bool atEnd;
        int language;
    } cases[] = {
        {"the of and is to in it was on for garden ", false, 0},                // 10 hits: not yet
        {"the of and is to in it was on for with garden ", false, 1},           // the 11th fixes English
        {"the of and is to in le garden ", true, 1},                            // 6/1/0 at the end
        {"the of and is to le la et garden ", true, 0},                         // 5/3: no lead
        {"shared shared shared shared shared shared shared shared ", true, 0},  // shared words never lead
        {"und der die das ist ein und der die das ist ein und ", false, 4},
        {"le la et les un une est le la et les un une ", false, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Detected(c.text, c.atEnd), c.language) << c.text;
    // This is the 5 to 3 text again, now with a repeated phrase. While the language is undecided
    // no phrases come out, however often the words occur.
    auto none = Extract(Fixture.Stop, "the of and is to le la et garden stone garden stone ");
    EXPECT_TRUE(none.Phrases.empty());
}

TEST_F(KxDetectTest, SplitWordIsLookedUpOnce) {
    // Ten complete hits and the start of an eleventh. Neither "wi" nor "th" is on a list, so
    // looking up the pieces separately would leave the count at ten.
    const std::string text = "the of and is to in it was on for wi";
    DocumentMemory* doc = nullptr;
    KxCreateDocumentMemory(&doc);
    KxFeedBuffer(doc, Fixture.Stop, text.data(), static_cast<int>(text.size()));
    EXPECT_EQ(doc->DetectedLanguage, 0);
    KxFeedBuffer(doc, Fixture.Stop, "th garden", 9);  // "with" completed: the 11th hit
    EXPECT_EQ(doc->DetectedLanguage, 1);
    EXPECT_EQ(doc->EnglishHits, 11);
    KxFreeDocumentMemory(doc);
}

TEST_F(KxDetectTest, JapaneseTextGetsNoLanguage) {
    std::u16string units = u"\u6771\u4EAC\u306E\u5929\u6C17\u3002\u5927\u962A\u306E\u5929\u6C17\u3002";
    DocumentMemory* doc = nullptr;
    KxCreateDocumentMemory(&doc);
    doc->CharCodeID = kKxUcs2;
    // The length is in bytes, two for each unit: the 12 units make 24 bytes.
    ASSERT_EQ(KxFeedBuffer(doc, Fixture.Stop, units.data(), static_cast<int>(units.size() * 2)), 0);
    ASSERT_EQ(KxExtractPhrases(doc, Fixture.Stop), 0);
    EXPECT_EQ(doc->DetectedLanguage, 0);
    EXPECT_EQ(doc->SelectedCount, 0);
    KxFreeDocumentMemory(doc);
}

// The phrases and scores do not depend on where the buffers end, nor on where in the text the
// language is decided.
TEST_F(KxDetectTest, ReplayEquivalence) {
    // The first sentence holds eleven hits, with the last "the" as the eleventh, so the language
    // is fixed early and the text before it has to be replayed.
    std::string early = "The garden of the house is on the hill and the garden stone is in the garden. ";
    for (int i = 0; i < 6; ++i)
        early += "A garden stone path leads to the stone wall of the old garden house. ";
    // At most eight hits in the whole text, so the decision falls only at the end and everything
    // is replayed.
    std::string late =
        "Garden stone paths lead to stone walls. The garden house is old and the stone wall is in it. ";
    const std::string texts[] = {early, late};
    for (const std::string& text : texts) {
        auto whole = Extract(Fixture.Stop, text);
        ASSERT_EQ(whole.Language, 1);
        ASSERT_FALSE(whole.Phrases.empty());
        // The sizes run from a byte at a time to one larger than either text, and the last one
        // leaves a single byte over.
        for (std::vector<int> cuts : {std::vector<int>{1},
                                      {7},
                                      {4096},
                                      {3, 11},
                                      {20, static_cast<int>(text.size())},
                                      {static_cast<int>(text.size()) - 1}}) {
            FeedOptions options;
            options.Cuts = cuts;
            auto split = Extract(Fixture.Stop, text, options);
            EXPECT_EQ(split.Phrases, whole.Phrases) << cuts[0];
            // Exact equality is meant here: replayed text must be counted in the same order as
            // text fed in one piece.
            EXPECT_EQ(split.Scores, whole.Scores) << cuts[0];
        }
    }
    // Decided only at the end: fewer than 11 hits in all.
    const std::string shortText =
        "The garden stone is in the garden and the wall is at the gate. Garden stone. ";
    auto shortWhole = Extract(Fixture.Stop, shortText);
    EXPECT_EQ(shortWhole.Language, 1);
    FeedOptions bytes;
    bytes.Cuts = {1};
    EXPECT_EQ(Extract(Fixture.Stop, shortText, bytes).Phrases, shortWhole.Phrases);
}

}  // namespace
}  // namespace pernoly
