/*
 * Puts rows into the site map table, lets the HTML site map generator write, publish or map its
 * pages, and reads the files back from disk. ReadSitemapPage reduces a page's markup to a Page of
 * "title>href" strings, so whole trees can be compared as a map from file name to Page; one test
 * compares the raw bytes instead. The fixture holds a generator named mysite, and its Generate
 * helper checks path and status before it parses what was written. Rows have to be set before a
 * generation, and tests that need another site name or a run with no memory of the last one
 * replace the generator.
 */
#include "generators/HtmlSitemapGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "tests/generators/SiteMapOutputsFixture.h"

namespace pernoly::test {
namespace {

namespace fs = std::filesystem;

// What one page shows, read back from its markup.
struct Page {
    std::vector<std::string> crumbs;  // "title>href" of the breadcrumb links
    // Empty when nothing is highlighted: the page of a single row, or a top page that a later root
    // row continues, where Home is a breadcrumb link instead.
    std::string current;              // the highlighted title, if any
    std::vector<std::string> folders;  // "title>href", a depth-0 entry marked with a leading "*"
    std::vector<std::string> pages;    // "title>href"
    int tablesOpened = 0, tablesClosed = 0;
    // Compares the table counts along with the lists, so an unclosed table fails the same
    // EXPECT_EQ as a wrong link.
    bool operator==(const Page&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints a differing page readably rather
// than as raw bytes.
std::ostream& operator<<(std::ostream& out, const Page& p) {
    out << "{crumbs:";
    for (auto& c : p.crumbs) out << " [" << c << "]";
    out << " current: [" << p.current << "] folders:";
    for (auto& f : p.folders) out << " [" << f << "]";
    out << " pages:";
    for (auto& g : p.pages) out << " [" << g << "]";
    return out << " tables " << p.tablesOpened << "/" << p.tablesClosed << "}";
}

// The search resumes one character after each hit, so overlapping matches would count too.
// "<table" does not match inside "</table>", because of the slash, so opening and closing tags are
// counted apart.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The text between two markers, from a position on; the position moves past the end marker.
std::string Between(const std::string& text, const std::string& open, const std::string& close, size_t& at) {
    // An empty open marker is found at the position itself. Callers use that to read on from where
    // the previous call stopped.
    size_t from = text.find(open, at);
    // The comma expression sets the position to npos, which callers take as the end, and returns
    // an empty string.
    if (from == std::string::npos) return at = std::string::npos, std::string();
    from += open.size();
    size_t to = text.find(close, from);
    at = to == std::string::npos ? to : to + close.size();
    // With no end marker the length is clipped by substr, so the rest of the text is returned and
    // the position becomes npos.
    return text.substr(from, to - from);
}

// Splits the page at the end of its breadcrumb table: links and the highlighted title come from
// the table, folders and pages from the lines after it. The page must hold that table, since
// substr throws std::out_of_range when the search gave npos.
Page ReadSitemapPage(const std::string& path) {
    Page page;
    std::string text = ReadFile(path);
    page.tablesOpened = static_cast<int>(Count(text, "<table"));
    page.tablesClosed = static_cast<int>(Count(text, "</table>"));
    // Matches on the border attribute, so a table that starts differently is not taken for the
    // breadcrumb table.
    size_t bodyAt = text.find("<table border=\"0\"");
    size_t crumbEnd = text.find("</table>", bodyAt);
    std::string crumb = text.substr(bodyAt, crumbEnd - bodyAt);
    for (size_t at = 0; at != std::string::npos;) {
        std::string href = Between(crumb, "<a href=\"", "\">", at);
        if (at == std::string::npos) break;
        // The position now stands behind the href's closing quote and bracket, so the title is
        // read from there up to its " :" separator. The markup for Home on a folder page becomes
        // "Home>mysite_TreeHtm.htm".
        page.crumbs.push_back(Between(crumb, "", "</a> :", at) + ">" + href);
    }
    // Needs a position of its own: the loop above has left the other one at npos.
    size_t cur = 0;
    page.current = Between(crumb, "<nobr><b>", "</b></nobr>", cur);
    // Starts at the closing table tag, whose line matches none of the forms below.
    std::istringstream lines(text.substr(crumbEnd));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t at = 0;
        // The start of a line tells its kind: a list item is a page, a closed-folder image a
        // folder, and a bare link with a bold title and a line break a depth-0 entry. Other lines,
        // such as those of the template, are passed over.
        if (line.rfind("<li><a href=\"", 0) == 0) {
            std::string href = Between(line, "<li><a href=\"", "\"><b>", at);
            page.pages.push_back(Between(line, "", "</b></a></li>", at) + ">" + href);
        } else if (line.rfind("<img src=\"closefolder.gif\"> <a href=\"", 0) == 0) {
            std::string href = Between(line, "<a href=\"", "\"><b>", at);
            page.folders.push_back(Between(line, "", "</b></a><br>", at) + ">" + href);
        } else if (line.rfind("<a href=\"", 0) == 0 && line.find("</b></a><br>") != std::string::npos) {
            std::string href = Between(line, "<a href=\"", "\"><b>", at);
            page.folders.push_back("*" + Between(line, "", "</b></a><br>", at) + ">" + href);
        }
    }
    return page;
}

class HtmlSitemapTest : public SiteMapOutputTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because the generator is built on the address of its
        // database.
        SiteMapOutputTest::SetUp();
        generator = std::make_unique<CHtmlSitemapGenerator>(&Db());
        generator->SetSiteName("mysite");
    }
    // Generates the default pages; every page by its file name.
    std::map<std::string, Page> Generate() {
        // An empty path asks for the default top page, and the generator hands back the path it
        // chose. That path is checked here, so this helper only suits a generator named mysite.
        std::string result;
        generator->Generate(result, "", true);
        EXPECT_EQ(result, SiteFolder() + "/mysite_TreeHtm.htm");
        EXPECT_EQ(generator->GetLastStatus(), EGenerateStatus::ok) << generator->GetLastReason();
        std::map<std::string, Page> pages;
        // GetGeneratedFiles has to list pages only, without the images, as each file named there
        // is parsed as a page.
        for (const std::string& f : generator->GetGeneratedFiles())
            pages[fs::path(f).filename().string()] = ReadSitemapPage(f);
        return pages;
    }
    // Held by pointer so that a test can swap in a new generator, either for another site name or
    // to stand for a later run.
    std::unique_ptr<CHtmlSitemapGenerator> generator;
};

// The default top page ends in _TreeHtm. Folder pages drop that ending: mysite_2_0.htm, not
// mysite_TreeHtm_2_0.htm.
const char* const kTop = "mysite_TreeHtm.htm";

// Rows are depth, title and URL in pre-order; a row followed by a deeper one is a folder. The
// expected pages are keyed by file name and list the fields of Page in order, the last two being
// the table counts.
struct HtmlCase {
    const char* name;
    std::vector<TreeRow> rows;
    std::map<std::string, Page> pages;
};

// A folder page's name carries the level of its rows and a running number: in "nested folders" F's
// rows are on mysite_2_0.htm and G's on mysite_3_1.htm. The level is the nesting, not the stored
// depth: with depths 0, 2 and 4, F counts as level 1 and x as level 2, so x lands on
// mysite_2_0.htm.
TEST_F(HtmlSitemapTest, PagesOfEachTable) {
    const std::vector<HtmlCase> cases = {
        {"two pages",
         {{0, "root", ""}, {1, "a", "http://h/a"}, {1, "b", "http://h/b"}},
         {{kTop, {{}, "Home", {"*root>"}, {"a>http://h/a", "b>http://h/b"}, 1, 1}}}},
        {"one folder",
         {{0, "root", ""}, {1, "F", ""}, {2, "x", "http://h/x"}, {1, "y", "http://h/y"}},
         {{kTop, {{}, "Home", {"*root>", "F>mysite_2_0.htm"}, {"y>http://h/y"}, 1, 1}},
          {"mysite_2_0.htm", {{"Home>mysite_TreeHtm.htm"}, "F", {}, {"x>http://h/x"}, 1, 1}}}},
        {"nested folders",
         {{0, "root", ""}, {1, "F", ""}, {2, "G", ""}, {3, "z", "http://h/z"}, {2, "w", "http://h/w"}},
         {{kTop, {{}, "Home", {"*root>", "F>mysite_2_0.htm"}, {}, 1, 1}},
          {"mysite_2_0.htm", {{"Home>mysite_TreeHtm.htm"}, "F", {"G>mysite_3_1.htm"}, {"w>http://h/w"}, 1, 1}},
          {"mysite_3_1.htm",
           {{"Home>mysite_TreeHtm.htm", "F>mysite_2_0.htm"}, "G", {}, {"z>http://h/z"}, 1, 1}}}},
        {"the last row once, on the innermost page",
         {{0, "root", ""}, {1, "F", ""}, {2, "G", ""}, {3, "z", "http://h/z"}},
         {{kTop, {{}, "Home", {"*root>", "F>mysite_2_0.htm"}, {}, 1, 1}},
          {"mysite_2_0.htm", {{"Home>mysite_TreeHtm.htm"}, "F", {"G>mysite_3_1.htm"}, {}, 1, 1}},
          {"mysite_3_1.htm", {{"Home>mysite_TreeHtm.htm", "F>mysite_2_0.htm"}, "G", {}, {"z>http://h/z"}, 1, 1}}}},
        {"single row: a closed breadcrumb table",
         {{0, "http://h/", ""}},
         {{kTop, {{}, "", {}, {"http://h/>"}, 1, 1}}}},
        {"a later root after a depth-2 row continues on the top page",
         {{0, "r1", ""}, {1, "F", ""}, {2, "x", "http://h/x"}, {0, "r2", ""}, {1, "y", "http://h/y"}},
         {{kTop, {{"Home>mysite_TreeHtm.htm"}, "", {"*r1>", "F>mysite_2_0.htm", "*r2>"}, {"y>http://h/y"}, 1, 1}},
          {"mysite_2_0.htm", {{"Home>mysite_TreeHtm.htm"}, "F", {}, {"x>http://h/x"}, 1, 1}}}},
        {"a later root after a depth-3 row",
         {{0, "r1", ""}, {1, "F", ""}, {2, "G", ""}, {3, "x", "http://h/x"}, {0, "r2", ""}, {1, "y", "http://h/y"}},
         {{kTop, {{"Home>mysite_TreeHtm.htm"}, "", {"*r1>", "F>mysite_2_0.htm", "*r2>"}, {"y>http://h/y"}, 1, 1}},
          {"mysite_2_0.htm", {{"Home>mysite_TreeHtm.htm"}, "F", {"G>mysite_3_1.htm"}, {}, 1, 1}},
          {"mysite_3_1.htm", {{"Home>mysite_TreeHtm.htm", "F>mysite_2_0.htm"}, "G", {}, {"x>http://h/x"}, 1, 1}}}},
        {"a depth jump counts as one level",
         {{0, "root", ""}, {2, "F", ""}, {4, "x", "http://h/x"}},
         {{kTop, {{}, "Home", {"*root>", "F>mysite_2_0.htm"}, {}, 1, 1}},
          {"mysite_2_0.htm", {{"Home>mysite_TreeHtm.htm"}, "F", {}, {"x>http://h/x"}, 1, 1}}}},
    };
    // The cases share one site folder, so each generation meets the pages of the case before. The
    // single row follows a tree of three pages, and both folder pages must be gone after it.
    for (const HtmlCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetRows(c.rows);
        std::map<std::string, Page> pages = Generate();
        EXPECT_EQ(pages, c.pages);
        // Only this generation's pages are left.
        std::vector<std::string> htm;
        // Images lie in the same folder, so only names ending in .htm are kept. The length test
        // comes first because the subtraction would wrap around on a shorter name.
        for (const std::string& f : FilesOf(SiteFolder()))
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".htm") == 0) htm.push_back(f);
        // The count is enough here, since the names were compared just above.
        EXPECT_EQ(htm.size(), c.pages.size());
    }
}

