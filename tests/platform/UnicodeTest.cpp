#include "platform/Unicode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

// Texts whose folding differs from lower-casing or needs more than ASCII.
const char* const kSamples[] = {
    "ASCII Mixed",
    "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9",  // Ünïcödé
    "\xC3\x89LAN",                                  // ÉLAN
    "\xE1\xBA\x9E",                                 // capital sharp s folds to ß
    "\xCE\xA3\xCF\x82\xCF\x83",                     // Σςσ all fold to σ
    "\xC7\x84\xC7\x85\xC7\x86",                     // Ǆǅǆ
    "\xC4\xB0",                                     // İ: simple folding keeps it
    "\xE1\x8F\xB8",                                 // Cherokee small letter folds to capital
    "\xEF\xBC\xA1\xEF\xBC\xBA",                     // fullwidth ＡＺ
    "\xF0\x90\x90\x80",                             // Deseret capital
    "\xE6\x97\xA5\xE6\x9C\xAC",                     // no case
};

TEST(UnicodeTest, FoldCaseFoldsEveryCaseVariantToOneText) {
    EXPECT_EQ(FoldCase("\xC3\x9Cn\xC3\xAF"), FoldCase("\xC3\xBCN\xC3\x8F"));
    EXPECT_EQ(FoldCase("\xC3\x9C" "ber"), "\xC3\xBC" "ber");
    EXPECT_EQ(FoldCase("\xCE\xA3\xCF\x82"), "\xCF\x83\xCF\x83");
    EXPECT_EQ(FoldCase("\xE1\xBA\x9E"), "\xC3\x9F");
    // Bytes that are not UTF-8 pass through; the rest around them is folded.
    EXPECT_EQ(FoldCase("A\xFF" "B\xC3"), "a\xFF" "b\xC3");
    EXPECT_TRUE(StartsWithFolded("\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9", "\xC3\xBCN\xC3\x8F"));
    EXPECT_FALSE(StartsWithFolded("\xC3\x9C" "ber", "u"));
    EXPECT_FALSE(StartsWithFolded("ab", "abc"));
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
