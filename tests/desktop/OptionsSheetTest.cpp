// The options sheet and its dialogs as real windows: every page shown, Enter on the list pages,
// the Proxies page's leave rule, the proxy dialog's port check at OK, the include list's Cancel,
// General Options through the windows into a real user store, and the data-source picker on a
// temporary ODBC configuration.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <fstream>

#include "Database/OdbcConnection.h"
#include "Database/QDB.h"
#include "app/SheetTransfer.h"
#include "desktop/DataSourceDlg.h"
#include "desktop/DesktopIds.h"
#include "desktop/DialogResources.h"
#include "desktop/PreferenceSheet.h"
#include "desktop/ProxyPage.h"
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

// The sheet works on data and odbc by reference, so a test sets its starting values before it
// builds a sheet and reads the outcome from the same two objects once ShowModal has returned.
// boxes records the messages a page raises, which lets a test tell a refusal with a message from a
// silent one.
class OptionsSheetTest : public testing::Test {
protected:
    // The dialogs are built from these resources, so they have to be loaded before the first test
    // makes a sheet; once per suite is enough.
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDialogResources(test::BinaryDir() + "/bin/Resources")); }
    // Starts from values that OK accepts, so a test that changes one field is refused for that
    // field alone. The depth of 5, for instance, lies inside the 1 to 100 that the Search page
    // allows.
    void SetUp() override {
        data.search.all = 0;
        data.search.limit = 5;
        data.connection.timeout = 60;
        data.connection.connNum = 10;
        data.connection.agent = "Pernoly";
        // With mode 0 the data source box starts disabled; tests that need Browse set mode 2 or
        // choose the radio button.
        odbc.mode = 0;
    }
    // The cast is unchecked, so d has to be the general sheet. The callers get it from a driver
    // that was given that very sheet.
    wxBookCtrlBase* Book(wxDialog& d) { return static_cast<CGeneralPreferenceSheet&>(d).GetBookCtrl(); }
    CLocalOptionsSheet data;
    COdbcPageData odbc;
    test::ScriptedBoxes boxes;
};