TEST_F(HtmlSitemapTest, TopPageOfOneFolderExactly) {
    // Without its template the site map is still written, unlike the keyword index, and holds
    // nothing but the generator's own markup, so the whole file can be compared. The assertion
    // proves the template was there to remove.
    ASSERT_TRUE(fs::remove(folder->File("Templates/htmlsitemap-template.htm")));
    // A root row carries its start URL as its title and no URL: its entry links to the site.
    SetRows({{0, "http://h/", ""}, {1, "F", ""}, {2, "x", "http://h/x"}, {1, "y", "http://h/y"}});
    Generate();
    // The top page records its folder pages first.
    EXPECT_EQ(ReadFile(SiteFolder() + "/mysite_TreeHtm.htm"),
              "<!-- Pernoly side pages: mysite_2_0.htm -->"
              "\r\n\r\n<table border=\"0\" hspace=\"4\" cellspacing=\"2\" width=\"100%\" cellpadding=\"3\">"
              "<tr bgcolor=\"#a0b8c8\"><td width=\"100%\"><nobr><b>Home</b></nobr></td></tr></table>\r\n"
              "\r\n<hr size=\"0\">"
              "\r\n<a href=\"http://h/\"><b>http://h/</b></a><br>"
              "\r\n<img src=\"closefolder.gif\"> <a href=\"mysite_2_0.htm\"><b>F</b></a><br>"
              "\r\n<hr size=\"0\">"
              "\r\n<li><a href=\"http://h/y\"><b>y</b></a></li>");
    // A folder page carries no record of side pages. Its Home link stands between the table tag
    // and the first table row, which is where ReadSitemapPage looks for breadcrumbs.
    EXPECT_EQ(ReadFile(SiteFolder() + "/mysite_2_0.htm"),
              "\r\n<table border=\"0\" hspace=\"4\" cellspacing=\"2\" width=\"100%\" cellpadding=\"3\">"
              "\r\n<a href=\"mysite_TreeHtm.htm\">Home</a> :"
              "<tr bgcolor=\"#a0b8c8\"><td width=\"100%\"><nobr><b>F</b></nobr></td></tr></table>\r\n"
              "\r\n<hr size=\"0\">"
              "\r\n<li><a href=\"http://h/x\"><b>x</b></a></li>");
}

