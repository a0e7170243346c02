// The shell's small windows: the scan progress dialog over its core, the browser warning, the
// splash, Database Source and the wait message.
#include <gtest/gtest.h>
#include <wx/animate.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/splash.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "app/BusyDlg.h"
#include "app/TavrellDoc.h"
#include "app/WaitMsgDlg.h"
#include "desktop/DesktopIds.h"
#include "desktop/DialogResources.h"
#include "desktop/PleaseWaitDlg.h"
#include "platform/PleaseWaitBox.h"
#include "desktop/ShellWindows.h"
#include "desktop/Splash.h"
#include "settings/Options.h"
#include "tests/desktop/DesktopAppFixture.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;
using test::RunLoopFor;
using test::RunLoopUntil;

// Drives the shell's windows on a real wx event loop and checks what they show, where they stand
// and when they go. The fixture installs the windows and ties the message loop's wake hook to wx,
// so notifications posted from another thread reach a dialog while wx events run. Tests act on a
// core object such as CBusyDlg or CWaitMsgDlg, then look up the wx window that stands for it and
// read its controls. Windows go with a delay, so a test runs the loop until they have left the
// list.
class ShellWindowsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDialogResources(test::BinaryDir() + "/bin/Resources")); }
    void SetUp() override {
        InstallShellWindows();
        CMessageLoop& loop = CMessageLoop::Current();
        // CallAfter can be called from a worker thread and runs its function on the main one. The
        // pump, and so the window updates, stay on the GUI thread even if a post from the scan
        // thread fires the hook.
        loop.SetWakeHook([&loop] { wxTheApp->CallAfter([&loop] { loop.Pump(0); }); });
    }
    void TearDown() override {
        // The hook goes first, so that later posts queue no new pumps. The final wait empties the
        // static window list, because the tests assert that exactly one progress window exists
        // after Create.
        CMessageLoop::Current().SetWakeHook(nullptr);
        RemoveShellWindows();
        RunLoopUntil([] { return CBusyDlgWx::Windows().empty(); });
    }
    static std::string Label(CBusyDlgWx* w, int id) { return w->Value(id)->GetLabel().utf8_string(); }
};

TEST_F(ShellWindowsTest, ProgressDialogDrawsABurstOfCountsAndGoesAtTheEnd) {
    test::ProgramFolder program;
    CTavrellDoc doc;
    CBusyDlg* core = CBusyDlg::Create(doc);
    ASSERT_EQ(CBusyDlgWx::Windows().size(), 1u);
    CBusyDlgWx* window = CBusyDlgWx::Windows().back();
    EXPECT_EQ(window->StatusBox()->GetLabel(), "Searching Site ...");
    EXPECT_EQ(Label(window, IDC_PROGRESS_CHECKED), "0");
    EXPECT_FALSE(window->FindWindow(IDC_PROGRESS_PAUSE)->IsShown());
    EXPECT_TRUE(window->Animation()->IsPlaying());
    EXPECT_EQ(window->Gauge()->GetRange(), 25);
    // The handle is taken before the thread starts, so the thread captures only this value and
    // never touches the core or a window.
    const HNOTIFY handle = core->Handle();
    std::thread scan([handle] {
        // Four posts a round make 10000, and the one after the loop makes 10001. The last round
        // leaves found at 2510, key phrases at 7500 and bad at 2500 / 100 = 25.
        for (int i = 1; i <= 2500; ++i) {
            PostNotify(handle, WM_SCAN_FOUND, 0, i + 10);
            PostNotify(handle, WM_SCAN_CHECKED, 0, i);
            PostNotify(handle, WM_SCAN_KEYPHRASES, 0, 3 * i);
            PostNotify(handle, WM_SCAN_BAD, 0, i / 100);
        }
        // More checked than found: the bar stays at its end.
        PostNotify(handle, WM_SCAN_CHECKED, 0, 4000);
    });
    // While this thread waits in join it runs no events, so the whole burst is queued before the
    // dialog handles it.
    scan.join();
    // 4000 is the last value posted, so once it shows, the other three counters have their final
    // values too.
    ASSERT_TRUE(RunLoopUntil([&] { return Label(window, IDC_PROGRESS_CHECKED) == "4000"; }));
    EXPECT_EQ(Label(window, IDC_PROGRESS_FOUND), "2510");
    EXPECT_EQ(Label(window, IDC_PROGRESS_KEYPHRASES), "7500");
    EXPECT_EQ(Label(window, IDC_PROGRESS_BAD), "25");
    // 4000 checked against 2510 found would be more than a full bar; the value stops at the
    // gauge's range of 25.
    EXPECT_EQ(window->Gauge()->GetValue(), 25);
    // One repaint for each post would give at least 10001, so a lower number shows that several
    // updates share one paint.
    EXPECT_LT(window->Repaints(), 10001);
    test::ExpectNotBlank(test::SaveScreenRect(window->GetScreenRect(), "scan-progress"));

    // Stop twice: "Stopping..." each time, and the dialog stays; Escape is Stop too.
    for (int press = 0; press < 2; ++press) {
        // Overwrites the text so that the second round can't pass on the "Stopping..." left by the
        // first.
        window->StatusBox()->SetLabel("x");
        wxCommandEvent stop(wxEVT_BUTTON, wxID_CANCEL);
        window->ProcessWindowEvent(stop);
        EXPECT_EQ(window->StatusBox()->GetLabel(), "Stopping...");
    }
    EXPECT_FALSE(window->Animation()->IsPlaying());
    // Close(false) lets the window veto the request, and false means it did. The loop then runs
    // for a while, so that a delayed destruction would show in the count below.
    EXPECT_FALSE(window->Close(false));
    RunLoopFor(100);
    ASSERT_EQ(CBusyDlgWx::Windows().size(), 1u);

    // Stop only asks; the window goes when the scan reports that it has finished.
    PostNotify(handle, WM_SCAN_FINISHED, 0, 0);
    ASSERT_TRUE(RunLoopUntil([] { return CBusyDlgWx::Windows().empty(); }));
    EXPECT_FALSE(PostNotify(handle, WM_SCAN_CHECKED, 0, 1)) << "a post after the end is dropped";
}

