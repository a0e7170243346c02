// The publish, login, start-URL, substitution, What's New, applet code, keyword and tree-node
// dialogs as real windows, each opened once and saved as a screenshot.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "app/TavrellDoc.h"
#include "desktop/DesktopIds.h"
#include "desktop/DialogResources.h"
#include "desktop/PublishDialog.h"
#include "desktop/SiteDialogs.h"
#include "settings/Options.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/ModalDriver.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

using test::CModalDriver;
using test::Ctrl;
using test::ExpectNotBlank;
using test::Items;
using test::Press;
using test::SaveScreenshot;

// Opens the site dialogs modally and works them as a user would, checking both their controls and
// what they leave in option objects, the user store or the document's database. ShowModal blocks,
// so each test first sets up a CModalDriver with a list of steps; these run in order while the
// dialog is open, and the last one has to close it. Results are read after ShowModal returns.
// Message boxes raised on the way are recorded in boxes, where a later step can ask for their
// text.
class SiteDialogsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDialogResources(test::BinaryDir() + "/bin/Resources")); }
    test::SiteDatabase site{test::Engine::SQLite};  // program and user folders of its own
    test::ScriptedBoxes boxes;
};

TEST_F(SiteDialogsTest, PublishDialogSwitchesModesAndWritesOnlyOnOk) {
    CPublishOption option;
    // Type 1 is the FTP mode here and 0 the local one. The option starts as FTP, so the first step
    // sees the host and upload file joined in one location: "ftp.site" and "/new.htm" give
    // "ftp.site/new.htm".
    option.SetKind(3);
    option.SetType(1);
    option.SetString(CPublishOption::kHost, "ftp.site");
    option.SetString(CPublishOption::kUploadFile, "/new.htm");
    option.SetString(CPublishOption::kUser, "u");
    CPublishDialog dialog(option, nullptr, "/var/www/");
    dialog.SetLocationLabel("What's New Page Name and Location");
    CModalDriver driver(CModalDriver::Is(dialog),
                        {[&](wxDialog& d) {
                             ExpectNotBlank(SaveScreenshot(&d, "publish"));
                             EXPECT_EQ(Ctrl<wxTextCtrl>(d, IDC_PUBLISH_LOCATION)->GetValue(),
                                       "ftp.site/new.htm");
                             EXPECT_TRUE(d.FindWindow(IDC_PUBLISH_USER)->IsEnabled());
                             EXPECT_FALSE(d.FindWindow(IDC_PUBLISH_BROWSE)->IsEnabled());
                             Ctrl<wxTextCtrl>(d, IDC_PUBLISH_LOCATION)->ChangeValue("");
                             // OK with an empty location is refused with a message and the dialog
                             // stays open, which is why a second step gets to run.
                             Press(d, wxID_OK);
                         },
                         [&](wxDialog& d) {
                             EXPECT_TRUE(boxes.Saw("No page location is specified."));
                             // The refused OK must not have written the empty text into the
                             // option.
                             EXPECT_STREQ(option.GetString(CPublishOption::kHost), "ftp.site");
                             // Typed but never confirmed: the switch to local mode below replaces
                             // it with the local path, and the host checked at the end is still
                             // "ftp.site".
                             Ctrl<wxTextCtrl>(d, IDC_PUBLISH_LOCATION)->ChangeValue("other.host");
                             Ctrl<wxChoice>(d, IDC_PUBLISH_MODE)->SetSelection(0);
                             // SetSelection sends no event, so the choice event is sent by hand to
                             // make the dialog switch modes.
                             Press(d, IDC_PUBLISH_MODE, wxEVT_CHOICE);
                             EXPECT_EQ(Ctrl<wxTextCtrl>(d, IDC_PUBLISH_LOCATION)->GetValue(), "/var/www/");
                             EXPECT_TRUE(d.FindWindow(IDC_PUBLISH_BROWSE)->IsEnabled());
                             EXPECT_FALSE(d.FindWindow(IDC_PUBLISH_PASSWORD)->IsEnabled());
                             // The location starts as the folder given to the constructor,
                             // "/var/www/"; a file name is added to it before OK.
                             Ctrl<wxTextCtrl>(d, IDC_PUBLISH_LOCATION)->ChangeValue("/var/www/new.htm");
                             Press(d, wxID_OK);
                         }});
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetMode(), 0);
    EXPECT_EQ(option.GetType(), 0);
    EXPECT_STREQ(option.GetString(CPublishOption::kLocalFile), "/var/www/new.htm");
    EXPECT_STREQ(option.GetString(CPublishOption::kHost), "ftp.site");  // local OK writes no FTP field
    EXPECT_STREQ(option.GetString(CPublishOption::kUser), "u");
}