TEST_F(HtmlSitemapTest, TitlesAreEscapedAndPageNamesEncoded) {
    // A site name with a space, to tell the file name from the link: the file on disk keeps the
    // space, the links say my%20site.
    generator = std::make_unique<CHtmlSitemapGenerator>(&Db());
    generator->SetSiteName("my site");
    generator->SetStartUrl("http://h/?a&b");
    SetRows({{0, "<b>&", ""}, {1, "F \"1\"", ""}, {2, "x<y", "http://h/x?a=1&b=2"}});
    std::string result;
    // Called directly because the fixture's helper expects the paths of mysite.
    generator->Generate(result, "", true);
    std::string top = ReadFile(folder->File("Data/my site/my site_TreeHtm.htm"));
    // A renamed root links to the start URL.
    EXPECT_NE(top.find("<a href=\"http://h/?a&amp;b\"><b>&lt;b&gt;&amp;</b></a><br>"), std::string::npos) << top;
    // Two encodings meet in one entry: the page name is percent-encoded for the link, the title is
    // escaped for HTML. Row URLs are only HTML-escaped, so "a=1&b=2" keeps its characters apart
    // from the ampersand.
    EXPECT_NE(top.find("<a href=\"my%20site_2_0.htm\"><b>F &quot;1&quot;</b></a>"), std::string::npos) << top;
    std::string inner = ReadFile(folder->File("Data/my site/my site_2_0.htm"));
    EXPECT_NE(inner.find("<a href=\"my%20site_TreeHtm.htm\">Home</a> :"), std::string::npos) << inner;
    EXPECT_NE(inner.find("<li><a href=\"http://h/x?a=1&amp;b=2\"><b>x&lt;y</b></a></li>"), std::string::npos);
}

