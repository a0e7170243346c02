// The desktop's shared window functions, on a real X display (Xvfb).
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "desktop/DesktopShell.h"
#include "platform/MessageBox.h"
#include "platform/Sync.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/PngCheck.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

using test::RunLoopFor;
using test::RunLoopUntil;
using test::SaveScreenshot;

// The middle of the screen, where an ownerless box appears.
wxRect ScreenMiddle() {
    // An area of 800 by 600 around the centre: on a screen of 1280 by 1024 it starts at 240, 212.
    int w = 0, h = 0;
    wxDisplaySize(&w, &h);
    return wxRect(w / 2 - 400, h / 2 - 300, 800, 600);
}

// Calls step every 100 ms while a modal loop runs, until it answers true.
class Poller : public wxTimer {
public:
    // The timer starts on construction, so a poller is created just before the call that blocks in
    // a modal loop, and its step then runs from inside that loop.
    explicit Poller(std::function<bool()> step) : m_step(std::move(step)) { Start(100); }
    void Notify() override {
        // A step may run the event loop itself, for instance while it takes a screenshot, and the
        // timer can then fire again. The flag keeps the step from being entered twice.
        if (m_busy) return;
        m_busy = true;
        if (m_step()) Stop();
        m_busy = false;
    }

private:
    std::function<bool()> m_step;
    bool m_busy = false;
};

// The shown top-level window of the type, or null.
template <class T>
T* ShownWindow() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<T*>(window); found && found->IsShown()) return found;
    return nullptr;
}

// The pointer is first moved to the centre of the screen, so that an ownerless box lies under it
// when the key is sent.
void PressKey(int key) {
    wxUIActionSimulator keys;
    const wxRect middle = ScreenMiddle();
    keys.MouseMove(middle.x + middle.width / 2, middle.y + middle.height / 2);
    keys.Char(key);
}

class DesktopBoxTest : public testing::Test {
protected:
    void SetUp() override {
        InstallDesktopMessageBoxes();
        // Text may be logged from a worker thread as well as from the GUI thread, hence the lock
        // here and in Log(). The sink captures the fixture, so TearDown removes it before the
        // fixture goes.
        SetLogSink([this](int, const std::string& text) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(text);
        });
    }
    void TearDown() override {
        RemoveDesktopMessageBoxes();
        SetLogSink(nullptr);
    }
    // Hands out a copy made under the lock, so a test can read it while logging goes on.
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return m_log;
    }
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

// Each row pairs box flags and a key with the expected answer. Return takes the default button, so
// the same Yes/No box answers IDYES as it stands and IDNO with MB_DEFBUTTON2; Escape answers
// IDCANCEL.
TEST_F(DesktopBoxTest, BoxOnScreenIsAnsweredByTheKeyboard) {
    const struct {
        unsigned flags;
        int key, answer;
        const char* name;
    } rows[] = {
        {MB_YESNO | MB_ICONQUESTION, WXK_RETURN, IDYES, "box-yes-no"},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, WXK_RETURN, IDNO, "box-yes-no-default-no"},
        {MB_OKCANCEL | MB_ICONEXCLAMATION, WXK_ESCAPE, IDCANCEL, "box-ok-cancel-escape"},
        {MB_ABORTRETRYIGNORE | MB_ICONSTOP | MB_DEFBUTTON2, WXK_RETURN, IDRETRY, "box-abort-retry-ignore"},
    };
    for (const auto& row : rows) {
        std::string shot;
        // PlatformMessageBox does not return until the box is answered, so the key has to come
        // from this timer. The step answers false until the box is up, and takes the picture first
        // because the key closes the box.
        Poller poller([&] {
            auto* box = ShownWindow<wxGenericMessageDialog>();
            if (!box) return false;
            shot = SaveScreenshot(box, row.name);
            PressKey(row.key);
            return true;
        });
        const auto start = std::chrono::steady_clock::now();
        const int answer = PlatformMessageBox("The scan has finished.\nShow the results now?", "", row.flags);
        EXPECT_EQ(answer, row.answer) << row.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << row.name;
        // An empty path means that the poller never saw a box.
        ASSERT_FALSE(shot.empty()) << row.name;
        test::ExpectNotBlank(shot);
        // Waits for this row's box to vanish, or the next row's poller could find it and press its
        // key too early.
        RunLoopUntil([] { return !ShownWindow<wxGenericMessageDialog>(); }, 5000);
    }
}