TEST_F(SiteDialogsTest, LoginDialogHandsItsTextsBack) {
    // Without a SetLoginInfo call both fields must start empty.
    CNTLoginInfoDlg empty;
    CModalDriver first(CModalDriver::Is(empty), {[&](wxDialog& d) {
                                                     ExpectNotBlank(SaveScreenshot(&d, "login"));
                                                     EXPECT_EQ(
                                                         Ctrl<wxTextCtrl>(d, IDC_LOGIN_ACCOUNT)->GetValue(),
                                                         "");
                                                     EXPECT_EQ(
                                                         Ctrl<wxTextCtrl>(d, IDC_LOGIN_PASSWORD)->GetValue(),
                                                         "");
                                                     // Ends the dialog directly, as this round only looks
                                                     // at the starting texts.
                                                     d.EndModal(wxID_CANCEL);
                                                 }});
    empty.ShowModal();
    CNTLoginInfoDlg dialog;
    dialog.SetLoginInfo("runner", "old");
    CModalDriver second(CModalDriver::Is(dialog), {[&](wxDialog& d) {
                            EXPECT_EQ(Ctrl<wxTextCtrl>(d, IDC_LOGIN_ACCOUNT)->GetValue(), "runner");
                            // ChangeValue sends no text event, so the new password can reach
                            // GetPassword only if the dialog reads the control itself when OK is
                            // pressed.
                            Ctrl<wxTextCtrl>(d, IDC_LOGIN_PASSWORD)->ChangeValue("new");
                            Press(d, wxID_OK);
                        }});
    ASSERT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(dialog.GetAccount(), "runner");
    EXPECT_EQ(dialog.GetPassword(), "new");
}

TEST_F(SiteDialogsTest, NewUrlsEnterAddsOnceAndScanStoresTheLists) {
    CFilterOption stored;
    // The stored entry has a leading '#'. The combo box offers it without the mark, but the saved
    // list must keep it as it was.
    stored.SearchList() = {"#http://old/"};
    stored.SaveToRegistry();
    CFileNewDlg dialog;
    // Types an address and presses Return as real keyboard input. The key goes to whichever window
    // has the focus, so the combo box is focused first. It is handled only after the step returns
    // to the event loop, so its effect is checked in a later step.
    auto enter = [](wxDialog& d, const char* text) {
        auto* combo = Ctrl<wxComboBox>(d, IDC_NEW_URL);
        combo->SetFocus();
        combo->SetValue(text);
        wxUIActionSimulator().Char(WXK_RETURN);
    };
    CModalDriver driver(CModalDriver::Is(dialog),
                        {[&](wxDialog& d) {
                             EXPECT_EQ(Ctrl<wxComboBox>(d, IDC_NEW_URL)->GetString(0), "http://old/");
                             EXPECT_FALSE(d.FindWindow(IDC_NEW_URL_BROWSE)->IsShown());
                             // With nothing in the list OK is refused: a message appears and the
                             // dialog stays open for the next step.
                             Press(d, wxID_OK);  // empty list
                         },
                         [&](wxDialog& d) {
                             EXPECT_TRUE(boxes.Saw("No URL is selected for search."));
                             enter(d, "example.org");
                         },
                         [&](wxDialog& d) { enter(d, "example.org"); },
                         [&](wxDialog& d) {
                             // Two Returns have been sent by now. The dialog is still open, so
                             // Return in the combo box adds the address and does not act as OK.
                             EXPECT_TRUE(d.IsShown());
                             EXPECT_EQ(Items(Ctrl<wxListBox>(d, IDC_NEW_URL_LIST)),
                                       (std::vector<std::string>{"http://example.org"}));
                             EXPECT_EQ(Ctrl<wxComboBox>(d, IDC_NEW_URL)->GetValue(), "example.org");
                             ExpectNotBlank(SaveScreenshot(&d, "new-urls"));
                             Press(d, wxID_OK);
                         }});
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    CFilterOption filter;
    filter.LoadFromRegistry();
    // The new search list holds just the addresses of this dialog, while the full list keeps the
    // old entry and has the new one after it.
    EXPECT_EQ(filter.NewSearchList(), (std::vector<std::string>{"http://example.org"}));
    EXPECT_EQ(filter.SearchList(), (std::vector<std::string>{"#http://old/", "http://example.org"}));
}

