// The site-map editor and its palette as real windows on real site databases: the table loads
// into the tree and back, moves and drops rearrange branches, OK rewrites the table in one
// transaction (a failing insert leaves the old rows), and the palette's pages list, refresh
// and hand over their nodes.
#include "desktop/TreeEditDlg.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <functional>

#include "Database/QDBParameterStore.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogResources.h"
#include "desktop/EditorDialogs.h"
#include "desktop/SiteMapFrame.h"
#include "desktop/PropertySheet.h"
#include "desktop/SiteMapTreeCtrl.h"
#include "generators/SiteMap.h"
#include "platform/MessageBox.h"
#include "generators/TreeAppletColors.h"
#include "generators/WhatNewOption.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/generators/SiteMapFixture.h"
#include "tests/generators/SitePages.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

using test::TreeRow;

// One host: folders /, /a/, /a/b/ and /img/, two start URLs in the top folder.
const std::vector<test::FolderRow> kFolders = {
    {1, "/", 0, 0}, {2, "/a/", 1, 1}, {3, "/a/b/", 2, 2}, {4, "/img/", 1, 1}};
const std::vector<test::UrlRow> kPages = {
    {1, "http://h/", 1, "text/html", "Home"},      {2, "http://h/index2.htm", 1, "text/html", "Second"},
    {3, "http://h/a/p.htm", 2, "text/html", "P"},  {4, "http://h/a/q.htm", 2, "text/html", "Q"},
    {5, "http://h/a/b/r.htm", 3, "text/html", "R"}, {6, "http://h/img/pic.gif", 4, "image/gif", nullptr},
};
const std::vector<std::pair<int, int>> kLinks = {{1, 3}, {3, 4}, {4, 5}, {2, 6}};

class CountingCopy : public ICopyProgress {
public:
    explicit CountingCopy(int allowed) : m_allowed(allowed) {}
    bool Cancelled() override { return m_asked++ >= m_allowed; }

private:
    int m_allowed;
    int m_asked = 0;
};

class TreeEditTest : public testing::TestWithParam<test::Engine> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDialogResources(test::BinaryDir() + "/bin/Resources")); }
    void SetUp() override {
        REQUIRE_ENGINE(GetParam());
        ASSERT_TRUE(site.Open());
        saved = EditorDialogs();
        EditorDialogs().editTreeNode = [this](wxWindow*, std::string& title, std::string& url) {
            ++titleDialogs;
            title = nextTitle;
            url = "http://h/new.htm";
            return !nextTitle.empty();
        };
        EditorDialogs().copyProgress = [this](wxWindow*) { return std::make_unique<CountingCopy>(copyAllowed); };
    }
    void TearDown() override {
        dialog.reset();
        EditorDialogs() = saved;
    }
    CQDB& Db() { return site.Db(); }
    void Open() {
        dialog.reset();
        dialog = std::make_unique<CTreeEditDlg>(nullptr, &Db());
        dialog->Show();
    }
    CSiteMapTreeCtrl& Tree() { return *dialog->Tree(); }
    // The tree as "depth:title" lines in pre-order.
    std::vector<std::string> Shape() {
        std::vector<std::string> lines;
        std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& item, int depth) {
            wxTreeItemIdValue cookie;
            for (auto c = Tree().GetFirstChild(item, cookie); c.IsOk(); c = Tree().GetNextChild(item, cookie)) {
                lines.push_back(std::to_string(depth) + ":" + std::string(Tree().GetItemText(c).utf8_str()));
                walk(c, depth + 1);
            }
        };
        walk(Tree().TopParent(), 0);
        return lines;
    }
    wxTreeItemId Find(const std::string& title, wxTreeItemId from = {}) {
        if (!from.IsOk()) from = Tree().TopParent();
        wxTreeItemIdValue cookie;
        for (auto c = Tree().GetFirstChild(from, cookie); c.IsOk(); c = Tree().GetNextChild(from, cookie)) {
            if (Tree().GetItemText(c) == wxString::FromUTF8(title.c_str())) return c;
            if (auto found = Find(title, c); found.IsOk()) return found;
        }
        return {};
    }
    void Select(const std::string& title) {
        auto item = Find(title);
        ASSERT_TRUE(item.IsOk()) << title;
        Tree().SelectItem(item);
    }
    void Rows(const std::vector<TreeRow>& rows) {
        Db().ClearAppletTree();
        ASSERT_TRUE(test::WriteTreeRows(Db(), rows));
    }
    std::vector<int> Ranks() {
        std::vector<int> ranks;
        for (auto set = Db().Select("SELECT Rank FROM ZOL_APPLET_TREE1 ORDER BY Rank"); set && !set->IsEOF();
             set->MoveNext()) {
            int rank = -1;
            set->GetInt(1, rank);
            ranks.push_back(rank);
        }
        return ranks;
    }
    void AddSite() {
        ASSERT_TRUE(test::AddFolders(Db(), kFolders));
        ASSERT_TRUE(test::AddPages(Db(), kPages));
        ASSERT_TRUE(test::AddLinks(Db(), kLinks));
        ASSERT_TRUE(Db().AddStartUrl("http://h/"));
        ASSERT_TRUE(Db().AddStartUrl("http://h/index2.htm"));
    }
    CSiteMapSheet& OpenPalette(int page) {
        dialog->OnSource();
        EXPECT_NE(dialog->Palette(), nullptr);
        CSiteMapSheet& sheet = *dialog->Palette()->GetSheet();
        sheet.SetSelection(static_cast<size_t>(page));
        return sheet;
    }
    // A drag from the palette's active page released over the item (none: over no item).
    void DropFromPalette(CSiteMapSheet& sheet, const CPaletteItem& dragged, const wxTreeItemId& target) {
        if (CSiteMapTree* tree = sheet.GetActivePage()->Tree())
            tree->BeginDrag(dragged.item);
        else
            dynamic_cast<CWhatsNewPage*>(sheet.GetActivePage())->List()->BeginDrag(dragged.row);
        Tree().DropFromPalette(target);
        EXPECT_FALSE(sheet.IsDragging());
    }

    test::SiteDatabase site{GetParam()};
    test::ScriptedBoxes boxes;
    CEditorDialogs saved;
    std::unique_ptr<CTreeEditDlg> dialog;
    int titleDialogs = 0;
    std::string nextTitle;
    int copyAllowed = 1000;
};