TEST_F(ShellWindowsTest, ProgressDialogGoesWithItsDocumentsDestroy) {
    CTavrellDoc doc;
    CBusyDlg* core = CBusyDlg::Create(doc);
    ASSERT_EQ(CBusyDlgWx::Windows().size(), 1u);
    // Here no WM_SCAN_FINISHED is posted: destroying the core alone must take the window away,
    // once the loop runs.
    core->Destroy();
    EXPECT_TRUE(RunLoopUntil([] { return CBusyDlgWx::Windows().empty(); }));
}

TEST_F(ShellWindowsTest, BrowserWarningCountsItsBoxOnlyAfterOk) {
    for (const bool ok : {true, false}) {
        CBrowserWarningBox box(nullptr);
        ASSERT_TRUE(box.IsOk());
        dynamic_cast<wxCheckBox*>(box.FindWindow(CBrowserWarningBox::kDontShowId))->SetValue(true);
        // ShowModal blocks, so the step is queued beforehand and runs inside the modal loop.
        // EndModal sends no button event, so the flag must follow from the result code: 1 after
        // wxID_OK, 0 after wxID_CANCEL, though the box is ticked both times.
        box.CallAfter([&box, ok] {
            test::SaveScreenRect(box.GetScreenRect(), "browser-warning");
            box.EndModal(ok ? wxID_OK : wxID_CANCEL);
        });
        box.ShowModal();
        EXPECT_EQ(box.m_dontShow, ok ? 1 : 0);
    }
}

TEST_F(ShellWindowsTest, SplashClosesOnAKeyThatNoOtherWindowGets) {
    test::ProgramFolder program;
    // The folder exists but is empty, so the first ShowSplash below finds no picture.
    fs::create_directories(program.File("Resources"));
    auto* frame = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(500, 400));
    int keys = 0;
    // Both key events are counted, because wx sends a char hook before the key-down event; either
    // one would show that the key got through.
    frame->Bind(wxEVT_KEY_DOWN, [&keys](wxKeyEvent&) { ++keys; });
    frame->Bind(wxEVT_CHAR_HOOK, [&keys](wxKeyEvent&) { ++keys; });
    frame->Show();
    CSplash256ColorWnd::EnableSplash(true);
    // No bitmap: no splash.
    CSplash256ColorWnd::ShowSplash(211, 2500, frame);
    EXPECT_EQ(CSplash256ColorWnd::Current(), nullptr);
    fs::copy_file(test::BinaryDir() + "/bin/Resources/splash211.png", program.File("Resources/splash211.png"));
    // The program-wide filter, as the application installs it.
    struct Filter : wxEventFilter {
        // A filter sees events before their handlers do. Event_Processed ends the event there,
        // while Event_Skip lets it go its normal way.
        int FilterEvent(wxEvent& event) override {
            return CSplash256ColorWnd::PreTranslateAppMessage(event) ? Event_Processed : Event_Skip;
        }
    } filter;
    wxEvtHandler::AddFilter(&filter);
    CSplash256ColorWnd::ShowSplash(211, 2500, frame);
    ASSERT_NE(CSplash256ColorWnd::Current(), nullptr);
    test::ExpectNotBlank(test::SaveScreenRect(CSplash256ColorWnd::Current()->GetScreenRect(), "splash"));
    // With the frame in front and focused, the simulated key would normally go to it, so a count
    // of zero proves that the splash took the key.
    frame->Raise();
    frame->SetFocus();
    wxUIActionSimulator input;
    input.Char('a');
    EXPECT_TRUE(RunLoopUntil([] { return CSplash256ColorWnd::Current() == nullptr; }, 5000));
    EXPECT_EQ(keys, 0);
    // It also closes by itself after its time.
    CSplash256ColorWnd::ShowSplash(211, 2500, frame);
    ASSERT_NE(CSplash256ColorWnd::Current(), nullptr);
    EXPECT_TRUE(RunLoopUntil([] { return CSplash256ColorWnd::Current() == nullptr; }, 15000));
    // The filter lives on this stack frame and must be unregistered before it goes out of scope.
    wxEvtHandler::RemoveFilter(&filter);
    CSplash256ColorWnd::EnableSplash(false);
    frame->Destroy();
    // A destroyed frame is deleted later by the loop. Running it here lets that happen while keys,
    // which the frame's handlers hold by reference, still exists.
    RunLoopFor(100);
}

