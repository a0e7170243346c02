/*
 * Drives the please-wait box, the copy dialog and the wait cursor as real windows and checks what
 * a user would see while the GUI thread is busy. The box is worked through its own calls, but its
 * state is read from the window found by name, so a call that never reaches the screen is noticed.
 * A box goes through Create, then text, range and steps in any order, then Close; text may also be
 * set before Create. The copy dialog instead stays alive through repeated calls to Pump, which
 * handle its own events while the owner works.
 */
#include <gtest/gtest.h>
#include <wx/animate.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <thread>

#include "desktop/CopyDlg.h"
#include "desktop/DesktopIds.h"
#include "desktop/DialogResources.h"
#include "desktop/PleaseWaitDlg.h"
#include "platform/PleaseWaitBox.h"
#include "platform/WaitCursor.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

using test::ExpectNotBlank;
using test::RunLoopUntil;
using test::SaveScreenshot;

// The please-wait windows are installed for each test and removed after it. Waiting for the
// top-level windows to go matters because Box() searches by name and could otherwise find the box
// of the previous test.
class ProgressWindowsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDialogResources(test::BinaryDir() + "/bin/Resources")); }
    void SetUp() override { InstallPleaseWaitWindows(); }
    void TearDown() override {
        RemovePleaseWaitWindows();
        // Destroyed windows go at idle time.
        RunLoopUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
    // Looks the window up afresh on each call and gives null when there is none, so it also serves
    // to tell when the box has gone.
    static wxDialog* Box() { return wxDynamicCast(wxWindow::FindWindowByName(IDD_PLEASE_WAIT), wxDialog); }
    // Dereferences Box(), so a box must exist; Text() has the same condition.
    static wxGauge* Gauge() { return XRCCTRL(*Box(), "IDC_1061", wxGauge); }
    static std::string Text() { return XRCCTRL(*Box(), "IDC_1056", wxStaticText)->GetLabel().utf8_string(); }
};

// The window as the screen shows it now, without running the event loop first: what an owner's
// synchronous work leaves on screen.
std::string GrabWithoutYield(wxWindow* window, const std::string& name) {
    // Screen coordinates are needed because the pixels are copied from the screen and not from the
    // window.
    wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        // The inner block ends the memory DC, and with it the selection of the bitmap, before the
        // bitmap is converted to an image.
        wxScreenDC screen;
        wxMemoryDC target(bitmap);
        target.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    std::string path = test::ScreenshotDir() + "/" + name + ".png";
    bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
    return path;
}

// A text given before the window exists has to be kept and shown by Create. A later one must be in
// the label as soon as SetText returns, with no run of the event loop between.
TEST_F(ProgressWindowsTest, TextBeforeCreateShowsAndLaterTextChangesAtOnce) {
    // The tests create the box with new and do not delete it; Close is the last call they make on
    // it.
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->SetText("Processing keywords");
    box->Create();
    ASSERT_NE(Box(), nullptr);
    EXPECT_TRUE(Box()->IsShown());
    EXPECT_FALSE(Box()->HasFlag(wxCAPTION));
    EXPECT_FALSE(Box()->HasFlag(wxSYSTEM_MENU));
    EXPECT_TRUE(Box()->HasFlag(wxFRAME_NO_TASKBAR));
    EXPECT_EQ(Text(), "Processing keywords");
    // Built with these arguments the box has no visible Cancel button, only the text and the bar.
    EXPECT_FALSE(XRCCTRL(*Box(), "wxID_CANCEL", wxButton)->IsShown());
    EXPECT_TRUE(Gauge()->IsShown());
    // Centred on the screen.
    wxRect screen(wxPoint(0, 0), wxGetDisplaySize()), rect = Box()->GetScreenRect();
    // Halving whole pixels can lose one, and placement may vary a little, so the centres may lie
    // up to 4 pixels apart.
    EXPECT_NEAR(rect.x + rect.width / 2, screen.width / 2, 4);
    EXPECT_NEAR(rect.y + rect.height / 2, screen.height / 2, 4);
    // The minimum width is given in dialog units, which depend on the font, so it is converted to
    // pixels before the comparison.
    EXPECT_GE(rect.width, Box()->ConvertDialogToPixels(wxSize(241, 50)).x);
    ExpectNotBlank(SaveScreenshot(Box(), "pleasewait-text"));
    box->SetText("Writing datafile");
    EXPECT_EQ(Text(), "Writing datafile");
    box->Close();
}

TEST_F(ProgressWindowsTest, UntilATextComesTheResourceTextShows) {
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->Create();
    EXPECT_EQ(Text(), "Please wait ...");
    box->Close();
}