class TreeEditDlgTest : public TreeEditTest {};

TEST_P(TreeEditDlgTest, LoadAndSaveTable) {
    const struct {
        std::vector<TreeRow> rows;
        std::vector<std::string> shape;
        std::vector<int> savedDepths;
    } cases[] = {
        {{{0, "Root", "http://h/"}, {1, "Child", "u1"}, {3, "Grandchild", "u2"}, {1, "Second", "u3"}},
         {"0:Root", "1:Child", "2:Grandchild", "1:Second"},
         {0, 1, 2, 1}},
        {{{2, "One", "u1"}, {2, "Two", "u2"}}, {"0:One", "0:Two"}, {0, 0}},
        {{{0, "", "u1"}}, {"0:(untitled)"}, {0}},
        {{}, {}, {}},
    };
    for (const auto& c : cases) {
        Rows(c.rows);
        Open();
        EXPECT_EQ(Shape(), c.shape);
        EXPECT_EQ(Tree().IsEmpty(), c.rows.empty());
        EXPECT_FALSE(Tree().IsModified());
        CSiteMapTreeCtrl fresh(dialog.get(), wxID_ANY);
        EXPECT_EQ(fresh.LoadRows(Db()), !c.rows.empty());
        Tree().SetModified();
        ASSERT_TRUE(dialog->OnOK());
        std::vector<int> depths;
        for (const TreeRow& row : test::ReadTreeRows(Db())) depths.push_back(row.depth);
        EXPECT_EQ(depths, c.savedDepths);
        std::vector<int> ranks;
        for (int i = 0; i < static_cast<int>(c.rows.size()); ++i) ranks.push_back(i);
        EXPECT_EQ(Ranks(), ranks);
    }
    EXPECT_EQ(test::ReadTreeRows(Db()), std::vector<TreeRow>{});
    Rows({{0, "", "u1"}});
    Open();
    Tree().SetModified();
    ASSERT_TRUE(dialog->OnOK());
    EXPECT_EQ(test::ReadTreeRows(Db()), (std::vector<TreeRow>{{0, "(untitled)", "u1"}}));
}

