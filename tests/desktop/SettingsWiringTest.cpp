// The settings windows as the program opens them: Tools, Options without a document runs
// General Options on the user store; with a document, its Local Options sheet goes to the site
// database.
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/textctrl.h>

#include "Database/QDB.h"
#include "desktop/DesktopIds.h"
#include "desktop/MainFrame.h"
#include "desktop/PreferenceSheet.h"
#include "desktop/TavrellDocWx.h"
#include "settings/Options.h"
#include "tests/desktop/DesktopAppFixture.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/ModalDriver.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

using test::CModalDriver;

wxDialog* OpenSheet() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* sheet = dynamic_cast<CGeneralPreferenceSheet*>(w)) return sheet;
    return nullptr;
}

// Sets the depth on the Search page and the time-out on the Connection page, then OK.
CModalDriver::Step EditAndOk(const char* title) {
    return [title](wxDialog& d) {
        EXPECT_EQ(d.GetTitle(), title);
        wxBookCtrlBase* book = static_cast<CGeneralPreferenceSheet&>(d).GetBookCtrl();
        EXPECT_NE(book->GetPage(5)->GetName(), "panel") << "the Category page is the side bar's";
        book->SetSelection(5);
        test::ExpectNotBlank(test::SaveScreenshot(&d, std::string("sheet-category-") + (title[0] == 'G' ? "general" : "local")));
        wxDynamicCast(book->GetPage(3)->FindWindow(IDC_CONN_TIMEOUT), wxTextCtrl)->ChangeValue("45");
        test::Press(d, wxID_OK);
    };
}

class SettingsWiringTest : public test::DesktopAppTest {};

TEST_F(SettingsWiringTest, GeneralOptionsFromTheFrameStoreTheDefaults) {
    ASSERT_TRUE(Start());
    CModalDriver driver(OpenSheet, {EditAndOk("General Options")});
    wxCommandEvent command(wxEVT_MENU, ID_OPTIONS);
    Frame()->ProcessWindowEvent(command);
    EXPECT_TRUE(driver.Done());
    CConnectionOption conn;
    conn.LoadFromRegistry();
    EXPECT_EQ(conn.GetTimeout(), 45u);
    CloseAll();
}

TEST_F(SettingsWiringTest, LocalOptionsOfADocumentGoToItsDatabase) {
    ASSERT_TRUE(Start());
    const std::string path = m_program->File("Data/site.qdb");
    MakeSiteDocument(path);
    auto* doc = dynamic_cast<CTavrellDocWx*>(Docs()->OpenPath(path));
    ASSERT_NE(doc, nullptr);
    // Tools > Options as the menu sends it: the active document's handler comes first.
    CModalDriver driver(OpenSheet, {EditAndOk("Local Options")});
    wxCommandEvent command(wxEVT_MENU, ID_OPTIONS);
    Frame()->ProcessWindowEvent(command);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(doc->Core().GetDatabase()->GetParameterInt("ConnectionOptions", "Timeout", 0), 45);
    CloseAll();
}

}  // namespace
}  // namespace pernoly