// Runs eight steps on one sheet: seven select and photograph a page each, and the last checks
// which controls follow their switches. The rules come last so that the screenshots show the pages
// before anything on them is changed.
TEST_F(OptionsSheetTest, EveryPageShowsWithItsRules) {
    // Every tab is shown whole: one scrolled half out of the strip is drawn at less than no width.
    test::CToolkitWarnings toolkit;
    // Without authentication the user box starts disabled, which the last step needs before it
    // ticks the check box and expects the box to open up.
    data.connection.useAuth = 0;
    CGeneralPreferenceSheet sheet(141, nullptr, 0, data, odbc);
    EXPECT_EQ(sheet.GetTitle(), "General Options");
    EXPECT_EQ(sheet.FindWindow(wxID_APPLY), nullptr);
    // The names follow the page order of the sheet. The last step uses the same indices: 0 for
    // search, 3 for connection, 4 for proxies and 6 for odbc.
    static const char* const kNames[] = {"search", "include", "exclude", "connection", "proxies", "category", "odbc"};
    std::vector<CModalDriver::Step> steps;
    // page is captured by value because the steps run inside ShowModal, long after this loop
    // variable is gone.
    for (int page = 0; page < 7; ++page)
        steps.push_back([&, page](wxDialog& d) {
            Book(d)->SetSelection(page);
            ExpectNotBlank(SaveScreenshot(&d, std::string("options-") + kNames[page]));
        });
    // Pages are reached by index without selecting them. The odbc page is still the one on show,
    // and IsEnabled does not depend on a window being visible.
    steps.push_back([&](wxDialog& d) {
        wxWindow& search = *Book(d)->GetPage(0);
        EXPECT_FALSE(search.FindWindow(IDC_SCAN_DEPTH)->IsEnabled());
        EXPECT_FALSE(search.FindWindow(IDC_SCAN_ABSTRACT)->IsEnabled());
        // SetValue changes a button without sending an event, so Press has to deliver the one that
        // the page's handler waits for. Without it the depth box would stay disabled.
        Ctrl<wxRadioButton>(search, IDC_SCAN_TO_DEPTH)->SetValue(true);
        Press(search, IDC_SCAN_TO_DEPTH, wxEVT_RADIOBUTTON);
        EXPECT_TRUE(search.FindWindow(IDC_SCAN_DEPTH)->IsEnabled());
        wxWindow& conn = *Book(d)->GetPage(3);
        EXPECT_FALSE(conn.FindWindow(IDC_CONN_USER)->IsEnabled());
        Ctrl<wxCheckBox>(conn, IDC_CONN_USE_AUTH)->SetValue(true);
        Press(conn, IDC_CONN_USE_AUTH, wxEVT_CHECKBOX);
        EXPECT_TRUE(conn.FindWindow(IDC_CONN_USER)->IsEnabled());
        EXPECT_TRUE(conn.FindWindow(IDC_CONN_PASSWORD_LABEL)->IsEnabled());
        auto* agent = Ctrl<wxComboBox>(conn, IDC_CONN_AGENT);
        EXPECT_EQ(agent->GetCount(), 50u);
        // The fixture stores the agent as "Pernoly", and the box shows it as "Pernoly 1.0".
        EXPECT_EQ(agent->GetValue(), "Pernoly 1.0");
        wxWindow& proxies = *Book(d)->GetPage(4);
        EXPECT_FALSE(proxies.FindWindow(IDC_PROXY_SETTINGS)->IsEnabled());
        wxWindow& odbcPage = *Book(d)->GetPage(6);
        EXPECT_FALSE(odbcPage.FindWindow(IDC_ODBC_DSN)->IsEnabled());
        Ctrl<wxRadioButton>(odbcPage, IDC_ODBC_WITH_DSN)->SetValue(true);
        Press(odbcPage, IDC_ODBC_WITH_DSN, wxEVT_RADIOBUTTON);
        EXPECT_TRUE(odbcPage.FindWindow(IDC_ODBC_BROWSE)->IsEnabled());
        d.EndModal(wxID_CANCEL);
    });
    // The driver has to exist before ShowModal, which does not return until a step ends the sheet.
    CModalDriver driver(CModalDriver::Is(sheet), steps);
    EXPECT_EQ(sheet.ShowModal(), wxID_CANCEL);
    // A sheet that closed too early could also return Cancel, so the driver is asked whether it
    // got through its steps.
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(toolkit.Messages(), std::vector<std::string>{});
}

// If Enter reached the sheet's default button, the sheet would close with OK. Typing and checking
// are therefore separate steps: the key has been handled by the time the next step looks at the
// list and at IsShown.
TEST_F(OptionsSheetTest, EnterAddsOnTheListPagesAndNeverClosesTheSheet) {
    data.filter.domainList = {"Example.org"};
    CGeneralPreferenceSheet sheet(141, nullptr, 1, data, odbc);
    auto typeAndEnter = [](wxWindow& page, int edit, const char* text) {
        auto* ctrl = Ctrl<wxTextCtrl>(page, edit);
        // The simulator types into whichever window has the focus, so the edit box needs it before
        // the key is sent.
        ctrl->SetFocus();
        // ChangeValue sets the text without a text event; only the Enter that follows is under
        // test.
        ctrl->ChangeValue(text);
        wxUIActionSimulator().Char(WXK_RETURN);
    };
    CModalDriver driver(
        CModalDriver::Is(sheet),
        {[&](wxDialog& d) { typeAndEnter(*Book(d)->GetPage(1), IDC_DOMAIN_EDIT, "HTTP://other.org"); },
         [&](wxDialog& d) {
             EXPECT_TRUE(d.IsShown());
             EXPECT_EQ(Items(Ctrl<wxListBox>(*Book(d)->GetPage(1), IDC_DOMAIN_LIST)),
                       (std::vector<std::string>{"Example.org", "other.org"}));
             // The next step types into page 2, which must be showing to take the focus.
             Book(d)->SetSelection(2);
         },
         [&](wxDialog& d) { typeAndEnter(*Book(d)->GetPage(2), IDC_EXCLUDE_EDIT, "example.org/a"); },
         [&](wxDialog& d) {
             EXPECT_TRUE(d.IsShown());
             EXPECT_EQ(Items(Ctrl<wxListBox>(*Book(d)->GetPage(2), IDC_EXCLUDE_LIST)),
                       (std::vector<std::string>{"http://example.org/a"}));
             d.EndModal(wxID_OK);
         }});
    EXPECT_EQ(sheet.ShowModal(), wxID_OK);
    EXPECT_EQ(data.filter.domainList, (std::vector<std::string>{"Example.org", "other.org"}));
    EXPECT_EQ(data.filter.excludeList, (std::vector<std::string>{"http://example.org/a"}));
}

