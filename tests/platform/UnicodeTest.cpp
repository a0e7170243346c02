#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

// Texts whose folding differs from lower-casing or needs more than ASCII.
const char* const kSamples[] = {
    "ASCII Mixed",
    "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9",  // Ünïcödé
    "\xC3\x89LAN",                                  // ÉLAN
    "\xE1\xBA\x9E",                                 // capital sharp s folds to ss
    "Stra\xC3\x9F" "e",                             // Straße: ß folds to ss
    "\xEF\xAC\x81",                                 // ligature fi folds to fi
    "\xCE\x90",                                     // ΐ folds to three code points
    "\xCE\xA3\xCF\x82\xCF\x83",                     // Σςσ all fold to σ
    "\xC7\x84\xC7\x85\xC7\x86",                     // Ǆǅǆ
    "\xC4\xB0",                                     // İ folds to i and a combining dot
    "\xE1\x8F\xB8",                                 // Cherokee small letter folds to capital
    "\xEF\xBC\xA1\xEF\xBC\xBA",                     // fullwidth ＡＺ
    "\xF0\x90\x90\x80",                             // Deseret capital
    "\xE6\x97\xA5\xE6\x9C\xAC",                     // no case
};

TEST(UnicodeTest, FoldCaseFoldsEveryCaseVariantToOneText) {
    // Spellings of one word in Latin, Greek and Cyrillic letters, sharp s among them.
    const std::vector<std::vector<std::string>> words = {
        {"\xC3\x89L\xC3\x88VE", "\xC3\x89l\xC3\xA8ve", "\xC3\xA9l\xC3\xA8ve"},  // ÉLÈVE Élève élève
        {"stra\xC3\x9F" "e", "strasse", "STRASSE", "STRA\xE1\xBA\x9E" "E"},           // straße ... STRAẞE
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"},  // ΣΟΦΙΑ σοφια
        {"\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80", "\xD0\x9C\xD0\xB8\xD1\x80"},  // МИР мир Мир
        {"\xC5\x92uvre", "\xC5\x93uvre"},                                             // Œuvre œuvre
    };
    for (const auto& spellings : words)
        for (const std::string& s : spellings) EXPECT_EQ(FoldCase(s), FoldCase(spellings[0])) << s;
    EXPECT_EQ(FoldCase("Stra\xC3\x9F" "e"), "strasse");
    EXPECT_EQ(FoldCase("\xCE\xA3\xCF\x82"), "\xCF\x83\xCF\x83");
    // Accents are not case: élève and eleve stay two words.
    EXPECT_NE(FoldCase("\xC3\xA9l\xC3\xA8ve"), FoldCase("eleve"));
    // Bytes that are not UTF-8 pass through; the rest around them is folded.
    EXPECT_EQ(FoldCase("A\xFF" "B\xC3"), "a\xFF" "b\xC3");
    EXPECT_TRUE(StartsWithFolded("\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9", "\xC3\xBCN\xC3\x8F"));
    EXPECT_TRUE(StartsWithFolded("Stra\xC3\x9F" "e", "STRASS"));
    EXPECT_FALSE(StartsWithFolded("\xC3\x9C" "ber", "u"));
    EXPECT_FALSE(StartsWithFolded("ab", "abc"));
}

TEST(UnicodeTest, CollationOrdersAlphabeticallyWithAccentsSecond) {
    // Each list in alphabetical order, as byte order does not give it.
    const std::vector<std::vector<std::string>> lists = {
        {"\xC3\xA9" "diteur", "espace", "expression"},                      // éditeur espace expression
        {"B\xC3\xA4" "ckerei", "Br\xC3\xBC" "der"},                         // Bäckerei Brüder
        {"\xC3\x96" "ffnungszeiten", "Wasser"},                             // Öffnungszeiten Wasser
    };
    for (const auto& list : lists) {
        std::vector<std::string> shuffled(list.rbegin(), list.rend());
        std::vector<std::string> sorted;
        for (uint32_t i : CollationOrder(shuffled, [](const std::string& s) { return s; })) sorted.push_back(shuffled[i]);
        EXPECT_EQ(sorted, list);
    }
    // Accents second, read from the front: cote < coté < côte < côté; case only breaks a tie.
    const std::vector<std::string> accents = {"cote", "cot\xC3\xA9", "c\xC3\xB4te", "c\xC3\xB4t\xC3\xA9"};
    for (size_t i = 1; i < accents.size(); ++i) EXPECT_LT(CollationKey(accents[i - 1]), CollationKey(accents[i]));
    EXPECT_LT(CollationKey("apple"), CollationKey("Apple"));
    EXPECT_LT(CollationKey("Apple"), CollationKey("apples"));
    // Texts the collation holds equal keep their order.
    const std::vector<std::string> same = {"x", "x"};
    EXPECT_EQ(CollationOrder(same, [](const std::string& s) { return s; }), (std::vector<uint32_t>{0, 1}));
}

TEST(UnicodeTest, TheViewersTableIsTheOneGeneratedFromIcu) {
    std::ifstream in(test::SourceDir() + "/resources/Templates/parts/case_fold.htm", std::ios::binary);
    std::ostringstream checkedIn;
    checkedIn << in.rdbuf();
    EXPECT_EQ(checkedIn.str(), CaseFoldScript())
        << "regenerate it: make_case_fold_table > resources/Templates/parts/case_fold.htm";
}

TEST(UnicodeTest, TheViewersFoldAsTheSearchProgramFolds) {
    std::string script = CaseFoldScript();
    script = script.substr(script.find('\n') + 1);
    script = script.substr(0, script.rfind("</script>"));
    std::string samples = "[";
    for (const char* s : kSamples) {
        if (samples.size() > 1) samples += ",";
        samples += "\"";
        samples += s;
        samples += "\"";
    }
    samples += "]";
    script += "process.stdout.write(" + samples + ".map(foldCase).join('\\n'));";
    test::ProcessResult node = test::RunProcess({"node", "-e", script}, 60, true);
    ASSERT_EQ(node.exitCode, 0) << node.output;
    std::string want;
    for (const char* s : kSamples) want += (want.empty() ? "" : "\n") + FoldCase(s);
    EXPECT_EQ(node.output, want);
}

}  // namespace
}  // namespace pernoly
