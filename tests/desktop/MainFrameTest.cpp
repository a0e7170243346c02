// The desktop program's start-up and main frame: bars, documents named on the command line,
// placement, the close rules, the Scheduler command and the web links.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <filesystem>

#include "desktop/DesktopIds.h"
#include "desktop/MainFrame.h"
#include "desktop/TavrellDocWx.h"
#include "platform/AppProfile.h"
#include "platform/RunState.h"
#include "settings/Options.h"
#include "tests/desktop/DesktopAppFixture.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;
using test::DesktopAppTest;
using test::RunLoopFor;
using test::RunLoopUntil;

using MainFrameTest = DesktopAppTest;

TEST_F(MainFrameTest, StartsWithBarsHistoryAndNoDocument) {
    CFilterOption history;
    history.SearchList() = {"#http://a.example/", "http://b.example/"};
    history.SaveToRegistry();
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle().utf8_string(), RunState().shortVersion);

    wxToolBar* bar = frame->GetToolBar();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> labels;
    int separators = 0, controls = 0;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        if (tool->IsSeparator()) ++separators;
        else if (tool->IsControl()) ++controls;
        else labels.push_back(tool->GetLabel().utf8_string());
        if (labels.size() == 12 && separators == 3 && !tool->IsSeparator()) break;
    }
    const std::vector<std::string> expected = {"New",  "Open",  "Save", "Print",   "Back",     "Forward",
                                               "Stop", "Refresh", "Edit", "Publish", "Template", "Help"};
    ASSERT_GE(labels.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 12), expected);
    EXPECT_EQ(bar->GetToolByPos(4)->IsSeparator(), true);
    EXPECT_EQ(bar->GetToolByPos(0)->GetId(), wxID_NEW);
    EXPECT_EQ(bar->GetToolByPos(5)->GetId(), ID_NAVIGATE_BACK);
    EXPECT_EQ(bar->GetToolByPos(14)->GetId(), ID_CATEGORY_HELP_BUTTON);
    // After the buttons: a separator, the label, the combo box and Open HTML.
    EXPECT_TRUE(bar->GetToolByPos(15)->IsSeparator());
    EXPECT_TRUE(bar->GetToolByPos(16)->IsControl());
    EXPECT_EQ(bar->GetToolByPos(16)->GetControl()->GetLabel(), "Address");
    EXPECT_EQ(bar->GetToolByPos(17)->GetControl()->GetId(), ID_ADDRESS_COMBO);
    EXPECT_EQ(bar->GetToolByPos(18)->GetId(), ID_OPEN_HTML_FILE);

    wxComboBox* combo = frame->AddressBar().GetComboBox();
    ASSERT_EQ(combo->GetCount(), 2u);
    EXPECT_EQ(combo->GetString(0), "http://a.example/");
    EXPECT_EQ(combo->GetString(1), "http://b.example/");

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->GetFieldsCount(), 4);
    const int widths[] = {-1, 100, 44, 44};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(status->GetStatusWidth(i), widths[i]) << i;

    EXPECT_TRUE(Docs()->GetDocumentsVector().empty());
    EXPECT_TRUE(frame->ScheduleTimer().IsRunning());
    test::ExpectNotBlank(test::SaveScreenshot(frame->GetScreenRect(), "mainframe-start"));
}

TEST_F(MainFrameTest, DocumentOnTheCommandLineOpensOnceForTheSamePath) {
    const std::string path = m_program->File("Data/site.qdb");
    MakeSiteDocument(path);
    ASSERT_TRUE(Start({path, path}));
    EXPECT_EQ(Docs()->GetDocumentsVector().size(), 1u);
    EXPECT_NE(Docs()->OpenPath(path), nullptr);
    EXPECT_EQ(Docs()->GetDocumentsVector().size(), 1u);
    RunLoopFor(500);
    test::ExpectNotBlank(test::SaveScreenshot(Frame()->GetScreenRect(), "mainframe-document"));
}

}  // namespace
}  // namespace pernoly