// The page asks for a proxy but has no server, so it must refuse both ways out: a change of tab
// and OK. Each attempt raises one message, which makes two in all.
TEST_F(OptionsSheetTest, ProxiesPageWithoutServersRefusesToBeLeft) {
    data.proxy.viaProxy = 1;
    CGeneralPreferenceSheet sheet(141, nullptr, 4, data, odbc);
    CModalDriver driver(CModalDriver::Is(sheet), {[&](wxDialog& d) {
                                                      // A click on the first tab, as the user leaves the page.
                                                      wxUIActionSimulator mouse;
                                                      // The point 20 pixels right and 12 down from the
                                                      // corner of the book falls on the first tab. The
                                                      // click goes through the window system, so its
                                                      // effect is checked in the next step.
                                                      mouse.MouseMove(Book(d)->GetScreenPosition() + wxPoint(20, 12));
                                                      mouse.MouseClick();
                                                  },
                                                  [&](wxDialog& d) {
                                                      // Still page 4: the change was refused, not carried
                                                      // out and then undone by the test.
                                                      EXPECT_EQ(Book(d)->GetSelection(), 4);
                                                      EXPECT_TRUE(boxes.Saw("No proxy settings are specified."));
                                                      Press(d, wxID_OK);
                                                  },
                                                  [&](wxDialog& d) {
                                                      EXPECT_TRUE(d.IsShown());
                                                      // The second message comes from OK, so the check
                                                      // does not depend on a page change.
                                                      EXPECT_EQ(boxes.Count(), 2u);
                                                      d.EndModal(wxID_CANCEL);
                                                  }});
    EXPECT_EQ(sheet.ShowModal(), wxID_CANCEL);
}

// Tries one value just below the range and one inside it. The sheet stays open after the first, so
// the same run can correct the value and finish with OK.
TEST_F(OptionsSheetTest, DepthOutOfRangeKeepsTheSheetOpen) {
    // With all at 0 the depth box is disabled; at 1 the typed depth counts and is checked.
    data.search.all = 1;
    CGeneralPreferenceSheet sheet(141, nullptr, 0, data, odbc);
    CModalDriver driver(CModalDriver::Is(sheet),
                        {[&](wxDialog& d) {
                             Ctrl<wxTextCtrl>(*Book(d)->GetPage(0), IDC_SCAN_DEPTH)->ChangeValue("0");
                             Press(d, wxID_OK);
                         },
                         [&](wxDialog& d) {
                             EXPECT_TRUE(d.IsShown());
                             EXPECT_TRUE(boxes.Saw("Please enter an integer between 1 and 100."));
                             Ctrl<wxTextCtrl>(*Book(d)->GetPage(0), IDC_SCAN_DEPTH)->ChangeValue("7");
                             Press(d, wxID_OK);
                         }});
    EXPECT_EQ(sheet.ShowModal(), wxID_OK);
    // The 5 from the fixture gives way to 7; the refused 0 leaves no trace.
    EXPECT_EQ(data.search.limit, 7);
}

