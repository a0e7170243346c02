// The index editor sheet as real windows under Xvfb, on a small site document: the lists driven
// with wxUIActionSimulator and the pages' own events, the database read back after each step,
// and screenshots of the three pages and of "Customize Site Map".
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/renderer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>

#include "Database/QDB.h"
#include "desktop/CustomIndexAppletDlg.h"
#include "desktop/CustomTreeApplet.h"
#include "desktop/DesktopIds.h"
#include "desktop/DialogResources.h"
#include "desktop/EditorDialogs.h"
#include "desktop/EditorPickers.h"
#include "desktop/IndexEditSheet.h"
#include "desktop/IndexListCtrl.h"
#include "desktop/ViewDialogs.h"
#include "platform/MessageBox.h"
#include "settings/IndexUrlInfo.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

using test::ExpectNotBlank;
using test::RunLoopFor;
using test::RunLoopUntil;
using test::SaveScreenshot;

// Three text pages and five keywords, one of each source and a second extractor one.
void SeedSite(CQDB& db) {
    // Zero serves as both scheme and directory id, and html is the MIME id given to each page.
    // Statement parameters are bound by address for integers and by pointer for text, following
    // the "i" and "s" letters.
    int zero = 0, html = 1;
    const std::pair<int, const char*> pages[] = {{1, "Alpha"}, {2, "Beta"}, {3, "Gamma"}};
    for (const auto& [id, title] : pages) {
        const std::string url = std::string("http://h/") + title + ".html";
        ASSERT_TRUE(
            db.Execute("INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id,ZOL_Canonical,ZOL_SchemeId,ZOL_DirId) "
                       "VALUES (?,?,?,?)",
                       "isii", &id, url.c_str(), &zero, &zero));
        ASSERT_TRUE(db.Execute(
            "INSERT INTO ZOL_URL_INFO (Id,MimeId,Title,UserTitle,Good,Warning,Bad,UserHidden,HasChildren) "
            "VALUES (?,?,?,?,1,0,0,0,0)",
            "iiss", &id, &html, title, title));
    }
    // The origin is a pair of bits: 1 for a meta tag, 2 for the extractor. So 0 is shown as User,
    // 1 as Meta tag, 2 as Extractor and 3 as Meta/Extractor.
    struct Phrase {
        int id;
        const char* text;
        int origin;
    } phrases[] = {{11, "apple", 0}, {12, "banana", 1}, {13, "cherry", 2}, {14, "date", 3}, {15, "elder", 2}};
    for (const auto& p : phrases)
        ASSERT_TRUE(
            db.Execute("INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase,ZOL_Keyphrase_flag,ZOL_Origin_code) "
                       "VALUES (?,?,0,?)",
                       "isi", &p.id, p.text, &p.origin));
    // The tests lean on this spread: page 1 has all five keywords, page 2 has apple and cherry,
    // page 3 has cherry and date. Cherry is the keyword found on all three pages.
    const std::pair<int, int> links[] = {{1, 11}, {1, 12}, {1, 13}, {1, 14}, {1, 15},
                                         {2, 11}, {2, 13}, {3, 13}, {3, 14}};
    for (const auto& [url, key] : links) {
        // Indexing by key - 11 works because the phrase ids run without gaps from 11 in array
        // order. For date, key 14 gives index 3 and origin 3, so meta and scan are both 1; for
        // cherry, origin 2 gives meta 0 and scan 1.
        const int origin = phrases[key - 11].origin, meta = origin & 1, scan = (origin & 2) ? 1 : 0;
        ASSERT_TRUE(
            db.Execute("INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 "
                       "(ZOL_UrlId,ZOL_KeyId,ZOL_FromMeta,ZOL_FromScan,ZOL_Keyphrase_flag) "
                       "VALUES (?,?,?,?,0)",
                       "iiii", &url, &key, &meta, &scan));
    }
}

// Reads the flag from the database and not from the model, so a test sees what was really stored:
// 0 for a keyword in use, 1 for a deleted one. The answer is -1 when the phrase has no row.
int PhraseFlag(CQDB& db, int32_t id) {
    auto set = db.Select("SELECT ZOL_Keyphrase_flag FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", "i", &id);
    int32_t flag = -1;
    if (!set->IsEOF()) set->GetInt(1, flag);
    return flag;
}