// The ending _TreeHtm.htm is dropped if a name stands before it, otherwise .htm is dropped, and
// any other name stays whole; then depth and counter are added. Digits already in the name are not
// read as depth and counter, so top_2_0.htm gives top_2_0_2_0.htm, and the dot of a folder such as
// /d.x is no extension.
TEST(HtmlSitemapNames, MakePageName) {
    struct Case {
        const char* page;
        int depth, counter;
        const char* out;
    } cases[] = {
        {"/d/mysite_TreeHtm.htm", 2, 0, "/d/mysite_2_0.htm"},
        {"/d/sitemap.htm", 2, 0, "/d/sitemap_2_0.htm"},
        {"/d/my_site_TreeHtm.htm", 2, 1, "/d/my_site_2_1.htm"},
        {"/d/127_0_0_1_TreeHtm.htm", 3, 1, "/d/127_0_0_1_3_1.htm"},
        // Any other top page's name is kept whole: map_en and map_fr share no page.
        {"/d/map_en.htm", 2, 0, "/d/map_en_2_0.htm"},
        {"/d/127_0_0_1_Copy.htm", 2, 0, "/d/127_0_0_1_Copy_2_0.htm"},
        {"/d/top_2_0.htm", 2, 0, "/d/top_2_0_2_0.htm"},
        {"/d/_TreeHtm.htm", 2, 0, "/d/_TreeHtm_2_0.htm"},
        {"/d.x/plain", 2, 0, "/d.x/plain_2_0.htm"},
        {"/d/map.html", 2, 0, "/d/map.html_2_0.htm"},
        {"page.htm", 4, 7, "page_4_7.htm"},
    };
    for (const Case& c : cases) EXPECT_EQ(CHtmlSitemapGenerator::MakePageName(c.page, c.depth, c.counter), c.out);
}