// A third insert that fails rolls the rewrite back: the old rows stay and the dialog stays open.
TEST_P(TreeEditDlgTest, FailingInsertKeepsTheOldRows) {
    const std::vector<TreeRow> old = {{0, "A", "a"}, {1, "B", "b"}, {1, "C", "c"}, {0, "D", "d"}};
    Rows(old);
    if (GetParam() == test::Engine::SQLite) {
        ASSERT_TRUE(Db().Execute("CREATE TRIGGER refuse_third BEFORE INSERT ON ZOL_APPLET_TREE1 "
                                 "WHEN NEW.Rank = 2 BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    } else {
        ASSERT_TRUE(Db().Execute("CREATE FUNCTION refuse_third() RETURNS trigger AS $$ BEGIN "
                                 "IF NEW.Rank = 2 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ "
                                 "LANGUAGE plpgsql"));
        ASSERT_TRUE(Db().Execute("CREATE TRIGGER refuse_third BEFORE INSERT ON ZOL_APPLET_TREE1 "
                                 "FOR EACH ROW EXECUTE FUNCTION refuse_third()"));
    }
    Open();
    Select("C");
    Tree().OnMoveUp();
    EXPECT_TRUE(Tree().IsModified());
    EXPECT_FALSE(dialog->OnOK());
    EXPECT_GE(boxes.Count(), 1u);
    EXPECT_EQ(test::ReadTreeRows(Db()), old);
    // Cancel in the SQL error box raises the user exception; the rollback still happens.
    boxes.Answer({IDCANCEL});
    EXPECT_FALSE(dialog->OnOK());
    EXPECT_EQ(test::ReadTreeRows(Db()), old);
}

INSTANTIATE_TEST_SUITE_P(Engines, TreeEditDlgTest, testing::Values(test::Engine::SQLite, test::Engine::PostgreSQL),
                         test::EngineName);

class TreeEditSqliteTest : public TreeEditTest {};

TEST_P(TreeEditSqliteTest, MovesAndKeys) {
    Rows({{0, "A", "a"}, {1, "A1", "a1"}, {1, "A2", "a2"}, {0, "B", "b"}});
    Open();
    // Move Up of a first child: a top-level item just before its former parent.
    Select("A1");
    Tree().OnMoveUp();
    EXPECT_EQ(Shape(), (std::vector<std::string>{"0:A1", "0:A", "1:A2", "0:B"}));
    EXPECT_EQ(Tree().GetItemText(Tree().GetSelection()), "A1");
    EXPECT_EQ(WindowText(dialog.get(), CTreeEditDlg::kUrl), "a1");
    // First top-level item up, last child down: nothing changes.
    Tree().OnMoveUp();
    Select("A2");
    Tree().OnMoveDown();
    EXPECT_EQ(Shape(), (std::vector<std::string>{"0:A1", "0:A", "1:A2", "0:B"}));
    // The context menu's Move Down and Ctrl+D do the same.
    Select("A1");
    wxCommandEvent menu(wxEVT_MENU, CSiteMapTreeCtrl::kMoveDown);
    Tree().GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(Shape(), (std::vector<std::string>{"0:A", "1:A2", "0:A1", "0:B"}));
    EXPECT_TRUE(test::SendKey(&Tree(), 'D', wxMOD_CONTROL));
    EXPECT_EQ(Shape(), (std::vector<std::string>{"0:A", "1:A2", "0:B", "0:A1"}));

    // Delete acts only from the tree.
    Select("B");
    test::SendKey(dialog->FindWindow(CTreeEditDlg::kUrl), WXK_DELETE);
    test::SendKey(dialog->FindWindow(CTreeEditDlg::kNew), WXK_DELETE);
    EXPECT_EQ(Shape().size(), 4u);
    EXPECT_TRUE(test::SendKey(&Tree(), WXK_DELETE));
    EXPECT_EQ(Shape(), (std::vector<std::string>{"0:A", "1:A2", "0:A1"}));

    // New: a child of the selection, also when the title dialog is cancelled it counts.
    nextTitle = "Fresh";
    Select("A1");
    test::Press(dialog.get(), CTreeEditDlg::kNew);
    EXPECT_EQ(Shape(), (std::vector<std::string>{"0:A", "1:A2", "0:A1", "1:Fresh"}));
    EXPECT_EQ(WindowText(dialog.get(), CTreeEditDlg::kUrl), "http://h/new.htm");
    ASSERT_TRUE(dialog->OnOK());
    EXPECT_EQ(test::ReadTreeRows(Db()), (std::vector<TreeRow>{
                                            {0, "A", "a"}, {1, "A2", "a2"}, {0, "A1", "a1"}, {1, "Fresh", "http://h/new.htm"}}));
}

TEST_P(TreeEditSqliteTest, InternalDrops) {
    Rows({{0, "A", "a"}, {1, "A1", "a1"}, {2, "A11", "a11"}, {0, "B", "b"}});
    Open();
    // Onto its own descendant: nothing.
    Tree().BeginInternalDrag(Find("A"));
    Tree().DropInternal(Find("A11"));
    EXPECT_EQ(Shape(), (std::vector<std::string>{"0:A", "1:A1", "2:A11", "0:B"}));
    EXPECT_FALSE(Tree().IsModified());
    // Onto an unrelated item: its last child, gone from the old place.
    Tree().BeginInternalDrag(Find("A1"));
    Tree().DropInternal(Find("B"));
    EXPECT_EQ(Shape(), (std::vector<std::string>{"0:A", "0:B", "1:A1", "2:A11"}));
    // Over no item: the last top-level item.
    Tree().BeginInternalDrag(Find("A"));
    Tree().DropInternal(wxTreeItemId());
    EXPECT_EQ(Shape(), (std::vector<std::string>{"0:B", "1:A1", "2:A11", "0:A"}));
    EXPECT_TRUE(Tree().IsModified());
}

TEST_P(TreeEditSqliteTest, WritesOnlyOnOkAfterAChange) {
    const std::vector<TreeRow> old = {{0, "A", "a"}, {1, "A1", "a1"}};
    Rows(old);
    Open();
    // OK without a change runs no statement: a row written meanwhile stays.
    const std::string m = "m", none;
    ASSERT_TRUE(Db().AddAppletTreeNode(99, 0, "Meanwhile", &m, &none, &none));
    ASSERT_TRUE(dialog->OnOK());
    EXPECT_EQ(test::ReadTreeRows(Db()).size(), 3u);
    Rows(old);
    Open();
    Select("A1");
    Tree().OnDelete();
    // Cancel after a change asks first; No leaves the table as it was.
    boxes.Answer({IDNO});
    dialog->OnCancel();
    EXPECT_EQ(boxes.Texts().back(), CTreeEditDlg::kSaveQuestion);
    dialog.reset();
    EXPECT_EQ(test::ReadTreeRows(Db()), old);

    // The options dialog's OK counts as a change.
    EditorDialogs().customizeTree = [](CQDB&) { return true; };
    Open();
    EXPECT_FALSE(dialog->IsModified());
    test::Press(dialog.get(), CTreeEditDlg::kOptions);
    EXPECT_TRUE(dialog->IsModified());
}

TEST_P(TreeEditSqliteTest, PaletteDropsAndTheDirectoryCopy) {
    AddSite();
    SQL_TIMESTAMP_STRUCT recently{};
    ASSERT_TRUE(TimeToTimestamp(CurrentTime() - 60, recently));
    ASSERT_TRUE(Db().Execute("UPDATE ZOL_URL_INFO SET LastModified = ?, Title = 'Q' WHERE Id = 4", "T", &recently));
    Open();
    // New on an empty tree does nothing; the first item comes from the palette.
    Tree().OnNew();
    EXPECT_EQ(titleDialogs, 0);
    CSiteMapSheet& sheet = OpenPalette(CSiteMapSheet::kNewPagesPage);
    EXPECT_TRUE(Tree().IsPaletteOpen());
    ASSERT_EQ(dynamic_cast<CWhatsNewPage*>(sheet.GetActivePage())->List()->GetItemCount(), 1);
    DropFromPalette(sheet, {wxTreeItemId(), 0}, wxTreeItemId());
    ASSERT_EQ(Shape().size(), 1u);
    EXPECT_FALSE(Tree().IsEmpty());

    // A Directory copy: the folder, its subfolders and pages, until Cancel is recorded.
    sheet.SetSelection(CSiteMapSheet::kDirectoryPage);
    auto* directory = dynamic_cast<CDirectoryPage*>(sheet.GetActivePage());
    CSiteMapTree* palette = directory->Tree();
    wxTreeItemIdValue cookie;
    const wxTreeItemId firstRoot = palette->GetFirstChild(palette->GetRootItem(), cookie);
    wxTreeItemId folderA;
    for (auto c = palette->GetFirstChild(firstRoot, cookie); c.IsOk(); c = palette->GetNextChild(firstRoot, cookie))
        if (palette->GetItemText(c) == "a") folderA = c;
    ASSERT_TRUE(folderA.IsOk());
    const wxTreeItemId target = Tree().GetFirstChild(Tree().TopParent(), cookie);
    DropFromPalette(sheet, {folderA, -1}, target);
    EXPECT_EQ(Shape().size(), 6u) << testing::PrintToString(Shape());  // a, b, R, P, Q below the page
    copyAllowed = 1;
    DropFromPalette(sheet, {folderA, -1}, target);
    EXPECT_EQ(Shape().size(), 8u) << testing::PrintToString(Shape());  // a and its first child only
    test::ExpectNotBlank(test::SaveScreenshot(dialog.get(), "sitemap-editor"));
    test::ExpectNotBlank(test::SaveScreenshot(dialog->Palette(), "sitemap-palette-directory"));

    // Links: the whole branch shown in the palette.
    sheet.SetSelection(CSiteMapSheet::kLinksPage);
    CSiteMapTree* links = sheet.GetActivePage()->Tree();
    const wxTreeItemId linkRoot = links->GetLastChild(links->GetRootItem());
    DropFromPalette(sheet, {linkRoot, -1}, wxTreeItemId());
    EXPECT_EQ(Shape().back().substr(0, 2), "3:");  // Home, P, Q, R as one branch
    test::ExpectNotBlank(test::SaveScreenshot(dialog->Palette(), "sitemap-palette-links"));
}

TEST_P(TreeEditSqliteTest, PalettePages) {
    AddSite();
    Open();
    CSiteMapSheet& sheet = OpenPalette(CSiteMapSheet::kDirectoryPage);
    // Two start URLs: the second root shows first. A folder opened again adds nothing.
    auto* directory = dynamic_cast<CDirectoryPage*>(sheet.Page(0));
    CSiteMapTree* tree = directory->Tree();
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = tree->GetFirstChild(tree->GetRootItem(), cookie);
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), false), 2u);
    EXPECT_EQ(tree->GetItemText(first), "http://h/index2.htm");
    const size_t count = tree->GetChildrenCount(first, false);
    tree->Collapse(first);
    tree->Expand(first);
    EXPECT_EQ(tree->GetChildrenCount(first, false), count);

    // Links: depth 2 after 4 shows two levels without rebuilding; 4 shows them all again.
    auto* links = dynamic_cast<CSitemapDlg*>(sheet.Page(1));
    EXPECT_EQ(links->GetDepth(), 4u);
    const size_t all = links->Tree()->GetCount();
    test::Type(links, CSitemapDlg::kDepth, "2");
    test::Press(links, CSitemapDlg::kRefresh);
    EXPECT_LT(links->Tree()->GetCount(), all);
    EXPECT_EQ(links->Map().GetBuiltDepth(), 4);
    CTreeAppletColors colors;
    CQDBParameterStore store(Db());
    colors.LoadFromDatabase(store);
    EXPECT_EQ(colors.GetDepth(), 2);
    test::Type(links, CSitemapDlg::kDepth, "4");
    test::Press(links, CSitemapDlg::kRefresh);
    EXPECT_EQ(links->Tree()->GetCount(), all);

    // New Pages Refresh: out of range keeps the stored value and the list; 10 is stored.
    auto* news = dynamic_cast<CWhatsNewPage*>(sheet.Page(2));
    const int rows = news->List()->GetItemCount();
    test::Type(news, CWhatsNewPage::kDays, "200000");
    test::Press(news, CWhatsNewPage::kRefresh);
    EXPECT_EQ(boxes.Texts().back(), "Please enter an integer between 0 and 100000.");
    CWhatNewOption option;
    option.LoadFromDatabase(store);
    EXPECT_EQ(option.GetModified(), 30);
    EXPECT_EQ(news->List()->GetItemCount(), rows);
    test::Type(news, CWhatsNewPage::kDays, "10");
    test::Press(news, CWhatsNewPage::kRefresh);
    option.LoadFromDatabase(store);
    EXPECT_EQ(option.GetModified(), 10);

    // Closing hides; Source shows the same window with the same page.
    sheet.SetSelection(CSiteMapSheet::kNewPagesPage);
    CSiteMapFrame* frame = dialog->Palette();
    frame->Close();
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(Tree().IsPaletteOpen());
    test::Press(dialog.get(), CTreeEditDlg::kSource);
    EXPECT_EQ(dialog->Palette(), frame);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(Tree().IsPaletteOpen());
    EXPECT_EQ(frame->GetSheet()->GetActiveIndex(), CSiteMapSheet::kNewPagesPage);

    std::vector<uint32_t> help;
    SetHelpContextHandler([&](uint32_t id) { help.push_back(id); });
    test::Press(directory, wxID_HELP);
    test::Press(dialog.get(), wxID_HELP);
    SetHelpContextHandler({});
    EXPECT_EQ(help, (std::vector<uint32_t>{65639, 65591}));
}

