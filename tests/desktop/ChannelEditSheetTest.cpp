// The channel sheet as a real window on a real SQLite site with a pinned clock: the preview
// follows the title box and the day box, Enter refreshes without closing, pages that were
// never shown store nothing, and a schedule box out of range keeps the sheet on that box.
#include "desktop/ChannelEditSheet.h"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/treectrl.h>

#include "Database/QDBParameterStore.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogResources.h"
#include "desktop/EditorDialogs.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/generators/GeneratorTestSupport.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

using test::AddPage;

// Holds one sheet over the test database. A test calls Open(), drives the controls by id and then
// compares Stored(), which reads the database afresh, with what was typed.
class ChannelEditSheetTest : public test::NewPagesGeneratorTest {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDialogResources(test::BinaryDir() + "/bin/Resources")); }
    // The three pages are one hour, 2 days and 20 days old against the pinned now, so day limits
    // of 0 and 5 each cut the list at a different place. The dialog hooks are copied first because
    // a test may replace them, and TearDown puts the copy back.
    void SetUp() override {
        NewPagesGeneratorTest::SetUp();
        saved = EditorDialogs();
        AddPage(Db(), {"http://www.x.com/index.html", "Home"}, now - 3600);
        AddPage(Db(), {"http://www.x.com/a.html", "Page A", "User A"}, now - 2 * 86400);
        AddPage(Db(), {"http://www.x.com/b.html", "Page B"}, now - 20 * 86400);
    }
    void TearDown() override {
        // The sheet was given a pointer to the database, so it goes before the base fixture tears
        // down.
        sheet.reset();
        EditorDialogs() = saved;
        NewPagesGeneratorTest::TearDown();
    }
    void Open() {
        sheet.reset();  // a parentless dialog would take the old one as its parent
        sheet = std::make_unique<CChannelEditSheet>(nullptr, &Db());
        sheet->Show();
    }
    CChannelOption Stored() {
        CQDBParameterStore store(Db());
        CChannelOption option;
        option.LoadFromDatabase(store);
        return option;
    }
    // Saving works on a copy, so the caller's option is left as it was. A failed assertion here
    // leaves just this helper; the calling test runs on with the failure recorded.
    void Save(const CChannelOption& option) {
        CQDBParameterStore store(Db());
        ASSERT_TRUE(CChannelOption(option).SaveToDatabase(store));
    }
    // Looked up afresh on each call, since Open() replaces the sheet and a tree pointer kept from
    // the old one would dangle.
    wxTreeCtrl* Tree() {
        return dynamic_cast<wxTreeCtrl*>(sheet->GeneralPage()->FindWindow(CChannelGeneralPage::kPreview));
    }
    // Entry 0 is the root, which carries the channel title; its direct children follow in tree
    // order. Deeper levels are not visited.
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        wxTreeItemId root = Tree()->GetRootItem();
        texts.push_back(std::string(Tree()->GetItemText(root).utf8_str()));
        wxTreeItemIdValue cookie;
        for (auto c = Tree()->GetFirstChild(root, cookie); c.IsOk(); c = Tree()->GetNextChild(root, cookie))
            texts.push_back(std::string(Tree()->GetItemText(c).utf8_str()));
        return texts;
    }

    CEditorDialogs saved;
    test::ScriptedBoxes boxes;
    std::unique_ptr<CChannelEditSheet> sheet;
};

TEST_F(ChannelEditSheetTest, PreviewTitleAndEnterInTheDayBox) {
    Open();
    EXPECT_EQ(sheet->GetTitle(), "Channel Edit");
    CChannelGeneralPage* page = sheet->GeneralPage();
    EXPECT_EQ(WindowText(page, CChannelGeneralPage::kTitle), "x");  // derived: no stored title
    // Nothing is stored yet, and without a typed limit even the page of 20 days is listed.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"x", "Home", "Page A", "Page B"}));
    // The index counts as Shown() does: 0 is the channel, 1 is Home and 2 is Page A.
    EXPECT_EQ(page->OnGetDispInfo(2), "Page A");
    test::ExpectNotBlank(test::SaveScreenshot(sheet.get(), "channel-sheet-general"));

    // Day limit 0 with Enter: the sheet stays open and shows the pages of age 0 only.
    test::Type(page, CChannelGeneralPage::kDays, "0");
    // True means that a handler took the key without skipping it. Together with the next two
    // checks this shows that Enter was used up by the refresh and did not act as OK.
    EXPECT_TRUE(test::SendKey(page->FindWindow(CChannelGeneralPage::kDays), WXK_RETURN));
    EXPECT_TRUE(sheet->IsShown());
    EXPECT_NE(sheet->GetReturnCode(), wxID_OK);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"x", "Home"}));
    test::Type(page, CChannelGeneralPage::kDays, "5");
    test::Press(page, CChannelGeneralPage::kRefresh);
    // With limit 5 the page of 2 days comes back, while the one of 20 days stays out.
    EXPECT_EQ(Shown(), (std::vector<std::string>{"x", "Home", "Page A"}));

    // The title follows the box; a page item shows its text but the root's title is stored.
    test::Type(page, CChannelGeneralPage::kTitle, "My channel");
    EXPECT_EQ(Shown()[0], "My channel");
    wxTreeItemIdValue cookie;
    // Selecting Home puts its text in the title box and locks the box. At OK the box therefore
    // holds "Home", and the check on the stored title proves that the channel's own title is kept
    // apart from what the box displays.
    Tree()->SelectItem(Tree()->GetFirstChild(Tree()->GetRootItem(), cookie));
    EXPECT_EQ(WindowText(page, CChannelGeneralPage::kTitle), "Home");
    EXPECT_FALSE(page->FindWindow(CChannelGeneralPage::kTitle)->IsEnabled());
    ASSERT_TRUE(sheet->PressOK());
    EXPECT_STREQ(Stored().GetTitle(), "My channel");
    EXPECT_EQ(Stored().GetDays(), 5);
}