// A publish stages pages of its own: the Data folder's pages, as the view shows them, keep their
// bytes whether the copy works or fails, nothing staged is left, a failure names the page and
// the target, and the next generation still replaces the Data folder's pages.
TEST_F(HtmlSitemapTest, PublishLeavesTheDataFolderAsItWasAndNothingStaged) {
    // Three levels give three pages, so the publish has to rename links between folder pages too,
    // not just those on the top page.
    SetRows({{0, "root", ""}, {1, "F", ""}, {2, "G", ""}, {3, "z", "http://h/z"}, {1, "y", "http://h/y"}});
    Generate();
    const auto before = test::FolderContents(SiteFolder());
    // Makes sure the deepest page exists now; otherwise the last check of this test would pass
    // without proving that a page was removed.
    ASSERT_EQ(before.count("mysite_3_1.htm"), 1u);
    fs::create_directories(folder->File("target"));
    test::StagingRoot staging;
    ASSERT_TRUE(generator->Publish("", folder->File("target/sitemap.htm"))) << generator->GetLastReason();
    EXPECT_EQ(FilesOf(folder->File("target")),
              (std::vector<std::string>{"closefolder.gif", "pernolylogo.gif", "sitemap.htm", "sitemap_2_0.htm",
                                        "sitemap_3_1.htm"}));
    // The breadcrumbs name the target's pages, so the published pages cannot be plain copies of
    // those in the Data folder, which link to mysite_TreeHtm.htm.
    EXPECT_EQ(ReadSitemapPage(folder->File("target/sitemap_3_1.htm")).crumbs,
              (std::vector<std::string>{"Home>sitemap.htm", "F>sitemap_2_0.htm"}));
    EXPECT_EQ(test::FolderContents(SiteFolder()), before);
    EXPECT_EQ(staging.Leftovers(), std::vector<std::string>{});

    // Sysfs takes no new file, not even root's.
    EXPECT_FALSE(generator->Publish("", "/sys/pernoly-sitemap.htm"));
    const std::string reason = generator->GetLastReason();
    // Compared only up to the colon, because the system's own error text follows.
    EXPECT_NE(reason.find("pernoly-sitemap.htm could not be copied to /sys/pernoly-sitemap.htm: "),
              std::string::npos)
        << reason;
    // The message names the page by its file name alone, since a path in the temporary staging
    // folder would mean nothing to the user.
    EXPECT_EQ(reason.find(staging.Path()), std::string::npos) << reason;
    EXPECT_EQ(test::FolderContents(SiteFolder()), before);
    EXPECT_EQ(staging.Leftovers(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder->File("Publish")));

    // Nothing is nested any more, so this generation writes the top page only and both folder
    // pages are stale.
    SetRows({{0, "root", ""}, {1, "y", "http://h/y"}});
    Generate();
    EXPECT_FALSE(fs::exists(SiteFolder() + "/mysite_3_1.htm"))
        << "a page of the old tree stayed in the Data folder";
}

