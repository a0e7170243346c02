/*
 * Drives the RDF outline generator with rows put straight into the site-map table and compares the
 * mysite.rdf it writes byte for byte with hand-written text. The path is the same throughout:
 * SetRows fills the table, Generate or GetOutputPath writes into the site folder, and ReadFile and
 * xmllint judge the result. Further tests cover the page path, the upload map, failing input and
 * random trees. The fixture holds one generator per test, so state left from an earlier call would
 * show in the next.
 */
#include "generators/RdfGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/generators/SiteMapOutputsFixture.h"
#include "tests/support/Process.h"

namespace pernoly::test {
namespace {

namespace fs = std::filesystem;

// Ends without a line break, since Lines puts CRLF in front of each line it adds. The comparison
// is exact, so a bare LF in the output would fail.
const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<RDF:RDF xmlns:RDF=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";

// Joins the expected lines between the head and the closing tag, with CRLF before each and none
// after the last tag. With no lines it would give the text that the empty-table case spells out.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string out = kHead;
    for (const char* l : lines) out += std::string("\r\n") + l;
    return out + "\r\n</RDF:RDF>";
}

// xmllint's verdict: empty when the file is well-formed and namespace-clean.
std::string Lint(const std::string& path) {
    // With --noout xmllint does not print the document, so whatever it does print is a complaint.
    ProcessResult lint = RunProcess({"xmllint", "--noout", path});
    // A message printed with exit code 0 still comes back and fails the caller. The exit code is
    // put in front otherwise, so a failure without output is not taken for success.
    return lint.exitCode == 0 ? lint.output : "exit " + std::to_string(lint.exitCode) + ": " + lint.output;
}

class RdfGeneratorTest : public SiteMapOutputTest {
protected:
    void SetUp() override {
        // The base opens the site database and makes the program folder, so it comes before the
        // generator that takes a pointer to that database.
        SiteMapOutputTest::SetUp();
        generator = std::make_unique<CRdfGenerator>(&Db());
        generator->SetSiteName("mysite");
    }
    std::string RdfFile() const { return SiteFolder() + "/mysite.rdf"; }
    // Declared in the derived class, so it is destroyed before the base's database that it was
    // given a pointer to.
    std::unique_ptr<CRdfGenerator> generator;
};

struct RdfCase {
    const char* name;
    // The position in this list becomes the row's rank in the table, and the nesting follows from
    // the depths alone.
    std::vector<TreeRow> rows;
    std::string expected;
};

TEST_F(RdfGeneratorTest, OutlineOfEachTable) {
    // In these outlines a row becomes a topic when the next row is deeper, otherwise a child line.
    // The first topic is "root" and later ones are numbered through the whole file, so the second
    // root r2 gets Topic2 after Topic1. For depths 0, 2, 4, 1 the row at 2 is a topic directly in
    // the root, the row at 4 its leaf, and the row at 1 closes that topic.
    const std::vector<RdfCase> cases = {
        {"folder, page, page",
         {{0, "root", ""}, {1, "folder", ""}, {2, "p2", "http://h/f/p2"}, {1, "p3", "http://h/p3"}},
         Lines({"<Topic id=\"root\" name=\"root\">", "<child><Topic id=\"Topic1\" name=\"folder\">",
                "<child href=\"http://h/f/p2\" name=\"p2\"/>", "</Topic></child>",
                "<child href=\"http://h/p3\" name=\"p3\"/>", "</Topic>"})},
        {"single row: the root and itself as its leaf",
         {{0, "http://h/", ""}},
         Lines({"<Topic id=\"root\" name=\"http://h/\">", "<child href=\"\" name=\"http://h/\"/>", "</Topic>"})},
        {"last row at depth 3 closes two topics",
         {{0, "r", ""}, {1, "a", ""}, {2, "b", ""}, {3, "c", "http://h/a/b/c"}},
         Lines({"<Topic id=\"root\" name=\"r\">", "<child><Topic id=\"Topic1\" name=\"a\">",
                "<child><Topic id=\"Topic2\" name=\"b\">", "<child href=\"http://h/a/b/c\" name=\"c\"/>",
                "</Topic></child>", "</Topic></child>", "</Topic>"})},
        {"two roots, each its own top-level topic",
         {{0, "r1", ""}, {1, "d", ""}, {2, "x", "http://h/d/x"}, {0, "r2", ""}, {1, "y", "http://h/y"}},
         Lines({"<Topic id=\"root\" name=\"r1\">", "<child><Topic id=\"Topic1\" name=\"d\">",
                "<child href=\"http://h/d/x\" name=\"x\"/>", "</Topic></child>", "</Topic>",
                "<Topic id=\"Topic2\" name=\"r2\">", "<child href=\"http://h/y\" name=\"y\"/>", "</Topic>"})},
        {"escaped titles and a query string",
         {{0, "A & B", ""}, {1, "<b>\"q\"</b>", "http://h/s?a=1&b=<2>"}},
         Lines({"<Topic id=\"root\" name=\"A &amp; B\">",
                "<child href=\"http://h/s?a=1&amp;b=&lt;2&gt;\" name=\"&lt;b&gt;&quot;q&quot;&lt;/b&gt;\"/>",
                "</Topic>"})},
        {"depth jumps count as one level",
         {{0, "r", ""}, {2, "a", ""}, {4, "b", "http://h/b"}, {1, "c", "http://h/c"}},
         Lines({"<Topic id=\"root\" name=\"r\">", "<child><Topic id=\"Topic1\" name=\"a\">",
                "<child href=\"http://h/b\" name=\"b\"/>", "</Topic></child>", "<child href=\"http://h/c\" name=\"c\"/>",
                "</Topic>"})},
        {"empty table", {}, std::string(kHead) + "\r\n</RDF:RDF>"},
    };
    for (const RdfCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetRows(c.rows);
        // A value no case expects, so the check below shows that Generate sets the string even for
        // the empty table.
        std::string result = "unchanged";
        generator->Generate(result, "", true);
        EXPECT_EQ(generator->GetLastStatus(), EGenerateStatus::ok) << generator->GetLastReason();
        // The answer is the path given (empty here), and empty for an empty table all the same.
        EXPECT_EQ(result, "");
        EXPECT_EQ(ReadFile(RdfFile()), c.expected);
        EXPECT_EQ(Lint(RdfFile()), "");
        // The same generator has run for the earlier cases too, so a list of exactly one file
        // shows that it does not grow from run to run.
        EXPECT_EQ(generator->GetGeneratedFiles(), std::vector<std::string>{RdfFile()});
    }
    SetRows({{0, "r", ""}});
    std::string result;
    // A path that is not empty comes back unchanged as the answer.
    generator->Generate(result, "/given/path.rdf", false);
    EXPECT_EQ(result, "/given/path.rdf");
}

TEST_F(RdfGeneratorTest, OutputPathIsThePageAndWritesAMissingOutline) {
    SetRows({{0, "r", ""}, {1, "p", "http://h/p"}});
    std::string path;
    generator->GetOutputPath(path);
    EXPECT_EQ(path, SiteFolder() + "/rdf.htm");
    EXPECT_TRUE(fs::exists(path));
    // Nothing has called Generate here, so GetOutputPath itself must have written the outline
    // along with the page.
    ASSERT_TRUE(fs::exists(RdfFile()));
    // An outline already there is shown as it is.
    WriteFile(RdfFile(), "kept");
    generator->GetOutputPath(path);
    // The text is no RDF at all, so finding it again proves that the second call did not rewrite
    // the file.
    EXPECT_EQ(ReadFile(RdfFile()), "kept");
}

TEST_F(RdfGeneratorTest, UploadMapCarriesTheOutlineAlone) {
    std::string temp;
    UploadMap map;
    ASSERT_TRUE(generator->BuildUploadMap(temp, "/x/whatever.htm", map, true, true));
    // The remote name is the folder of the given path plus the outline's own file name:
    // "/x/whatever.htm" gives "/x/mysite.rdf", and "bare.rdf", which has no folder, gives
    // "/mysite.rdf" below.
    EXPECT_EQ(map, (UploadMap{{RdfFile(), "/x/mysite.rdf"}}));
    // The map is compared as a whole, so the first answer must not stay in it.
    map.clear();
    ASSERT_TRUE(generator->BuildUploadMap(temp, "bare.rdf", map, true, true));
    EXPECT_EQ(map, (UploadMap{{RdfFile(), "/mysite.rdf"}}));
}

TEST_F(RdfGeneratorTest, BadInputFailsOnceAndKeepsTheLastOutline) {
    ScheduledRunScope scheduled;
    SetRows({{0, "r", ""}, {1, "p", "http://h/p"}});
    std::string result;
    generator->Generate(result, "", true);
    // Reference text from a successful run; the failing runs that follow must leave the file equal
    // to it.
    const std::string good = ReadFile(RdfFile());

    auto generate = [&] { generator->Generate(result, "", true); };
    // The table is renamed back before this returns, so the next failures come from their own
    // causes.
    ExpectFailsWithoutTable(*generator, generate);
    EXPECT_EQ(ReadFile(RdfFile()), good);

    // Both the site's copy of the image and the one in Helpers go, so the run finds it in neither
    // place.
    fs::remove(SiteFolder() + "/netscape-rdf.gif");
    fs::remove(folder->File("Helpers/netscape-rdf.gif"));
    ExpectFailsOnce(*generator, generate);
    EXPECT_EQ(ReadFile(RdfFile()), good);

    // The site's folder replaced by a file: nothing can be written there.
    fs::remove_all(SiteFolder());
    WriteFile(SiteFolder(), "");
    // The outline went with its folder, so only the failure itself can be checked here.
    ExpectFailsOnce(*generator, generate);
}

// Random valid pre-order depth sequences, several roots among them: every outline passes
// xmllint and names every row once.
TEST_F(RdfGeneratorTest, RandomTreesGiveWellFormedOutlines) {
    // The fixed seed gives the same trees each time, so a failing run number can be reproduced.
    std::mt19937 rng(4105);
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        std::vector<TreeRow> rows;
        std::vector<int> depths = RandomPreorderDepths(rng, 30);
        const int count = static_cast<int>(depths.size());
        for (int i = 0; i < count; ++i)
            rows.push_back({depths[i], "n" + std::to_string(i) + (i % 3 ? "&" : "<"), "http://h/" + std::to_string(i) + "?q&x"});
        SetRows(rows);
        std::string result;
        generator->Generate(result, "", true);
        ASSERT_EQ(generator->GetLastStatus(), EGenerateStatus::ok);
        ASSERT_EQ(Lint(RdfFile()), "");
        std::string text = ReadFile(RdfFile());
        for (int i = 0; i < count; ++i) {
            // Rows 0, 3, 6 and so on end in "<" and the others in "&", which tests both escapes.
            // The escape and quote after the number also keep n1 from matching n10.
            std::string name = "name=\"n" + std::to_string(i) + (i % 3 ? "&amp;" : "&lt;") + "\"";
            size_t first = text.find(name);
            ASSERT_NE(first, std::string::npos) << name;
            size_t again = text.find(name, first + 1);
            // A table of one row writes its root both as topic and as leaf, as in the single-row
            // case above, so a second match is allowed only then.
            EXPECT_TRUE(again == std::string::npos || count == 1) << name;
        }
    }
}

}  // namespace
}  // namespace pernoly::test
