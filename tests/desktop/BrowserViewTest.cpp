// The browser view: hints against counting fake generators, the start timer, the pages it loads
// and the navigation state, the side bar and heading of a document window.
#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/webview.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "app/CategoryPages.h"
#include "desktop/CategoryView.h"
#include "desktop/ChildFrame.h"
#include "desktop/GtkNative.h"
#include "desktop/MainFrame.h"
#include "desktop/TavrellDocWx.h"
#include "desktop/TavrellView.h"
#include "platform/RunState.h"
#include "tests/desktop/DesktopAppFixture.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;
using test::RunLoopFor;
using test::RunLoopUntil;

// Lives as long as the test program, so a count of exactly nine also depends on earlier tests
// having destroyed their generators.
std::atomic<int> g_liveFakes{0};

// A generator that writes a one-line page and counts its live instances.
class CountingGenerator : public CAppletFiles {
public:
    CountingGenerator(CQDB* db, EOutputKind kind) : CAppletFiles(db), m_kind(kind) { ++g_liveFakes; }
    ~CountingGenerator() override { --g_liveFakes; }
    // Hands the path of the written page back through result; an empty outputPath selects the
    // default name in the site's data folder.
    void Generate(std::string& result, const std::string& outputPath, bool) override {
        result = outputPath.empty() ? Default() : outputPath;
        // Written past the base's handle, which makes the site's folder at its first write.
        fs::create_directories(GetDataFolder());
        // The stream is a temporary, closed at the end of this statement, so the page is complete
        // on disk when the method returns.
        std::ofstream(result) << "<html><body><p>" << OutputKindName(m_kind) << "</p></body></html>";
    }
    void GetDefaultFileName(std::string& path) override { path = Default(); }

private:
    // The number of the kind goes into the file name, which lets the tests tell from the loaded
    // URL which generator ran: kind 0 writes "fake-0.htm".
    std::string Default() const { return GetDataFolder() + "fake-" + std::to_string(static_cast<int>(m_kind)) + ".htm"; }
    EOutputKind m_kind;
};

// Replaces two hooks for the length of a test: the factory that makes output generators and the
// handler that starts a scan. No real page is generated and no scan runs; the handler only counts
// its calls and notes the time.
class BrowserViewTest : public test::DesktopAppTest {
protected:
    void SetUp() override {
        DesktopAppTest::SetUp();
        // Set before a test opens a document, so that the views make counting generators from the
        // start.
        SetOutputGeneratorFactory([](EOutputKind kind, CQDB* db) -> std::unique_ptr<CAppletFiles> {
            return std::make_unique<CountingGenerator>(db, kind);
        });
        CTavrellView::SetStartScanHandler([this](CTavrellDoc&) {
            ++m_starts;
            m_startAt = std::chrono::steady_clock::now();
        });
    }
    void TearDown() override {
        // A test can stop at an ASSERT while the flag is still 1; clearing it here keeps the later
        // tests from seeing a scan in progress.
        RunState().scanning = 0;
        DesktopAppTest::TearDown();
        // The handler holds this fixture's address, and a call after the fixture is gone would
        // reach a dead object.
        CTavrellView::SetStartScanHandler(nullptr);
        SetOutputGeneratorFactory(nullptr);
    }
    // Opens a site document and waits for its first page.
    CTavrellView* OpenSite(const std::string& name = "site.qdb", const CCategoryOption* categories = nullptr) {
        const std::string path = m_program->File("Data/" + name);
        // The document has to be on disk first, as OpenPath reads it from there.
        MakeSiteDocument(path, categories);
        CTavrellDocWx* doc = Docs()->OpenPath(path);
        if (!doc) return nullptr;
        auto* view = dynamic_cast<CTavrellView*>(doc->GetFirstView());
        // Pages load asynchronously, so the event loop has to run. Running out of the 30 seconds
        // is not reported here; the view is returned all the same.
        if (view) RunLoopUntil([view] { return view->LoadedCount() > 0; }, 30000);
        return view;
    }
    int m_starts = 0;
    std::chrono::steady_clock::time_point m_startAt;
};