// A later run (a generator of its own) removes the folder pages that the last one wrote and
// this one does not, in the Data folder and on a publish target, and no page it did not write:
// a copy of a top page names none of its own.
TEST_F(HtmlSitemapTest, AFolderGoneByTheNextRunLeavesNoPage) {
    SetRows({{0, "root", ""}, {1, "F", ""}, {2, "G", ""}, {3, "z", "http://h/z"}, {1, "y", "http://h/y"}});
    Generate();
    fs::create_directories(folder->File("out"));
    test::StagingRoot staging;
    ASSERT_TRUE(generator->Publish("", folder->File("out/map.htm"))) << generator->GetLastReason();
    ASSERT_TRUE(fs::exists(SiteFolder() + "/mysite_3_1.htm"));
    ASSERT_TRUE(fs::exists(folder->File("out/map_3_1.htm")));
    // The names have the form of folder pages, but no generation wrote these files. Cleaning up by
    // name pattern would delete them; cleaning up by the top page's record does not.
    test::WriteFile(SiteFolder() + "/mysite_4_9.htm", "mine");
    test::WriteFile(folder->File("out/map_4_9.htm"), "mine");
    // The copy brings along the record in its first comment, which names map's folder pages.
    // Publishing over copy.htm must therefore leave copy_3_1.htm alone, although its name fits.
    test::WriteFile(folder->File("out/copy.htm"), ReadFile(folder->File("out/map.htm")));
    test::WriteFile(folder->File("out/copy_3_1.htm"), "mine");

    // G is gone and F stays, so the page ending in _3_1 must disappear while the one ending in
    // _2_0 is written again.
    SetRows({{0, "root", ""}, {1, "F", ""}, {2, "x", "http://h/x"}});
    // A new generator remembers nothing of the last run, so what to remove has to be found from
    // the files on disk.
    generator = std::make_unique<CHtmlSitemapGenerator>(&Db());
    generator->SetSiteName("mysite");
    Generate();
    ASSERT_TRUE(generator->Publish("", folder->File("out/map.htm"))) << generator->GetLastReason();
    ASSERT_TRUE(generator->Publish("", folder->File("out/copy.htm"))) << generator->GetLastReason();
    EXPECT_FALSE(fs::exists(SiteFolder() + "/mysite_3_1.htm"));
    EXPECT_FALSE(fs::exists(folder->File("out/map_3_1.htm")));
    EXPECT_TRUE(fs::exists(folder->File("out/map_2_0.htm")));
    for (const std::string& mine : {SiteFolder() + "/mysite_4_9.htm", folder->File("out/map_4_9.htm"),
                                    folder->File("out/copy_3_1.htm")})
        EXPECT_EQ(ReadFile(mine), "mine") << mine;
}

