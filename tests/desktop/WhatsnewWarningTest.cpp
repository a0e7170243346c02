// The no-new-pages warning as a real dialog: an interactive What's New generation on a site
// without new pages shows it, and a ticked box with OK keeps it away afterwards.
#include "desktop/WhatsnewWarning.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>

#include "desktop/DesktopShell.h"
#include "generators/WhatNewGenerator.h"
#include "settings/Options.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/generators/SitePages.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

// Runs step every 100 ms while a modal loop runs, until it answers true; after the hang guard
// a dialog still open is ended as Cancel and the test fails.
class DialogDriver : public wxTimer {
public:
    explicit DialogDriver(std::function<bool(CWhatsnewWarning&)> step) : m_step(std::move(step)) { Start(100); }
    void Notify() override {
        auto* dialog = dynamic_cast<CWhatsnewWarning*>(wxWindow::FindWindowById(CWhatsnewWarning::kDialogId));
        if (!dialog || !dialog->IsShown() || m_busy) return;
        m_busy = true;
        ++shown;
        if (m_step(*dialog)) {
            Stop();
        } else if (++m_ticks > 100) {
            ADD_FAILURE() << "the warning was not closed";
            dialog->EndModal(wxID_CANCEL);
            Stop();
        }
        m_busy = false;
    }
    int shown = 0;

private:
    std::function<bool(CWhatsnewWarning&)> m_step;
    bool m_busy = false;
    int m_ticks = 0;
};

void Press(CWhatsnewWarning& dialog, int id) {
    wxWindow* button = dialog.FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

class WhatsnewWarningTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy_file(test::SourceDir() + "/resources/database.ini", program.File("database.ini"),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(site.Open());
        // An old page only: nothing is new.
        test::AddPage(site.Db(), {"http://h/old.html"}, CurrentTime() - 90 * 86400);
        generator = std::make_unique<CWhatNewGenerator>(&site.Db());
        generator->SetSiteName("site");
        GetGlobalOptions().SetWhatsNew(1);
        InstallWhatsnewWarning();
    }
    void TearDown() override {
        RemoveWhatsnewWarning();
        SetHelpContextHandler({});
        GetGlobalOptions().SetWhatsNew(1);
    }
    void Generate(bool interactive = true) {
        std::string result;
        generator->Generate(result, "", interactive);
    }

    test::SiteDatabase site{test::Engine::SQLite};
    test::ProgramFolder program;
    std::unique_ptr<CWhatNewGenerator> generator;
};

TEST_F(WhatsnewWarningTest, TickedOkTurnsTheWarningOff) {
    std::string shot;
    bool ticked = false;
    DialogDriver driver([&](CWhatsnewWarning& dialog) {
        auto* box = wxDynamicCast(dialog.FindWindow(CWhatsnewWarning::kDontShowId), wxCheckBox);
        EXPECT_NE(box, nullptr);
        if (!box) return false;
        EXPECT_EQ(dialog.GetTitle(), "Warning");
        EXPECT_NE(dialog.FindWindow(CWhatsnewWarning::kHelpId), nullptr);
        // A real click on the box; set directly where the simulator's click went astray.
        wxUIActionSimulator sim;
        sim.MouseMove(box->GetScreenRect().GetLeftTop() + wxPoint(8, box->GetSize().y / 2));
        sim.MouseClick();
        test::RunLoopUntil([&] { return box->GetValue(); }, 2000);
        if (!box->GetValue()) box->SetValue(true);
        shot = test::SaveScreenshot(&dialog, "whatsnew-warning");
        ticked = box->GetValue();
        Press(dialog, CWhatsnewWarning::kOkId);
        return true;
    });
    Generate();
    EXPECT_EQ(driver.shown, 1);
    EXPECT_TRUE(ticked);
    EXPECT_EQ(GetGlobalOptions().GetWhatsNew(), 0);
    ASSERT_FALSE(shot.empty());
    test::ExpectNotBlank(shot);

    // The next interactive generation shows nothing.
    DialogDriver silent([](CWhatsnewWarning& dialog) {
        ADD_FAILURE() << "the warning came back";
        dialog.EndModal(wxID_CANCEL);
        return true;
    });
    Generate();
    test::RunLoopFor(300);
    EXPECT_EQ(silent.shown, 0);
}

TEST_F(WhatsnewWarningTest, HelpAndEscapeLeaveTheSwitch) {
    std::vector<uint32_t> contexts;
    SetHelpContextHandler([&](uint32_t id) { contexts.push_back(id); });
    DialogDriver driver([&](CWhatsnewWarning& dialog) {
        Press(dialog, CWhatsnewWarning::kHelpId);
        EXPECT_TRUE(dialog.IsShown());  // help leaves the dialog open
        wxDynamicCast(dialog.FindWindow(CWhatsnewWarning::kDontShowId), wxCheckBox)->SetValue(true);
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.SetEventObject(&dialog);
        dialog.GetEventHandler()->ProcessEvent(escape);
        return true;
    });
    Generate();
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(contexts, std::vector<uint32_t>{65624});
    EXPECT_EQ(GetGlobalOptions().GetWhatsNew(), 1);

    // Post-scan generations are not interactive and never show it.
    DialogDriver silent([](CWhatsnewWarning& dialog) {
        dialog.EndModal(wxID_CANCEL);
        return true;
    });
    Generate(false);
    test::RunLoopFor(300);
    EXPECT_EQ(silent.shown, 0);
}

}  // namespace
}  // namespace pernoly
