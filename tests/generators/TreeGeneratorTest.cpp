/*
 * Tests the generator of the Java tree site map from database rows to published files. Rows go
 * into a table, the generator writes an HTML page around an applet block plus a binary data file
 * named after the page, and the tests compare the page byte for byte. The data file is read back
 * by three independent readers: C++, the compiled applet classes under java, and the template's
 * script under node. Further tests cover upload maps, publishing to a local folder, and failures
 * that must leave earlier output intact. Running them needs javac, java and node on the machine.
 */
#include "generators/TreeGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "Database/QDBParameterStore.h"
#include "generators/AppletTree1DataFile.h"
#include "tests/generators/SiteMapOutputsFixture.h"
#include "tests/support/DataFileReaders.h"
#include "tests/support/Process.h"

namespace pernoly::test {
namespace {

namespace fs = std::filesystem;

// Each row is depth, title, URL. The set covers a folder without a URL, an empty title, markup
// characters, a query with an ampersand and a UTF-8 letter. That title is split into two literals
// because the d and e after \xAD would otherwise be read as more hex digits.
const std::vector<TreeRow> kRows = {
    {0, "http://h/", ""},         {1, "docs", ""},          {2, "Gu\xC3\xAD" "de <1>", "http://h/docs/g.htm"},
    {2, "Guide 2", "http://h/docs/g2.htm?a=1&b=2"}, {1, "", "http://h/empty-title.htm"},
    {1, "(Untitled)", "http://h/x.htm"},
};

// The template's lines before the marker line and after it (without the closing marker), each
// with its line end: what a page wraps around its body.
void TemplateParts(const std::string& path, std::string& head, std::string& rest) {
    std::istringstream in(ReadFile(path));
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        // Dropping a carriage return here and adding \r\n below gives the same expected text
        // whether the template is stored with LF or CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!body && line.find("<Pernoly>") != std::string::npos) {
            body = true;
            continue;
        }
        if (line.find("</Pernoly>") != std::string::npos) continue;
        (body ? rest : head) += line + "\r\n";
    }
}

// Builds the expected applet block. The images, colors and switches arguments must each end with
// their own line end, so the \r\n before <B> yields an empty line. Nothing follows </applet>, so
// the template's remaining lines join directly onto it.
std::string Block(const std::string& dataFile, const std::string& images, const std::string& colors,
                  const std::string& switches, const std::string& size = "WIDTH=426 HEIGHT=340") {
    return "\r\n<APPLET CODE=\"TreeApplet.class\" " + size + ">\r\n<PARAM NAME=\"datafile\" VALUE=\"" + dataFile +
           "\">\r\n" + images + colors + switches +
           "\r\n<B>\r\n"
           "<P>To use this page you must enable Java in your Browser. To enable Java in\r\n"
           "Netscape select Network Preferences from the Options menu. To enable Java in\r\n"
           "Internet Explorer, select Options from the View menu.\r\n"
           "</B>\r\n"
           "</applet>";
}

const std::string kDefaultImages =
    "<param name=openfolder value=\"openfolder.gif\">\r\n<param name=closefolder value=\"closefolder.gif\">\r\n"
    "<param name=page value=\"page.gif\">\r\n";
// Colours stand unquoted as decimal red, green, blue; white on the page is 0xFFFFFF in the
// settings, and black is 0.
const std::string kDefaultColors =
    "<PARAM NAME=\"BACKGROUND\" VALUE=255,255,255>\r\n<PARAM NAME=\"FOREGROUND\" VALUE=0,0,0>\r\n";
const std::string kDefaultSwitches =
    "<PARAM NAME=DISPLAY_BUTTON VALUE=\"No\">\r\n<PARAM NAME=CLICK VALUE=\"single\">\r\n"
    "<PARAM NAME=\"TARGET\" VALUE=\"\">\r\n";

// Gives each test a filled tree table and a generator for the site "mysite", whose name leads the
// default file names. The base set-up runs first because SetRows and the generator both use its
// database.
class TreeGeneratorTest : public SiteMapOutputTest {
protected:
    void SetUp() override {
        SiteMapOutputTest::SetUp();
        SetRows(kRows);
        generator = std::make_unique<CTreeGenerator>(&Db());
        generator->SetSiteName("mysite");
    }
    std::string TemplatePath() const { return folder->File("Templates/java_sitemap_template.htm"); }
    std::unique_ptr<CTreeGenerator> generator;
};