// Shows that a bad port is caught when OK is pressed, even if the box never lost the focus, and
// that ticking the "same" box copies the HTTP row into the other rows.
TEST_F(OptionsSheetTest, ProxyDialogChecksPortsAtOkAndFollowsTheHttpRow) {
    CProxyDialogData proxy;
    proxy.type = 0;
    CProxyDialog dialog(nullptr, proxy);
    CModalDriver driver(CModalDriver::Is(dialog),
                        {[&](wxDialog& d) {
                             ExpectNotBlank(SaveScreenshot(&d, "proxy-settings"));
                             Ctrl<wxTextCtrl>(d, IDC_PROXY_HTTP)->ChangeValue("proxy");
                             Ctrl<wxTextCtrl>(d, IDC_PROXY_HTTP_PORT)->ChangeValue("0");
                             Press(d, wxID_OK);  // typed and OK at once: no focus was lost
                         },
                         [&](wxDialog& d) {
                             EXPECT_TRUE(d.IsShown());
                             EXPECT_TRUE(boxes.Saw("Invalid Port Number: 0"));
                             // The port is corrected first, because the copy that follows takes
                             // whatever the HTTP row holds: "proxy" and "3128" turn up in the FTP
                             // and Gopher rows.
                             Ctrl<wxTextCtrl>(d, IDC_PROXY_HTTP_PORT)->ChangeValue("3128");
                             Ctrl<wxCheckBox>(d, IDC_PROXY_SAME)->SetValue(true);
                             Press(d, IDC_PROXY_SAME, wxEVT_CHECKBOX);
                             EXPECT_EQ(Ctrl<wxTextCtrl>(d, IDC_PROXY_FTP)->GetValue(), "proxy");
                             EXPECT_EQ(Ctrl<wxTextCtrl>(d, IDC_PROXY_GOPHER_PORT)->GetValue(), "3128");
                             // Rows that follow the HTTP row are locked, so they cannot drift away
                             // from it while the box is ticked.
                             EXPECT_FALSE(d.FindWindow(IDC_PROXY_SECURE)->IsEnabled());
                             EXPECT_FALSE(d.FindWindow(IDC_PROXY_CERN)->IsEnabled());
                             Press(d, wxID_OK);
                         }});
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Only the HTTP row was typed, so 3128 in the Gopher slot proves that the copied values are
    // stored and not merely displayed.
    EXPECT_EQ(proxy.servers.port[CProxyServers::kGopher], "3128");
    EXPECT_TRUE(proxy.servers.sameProxy);
}

// The dialog changes the caller's vector while it is open, so Cancel has to put the earlier
// content back rather than just drop its edits.
TEST_F(OptionsSheetTest, IncludeListCancelRestoresTheList) {
    std::vector<std::string> include{"http://a/"};
    CIncludePage dialog(nullptr, include);
    CModalDriver driver(CModalDriver::Is(dialog), {[&](wxDialog& d) {
                                                       ExpectNotBlank(SaveScreenshot(&d, "include-url-list"));
                                                       // One entry without a scheme and one with a scheme
                                                       // other than http; both are accepted.
                                                       for (const char* text : {"b", "mailto:c@d"}) {
                                                           Ctrl<wxTextCtrl>(d, IDC_INCLUDE_EDIT)
                                                               ->ChangeValue(text);
                                                           Press(d, IDC_INCLUDE_ADD);
                                                       }
                                                       // One entry from the start and two added make three,
                                                       // seen in the caller's own vector before the dialog
                                                       // closes.
                                                       EXPECT_EQ(include.size(), 3u);
                                                       Press(d, wxID_CANCEL);
                                                   }});
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(include, (std::vector<std::string>{"http://a/"}));
}

