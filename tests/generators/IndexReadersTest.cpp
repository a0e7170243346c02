// The three readers of the keys data file agree on one file written by the generator: the
// template viewer's reader under node, the applet's DataManager under java, and the test
// library's reader. And the applet's compiled classes are exactly the support files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "generators/IndexGenerator.h"
#include "tests/generators/GeneratorSite.h"
#include "tests/support/DataFileReaders.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/Process.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

class IndexReadersTest : public test::GeneratorSiteTest {};

TEST_F(IndexReadersTest, NodeJavaAndTheTestReaderAgree) {
    test::SeedMixedSite(Db());
    // Front coding across a shared prefix, a non-ASCII keyword and title, a NULL title.
    ASSERT_TRUE(test::AddPhrase(Db(), 40, "apple tree"));
    ASSERT_TRUE(test::AddPhrase(Db(), 41, "\xC3\xA9t\xC3\xA9"));
    ASSERT_TRUE(test::AddKeywordPage(Db(), {.id = 40, .url = "http://x/caf%C3%A9", .userTitle = "Caf\xC3\xA9"}));
    ASSERT_TRUE(test::AddLink(Db(), 40, 40, 1, 1));
    ASSERT_TRUE(test::AddLink(Db(), 40, 41, 1, 1));
    CIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string page;
    gen.Generate(page, "", true);
    ASSERT_TRUE(Ok(gen));
    std::string data = CIndexGenerator::DataFileOf(page);

    test::Index1File file;
    std::string error;
    ASSERT_TRUE(test::ReadIndex1(test::ReadFile(data), file, error)) << error;
    std::string expected;
    for (const auto& k : file.keywords) {
        expected += "K " + k.keyword + "\t";
        for (size_t i = 0; i < k.urls.size(); ++i) expected += (i ? "," : "") + std::to_string(k.urls[i]);
        expected += "\n";
    }
    for (const auto& u : file.urls) expected += "U " + u.url + "\t" + u.title + "\n";
    ASSERT_GT(file.keywords.size(), 5u);

    std::string here = test::SourceDir() + "/tests/generators/";
    test::ProcessResult node = test::RunProcess(
        {"node", here + "dump_i1.js", test::BinaryDir() + "/bin/Templates/java_index_template.htm", data});
    EXPECT_EQ(node.exitCode, 0) << node.output;
    EXPECT_EQ(node.output, expected);

    test::TempDir classes;
    std::string helpers = test::BinaryDir() + "/bin/Helpers";
    test::ProcessResult compile =
        test::RunProcess({"javac", "-d", classes.Path(), "-cp", helpers, here + "DumpI1.java"});
    ASSERT_EQ(compile.exitCode, 0) << compile.output;
    test::ProcessResult java = test::RunProcess({"java", "-cp", classes.Path() + ":" + helpers, "DumpI1", data});
    EXPECT_EQ(java.exitCode, 0) << java.output;
    EXPECT_EQ(java.output, expected);
}

TEST(IndexAppletClasses, TheBuiltClassesAreTheSupportFiles) {
    std::set<std::string> built;
    for (const auto& e : fs::directory_iterator(test::BinaryDir() + "/bin/Helpers")) {
        std::string name = e.path().filename().string();
        if (name.size() > 6 && name.compare(name.size() - 6, 6, ".class") == 0) built.insert(name);
    }
    std::set<std::string> listed(std::begin(CIndexGenerator::kClassFiles), std::end(CIndexGenerator::kClassFiles));
    // Other applets' classes share the folder; every listed one is built, and every class of
    // the index applet's sources is listed.
    for (const std::string& name : listed) EXPECT_TRUE(built.count(name)) << name;
    for (const std::string& name : built) {
        bool ours = name.rfind("IndexApplet", 0) == 0 || name == "DataManager.class" || name == "ProgressBar.class" ||
                    name == "AlignStyle.class" || name == "BevelStyle.class";
        if (ours) {
            EXPECT_TRUE(listed.count(name)) << name;
        }
    }
    CQDB* none = nullptr;
    CIndexGenerator gen(none);
    EXPECT_EQ(gen.GetSupportFiles(), std::vector<std::string>(std::begin(CIndexGenerator::kClassFiles),
                                                             std::end(CIndexGenerator::kClassFiles)));
}

}  // namespace
}  // namespace pernoly
