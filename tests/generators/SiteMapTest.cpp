#include "generators/SiteMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>

#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/SiteMapFixture.h"

namespace pernoly::test {
namespace {

// One host: a folder chain five deep, a folder whose pages sit only in a subfolder, a "/../"
// folder, a folder of images, and two start URLs in the top folder.
const std::vector<FolderRow> kFolders = {
    {1, "/", 0, 0},           {2, "/a/", 1, 1},          {3, "/a/b/", 2, 2},
    {4, "/a/b/c/", 3, 3},     {5, "/a/b/c/d/", 4, 4},    {6, "/a/b/c/d/e/", 5, 5},
    {7, "/empty/", 1, 1},     {8, "/empty/sub/", 7, 2},  {9, "/up/../", 1, 1},
    {10, "/img/", 1, 1},
};
const std::vector<UrlRow> kPages = {
    {1, "http://h/", 1, "text/html", "Home"},
    {2, "http://h/index2.htm", 1, "text/html", nullptr},
    {3, "http://h/about.txt", 1, "text/plain", ""},
    {4, "http://h/a/p.htm", 2, "text/html", "A page"},
    {5, "http://h/a/b/q.htm", 3, "text/html", "Q"},
    {6, "http://h/a/b/c/r.htm", 4, "text/html", "R"},
    {7, "http://h/a/b/c/d/s.htm", 5, "text/html", "S"},
    {8, "http://h/a/b/c/d/e/t.htm", 6, "text/html", "T"},
    {9, "http://h/empty/sub/u.htm", 8, "text/html", "U"},
    {10, "http://h/up/../v.htm", 9, "text/html", "V"},
    {11, "http://h/img/pic.gif", 10, "image/gif", nullptr},
    {12, "http://h/logo.gif", 1, "image/gif", "Logo"},
};

class SiteMapTest : public OpenSiteTest {
protected:
    void SetUp() override {
        OpenSiteTest::SetUp();
        ASSERT_TRUE(AddFolders(Db(), kFolders));
        ASSERT_TRUE(AddPages(Db(), kPages));
        ASSERT_TRUE(Db().AddStartUrl("http://h/"));
        ASSERT_TRUE(Db().AddStartUrl("http://h/index2.htm"));
    }
    std::vector<TreeRow> BuildAndSave(int depth, int* answer = nullptr) {
        Db().ClearAppletTree();
        CSiteMap map(&Db(), true);
        int built = map.BuildDirectoryTree(depth);
        if (answer) *answer = built;
        int rank = 0;
        EXPECT_TRUE(map.SaveTree(rank, 0));
        return ReadTreeRows(Db());
    }
};

// The subtree of either root, one level below the root.
std::vector<TreeRow> RootSubtree(int depth) {
    std::vector<TreeRow> folders = {
        {1, "a", ""}, {2, "b", ""}, {3, "c", ""}, {4, "d", ""}, {5, "S", "http://h/a/b/c/d/s.htm"},
        {4, "R", "http://h/a/b/c/r.htm"}, {3, "Q", "http://h/a/b/q.htm"}, {2, "A page", "http://h/a/p.htm"},
        {1, "empty", ""}, {2, "sub", ""}, {3, "U", "http://h/empty/sub/u.htm"},
        {1, "..", ""}, {2, "V", "http://h/up/../v.htm"},
    };
    std::vector<TreeRow> pages = {
        {1, "Home", "http://h/"}, {1, "(Untitled)", "http://h/index2.htm"}, {1, "(Untitled)", "http://h/about.txt"}};
    std::vector<TreeRow> rows;
    if (depth >= 5) rows = folders;
    rows.insert(rows.end(), pages.begin(), pages.end());
    return rows;
}

std::vector<TreeRow> BothRoots(const std::vector<TreeRow>& subtree) {
    std::vector<TreeRow> rows = {{0, "http://h/", ""}};
    rows.insert(rows.end(), subtree.begin(), subtree.end());
    rows.push_back({0, "http://h/index2.htm", ""});
    rows.insert(rows.end(), subtree.begin(), subtree.end());
    return rows;
}

TEST_P(SiteMapTest, DirectoryTreeRowsForEachDepthLimit) {
    // Depth 0 and 1 give the start folder's pages and no folder; depth 5 the folders to level 4
    // and pages to level 5 (t.htm at level 6 is left out). The folder holding only a subfolder
    // is listed with it, the image folder is not, the "/../" folder stays in the tree.
    for (int depth : {0, 1, 5}) {
        SCOPED_TRACE(depth);
        int answer = -1;
        EXPECT_EQ(BuildAndSave(depth, &answer), BothRoots(RootSubtree(depth)));
        EXPECT_EQ(answer, 1);
    }
}

TEST_P(SiteMapTest, DepthThreeKeepsOnlyFoldersWithPagesInReach) {
    // At depth 3, c (level 3) would need its own page at level 4: it is cut, and b keeps q.
    std::vector<TreeRow> subtree = {
        {1, "a", ""}, {2, "b", ""}, {3, "Q", "http://h/a/b/q.htm"}, {2, "A page", "http://h/a/p.htm"},
        {1, "empty", ""}, {2, "sub", ""}, {3, "U", "http://h/empty/sub/u.htm"},
        {1, "..", ""}, {2, "V", "http://h/up/../v.htm"},
        {1, "Home", "http://h/"}, {1, "(Untitled)", "http://h/index2.htm"}, {1, "(Untitled)", "http://h/about.txt"}};
    EXPECT_EQ(BuildAndSave(3), BothRoots(subtree));
}

TEST_P(SiteMapTest, NodeIdsArePositionsAfterRemovedFolders) {
    CSiteMap map(&Db(), true);
    ASSERT_EQ(map.BuildDirectoryTree(5), 1);
    std::vector<CTreeNode> roots;
    ASSERT_EQ(map.GetRoots(roots), 2);
    for (int id = 0; const CTreeNode* node = map.GetNode(id); ++id) {
        EXPECT_EQ(node->m_id, id);
        for (const CInteger& child : node->m_children) EXPECT_GT(child.Get(), id);
    }
    std::vector<CTreeNode> children;
    int count = map.GetChildren(roots[0].m_id, children);
    ASSERT_EQ(count, 6);  // a, empty, .., Home, (Untitled), about
    EXPECT_EQ(children[0].m_title, "a");
    EXPECT_EQ(children[0].m_folderId, 2);
    EXPECT_EQ(children[3].m_folderId, -1);
    EXPECT_EQ(map.HasChildren(children[0].m_id), 1);
    EXPECT_EQ(map.HasChildren(children[3].m_id), 0);
    EXPECT_EQ(map.HasChildren(9999), 0);
    EXPECT_EQ(map.GetNode(-1), nullptr);
}

TEST_P(SiteMapTest, FolderPaneLoadsOnceAndSkipsParentReferences) {
    CSiteMap map(&Db(), true);
    ASSERT_EQ(map.LoadDirectoryRoots(), 1);
    std::vector<CTreeNode> roots;
    ASSERT_EQ(map.GetRoots(roots), 2);
    EXPECT_TRUE(roots[0].m_children.empty());
    ASSERT_EQ(map.LoadSubdirectories(roots[0].m_id), 1);
    EXPECT_EQ(map.LoadSubdirectories(roots[0].m_id), 0);
    EXPECT_EQ(map.LoadSubdirectories(12345), 0);
    std::vector<CTreeNode> children;
    ASSERT_EQ(map.GetChildren(roots[0].m_id, children), 6);
    std::vector<std::string> titles;
    for (const CTreeNode& c : children) {
        titles.push_back(c.m_title);
        EXPECT_EQ(c.m_level, 0);
    }
    // Every folder but "/../", the image folder included, then every text page.
    // A NULL and an empty title are both "(Untitled)".
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "empty", "img", "Home", "(Untitled)", "(Untitled)"}));

    std::vector<CTreeNode> expanded = {CTreeNode(0, 0, "", "already there", 0, 0)};
    ASSERT_EQ(map.ExpandDirectory(children[0].m_id, expanded), 1);
    EXPECT_EQ(map.ExpandDirectory(9999, expanded), 0);
    // a, then b, c, d, e (no depth limit) with their pages, in walk order; ids count from the
    // copied folder and index the list from where it was appended.
    std::vector<std::string> walk;
    for (size_t i = 1; i < expanded.size(); ++i) {
        walk.push_back(expanded[i].m_title);
        EXPECT_EQ(expanded[i].m_id, static_cast<int>(i) - 1);
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"a", "b", "c", "d", "e", "T", "S", "R", "Q", "A page"}));
    EXPECT_TRUE(expanded[1].m_children == (std::vector<CInteger>{CInteger(1), CInteger(9)}));
    EXPECT_EQ(expanded[1].m_folderId, 2);
}