// Texts come in displayed order, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> Column(CIndexListCtrl* list, int column = 0) {
    std::vector<std::string> texts;
    for (long row = 0; row < list->GetItemCount(); ++row)
        texts.push_back(list->GetItemText(row, column).utf8_string());
    return texts;
}

// Each test gets its own database, model and sheet. The sheet works on the model and the model on
// the database, so they are opened in the order database, model, sheet and must go in the reverse
// order.
class IndexEditSheetTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDialogResources(test::BinaryDir() + "/bin/Resources")); }
    // The rows are inserted before the model is built on the database, and the sheet comes last
    // because it takes the model by reference.
    void SetUp() override {
        ASSERT_TRUE(site.Open());
        SeedSite(site.Db());
        model = std::make_unique<CIndexUrlInfo>(site.Db());
        Open();
    }
    // The pickers are shared by the whole process, so a test's replacements are cleared here and
    // cannot answer for a later test.
    void TearDown() override {
        Close();
        SetColourPicker({});
        SetKeywordPicker({});
    }
    // Clicks are aimed at screen positions, so the sheet must really be on screen and have settled
    // in its size before a test goes on.
    void Open() {
        sheet = new CIndexEditSheet(*model, nullptr);
        sheet->SetSize(760, 560);
        sheet->Show();
        ASSERT_TRUE(RunLoopUntil([&] { return sheet->IsShownOnScreen(); }));
        RunLoopFor(200);
    }
    // Destroy() only schedules a top-level window for deletion, so the loop is run to let it
    // happen while the model still exists. Clearing the pointer lets a test close the sheet itself
    // and TearDown call this again.
    void Close() {
        if (sheet) sheet->Destroy();
        sheet = nullptr;
        RunLoopFor(100);
    }
    CIndexPage* Keywords() { return sheet->GetIndexPage(); }
    CIndexListCtrl* KeywordList() { return Keywords()->KeywordList(); }
    CIndexListCtrl* PageList() { return Keywords()->UrlList(); }
    // Matches the whole text of the first column; -1 means no such row is displayed, which the
    // tests use to check that a row is gone.
    long Row(CIndexListCtrl* list, const std::string& text) {
        for (long row = 0; row < list->GetItemCount(); ++row)
            if (list->GetItemText(row).utf8_string() == text) return row;
        return -1;
    }
    // A real click: on the row's text, or on its check box at the row's left end.
    void Click(CIndexListCtrl* list, long row, bool onBox, bool ctrl = false) {
        // The row has to be scrolled into view first, or its rectangle could lie outside the list
        // and the click would land elsewhere.
        list->EnsureVisible(row);
        RunLoopFor(50);
        wxRect rect;
        ASSERT_TRUE(list->GetItemRect(row, rect, wxLIST_RECT_BOUNDS));
        // The box width comes from the native theme, so the click points follow it. With a row
        // starting at x 0 and a box 16 wide, a box click lands at 0 + 2 + 8 = 10 and a text click
        // at 0 + 16 + 40 = 56, well past the box.
        const wxSize box = wxRendererNative::Get().GetCheckBoxSize(list);
        wxPoint at = onBox ? wxPoint(rect.x + 2 + box.x / 2, rect.y + rect.height / 2)
                           : wxPoint(rect.x + box.x + 40, rect.y + rect.height / 2);
        // Item rectangles are in the list's client area, the header included.
        const wxPoint screen = list->ClientToScreen(at);
        wxUIActionSimulator sim;
        sim.MouseMove(screen);
        RunLoopFor(50);
        if (ctrl) sim.KeyDown(0, wxMOD_CONTROL);
        sim.MouseClick();
        if (ctrl) sim.KeyUp(0, wxMOD_CONTROL);
        // The simulated click arrives through the event queue, so the loop must run before its
        // effect can be seen.
        RunLoopFor(200);
    }

    // Answers the message boxes from the list a test gives to Answer(), and remembers them for
    // Saw() and Count().
    test::ScriptedBoxes boxes;
    // Declared before the model so that it is destroyed after it: the model is built on this
    // database.
    test::SiteDatabase site{test::Engine::SQLite};
    std::unique_ptr<CIndexUrlInfo> model;
    // A plain pointer, because the window is deleted through Destroy() and not by the fixture.
    CIndexEditSheet* sheet = nullptr;
};