// An empty path selects the default name, site name plus _TreeApplet.htm. The whole page is
// compared, so a changed line end or parameter order fails. The support files must already lie
// beside the page, because the applet block names its class and images without a folder.
TEST_F(TreeGeneratorTest, DefaultPageIsTheTemplateAroundTheAppletBlock) {
    RecordingProgressViews views;
    std::string result;
    generator->Generate(result, "", true);
    EXPECT_EQ(views.Count("text Generating Tree Data File..."), 1u);
    EXPECT_EQ(views.Count("destroy"), 1u);
    const std::string page = SiteFolder() + "/mysite_TreeApplet.htm";
    EXPECT_EQ(result, page);
    EXPECT_EQ(generator->GetLastStatus(), EGenerateStatus::ok) << generator->GetLastReason();
    std::string head, rest;
    TemplateParts(TemplatePath(), head, rest);
    EXPECT_EQ(ReadFile(page),
              head + Block("mysite_TreeApplet_tree.dat", kDefaultImages, kDefaultColors, kDefaultSwitches) + rest);
    EXPECT_EQ(generator->GetGeneratedFiles(),
              (std::vector<std::string>{page, SiteFolder() + "/mysite_TreeApplet_tree.dat"}));
    for (const std::string& s : generator->GetSupportFiles()) EXPECT_TRUE(fs::exists(SiteFolder() + "/" + s)) << s;
    EXPECT_EQ(generator->GetSupportFiles().size(), 14u);
}