TEST_F(BrowserViewTest, HintsSelectShowAndRebuild) {
    ASSERT_TRUE(Start());
    CTavrellView* view = OpenSite();
    ASSERT_NE(view, nullptr);
    // Open sent hint 114: nine generators.
    EXPECT_EQ(view->LiveGenerators(), 9);
    EXPECT_EQ(g_liveFakes.load(), 9);
    // Two rebuilds in a row must end with nine live generators: the old set is freed when a new
    // one is made, neither leaked nor added to.
    view->OnUpdate(HINT_REBUILD_GENERATORS, 0);
    view->OnUpdate(HINT_REBUILD_GENERATORS, 0);
    EXPECT_EQ(g_liveFakes.load(), 9);
    EXPECT_EQ(view->Category(), kCategoryWelcome);

    // Taken before the change, so the wait below can recognise a new load by a higher count.
    const int loads = view->LoadedCount();
    RunState().scanning = 1;
    view->OnUpdate(HINT_SELECT_CATEGORY, kCategoryDatabase);
    EXPECT_EQ(view->Category(), kCategoryWelcome) << "a side-bar click changes nothing during a scan";
    view->OnUpdate(HINT_SHOW_CATEGORY, kCategoryDatabase);
    EXPECT_EQ(view->Category(), kCategoryDatabase) << "hint 113 shows also while scanning";
    RunState().scanning = 0;
    ASSERT_TRUE(RunLoopUntil([&] { return view->LoadedCount() > loads; }, 30000));
    EXPECT_NE(view->LoadedUrl().find("fake-0.htm"), std::string::npos) << view->LoadedUrl();
    // The heading followed hint 112 although the page did not.
    EXPECT_EQ(view->ChildFrame()->Heading()->Section(), kCategoryDatabase);

    const int before = view->LoadedCount();
    view->OnUpdate(HINT_SELECT_CATEGORY, kCategoryDatabase);  // the same category: nothing
    // There is no event to wait for when nothing should happen, so the loop runs for 300 ms to
    // give an unwanted load time to show.
    RunLoopFor(300);
    EXPECT_EQ(view->LoadedCount(), before);

    // The index's tabs: the strip sits above the browser, 25 pixels high.
    view->OnUpdate(HINT_SELECT_CATEGORY, kCategoryIndex);
    ASSERT_EQ(view->VisibleStrip(), view->IndexStrip());
    // Lets the layout settle before visibility and height are read.
    RunLoopFor(200);
    EXPECT_TRUE(view->IndexStrip()->IsShown());
    EXPECT_FALSE(view->SiteMapStrip()->IsShown());
    EXPECT_EQ(view->IndexStrip()->GetSize().GetHeight(), CTabStrip::kHeight);
    ASSERT_TRUE(RunLoopUntil([&] { return view->LoadedUrl().find("fake-1.htm") != std::string::npos; }, 30000));
    test::ExpectNotBlank(test::SaveScreenRect(view->GetFrame()->GetScreenRect(), "browser-index-tab"));
}

// The second arming at about 300 ms must restart the delay, so the start comes near 1100 ms and
// not at 800, and it comes once.
TEST_F(BrowserViewTest, StartTimerFiresOnceAfterTheLastArm) {
    ASSERT_TRUE(Start());
    CTavrellView* view = OpenSite();
    ASSERT_NE(view, nullptr);
    view->ArmStartTimer(800);
    RunLoopFor(300);
    const auto second = std::chrono::steady_clock::now();
    view->ArmStartTimer(800);
    ASSERT_TRUE(RunLoopUntil([this] { return m_starts > 0; }, 20000));
    // Longer than one delay, so a timer that repeats, or a first one left running, would be
    // counted.
    RunLoopFor(1200);
    EXPECT_EQ(m_starts, 1);
    // The bound is 750 and not 800 to allow for some inaccuracy of the timer.
    EXPECT_GE(m_startAt - second, std::chrono::milliseconds(750));
    EXPECT_FALSE(view->IsStartTimerRunning());

    view->ArmStartTimer(800);
    view->KillStartTimer();
    RunLoopFor(1300);
    EXPECT_EQ(m_starts, 1) << "a killed timer starts nothing";

    // The window closed within its 800 ms: no scan.
    view->ArmStartTimer(800);
    // Closing destroys the view with its timer, so the view pointer must not be used after this
    // line.
    Docs()->CloseDocuments(true);
    RunLoopFor(1300);
    EXPECT_EQ(m_starts, 1);
    EXPECT_EQ(RunState().scanning.load(), 0u);
}

