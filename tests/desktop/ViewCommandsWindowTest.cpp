// The view's commands in the real program window: the category help and its check mark, the
// help page written when it is missing, Help by context, Print reaching the view rather than
// the document manager's printing, and Copy from the web view onto the clipboard.
#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/webview.h>

#include <filesystem>
#include <fstream>

#include "app/ViewCommands.h"
#include "desktop/ChildFrame.h"
#include "desktop/DesktopShell.h"
#include "desktop/MainFrame.h"
#include "desktop/TavrellDocWx.h"
#include "desktop/TavrellView.h"
#include "desktop/TavrellViewCommands.h"
#include "platform/RunState.h"
#include "tests/desktop/DesktopAppFixture.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;
using test::RunLoopFor;
using test::RunLoopUntil;

// A one-line page per output, as the program's generators would leave one.
class PageGenerator : public CAppletFiles {
public:
    PageGenerator(CQDB* db, EOutputKind kind) : CAppletFiles(db), m_kind(kind) {}
    // An empty outputPath selects the default name, and result tells the caller which path was
    // really written. The stream is a temporary, so the file is flushed and closed at the end of
    // the statement and is complete before anyone loads it.
    void Generate(std::string& result, const std::string& outputPath, bool) override {
        result = outputPath.empty() ? Default() : outputPath;
        std::ofstream(result) << "<html><body><p>" << OutputKindName(m_kind) << "</p></body></html>";
    }
    void GetDefaultFileName(std::string& path) override { path = Default(); }

private:
    // The number of the output kind goes into the file name, so a test can tell from the URL alone
    // which generator ran: kind 0 leaves page-0.htm, kind 8 leaves page-8.htm.
    std::string Default() const { return GetDataFolder() + "page-" + std::to_string(static_cast<int>(m_kind)) + ".htm"; }
    EOutputKind m_kind;
};

// The length test has to come first: the sizes are unsigned, so a text shorter than end would make
// the subtraction wrap round to a huge position and compare would throw.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class ViewCommandsWindowTest : public test::DesktopAppTest {
protected:
    void SetUp() override {
        DesktopAppTest::SetUp();
        // Replaces the real generators, so that selecting a category writes a tiny page at once
        // instead of a full report.
        SetOutputGeneratorFactory([](EOutputKind kind, CQDB* db) -> std::unique_ptr<CAppletFiles> {
            return std::make_unique<PageGenerator>(db, kind);
        });
    }
    // The handlers set by the tests capture locals of the test body, which are gone by now, so
    // they are dropped before the base class shuts down. The generator factory goes last and stays
    // in place during that shutdown.
    void TearDown() override {
        SetBrowserPrintHandler(nullptr);
        SetHelpContextHandler({});
        DesktopAppTest::TearDown();
        SetOutputGeneratorFactory(nullptr);
    }
    // Returns nullptr when the document does not open or its first view is of another class. The
    // result of the wait for the first load is not reported, so callers that depend on a certain
    // page still call WaitForPage.
    CTavrellView* OpenSite() {
        const std::string path = m_program->File("Data/site.qdb");
        MakeSiteDocument(path);
        CTavrellDocWx* doc = Docs()->OpenPath(path);
        if (!doc) return nullptr;
        auto* view = dynamic_cast<CTavrellView*>(doc->GetFirstView());
        if (view) RunLoopUntil([view] { return view->LoadedCount() > 0; }, 30000);
        return view;
    }
    // A command as the menus and tool bar send it: to the main frame, which hands it on.
    void Command(unsigned command) {
        // ProcessEvent runs the handlers before it returns, so whatever they do directly can be
        // checked right after Command. A page load only starts there and has to be waited for.
        wxCommandEvent event(wxEVT_MENU, WxIdOfViewCommand(command));
        event.SetEventObject(Frame());
        Frame()->GetEventHandler()->ProcessEvent(event);
    }
    // The state the tool bar would show for the command (its update comes from the bar).
    wxUpdateUIEvent Ui(unsigned command) {
        wxUpdateUIEvent event(WxIdOfViewCommand(command));
        event.SetEventObject(Frame()->ToolBar());
        Frame()->GetEventHandler()->ProcessEvent(event);
        return event;
    }
    // Only the end of the URL is compared, because its front depends on the folder the test runs
    // in. The answer is false after 30 seconds, and most callers then print the URL that was
    // loaded instead.
    bool WaitForPage(CTavrellView* view, const std::string& end) {
        return RunLoopUntil([&] { return EndsWith(view->LoadedUrl(), end); }, 30000);
    }
};