// The data file takes the page's name without its extension plus _tree.dat, so map.htm refers to
// map_tree.dat and several maps can share a folder.
TEST_F(TreeGeneratorTest, PageElsewhereNamesAndWritesItsOwnDataFile) {
    fs::create_directories(folder->File("out"));
    const std::string page = folder->File("out/map.htm");
    std::string result;
    generator->Generate(result, page, true);
    EXPECT_EQ(result, page);
    EXPECT_NE(ReadFile(page).find("<PARAM NAME=\"datafile\" VALUE=\"map_tree.dat\">\r\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(folder->File("out/map_tree.dat")));
    // Without the interactive flag no data file is written; the list names the Data folder's.
    fs::remove(folder->File("out/map_tree.dat"));
    generator->Generate(result, page, false);
    EXPECT_FALSE(fs::exists(folder->File("out/map_tree.dat")));
    EXPECT_EQ(generator->GetGeneratedFiles()[1], SiteFolder() + "/mysite_TreeApplet_tree.dat");
}

// Settings reach the generator only through the database, so they are saved before it runs. Quotes
// and angle brackets in a value must become entities, or a target such as main" onload="x would
// end its attribute early. Display and click set to 1 turn No into Yes and single into double.
TEST_F(TreeGeneratorTest, SettingsAreQuotedAndEscapedInTheBlock) {
    CTreeAppletColors colors;
    CQDBParameterStore store(Db());
    colors.LoadFromDatabase(store);
    colors.SetBckg(0x00336699);
    // Blue is the third byte, so 0x00FF0000 is written as 0,0,255.
    colors.SetForeBckg(0x00FF0000);
    colors.SetHSize(600);
    colors.SetVSize(0x80000000u);
    colors.SetOpenIm("my open.gif");
    colors.SetClosedIm("a\"b.gif");
    colors.SetNodeIm("p<1>.gif");
    colors.SetTargetFrame("main\" onload=\"x");
    colors.SetDisplay(1);
    colors.SetClick(1);
    ASSERT_TRUE(colors.SaveToDatabase(store));
    // Without the template the output holds nothing but the block, so the comparison needs no head
    // or rest.
    ASSERT_TRUE(fs::remove(folder->File("Templates/java_sitemap_template.htm")));
    std::string result;
    generator->Generate(result, SiteFolder() + "/my site.htm", false);
    // A missing template gives the block alone.
    EXPECT_EQ(ReadFile(result),
              Block("my site_tree.dat",
                    "<param name=openfolder value=\"my open.gif\">\r\n<param name=closefolder "
                    "value=\"a&quot;b.gif\">\r\n<param name=page value=\"p&lt;1&gt;.gif\">\r\n",
                    "<PARAM NAME=\"BACKGROUND\" VALUE=153,102,51>\r\n<PARAM NAME=\"FOREGROUND\" VALUE=0,0,255>\r\n",
                    "<PARAM NAME=DISPLAY_BUTTON VALUE=\"Yes\">\r\n<PARAM NAME=CLICK VALUE=\"double\">\r\n"
                    "<PARAM NAME=\"TARGET\" VALUE=\"main&quot; onload=&quot;x\">\r\n",
                    "WIDTH=600 HEIGHT=2147483648"));
}

// ---- the data file read back by the three readers ----

// The applet classes compiled from their sources, with the dump harness apart.
class AppletClasses {
public:
    // Compiles every applet source into one folder and the dump program into another, with the
    // first on its class path. Keeping them apart lets a test compare the applet folder with the
    // support list without the harness class showing up. Failures are not thrown: callers check
    // Ok() and print Log(), which joins both compilers' output.
    AppletClasses() {
        fs::create_directories(m_dir.File("applet"));
        fs::create_directories(m_dir.File("harness"));
        // Compiles for Java 8; -Xlint:-options silences the compiler's warnings about such an old
        // target.
        std::vector<std::string> javac = {"javac", "--release", "8", "-Xlint:-options", "-d", m_dir.File("applet")};
        for (const std::string& f : FilesOf(SourceDir() + "/resources/applets/tree"))
            javac.push_back(SourceDir() + "/resources/applets/tree/" + f);
        ProcessResult applet = RunProcess(javac);
        ProcessResult harness = RunProcess({"javac", "--release", "8", "-Xlint:-options", "-cp", m_dir.File("applet"),
                                            "-d", m_dir.File("harness"),
                                            SourceDir() + "/tests/generators/java/TreeDataDump.java"});
        m_ok = applet.exitCode == 0 && harness.exitCode == 0;
        m_log = applet.output + harness.output;
    }
    bool Ok() const { return m_ok; }
    const std::string& Log() const { return m_log; }
    std::string Dir(const char* part) const { return m_dir.File(part); }
    // Runs the harness on a data file and returns what it printed. The exit code is not looked at,
    // so a failure shows only as different text.
    std::string Dump(const std::string& dataFile) const {
        return RunProcess({"java", "-cp", Dir("applet") + ":" + Dir("harness"), "TreeDataDump", dataFile}, 120, true)
            .output;
    }

private:
    TempDir m_dir;
    bool m_ok = false;
    std::string m_log;
};

// The viewer's reader, cut out of the template into a module node can load.
std::string NodeReaderDump(const std::string& templatePath, const std::string& dataFile, const TempDir& work) {
    // Takes the text from the opening marker up to the closing one. The opening marker is itself a
    // script comment, so it can stay in the module. When either marker is absent, a plain message
    // is returned, which makes the caller's comparison fail with the reason visible.
    std::string page = ReadFile(templatePath);
    const std::string begin = "/* tree-data-reader begin */", end = "/* tree-data-reader end */";
    size_t from = page.find(begin), to = page.find(end);
    if (from == std::string::npos || to == std::string::npos) return "no reader in the template";
    WriteFile(work.File("reader.js"), page.substr(from, to - from));
    // With -e node has no script path, so argv[1] is already the first extra argument, here the
    // module, and argv[2] is the data file.
    return RunProcess({"node", "-e",
                       "const r = require(process.argv[1]); const fs = require('fs');"
                       "for (const x of r.readTreeData(fs.readFileSync(process.argv[2])))"
                       " process.stdout.write(x.depth + '\\t' + x.url + '\\t' + x.title + '\\n');",
                       work.File("reader.js"), dataFile})
        .output;
}

// Writes one table and expects the same rows, in the same order, from all three readers, so a
// format change that reaches only some of them fails here.
TEST_F(TreeGeneratorTest, DataFileReadsBackEqualToTheTableInEveryReader) {
    // A NULL canonical reads as an empty URL.
    ASSERT_TRUE(Db().Execute("INSERT INTO ZOL_APPLET_TREE1 (Rank,Depth,Title,Canonical) VALUES (99,1,'null url',NULL)"));
    std::vector<TreeRow> rows = kRows;
    rows.push_back({1, "null url", ""});
    std::string result;
    generator->Generate(result, "", true);
    const std::string data = SiteFolder() + "/mysite_TreeApplet_tree.dat";

    Tree1File file;
    std::string error;
    ASSERT_TRUE(ReadTree1(ReadFile(data), file, error)) << error;
    std::vector<TreeRow> cpp;
    for (const Tree1Node& n : file.nodes) cpp.push_back({static_cast<int>(n.depth), n.title, n.url});
    EXPECT_EQ(cpp, rows);
    EXPECT_EQ(file.maxDepth, 2u);

    // One line per row, separated by tabs. The Java dump prints two depths, the stored one and the
    // level at which the applet places the node. They agree here because no row skips a level:
    // docs gives "1, 1, empty, docs".
    std::string expected, expectedJava;
    for (const TreeRow& r : rows) {
        expected += std::to_string(r.depth) + "\t" + r.url + "\t" + r.title + "\n";
        expectedJava += std::to_string(r.depth) + "\t" + std::to_string(r.depth) + "\t" + r.url + "\t" + r.title + "\n";
    }
    AppletClasses classes;
    ASSERT_TRUE(classes.Ok()) << classes.Log();
    EXPECT_EQ(classes.Dump(data), expectedJava);
    TempDir work;
    EXPECT_EQ(NodeReaderDump(TemplatePath(), data, work), expected);
}

TEST(TreeAppletClasses, CompiledSetIsTheSupportList) {
    AppletClasses classes;
    ASSERT_TRUE(classes.Ok()) << classes.Log();
    CTreeGenerator generator(nullptr);
    std::vector<std::string> listed;
    // The length test keeps size() - 6 from wrapping below zero on short names. Comparing with the
    // folder listing catches both a class missing from the list and a listed class that is no
    // longer compiled.
    for (const std::string& s : generator.GetSupportFiles())
        if (s.size() > 6 && s.compare(s.size() - 6, 6, ".class") == 0) listed.push_back(s);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(FilesOf(classes.Dir("applet")), listed);
    EXPECT_EQ(listed.size(), 11u);
}

TEST(TreeAppletReaders, DepthJumpsCountAsOneLevel) {
    // Rows written by no builder: a first row at depth 2, jumps of two, a later root.
    TempDir work;
    const std::string data = work.File("jumps.dat");
    std::vector<std::pair<int, std::string>> rows = {{2, "a"}, {0, "r"}, {2, "b"}, {2, "c"}, {4, "d"}, {1, "e"}};
    {
        // The inner scope and the checked Close finish the file before any reader opens it.
        CAppletTree1DataFile file;
        ASSERT_TRUE(file.Create(data));
        for (const auto& [depth, title] : rows) file.AddNode(depth, "", title);
        ASSERT_TRUE(file.Close());
    }
    AppletClasses classes;
    ASSERT_TRUE(classes.Ok()) << classes.Log();
    // The first number is the stored depth, the second the level shown. Each row lands one level
    // below the nearest earlier row with a smaller depth: a has none and gets 0, b and c hang
    // under r at 1, d under c at 2, and e returns to r at 1.
    EXPECT_EQ(classes.Dump(data), "2\t0\t\ta\n0\t0\t\tr\n2\t1\t\tb\n2\t1\t\tc\n4\t2\t\td\n1\t1\t\te\n");
    // Each dumped row contains tabs, so output without one means that no row was read from the
    // absent file.
    EXPECT_EQ(classes.Dump(work.File("missing.dat")).find("\t"), std::string::npos);
    WriteFile(work.File("bad.dat"), std::string(48, 'x'));
    EXPECT_EQ(classes.Dump(work.File("bad.dat")), "invalid: Not a tree data file\n");
}

// ---- publishing ----

TEST_F(TreeGeneratorTest, UploadMapSendsTheDataFileUnderThePagesName) {
    // The local file keeps its default name while its remote name follows the published page. The
    // page is therefore staged separately, so that its datafile parameter says map_tree.dat
    // instead of the local name.
    const std::string data = SiteFolder() + "/mysite_TreeApplet_tree.dat";
    ASSERT_FALSE(fs::exists(data));
    std::string temp;
    UploadMap map;
    ASSERT_TRUE(generator->BuildUploadMap(temp, "/x/map.htm", map, true, true));
    EXPECT_TRUE(temp.empty());
    // Written first, since it had never been written.
    EXPECT_TRUE(fs::exists(data));
    ASSERT_EQ(map.count(data), 1u);
    EXPECT_EQ(map[data], "/x/map_tree.dat");
    const std::string staged = generator->GetPublishFolder() + "/map.htm";
    ASSERT_EQ(map.count(staged), 1u);
    EXPECT_EQ(map[staged], "/x/map.htm");
    EXPECT_NE(ReadFile(staged).find("VALUE=\"map_tree.dat\""), std::string::npos);
    for (const std::string& s : generator->GetSupportFiles()) EXPECT_EQ(map[SiteFolder() + "/" + s], "/x/" + s);
    // The 14 support files, the page and the data file; anything more would be an unwanted upload.
    EXPECT_EQ(map.size(), 16u);
}

// Links planted in the target folder, to a file outside and to nothing, are replaced.
TEST_F(TreeGeneratorTest, LocalPublishGivesPageDataAndSupportFiles) {
    fs::create_directories(folder->File("target"));
    const std::string victim = folder->File("victim.txt");
    WriteFile(victim, "victim");
    // A local publish also writes site_tree.dat.js, which the upload map does not contain. The
    // names are sorted to compare equal to the folder listing.
    std::vector<std::string> want = {"site.htm", "site_tree.dat", "site_tree.dat.js"};
    for (const std::string& s : generator->GetSupportFiles()) want.push_back(s);
    std::sort(want.begin(), want.end());
    // Even positions link to the existing victim file, odd ones to a name that does not exist,
    // such as nothing1 for i = 1.
    for (size_t i = 0; i < want.size(); ++i)
        fs::create_symlink(i % 2 ? folder->File("nothing" + std::to_string(i)) : victim, folder->File("target/" + want[i]));
    ASSERT_TRUE(generator->Publish("", folder->File("target/site.htm")));
    // An exact match of names also proves that no temporary file stays behind in the target.
    EXPECT_EQ(FilesOf(folder->File("target")), want);
    for (const std::string& name : want) EXPECT_FALSE(fs::is_symlink(folder->File("target/" + name))) << name;
    EXPECT_EQ(ReadFile(victim), "victim");
    // Writing through a dangling link would have created this file, just as writing through the
    // others would have changed victim.txt.
    EXPECT_FALSE(fs::exists(folder->File("nothing1")));
    Tree1File file;
    std::string error;
    ASSERT_TRUE(ReadTree1(ReadFile(folder->File("target/site_tree.dat")), file, error)) << error;
    EXPECT_EQ(file.nodes.size(), kRows.size());
    EXPECT_NE(ReadFile(folder->File("target/site.htm")).find("VALUE=\"site_tree.dat\""), std::string::npos);
}

// ---- bad input ----

TEST_F(TreeGeneratorTest, BadInputFailsOnceAndKeepsOtherOutputs) {
    // The first run must succeed, because its data file is the reference for the failures that
    // follow. Each later step breaks one thing and expects a single reported failure.
    ScheduledRunScope scheduled;
    std::string result;
    generator->Generate(result, "", true);
    ASSERT_EQ(generator->GetLastStatus(), EGenerateStatus::ok);
    const std::string data = SiteFolder() + "/mysite_TreeApplet_tree.dat";
    const std::string good = ReadFile(data);

    // A failed query keeps the last data file.
    ExpectFailsWithoutTable(*generator, [&] { generator->Generate(result, "", true); });
    EXPECT_EQ(ReadFile(data), good);

    // An output folder that cannot be written.
    ExpectFailsOnce(*generator, [&] { generator->Generate(result, folder->File("no/such/folder/page.htm"), true); });
    // The requested path comes back even though nothing could be written there, so a non-empty
    // result alone does not mean success.
    EXPECT_EQ(result, folder->File("no/such/folder/page.htm"));

    // A support file missing from Helpers (and never staged): the page is still written.
    fs::remove(SiteFolder() + "/page.gif");
    fs::remove(folder->File("Helpers/page.gif"));
    ExpectFailsOnce(*generator, [&] { generator->Generate(result, "", true); });
    EXPECT_TRUE(fs::exists(result));

    // A write error in the data file.
    CTreeGenerator fresh(&Db());
    fresh.SetSiteName("mysite");
    // On Linux /dev/full opens normally but refuses every write for lack of space, which reaches
    // the write error path and not the open error path. The builder answers 0, and the site's own
    // data file keeps its size.
    ExpectFailsOnce(fresh, [&] { EXPECT_EQ(fresh.BuildTreeDataFile("/dev/full"), 0); });
    EXPECT_EQ(ReadFile(data).size(), good.size());
}

}  // namespace
}  // namespace pernoly::test
