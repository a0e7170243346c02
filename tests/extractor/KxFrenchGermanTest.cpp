// French and German counting and selection on small injected word lists.
#include <gtest/gtest.h>

#include "extractor/KxLatin.h"
#include "tests/extractor/KxTestUtil.h"

namespace pernoly {

// Checks French and German text from single words up to scored key phrases, with one small set of
// word lists for all tests. Word rules are called directly through the functions declared here.
// Counting tests use `Count` to feed a text and `Has` to look up a candidate in the document's
// hash. Selection tests use `Extract`, often with a parameter row that is first filled by the
// language's own function and then changed in a few fields. Candidates are looked up in normalised
// form, while extracted phrases come back in the spelling of the text.
bool KxIsFrenchVerbForm(const std::string& word);
// These declarations stand outside the unnamed namespace on purpose: inside it they would declare
// new functions with internal linkage, and the calls would find no definition.
std::string KxStripGermanSuffix(std::string word);
void KxNormaliseGermanWord(const StopMemory* stop, const char* raw, char* out);

namespace {

using kxtest::ExpectGolden;
using kxtest::Extract;

// Each entry ends with a line feed, and lists not set here stay empty. The golden scores below
// rest on these words, so adding one can change which candidates survive.
KxStopLists Lists() {
    KxStopLists lists{};
    lists.FrenchStopWords = "le\nla\nles\nest\net\nun\nune\ndans\n";
    // Written with a blank where the text has an apostrophe, the same form in which candidates are
    // counted, such as "chemin d acc\xE8s".
    lists.FrenchStopPhrases = "page d accueil\n";
    lists.FrenchVerbs = "parlez\nparle\n";
    lists.GermanStopWords = "und\nder\ndie\ndas\nim\nist\nein\nden\n";
    lists.GermanStopPhrases = "startseite\n";
    lists.GermanVerbs = "wachsen\nbraucht\n";
    lists.GermanAdjectiveEndings = "ig\nlich\nes\nbares\n";
    // The last test checks exactly these seven words, so the two lists have to be kept alike.
    lists.EnglishStopWords = "the\nand\nfor\nthis\nyou\nare\nwith\n";
    return lists;
}

class KxLanguageTest : public ::testing::Test {
protected:
    kxtest::StopFixture Fixture{Lists()};
    // Feeds one text and returns its document, which stays owned by the fixture; the caller must
    // not free it.
    DocumentMemory* Count(const std::string& text, int language) {
        DocumentMemory* doc = nullptr;
        KxCreateDocumentMemory(&doc);
        doc->LanguageID = language;
        KxFeedBuffer(doc, Fixture.Stop, text.data(), static_cast<int>(text.size()));
        // A word may go on in the next buffer, so the end of the text does not end the last word.
        // This line feed does.
        KxFeedBuffer(doc, Fixture.Stop, "\n", 1);
        Docs.push_back(doc);
        return doc;
    }
    bool Has(DocumentMemory* doc, const char* candidate) {
        // The hash answers 0 when the key is present, hence the comparison.
        return KxHashContains(&doc->CandidateCounts, candidate) == 0;
    }
    // Runs even after a failed ASSERT and before the members are destroyed, so the documents go
    // while the stop memory still exists.
    void TearDown() override {
        for (DocumentMemory* d : Docs) KxFreeDocumentMemory(d);
    }
    std::vector<DocumentMemory*> Docs;
};

TEST_F(KxLanguageTest, FrenchElisionAndArticles) {
    // The literals are split after "\xE9" and "\x92" because "c" and "a" are hex digits and would
    // be read as part of the escape.
    DocumentMemory* doc = Count(
        "chemin l'\xE9"
        "cole. chemin d'acc\xE8s. de. chemin de fer. donne-moi. pomme d\x92"
        "api",
        kKxFrench);
    // The article "l'" is dropped and also cuts the phrase, so "chemin" and the following noun are
    // not joined and the noun counts alone.
    EXPECT_FALSE(Has(doc, "l"));
    EXPECT_FALSE(Has(doc,
                     "chemin \xE9"
                     "cole"));
    EXPECT_TRUE(Has(doc,
                    "\xE9"
                    "cole"));
    // "d'" and "de" may link two words but not begin a candidate: "chemin de fer" is counted, "de
    // fer" and "de" are not.
    EXPECT_TRUE(Has(doc, "chemin d acc\xE8s"));
    EXPECT_FALSE(Has(doc, "d acc\xE8s"));
    EXPECT_FALSE(Has(doc, "de"));
    EXPECT_FALSE(Has(doc, "de fer"));
    EXPECT_TRUE(Has(doc, "chemin de fer"));
    EXPECT_FALSE(Has(doc, "donne-moi"));
    // Byte 0x92, the curly apostrophe, works like the plain one.
    EXPECT_TRUE(Has(doc, "pomme d api"));
    auto result =
        Extract(Fixture.Stop, "chemin d'acc\xE8s. chemin d'acc\xE8s. jardin.", {.Language = kKxFrench});
    ASSERT_FALSE(result.Phrases.empty());
    // The key is counted with a blank, but the phrase is given back with the apostrophe of the
    // text.
    EXPECT_EQ(result.Phrases[0], "chemin d'acc\xE8s");
}

// Rows come in pairs with a like ending, one accepted and one refused, such as "parlez" and "nez".
// The function gets no stop memory, so "parlez" is true by its form and not because the fixture
// lists it. The table fixes the answers of the ending rules rather than grammar: "normand" is true
// and "vend" is false. The last row shows that words must arrive in lower case.
TEST_F(KxLanguageTest, FrenchVerbEndings) {
    struct Case {
        const char* word;
        bool verb;
    } cases[] = {
        {"parlez", true},
        {"nez", false},
        {"finira", true},
        {"cam\xE9ra", false},
        {"maintiens", true},
        {"souviens", false},
        {"prendre", true},
        {"\xE9"
         "crire",
         false},
        {"chanter", true},
        {"premier", false},
        {"parlons", true},
        {"maisons", false},
        {"parlent", true},
        {"rapidement", false},
        {"prendres", true},
        {"lectures", false},
        {"feront", true},
        {"pont", false},
        {"agrandis", true},
        {"avis", false},
        {"franchise", true},
        {"surprise", false},
        {"finissait", true},
        {"produit", false},
        {"interdits", true},
        {"produits", false},
        {"interdite", true},
        {"conduite", false},
        {"interdites", true},
        {"conduites", false},
        {"voulu", true},
        {"menu", false},
        {"voulue", true},
        {"banque", false},
        {"voulues", true},
        {"banques", false},
        {"finir", true},
        {"dir", false},
        {"court", true},
        {"offert", false},
        {"courte", true},
        {"offerte", false},
        {"courtes", true},
        {"offertes", false},
        {"prend", true},
        {"vend", false},
        {"prends", true},
        {"vends", false},
        {"normand", true},
        {"chaland", false},
        {"normands", true},
        {"chalands", false},
        {"poli", true},
        {"ali", false},
        {"polie", true},
        {"lie", false},
        {"polies", true},
        {"lies", false},
        {"Parlez", false},
    };
    for (const auto& c : cases) EXPECT_EQ(KxIsFrenchVerbForm(c.word), c.verb) << c.word;
}

TEST_F(KxLanguageTest, FrenchAdjectiveGivesWayToSameStem) {
    KxParamRow row{};
    KxFrenchParameters(&row, 10, 8);
    // Set after the row is filled, which would otherwise overwrite it. Five letters give both
    // words the stem "heure", so the adjective yields to "heures" although it occurs three times
    // and the noun once.
    row.StemLength = 5;
    auto result =
        Extract(Fixture.Stop, "heureux. heureux. heureux. heures.", {.Language = kKxFrench, .Row = &row});
    EXPECT_EQ(result.Phrases, (std::vector<std::string>{"heures"}));
    // Sets only an upper limit: with "parlez" refused as a verb, no more than "jardin" can remain.
    EXPECT_TRUE(
        Extract(Fixture.Stop, "parlez jardin. parlez jardin.", {.Language = kKxFrench}).Phrases.size() <= 1);
}

TEST_F(KxLanguageTest, FrenchGolden) {
    const std::string text =
        "Le jardin potager\n\n"
        "Le jardin potager est un espace o\xF9 l'on cultive des l\xE9gumes. Dans le jardin potager, les "
        "tomates et "
        "les salades poussent bien. Le compost de jardin enrichit la terre. Le chemin d'acc\xE8s au jardin "
        "potager "
        "est en pierre. Les outils de jardin sont dans une cabane. Les l\xE9gumes du jardin potager sont "
        "vendus au "
        "march\xE9.\n";
    auto result = Extract(Fixture.Stop, text, {.Language = kKxFrench});
    // The scores belong to this parameter row. Checking it first shows a change of row as such,
    // not as a list of wrong scores.
    ASSERT_EQ(result.RowIndex, 5);
    ASSERT_FALSE(result.Phrases.empty());
    // "poussent" is a verb form by its ending; "sont" is no verb of the fixture list.
    const std::vector<std::pair<std::string, double>> golden = {{"jardin potager", 23.909802},
                                                                {"jardin sont", 6.831372},
                                                                {"cabane", 3.415686},
                                                                {"outils de jardin", 3.415686},
                                                                {"chemin d'acc\xE8s", 3.415686},
                                                                {"terre", 3.415686},
                                                                {"compost de jardin", 3.415686},
                                                                {"tomates", 3.415686}};
    // All scores are multiples of 3.415686: twice that is 6.831372 and seven times is 23.909802.
    // If all move by one factor, look at the weighting; if a single one moves, look at the
    // counting.
    ExpectGolden(result, golden);
}

// Words come in as the normaliser leaves them, in lower case and without umlauts. The stem need
// not be a word; what matters is that related forms meet, as "hauses" and "hauser" do in "hau". A
// double s at the end stays, as in "schluss" and "strass".
TEST_F(KxLanguageTest, GermanSuffixStripping) {
    struct Case {
        const char* word;
        const char* stripped;
    } cases[] = {{"organisation", "orga"},
                 {"information", "inform"},
                 {"universitat", "univ"},
                 {"hauses", "hau"},
                 {"strasse", "strass"},
                 {"schluss", "schluss"},
                 {"gesellschaften", "gesellschaft"},
                 {"lehrerinnen", "lehreri"},
                 {"hauser", "hau"},
                 {"kindes", "kind"}};
    for (const auto& c : cases) EXPECT_EQ(KxStripGermanSuffix(c.word), c.stripped) << c.word;
}

TEST_F(KxLanguageTest, GermanReader) {
    // A hyphen at the line end disappears before a small letter but stays before a capital, as
    // "nord-amerika" shows below.
    EXPECT_TRUE(Has(Count("Silben-\ntrennung", kKxGerman), "silbentrennung"));
    // Here the hyphen is followed by a blank, not a line end. The word is only the first half of a
    // compound and is not counted in either form.
    DocumentMemory* doc = Count("Binde- und", kKxGerman);
    EXPECT_FALSE(Has(doc, "binde-"));
    EXPECT_FALSE(Has(doc, "binde"));
    EXPECT_TRUE(Has(Count("Nord-\nAmerika", kKxGerman), "nord-amerika"));
    // The cuts fall after the hyphen, after the line feed and before the hyphen, so each stage of
    // the joining has to survive a change of buffer. The last one also has an indented second
    // line.
    for (auto parts : {std::vector<const char*>{"Silben-", "\ntrennung"},
                       {"Silben-\n", "trennung"},
                       {"Silben", "-\n  trennung"}}) {
        DocumentMemory* split = nullptr;
        KxCreateDocumentMemory(&split);
        split->LanguageID = kKxGerman;
        for (const char* p : parts) KxFeedBuffer(split, Fixture.Stop, p, static_cast<int>(std::strlen(p)));
        KxFeedBuffer(split, Fixture.Stop, "\n", 1);
        EXPECT_EQ(KxHashContains(&split->CandidateCounts, "silbentrennung"), 0) << parts[0];
        KxFreeDocumentMemory(split);
    }
    // Sixty parts of five bytes plus the ending would join to about 300 bytes, more than a word
    // may hold. No counted candidate may pass 254.
    std::string run;
    for (int i = 0; i < 60; ++i) run += "Wort-\n";
    run += "ende";
    doc = Count(run, kKxGerman);
    for (const KxListNode* n = doc->CandidateList.Head; n; n = n->Next)
        EXPECT_LE(std::strlen(static_cast<const char*>(n->Data)), 254u);
    // The caller provides the output buffer, of the size used for words.
    char out[kKxWordBuffer];
    // Umlaut, sharp s, "SS" and capitals all lead to one key, so these spellings are counted
    // together.
    for (const char* w : {"Gr\xF6\xDF"
                          "e",
                          "GR\xD6SSE", "Gr\xF6sse"}) {
        KxNormaliseGermanWord(Fixture.Stop, w, out);
        EXPECT_STREQ(out, "grosse") << w;
    }
}

TEST_F(KxLanguageTest, GermanCompoundWindows) {
    KxParamRow row{};
    KxGermanParameters(&row, 10, 8);
    row.StemLength = 6;
    // With these two limits the scores come out as plain counts, which can be worked out by hand.
    row.EarlyPosition = 0;
    row.LatePosition = 1000000;
    auto result = Extract(Fixture.Stop, "Garten. Garten. Garten. Garten. Garten. Hausgarten. Hausgarten.",
                          {.Language = kKxGerman, .Row = &row});
    ASSERT_EQ(result.Phrases.size(), 2u);
    EXPECT_EQ(result.Phrases[0], "Garten");
    // Five occurrences of "Garten" plus the two of "Hausgarten", which ends in it. The compound
    // still keeps its own 2.
    EXPECT_DOUBLE_EQ(result.Scores[0], 7.0);
    EXPECT_EQ(result.Phrases[1], "Hausgarten");
    EXPECT_DOUBLE_EQ(result.Scores[1], 2.0);
}

TEST_F(KxLanguageTest, GermanGates) {
    KxParamRow row{};
    KxGermanParameters(&row, 10, 8);
    row.FreeCount = 100;
    // "Hauses" and "H\xE4user" share the stem "hau", and "Kindes" and "Kinder" share "kind". One
    // form per stem is kept, the more frequent: 3 against 2, and 2 against 1.
    auto dedup =
        Extract(Fixture.Stop, "H\xE4user. H\xE4user. H\xE4user. Hauses. Hauses. Kinder. Kinder. Kindes.",
                {.Language = kKxGerman, .Row = &row});
    EXPECT_EQ(dedup.Phrases, (std::vector<std::string>{"H\xE4user", "Kinder"}));
    // Each unwanted candidate falls to a different rule: "schnell" is written small, "lustig" has
    // the listed ending "ig", and "wachsen" is a listed verb.
    auto gates = Extract(Fixture.Stop, "schnell. schnell. Marketing. Garten lustig. Garten lustig. wachsen.",
                         {.Language = kKxGerman, .Row = &row});
    for (const std::string& p : gates.Phrases) {
        EXPECT_NE(p, "schnell");
        EXPECT_NE(p, "Garten lustig");
        EXPECT_NE(p, "wachsen");
    }
    // The loop above also passes on an empty result, so one phrase must be present. "Marketing"
    // comes through with a single occurrence, while "schnell" with two does not.
    EXPECT_NE(std::find(gates.Phrases.begin(), gates.Phrases.end(), "Marketing"), gates.Phrases.end());
}

TEST_F(KxLanguageTest, GermanGolden) {
    const std::string text =
        "Der Garten im Sommer\n\n"
        "Der Garten ist ein Ort der Ruhe. Im Garten wachsen Blumen und Gem\xFCse. Der Hausgarten braucht "
        "viel Pflege "
        "und Wasser. Im Sommer muss man den Garten jeden Tag gie\xDF"
        "en. Ein kleiner Garten kann auf dem Balkon "
        "entstehen. Der Kompost im Garten verbessert den Boden. Die Tomaten im Garten brauchen Sonne und "
        "Wasser.\n";
    auto result = Extract(Fixture.Stop, text, {.Language = kKxGerman});
    ASSERT_EQ(result.RowIndex, 5);
    // "Garten" 7 times, all early; "wachsen" and "braucht" are verbs of the fixture list.
    const std::vector<std::pair<std::string, double>> golden = {
        {"Garten", 38.898041},        {"Wasser", 11.113726},          {"Sommer", 11.113726},
        {"brauchen Sonne", 5.556863}, {"Garten brauchen", 5.556863},  {"Tomaten", 5.556863},
        {"Boden", 5.556863},          {"Garten verbessert", 5.556863}};
    // One occurrence is worth 5.556863 here: "Wasser" and "Sommer" with two reach 11.113726, and
    // "Garten" with seven reaches 38.898041.
    ExpectGolden(result, golden);
}

// Manuals in French or German often keep a paragraph in English: its function words count
// like any other unknown word, and must still never stand alone as a key phrase.
TEST_F(KxLanguageTest, EnglishParagraphOnFrenchAndGermanPages) {
    // Starts with a line feed so that the English text does not run on from the last sentence
    // before it.
    const std::string english =
        "\nThe tools are in the shed and you can use the tools for this garden. The shed is open and "
        "the tools are there for you. This is the garden and the shed with the tools.\n";
    struct Case {
        int language;
        std::string text;
    } cases[] = {
        {kKxFrench,
         "Le jardin potager\n\nLe jardin potager est un espace o\xF9 l'on cultive des l\xE9gumes. Le compost de "
         "jardin enrichit la terre. Les outils de jardin sont dans une cabane." +
             english},
        {kKxGerman,
         "Der Garten im Sommer\n\nDer Garten ist ein Ort der Ruhe. Im Garten wachsen Blumen und Gem\xFCse. Der "
         "Kompost im Garten verbessert den Boden." +
             english},
    };
    for (const Case& c : cases) {
        KxParamRow row{};
        (c.language == kKxFrench ? KxFrenchParameters : KxGermanParameters)(&row, 100, 7.5);
        // The limits are raised to 30 so that weaker candidates come out too; with a short list, a
        // function word just below the cut would go unnoticed.
        row.OutputCount = 30;
        row.TopWordCount = 30;
        row.FreeCount = 30;
        auto result = Extract(Fixture.Stop, c.text, {.Language = c.language, .Row = &row});
        // Without any phrase the checks below would pass without testing anything.
        ASSERT_FALSE(result.Phrases.empty()) << c.language;
        // Taken by value because the copy is changed to lower case. The whole phrase is compared,
        // so a function word inside a longer phrase is allowed.
        for (std::string p : result.Phrases) {
            // The cast is needed because accented bytes such as 0xE9 are negative where `char` is
            // signed, and `std::tolower` is undefined for such values.
            for (char& ch : p) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            for (const char* stop : {"the", "and", "for", "this", "you", "are", "with"})
                EXPECT_NE(p, stop) << c.language;
        }
    }
}

}  // namespace
}  // namespace pernoly
