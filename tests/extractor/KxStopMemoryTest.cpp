// The stop memory: user entries, built-in lookups and a lint over every built-in list.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/extractor/KxTestUtil.h"

namespace pernoly {
namespace {

// Adds entries one at a time and checks the return code of each. The lookups at the end depend on
// entries that the table expects to be accepted, so removing one of those cases breaks them.
TEST(KxStopMemoryTest, UserEntries) {
    kxtest::StopFixture fixture{KxStopLists{}};
    StopMemory* stop = fixture.Stop;
    const char16_t ucs2Word[] = u"caf\u00E9";
    const char16_t ucs2Bad[] = u"\u6771";
    struct Case {
        bool phrase;
        int language, charCode;
        // Untyped because cases with charCode 2 pass char16_t strings while the others pass bytes.
        const void* text;
        // Zero means the entry was accepted. Refusals differ by language and by word or phrase: an
        // empty English word gives 7, an empty English phrase 6.
        int code;
    } cases[] = {
        {false, 3, 0, "abc", 5},
        {false, 1, 3, "abc", 4},
        {false, 1, 0, "Abc", 7},
        {false, 2, 0, "a b", 9},
        {false, 4, 0,
         "stra\xDF"
         "e",
         12},
        {false, 1, 0, "and/or", 0},
        {false, 1, 0, "e-mail", 0},
        {false, 1, 0, "", 7},
        {false, 2, 2, ucs2Word, 0},
        {false, 4, 2, ucs2Bad, 12},
        {false, 1, 1, "\x82t\x82", 0},
        {true, 1, 0, "", 6},
        {true, 3, 2, u"", 10},
        {true, 3, 0, "x", 4},
        {true, 2, 0, "j ai", 0},
        {true, 2, 0, "j'ai", 8},
        {true, 4, 0, "Faq", 11},
        {true, 1, 0, "home page", 0},
        {true, 5, 0, "x", 5},
        {true, 3, 2, u"\u30B7\u30B9", 0},
    };
    for (const auto& c : cases) {
        int code = c.phrase ? KxAddStopPhrase(stop, c.language, c.charCode, c.text)
                            : KxAddStopWord(stop, c.language, c.charCode, c.text);
        EXPECT_EQ(code, c.code) << (c.phrase ? "phrase " : "word ") << c.language << "/" << c.charCode;
    }
    // KxHashContains answers 0 for a hit. The word was added as 16-bit units and is found here by
    // its single-byte form, so entries are converted before they are stored.
    EXPECT_EQ(KxHashContains(&stop->FrenchStopWords, "caf\xE9"), 0);
    EXPECT_EQ(KxHashContains(&stop->EnglishStopWords, "\xE9t\xE9"), 0);  // converted from code page 437
    EXPECT_EQ(KxHashContains(&stop->FrenchStopPhrases, "j ai"), 0);
    // A null stop memory is refused with its own code, 3.
    EXPECT_EQ(KxAddStopWord(nullptr, 1, 0, "x"), 3);
}

// No list is supplied here, so the tables checked below are filled without help from KxStopLists.
TEST(KxStopMemoryTest, FixedListsAndLookups) {
    kxtest::StopFixture fixture{KxStopLists{}};
    const StopMemory* stop = fixture.Stop;
    // The counts are exact, so adding or removing a fixed entry means changing the number here as
    // well. The entity total is written as a sum of three groups, 391 in all.
    EXPECT_EQ(stop->MailHeaderTable.EntryCount, 35);
    EXPECT_EQ(stop->EntityTable.EntryCount, 224 + 68 + 99);
    EXPECT_EQ(stop->FrenchArticles.EntryCount, 10);
    EXPECT_EQ(stop->FrenchPronouns.EntryCount, 31);
    EXPECT_EQ(stop->JapaneseNumerals.EntryCount, 41);
    // The pronoun counts only as a suffix after a hyphen; standing alone it does not match.
    EXPECT_TRUE(KxHasFrenchPronounSuffix(stop, "donne-moi"));
    EXPECT_FALSE(KxHasFrenchPronounSuffix(stop, "moi"));
    EXPECT_TRUE(KxIsJapaneseNumeral(stop, u'\u5104'));
}

// Faults in curated data would silently cost phrases on every page: check every list.
TEST(KxStopMemoryTest, BuiltinListsLint) {
    const KxStopLists& lists = KxBuiltinLists();
    struct List {
        const char* name;
        const char* text;
        // These flags choose the rules: phrases permits blanks, german demands a twin without
        // umlauts or sharp s, and french demands a twin without accents. The adjective endings
        // leave german off, so an ending such as "mäßig" needs no twin there.
        bool phrases, german, french;
    } all[] = {
        {"en_stopwords", lists.EnglishStopWords, false, false, false},
        {"en_stopphrases", lists.EnglishStopPhrases, true, false, false},
        {"en_verbs", lists.EnglishVerbs, false, false, false},
        {"fr_stopwords", lists.FrenchStopWords, false, false, false},
        {"fr_stopphrases", lists.FrenchStopPhrases, true, false, false},
        {"fr_verbs", lists.FrenchVerbs, false, false, true},
        {"de_stopwords", lists.GermanStopWords, false, true, false},
        {"de_stopphrases", lists.GermanStopPhrases, true, true, false},
        {"de_verbs", lists.GermanVerbs, false, true, false},
        {"de_adjective_endings", lists.GermanAdjectiveEndings, false, false, false},
    };
    for (const List& list : all) {
        std::set<std::string> entries;
        std::istringstream in(list.text);
        std::string line;
        while (std::getline(in, line)) {
            // Lines starting with # are skipped as comments. An empty line stops the test, but a
            // line feed at the very end of a list is harmless, since getline yields no further
            // line after it.
            if (!line.empty() && line[0] == '#') continue;
            ASSERT_FALSE(line.empty()) << list.name << ": empty entry";
            std::vector<char> ansi(line.size() + 2);
            unsigned char pending[4];
            int pendingLength = 0;
            int n = KxUtf8ToAnsi(line.data(), static_cast<int>(line.size()), pending, &pendingLength,
                                 ansi.data());
            // Bytes left pending would mean that the line ends inside a UTF-8 sequence.
            EXPECT_EQ(pendingLength, 0) << list.name << ": " << line;
            std::string word(ansi.data(), static_cast<std::size_t>(n));
            EXPECT_LT(word.size(), 255u) << list.name;
            int blanks = 0;
            for (unsigned char c : word) {
                EXPECT_FALSE(KxIsUpper(c)) << list.name << ": " << line;
                // Bytes from 0xDF upwards are the sharp s and the accented small letters of
                // Latin-1, apart from 0xF7, the division sign. Digits and apostrophes fail, which
                // is why entries are written like "aujourd hui".
                bool ok =
                    c == '-' || c == '/' || (list.phrases && c == ' ') || (c >= 'a' && c <= 'z') || c >= 0xDF;
                EXPECT_TRUE(ok && c != 0xF7 && c != '?') << list.name << ": " << line;
                blanks += c == ' ';
            }
            // Two blanks allow at most three words, as in "page d accueil".
            EXPECT_LE(blanks, 2) << list.name << ": " << line;
            EXPECT_EQ(word.find("  "), std::string::npos) << list.name;
            // The UTF-8 line is kept rather than the converted word, because the twin checks below
            // replace UTF-8 sequences. A repeated entry collapses in the set without being
            // reported.
            entries.insert(line);
        }
        // Replaces every umlaut and sharp s, so "mäßig" becomes "massig". Each inner loop ends
        // because no replacement contains the text it replaces.
        auto fold = [](std::string w) {
            for (auto [from, to] :
                 {std::pair{"ä", "a"}, std::pair{"ö", "o"}, std::pair{"ü", "u"}, std::pair{"ß", "ss"}})
                for (std::size_t at; (at = w.find(from)) != std::string::npos;)
                    w.replace(at, std::strlen(from), to);
            return w;
        };
        auto unaccent = [](std::string w) {
            const char* pairs[][2] = {{"à", "a"}, {"â", "a"}, {"ä", "a"}, {"é", "e"}, {"è", "e"},
                                      {"ê", "e"}, {"ë", "e"}, {"î", "i"}, {"ï", "i"}, {"ô", "o"},
                                      {"ö", "o"}, {"ù", "u"}, {"û", "u"}, {"ü", "u"}, {"ç", "c"}};
            for (auto& p : pairs)
                for (std::size_t at; (at = w.find(p[0])) != std::string::npos;)
                    w.replace(at, std::strlen(p[0]), p[1]);
            return w;
        };
        // An entry without special letters is its own twin and passes. The check runs one way
        // only: "zwölf" requires "zwolf", but "zwolf" alone is accepted.
        for (const std::string& e : entries) {
            if (list.german) {
                EXPECT_TRUE(entries.count(fold(e))) << list.name << ": no folded twin of " << e;
            }
            if (list.french) {
                EXPECT_TRUE(entries.count(unaccent(e))) << list.name << ": no plain twin of " << e;
            }
        }
    }
    // From here the lists are tested through the hash tables built from them, not as text. The
    // checks use EXPECT, so a failed lookup still lets the loop go on and the memory be freed at
    // the end.
    StopMemory* stop = nullptr;
    ASSERT_EQ(KxCreateStopMemory(&stop), 0);
    // The entries the engine's rules and tests rely on.
    for (const char* w :
         {"the", "a", "about", "actually", "yrs", "zip", "zip/postal", "april/may", "april-may", "and/or"})
        EXPECT_EQ(KxHashContains(&stop->EnglishStopWords, w), 0) << w;
    for (const char* w : {"abstract", "accuracy", "workshop", "young", "home page", "long term", "e-mail"})
        EXPECT_EQ(KxHashContains(&stop->EnglishStopPhrases, w), 0) << w;
    for (const char* w : {"accept", "accepts", "achieve", "achieved", "write", "writes", "wrote"})
        EXPECT_EQ(KxHashContains(&stop->EnglishVerbs, w), 0) << w;
    for (const char* w : {"abord", "accueil", "acord", "acre", "with", "workshop", "y", "apr\xE8s-midi"})
        EXPECT_EQ(KxHashContains(&stop->FrenchStopWords, w), 0) << w;
    for (const char* w : {"absolu", "absolus", "vue", "web", "aujourd hui", "monde entier", "page d accueil"})
        EXPECT_EQ(KxHashContains(&stop->FrenchStopPhrases, w), 0) << w;
    // One literal is split before its final "e" because a hex escape swallows all hex digits that
    // follow it; unsplit, the "e" would become part of the escape.
    for (const char* w : {"a", "abaisse", "abaiss\xE9", "abaissee",
                          "abaiss\xE9"
                          "e",
                          "vus", "parlez", "finir"})
        EXPECT_EQ(KxHashContains(&stop->FrenchVerbs, w), 0) << w;
    for (const char* w : {"ab", "abb", "abend", "abende", "zwo", "zwolf", "zw\xF6lf", "und/oder", "ahnlich",
                          "\xE4hnlich", "und"})
        EXPECT_EQ(KxHashContains(&stop->GermanStopWords, w), 0) << w;
    for (const char* w :
         {"abbildung", "abhangig", "abh\xE4ngig", "zwoten", "zwoter", "zwotes", "faq suchmaske"})
        EXPECT_EQ(KxHashContains(&stop->GermanStopPhrases, w), 0) << w;
    for (const char* w : {"abbiegen", "abbiegend", "abdecken", "zweifle"})
        EXPECT_EQ(KxHashContains(&stop->GermanVerbs, w), 0) << w;
    for (const char* w : {"al", "ig", "iv", "\xF6s", "bar", "lich", "isch", "haft", "m\xE4\xDFig", "abelem",
                          "haftem", "ischem", "lichem", "m\xE4\xDFige", "m\xE4\xDFigem", "m\xE4\xDFigen",
                          "m\xE4\xDFiger", "m\xE4\xDFiges"})
        EXPECT_EQ(KxHashContains(&stop->GermanAdjectiveEndings, w), 0) << w;
    // Ordinary content words must be absent from both stop word tables, and a miss is any nonzero
    // answer.
    for (const char* w : {"garden", "stone", "schnell", "garten"}) {
        EXPECT_NE(KxHashContains(&stop->EnglishStopWords, w), 0) << w;
        EXPECT_NE(KxHashContains(&stop->GermanStopWords, w), 0) << w;
    }
    EXPECT_EQ(KxHashContainsUcs2(&stop->JapaneseCounters, u"\u5186"), 0);
    EXPECT_EQ(stop->JapaneseTimeWordLength, 4);  // the longest built-in time expression
    KxFreeStopMemory(stop);
}

}  // namespace
}  // namespace pernoly