TEST_F(ShellWindowsTest, SourceDialogOkStoresTheFilterRecordUnchanged) {
    test::ProgramFolder program;
    CFilterOption history;
    history.SearchList() = {"http://a.example/", "http://b.example/"};
    // The history goes to the user store only. The document's database has no ListCount yet, as
    // asserted below, so the two rows in the dialog can't come from there.
    history.SaveToRegistry();
    CTavrellDoc doc;
    const std::string path = program.File("Data/source.qdb");
    fs::create_directories(program.File("Data"));
    {
        CQDB maker;
        ASSERT_TRUE(maker.Open(path, true));
        // The new database file is closed before the document opens the same path.
        maker.Close();
    }
    ASSERT_TRUE(doc.OnOpenDocument(path));
    CQDB* db = doc.GetDatabase();
    {
        CQDBParameterStore store(*db);
        ASSERT_FALSE(store.GetParameter(CFilterOption::kSearchSection, "ListCount", nullptr).has_value());
    }
    CSourceDlg dialog(nullptr, doc);
    ASSERT_TRUE(dialog.IsOk());
    ASSERT_EQ(dialog.List()->GetItemCount(), 2);
    EXPECT_EQ(dialog.List()->GetItemText(0), "http://a.example/");
    EXPECT_EQ(dialog.List()->GetColumnWidth(0), 300);
    // Sends the OK button's event instead of calling EndModal, so that the dialog's own OK
    // handling runs and stores the list.
    dialog.CallAfter([&dialog] {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.ProcessWindowEvent(ok);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    CQDBParameterStore store(*db);
    EXPECT_EQ(store.GetParameter(CFilterOption::kSearchSection, "ListCount", nullptr).value_or(""), "2");
    // Entry keys count from zero: "1" holds the second address.
    EXPECT_EQ(store.GetParameter(CFilterOption::kSearchSection, "1", nullptr).value_or(""), "http://b.example/");
}

TEST_F(ShellWindowsTest, WaitMessageRepaintsAtOnce) {
    auto wait = std::make_unique<CWaitMsgDlg>("Transferring files to FTP site...", nullptr);
    wxWindow* window = nullptr;
    // CWaitMsgDlg is not itself a window, so its wx counterpart is searched for among the
    // top-level windows.
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* w = dynamic_cast<CWaitMsgDlgWx*>(top)) window = w;
    ASSERT_NE(window, nullptr);
    auto* dialog = static_cast<CWaitMsgDlgWx*>(window);
    EXPECT_EQ(dialog->Message(), "Transferring files to FTP site...");
    // No event loop runs between this call and the screenshot, so the new text has to be set and
    // painted within SetMessage.
    wait->SetMessage("Sending index.htm");
    EXPECT_EQ(dialog->Message(), "Sending index.htm");
    test::ExpectNotBlank(test::SaveScreenRect(dialog->GetScreenRect(), "wait-message"));
    wait.reset();
    // The pointer is only compared with the list's entries, never followed, as the window may
    // already be deleted.
    EXPECT_TRUE(RunLoopUntil([dialog] { return wxTopLevelWindows.Find(dialog) == nullptr; }));
}

}  // namespace
}  // namespace pernoly

namespace pernoly {
namespace {

// The post-scan boxes come while the progress dialog still shows the scan's counters: they go
// beside it, not over it.
TEST_F(ShellWindowsTest, ThePostScanBoxStaysClearOfTheProgressCounters) {
    test::ProgramFolder program;
    CTavrellDoc doc;
    CBusyDlg* core = CBusyDlg::Create(doc);
    ASSERT_EQ(CBusyDlgWx::Windows().size(), 1u);
    CBusyDlgWx* progress = CBusyDlgWx::Windows().back();
    RunLoopFor(200);
    // The wait windows are installed separately from the shell windows and must be in place before
    // Create, or the lookup by name below would find no dialog.
    InstallPleaseWaitWindows();
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->SetText("Generating Index Data File - Phase 1...");
    box->Create();
    auto* shown = wxDynamicCast(wxWindow::FindWindowByName(IDD_PLEASE_WAIT), wxDialog);
    ASSERT_NE(shown, nullptr);
    // Compares whole window rectangles in screen coordinates, so even a partial overlap fails.
    EXPECT_FALSE(shown->GetScreenRect().Intersects(progress->GetScreenRect()))
        << "box " << shown->GetScreenRect().x << "," << shown->GetScreenRect().y;
    test::ExpectNotBlank(test::SaveScreenRect(shown->GetScreenRect().Union(progress->GetScreenRect()), "post-scan-box"));
    box->Close();
    RemovePleaseWaitWindows();
    core->Destroy();
}

}  // namespace
}  // namespace pernoly