// Two site maps published into one folder: each top page's folder pages carry its name, so
// neither's Home and folder links lead into the other.
TEST_F(HtmlSitemapTest, TwoSiteMapsInOneFolderKeepTheirOwnFolderPages) {
    SetRows({{0, "root", ""}, {1, "F", ""}, {2, "x", "http://h/x"}, {1, "y", "http://h/y"}});
    fs::create_directories(folder->File("out"));
    test::StagingRoot staging;
    // Names that differ in their extension only, too.
    for (const char* name : {"map_en.htm", "map_fr.htm", "map_en.html"})
        ASSERT_TRUE(generator->Publish("", folder->File("out/") + name)) << generator->GetLastReason();
    // The page of map_en.html keeps the extension in its name, map_en.html_2_0.htm, and so stays
    // apart from map_en_2_0.htm. The images have fixed names, and the three site maps share one
    // copy of them.
    EXPECT_EQ(
        FilesOf(folder->File("out")),
        (std::vector<std::string>{"closefolder.gif", "map_en.htm", "map_en.html", "map_en.html_2_0.htm",
                                  "map_en_2_0.htm", "map_fr.htm", "map_fr_2_0.htm", "pernolylogo.gif"}));
    for (const auto& [top, page] :
         std::vector<std::pair<std::string, std::string>>{{"map_en.htm", "map_en_2_0.htm"},
                                                          {"map_fr.htm", "map_fr_2_0.htm"},
                                                          {"map_en.html", "map_en.html_2_0.htm"}}) {
        SCOPED_TRACE(top);
        // Checked in both directions: the top page leads to its own folder page, and that page's
        // Home leads back to the same top page.
        EXPECT_EQ(ReadSitemapPage(folder->File("out/") + top).folders,
                  (std::vector<std::string>{"*root>", "F>" + page}));
        EXPECT_EQ(ReadSitemapPage(folder->File("out/") + page).crumbs,
                  std::vector<std::string>{"Home>" + top});
    }
}

TEST_F(HtmlSitemapTest, UploadMapRegeneratesUnderTheRemoteName) {
    SetRows({{0, "root", ""}, {1, "F", ""}, {2, "x", "http://h/x"}});
    std::string temp;
    UploadMap map;
    ASSERT_TRUE(generator->BuildUploadMap(temp, "/x/map.htm", map, true, true));
    const std::string staged = generator->GetPublishFolder();
    // Local file first, remote path second. The pages come from the publish folder, made under the
    // remote page's name, so the folder page is map_2_0.htm; the images are taken from the site's
    // Data folder.
    EXPECT_EQ(map, (UploadMap{{staged + "/map.htm", "/x/map.htm"},
                              {staged + "/map_2_0.htm", "/x/map_2_0.htm"},
                              {SiteFolder() + "/closefolder.gif", "/x/closefolder.gif"},
                              {SiteFolder() + "/pernolylogo.gif", "/x/pernolylogo.gif"}}));
}