TEST_F(ChannelEditSheetTest, OpenedPagesStoreOverTheCurrentRecord) {
    CChannelOption option;
    option.SetTitle("Stored");
    // The start hour belongs to the schedule, whose page this test never opens, so it must come
    // through OK unchanged.
    option.SetStartHour(3);
    Save(option);
    // Stands in for the file picker: it checks the filter and the empty initial name that the page
    // passes, then answers at once with a path.
    EditorDialogs().openFile = [](wxWindow*, const std::string& wildcard, const std::string&, const std::string& initial,
                                  std::string& path) {
        EXPECT_EQ(wildcard, "Gif Files (*.gif)|*.gif;*.GIF|All Files (*)|*");
        EXPECT_EQ(initial, "");
        path = "/images/wide logo.gif";
        return true;
    };
    Open();
    test::Type(sheet->GeneralPage(), CChannelGeneralPage::kTitle, "Edited");
    // Opening the page is what makes its values part of the save at OK.
    ASSERT_TRUE(sheet->SetActivePage(1));
    CChannelLogosPage* logos = sheet->LogosPage();
    for (int id : {CChannelLogosPage::kIcon, CChannelLogosPage::kIconBrowse, CChannelLogosPage::kImage,
                   CChannelLogosPage::kImageBrowse, CChannelLogosPage::kWide, CChannelLogosPage::kWideBrowse})
        EXPECT_FALSE(logos->FindWindow(id)->IsEnabled()) << id;
    test::Type(logos, CChannelLogosPage::kBaseUrl, "http://www.x.com/");
    for (int id : {CChannelLogosPage::kIcon, CChannelLogosPage::kIconBrowse, CChannelLogosPage::kImage,
                   CChannelLogosPage::kImageBrowse, CChannelLogosPage::kWide, CChannelLogosPage::kWideBrowse})
        EXPECT_TRUE(logos->FindWindow(id)->IsEnabled()) << id;
    test::Type(logos, CChannelLogosPage::kIcon, "icon.gif");
    test::Press(logos, CChannelLogosPage::kWideBrowse);
    // Just the file name is taken from the picked path: "/images/wide logo.gif" becomes "wide
    // logo.gif", with its space kept.
    EXPECT_EQ(WindowText(logos, CChannelLogosPage::kWide), "wide logo.gif");
    test::ExpectNotBlank(test::SaveScreenshot(sheet.get(), "channel-sheet-logos"));
    // Emptying the base URL disables the images at once; their texts are still stored.
    test::Type(logos, CChannelLogosPage::kBaseUrl, "");
    EXPECT_FALSE(logos->FindWindow(CChannelLogosPage::kWide)->IsEnabled());

    // Someone else stores a schedule value meanwhile; Schedule was never opened.
    CChannelOption other = Stored();
    // The sheet has saved nothing so far, so this record still carries the title "Stored" next to
    // the new end minute. OK must then replace the title but keep the 42, which works only if it
    // starts from the record as it is now, not as it was at Open().
    other.SetEndMin(42);
    Save(other);
    ASSERT_TRUE(sheet->PressOK());
    const CChannelOption stored = Stored();
    EXPECT_STREQ(stored.GetTitle(), "Edited");
    EXPECT_STREQ(stored.GetIconImage(), "icon.gif");
    EXPECT_STREQ(stored.GetWideImage(), "wide logo.gif");
    // An emptied base URL reads back as null, not as an empty string.
    EXPECT_EQ(stored.GetBaseUrl(), nullptr);
    EXPECT_EQ(stored.GetEndMin(), 42);
    EXPECT_EQ(stored.GetStartHour(), 3);
}

TEST_F(ChannelEditSheetTest, ScheduleOutOfRangeKeepsTheSheetOnTheBox) {
    Open();
    ASSERT_TRUE(sheet->SetActivePage(2));
    CChannelSchedulePage* page = sheet->SchedulePage();
    test::ExpectNotBlank(test::SaveScreenshot(sheet.get(), "channel-sheet-schedule"));
    // 1106 is the interval hour box, as the reads of GetIntervalHour() below show; 100 is one
    // above its range.
    test::Type(page, 1106, "100");
    EXPECT_FALSE(sheet->PressOK());
    // Leaving the page runs the same check as OK. Each refusal raises one box, which gives the
    // count of 2 below, and the sheet stays on page 2.
    EXPECT_FALSE(sheet->SetActivePage(0));
    EXPECT_EQ(sheet->GetActiveIndex(), 2);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Texts()[0], "Please enter an integer between 0 and 99.");
    EXPECT_EQ(Stored().GetIntervalHour(), 0);
    // The upper bound itself is accepted.
    test::Type(page, 1106, "99");
    ASSERT_TRUE(sheet->PressOK());
    EXPECT_EQ(Stored().GetIntervalHour(), 99);

    std::vector<uint32_t> help;
    // The handler writes to a local vector by reference, so it is removed again before the test
    // ends.
    SetHelpContextHandler([&](uint32_t id) { help.push_back(id); });
    Open();
    for (int i : {0, 1, 2}) {
        sheet->SetActivePage(i);
        sheet->OnHelp();
    }
    SetHelpContextHandler({});
    // Each page reports its own help id, in the order in which the pages were activated.
    EXPECT_EQ(help, (std::vector<uint32_t>{65616, 65617, 65618}));
}

}  // namespace
}  // namespace pernoly