TEST_F(SiteDialogsTest, SiteListKeepsOneEntryAndHandsTheListBack) {
    std::vector<std::string> sites{"http://b/"};
    // The dialog is given the caller's vector, and the accepted list is found in that same vector
    // after OK.
    CAddRemoveSitesDlg dialog(sites);
    CModalDriver driver(CModalDriver::Is(dialog), {[&](wxDialog& d) {
                            Ctrl<wxListBox>(d, IDC_SITE_LIST)->SetSelection(0);
                            // The only entry is selected and Delete pressed, yet it stays: the
                            // list is not allowed to become empty this way.
                            Press(d, IDC_SITE_DELETE);
                            EXPECT_EQ(Items(Ctrl<wxListBox>(d, IDC_SITE_LIST)),
                                      (std::vector<std::string>{"http://b/"}));
                            Ctrl<wxTextCtrl>(d, IDC_SITE_EDIT)->ChangeValue("  a.org  ");
                            Press(d, IDC_SITE_ADD);
                            EXPECT_EQ(Ctrl<wxTextCtrl>(d, IDC_SITE_EDIT)->GetValue(), "a.org");
                            EXPECT_EQ(Items(Ctrl<wxListBox>(d, IDC_SITE_LIST)),
                                      (std::vector<std::string>{"http://a.org", "http://b/"}));
                            ExpectNotBlank(SaveScreenshot(&d, "site-list"));
                            Press(d, wxID_OK);
                        }});
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(sites, (std::vector<std::string>{"http://a.org", "http://b/"}));
}

// A document file with pages and phrases of its own.
class SubstituteDialogTest : public SiteDialogsTest {
protected:
    // Writes the rows through a database connection of its own, closes it, and only then opens the
    // file as the document, so the document finds the data complete.
    void SetUp() override {
        ASSERT_TRUE(site.Open());
        CQDB& db = site.Db();
        struct Page {
            int id;
            const char* url;
            const char* title;
        } pages[] = {{1, "http://h/", "Home"}, {2, "http://h/a", nullptr}, {3, "http://h/b", ""}};
        for (const auto& p : pages) {
            int32_t id = p.id;
            // The type string has one letter for each placeholder: 'i' takes the address of an
            // int32_t, hence the local copy of the id, and 's' takes a C string.
            db.Execute("INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id, ZOL_Canonical, ZOL_DirId) VALUES (?, ?, 0)", "is",
                       &id, p.url);
            db.Execute("INSERT INTO ZOL_URL_INFO (Id, Title, UserTitle, Good, Warning, Bad, UserHidden, HasChildren) "
                       "VALUES (?, ?, ?, 1, 0, 0, 0, 0)",
                       "iss", &id, p.title, p.title);
        }
        // Three phrases, which the keyword mode lists as three rows.
        for (int32_t i = 1; i <= 3; ++i) {
            const std::string phrase = "phrase " + std::to_string(i);
            db.Execute("INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id, ZOL_Phrase, ZOL_Keyphrase_flag) VALUES (?, ?, 0)", "is",
                       &i, phrase.c_str());
        }
        site.Close();
        GetGlobalOptions().SetEnable(0);
        // The substitution mode is a global option that outlives a test, so it is set to 0 here
        // and again in TearDown; otherwise the mode one test leaves behind would decide how the
        // next one's dialog opens.
        GetGlobalOptions().SetSubstitutionMode(0);
        ASSERT_TRUE(doc.OnOpenDocument(site.DocumentPath()));
    }
    void TearDown() override { GetGlobalOptions().SetSubstitutionMode(0); }
    // Reads a page's UserHidden flag straight from the database. If the page has no row the result
    // stays -1, which can't be mistaken for hidden (1) or visible (0).
    int Hidden(int32_t id) {
        int32_t hidden = -1;
        if (auto set = doc.GetDatabase()->Select("SELECT UserHidden FROM ZOL_URL_INFO WHERE Id = ?", "i", &id);
            !set->IsEOF())
            set->GetInt(1, hidden);
        return hidden;
    }
    CTavrellDoc doc;
};

