// The window tests' main: wxWidgets is started on this thread (the GUI thread) before the
// tests run and cleaned up after them. Listing the tests needs no display.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <cstring>

namespace {

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
    // A failed wx check is a failed test, not a dialog nobody answers.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override {
        ADD_FAILURE_AT(wxString(file).utf8_str(), line)
            << "wx assertion in " << wxString(func).utf8_str() << ": " << wxString(cond).utf8_str() << " "
            << wxString(msg).utf8_str();
    }
};

// wx's own log target shows its messages in a modal box when it flushes, at the latest in
// wxEntryCleanup, and nobody answers a box under Xvfb: the process would wait for ever. Here a
// wx error or warning (an XRC style it does not know, a file it cannot read) is a failed test,
// written to stderr at once.
bool g_lateFailure = false;

class TestLog : public wxLog {
protected:
    void DoLogRecord(wxLogLevel level, const wxString& text, const wxLogRecordInfo&) override {
        if (level > wxLOG_Info) return;
        std::fprintf(stderr, "wx log: %s\n", static_cast<const char*>(text.utf8_str()));
        if (level > wxLOG_Warning) return;
        if (testing::UnitTest::GetInstance()->current_test_info()) {
            ADD_FAILURE() << "wx logged: " << text.utf8_str();
        } else {
            g_lateFailure = true;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "wxWidgets could not start: is DISPLAY set (run-under-xvfb.sh)?\n");
        return 1;
    }
    // After wxEntryStart, which drops any target set before it.
    delete wxLog::SetActiveTarget(new TestLog);
    wxInitAllImageHandlers();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result != 0 || g_lateFailure ? 1 : 0;
}