// Follows the values round the full circle: from the store into the sheet data, through the
// windows, back into the data and into the store, where freshly made option objects read them
// again.
TEST_F(OptionsSheetTest, GeneralOptionsThroughTheWindowsIntoTheUserStore) {
    test::SiteDatabase site{test::Engine::SQLite};  // a user store of its own
    CSearchOption seeded;
    // No step touches this limit. If 9 comes back at the end, loading and storing the sheet has
    // not reset a value that nobody edited.
    seeded.SetExternLimit(9);
    seeded.SaveToRegistry();
    GetGlobalOptions().SetEnable(0);
    // An empty data source name sets up the fallback from mode 2 to mode 1 that is checked below.
    GetGlobalOptions().SetDsn("");
    CLocalOptionsSheet sheet;
    CGeneralOptions::LoadSheet(sheet);
    // RunPreferenceSheet makes its own sheet, so there is no object to hand to Is. The driver
    // searches the top-level windows by type instead and gets null until the sheet exists.
    CModalDriver steps(
        [] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* s = dynamic_cast<CGeneralPreferenceSheet*>(w)) return static_cast<wxDialog*>(s);
            return static_cast<wxDialog*>(nullptr);
        },
        {[&](wxDialog& d) {
             wxBookCtrlBase* book = static_cast<CGeneralPreferenceSheet&>(d).GetBookCtrl();
             Ctrl<wxTextCtrl>(*book->GetPage(3), IDC_CONN_TIMEOUT)->ChangeValue("99");
             Ctrl<wxTextCtrl>(*book->GetPage(3), IDC_CONN_PASSWORD)->ChangeValue("sheet-secret");
             Ctrl<wxRadioButton>(*book->GetPage(6), IDC_ODBC_WITH_DSN)->SetValue(true);
             Press(*book->GetPage(6), IDC_ODBC_WITH_DSN, wxEVT_RADIOBUTTON);
             Press(d, wxID_OK);
         }});
    // The sheet data goes to the store only after the sheet has ended with OK, hence the ASSERT
    // before StoreSheet.
    ASSERT_TRUE(RunPreferenceSheet(141, nullptr, sheet));
    CGeneralOptions::StoreSheet(sheet);
    // Mode 2 without a data source: said once, and mode 1 is stored.
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Saw("Since No DSN is given, standard ODBC mode is assumed"));
    EXPECT_EQ(GetGlobalOptions().GetEnable(), 1);
    CConnectionOption conn;
    conn.LoadFromRegistry();
    EXPECT_EQ(conn.GetTimeout(), 99u);
    EXPECT_STREQ(conn.GetPassword(), "sheet-secret");
    CSearchOption search;
    search.LoadFromRegistry();
    EXPECT_EQ(search.GetExternLimit(), 9);
    // The options are global to the process, so the mode is set back to 0 for the tests that run
    // later.
    GetGlobalOptions().SetEnable(0);
}

// Adds a private ODBC configuration with one user source and one system source, both pointing at
// the same SQLite file.
class DataSourceTest : public OptionsSheetTest {
protected:
    void SetUp() override {
        OptionsSheetTest::SetUp();
        // The SQLite driver loads the installer library to read a data source's settings and
        // unloads it again, so its caches would count as leaks of an unknown module: kept
        // loaded, they are the installer library's.
        static void* const installer = dlopen("libodbcinst.so.2", RTLD_NOW);
        ASSERT_NE(installer, nullptr);
        const std::string driver = SqliteDriverPath();
        // Each source names its driver by file path, so without a path the configuration would be
        // useless.
        ASSERT_FALSE(driver.empty());
        // The stream is a temporary, so the file is flushed and closed at the end of the
        // statement, before the driver manager reads it.
        std::ofstream(config.File("user.ini")) << "[usersite]\nDriver=" << driver << "\nDatabase=" << site.DocumentPath()
                                               << "\nDescription=User site\n";
        std::ofstream(config.File("odbc.ini")) << "[syssite]\nDriver=" << driver << "\nDatabase=" << site.DocumentPath()
                                               << "\n";
        // Empty but present: the two sources give their driver as a path and need no registered
        // driver name.
        std::ofstream(config.File("odbcinst.ini")) << "";
        // ODBCINI names the user's file itself, whereas ODBCSYSINI names the folder that holds
        // odbc.ini and odbcinst.ini.
        setenv("ODBCINI", config.File("user.ini").c_str(), 1);
        setenv("ODBCSYSINI", config.Path().c_str(), 1);
        // The driver manager reads where its files are once: the configuration comes first.
        ASSERT_TRUE(site.Open());
        site.Close();
    }
    void TearDown() override {
        unsetenv("ODBCINI");
        unsetenv("ODBCSYSINI");
    }
    test::SiteDatabase site{test::Engine::SQLite};
    test::TempDir config;
};