TEST_F(BrowserViewTest, PagesLoadAtTheirFileUrlsAndNavigationStateFollows) {
    // A program folder whose path holds a blank and a non-ASCII letter.
    const std::string odd = m_program->File("Prog ram \xC3\xA9");
    fs::create_directories(odd);
    for (const char* sub : {"Helpers", "Templates", "Resources", "Data"})
        fs::copy(m_program->File(sub), odd + "/" + sub, fs::copy_options::recursive);
    // Set before Start, so that the application comes up with the odd folder as its program
    // folder.
    RunState().programFolder = odd;
    ASSERT_TRUE(Start());
    const std::string path = odd + "/Data/site.qdb";
    MakeSiteDocument(path);
    CTavrellDocWx* doc = Docs()->OpenPath(path);
    ASSERT_NE(doc, nullptr);
    auto* view = dynamic_cast<CTavrellView*>(doc->GetFirstView());
    ASSERT_TRUE(RunLoopUntil([view] { return view->LoadedCount() > 0; }, 30000));
    // The blank becomes "%20" and the two UTF-8 bytes of the letter "%c3%a9", in lower-case
    // digits. The fixture's own path is inserted as it is, so the comparison holds only while that
    // path needs no encoding.
    EXPECT_EQ(view->LoadedUrl(), "file://" + m_program->Path() + "/Prog%20ram%20%c3%a9/Helpers/welcome.htm");
    EXPECT_FALSE(view->BackEnabled()) << "no blank page before the first";
    EXPECT_TRUE(FileAccessFromFileUrlsAllowed(view->Browser().Get()));

    view->OnUpdate(HINT_SELECT_CATEGORY, kCategoryDatabase);
    ASSERT_TRUE(RunLoopUntil([view] { return view->LoadedCount() > 1; }, 30000));
    // The page lies in a folder named after the document: "site.qdb" gives "Data/site/".
    EXPECT_NE(view->LoadedUrl().find("/Prog%20ram%20%c3%a9/Data/site/fake-0.htm"), std::string::npos) << view->LoadedUrl();
    EXPECT_TRUE(view->BackEnabled());
    EXPECT_FALSE(view->ForwardEnabled());

    // Command 2 stands for back and 1 for forward. The call with 7 further down must change
    // neither, so back stays disabled although true is passed.
    view->OnCommandStateChange(2, false);
    view->OnCommandStateChange(1, true);
    EXPECT_TRUE(view->ForwardEnabled());
    EXPECT_FALSE(view->BackEnabled());
    view->OnCommandStateChange(7, true);
    EXPECT_FALSE(view->BackEnabled());
}

TEST_F(BrowserViewTest, MissingWelcomePageShowsTheScratchPage) {
    // Removed before Start, so the view already misses the page when it opens its first category.
    fs::remove(m_program->File("Helpers/welcome.htm"));
    const std::string disabled = m_program->File("Helpers/disabled.htm");
    // The notice has to go into "empty.htm"; the unchanged time stamp shows that "disabled.htm"
    // was not written to.
    const auto before = fs::last_write_time(disabled);
    ASSERT_TRUE(Start());
    CTavrellView* view = OpenSite();
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->LoadedUrl().find("/Helpers/empty.htm"), std::string::npos);
    std::ifstream in(m_program->File("Helpers/empty.htm"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("welcome.htm page has been moved"), std::string::npos);
    EXPECT_EQ(fs::last_write_time(disabled), before);
}