// The bar reaches its maximum and stays there until another step comes. Step 21 starts again at 0,
// not at 1, and Complete fills the bar from wherever it stands.
TEST_F(ProgressWindowsTest, TwentyStepsEndAtTwentyAndTheNextShowsZero) {
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->Create();
    box->SetRange(20, 1);
    for (int i = 0; i < 20; ++i) box->StepIt();
    EXPECT_EQ(Gauge()->GetRange(), 20);
    EXPECT_EQ(Gauge()->GetValue(), 20);
    box->StepIt();
    EXPECT_EQ(Gauge()->GetValue(), 0);
    box->Complete();
    EXPECT_EQ(Gauge()->GetValue(), 20);
    box->Close();
}

// 70000 is more than a 16-bit value can hold (65535), so a range or position cut to 16 bits would
// show up here. Both the gauge and the box's own counter must reach it before the wrap.
TEST_F(ProgressWindowsTest, GaugeTakesTheFullMaximumAndWrapsOnlyPastIt) {
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->Create();
    box->SetRange(70000, 1);
    EXPECT_EQ(Gauge()->GetRange(), 70000);
    for (int i = 0; i < 70000; ++i) box->StepIt();
    EXPECT_EQ(Gauge()->GetValue(), 70000);
    EXPECT_EQ(box->Progress().Position(), 70000);
    box->StepIt();
    EXPECT_EQ(Gauge()->GetValue(), 0);
    // A maximum of 0 keeps the bar at 0.
    box->SetRange(0, 1);
    box->StepIt();
    EXPECT_EQ(Gauge()->GetValue(), 0);
    box->Close();
}

TEST_F(ProgressWindowsTest, EscapeAndCloseRequestsLeaveTheBoxOpen) {
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->Create();
    // The key event is built by hand and given straight to the window's handler, so the test does
    // not depend on which window has the focus.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(Box());
    Box()->GetEventHandler()->ProcessEvent(escape);
    // Close(false) allows the handler to veto, and returns false when it does.
    EXPECT_FALSE(Box()->Close(false));
    // Destruction is put off until idle time, so the loop runs for a moment before the box is
    // checked; an accepted close would show by then.
    test::RunLoopFor(100);
    ASSERT_NE(Box(), nullptr);
    EXPECT_TRUE(Box()->IsShown());
    box->SetText("Still working");
    box->SetRange(10, 1);
    box->StepIt();
    EXPECT_EQ(Text(), "Still working");
    EXPECT_EQ(Gauge()->GetValue(), 1);
    box->Complete();
    EXPECT_EQ(Gauge()->GetValue(), 10);
    box->Close();
    // The owner's own Close does work, but the window goes later, so the test waits for it.
    EXPECT_TRUE(RunLoopUntil([] { return Box() == nullptr; }));
}

// The owner works on the GUI thread for two seconds without returning to the loop; the box
// still shows its text and a partly filled bar.
TEST_F(ProgressWindowsTest, RepaintsDuringSynchronousWork) {
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->Create();
    box->SetText("Generating the keyword index");
    box->SetRange(100, 1);
    std::string shot;
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        box->StepIt();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // At 20 ms a step, step 45 comes after at least 0.9 seconds with the bar not yet half
        // full. The picture is taken only if 45 steps fit into the two seconds, about 44 ms each;
        // otherwise shot stays empty and the ASSERT below fails.
        if (shot.empty() && box->Progress().Position() == 45) shot = GrabWithoutYield(Box(), "pleasewait-busy");
    }
    ASSERT_FALSE(shot.empty());
    ExpectNotBlank(shot);
    box->Close();
}