TEST_F(ViewCommandsWindowTest, CategoryHelpPressedTwiceShowsTheHelpPageThenTheCategory) {
    ASSERT_TRUE(Start());
    CTavrellView* view = OpenSite();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitForPage(view, "/Helpers/welcome.htm")) << view->LoadedUrl();
    EXPECT_FALSE(Ui(kCmdHelpDatabases).GetChecked());

    Command(kCmdHelpDatabases);
    ASSERT_TRUE(WaitForPage(view, "/Helpers/we_help.htm")) << view->LoadedUrl();
    // The state is asked for kCmdHelpIndex although kCmdHelpDatabases was pressed: the mark has to
    // follow the page that is shown, not the one command that brought it up.
    const wxUpdateUIEvent pressed = Ui(kCmdHelpIndex);
    // GetSetChecked tells that a handler set the mark at all, GetChecked which way it was set.
    EXPECT_TRUE(pressed.GetSetChecked() && pressed.GetChecked()) << "the check mark while the help page shows";
    RunLoopFor(1500);  // the web view paints after it reports the load
    test::ExpectNotBlank(test::SaveScreenRect(view->GetFrame()->GetScreenRect(), "view-category-help"));

    Command(kCmdHelpDatabases);
    ASSERT_TRUE(WaitForPage(view, "/Helpers/welcome.htm")) << view->LoadedUrl();
    EXPECT_FALSE(Ui(kCmdHelpDatabases).GetChecked());
}

TEST_F(ViewCommandsWindowTest, AMissingHelpPageIsWrittenAndShown) {
    // Removed before the program starts, so the file read back further down can only have been
    // written during this test.
    fs::remove(m_program->File("Helpers/db_help.htm"));
    ASSERT_TRUE(Start());
    CTavrellView* view = OpenSite();
    ASSERT_NE(view, nullptr);
    // The hint's value is a category, not an output kind: category 1 leads to kind 0 here, and
    // category 5 leads to kind 8 in the last test.
    view->OnUpdate(HINT_SELECT_CATEGORY, 1);
    ASSERT_TRUE(WaitForPage(view, "page-0.htm")) << view->LoadedUrl();
    Command(kCmdHelpCategory);
    ASSERT_TRUE(WaitForPage(view, "/Helpers/db_help.htm")) << view->LoadedUrl();
    std::ifstream in(m_program->File("Helpers/db_help.htm"));
    // The extra parentheses round the first iterator keep the line from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("No Help For This Category"), std::string::npos) << text;
    RunLoopFor(1500);
    test::ExpectNotBlank(test::SaveScreenRect(view->GetFrame()->GetScreenRect(), "view-no-help"));
}

TEST_F(ViewCommandsWindowTest, HelpAsksTheHelpViewerForTheShownCategory) {
    std::vector<uint32_t> contexts;
    ASSERT_TRUE(Start());
    SetHelpContextHandler([&](uint32_t id) { contexts.push_back(id); });
    CTavrellView* view = OpenSite();
    ASSERT_NE(view, nullptr);
    view->OnUpdate(HINT_SELECT_CATEGORY, 3);
    Command(kCmdHelp);
    // Comparing whole vectors checks the id and also that the handler was called exactly once.
    EXPECT_EQ(contexts, std::vector<uint32_t>{65604});
}

