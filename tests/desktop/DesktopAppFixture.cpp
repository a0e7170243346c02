/*
 * Runs the whole desktop application inside a test, from a temporary program folder to an orderly
 * shutdown. SetUp fills the folder, Start builds a command line and initialises the application
 * object, and the fake box handler then records message texts and answers them from a queue.
 * TearDown closes the application before it removes the handler and the folder, because closing
 * can still raise boxes that need an answer.
 */
#include "tests/desktop/DesktopAppFixture.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/splash.h>
#include <wx/weakref.h>

#include <filesystem>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "desktop/DialogResources.h"
#include "desktop/MainFrame.h"
#include "desktop/Splash.h"
#include "desktop/TavrellDocWx.h"
#include "platform/MessageBox.h"
#include "settings/CategoryOption.h"
#include "tests/desktop/DesktopTestSupport.h"

namespace fs = std::filesystem;

namespace pernoly::test {

std::string SaveScreenRect(const wxRect& rect, const std::string& name) {
    // Gives pending paint events time to reach the screen before its pixels are read.
    RunLoopFor(300);
    const std::string path = ScreenshotDir() + "/" + name + ".png";
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rect.x, rect.y, rect.width, rect.height);
    // The path is returned even when nothing could be captured; no file is written then.
    if (!pixels) return path;
    gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixels);
    return path;
}

void DesktopAppTest::SetUpTestSuite() {
    // The web view draws into its window directly, so a screen capture sees its latest page.
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
    ASSERT_TRUE(LoadDialogResources(BinaryDir() + "/bin/Resources"));
}

void DesktopAppTest::SetUp() {
    m_program = std::make_unique<ProgramFolder>();
    fs::create_directories(m_program->File("Resources"));
    // The splash bitmap is left out, so a start has no splash unless Start() is asked to copy it
    // in.
    for (const auto& entry : fs::directory_iterator(BinaryDir() + "/bin/Resources"))
        if (entry.path().filename() != "splash211.png")
            fs::copy_file(entry.path(), m_program->File("Resources/" + entry.path().filename().string()));
    fs::create_directories(m_program->File("Data"));
}

void DesktopAppTest::TearDown() {
    CloseAll();
    SetMessageBoxHandler(nullptr);
    m_program.reset();
}

bool DesktopAppTest::Start(const std::vector<std::string>& args, bool withSplash) {
    if (withSplash)
        fs::copy_file(BinaryDir() + "/bin/Resources/splash211.png", m_program->File("Resources/splash211.png"),
                      fs::copy_options::overwrite_existing);
    std::vector<std::string> words = {"pernoly"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, which must not change from here until
    // InitInstance returns. The closing null is not part of the argument count.
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    m_app = std::make_unique<CTavrellAppWx>();
    const bool ok = m_app->InitInstance(static_cast<int>(words.size()), argv.data());
    // Set after InitInstance, so this handler is the one in force whatever the start installed.
    InstallFakeBoxes();
    return ok;
}

void DesktopAppTest::InstallFakeBoxes() {
    SetMessageBoxHandler([this](const std::string& text, const std::string&, unsigned flags) {
        m_boxes.push_back(text);
        // With no queued answer left, the box gets the default button that its flags name.
        if (m_answers.empty()) return DefaultButtonAnswer(flags);
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

CMainFrame* DesktopAppTest::Frame() const { return m_app ? m_app->Frame() : nullptr; }
CDocManagerWx* DesktopAppTest::Docs() const { return m_app ? m_app->DocManager() : nullptr; }

void DesktopAppTest::CloseAll() {
    if (!m_app) return;
    if (auto* splash = CSplash256ColorWnd::Current()) splash->Destroy();
    if (CMainFrame* frame = m_app->Frame()) {
        // Documents go without their save question, then the frame.
        m_answers.assign(16, IDNO);
        // A closed frame is destroyed later, from the event loop. The weak reference turns null at
        // that moment, which is what the wait below looks for.
        wxWeakRef<wxWindow> alive(frame);
        frame->Close(true);
        EXPECT_TRUE(RunLoopUntil([&alive] { return !alive; }, 20000));
    }
    m_app->ExitInstance();
    m_app.reset();
    if (wxTheApp) wxTheApp->SetTopWindow(nullptr);
    RunLoopFor(50);
}

void DesktopAppTest::MakeSiteDocument(const std::string& path, const CCategoryOption* categories) {
    CQDB db;
    ASSERT_TRUE(db.Open(path, true)) << path;
    if (categories) {
        CQDBParameterStore store(db);
        // Saving needs an object it may change, and the caller's is const.
        CCategoryOption copy = *categories;
        ASSERT_TRUE(copy.SaveToDatabase(store));
    }
    db.Close();
}

}  // namespace pernoly::test