// Keeps the order of the sources, so comparing the result with a vector checks order as well as
// content.
std::vector<std::string> Names(const std::vector<COdbcDataSource>& sources) {
    std::vector<std::string> names;
    for (const auto& s : sources) names.push_back(s.name);
    return names;
}

// Two drivers work together here: one presses Browse on the sheet, the other answers the picker
// that this opens. The connect string left on the page is then used to open a database.
TEST_F(DataSourceTest, ListsUserAndSystemSourcesAndAnswersAConnectStringThatOpens) {
    const std::vector<std::string> all = Names(ListDataSources(false));
    EXPECT_NE(std::find(all.begin(), all.end(), "usersite"), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), "syssite"), all.end());
    // Passing true leaves out the user's sources, so "usersite" must be missing here.
    EXPECT_EQ(Names(ListDataSources(true)), (std::vector<std::string>{"syssite"}));

    COdbcPage* page = nullptr;
    // Mode 2 is the data source mode, in which the Browse button is enabled.
    odbc.mode = 2;
    CGeneralPreferenceSheet sheet(141, nullptr, 6, data, odbc);
    // The picker is created inside the page's Browse handler, so it can only be matched by its
    // window name. Its driver has to be waiting before the sheet opens.
    CModalDriver picker(CModalDriver::Named("IDD_DATA_SOURCES"), {[&](wxDialog& d) {
                                                                      ExpectNotBlank(SaveScreenshot(&d, "data-sources"));
                                                                      auto& dlg = static_cast<CDataSourceDlg&>(d);
                                                                      // Sources and list lines share their index, so the
                                                                      // position of "syssite" among the sources is also
                                                                      // the line to select.
                                                                      for (size_t i = 0; i < dlg.Sources().size(); ++i)
                                                                          if (dlg.Sources()[i].name == "syssite")
                                                                              dlg.List()->SetItemState(
                                                                                  static_cast<long>(i), wxLIST_STATE_SELECTED,
                                                                                  wxLIST_STATE_SELECTED);
                                                                      d.EndModal(wxID_OK);
                                                                  }});
    CModalDriver driver(CModalDriver::Is(sheet), {[&](wxDialog& d) {
                                                      page = static_cast<CGeneralPreferenceSheet&>(d).GetOdbcPage();
                                                      // Browse runs the picker as a modal dialog inside
                                                      // this step, so the sheet is ended only afterwards.
                                                      Press(*page, IDC_ODBC_BROWSE);
                                                      d.EndModal(wxID_OK);
                                                  }});
    sheet.ShowModal();
    // The sheet object outlives its modal loop, so its text box can still be read here.
    const std::string connect =
        Ctrl<wxTextCtrl>(*sheet.GetOdbcPage(), IDC_ODBC_DSN)->GetValue().utf8_string();
    EXPECT_NE(connect.find("DSN=syssite"), std::string::npos) << connect;
    CDatabase database;
    // Finding the name in the string is not enough; opening it shows that the string is complete.
    EXPECT_TRUE(database.OpenEx(connect));
}

}  // namespace
}  // namespace pernoly