TEST_F(IndexEditSheetTest, OpensWithEverySourceAndTheFirstKeywordsPages) {
    EXPECT_EQ(sheet->GetTitle(), "Edit Index");
    EXPECT_EQ(Column(KeywordList()),
              (std::vector<std::string>{"apple", "banana", "cherry", "date", "elder"}));
    EXPECT_EQ(Column(KeywordList(), 1),
              (std::vector<std::string>{"User", "Meta tag", "Extractor", "Meta/Extractor", "Extractor"}));
    EXPECT_EQ(KeywordList()->GetColumnCount(), 2);
    EXPECT_EQ(Column(PageList()), (std::vector<std::string>{"Alpha", "Beta"}));  // apple's pages
    EXPECT_EQ(Column(PageList(), 1), (std::vector<std::string>{"http://h/Alpha.html", "http://h/Beta.html"}));
    ExpectNotBlank(SaveScreenshot(sheet, "index-edit-keywords"));
    // The pages are reached through the book control: 0 is Keywords, 1 is URLs and 2 is Options.
    sheet->GetBookCtrl()->SetSelection(1);
    RunLoopFor(200);
    CUrlPage* urls = sheet->GetUrlPage();
    EXPECT_EQ(Column(urls->UrlList()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    // The first page, Alpha, is the current one on opening, and it is linked to all five keywords.
    EXPECT_EQ(Column(urls->KeywordList()),
              (std::vector<std::string>{"apple", "banana", "cherry", "date", "elder"}));
    ExpectNotBlank(SaveScreenshot(sheet, "index-edit-urls"));
    sheet->GetBookCtrl()->SetSelection(2);
    RunLoopFor(200);
    ExpectNotBlank(SaveScreenshot(sheet, "index-edit-options"));
    // Asked while the Options page is the one shown.
    EXPECT_EQ(sheet->HelpContext(), 65608u);
}

TEST_F(IndexEditSheetTest, ClickOnTextSelectsAndClickOnBoxToggles) {
    const long cherry = Row(KeywordList(), "cherry");
    Click(KeywordList(), cherry, false);
    // The current keyword may be null while the selection changes, so it is tested before its id
    // is read.
    ASSERT_TRUE(RunLoopUntil(
        [&] { return Keywords()->CurrentKeyword() && Keywords()->CurrentKeyword()->GetId() == 13; }));
    // A click on the text must only select: the stored flag stays 0 and the box stays ticked.
    EXPECT_EQ(PhraseFlag(site.Db(), 13), 0);
    EXPECT_EQ(Column(PageList()), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(KeywordList()->IsItemChecked(cherry));

    Click(KeywordList(), cherry, true);
    // The toggle is written to the database straight away, without OK. The later checks cover the
    // other places that must agree with it: the box, the keyword in the model, the page list and
    // the change mask.
    ASSERT_TRUE(RunLoopUntil([&] { return PhraseFlag(site.Db(), 13) == 1; }));
    EXPECT_FALSE(KeywordList()->IsItemChecked(cherry));
    EXPECT_TRUE(model->FindKeyword(13)->IsOff());
    EXPECT_TRUE(PageList()->Rows().empty());  // a deleted keyword lists no pages
    EXPECT_EQ(model->GetChangeMask(), kChangeIndexData);
    ExpectNotBlank(SaveScreenshot(sheet, "index-edit-deleted-keyword"));

    Click(KeywordList(), cherry, true);
    // The second click falls on a row that is already selected. If the flag does not return to 0,
    // the message tells how many rows were selected and whether a label edit was open.
    ASSERT_TRUE(RunLoopUntil([&] { return PhraseFlag(site.Db(), 13) == 0; }, 3000))
        << "selected " << KeywordList()->SelectedRows().size() << " editing "
        << (KeywordList()->GetEditControl() != nullptr);
    EXPECT_TRUE(KeywordList()->IsItemChecked(cherry));

    // A page's box under the current keyword: that page's link only.
    const long beta = Row(PageList(), "Beta");
    ASSERT_GE(beta, 0);
    Click(PageList(), beta, true);
    // Beta is the page with id 2, and cherry is still the current keyword, so it is the link 13 to
    // 2 that gets disabled.
    ASSERT_TRUE(RunLoopUntil([&] { return model->FindKeyword(13)->IsLinkDisabled(2); }));
    auto set = site.Db().Select(
        "SELECT ZOL_Keyphrase_flag FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_KeyId = 13 AND ZOL_UrlId = 2");
    int32_t flag = -1;
    if (!set->IsEOF()) set->GetInt(1, flag);
    // A disabled link is stored as 2 in its own row, while a deleted phrase is stored as 1 in the
    // phrase table. The -1 set beforehand would show that the link row was missing.
    EXPECT_EQ(flag, 2);
    EXPECT_FALSE(PageList()->IsItemChecked(beta));
}

TEST_F(IndexEditSheetTest, SeveralSelectedRowsToggleTogether) {
    KeywordList()->SelectOnly(Row(KeywordList(), "banana"));
    // Setting the state adds date to the selection; SelectOnly() would have dropped banana.
    KeywordList()->SetItemState(Row(KeywordList(), "date"), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    RunLoopFor(200);
    ASSERT_EQ(KeywordList()->SelectedRows().size(), 2u);
    // With two keywords selected there is no single one whose pages could be listed.
    EXPECT_TRUE(PageList()->Rows().empty());
    // Only date's box is clicked, yet banana must change too, because the clicked row belongs to
    // the selection.
    Click(KeywordList(), Row(KeywordList(), "date"), true);
    ASSERT_TRUE(
        RunLoopUntil([&] { return PhraseFlag(site.Db(), 12) == 1 && PhraseFlag(site.Db(), 14) == 1; }));
    // Apple was not selected, so it shows that the toggle stops at the selected rows.
    EXPECT_EQ(PhraseFlag(site.Db(), 11), 0);
    // The Delete key on the list toggles them back.
    KeywordList()->SetFocus();
    RunLoopFor(100);
    // This is a real key press and needs the focus on the list. Both rows are still selected and
    // stand at 1, so one key takes both back to 0.
    wxUIActionSimulator().Char(WXK_DELETE);
    ASSERT_TRUE(
        RunLoopUntil([&] { return PhraseFlag(site.Db(), 12) == 0 && PhraseFlag(site.Db(), 14) == 0; }));
}

TEST_F(IndexEditSheetTest, LabelEditToAnotherKeywordMergesAfterYes) {
    // The answer to the merge question is queued before the edit, since the box comes up while the
    // Return key is being handled.
    boxes.Answer({IDYES});
    const long elder = Row(KeywordList(), "elder");
    KeywordList()->SetFocus();
    wxTextCtrl* edit = KeywordList()->EditLabel(elder);
    ASSERT_NE(edit, nullptr);
    RunLoopFor(100);
    // Delete inside the edit changes the text, not the rows.
    edit->SetFocus();
    wxUIActionSimulator sim;
    // Keys go to the window under the pointer: there is no window manager to give focus.
    sim.MouseMove(edit->GetScreenRect().GetPosition() + wxPoint(5, 5));
    RunLoopFor(100);
    // With the caret at 0, Delete takes the leading x and leaves "cherry", the text of another
    // keyword. Had the key reached the list instead, elder would have been deleted and its flag
    // would be 1.
    edit->SetValue("xcherry");
    edit->SetInsertionPoint(0);
    sim.Char(WXK_DELETE);
    RunLoopFor(200);
    EXPECT_EQ(PhraseFlag(site.Db(), 15), 0);
    EXPECT_EQ(KeywordList()->GetItemCount(), 5);
    EXPECT_EQ(edit->GetValue(), "cherry");
    // Return commits the label. Since "cherry" already exists as keyword 13, this turns into a
    // merge: elder leaves the list, the model and the phrase table, and four rows remain.
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(RunLoopUntil([&] { return KeywordList()->GetItemCount() == 4; }));
    EXPECT_TRUE(boxes.Saw("Would you like to merge"));
    EXPECT_EQ(model->FindKeyword(15), nullptr);
    EXPECT_EQ(PhraseFlag(site.Db(), 15), -1);  // the phrase is gone
    EXPECT_EQ(Row(KeywordList(), "elder"), -1);

    // A rename to a new text keeps the row under its new label.
    boxes.Answer({});
    edit = KeywordList()->EditLabel(Row(KeywordList(), "date"));
    ASSERT_NE(edit, nullptr);
    edit->SetValue("dates");
    edit->SetFocus();
    sim.MouseMove(edit->GetScreenRect().GetPosition() + wxPoint(5, 5));
    RunLoopFor(100);
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(RunLoopUntil([&] { return Row(KeywordList(), "dates") >= 0; }));
    // The merge question is still the only box counted, so the rename to "dates" raised none.
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(IndexEditSheetTest, HideDeletedRemovesAndRestoresRows) {
    // Banana is deleted through the model and not by a click, and the keyword object is marked off
    // in a call of its own.
    model->SetKeywordDeleted(*model->FindKeyword(12), true);
    model->FindKeyword(12)->SetOff(true);
    wxCheckBox* hide = wxDynamicCast(Keywords()->FindWindow(IDC_INDEX_HIDE_DELETED), wxCheckBox);
    // SetValue() sends no event in wxWidgets, so the event is built and delivered by hand. The box
    // is flipped first, so that a handler reading it finds the new state.
    auto toggle = [&](wxCheckBox* box) {
        box->SetValue(!box->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(box->GetValue());
        box->GetEventHandler()->ProcessEvent(event);
        RunLoopFor(100);
    };
    toggle(hide);
    EXPECT_EQ(Row(KeywordList(), "banana"), -1);
    toggle(hide);
    ASSERT_GE(Row(KeywordList(), "banana"), 0);
    // The row returns unticked: hiding took it off the display without undoing the deletion.
    EXPECT_FALSE(KeywordList()->IsItemChecked(Row(KeywordList(), "banana")));

    // The source boxes: Meta tags off leaves the Meta/Extractor keyword; Extractor off then
    // takes it; every box off lists nothing.
    wxCheckBox* meta = wxDynamicCast(Keywords()->FindWindow(IDC_INDEX_META), wxCheckBox);
    wxCheckBox* extractor = wxDynamicCast(Keywords()->FindWindow(IDC_INDEX_EXTRACTOR), wxCheckBox);
    wxCheckBox* user = wxDynamicCast(Keywords()->FindWindow(IDC_INDEX_USER), wxCheckBox);
    toggle(meta);
    EXPECT_EQ(Column(KeywordList()), (std::vector<std::string>{"apple", "cherry", "date", "elder"}));
    toggle(extractor);
    EXPECT_EQ(Column(KeywordList()), (std::vector<std::string>{"apple"}));
    toggle(user);
    EXPECT_TRUE(KeywordList()->Rows().empty());
    // Back the other way, a keyword is listed as soon as one of its sources is ticked. Meta alone
    // brings banana (origin 1) and date (3); Extractor then adds cherry and elder (2). Apple (0)
    // stays out because User is still off.
    toggle(meta);
    EXPECT_EQ(Column(KeywordList()), (std::vector<std::string>{"banana", "date"}));
    toggle(extractor);
    EXPECT_EQ(Column(KeywordList()), (std::vector<std::string>{"banana", "cherry", "date", "elder"}));
}

TEST_F(IndexEditSheetTest, SortingBySourcePutsUserFirst) {
    // The header click is sent as an event to the list; column 1 is the source column.
    wxListEvent click(wxEVT_LIST_COL_CLICK, KeywordList()->GetId());
    click.SetEventObject(KeywordList());
    click.m_col = 1;
    KeywordList()->GetEventHandler()->ProcessEvent(click);
    RunLoopFor(100);
    const std::vector<std::string> sources = Column(KeywordList(), 1);
    // The two ends are enough to tell this order from one by text. Ascending text would put
    // Extractor first and User last, and descending text would end with Extractor. User first and
    // Meta/Extractor last agrees with the origin codes 0 to 3.
    EXPECT_EQ(sources.front(), "User");
    EXPECT_EQ(sources.back(), "Meta/Extractor");
    EXPECT_EQ(model->GetSortColumn(), 1);
}

TEST_F(IndexEditSheetTest, CancelKeepsTheListChangesAndReopeningShowsThem) {
    // Two kinds of change are set side by side: a keyword toggle, which is stored at the click,
    // and a source box, which waits for OK.
    Click(KeywordList(), Row(KeywordList(), "banana"), true);
    ASSERT_TRUE(RunLoopUntil([&] { return PhraseFlag(site.Db(), 12) == 1; }));
    wxCheckBox* user = wxDynamicCast(Keywords()->FindWindow(IDC_INDEX_USER), wxCheckBox);
    user->SetValue(false);
    Close();  // without OK: the source choice is not stored
    EXPECT_EQ(site.Db().GetParameter("ExtractorOptions", "User", "<absent>"), "<absent>");
    // The new sheet is opened on the same model, so banana's deletion has to show again.
    Open();
    const long banana = Row(KeywordList(), "banana");
    ASSERT_GE(banana, 0);
    EXPECT_FALSE(KeywordList()->IsItemChecked(banana));
    EXPECT_TRUE(KeywordList()->IsItemChecked(Row(KeywordList(), "apple")));

    // OK stores the source choice and marks the keyword data changed only when it differs.
    model->SetChangeMask(0);
    wxCheckBox* meta = wxDynamicCast(Keywords()->FindWindow(IDC_INDEX_META), wxCheckBox);
    meta->SetValue(false);
    Keywords()->OnOK();
    EXPECT_EQ(model->GetChangeMask(), kChangeIndexData);
    EXPECT_EQ(site.Db().GetParameter("ExtractorOptions", "Meta", ""), "0");
}

TEST_F(IndexEditSheetTest, UrlsPageAddsKeywordsAndEditsTitles) {
    sheet->GetBookCtrl()->SetSelection(1);
    RunLoopFor(200);
    CUrlPage* urls = sheet->GetUrlPage();
    ASSERT_EQ(urls->CurrentUrl()->GetId(), 1);
    // Gamma, then an existing keyword answered No: nothing linked; then Yes: linked and listed.
    urls->UrlList()->SelectOnly(Row(urls->UrlList(), "Gamma"));
    ASSERT_TRUE(RunLoopUntil([&] { return urls->CurrentUrl() && urls->CurrentUrl()->GetId() == 3; }));
    EXPECT_EQ(Column(urls->KeywordList()), (std::vector<std::string>{"cherry", "date"}));
    // The picker stands in for the keyword dialog and stays set for both calls. "Apple" has to be
    // matched to the stored "apple", so the lookup must not depend on case.
    SetKeywordPicker([](wxWindow*, std::string& text) {
        text = "Apple";
        return true;
    });
    // The same keyword is added twice with different answers. After No the list must be as it was;
    // after Yes apple appears in its sorted place, row 0, and ticked.
    boxes.Answer({IDNO});
    urls->OnAddKeyword();
    EXPECT_TRUE(boxes.Saw("Keyword already exist"));
    EXPECT_EQ(Column(urls->KeywordList()), (std::vector<std::string>{"cherry", "date"}));
    boxes.Answer({IDYES});
    urls->OnAddKeyword();
    EXPECT_EQ(Column(urls->KeywordList()), (std::vector<std::string>{"apple", "cherry", "date"}));
    EXPECT_TRUE(urls->KeywordList()->IsItemChecked(0));

    // A new keyword: listed here at once, on the Keywords page when it is next shown.
    SetKeywordPicker([](wxWindow*, std::string& text) {
        text = "fig";
        return true;
    });
    urls->OnAddKeyword();
    // Gamma now lists apple, cherry and date in rows 0 to 2, so fig sorts into row 3.
    EXPECT_EQ(Row(urls->KeywordList(), "fig"), 0 + 3);
    // Showing the Keywords page is what takes in the keywords added elsewhere. The model's list of
    // new ones must be empty afterwards, or they could be taken in again.
    sheet->GetBookCtrl()->SetSelection(0);
    RunLoopFor(200);
    EXPECT_GE(Row(KeywordList(), "fig"), 0);
    EXPECT_TRUE(model->NewKeywords().empty());

    // A title typed over a page's label is stored and recorded.
    sheet->GetBookCtrl()->SetSelection(1);
    RunLoopFor(200);
    wxTextCtrl* edit = urls->UrlList()->EditLabel(Row(urls->UrlList(), "Beta"));
    ASSERT_NE(edit, nullptr);
    edit->SetValue("Beta, renamed");
    edit->SetFocus();
    RunLoopFor(100);
    wxUIActionSimulator().Char(WXK_RETURN);
    ASSERT_TRUE(RunLoopUntil([&] { return Row(urls->UrlList(), "Beta, renamed") >= 0; }));
    // Read back from the database by URL, so the check does not rest on the label shown in the
    // list.
    EXPECT_EQ(test::ReadPage(site.Db(), "http://h/Beta.html").userTitle, "Beta, renamed");
}

TEST_F(IndexEditSheetTest, OptionsPageColourChoiceMarksTheJavaIndex) {
    SetColourPicker([](wxWindow*, uint32_t& colour) {
        // Blue sits in the highest of the three colour bytes; red would be 0x000000FF.
        colour = 0x00FF0000;  // blue
        return true;
    });
    sheet->GetBookCtrl()->SetSelection(2);
    RunLoopFor(200);
    CCustomIndexAppletDlg* options = sheet->GetOptionsPage();
    options->OnBackground();
    // A picker that returns false stands for a cancelled dialog, so the list text colour must keep
    // its 0.
    SetColourPicker([](wxWindow*, uint32_t&) { return false; });
    options->OnListText();  // cancelled: nothing changes
    RunLoopFor(200);
    EXPECT_EQ(model->GetChangeMask(), kChangeJavaIndex);
    EXPECT_EQ(options->Options()->GetColour(CIndexAppletOptions::kBckg), 0x00FF0000u);
    EXPECT_EQ(options->Options()->GetColour(CIndexAppletOptions::kListText), 0u);
    ExpectNotBlank(SaveScreenshot(sheet, "index-edit-options-blue"));
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    // The colour choice changes the options and the mask at once; the stored parameter is looked
    // at only after OK has gone to the sheet. It is kept as decimal text, so 0x00FF0000 is read
    // back as "16711680".
    sheet->ProcessWindowEvent(ok);
    EXPECT_EQ(site.Db().GetParameter("IndexAppletOptions", "Bckg", ""), std::to_string(0x00FF0000));
}

// Runs the dialog modally; each step runs on a timer tick until it answers true, and a dialog
// still open after the hang guard is cancelled and the test fails.
int RunModal(wxDialog& dialog, std::vector<std::function<bool()>> steps) {
    wxTimer timer;
    // Index of the step to run. It advances only when a step answers true, so one that answers
    // false is tried again on the next tick.
    size_t next = 0;
    int ticks = 0;
    bool busy = false;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // A step may run the event loop itself, for example in a screenshot or a message box, and
        // the timer would then fire inside it. Without the busy flag the same step would start
        // again within itself. Ticks before the dialog is shown do nothing.
        if (busy || !dialog.IsShown()) return;
        busy = true;
        if (next < steps.size() && steps[next]()) ++next;
        // The guard counts ticks: 300 of them at 50 ms are about 15 seconds. Cancelling ends
        // ShowModal(), so a stuck dialog fails the test and does not hang the run.
        if (++ticks > 300) {
            ADD_FAILURE() << "the dialog was not closed";
            dialog.EndModal(wxID_CANCEL);
        }
        busy = false;
    });
    // The timer must be running before ShowModal(), which does not return until the dialog ends;
    // the ticks are delivered by the dialog's own event loop.
    timer.Start(50);
    const int answer = dialog.ShowModal();
    timer.Stop();
    return answer;
}

TEST_F(IndexEditSheetTest, CustomizeSiteMapChecksSizesAndKeepsImageNames) {
    // The fixture's sheet is not needed here and is closed before the modal dialog opens.
    Close();
    // The file chooser is a hook shared by the whole process, so the old one is kept and put back
    // at the end.
    const auto openFile = EditorDialogs().openFile;
    EditorDialogs().openFile = [](wxWindow*, const std::string& wildcard, const std::string&,
                                  const std::string& current, std::string& path) {
        EXPECT_EQ(wildcard, kGifFileWildcard);
        EXPECT_EQ(current, "openfolder.gif");
        // The chooser returns a full path, but only its last part, "open.gif", may end up in the
        // field and in the database.
        path = "/somewhere/else/images/open.gif";
        return true;
    };
    auto edit = [](wxDialog& d, int id) { return wxDynamicCast(d.FindWindow(id), wxTextCtrl); };
    {
        CCustomTreeApplet dialog(site.Db(), nullptr);
        EXPECT_EQ(dialog.GetTitle(), "Customize Site Map");
        // Nothing has been stored yet, so the dialog must show its default width.
        EXPECT_EQ(edit(dialog, IDC_TREE_WIDTH)->GetValue(), "426");
        const int answer = RunModal(
            dialog, {
                        [&] {
                            ExpectNotBlank(SaveScreenshot(&dialog, "customize-site-map"));
                            edit(dialog, IDC_TREE_WIDTH)->SetValue("1000");
                            // 1000 is just past the upper limit of 999.
                            dialog.OnOK();  // refused: the box, the dialog stays
                            return true;
                        },
                        [&] {
                            // This runs on a later tick, after OnOK() has returned, and checks
                            // that the refusal left the dialog open and stored nothing.
                            EXPECT_TRUE(boxes.Saw("between 0 and 999"));
                            EXPECT_TRUE(dialog.IsShown());
                            EXPECT_EQ(site.Db().GetParameter("TreeAppletOptions", "hSize", "<absent>"),
                                      "<absent>");
                            edit(dialog, IDC_TREE_WIDTH)->SetValue("50");
                            dialog.OnBrowseOpenImage();
                            EXPECT_EQ(edit(dialog, IDC_TREE_OPEN_IMAGE)->GetValue(), "open.gif");
                            dialog.OnOK();
                            return true;
                        },
                    });
        // The first OnOK() was refused, so this answer comes from the second one, with width 50.
        EXPECT_EQ(answer, wxID_OK);
    }
    EXPECT_EQ(site.Db().GetParameter("TreeAppletOptions", "hSize", ""), "50");
    EXPECT_EQ(site.Db().GetParameter("TreeAppletOptions", "OpenIm", ""), "open.gif");
    {
        // A fresh dialog on the same database shows that the width is read back from there.
        CCustomTreeApplet dialog(site.Db(), nullptr);
        EXPECT_EQ(edit(dialog, IDC_TREE_WIDTH)->GetValue(), "50");
        // The height is changed and then the dialog is cancelled, so 200 must not reach the
        // database.
        const int answer = RunModal(dialog, {[&] {
                                        edit(dialog, IDC_TREE_HEIGHT)->SetValue("200");
                                        dialog.EndModal(wxID_CANCEL);
                                        return true;
                                    }});
        EXPECT_EQ(answer, wxID_CANCEL);
    }
    EXPECT_EQ(site.Db().GetParameter("TreeAppletOptions", "vSize", ""), "340");  // as the OK above stored it
    EditorDialogs().openFile = openFile;
}

// The view's Edit Index through its dialog seam: the model loaded from the document's database,
// the sheet shown modally on it, and OK answered with the change mask set.
TEST_F(IndexEditSheetTest, ViewSeamOpensTheSheetOnTheViewsModel) {
    // The fixture's sheet is closed so that the one opened by the view's dialogs is the only index
    // sheet about.
    Close();
    CViewDialogsWx dialogs(nullptr, nullptr);
    std::unique_ptr<IIndexModel> viewModel = dialogs.CreateIndexModel(site.Db());
    // The interface does not give the keywords, so the model is cast to its concrete type to check
    // that the five phrases were loaded.
    auto* info = dynamic_cast<CIndexUrlInfo*>(viewModel.get());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->Keywords().size(), 5u);
    // Cleared so that the mask read at the end can only come from what is done in the sheet.
    viewModel->SetChangeMask(0);
    wxTimer timer;
    int ticks = 0;
    // IndexEditSheet() blocks until the sheet closes, so the sheet is worked from this timer
    // inside its modal loop.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CIndexEditSheet* shown = nullptr;
        // The sheet is created inside the call and no pointer to it is handed out, so it is looked
        // for among the top-level windows. IsModal() makes sure that its modal loop is running, as
        // OK has to end that loop.
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* s = dynamic_cast<CIndexEditSheet*>(w); s && s->IsModal()) shown = s;
        if (!shown) {
            // The search is given up after about 200 ticks of 50 ms, or 10 seconds.
            if (++ticks > 200) timer.Stop();
            return;
        }
        // Stopped before the sheet is touched, so that no further tick can repeat the deletion and
        // the OK.
        timer.Stop();
        CIndexListCtrl* list = shown->GetIndexPage()->KeywordList();
        list->SelectOnly(0);
        list->SetFocus();
        // The key is handed to the page as an event, so this test does not depend on the pointer
        // or on the keyboard focus being granted.
        wxKeyEvent del(wxEVT_CHAR_HOOK);
        del.m_keyCode = WXK_DELETE;
        del.SetEventObject(list);
        shown->GetIndexPage()->GetEventHandler()->ProcessEvent(del);
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        shown->ProcessWindowEvent(ok);
    });
    timer.Start(50);
    EXPECT_EQ(dialogs.IndexEditSheet(*viewModel), IDOK);
    // Masked because other change bits may be set too; only the data bits matter here.
    EXPECT_EQ(viewModel->GetChangeMask() & IIndexModel::kDataChanged, IIndexModel::kDataChanged);
    EXPECT_EQ(PhraseFlag(site.Db(), 11), 1);  // apple, the first row, deleted through the sheet
}

}  // namespace
}  // namespace pernoly