TEST_P(SiteMapTest, FailedQueryAnswersZero) {
    ASSERT_TRUE(Db().Execute("ALTER TABLE ZOL_DIRECTORY RENAME TO ZOL_DIRECTORY_GONE"));
    ScriptedBoxes boxes;
    CSiteMap map(&Db(), true);
    EXPECT_EQ(map.BuildDirectoryTree(5), 0);
    // The pane keeps its answers; it simply lacks the rows.
    CSiteMap pane(&Db(), true);
    EXPECT_EQ(pane.LoadDirectoryRoots(), 1);
    std::vector<CTreeNode> roots;
    EXPECT_EQ(pane.GetRoots(roots), 0);
    EXPECT_GT(boxes.Count(), 0u);
}

// Links: 2 (untitled) comes before 1 among the start URLs; 5 is linked from both and goes to 2.
const std::vector<std::pair<int, int>> kLinks = {{1, 4}, {1, 5}, {2, 5}, {2, 3}, {4, 6},
                                                 {5, 6}, {6, 7}, {7, 1}, {5, 11}};

class LinkTreeTest : public SiteMapTest {
protected:
    void SetUp() override {
        SiteMapTest::SetUp();
        ASSERT_TRUE(AddLinks(Db(), kLinks));
    }
};

// The tree as (id, level, children) lines in pre-order from the roots.
std::vector<std::string> Shape(const CSiteMap& map) {
    std::vector<std::string> lines;
    std::function<void(const CTreeNode&)> walk = [&](const CTreeNode& node) {
        std::string line = std::to_string(node.m_id) + "@" + std::to_string(node.m_level) + ":";
        for (const CInteger& c : node.m_children) line += " " + std::to_string(c.Get());
        lines.push_back(line + (node.m_hasChildren ? " +" : ""));
        for (const CInteger& c : node.m_children)
            if (const CTreeNode* child = map.GetNode(c.Get())) walk(*child);
    };
    std::vector<CTreeNode> roots;
    map.GetRoots(roots);
    for (const CTreeNode& r : roots) walk(*map.GetNode(r.m_id));
    return lines;
}