TEST_F(ViewCommandsWindowTest, PrintReachesTheViewNotThePrintingFramework) {
    int printed = 0;
    SetBrowserPrintHandler([&](wxWebView&) { ++printed; });
    ASSERT_TRUE(Start());
    CTavrellView* view = OpenSite();
    ASSERT_NE(view, nullptr);
    Command(kCmdFilePrint);
    // No wait is needed, since the print handler is called while the command is still being
    // processed.
    EXPECT_EQ(printed, 1);
    // Without a browser control Print and Copy do nothing.
    RunState().browserAvailable = 0;
    // Called on the view directly, because a command sent through the frame would not give back
    // the result code. The count checked below stays at 1, which shows that the handler was not
    // reached.
    EXPECT_EQ(view->ExecBrowserCommand(kBrowserCommandPrint, 0), kBrowserCommandFailed);
    // The flag lives in the shared run state, so it is put back before anything else reads it.
    RunState().browserAvailable = 1;
    EXPECT_EQ(printed, 1);
}

TEST_F(ViewCommandsWindowTest, CopyPutsTheWebViewsSelectionOnTheClipboard) {
    ASSERT_TRUE(Start());
    CTavrellView* view = OpenSite();
    ASSERT_NE(view, nullptr);
    const std::string page = m_program->File("Data/copy.htm");
    std::ofstream(page) << "<html><body><p id='t'>Pernoly copies this line</p></body></html>";
    view->NavigateTo(page);
    ASSERT_TRUE(WaitForPage(view, "/Data/copy.htm")) << view->LoadedUrl();
    // The clipboard belongs to the whole desktop and may still hold the expected line from an
    // earlier run. Known other text makes sure that a match below comes from this copy.
    if (wxTheClipboard->Open()) {
        // The clipboard takes ownership of the data object, so it is not deleted here.
        wxTheClipboard->SetData(new wxTextDataObject("before"));
        wxTheClipboard->Close();
    }
    wxWebView* web = view->Browser().Get();
    // Selects the paragraph's contents as a user would with the mouse, since Copy acts on the
    // current selection.
    ASSERT_TRUE(web->RunScript("var r = document.createRange(); r.selectNodeContents(document.getElementById('t'));"
                               "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r);"));
    Command(kCmdEditCopy);
    std::string copied;
    EXPECT_TRUE(RunLoopUntil([&] {
        // Another program may hold the clipboard for a moment, so a failed Open just means another
        // try. Once opened it is closed again on the way out, or the web view could not write to
        // it.
        if (!wxTheClipboard->Open()) return false;
        wxTextDataObject data;
        if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
            copied = std::string(data.GetText().utf8_str());
        wxTheClipboard->Close();
        return copied == "Pernoly copies this line";
    }, 10000)) << copied;
}

TEST_F(ViewCommandsWindowTest, TheWindowsCommandsFollowTheEnablingRules) {
    ASSERT_TRUE(Start());
    CTavrellView* view = OpenSite();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitForPage(view, "/Helpers/welcome.htm"));
    EXPECT_FALSE(Ui(kCmdEditApplet).GetEnabled()) << "Welcome";
    EXPECT_FALSE(Ui(kCmdNavigateBack).GetEnabled()) << "no page to go back to";
    EXPECT_TRUE(Ui(kCmdFileSave).GetEnabled()) << "a document file";
    // Leaving the welcome page gives the browser a history, which is why going back is enabled
    // afterwards.
    view->OnUpdate(HINT_SELECT_CATEGORY, 5);
    ASSERT_TRUE(WaitForPage(view, "page-8.htm")) << view->LoadedUrl();
    EXPECT_TRUE(Ui(kCmdEditApplet).GetEnabled()) << "Channels";
    EXPECT_TRUE(Ui(kCmdNavigateBack).GetEnabled());
    RunState().scanning = 1;
    EXPECT_FALSE(Ui(kCmdRefreshBrowser).GetEnabled());
    // Also resets the shared flag, so that the program does not shut down believing that a scan is
    // running.
    RunState().scanning = 0;
    EXPECT_TRUE(Ui(kCmdRefreshBrowser).GetEnabled());
}

}  // namespace
}  // namespace pernoly