TEST_F(HtmlSitemapTest, BadInputFailsOnceAndKeepsThePages) {
    ScheduledRunScope scheduled;
    SetRows({{0, "root", ""}, {1, "F", ""}, {2, "x", "http://h/x"}});
    std::string result;
    generator->Generate(result, "", true);
    const std::string top = SiteFolder() + "/mysite_TreeHtm.htm";
    // The bytes of a good run, against which the top page is compared after the failures below.
    const std::string good = ReadFile(top);

    auto generate = [&] { generator->Generate(result, "", true); };
    ExpectFailsWithoutTable(*generator, generate);
    EXPECT_EQ(ReadFile(top), good);
    // The folder page has to survive as well, because the top page that was kept links to it.
    EXPECT_TRUE(fs::exists(SiteFolder() + "/mysite_2_0.htm"));

    // A top page that cannot be opened: the map is not whole, so none of its pages takes a place.
    fs::create_directories(folder->File("out/map.htm"));  // a folder where the page would go
    ExpectFailsOnce(*generator, [&] { generator->Generate(result, folder->File("out/map.htm"), true); });
    // Only the blocking folder is left, so neither map_2_0.htm nor an image was put beside it.
    EXPECT_EQ(FilesOf(folder->File("out")), std::vector<std::string>{"map.htm"});

    // An empty table writes nothing and is no failure.
    SetRows({});
    log.clear();
    generator->Generate(result, folder->File("out/empty.htm"), true);
    // Status and result look the same as after a written map, with the path filled in. Only the
    // file's absence and the not-written reason tell the two apart.
    EXPECT_EQ(generator->GetLastStatus(), EGenerateStatus::ok);
    EXPECT_EQ(result, folder->File("out/empty.htm"));
    EXPECT_FALSE(fs::exists(folder->File("out/empty.htm")));
    EXPECT_EQ(generator->GetNotWrittenReason(), "the site map has no rows");
    // The same rows as at the start, so this run writes the same top page again and the saved
    // bytes still hold for the last check.
    SetRows({{0, "root", ""}, {1, "F", ""}, {2, "x", "http://h/x"}});
    generator->Generate(result, "", true);
    EXPECT_EQ(generator->GetNotWrittenReason(), "") << "a map written is said not written";

    // The logo is removed from the site folder and from Helpers, so that neither place can supply
    // it.
    fs::remove(SiteFolder() + "/pernolylogo.gif");
    fs::remove(folder->File("Helpers/pernolylogo.gif"));
    ExpectFailsOnce(*generator, generate);
    EXPECT_EQ(ReadFile(top), good);
}

// Random valid pre-order depth sequences with several roots: every non-root row is listed once,
// every row with children has a page, breadcrumbs link existing pages, every table is closed.
TEST_F(HtmlSitemapTest, RandomTreesListEveryRowOnce) {
    // The fixed seed gives the same trees on each run, so a failure can be repeated by its run
    // number.
    std::mt19937 rng(4105);
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        std::vector<TreeRow> rows;
        std::vector<int> depths = RandomPreorderDepths(rng, 30);
        const int count = static_cast<int>(depths.size());
        // Titles are numbered and thus unique, which lets the rows be counted by title below.
        // Roots get no URL, as in the tables above.
        for (int i = 0; i < count; ++i)
            rows.push_back({depths[i], "n" + std::to_string(i), depths[i] ? "http://h/" + std::to_string(i) : ""});
        SetRows(rows);
        std::map<std::string, Page> pages = Generate();
        int withChildren = 0;
        // Counts the non-root rows whose next row is deeper; the last row has no next one and
        // cannot be a folder. Children of a root are on the top page, so roots add none: depths 0,
        // 1, 2, 1 give one folder and two pages.
        for (int i = 0; i + 1 < count; ++i)
            if (rows[i].depth > 0 && rows[i + 1].depth > rows[i].depth) ++withChildren;
        EXPECT_EQ(static_cast<int>(pages.size()), 1 + withChildren);
        std::map<std::string, int> listed;
        for (const auto& [name, page] : pages) {
            EXPECT_EQ(page.tablesOpened, page.tablesClosed) << name;
            // Cuts at the first bracket, which is the separator, since these titles contain none.
            for (const std::string& crumb : page.crumbs)
                EXPECT_EQ(pages.count(crumb.substr(crumb.find('>') + 1)), 1u) << crumb;
            for (const std::string& f : page.folders) {
                // Root entries are left out, having no page of their own in the generated set.
                if (f[0] == '*') continue;
                EXPECT_EQ(pages.count(f.substr(f.find('>') + 1)), 1u) << f;
                // Folders and pages go into one tally, so a row shown both as a folder and as a
                // page would count as two and fail.
                ++listed[f.substr(0, f.find('>'))];
            }
            for (const std::string& p : page.pages) ++listed[p.substr(0, p.find('>'))];
        }
        for (int i = 0; i < count; ++i) {
            if (rows[i].depth == 0) continue;
            // A title that was never listed reads as 0 from the map, so a lost row fails here just
            // as a doubled one does.
            EXPECT_EQ(listed[rows[i].title], 1) << rows[i].title;
        }
    }
}

}  // namespace
}  // namespace pernoly::test