TEST_P(LinkTreeTest, LevelsPlaceEachPageOnceUnderTheFirstParent) {
    CSiteMap map(&Db(), false);
    EXPECT_EQ(map.GetPageCount(), static_cast<int>(kPages.size()));
    ASSERT_EQ(map.BuildLinkTree(4), 1);
    std::vector<std::string> expected = {"2@0: 3 5 +", "3@1:",  "5@1: 6 +", "6@2: 7 +",
                                         "7@3:",       "1@0: 4 +", "4@1: +"};
    EXPECT_EQ(Shape(map), expected);
    const CTreeNode* root = map.GetNode(2);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_title, "(Untitled)");
    EXPECT_EQ(root->m_url, "http://h/index2.htm");
    EXPECT_EQ(map.GetNode(3)->m_title, "(Untitled)");  // an empty title too

    CSiteMap again(&Db(), false);
    again.BuildLinkTree(4);
    EXPECT_EQ(Shape(again), expected);
}

TEST_P(LinkTreeTest, ShrinkingKeepsLevelsAndGrowingBuildsNothingTwice) {
    CSiteMap map(&Db(), false);
    ASSERT_EQ(map.BuildLinkTree(3), 1);
    ASSERT_EQ(map.SetLinkDepth(2), 1);
    EXPECT_EQ(map.HasChildren(5), 1);
    std::vector<CTreeNode> children;
    EXPECT_EQ(map.GetChildren(5, children), 1);
    EXPECT_TRUE(children.empty());
    EXPECT_NE(map.GetNode(6), nullptr);
    EXPECT_EQ(map.HasChildren(6), 0);  // level 2 is not shown

    // A link added now shows only if a level were built again.
    ASSERT_TRUE(AddLinks(Db(), {{3, 8}}));
    ASSERT_EQ(map.SetLinkDepth(3), 1);
    EXPECT_EQ(map.GetNode(8), nullptr);
    children.clear();
    EXPECT_EQ(map.GetChildren(5, children), 1);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].m_id, 6);
    // Deeper than ever built: level 3 is added from the level-2 pages.
    ASSERT_EQ(map.SetLinkDepth(4), 1);
    EXPECT_NE(map.GetNode(7), nullptr);
    EXPECT_EQ(map.GetBuiltDepth(), 4);
}