TEST_F(SubstituteDialogTest, ModeRememberedOnCloseNotOnEscapeAndChangesAtOnce) {
    {
        CDbSubstituteDlg dialog(&doc);
        CModalDriver driver(CModalDriver::Is(dialog),
                            {[&](wxDialog& d) {
                                 EXPECT_EQ(dialog.GetMode(), 0);
                                 EXPECT_EQ(dialog.CurrentList()->GetItemCount(), 3);
                                 ExpectNotBlank(SaveScreenshot(&d, "substitution-keywords"));
                                 // Setting a radio button from code sends no event, so the event
                                 // is sent by hand to make the dialog change its list.
                                 Ctrl<wxRadioButton>(d, IDC_SUBST_SHOW_TITLES)->SetValue(true);
                                 Press(d, IDC_SUBST_SHOW_TITLES, wxEVT_RADIOBUTTON);
                                 EXPECT_EQ(dialog.CurrentList()->GetItemCount(), 2);  // (no title), Home
                                 EXPECT_EQ(dialog.CurrentList()->GetItemText(0), "(no title)");
                                 ExpectNotBlank(SaveScreenshot(&d, "substitution-titles"));
                                 // Selecting a row does send its event, and the dialog copies the
                                 // row's text into the current-text field.
                                 dialog.CurrentList()->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                                 EXPECT_EQ(Ctrl<wxTextCtrl>(d, IDC_SUBST_CURRENT)->GetValue(), "(no title)");
                                 // Deleting the "(no title)" row hides both pages behind it, 2 and
                                 // 3, and leaves page 1 alone. The flags are read while the dialog
                                 // is still open, so the change reaches the database at once and
                                 // does not wait for Close.
                                 Press(d, IDC_SUBST_DELETE);
                                 EXPECT_EQ(Hidden(2), 1);
                                 EXPECT_EQ(Hidden(3), 1);
                                 EXPECT_EQ(Hidden(1), 0);
                                 Press(d, wxID_OK);  // Close
                             }});
        EXPECT_EQ(dialog.ShowModal(), wxID_OK);
        EXPECT_TRUE(dialog.Changed());
    }
    // Closing with wxID_OK stores the mode last shown, 1 for titles, and the next dialog opens in
    // it.
    EXPECT_EQ(GetGlobalOptions().GetSubstitutionMode(), 1);
    CDbSubstituteDlg again(&doc);
    CModalDriver driver(CModalDriver::Is(again), {[&](wxDialog& d) {
                                                      EXPECT_EQ(again.GetMode(), 1);
                                                      EXPECT_TRUE(
                                                          Ctrl<wxRadioButton>(d, IDC_SUBST_SHOW_TITLES)
                                                              ->GetValue());
                                                      // Switches back to keywords, so that the dialog's
                                                      // mode (0) and the remembered one (1) differ when
                                                      // Escape is pressed.
                                                      Ctrl<wxRadioButton>(d, IDC_SUBST_SHOW_KEYWORDS)
                                                          ->SetValue(true);
                                                      Press(d, IDC_SUBST_SHOW_KEYWORDS, wxEVT_RADIOBUTTON);
                                                      // No phrase has this text, so Replace must report it
                                                      // by name instead of changing anything.
                                                      Ctrl<wxTextCtrl>(d, IDC_SUBST_CURRENT)
                                                          ->ChangeValue("nothing");
                                                      Ctrl<wxTextCtrl>(d, IDC_SUBST_WITH)->ChangeValue("x");
                                                      Press(d, IDC_SUBST_REPLACE);
                                                      EXPECT_TRUE(boxes.Saw("Cannot find Keyword \"nothing\"."));
                                                      // The simulated key goes to the focused window, so a
                                                      // control of this dialog takes the focus first.
                                                      Ctrl<wxTextCtrl>(d, IDC_SUBST_CURRENT)->SetFocus();
                                                      wxUIActionSimulator().Char(WXK_ESCAPE);
                                                  }});
    EXPECT_EQ(again.ShowModal(), wxID_CANCEL);
    // The dialog itself is in mode 0, but leaving by Escape does not store it, and the global
    // option remains 1.
    EXPECT_EQ(again.GetMode(), 0);
    EXPECT_EQ(GetGlobalOptions().GetSubstitutionMode(), 1);
}