TEST_F(BrowserViewTest, SideBarListsTheOpenedSitesCategories) {
    // The user store lists every category; the site's own record lists four.
    CCategoryOption store;
    // Saves the default options for the user. The site's record below switches off two categories,
    // and the bar has to follow that record and not this store.
    store.SaveToRegistry();
    CCategoryOption site;
    site.SetWelcome(0);
    site.SetChannel(0);
    ASSERT_TRUE(Start());
    CTavrellView* view = OpenSite("four.qdb", &site);
    ASSERT_NE(view, nullptr);
    CCategoryView* bar = view->ChildFrame()->SideBar();
    CCategoryListBox* list = bar->List();
    std::vector<int> rows;
    // Rows and category numbers are different things; with Welcome hidden, row 0 is the database
    // category.
    for (int row = 0; row < list->GetCount(); ++row) rows.push_back(list->CategoryOfRow(row));
    EXPECT_EQ(rows, (std::vector<int>{kCategoryDatabase, kCategoryIndex, kCategorySiteMap, kCategoryWhatsNew}));
    EXPECT_EQ(list->GetSelection(), 0);

    // A click on the second row sends Index once; the same row again sends nothing.
    list->OnSelChange(1);
    EXPECT_EQ(view->Category(), kCategoryIndex);
    EXPECT_EQ(list->GetLastCategorySent(), kCategoryIndex);
    // Moves the view away behind the list's back. The list still remembers Index as the last
    // category sent, so the next click on that row sends nothing and the view stays on Welcome.
    view->OnUpdate(HINT_SELECT_CATEGORY, kCategoryWelcome);
    list->OnSelChange(1);
    EXPECT_EQ(view->Category(), kCategoryWelcome);

    // The panes: 68 pixels of side bar, 34 of heading, also after a resize.
    Frame()->SetSize(900, 700);
    RunLoopFor(300);
    EXPECT_EQ(bar->GetSize().GetWidth(), CCategoryView::kWidth);
    EXPECT_EQ(view->ChildFrame()->Heading()->GetSize().GetHeight(), CHeadingView::kHeight);
    EXPECT_EQ(bar->UpButton()->GetSize(), wxSize(68, 16));
    const std::string shot = test::SaveScreenRect(Frame()->GetScreenRect(), "document-window");
    test::ExpectNotBlank(shot);
    // The side bar is grey, the heading carries white text, the page is not one colour.
    wxImage image(wxString::FromUTF8(shot.c_str()), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    // The picture shows the frame only, so positions on the screen become picture coordinates by
    // subtracting the frame's origin.
    const wxPoint sideOrigin = bar->GetScreenPosition() - Frame()->GetScreenPosition();
    int grey = 0, total = 0;
    // Looks at every third pixel in both directions and leaves out 20 pixels at the top and the
    // bottom.
    for (int y = sideOrigin.y + 20; y < sideOrigin.y + bar->GetSize().y - 20; y += 3)
        for (int x = sideOrigin.x; x < sideOrigin.x + 68; x += 3, ++total)
            grey += image.GetRed(x, y) == 128 && image.GetGreen(x, y) == 128 && image.GetBlue(x, y) == 128;
    // More than half is enough, since the list draws its items over the grey.
    EXPECT_GT(grey * 2, total) << grey << " of " << total;
    const wxPoint headOrigin = view->ChildFrame()->Heading()->GetScreenPosition() - Frame()->GetScreenPosition();
    // Values above 240 count as white, because smoothed letter edges rarely reach 255.
    int white = 0;
    for (int y = headOrigin.y; y < headOrigin.y + 34; ++y)
        for (int x = headOrigin.x; x < headOrigin.x + 200; ++x)
            white += image.GetRed(x, y) > 240 && image.GetGreen(x, y) > 240 && image.GetBlue(x, y) > 240;
    EXPECT_GT(white, 20);
}

// Both rules are static functions of plain numbers, so no window is needed.
TEST(SideBarRulesTest, ScrollEnablingAndHoverHits) {
    struct Scroll {
        int items, top, height;
        bool up, down;
    };
    // At height 300 four items fit: with six items the last scroll position is 2, where down goes
    // off, and four items need no scrolling. An empty list has top -1 and both directions off.
    const Scroll scrolls[] = {{6, 0, 300, false, true}, {6, 1, 300, true, true}, {6, 2, 300, true, false},
                              {0, -1, 300, false, false}, {4, 0, 300, false, false}};
    for (const Scroll& s : scrolls) {
        const auto e = CCategoryView::ScrollEnabling(s.items, s.top, s.height);
        EXPECT_EQ(e.up, s.up) << s.items << " " << s.top;
        EXPECT_EQ(e.down, s.down) << s.items << " " << s.top;
    }
    struct Hover {
        int x, y, top, row;
    };
    // Within a row only x from 10 to 58 and, for the first row, y from 9 to 61 hit; one pixel
    // outside gives -1. The top row is added to the row under the pointer, so y 79 gives row 1
    // with top 0 and row 3 with top 2. A point below the last of the six rows gives -1 as well.
    const Hover hovers[] = {{10, 9, 0, 0},   {58, 61, 0, 0},  {9, 30, 0, -1},  {59, 30, 0, -1}, {30, 8, 0, -1},
                            {30, 62, 0, -1}, {30, 79, 0, 1},  {30, 79, 2, 3},  {30, 430, 0, -1}};
    for (const Hover& h : hovers)
        EXPECT_EQ(CCategoryListBox::HoverRowAt(h.x, h.y, h.top, 6), h.row) << h.x << "," << h.y << " top " << h.top;
}

}  // namespace
}  // namespace pernoly