TEST_P(LinkTreeTest, StartUrlsWithEqualTitlesComeInIdOrder) {
    ASSERT_TRUE(Db().Execute("UPDATE ZOL_URL_INFO SET UserTitle = 'q' WHERE Id = 6"));
    ASSERT_TRUE(Db().Execute("UPDATE ZOL_URL_INFO SET UserTitle = 'Q' WHERE Id = 9"));
    for (const char* url : {"http://h/empty/sub/u.htm", "http://h/a/b/c/r.htm", "http://h/a/b/q.htm"})
        ASSERT_TRUE(Db().AddStartUrl(url));
    CSiteMap map(&Db(), false);
    ASSERT_EQ(map.BuildLinkTree(1), 1);
    std::vector<CTreeNode> roots;
    ASSERT_EQ(map.GetRoots(roots), 5);
    std::vector<int> ids;
    for (const CTreeNode& r : roots) ids.push_back(r.m_id);
    EXPECT_EQ(ids, (std::vector<int>{2, 1, 5, 6, 9}));
}

INSTANTIATE_TEST_SUITE_P(Engines, SiteMapTest, testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);
INSTANTIATE_TEST_SUITE_P(Engines, LinkTreeTest, testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName);

TEST(SiteMapNames, LastPathSegment) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"/", ""},
                 {"/docs/", "docs"},
                 {"/a/b/", "b"},
                 {"noslash", ""},
                 {"", ""},
                 {"/a/b", "b"},
                 // Shown decoded: UTF-8 only, controls and broken sequences as written.
                 {"/sub%20dir/", "sub dir"},
                 {"/x/%E6%97%A5%E6%9C%AC/", "\xE6\x97\xA5\xE6\x9C\xAC"},
                 {"/%e6%97%a5x/", "\xE6\x97\xA5x"},
                 {"/%E6%97/", "%E6%97"},
                 {"/%C3%A9%FF%41/", "\xC3\xA9%FFA"},
                 {"/%C0%AF%ED%A0%80/", "%C0%AF%ED%A0%80"},
                 {"/a%00b%0A%7F%C2%85%C2%A0/", "a%00b%0A%7F%C2%85\xC2\xA0"},
                 {"/100%/", "100%"},
                 {"/%4/", "%4"},
                 {"/%25%32%30/", "%20"}};
    for (const Case& c : cases) EXPECT_EQ(CSiteMap::LastPathSegment(c.in), c.out) << c.in;
}

// ---- property runs ----