TEST_F(SubstituteDialogTest, WhatsNewCancelAfterColoursKeepsTheOption) {
    // Read before any dialog opens, as the reference for both rounds below.
    CWhatNewOption before;
    {
        CQDBParameterStore store(*doc.GetDatabase());
        before.LoadFromDatabase(store);
    }
    // Takes the place of the colour window, which would otherwise open a second modal dialog. It
    // sets one fixed colour and returns true, as if the user had accepted it.
    auto chooseRed = [](uint32_t& colour) {
        colour = 0x0000FF;
        return true;
    };
    {
        CNewEditDlg dialog(&doc);
        dialog.SetColourChooser(chooseRed);
        CModalDriver driver(CModalDriver::Is(dialog), {[&](wxDialog& d) {
                                // Both colours change inside the dialog, but Cancel must drop
                                // them, so the values loaded from the database afterwards equal
                                // the earlier ones.
                                Press(d, IDC_WN_FORE_COLOR);
                                Press(d, IDC_WN_BACK_COLOR);
                                ExpectNotBlank(SaveScreenshot(&d, "whats-new"));
                                EXPECT_EQ(Ctrl<wxComboBox>(d, IDC_WN_FONT_FACE)->GetString(0), "Arial");
                                d.EndModal(wxID_CANCEL);
                            }});
        dialog.ShowModal();
    }
    CQDBParameterStore store(*doc.GetDatabase());
    // A fresh object loaded from the database, so the comparison sees what is stored and not what
    // a dialog holds in memory.
    CWhatNewOption after;
    after.LoadFromDatabase(store);
    EXPECT_EQ(after.GetForeColor(), before.GetForeColor());
    EXPECT_EQ(after.GetBackColor(), before.GetBackColor());

    // The second round changes the foreground colour and the days only, then accepts. The
    // background colour and the show-date setting must come back as they were, which shows that OK
    // does not reset fields the user left alone.
    CNewEditDlg dialog(&doc);
    dialog.SetColourChooser(chooseRed);
    CModalDriver driver(CModalDriver::Is(dialog), {[&](wxDialog& d) {
                            Press(d, IDC_WN_FORE_COLOR);
                            Ctrl<wxTextCtrl>(d, IDC_WN_DAYS)->ChangeValue("14");
                            Press(d, wxID_OK);
                        }});
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    CWhatNewOption saved;
    saved.LoadFromDatabase(store);
    EXPECT_EQ(saved.GetForeColor(), 0x0000FFu);
    EXPECT_EQ(saved.GetBackColor(), before.GetBackColor());
    // The number typed into the days field is stored as the option's modified value.
    EXPECT_EQ(saved.GetModified(), 14);
    EXPECT_EQ(saved.GetShowDate(), before.GetShowDate());
}

TEST_F(SiteDialogsTest, AppletCodeKeywordAndTreeNodeDialogs) {
    // Three independent dialogs follow one another; each has its own driver, whose matcher accepts
    // only that dialog.
    CAppletCodeDlg code;
    CModalDriver d1(CModalDriver::Is(code), {[&](wxDialog& d) {
                        EXPECT_EQ(Ctrl<wxTextCtrl>(d, IDC_APPLET_CODE)->GetValue().utf8_string(),
                                  CAppletCodeDlg::kSnippet);
                        ExpectNotBlank(SaveScreenshot(&d, "applet-code"));
                        Press(d, wxID_CANCEL);  // "Set Default Code" closes too
                    }});
    EXPECT_EQ(code.ShowModal(), wxID_CANCEL);

    CNewKeywordDlg keyword;
    CModalDriver d2(CModalDriver::Is(keyword), {[&](wxDialog& d) {
                                                    ExpectNotBlank(SaveScreenshot(&d, "add-keyword"));
                                                    // An empty keyword does not close the dialog, so the
                                                    // same window is still there for the second step.
                                                    Press(d, wxID_OK);  // empty: stays
                                                },
                                                [&](wxDialog& d) {
                                                    EXPECT_TRUE(d.IsShown());
                                                    Ctrl<wxTextCtrl>(d, IDC_ADD_KEYWORD)
                                                        ->ChangeValue("regatta");
                                                    Press(d, wxID_OK);
                                                }});
    EXPECT_EQ(keyword.ShowModal(), wxID_OK);
    EXPECT_EQ(keyword.GetKeyword(), "regatta");

    CNewTitleDlg node;
    // Title and address are set before ShowModal, since the dialog fills its fields from them when
    // it opens.
    node.SetTitleText("Home");
    node.SetUrl("http://h/");
    CModalDriver d3(CModalDriver::Is(node), {[&](wxDialog& d) {
                        EXPECT_EQ(Ctrl<wxTextCtrl>(d, IDC_NODE_TITLE)->GetValue(), "Home");
                        ExpectNotBlank(SaveScreenshot(&d, "tree-node"));
                        Ctrl<wxTextCtrl>(d, IDC_NODE_URL)->ChangeValue("http://h/x");
                        Press(d, wxID_OK);
                    }});
    EXPECT_EQ(node.ShowModal(), wxID_OK);
    // Only the address was edited, so the title comes back exactly as it was put in.
    EXPECT_EQ(node.GetUrl(), "http://h/x");
    EXPECT_EQ(node.GetTitleText(), "Home");
}

}  // namespace
}  // namespace pernoly