// The worker blocks in its call until the box is answered, while this thread keeps the event loop
// turning so that the box can appear and the poller can press Return.
TEST_F(DesktopBoxTest, WorkerBoxIsShownOnTheGuiThread) {
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = PlatformMessageBox("Asked on a worker thread", "Pernoly", MB_OKCANCEL);
        done = true;
    });
    // The box comes up through the GUI thread's event loop.
    std::string shot;
    Poller poller([&] {
        auto* box = ShownWindow<wxGenericMessageDialog>();
        if (!box) return false;
        shot = SaveScreenshot(box, "box-from-worker");
        PressKey(WXK_RETURN);
        return true;
    });
    const bool finished = RunLoopUntil([&] { return done.load(); }, 10000);
    // If time ran out with the box still open, it is cancelled here; otherwise the worker would
    // stay blocked and the join would never return.
    if (!finished) {
        if (auto* box = ShownWindow<wxGenericMessageDialog>()) box->EndModal(wxID_CANCEL);
    }
    worker.join();
    ASSERT_FALSE(shot.empty());
    test::ExpectNotBlank(shot);
    EXPECT_TRUE(finished);
    EXPECT_EQ(answer.load(), IDOK);
}

// A GUI thread that blocks on a worker cannot show that worker's box, so both would wait for ever.
// The guard breaks this: for its lifetime such boxes are logged and answered with -1, whether they
// were asked during the wait or were already queued when it began.
TEST_F(DesktopBoxTest, GuardedWaitAnswersWorkerBoxesUnattended) {
    // Asked while the GUI thread already waits on the worker through the guard.
    std::atomic<int> answer{0};
    CEvent done;
    std::thread worker([&] {
        answer = PlatformMessageBox("SQL Failure: during the wait", "Pernoly", MB_OKCANCEL | MB_ICONERROR);
        done.Set();
    });
    {
        // The wait blocks without running the event loop, so it can succeed only if the guard lets
        // the worker's call return.
        CGuiWaitGuard guard;
        EXPECT_TRUE(done.Wait(10000));
    }
    worker.join();
    EXPECT_EQ(answer.load(), -1);

    // Asked before the wait began: queued, then answered by the guard.
    CEvent asked, done2;
    std::thread queued([&] {
        // Signalled before the box is asked for, because the call itself blocks. The sleep after
        // the wait gives the request time to be queued before the guard exists.
        asked.Set();
        answer = PlatformMessageBox("SQL Failure: queued", "Pernoly", MB_OKCANCEL);
        done2.Set();
    });
    ASSERT_TRUE(asked.Wait(10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        CGuiWaitGuard guard;
        EXPECT_TRUE(done2.Wait(10000));
    }
    queued.join();
    EXPECT_EQ(answer.load(), -1);
    // Each entry is the caption, a colon and the text, in the order asked.
    const auto log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Pernoly: SQL Failure: during the wait");
    EXPECT_EQ(log[1], "Pernoly: SQL Failure: queued");
    // No box came up.
    RunLoopFor(300);
    // The loop has just run for 300 ms, so a request left over in the queue would have had its
    // chance to show a box.
    EXPECT_EQ(ShownWindow<wxGenericMessageDialog>(), nullptr);
}

TEST(BrowseHtmlFileTest, PickerCarriesTitleFiltersAndInitialFile) {
    test::TempDir dir;
    auto dialog = CreateHtmlFileDialog(nullptr, dir.File("start.htm"));
    EXPECT_EQ(std::string(dialog->GetMessage().utf8_str()), kHtmlFileTitle);
    const std::string wildcard(dialog->GetWildcard().utf8_str());
    // The patterns list both cases because file names are matched by case here: "*.htm" alone
    // would miss "START.HTM".
    for (const char* part : {"HTML Files (*.htm;*.html)|*.htm;*.html;*.HTM;*.HTML", "Channel Files (*.cdf)|*.cdf;*.CDF",
                             "CGI Data Files (*.dat)|*.dat;*.DAT", "RDF Files (*.rdf)|*.rdf;*.RDF", "All Files (*.*)|*"})
        EXPECT_NE(wildcard.find(part), std::string::npos) << part;
    // The one path passed in is split by the dialog into a file name and a directory.
    EXPECT_EQ(std::string(dialog->GetFilename().utf8_str()), "start.htm");
    EXPECT_EQ(std::string(dialog->GetDirectory().utf8_str()), dir.Path());
}

// Only a name without an extension gets ".htm". The dot in "/x.site/report" belongs to the
// directory and does not count, while "/x/map.RDF" keeps its extension and its case.
TEST(BrowseHtmlFileTest, DefaultExtension) {
    EXPECT_EQ(WithDefaultHtmlExtension("/x/report"), "/x/report.htm");
    EXPECT_EQ(WithDefaultHtmlExtension("/x/report.html"), "/x/report.html");
    EXPECT_EQ(WithDefaultHtmlExtension("/x.site/report"), "/x.site/report.htm");
    EXPECT_EQ(WithDefaultHtmlExtension("/x/map.RDF"), "/x/map.RDF");
}

TEST(TextSizeTest, GrowsWithTheTextAndKeepsTheFont) {
    wxBitmap bitmap(200, 50);
    wxMemoryDC dc(bitmap);
    // Measuring has to select another font into the context. A different one is set beforehand so
    // that the last check can tell whether it was put back.
    const wxFont before = *wxSMALL_FONT;
    dc.SetFont(before);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    GetTextSize(dc, *wxNORMAL_FONT, "Index", w1, h1);
    GetTextSize(dc, *wxNORMAL_FONT, "Index of every page", w2, h2);
    EXPECT_GT(w1, 0);
    EXPECT_GT(h1, 0);
    EXPECT_GT(w2, w1);
    // Both texts are a single line in the same font, so just the width may differ.
    EXPECT_EQ(h2, h1);
    EXPECT_TRUE(dc.GetFont() == before);
}

TEST(BrowserControlTest, WebKitIsAvailable) { EXPECT_TRUE(IsBrowserControlAvailable()); }

// The expected list leaves out the first 0, sent before a handler was set, and the 7, sent after
// it was removed. The 0 in the list is from the second call, so zero is passed on like any other
// id.
TEST(HelpContextTest, ReachesTheHandlerOnceInstalled) {
    ShowHelpContext(0);  // no viewer yet: nothing happens
    std::vector<uint32_t> shown;
    SetHelpContextHandler([&](uint32_t id) { shown.push_back(id); });
    ShowHelpContext(0);
    ShowHelpContext(0x20001);
    SetHelpContextHandler(nullptr);
    ShowHelpContext(7);
    EXPECT_EQ(shown, (std::vector<uint32_t>{0, 0x20001}));
}

TEST(ScreenshotTest, DrawnWindowIsNotBlankAndEmptyOneIs) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Pernoly", wxPoint(20, 20), wxSize(420, 160));
    auto* panel = new wxPanel(frame);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(panel, wxID_ANY, "Scanning http://example.com/ ..."), 0, wxALL, 10);
    auto* gauge = new wxGauge(panel, wxID_ANY, 100);
    gauge->SetValue(60);
    sizer->Add(gauge, 0, wxEXPAND | wxALL, 10);
    panel->SetSizer(sizer);
    frame->Show();
    test::ExpectNotBlank(SaveScreenshot(frame, "harness-frame"));

    // The counterpart to the drawn frame: a plain white window must count as blank, or the picture
    // checks in the other tests would prove nothing.
    auto* empty = new wxFrame(nullptr, wxID_ANY, "empty", wxPoint(500, 20), wxSize(200, 100));
    empty->SetBackgroundColour(*wxWHITE);
    empty->Show();
    const std::string blank = SaveScreenshot(empty, "harness-blank");
    EXPECT_FALSE(test::PngIsNotBlank(blank));
    frame->Destroy();
    empty->Destroy();
    // Destroy() on a frame takes effect later, in the event loop, so the loop runs briefly to let
    // both windows go before the next test.
    RunLoopFor(100);
}

}  // namespace
}  // namespace pernoly
