// The help viewer over the program's help book: topic pages by context id, the contents for 0
// and unknown ids, and a clear message when the book is missing.
#include "desktop/HelpViewer.h"

#include <gtest/gtest.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>

#include <filesystem>

#include "app/HelpTopics.h"
#include "desktop/DesktopShell.h"
#include "platform/MessageBox.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

// Gives the location of the page the HTML pane has really loaded, or "" while the help window or
// its pane does not exist yet, so the tests can poll it while the window comes up.
std::string OpenedPage(CHelpViewer& viewer) {
    wxHtmlHelpWindow* window = viewer.GetController()->GetHelpWindow();
    if (!window || !window->GetHtmlWindow()) return {};
    return std::string(window->GetHtmlWindow()->GetOpenedPage().utf8_str());
}

// The size test has to come first: with a text shorter than the ending, the unsigned subtraction
// would wrap and compare() would throw.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(HelpTopicsTest, ContextsMapToTopicsOrTheContents) {
    const struct {
        uint32_t context;
        const char* page;
    } cases[] = {{0, ""},
                 {65601, "we_help.htm"},
                 {65604, "tr_help.htm"},
                 {65606, "help_channels.htm"},
                 {65624, "wh_help.htm"},
                 {65633, "in_help.htm"},
                 {65600, "help_publish.htm"},
                 {65552, "help_options.htm"},
                 {12345, ""}};
    for (const auto& c : cases) EXPECT_EQ(HelpTopicOfContext(c.context), c.page) << c.context;
    // Categories 0 to 5 map to 65601 plus the category, so 5 gives 65606. The values just outside,
    // -1 and 6, give 0, which is the contents.
    EXPECT_EQ(HelpContextOfCategory(-1), 0u);
    EXPECT_EQ(HelpContextOfCategory(0), 65601u);
    EXPECT_EQ(HelpContextOfCategory(5), 65606u);
    EXPECT_EQ(HelpContextOfCategory(6), 0u);
}

// Every topic page the table names is in the shipped book.
TEST(HelpTopicsTest, EveryTopicIsInTheBook) {
    const std::string helpers = test::SourceDir() + "/resources/Helpers/";
    const std::string project = test::ReadFile(helpers + kHelpBookFile);
    // The range takes in the contexts of the table above, 65552 to 65633, with room on both sides.
    // Ids without a topic answer "" and are skipped. A page must exist as a file and also be named
    // in the project file.
    for (uint32_t id = 65536; id < 65700; ++id) {
        const std::string page = HelpTopicOfContext(id);
        if (page.empty()) continue;
        EXPECT_TRUE(std::filesystem::exists(helpers + page)) << page;
        EXPECT_NE(project.find(page), std::string::npos) << page;
    }
}

class HelpViewerTest : public testing::Test {
protected:
    // The installed viewer and the message handler outlive a test. The handler captures a test's
    // local variables by reference, so it must be gone before the next test runs.
    void TearDown() override {
        RemoveHelpViewer();
        SetMessageBoxHandler(nullptr);
    }
    test::ProgramFolder program;
};

TEST_F(HelpViewerTest, ShowHelpContextOpensTheTopicThenTheContents) {
    // The window opens laid out: no scroll bar is asked to be smaller than its arrows.
    test::CToolkitWarnings toolkit;
    InstallHelpViewer();
    CHelpViewer* viewer = GetHelpViewer();
    ASSERT_NE(viewer, nullptr);
    ShowHelpContext(65604);
    EXPECT_EQ(viewer->GetShownPage(), "tr_help.htm");
    ASSERT_NE(viewer->GetController()->GetFrame(), nullptr) << "the help window opened";
    // The viewer's own record is checked at once, but the window's page is polled, since it may
    // load only after some turns of the event loop.
    EXPECT_TRUE(test::RunLoopUntil([&] { return EndsWith(OpenedPage(*viewer), "tr_help.htm"); }))
        << OpenedPage(*viewer);
    const std::string shot = test::SaveScreenshot(viewer->GetController()->GetFrame(), "help-viewer-site-map");
    ASSERT_FALSE(shot.empty());
    test::ExpectNotBlank(shot);
    EXPECT_EQ(toolkit.Messages(), std::vector<std::string>{});

    for (uint32_t context : {0u, 12345u}) {
        // A topic is opened first so that the contents page is a real change. Without it the
        // second pass would find the contents still open from the first and prove nothing.
        ShowHelpContext(65601);
        ShowHelpContext(context);
        EXPECT_EQ(viewer->GetShownPage(), kHelpContentsPage) << context;
        EXPECT_TRUE(test::RunLoopUntil([&] { return EndsWith(OpenedPage(*viewer), kHelpContentsPage); }))
            << context << ": " << OpenedPage(*viewer);
    }
}

TEST_F(HelpViewerTest, AMissingBookIsReported) {
    // The project file goes before the viewer is made, so the viewer never has a book to load.
    std::filesystem::remove(program.File("Helpers/pernoly.hhp"));
    std::vector<std::string> boxes;
    SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
        boxes.push_back(text);
        return IDOK;
    });
    CHelpViewer viewer(program.File("Helpers"));
    EXPECT_FALSE(viewer.ShowContext(65604));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("pernoly.hhp"), std::string::npos) << boxes[0];
}

}  // namespace
}  // namespace pernoly