// Cancel sets a flag for the owner to read and does not close the dialog. The test sends two
// clicks and an Escape, then checks that the window is still there and the clip still running.
TEST_F(ProgressWindowsTest, CopyDialogCancelOnlyRecordsAndTheClipKeepsPlaying) {
    auto dialog = std::make_unique<CCopyDlg>(nullptr);
    ASSERT_NE(dialog->Window(), nullptr);
    ASSERT_NE(dialog->Animation(), nullptr);
    EXPECT_TRUE(dialog->Window()->IsShown());
    EXPECT_FALSE(dialog->Window()->HasFlag(wxCAPTION));
    EXPECT_TRUE(dialog->Window()->HasFlag(wxFRAME_NO_TASKBAR));
    EXPECT_EQ(dialog->cancelled, 0);
    EXPECT_TRUE(dialog->Animation()->IsPlaying());
    EXPECT_TRUE(dialog->Animation()->GetAnimation().IsOk());
    EXPECT_EQ(dialog->Animation()->GetAnimation().GetSize(), wxSize(200, 60));
    test::RunLoopFor(300);

    wxButton* cancel = XRCCTRL(*dialog->Window(), "wxID_CANCEL", wxButton);
    ASSERT_NE(cancel, nullptr);
    // The second click must leave the flag at 1: it is a state, not a count.
    for (int click = 0; click < 2; ++click) {
        wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
        press.SetEventObject(cancel);
        cancel->GetEventHandler()->ProcessEvent(press);
        EXPECT_EQ(dialog->cancelled, 1) << "click " << click;
    }
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    escape.SetEventObject(dialog->Window());
    dialog->Window()->GetEventHandler()->ProcessEvent(escape);
    // The owner's work keeps the dialog alive between its units.
    for (int i = 0; i < 10; ++i) {
        // Ten rounds of 20 ms stand for an owner that calls Pump between pieces of its work, with
        // no event loop of its own.
        dialog->Pump();
        wxMilliSleep(20);
    }
    EXPECT_EQ(dialog->cancelled, 1);
    EXPECT_TRUE(dialog->Window()->IsShown());
    EXPECT_TRUE(dialog->Animation()->IsPlaying());
    const std::string shot = SaveScreenshot(dialog->Window(), "copy-dialog");
    ExpectNotBlank(shot);
    // The clip sits centred, and its ground is transparent: the corner of the animation shows
    // the dialog's own colour.
    wxRect clip = dialog->Animation()->GetRect();
    EXPECT_NEAR(clip.x + clip.width / 2, dialog->Window()->GetClientSize().x / 2, 2);
    wxImage image(wxString::FromUTF8(shot.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    // The screenshot covers the whole window, while both sample points are in client coordinates.
    // The point in the clip is converted to the dialog's client area first, and colour() then adds
    // the offset of that area within the window.
    wxPoint inClip = dialog->Window()->ScreenToClient(dialog->Animation()->ClientToScreen(wxPoint(2, 2)));
    wxPoint offset = dialog->Window()->GetClientAreaOrigin();
    auto colour = [&](wxPoint p) {
        p += offset;
        return wxColour(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
    };
    EXPECT_EQ(colour(inClip), colour(wxPoint(2, 2)));
    dialog.reset();
}

// Only the outermost object may end the busy cursor: after inner has gone, outer must still keep
// it.
TEST_F(ProgressWindowsTest, WaitCursorShowsTheBusyCursorOnceForANest) {
    EXPECT_FALSE(wxIsBusy());
    {
        CWaitCursor outer;
        EXPECT_TRUE(wxIsBusy());
        {
            CWaitCursor inner;
            EXPECT_TRUE(wxIsBusy());
        }
        EXPECT_TRUE(wxIsBusy());
    }
    EXPECT_FALSE(wxIsBusy());
}

// Real clicks while the owner works without returning to the loop: Pump takes the dialog's
// Cancel and drops a click on another window.
TEST_F(ProgressWindowsTest, CopyDialogTakesItsOwnClicksOnlyWhileTheOwnerWorks) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(20, 20), wxSize(200, 100));
    auto* other = new wxButton(frame, wxID_ANY, "Other", wxPoint(10, 10), wxSize(120, 40));
    int otherClicks = 0;
    other->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) { ++otherClicks; });
    frame->Show();
    // A simulated click needs a window that is really on the screen, so the button is awaited
    // before the mouse is moved.
    ASSERT_TRUE(RunLoopUntil([&] { return other->IsShownOnScreen(); }));
    test::RunLoopFor(200);

    auto dialog = std::make_unique<CCopyDlg>(nullptr);
    wxButton* cancel = XRCCTRL(*dialog->Window(), "wxID_CANCEL", wxButton);
    ASSERT_NE(cancel, nullptr);
    test::RunLoopFor(200);
    // Plays the owner at work: it pumps the dialog every 10 ms until done() holds or five seconds
    // have passed, and reports which of the two it was.
    auto work = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < end) {
            dialog->Pump();
            wxMilliSleep(10);
        }
        return done();
    };
    wxUIActionSimulator sim;
    auto click = [&](wxWindow* target) {
        sim.MouseMove(target->GetScreenRect().GetPosition() + target->GetSize() / 2);
        sim.MouseClick();
    };

    click(other);
    // The condition never holds, so this pumps for the full five seconds and gives a stray click
    // ample time to arrive.
    work([] { return false; });
    EXPECT_EQ(otherClicks, 0);
    EXPECT_EQ(dialog->cancelled, 0);
    click(cancel);
    EXPECT_TRUE(work([&] { return dialog->cancelled == 1; }));
    EXPECT_TRUE(dialog->Window()->IsShown());
    dialog.reset();
    // Once the copy is over the other window takes clicks again.
    click(other);
    // Exactly one click: the one made during the work was dropped, not saved up and delivered now.
    EXPECT_TRUE(RunLoopUntil([&] { return otherClicks == 1; }, 5000));
    frame->Destroy();
}

}  // namespace
}  // namespace pernoly