// Random folder trees with random pages, one or more start URLs in random folders, a random
// depth limit: the saved rows are valid pre-order, hold every text page within reach once per
// root, and no folder row is without a page below it.
TEST(SiteMapProperty, RandomDirectorySets) {
    SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    CQDB& db = site.Db();
    std::mt19937 rng(20261219);
    for (int run = 0; run < 25; ++run) {
        SCOPED_TRACE(run);
        ClearSiteRows(db);
        std::vector<FolderRow> folders = {{1, "/", 0, 0}};
        int folderCount = 1 + static_cast<int>(rng() % 25);
        for (int id = 2; id <= folderCount; ++id) {
            const FolderRow& parent = folders[rng() % folders.size()];
            folders.push_back({id, parent.name + "f" + std::to_string(id) + "/", parent.id, parent.depth + 1});
        }
        std::vector<UrlRow> pages;
        // Up to a few hundred rows: the table is written many rows to a statement.
        int pageCount = static_cast<int>(rng() % 160);
        for (int id = 1; id <= pageCount; ++id) {
            const FolderRow& f = folders[rng() % folders.size()];
            bool text = rng() % 4 != 0;
            pages.push_back({id, "http://h" + f.name + "p" + std::to_string(id) + (text ? ".htm" : ".gif"), f.id,
                             text ? "text/html" : "image/gif", "t"});
        }
        ASSERT_TRUE(AddFolders(db, folders));
        ASSERT_TRUE(AddPages(db, pages));
        std::vector<const UrlRow*> starts;
        for (const UrlRow& p : pages)
            if (rng() % 8 == 0) starts.push_back(&p);
        for (const UrlRow* p : starts) ASSERT_TRUE(db.AddStartUrl(p->url));
        const int limit = static_cast<int>(rng() % 6);

        CSiteMap map(&db, true);
        ASSERT_EQ(map.BuildDirectoryTree(limit), 1);
        int rank = 0;
        ASSERT_TRUE(map.SaveTree(rank, 0));
        std::vector<TreeRow> rows = ReadTreeRows(db);

        // Valid pre-order.
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i == 0)
                EXPECT_EQ(rows[i].depth, 0);
            else
                EXPECT_LE(rows[i].depth, rows[i - 1].depth + 1);
        }
        // Each root's rows: every text page within reach of its folder exactly once; every
        // folder row followed by a page row inside its subtree.
        std::map<int, const FolderRow*> byId;
        for (const FolderRow& f : folders) byId[f.id] = &f;
        size_t at = 0;
        int roots = 0;
        while (at < rows.size()) {
            ASSERT_EQ(rows[at].depth, 0);
            size_t end = at + 1;
            while (end < rows.size() && rows[end].depth > 0) ++end;
            const UrlRow* start = nullptr;
            for (const UrlRow* p : starts)
                if (p->url == rows[at].title && (!start || p->id < start->id)) start = p;
            ASSERT_NE(start, nullptr) << rows[at].title;
            const FolderRow* home = byId[start->folder];
            std::multiset<std::string> want, got;
            for (const UrlRow& p : pages) {
                if (std::string(p.mime) != "text/html") continue;
                const FolderRow* f = byId[p.folder];
                if (f->name.compare(0, home->name.size(), home->name) != 0) continue;
                int relative = f->depth - home->depth;
                if (relative == 0 || relative <= limit - 1) want.insert(p.url);
            }
            for (size_t i = at + 1; i < end; ++i) {
                if (!rows[i].url.empty()) {
                    got.insert(rows[i].url);
                    continue;
                }
                bool page = false;
                for (size_t j = i + 1; j < end && rows[j].depth > rows[i].depth; ++j) page |= !rows[j].url.empty();
                EXPECT_TRUE(page) << "folder row " << i << " " << rows[i].title;
            }
            EXPECT_EQ(got, want);
            at = end;
            ++roots;
        }
        // Two start URLs of one folder both give a root.
        EXPECT_EQ(roots, static_cast<int>(starts.size()));
    }
}

}  // namespace
}  // namespace pernoly::test
