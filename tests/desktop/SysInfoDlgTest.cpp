// The System Info dialog as a real window: the report in its edit box, "Copy To Clipboard"
// copying the whole report whatever is selected, and Cancel copying nothing.
#include "desktop/SysInfoDlg.h"

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>

#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

// Runs step once the dialog is shown modally; after the hang guard it is ended as Cancel and
// the test fails.
class SysInfoDriver : public wxTimer {
public:
    // The timer ticks only while an event loop runs, so a driver built before ShowModal gets its
    // first Notify inside the dialog's modal loop.
    explicit SysInfoDriver(std::function<void(CSysInfoDlg&)> step) : m_step(std::move(step)) { Start(100); }
    void Notify() override {
        auto* dialog = dynamic_cast<CSysInfoDlg*>(wxWindow::FindWindowById(CSysInfoDlg::kDialogId));
        if (dialog && dialog->IsShown() && !m_done) {
            // Marked done and stopped before the step runs, because the step may end the dialog or
            // let further events through, and a later tick must not run it again.
            m_done = true;
            Stop();
            m_step(*dialog);
            return;
        }
        // Ticks come every 100 ms and the 101st gets in here, so the wait is about ten seconds.
        // Without EndModal a dialog that exists but never counts as shown would leave ShowModal
        // blocked.
        if (++m_ticks > 100) {
            Stop();
            ADD_FAILURE() << "the dialog did not show";
            if (dialog) dialog->EndModal(wxID_CANCEL);
        }
    }

private:
    std::function<void(CSysInfoDlg&)> m_step;
    bool m_done = false;
    int m_ticks = 0;
};

// Constant answers in place of the real machine's, so the tests can compare report lines
// literally.
class FixedFacts : public ISysInfoFacts {
public:
    std::string ComputerName() override { return "testbox"; }
    COsFacts Os() override { return {"Linux", "6.1.0", "Debian GNU/Linux 12 (bookworm)"}; }
    CProcessorFacts Processors() override { return {8, "x86_64", true, 6, 85, 7}; }
    CMemoryFacts Memory() override { return {16ull << 30, 3ull << 30, 1ull << 30, 1ull << 29}; }
    std::string CodeSet() override { return "UTF-8"; }
    std::string LanguageName() override { return "English"; }
    std::vector<std::string> ModuleNames() override { return {"pernoly", "libcurl", "psqlODBC"}; }
    // Covers both outcomes: psqlODBC has no version and appears in the report as "(No Version)",
    // while the other two names give a version string.
    CModuleVersion ModuleVersion(const std::string& name) override {
        if (name == "psqlODBC") return {CModuleVersion::EState::noVersion, {}};
        return {CModuleVersion::EState::version, name == "pernoly" ? "1.0.0.0" : "7.88.1"};
    }
};

// Gives an empty string when the clipboard cannot be opened or holds no text, so a comparison with
// expected text then fails.
std::string ClipboardText() {
    std::string text;
    if (wxTheClipboard->Open()) {
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            text = std::string(data.GetText().utf8_str());
        wxTheClipboard->Close();
    }
    return text;
}

void SetClipboardText(const std::string& text) {
    ASSERT_TRUE(wxTheClipboard->Open());
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Close();
}

// GTK's text buffer keeps CR LF as it is given, but compare line by line to be sure of the
// content whatever it does with the CR.
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(SysInfoDlgTest, CopyTakesTheWholeReportEvenWithAPartialSelection) {
    // A known text first, so that content left from earlier cannot pass for the copied report.
    SetClipboardText("before");
    FixedFacts facts;
    CSysInfoDlg dialog(nullptr, "Pernoly System Info", facts);
    const std::string report = dialog.GetInfo().GetText();
    std::string shot, shown;
    SysInfoDriver driver([&](CSysInfoDlg& d) {
        EXPECT_EQ(d.GetTitle(), "System Info");
        EXPECT_NE(d.FindWindow(CSysInfoDlg::kEditId), nullptr);
        shown = std::string(d.GetEdit()->GetValue().utf8_str());
        shot = test::SaveScreenshot(&d, "system-info");
        // Positions 4 to 12 of "Pernoly System Info" are "oly Syst"; a copy of the selection alone
        // would put just that on the clipboard.
        d.GetEdit()->SetSelection(4, 12);
        wxCommandEvent click(wxEVT_BUTTON, CSysInfoDlg::kCopyId);
        click.SetEventObject(d.FindWindow(CSysInfoDlg::kCopyId));
        d.GetEventHandler()->ProcessEvent(click);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // rfind with position 0 can match only at the start, so this is a prefix test: 0 on a match,
    // npos otherwise.
    EXPECT_EQ(report.rfind("Pernoly System Info\r\n    Computer:\ttestbox\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("\r\nFile Versions\r\n    pernoly:\t1.0.0.0\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("    psqlODBC:\t(No Version)\r\n"), std::string::npos);
    EXPECT_EQ(WithoutCr(shown), WithoutCr(report)) << "the edit box shows the report with its tabs";
    // Compared with its CRs, unlike the edit box text: the clipboard must hold the report exactly.
    EXPECT_EQ(ClipboardText(), report);
    ASSERT_FALSE(shot.empty());
    test::ExpectNotBlank(shot);
}

TEST(SysInfoDlgTest, CancelAndEscapeCopyNothing) {
    // The first pass uses the close box, the second the Escape key; each seeds the clipboard anew
    // and builds its own dialog.
    for (const bool escape : {false, true}) {
        SetClipboardText("kept");
        FixedFacts facts;
        CSysInfoDlg dialog(nullptr, "Pernoly System Info", facts);
        SysInfoDriver driver([&](CSysInfoDlg& d) {
            // Selects the whole text, so an unwanted copy would have something to replace "kept"
            // with.
            d.GetEdit()->SetSelection(-1, -1);
            if (escape) {
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                key.SetEventObject(&d);
                d.GetEventHandler()->ProcessEvent(key);
            } else {
                d.Close();  // the close box
            }
        });
        EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL) << escape;
        EXPECT_EQ(ClipboardText(), "kept") << escape;
    }
}

// The report of this machine from the desktop's facts: the window libraries follow the
// program and curl.
TEST(SysInfoDlgTest, DesktopFactsNameTheWindowLibraries) {
    CDesktopSysInfoFacts facts;
    const std::vector<std::string> names = facts.ModuleNames();
    // Fatal, since begin() + 4 below would run past the end of a shorter list.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"pernoly", "libcurl", "wxWidgets", "web view"}));
    const CModuleVersion wx = facts.ModuleVersion("wxWidgets");
    EXPECT_EQ(wx.state, CModuleVersion::EState::version);
    // A substring match, so the patch level may vary.
    EXPECT_NE(wx.version.find("3.2"), std::string::npos) << wx.version;
}

}  // namespace
}  // namespace pernoly