// The New Pages list with the clock pinned: exactly Modified days old is listed, a day older
// is not, the newest is; rows sort by title, an empty user title gives the title.
TEST_P(TreeEditSqliteTest, NewPagesList) {
    test::ScopedTimeZone zone("Europe/Berlin");
    const PlatformTime now = test::LocalTime(2024, 3, 5, 10);
    CFixedTimeForTest clock(now);
    test::AddPage(Db(), {"http://h/newest.htm", "Zeta newest"}, now - 60);
    test::AddPage(Db(), {"http://h/edge.htm", "Edge", ""}, now - 30 * 86400);
    test::AddPage(Db(), {"http://h/older.htm", "Older"}, now - 31 * 86400);
    test::AddPage(Db(), {"http://h/user.htm", "Column", "Alpha user"}, now - 86400);
    Open();
    CSiteMapSheet& sheet = OpenPalette(CSiteMapSheet::kNewPagesPage);
    auto* news = dynamic_cast<CWhatsNewPage*>(sheet.GetActivePage());
    std::vector<std::string> titles;
    for (long i = 0; i < news->List()->GetItemCount(); ++i)
        titles.push_back(std::string(news->List()->GetItemText(i, 0).utf8_str()));
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha user", "Edge", "Zeta newest"}));
    const CTreeNode* node = sheet.GetNodeForItem({wxTreeItemId(), 1});
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_url, "http://h/edge.htm");
    EXPECT_EQ(node->m_level, -1);
    EXPECT_EQ(node->m_id, -1);
    test::ExpectNotBlank(test::SaveScreenshot(dialog->Palette(), "sitemap-palette-new-pages"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TreeEditSqliteTest, testing::Values(test::Engine::SQLite), test::EngineName);

// The palette beside the editor, inside the screen: right of it (narrowed to what the pages need
// when the room is less than the editor's width), else left of it, else right of it with the
// editor moved left, else at the screen's left.
TEST(SiteMapPaletteTest, PlacedWhereItFitsBesideTheEditor) {
    const wxRect area(0, 0, 1280, 1000);
    const struct {
        wxRect editor;
        int width, minWidth;
        wxRect palette;
        int editorX;
    } cases[] = {
        {{100, 50, 400, 300}, 400, 300, {500, 50, 400, 300}, 100},  // right, the editor's size
        {{700, 50, 400, 300}, 400, 150, {1100, 50, 180, 300}, 700},  // right, narrowed
        {{700, 50, 400, 300}, 400, 300, {300, 50, 400, 300}, 700},   // too narrow on the right: left
        {{423, 50, 436, 370}, 454, 454, {826, 50, 454, 370}, 390},   // neither side: the editor moves
        {{100, 50, 1000, 300}, 1000, 400, {0, 50, 400, 300}, 100},   // no room for both
    };
    for (const auto& c : cases) {
        wxRect editor = c.editor;
        const wxRect got = CSiteMapFrame::PaletteRect(editor, area, c.width, c.minWidth);
        EXPECT_EQ(got, c.palette) << c.editor.x << " " << c.minWidth << ": " << got.x << "," << got.width;
        EXPECT_EQ(editor.x, c.editorX) << c.editor.x;
        EXPECT_EQ(editor.GetSize(), c.editor.GetSize());
    }
}

}  // namespace
}  // namespace pernoly
