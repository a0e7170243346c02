// The program driven as a person drives it: started as the executable starts it, a site scanned
// from File > New off a loopback server, then every command of the menus, the tool bar and the
// accelerators sent as a click sends it (the tool bar's or the menu's own event), each with what
// it must do: the dialog it opens (found by its title, photographed, closed), the page the
// browser shows, or the state it changes. The enabling of the tool bar is read as the bar shows
// it on Welcome, Database, Index and with no document. The table of what each command did is
// written to <screenshots>/driven-commands.txt.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/webview.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "Database/QDB.h"
#include "app/CategoryPages.h"
#include "app/OutputGenerators.h"
#include "app/ViewCommands.h"
#include "desktop/CategoryView.h"
#include "desktop/ChildFrame.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/IndexEditSheet.h"
#include "desktop/TextEditor.h"
#include "desktop/MainFrame.h"
#include "desktop/ShellWindows.h"
#include "desktop/SiteMapFrame.h"
#include "desktop/SiteMapTreeCtrl.h"
#include "desktop/TavrellDocWx.h"
#include "desktop/TavrellView.h"
#include "desktop/TavrellViewCommands.h"
#include "desktop/TreeEditDlg.h"
#include "generators/AppletFiles.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "tests/desktop/DesktopAppFixture.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/desktop/ModalDriver.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PngCheck.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;
using test::RunLoopFor;
using test::RunLoopUntil;

// The modal dialog on screen, if any.
wxDialog* ModalDialog() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsShown() && dialog->IsModal())
            return dialog;
    return nullptr;
}

// A file dialog is the toolkit's own window, not among wx's top-level windows.
GtkWidget* FileChooser() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)) &&
            gtk_window_get_modal(GTK_WINDOW(w->data)))
            found = GTK_WIDGET(w->data);
    g_list_free(windows);
    return found;
}

wxRect ScreenRectOf(GtkWidget* widget) {
    int x = 0, y = 0;
    GdkWindow* window = gtk_widget_get_window(widget);
    if (window) gdk_window_get_origin(window, &x, &y);
    return wxRect(x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
}

// A small site whose keyword changes between two scans, with one page the server holds until
// the test lets it go, so that an Update runs for as long as the test needs.
struct CHeldSite {
    std::string root, release, url;
    void Serve(test::TestServer& server, const test::TempDir& work) {
        root = work.File("site");
        release = work.File("release");
        fs::create_directories(root);
        Words("alphaword");
        test::WriteFile(release, "");
        test::HttpServerOptions options;
        options.root = root;
        options.scriptJson =
            "{\"/held.html\": {\"hold\": \"" + release +
            "\", \"body\": \"<html><head><title>Held</title></head><body>held</body></html>\"}}";
        ASSERT_TRUE(test::StartHttpServer(server, options, work));
        url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    }
    // The key phrase of the home page from now on.
    void Words(const std::string& phrase) {
        test::WriteFile(root + "/index.html",
                        "<html><head><title>Home</title><meta name=\"keywords\" content=\"" + phrase +
                            "\"></head><body><p>" + phrase +
                            "</p><a href=\"held.html\">held</a></body></html>");
    }
};

class DrivenProgramTest : public test::DesktopAppTest {
protected:
    void SetUp() override {
        m_toolkit = std::make_unique<test::CToolkitWarnings>();
        DesktopAppTest::SetUp();
        const std::string opened = m_work.File("opened");
        // The shell's opener and the text editor only write down what they were given.
        const std::string opener = m_work.File("open.sh");
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " << opened << "\n";
        fs::permissions(opener, fs::perms::owner_all);
        SetShellOpenProgram(opener);
        const std::string apps = std::string(std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "") +
                                 "/applications";
        fs::create_directories(apps);
        std::ofstream(apps + "/pernoly-test-editor.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test editor\nExec=" << opener
            << " %f\nMimeType=text/plain;\n";
        std::ofstream(apps + "/mimeapps.list") << "[Default Applications]\ntext/plain=pernoly-test-editor.desktop\n";
        SetBrowserPrintHandler([this](wxWebView&) { ++m_printed; });
    }
    // The program as it starts, with the help viewer replaced by a recorder (start-up installs
    // the real one).
    bool StartProgram(const std::vector<std::string>& args = {}) {
        if (!Start(args)) return false;
        SetHelpContextHandler([this](uint32_t id) { m_helpContexts.push_back(id); });
        return true;
    }
    void TearDown() override {
        // The window manager goes first: closing a document window under it loses the display.
        m_manager.reset();
        SetBrowserPrintHandler(nullptr);
        SetHelpContextHandler({});
        SetShellOpenProgram("");
        DesktopAppTest::TearDown();
        std::ofstream(test::ScreenshotDir() + "/" + m_tableName) << m_table.str();
        // A whole driven run, from start to close, writes no toolkit warning or assertion.
        for (const std::string& message : m_toolkit->Messages()) ADD_FAILURE() << message;
        m_toolkit.reset();
    }

    std::string Opened() { return test::ReadFile(m_work.File("opened")); }

    // The menu bar the user sees: the document window's while one is active.
    wxMenuBar* Menus() {
        if (auto* child = dynamic_cast<CChildFrame*>(Frame()->GetActiveChild())) return child->GetMenuBar();
        return Frame()->GetMenuBar();
    }
    // A click on the menu item: the menu sends its event.
    bool ClickMenu(int id) {
        wxMenu* menu = nullptr;
        wxMenuItem* item = Menus()->FindItem(id, &menu);
        EXPECT_NE(item, nullptr) << "no menu item " << id;
        if (!item || !menu) return false;
        menu->UpdateUI();
        EXPECT_TRUE(item->IsEnabled()) << "menu item " << id << " is disabled";
        return menu->SendEvent(id);
    }
    // A click on the tool: the bar sends its event.
    bool ClickTool(int id) {
        wxToolBar* bar = Frame()->ToolBar();
        EXPECT_NE(bar->FindById(id), nullptr) << "no tool " << id;
        bar->UpdateWindowUI();
        EXPECT_TRUE(bar->GetToolEnabled(id)) << "tool " << id << " is disabled";
        return bar->OnLeftClick(id, false);
    }
    // The accelerator's key is on the item, and the key sends the item's event.
    bool PressKey(int id, const std::string& key) {
        wxMenuItem* item = Menus()->FindItem(id);
        EXPECT_NE(item, nullptr) << id;
        if (item) {
            EXPECT_EQ(item->GetItemLabel().AfterFirst('\t').utf8_string(), key) << id;
        }
        return ClickMenu(id);
    }
    bool ToolEnabled(int id) {
        Frame()->ToolBar()->UpdateWindowUI();
        return Frame()->ToolBar()->GetToolEnabled(id);
    }

    // Sends the command and answers the title of the modal dialog it opened ("" when none), after
    // a screenshot of it that must not be blank; the dialog is then closed with Cancel.
    // A key's command runs on a later turn of the event loop: with waitMs the dialog is waited for
    // until it has come and gone.
    std::string DialogOf(const std::function<void()>& send, const std::string& shot, int waitMs = 0) {
        std::string title;
        wxTimer timer;
        int ticks = 0;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            wxDialog* dialog = ModalDialog();
            if (GtkWidget* chooser = dialog ? nullptr : FileChooser()) {
                if (title.empty()) {
                    title = gtk_window_get_title(GTK_WINDOW(chooser));
                    timer.Stop();
                    RunLoopFor(400);
                    test::ExpectNotBlank(test::SaveScreenRect(ScreenRectOf(chooser), shot));
                    timer.Start(100);
                }
                if (++ticks > 200) ADD_FAILURE() << title << " stayed open";
                gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
                return;
            }
            if (!dialog) return;
            if (title.empty()) {
                title = dialog->GetTitle().utf8_string();
                timer.Stop();
                RunLoopFor(400);
                test::ExpectNotBlank(test::SaveScreenRect(dialog->GetScreenRect(), shot));
                timer.Start(100);
            }
            // Closed as Cancel; a dialog that will not go fails the test instead of hanging it.
            if (++ticks > 200) ADD_FAILURE() << title << " stayed open";
            dialog->EndModal(wxID_CANCEL);
        });
        timer.Start(100);
        send();
        if (waitMs > 0) RunLoopUntil([&] { return !title.empty() && !ModalDialog() && !FileChooser(); }, waitMs);
        timer.Stop();
        RunLoopFor(100);
        return title;
    }

    void Row(const std::string& command, const std::string& shown, const std::string& effect) {
        std::fprintf(stderr, "driven: %s | %s | %s\n", command.c_str(), shown.c_str(), effect.c_str());
        m_table << "| " << command << " | " << shown << " | " << effect << " |\n";
    }

    CTavrellView* View() {
        auto* child = dynamic_cast<CChildFrame*>(Frame()->GetActiveChild());
        if (!child) return nullptr;
        auto* doc = dynamic_cast<CTavrellDocWx*>(child->GetDocument());
        return doc ? dynamic_cast<CTavrellView*>(doc->GetFirstView()) : nullptr;
    }
    // A click on the side bar's row of the category; waits for its page.
    void ShowCategory(int category) {
        CTavrellView* view = View();
        ASSERT_NE(view, nullptr);
        CCategoryListBox* list = view->ChildFrame()->SideBar()->List();
        int row = -1;
        for (int r = 0; r < list->GetCount(); ++r)
            if (list->CategoryOfRow(r) == category) row = r;
        ASSERT_GE(row, 0) << category;
        const int loads = view->LoadedCount();
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = CCategoryView::kWidth / 2;
        down.m_y = (row - list->GetTopIndex()) * CCategoryListBox::kRowHeight + CCategoryListBox::kRowHeight / 2;
        down.SetEventObject(list);
        list->ProcessWindowEvent(down);
        ASSERT_EQ(view->Category(), category);
        if (view->Category() != category || loads < 0) return;
        RunLoopUntil([&] { return view->LoadedCount() > loads; }, 30000);
    }

    // File > New with the site's address typed and Scan pressed; waits for the scan's end.
    CTavrellDocWx* ScanFromFileNew(const std::string& url) {
        wxTimer timer;
        bool typed = false;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            wxDialog* dialog = ModalDialog();
            if (!dialog || typed) return;
            typed = true;
            EXPECT_EQ(dialog->GetTitle(), "New URLs to Search");
            auto* combo = dynamic_cast<wxComboBox*>(dialog->FindWindow(1000));
            if (!combo) {
                ADD_FAILURE() << "no address box";
                dialog->EndModal(wxID_CANCEL);
                return;
            }
            combo->SetValue(wxString::FromUTF8(url.c_str()));
            test::Press(*dialog, 1127);
            test::Press(*dialog, wxID_OK);
        });
        timer.Start(100);
        ClickTool(wxID_NEW);
        timer.Stop();
        EXPECT_TRUE(typed);
        if (!RunLoopUntil([&] { return !Docs()->GetDocumentsVector().empty(); }, 20000)) return nullptr;
        auto* doc = dynamic_cast<CTavrellDocWx*>(Docs()->GetDocumentsVector().back());
        WaitForScanEnd(doc);
        return doc;
    }
    // Waits for the scan's end; its progress dialog's status line never reads "Stopping..." at
    // a scan's own end.
    void WaitForScanEnd(CTavrellDocWx* doc) {
        EXPECT_TRUE(RunLoopUntil([&] { return doc->Core().IsScanning(); }, 20000)) << "the scan did not start";
        EXPECT_TRUE(RunLoopUntil([&] {
            for (CBusyDlgWx* progress : CBusyDlgWx::Windows())
                EXPECT_NE(progress->StatusBox()->GetLabel(), "Stopping...");
            return !doc->Core().IsScanning() && CBusyDlgWx::Windows().empty();
        }, 180000));
        RunLoopFor(500);
    }

    std::string SiteUrl() {
        test::HttpServerOptions options;
        options.root = test::SourceDir() + "/resources/sample-site";
        options.scriptJson = test::ReadFile(test::SourceDir() + "/resources/sample-site.json");
        EXPECT_TRUE(test::StartHttpServer(m_server, options, m_work));
        return "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/";
    }

    // Openbox on the display, the program started and the sample site scanned from File > New,
    // the category shown; null when any of it failed.
    CTavrellDocWx* ScannedUnderWindowManager(int category) {
        m_manager = std::make_unique<test::CWindowManager>();
        EXPECT_TRUE(m_manager->Started()) << "openbox did not take the display";
        if (!m_manager->Started()) return nullptr;
        m_siteUrl = SiteUrl();
        if (!StartProgram()) return nullptr;
        CTavrellDocWx* doc = ScanFromFileNew(m_siteUrl);
        if (doc) ShowCategory(category);
        return doc;
    }

    // Openbox on the display, the held site scanned by the scan tool, its document opened in
    // the program on the Index category, the site's keyword changed and Tools > Database >
    // Update pressed: the document while the Update runs, held; null when any of it failed.
    CTavrellDocWx* UpdatingUnderWindowManager(const std::function<void()>& beforeUpdate = {}) {
        m_manager = std::make_unique<test::CWindowManager>();
        EXPECT_TRUE(m_manager->Started()) << "openbox did not take the display";
        if (!m_manager->Started()) return nullptr;
        m_heldSite.Serve(m_server, m_work);
        const std::string data = m_work.File("d");
        const test::ProcessResult scan =
            test::RunProcess({PERNOLY_SCAN_SITE, "--quiet", "--data", data, m_heldSite.url}, 600, true);
        EXPECT_EQ(scan.exitCode, 0) << scan.output;
        if (scan.exitCode != 0 || !StartProgram({data + "/127_0_0_1.qdb"})) return nullptr;
        EXPECT_TRUE(RunLoopUntil([&] { return View() != nullptr; }, 30000)) << "the document did not open";
        if (!View()) return nullptr;
        auto* doc = dynamic_cast<CTavrellDocWx*>(View()->GetDocument());
        ShowCategory(kCategoryIndex);
        EXPECT_EQ(View()->IndexTab(), 0) << "the HTML keyword index's tab";
        if (beforeUpdate) beforeUpdate();
        m_heldSite.Words("betaword");
        fs::remove(m_heldSite.release);
        ClickMenu(ID_UPDATE_DB);
        EXPECT_TRUE(RunLoopUntil([&] { return doc->Core().IsScanning(); }, 20000))
            << "the Update did not start";
        return doc && doc->Core().IsScanning() ? doc : nullptr;
    }

    std::unique_ptr<test::CToolkitWarnings> m_toolkit;
    test::TempDir m_work;
    CHeldSite m_heldSite;
    test::TestServer m_server;
    // Goes before the program closes: closing a document window under it loses the display.
    std::unique_ptr<test::CWindowManager> m_manager;
    // The sample site's address in the test's server.
    std::string m_siteUrl;
    std::vector<uint32_t> m_helpContexts;
    int m_printed = 0;
    std::ostringstream m_table;
    std::string m_tableName = "driven-commands.txt";
};

constexpr int kBarTools[] = {wxID_NEW,   wxID_OPEN,          wxID_SAVE,        wxID_PRINT,
                             ID_NAVIGATE_BACK, ID_NAVIGATE_FORWARD, ID_STOP, ID_REFRESH_BROWSER,
                             ID_EDIT_APPLET,   ID_PUBLISH_APPLET,   ID_EDIT_TEMPLATE, ID_CATEGORY_HELP_BUTTON};

// Each tool's enabling as the bar shows it, one letter a tool in bar order: E enabled, - not.
std::string Enabling(const std::function<bool(int)>& enabled) {
    std::string states;
    for (int id : kBarTools) states += enabled(id) ? 'E' : '-';
    return states;
}

TEST_F(DrivenProgramTest, EveryCommandOfTheBarsReachesItsHandler) {
    const std::string url = SiteUrl();
    ASSERT_TRUE(StartProgram());
    Row("command", "category shown", "what it did");
    Row("---", "---", "---");

    // No document: the view's and the document's commands have nobody to take them.
    //                New Open Save Print | Back Fwd Stop Refresh | Edit Publish Template | Help
    EXPECT_EQ(Enabling([&](int id) { return ToolEnabled(id); }), "EE----------");
    EXPECT_EQ(DialogOf([&] { ClickMenu(ID_OPTIONS); }, "driven-general-options"), "General Options");
    Row("Tools > Options (32816)", "no document", "\"General Options\" sheet");
    EXPECT_EQ(DialogOf([&] { ClickTool(wxID_OPEN); }, "driven-open"), "Open");
    Row("Open (57601), tool bar", "no document", "\"Open\" file dialog");

    CTavrellDocWx* doc = ScanFromFileNew(url);
    ASSERT_NE(doc, nullptr);
    Row("New (57600), tool bar", "no document", "\"New URLs to Search\"; Scan made the site's document and scanned it");
    CTavrellView* view = View();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->LiveGenerators(), 9);
    ShowCategory(kCategoryWelcome);
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "driven-frame-welcome"));

    // Welcome: nothing to edit, publish or template; Back follows the browser.
    EXPECT_EQ(Enabling([&](int id) { return ToolEnabled(id); }).substr(0, 4), "EEEE");
    EXPECT_FALSE(ToolEnabled(ID_EDIT_APPLET));
    EXPECT_FALSE(ToolEnabled(ID_PUBLISH_APPLET));
    EXPECT_FALSE(ToolEnabled(ID_EDIT_TEMPLATE));
    EXPECT_TRUE(ToolEnabled(ID_CATEGORY_HELP_BUTTON));
    EXPECT_TRUE(ToolEnabled(ID_REFRESH_BROWSER));

    ShowCategory(kCategoryDatabase);
    EXPECT_FALSE(ToolEnabled(ID_EDIT_APPLET)) << "Database";
    EXPECT_FALSE(ToolEnabled(ID_PUBLISH_APPLET)) << "Database";
    EXPECT_FALSE(ToolEnabled(ID_EDIT_TEMPLATE)) << "Database";
    EXPECT_TRUE(ToolEnabled(ID_NAVIGATE_BACK)) << "the Welcome page is behind";
    EXPECT_FALSE(ToolEnabled(ID_NAVIGATE_FORWARD));

    // Back and Forward move the browser between the two pages.
    const std::string database = view->LoadedUrl();
    int loads = view->LoadedCount();
    ClickTool(ID_NAVIGATE_BACK);
    ASSERT_TRUE(RunLoopUntil([&] { return view->LoadedCount() > loads; }, 30000));
    EXPECT_NE(view->LoadedUrl().find("welcome.htm"), std::string::npos) << view->LoadedUrl();
    Row("Back (32771), tool bar", "Database", "browser back to welcome.htm");
    RunLoopUntil([&] { return ToolEnabled(ID_NAVIGATE_FORWARD); }, 10000);
    loads = view->LoadedCount();
    ClickTool(ID_NAVIGATE_FORWARD);
    ASSERT_TRUE(RunLoopUntil([&] { return view->LoadedCount() > loads; }, 30000));
    EXPECT_EQ(view->LoadedUrl(), database);
    Row("Forward (32772), tool bar", "Database", "browser forward to the statistics page");
    loads = view->LoadedCount();
    ClickTool(ID_REFRESH_BROWSER);
    ASSERT_TRUE(RunLoopUntil([&] { return view->LoadedCount() > loads; }, 30000));
    EXPECT_EQ(view->LoadedUrl(), database);
    Row("Refresh (32813), tool bar", "Database", "the statistics page loaded again");
    // Stop is the browser's: enabled while it loads, and a scan is not what it stops.
    loads = view->LoadedCount();
    ClickTool(ID_REFRESH_BROWSER);
    const bool busy = ToolEnabled(ID_STOP);
    if (busy) {
        EXPECT_TRUE(ClickTool(ID_STOP));
    }
    EXPECT_FALSE(doc->Core().IsScanning());
    RunLoopUntil([&] { return !view->Browser().Get()->IsBusy(); }, 30000);
    EXPECT_FALSE(ToolEnabled(ID_STOP)) << "the browser is idle";
    Row("Stop (32773), tool bar", "Database",
        busy ? "enabled while the page loaded; stopped the browser, no scan touched" : "disabled: the browser was idle");
    // The page whole again for the commands below.
    loads = view->LoadedCount();
    ClickTool(ID_REFRESH_BROWSER);
    ASSERT_TRUE(RunLoopUntil([&] { return view->LoadedCount() > loads && !view->Browser().Get()->IsBusy(); }, 30000));

    // Help on the shown category: the help viewer's context.
    ClickTool(ID_CATEGORY_HELP_BUTTON);
    EXPECT_EQ(m_helpContexts, std::vector<uint32_t>{65602});
    Row("Help (32802), tool bar", "Database", "help viewer asked for context 65602");
    m_helpContexts.clear();

    // Print, from the bar, the File menu and Ctrl+P: the browser's print.
    ClickTool(wxID_PRINT);
    EXPECT_EQ(m_printed, 1);
    ClickMenu(wxID_PRINT);
    EXPECT_EQ(m_printed, 2);
    Row("Print (57607), tool bar and File menu", "Database", "the browser's print, each time");
    PressKey(wxID_PRINT, "Ctrl+P");
    EXPECT_EQ(m_printed, 3);
    Row("Ctrl+P", "Database", "the browser's print");

    // Copy: the page's selection onto the clipboard, from the Edit menu and both keys.
    for (const char* key : {"menu", "Ctrl+C"}) {
        if (wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject("before"));
            wxTheClipboard->Close();
        }
        wxString selected;
        ASSERT_TRUE(RunLoopUntil([&] {
            return view->Browser().Get()->RunScript(
                       "var r = document.createRange(); r.selectNodeContents(document.body);"
                       "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); String(s.toString().length)",
                       &selected) &&
                   selected != "0";
        }, 10000));
        RunLoopFor(200);
        if (std::string(key) == "menu")
            ClickMenu(wxID_COPY);
        else
            PressKey(wxID_COPY, key);
        std::string copied;
        EXPECT_TRUE(RunLoopUntil([&] {
            if (!wxTheClipboard->Open()) return false;
            wxTextDataObject data;
            if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data))
                copied = data.GetText().utf8_string();
            wxTheClipboard->Close();
            return !copied.empty() && copied != "before";
        }, 10000)) << key;
    }
    Row("Copy (57634), Edit menu and Ctrl+C (Ctrl+Insert: the document window's accelerator)", "Database",
        "the page's selection on the clipboard");

    // The document's commands.
    EXPECT_EQ(DialogOf([&] { ClickMenu(ID_OPTIONS); }, "driven-local-options"), "Local Options");
    Row("Tools > Options (32816)", "Database", "\"Local Options\" sheet (the document's)");
    EXPECT_EQ(DialogOf([&] { ClickMenu(ID_ADD_REMOVE); }, "driven-add-remove"), "List of sites");
    Row("Tools > Database > Add/Remove Sites (32819)", "Database", "\"List of sites\"");
    EXPECT_EQ(DialogOf([&] { ClickMenu(ID_TOOLS_SCHEDULER); }, "driven-scheduler"), "Scheduler Options");
    Row("Tools > Scheduler (32779)", "Database", "\"Scheduler Options\" sheet");
    EXPECT_EQ(DialogOf([&] { ClickMenu(wxID_SAVEAS); }, "driven-save-as"), "Save As");
    Row("File > Save As (57604)", "Database", "\"Save As\" file dialog");
    EXPECT_EQ(DialogOf([&] { ClickMenu(ID_OPEN_HTML_FILE); }, "driven-open-html-menu"), "Open");
    Row("File > Open HTML File (32804)", "Database", "\"Open\" file dialog for an HTML file");
    EXPECT_EQ(DialogOf([&] { ClickTool(ID_OPEN_HTML_FILE); }, "driven-open-html-tool"), "Open");
    Row("Open HTML (32804), address bar", "Database", "\"Open\" file dialog for an HTML file");
    EXPECT_EQ(DialogOf([&] { ClickMenu(ID_SYSTEM_INFO); }, "driven-system-info"), "System Info");
    Row("Help > System Info (32841)", "Database", "\"System Info\" (the report titled \"Pernoly System Info\")");
    EXPECT_EQ(DialogOf([&] { ClickMenu(wxID_ABOUT); }, "driven-about"), "About Pernoly...");
    Row("Help > About (57664)", "Database", "\"About Pernoly...\"");
    EXPECT_EQ(DialogOf([&] { ClickTool(wxID_NEW); }, "driven-file-new"), "New URLs to Search");
    Row("New (57600), Ctrl+N", "Database", "\"New URLs to Search\" (cancelled: no document)");
    EXPECT_EQ(Docs()->GetDocumentsVector().size(), 1u);

    // Help topics, F1 and Shift+F1: the help viewer's contents.
    ClickMenu(ID_HELP_FINDER);
    wxCommandEvent f1(wxEVT_MENU, ID_HELP), shiftF1(wxEVT_MENU, ID_CONTEXT_HELP);
    Frame()->ProcessWindowEvent(f1);
    Frame()->ProcessWindowEvent(shiftF1);
    EXPECT_EQ(m_helpContexts, (std::vector<uint32_t>{0, 0, 0}));
    Row("Help > Help Topics (57667), F1 (57670), Shift+F1 (57669)", "Database", "the help viewer, three times");

    // The web links: the shell opens each address.
    const std::string base = Frame()->BaseWebAddress();
    for (int id : {ID_WEB_HOME_PAGE, ID_WEB_WHATS_NEW, ID_WEB_DOWNLOAD, ID_WEB_SUPPORT, ID_WEB_FEEDBACK}) ClickMenu(id);
    for (const std::string page : {"", "support/pernoly-history.htm", "download/index.htm", "support/index.htm",
                                   "support/pernoly-feedback.htm"})
        EXPECT_TRUE(RunLoopUntil([&] { return Opened().find(base + page + "\n") != std::string::npos; }, 10000))
            << page << "\n" << Opened();
    Row("Help > Brindlemo on the Web: Home Page, What's New, Download, Support, Feedback", "Database",
        "the shell opened the base address and its four pages");
    // An opener that finds no browser says so, and so does the program.
    const std::string failing = m_work.File("no-browser.sh");
    std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
    fs::permissions(failing, fs::perms::owner_all);
    SetShellOpenProgram(failing);
    ClickMenu(ID_WEB_HOME_PAGE);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Can not open " + base + ". The web browser could not be started; open the address in a browser by hand.");
    Row("Help > Brindlemo on the Web > Home Page, no browser", "Database", "box \"" + m_boxes[0] + "\"");
    m_boxes.clear();
    SetShellOpenProgram(m_work.File("open.sh"));

    // Edit, Publish, Template on each output category.
    const struct {
        int category;
        const char* edit;
        const char* name;
        bool templ;
    } outputs[] = {{kCategoryIndex, "Edit Index", "index", true},
                   {kCategorySiteMap, "Edit Sitemap", "sitemap", true},
                   {kCategoryWhatsNew, "Edit What's New", "whatsnew", true},
                   {kCategoryChannels, "Channel Edit", "channel", false}};
    for (const auto& o : outputs) {
        ShowCategory(o.category);
        const std::string caption = CategoryCaption(o.category);
        if (o.category == kCategoryIndex) {
            // Index: everything on the bar is enabled.
            EXPECT_EQ(Enabling([&](int id) { return ToolEnabled(id); }).substr(8), "EEEE");
        }
        EXPECT_EQ(DialogOf([&] { ClickTool(ID_EDIT_APPLET); }, std::string("driven-edit-") + o.name), o.edit) << caption;
        Row("Edit (32799), tool bar", caption, std::string("\"") + o.edit + "\"");
        const std::string publish = DialogOf([&] { ClickTool(ID_PUBLISH_APPLET); }, std::string("driven-publish-") + o.name);
        EXPECT_EQ(publish, "Publish Page to Web Server") << caption;
        Row("Publish (32800), tool bar", caption, "\"" + publish + "\"");
        EXPECT_EQ(ToolEnabled(ID_EDIT_TEMPLATE), o.templ) << caption;
        if (o.templ) {
            const size_t before = Opened().size();
            ClickTool(ID_EDIT_TEMPLATE);
            EXPECT_TRUE(RunLoopUntil([&] { return Opened().size() > before; }, 10000)) << caption;
            EXPECT_NE(Opened().substr(before).find("/Templates/"), std::string::npos) << Opened().substr(before);
            Row("Template (32801), tool bar", caption, "the text editor opened " + Opened().substr(before, Opened().size() - before - 1));
        } else {
            Row("Template (32801), tool bar", caption, "disabled");
        }
        ClickTool(ID_CATEGORY_HELP_BUTTON);
        ASSERT_FALSE(m_helpContexts.empty());
        EXPECT_EQ(m_helpContexts.back(), 65601u + static_cast<uint32_t>(o.category));
    }
    Row("Help (32802), tool bar", "Index, Site Map, What's New, Channels", "help contexts 65603 to 65606");

    // Tools > Database > Search on a scanned site points to Update, which scans it again into
    // the same document.
    ShowCategory(kCategoryDatabase);
    ClickMenu(ID_START_SEARCH_CMD);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "This site has been scanned already; use Update to scan it again.");
    EXPECT_FALSE(doc->Core().IsScanning());
    Row("Tools > Database > Search (142)", "Database", "box \"" + m_boxes[0] + "\"");
    m_boxes.clear();
    // An Update whose outputs folder takes no file (a file where it goes) says so at once, and
    // scans nothing.
    const std::string siteFolder = doc->Core().GetDataFolder() + "/" + doc->Core().GetSiteName();
    fs::rename(siteFolder, siteFolder + ".away");
    std::ofstream(siteFolder) << "not a folder";
    ClickMenu(ID_UPDATE_DB);
    RunLoopFor(1000);
    EXPECT_FALSE(doc->Core().IsScanning());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Cannot write the outputs into the folder " + siteFolder + ": Not a directory.\nNo scan was started.");
    Row("Tools > Database > Update (32807), outputs folder not writable", "Database", "box \"" + m_boxes[0] + "\"");
    m_boxes.clear();
    fs::remove(siteFolder);
    fs::rename(siteFolder + ".away", siteFolder);
    ClickMenu(ID_UPDATE_DB);
    WaitForScanEnd(doc);
    Row("Tools > Database > Update (32807)", "Database", "the database cleared and rescanned");
    EXPECT_EQ(view->LiveGenerators(), 9);

    // Save (the bar, Ctrl+S) keeps the temporary file where it is.
    EXPECT_FALSE(doc->Core().GetSaved());
    PressKey(wxID_SAVE, "Ctrl+S");
    EXPECT_TRUE(doc->Core().GetSaved());
    EXPECT_TRUE(fs::exists(doc->Core().GetDatabasePath()));
    Row("Save (57603), Ctrl+S (and the tool bar's Save)", "Database", "the document's file kept where it is");
    EXPECT_TRUE(ClickTool(wxID_SAVE));

    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "driven-frame-database"));

    // File > Close: the document goes without a question (its file is kept); the bar returns to
    // no document.
    ClickMenu(wxID_CLOSE);
    ASSERT_TRUE(RunLoopUntil([&] { return Docs()->GetDocumentsVector().empty(); }, 20000));
    Row("File > Close", "Database", "the document window closed");
    // The address bar stays on the bar with its width, and holds no address of the closed site.
    RunLoopFor(500);
    CAddressComboBox* combo = Frame()->AddressBar().GetComboBox();
    EXPECT_EQ(combo->GetValue().utf8_string(), "");
    EXPECT_TRUE(combo->IsShownOnScreen());
    EXPECT_GE(combo->GetSize().GetWidth(), CAddressBar::kMinComboWidth);
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "driven-after-close"));
    EXPECT_EQ(Enabling([&](int id) { return ToolEnabled(id); }), "EE----------");
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

}  // namespace
}  // namespace pernoly

namespace pernoly {
namespace {

// The same program on a desktop with a window manager: the frame with a document, its address
// bar at two widths, its status bar and every editor, as a person sees them.
TEST_F(DrivenProgramTest, UnderAWindowManagerTheBarsAndEditorsAreWhole) {
    m_tableName = "driven-window-manager.txt";
    auto manager = std::make_unique<test::CWindowManager>();
    ASSERT_TRUE(manager->Started()) << "openbox did not take the display";
    const std::string url = SiteUrl();
    ASSERT_TRUE(StartProgram());
    RunLoopFor(1000);
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "wm-no-document"));
    CTavrellDocWx* doc = ScanFromFileNew(url);
    ASSERT_NE(doc, nullptr);
    ShowCategory(kCategoryDatabase);

    wxToolBar* bar = Frame()->ToolBar();
    CAddressComboBox* combo = Frame()->AddressBar().GetComboBox();
    auto addressShot = [&](const std::string& name) {
        const wxRect barRect = bar->GetScreenRect();
        const wxRect comboRect = combo->GetScreenRect();
        const int left = std::max(barRect.x, comboRect.x - 80);
        test::ExpectNotBlank(test::SaveScreenRect(wxRect(left, barRect.y, barRect.GetRight() - left + 1, barRect.height), name));
    };
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "wm-frame-document"));
    addressShot("wm-address-bar");
    const int wide = combo->GetSize().GetWidth();
    // The combo box ends before the Open HTML tool, whose label needs its own width.
    EXPECT_LT(combo->GetRect().GetRight() + bar->GetTextExtent("Open HTML").GetWidth(), bar->GetClientSize().GetWidth());

    // The combo box is on the bar, not in its overflow, where a box has no entry.
    auto onTheBar = [&] {
        GtkWidget* widget = static_cast<GtkWidget*>(combo->GetHandle());
        bool shown = gtk_widget_get_mapped(widget);
        for (GtkWidget* w = widget; w; w = gtk_widget_get_parent(w)) shown = shown && gtk_widget_get_child_visible(w);
        return shown && combo->GetSize().GetWidth() >= CAddressBar::kMinComboWidth;
    };
    EXPECT_TRUE(onTheBar());
    // A narrower frame narrows the combo box; widening it again gives the width back.
    const int width = Frame()->GetSize().GetWidth(), height = Frame()->GetSize().GetHeight();
    Frame()->SetSize(width - 30, height);
    ASSERT_TRUE(RunLoopUntil([&] { return combo->GetSize().GetWidth() < wide; }, 10000)) << combo->GetSize().GetWidth();
    Frame()->SetSize(width, height);
    EXPECT_TRUE(RunLoopUntil([&] { return combo->GetSize().GetWidth() == wide; }, 10000)) << combo->GetSize().GetWidth();
    // Where the labelled tools leave it no room, the tools show their icons only; the frame gets
    // no narrower than that bar, so the box stays on it down to the narrowest frame.
    for (int narrow : {1000, 700, 300}) {
        Frame()->SetSize(narrow, height);
        EXPECT_TRUE(RunLoopUntil(onTheBar, 10000)) << "frame " << Frame()->GetSize().GetWidth();
        EXPECT_GE(Frame()->GetSize().GetWidth(), std::min(narrow, Frame()->AddressBar().IconsOnlyWidth()));
    }
    RunLoopFor(500);
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "wm-frame-narrowest"));
    addressShot("wm-address-bar-narrow");
    Frame()->SetSize(width, height);
    EXPECT_TRUE(RunLoopUntil([&] { return combo->GetSize().GetWidth() == wide; }, 10000)) << combo->GetSize().GetWidth();

    // The status bar's panes are readable: at least a line of text high.
    wxStatusBar* status = Frame()->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_GE(status->GetSize().GetHeight(), status->GetCharHeight() + 4);
    Frame()->SetStatusText("Pernoly status line", 0);
    test::ExpectNotBlank(test::SaveScreenRect(status->GetScreenRect(), "wm-status-bar"));

    const struct {
        int category;
        const char* name;
    } editors[] = {{kCategoryIndex, "index"},
                   {kCategorySiteMap, "sitemap"},
                   {kCategoryWhatsNew, "whatsnew"},
                   {kCategoryChannels, "channel"}};
    for (const auto& e : editors) {
        ShowCategory(e.category);
        EXPECT_FALSE(DialogOf([&] { ClickTool(ID_EDIT_APPLET); }, std::string("wm-edit-") + e.name).empty()) << e.name;
        EXPECT_FALSE(DialogOf([&] { ClickTool(ID_PUBLISH_APPLET); }, std::string("wm-publish-") + e.name).empty()) << e.name;
    }

    // The window manager goes first: closing a document window under it loses the display.
    manager.reset();
}

}  // namespace
}  // namespace pernoly

namespace pernoly {
namespace {

using test::CModalDriver;

wxPoint CentreOf(const wxRect& rect) { return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2); }

// The pointer moved to the point and clicked there, through the X server.
void ClickAt(const wxPoint& point) {
    wxUIActionSimulator mouse;
    mouse.MouseMove(point);
    RunLoopFor(150);
    mouse.MouseClick();
    RunLoopFor(250);
}

// A key typed on the X server's keyboard: it goes to the window that has the focus.
void KeyIn(int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator().Char(key, modifiers);
    RunLoopFor(250);
}

// The publish dialog's location box.
wxTextCtrl* PublishLocation(wxDialog& dialog) { return test::Ctrl<wxTextCtrl>(dialog, IDC_PUBLISH_LOCATION); }

// Types into the location box with the keyboard, over what it held.
void TypePublishLocation(wxDialog& dialog, const std::string& text) {
    ClickAt(CentreOf(PublishLocation(dialog)->GetScreenRect()));
    KeyIn('A', wxMOD_CONTROL);
    wxUIActionSimulator().Text(text.c_str());
    RunLoopFor(300);
    EXPECT_EQ(PublishLocation(dialog)->GetValue().utf8_string(), text);
}

// A click on the dialog's OK button, through the X server.
void PressOk(wxDialog& dialog) { ClickAt(CentreOf(dialog.FindWindow(wxID_OK)->GetScreenRect())); }

CTreeEditDlg& Editor(wxDialog& dialog) { return dynamic_cast<CTreeEditDlg&>(dialog); }

// The first node's title as the editor's tree shows it.
std::string FirstTitle(CTreeEditDlg& editor) {
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = editor.Tree()->GetFirstChild(editor.Tree()->GetRootItem(), cookie);
    return first.IsOk() ? editor.Tree()->GetItemText(first).utf8_string() : std::string();
}

// Renames the first node as a person does: selected in the tree, Ctrl+E, the title typed over in
// the node's dialog, OK.
void RenameFirstNode(CTreeEditDlg& editor, const std::string& title) {
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = editor.Tree()->GetFirstChild(editor.Tree()->GetRootItem(), cookie);
    ASSERT_TRUE(first.IsOk());
    ClickAt(CentreOf(editor.Tree()->GetScreenRect()));
    editor.Tree()->SelectItem(first);
    CModalDriver node(CModalDriver::Named(IDD_TREE_NODE), {[&](wxDialog& dialog) {
                                                              test::Type(&dialog, IDC_NODE_TITLE, title);
                                                              test::Press(&dialog, wxID_OK);
                                                          }});
    KeyIn('E', wxMOD_CONTROL);
    EXPECT_TRUE(RunLoopUntil([&] { return node.Done() && !wxWindow::FindWindowByName(IDD_TREE_NODE); }, 10000));
    RunLoopFor(200);
    EXPECT_EQ(FirstTitle(editor), title);
}

TEST_F(DrivenProgramTest, TheSiteMapEditorKeepsItsEditsUntilTheUserLetsThemGo) {
    m_tableName = "driven-sitemap-editor.txt";
    ASSERT_NE(ScannedUnderWindowManager(kCategorySiteMap), nullptr);
    // Each round: the editor opened with the tool bar's Edit, driven, and gone at the end.
    auto round = [&](std::vector<CModalDriver::Step> steps) {
        steps.push_back([](wxDialog& d) { ADD_FAILURE() << "the editor stayed open"; d.EndModal(wxID_CANCEL); });
        CModalDriver editor(CModalDriver::Named(IDD_SITEMAP_EDIT), std::move(steps));
        ClickTool(ID_EDIT_APPLET);
        RunLoopFor(300);
        EXPECT_EQ(wxWindow::FindWindowByName(IDD_SITEMAP_EDIT), nullptr);
    };
    auto stillOpen = [](wxDialog& d) {
        RunLoopFor(300);
        EXPECT_TRUE(d.IsShown() && d.IsModal());
    };

    // A rename, then the palette: beside the editor, clear of its buttons; its own close button
    // and Escape in it close the palette only, without a question; shown again, it is where it
    // was.
    std::string original;
    wxRect firstPalette, firstEditor;
    round({[&](wxDialog& d) {
               original = FirstTitle(Editor(d));
               RenameFirstNode(Editor(d), "Renamed by hand");
           },
           [&](wxDialog& d) { ClickAt(CentreOf(d.FindWindow(CTreeEditDlg::kSource)->GetScreenRect())); },
           [&](wxDialog& d) {
               CTreeEditDlg& e = Editor(d);
               ASSERT_TRUE(RunLoopUntil([&] { return e.Palette() && e.Palette()->IsShown(); }, 10000));
               RunLoopFor(1000);
               // Where the window is on the screen (the window manager has the last word).
               const wxRect palette = ScreenRectOf(e.Palette()->GetHandle());
               firstPalette = palette;
               firstEditor = d.GetScreenRect();
               test::ExpectNotBlank(test::SaveScreenRect(d.GetScreenRect().Union(palette).Inflate(20), "driven-sitemap-palette-beside-editor"));
               EXPECT_FALSE(palette.Intersects(d.GetScreenRect())) << "palette " << palette.x << "," << palette.width
                                                                   << " editor " << d.GetScreenRect().x << "," << d.GetScreenRect().width;
               for (int id : {wxID_OK, wxID_CANCEL})
                   EXPECT_FALSE(palette.Intersects(d.FindWindow(id)->GetScreenRect())) << id;
               // The close button drawn in the palette's own caption, at its right end.
               ClickAt(wxPoint(palette.GetRight() - 9, palette.GetTop() + 10));
               EXPECT_TRUE(RunLoopUntil([&] { return !e.Palette()->IsShown(); }, 5000)) << "the close button did nothing";
               EXPECT_FALSE(e.Tree()->IsPaletteOpen());
               stillOpen(d);
           },
           [&](wxDialog& d) {
               CTreeEditDlg& e = Editor(d);
               ClickAt(CentreOf(d.FindWindow(CTreeEditDlg::kSource)->GetScreenRect()));
               ASSERT_TRUE(RunLoopUntil([&] { return e.Palette()->IsShown(); }, 5000));
               RunLoopFor(500);
               ClickAt(CentreOf(e.Palette()->GetSheet()->GetActivePage()->Tree()->GetScreenRect()));
               KeyIn(WXK_ESCAPE);
               EXPECT_TRUE(RunLoopUntil([&] { return !e.Palette()->IsShown(); }, 5000)) << "Escape left the palette";
               stillOpen(d);
               EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
               EXPECT_EQ(FirstTitle(e), "Renamed by hand");
           },
           // Shown again after Escape, with the editor dragged aside by its caption meanwhile:
           // beside the editor as the first time, not where it was, nor in the screen's corner
           // over the main window's bars.
           [&](wxDialog& d) {
               CTreeEditDlg& e = Editor(d);
               const wxRect client = ScreenRectOf(d.GetHandle());
               const wxPoint caption(client.x + 100, client.y - 8);
               wxUIActionSimulator mouse;
               mouse.MouseMove(caption);
               RunLoopFor(200);
               mouse.MouseDown();
               RunLoopFor(200);
               for (int step = 1; step <= 10; ++step) {
                   mouse.MouseMove(caption + wxPoint(-15 * step, 6 * step));
                   RunLoopFor(50);
               }
               mouse.MouseUp();
               RunLoopFor(800);
               const wxPoint moved = d.GetScreenRect().GetPosition() - firstEditor.GetPosition();
               EXPECT_EQ(moved, wxPoint(-150, 60)) << "the drag did not move the editor";
               ClickAt(CentreOf(d.FindWindow(CTreeEditDlg::kSource)->GetScreenRect()));
               ASSERT_TRUE(RunLoopUntil([&] { return e.Palette()->IsShown(); }, 5000));
               RunLoopFor(1000);
               const wxRect palette = ScreenRectOf(e.Palette()->GetHandle());
               test::ExpectNotBlank(test::SaveScreenRect(d.GetScreenRect().Union(palette).Inflate(20),
                                                         "driven-sitemap-palette-shown-again"));
               EXPECT_EQ(palette.GetPosition() - d.GetScreenRect().GetPosition(),
                         firstPalette.GetPosition() - firstEditor.GetPosition())
                   << "palette at " << palette.x << "," << palette.y << ", first at " << firstPalette.x << ","
                   << firstPalette.y;
               EXPECT_FALSE(palette.Intersects(d.GetScreenRect()));
               EXPECT_FALSE(palette.Intersects(Frame()->ToolBar()->GetScreenRect())) << "over the tool bar";
               ClickAt(CentreOf(e.Palette()->GetSheet()->GetActivePage()->Tree()->GetScreenRect()));
               KeyIn(WXK_ESCAPE);
               EXPECT_TRUE(RunLoopUntil([&] { return !e.Palette()->IsShown(); }, 5000))
                   << "Escape left the palette";
               stillOpen(d);
           },
           // Escape in the editor with the rename unsaved: asked; Cancel stays, No drops it.
           [&](wxDialog& d) {
               ClickAt(CentreOf(Editor(d).Tree()->GetScreenRect()));
               m_answers = {IDCANCEL};
               KeyIn(WXK_ESCAPE);
               stillOpen(d);
               ASSERT_EQ(m_boxes, std::vector<std::string>{CTreeEditDlg::kSaveQuestion});
               EXPECT_EQ(FirstTitle(Editor(d)), "Renamed by hand");
           },
           [&](wxDialog&) {
               m_answers = {IDNO};
               KeyIn(WXK_ESCAPE);
           }});
    EXPECT_EQ(m_boxes.size(), 2u);
    m_boxes.clear();
    Row("Site Map > Edit: rename, Source..., the palette's close button, Escape in the palette, Source... again",
        "Site Map", "the palette beside the editor each time it shows, closed alone each time; the editor open, the rename in it");
    Row("Site Map > Edit: Escape with the rename unsaved", "Site Map",
        "asked \"" + std::string(CTreeEditDlg::kSaveQuestion) + "\"; Cancel stayed, No closed without saving");

    // The rename was dropped; a new one left by the Cancel button and Yes is saved.
    round({[&](wxDialog& d) {
               EXPECT_EQ(FirstTitle(Editor(d)), original);
               RenameFirstNode(Editor(d), "Saved on the way out");
           },
           [&](wxDialog& d) {
               m_answers = {IDYES};
               ClickAt(CentreOf(d.FindWindow(wxID_CANCEL)->GetScreenRect()));
           }});
    EXPECT_EQ(m_boxes.size(), 1u);
    m_boxes.clear();
    Row("Site Map > Edit: rename, the Cancel button", "Site Map", "asked; Yes saved the site map");
    // Kept; one more rename left by the close box and No is dropped; with nothing changed,
    // Escape closes without a question.
    round({[&](wxDialog& d) {
               EXPECT_EQ(FirstTitle(Editor(d)), "Saved on the way out");
               RenameFirstNode(Editor(d), "Never saved");
           },
           [&](wxDialog& d) {
               m_answers = {IDNO};
               d.Close();
           }});
    round({[&](wxDialog& d) {
               EXPECT_EQ(FirstTitle(Editor(d)), "Saved on the way out");
               ClickAt(CentreOf(Editor(d).Tree()->GetScreenRect()));
               KeyIn(WXK_ESCAPE);
           }});
    EXPECT_EQ(m_boxes.size(), 1u);
    Row("Site Map > Edit: rename, the close box; then Escape with nothing changed", "Site Map",
        "asked, No dropped the rename; then closed without a question");
}

// The message box on screen, if any.
wxGenericMessageDialog* ShownBox() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* box = dynamic_cast<wxGenericMessageDialog*>(window); box && box->IsShown()) return box;
    return nullptr;
}

// True where the window manager has the window focused and on top of every other window.
bool FocusedOnTop(wxWindow* window) {
    GdkScreen* screen = gdk_screen_get_default();
    GdkWindow* own = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GdkWindow* active = gdk_screen_get_active_window(screen);
    GList* stack = gdk_screen_get_window_stack(screen);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GList* top = g_list_last(stack);
    const bool onTop = own && active == own && top && top->data == own;
    g_list_free_full(stack, g_object_unref);
    if (active) g_object_unref(active);
    return onTop;
}

// The program's own boxes shown on screen from here on, each one recorded in seen, photographed
// over the main window and answered with a click on its OK, which only the box on top takes.
// A box that is not the focused top window fails the test and is ended as its OK would end it.
void AnswerBoxesOnScreen(wxTimer& timer, int& shots, const std::string& shot,
                         std::vector<std::string>& seen) {
    SetMessageBoxHandler([&seen](const std::string& text, const std::string& caption, unsigned flags) {
        seen.push_back(text);
        return ShowDesktopMessageBox(text, caption, flags);
    });
    timer.Bind(wxEVT_TIMER, [&timer, &shots, shot](wxTimerEvent&) {
        wxGenericMessageDialog* box = ShownBox();
        if (!box || !box->IsShown()) return;
        timer.Stop();
        RunLoopFor(500);
        wxWindow* frame = wxTheApp->GetTopWindow();
        test::ExpectNotBlank(test::SaveScreenRect(
            frame ? frame->GetScreenRect().Union(box->GetScreenRect()) : box->GetScreenRect(), shot));
        ++shots;
        const bool onTop = FocusedOnTop(box);
        EXPECT_TRUE(onTop) << "the box opened behind another window";
        wxWindow* ok = box->FindWindow(wxID_OK);
        if (onTop && ok) {
            ClickAt(CentreOf(ok->GetScreenRect()));
            EXPECT_NE(ShownBox(), box) << "the box did not take the click on its OK";
        }
        if (ShownBox() == box) box->EndModal(wxID_OK);
    });
    timer.Start(100);
}

// Publishing from the tool bar as a person does it, with the program's own message boxes on
// screen: the output onto itself, into a folder that is not there, into one that refuses every
// writer (sysfs: root too), each refused with its cause and the dialog kept with what was typed;
// a path typed, the scheme switched to ftp:// and back, then published, the status bar saying
// what went where.
TEST_F(DrivenProgramTest, PublishingSaysWhatItDidAndKeepsWhatWasTyped) {
    m_tableName = "driven-publish.txt";
    ASSERT_NE(ScannedUnderWindowManager(kCategoryIndex), nullptr);
    SetMessageBoxHandler([this](const std::string& text, const std::string& caption, unsigned flags) {
        m_boxes.push_back(text);
        return ShowDesktopMessageBox(text, caption, flags);
    });
    // Each box: photographed over the publish dialog, then closed with Return.
    int shots = 0;
    const char* const names[] = {"driven-publish-onto-itself", "driven-publish-missing-folder",
                                 "driven-publish-refused-folder", "driven-publish-onto-the-document",
                                 "driven-publish-refused-then-cancelled"};
    wxTimer boxes;
    boxes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxGenericMessageDialog* box = ShownBox();
        auto* publish = wxDynamicCast(wxWindow::FindWindowByName(IDD_PUBLISH), wxDialog);
        if (!box || !publish || !box->IsActive()) return;
        boxes.Stop();
        RunLoopFor(500);
        test::ExpectNotBlank(test::SaveScreenRect(
            publish->GetScreenRect().Union(box->GetScreenRect()).Inflate(10), names[std::min(shots, 4)]));
        ++shots;
        KeyIn(WXK_RETURN);
        boxes.Start(100);
    });
    boxes.Start(100);

    const std::string out = m_work.File("site-out");
    fs::create_directories(out);
    std::string source;
    time_t sourceTime = 0;
    // Picks a scheme from the drop-down with the mouse and the arrow keys.
    auto scheme = [&](wxDialog& d, int key, int expected) {
        auto* choice = test::Ctrl<wxChoice>(d, IDC_PUBLISH_MODE);
        ClickAt(CentreOf(choice->GetScreenRect()));
        RunLoopFor(300);
        KeyIn(key);
        KeyIn(WXK_RETURN);
        EXPECT_TRUE(RunLoopUntil([&] { return choice->GetSelection() == expected; }, 5000)) << choice->GetSelection();
    };
    auto boxAnswered = [&](size_t count) {
        EXPECT_TRUE(RunLoopUntil([&] { return m_boxes.size() == count && !ShownBox(); }, 10000)) << m_boxes.size();
    };
    auto stillOpen = [](wxDialog& d) { EXPECT_TRUE(d.IsShown() && d.IsModal()); };
    const std::string typed = out + "/index.htm";
    CModalDriver dialog(
        CModalDriver::Named(IDD_PUBLISH),
        {// The box offers the output's name in the home folder, not the output itself, which OK
         // refuses before anything is copied.
         [&](wxDialog& d) {
             source = LocalPublishFile(EOutputKind::HtmIndex, *View()->Generator(EOutputKind::HtmIndex));
             ASSERT_TRUE(fs::exists(source)) << source;
             EXPECT_EQ(PublishLocation(d)->GetValue().utf8_string(),
                       std::string(getenv("HOME")) + "/" + fs::path(source).filename().string());
             test::ExpectNotBlank(test::SaveScreenRect(d.GetScreenRect(), "driven-publish-first-offer"));
             sourceTime = fs::last_write_time(source).time_since_epoch().count();
             TypePublishLocation(d, source);
             PressOk(d);
             boxAnswered(1);
             ASSERT_EQ(m_boxes.size(), 1u);
             EXPECT_EQ(m_boxes[0], "Pernoly can not publish " + source + " onto itself. Choose another file.");
             EXPECT_EQ(fs::last_write_time(source).time_since_epoch().count(), sourceTime);
             stillOpen(d);
             EXPECT_EQ(PublishLocation(d)->GetValue().utf8_string(), source);
         },
         // A folder that is not there, then one that refuses every writer.
         [&](wxDialog& d) {
             TypePublishLocation(d, out + "/missing/index.htm");
             PressOk(d);
             boxAnswered(2);
             EXPECT_EQ(m_boxes.back(), "Pernoly could not publish " + source + " to " + out +
                                           "/missing/index.htm.\nThe folder " + out + "/missing does not exist.");
             stillOpen(d);
             EXPECT_EQ(PublishLocation(d)->GetValue().utf8_string(), out + "/missing/index.htm");
             test::ExpectNotBlank(test::SaveScreenRect(d.GetScreenRect(), "driven-publish-kept-after-failure"));
         },
         [&](wxDialog& d) {
             TypePublishLocation(d, "/sys/pernoly-index.htm");
             PressOk(d);
             boxAnswered(3);
             const std::string& text = m_boxes.back();
             EXPECT_EQ(text.rfind("Pernoly could not publish " + source + " to /sys/pernoly-index.htm.\n", 0), 0u) << text;
             EXPECT_TRUE(text.find("Permission denied") != std::string::npos ||
                         text.find("Read-only file system") != std::string::npos)
                 << text;
             stillOpen(d);
             EXPECT_EQ(PublishLocation(d)->GetValue().utf8_string(), "/sys/pernoly-index.htm");
         },
         // The site's own document, by a path with ".." in it: refused, the document left whole.
         [&](wxDialog& d) {
             auto* doc = dynamic_cast<CTavrellDocWx*>(View()->GetDocument());
             ASSERT_NE(doc, nullptr);
             const std::string document = doc->Core().GetDatabasePath();
             const fs::path path(document);
             const std::string typed = (path.parent_path() / ".." / path.parent_path().filename() / path.filename()).string();
             struct stat before {
             }, after{};
             ASSERT_EQ(stat(document.c_str(), &before), 0);
             TypePublishLocation(d, typed);
             PressOk(d);
             boxAnswered(4);
             EXPECT_EQ(m_boxes.back(), "Pernoly can not publish " + source + " to " + typed + ": it is the site's document " +
                                           document + ". Choose another file.");
             stillOpen(d);
             ASSERT_EQ(stat(document.c_str(), &after), 0);
             EXPECT_EQ(after.st_ino, before.st_ino) << "the document was replaced";
             EXPECT_TRUE(MayBeSiteDocument(document));
         },
         // The typed path survives ftp:// and back.
         [&](wxDialog& d) {
             TypePublishLocation(d, typed);
             scheme(d, WXK_DOWN, 1);
             scheme(d, WXK_UP, 0);
             EXPECT_EQ(PublishLocation(d)->GetValue().utf8_string(), typed);
             PressOk(d);
         }});
    ClickTool(ID_PUBLISH_APPLET);
    boxes.Stop();
    EXPECT_TRUE(dialog.Done());
    EXPECT_EQ(wxWindow::FindWindowByName(IDD_PUBLISH), nullptr) << "the dialog stayed open";
    EXPECT_EQ(m_boxes.size(), 4u);
    EXPECT_EQ(shots, 4);
    Row("Publish, the output onto itself", "Index", "refused: \"" + m_boxes.front() + "\"; the dialog kept open");
    Row("Publish into a folder that is not there, into /sys", "Index", "each refused with its cause; the dialog kept the typed path");
    Row("Publish onto the site's document", "Index", "refused with the reason; the document the same file, still a site document");

    // Published: the pages are there and the status bar says what went where.
    EXPECT_TRUE(fs::exists(typed));
    CAppletFiles* index = View()->Generator(EOutputKind::HtmIndex);
    ASSERT_NE(index, nullptr);
    const int files = index->GetPublishedCount();
    EXPECT_GT(files, 1) << "the letter pages and the images";
    const std::string status = Frame()->GetStatusBar()->GetStatusText(0).utf8_string();
    EXPECT_EQ(status, "Published " + source + " to " + typed + ": " + std::to_string(files) + " files.");
    size_t there = 0;
    for (const auto& entry : fs::directory_iterator(out)) there += entry.is_regular_file();
    EXPECT_EQ(there, static_cast<size_t>(files));
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetStatusBar()->GetScreenRect(), "driven-publish-status-bar"));
    Row("Publish after file:/// > ftp:// > file:///", "Index", "the typed path kept and published; status bar \"" + status + "\"");

    // A target refused and then cancelled is not kept: the next dialog offers the one published to.
    std::vector<std::string> offered;
    auto cancel = [](wxDialog& d) { ClickAt(CentreOf(d.FindWindow(wxID_CANCEL)->GetScreenRect())); };
    CModalDriver refused(CModalDriver::Named(IDD_PUBLISH), {[&](wxDialog& d) {
                             offered.push_back(PublishLocation(d)->GetValue().utf8_string());
                             TypePublishLocation(d, source);
                             PressOk(d);
                             boxAnswered(5);
                             stillOpen(d);
                             cancel(d);
                         }});
    boxes.Start(100);
    ClickTool(ID_PUBLISH_APPLET);
    boxes.Stop();
    EXPECT_TRUE(refused.Done());
    CModalDriver again(CModalDriver::Named(IDD_PUBLISH), {[&](wxDialog& d) {
                           offered.push_back(PublishLocation(d)->GetValue().utf8_string());
                           test::ExpectNotBlank(
                               test::SaveScreenRect(d.GetScreenRect(), "driven-publish-offer-after-cancel"));
                           cancel(d);
                       }});
    ClickTool(ID_PUBLISH_APPLET);
    EXPECT_TRUE(again.Done());
    EXPECT_EQ(offered, (std::vector<std::string>{typed, typed}));
    EXPECT_EQ(m_boxes.size(), 5u);
    Row("Publish refused, then Cancel", "Index",
        "the next dialog offers " + typed + ", the target last published to");
    SetMessageBoxHandler(nullptr);
    InstallFakeBoxes();
}

// The site map published as a person does it, on a document the scan tool made in a Data
// folder of its own: the tree edited (a folder moved down), then a publish into sysfs, which
// takes no file, and one into a folder. Every file of the Data folder keeps its bytes, the
// program's folder gets nothing, no staging folder outlives a publish, the failure names the
// page and the target, and the view still shows the site map.
TEST_F(DrivenProgramTest, PublishingTheSiteMapLeavesTheDataFolderAsItWas) {
    m_tableName = "driven-publish-sitemap.txt";
    m_manager = std::make_unique<test::CWindowManager>();
    ASSERT_TRUE(m_manager->Started()) << "openbox did not take the display";
    m_siteUrl = SiteUrl();
    const std::string data = m_work.File("d");
    const test::ProcessResult scan =
        test::RunProcess({PERNOLY_SCAN_SITE, "--quiet", "--data", data, m_siteUrl}, 600, true);
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    const std::string site = data + "/127_0_0_1";
    const std::string top = site + "/127_0_0_1_TreeHtm.htm";
    ASSERT_TRUE(fs::exists(top));
    // The document and its journal are the database's, which keeps the publish targets.
    auto dataFiles = [&] {
        auto files = test::FolderContents(data);
        std::erase_if(files, [](const auto& file) { return file.first.rfind("127_0_0_1.qdb", 0) == 0; });
        return files;
    };
    ASSERT_TRUE(StartProgram({data + "/127_0_0_1.qdb"}));
    ASSERT_TRUE(RunLoopUntil([&] { return View() != nullptr; }, 30000)) << "the document did not open";
    ShowCategory(kCategorySiteMap);
    ASSERT_EQ(View()->SiteMapTab(), 0) << "the HTML site map's tab";

    // Site Map > Edit: the first folder moved down with Ctrl+D, OK.
    CModalDriver editor(CModalDriver::Named(IDD_SITEMAP_EDIT),
                        {[&](wxDialog& d) {
                             wxTreeCtrl* tree = Editor(d).Tree();
                             // The first folder, depth first, that has a node after it.
                             std::function<wxTreeItemId(wxTreeItemId)> find = [&](wxTreeItemId parent) {
                                 wxTreeItemIdValue cookie;
                                 for (wxTreeItemId item = tree->GetFirstChild(parent, cookie); item.IsOk();
                                      item = tree->GetNextChild(parent, cookie)) {
                                     if (tree->ItemHasChildren(item) && tree->GetNextSibling(item).IsOk())
                                         return item;
                                     if (const wxTreeItemId inner = find(item); inner.IsOk()) return inner;
                                 }
                                 return wxTreeItemId();
                             };
                             const wxTreeItemId folder = find(tree->GetRootItem());
                             ASSERT_TRUE(folder.IsOk()) << "no folder with a node after it in the site map";
                             ClickAt(CentreOf(tree->GetScreenRect()));
                             tree->SelectItem(folder);
                             KeyIn('D', wxMOD_CONTROL);
                             EXPECT_TRUE(Editor(d).IsModified());
                         },
                         [&](wxDialog& d) { ClickAt(CentreOf(d.FindWindow(wxID_OK)->GetScreenRect())); }});
    ClickTool(ID_EDIT_APPLET);
    EXPECT_TRUE(editor.Done());
    EXPECT_TRUE(RunLoopUntil([] { return !wxWindow::FindWindowByName(IDD_SITEMAP_EDIT); }, 10000));
    RunLoopFor(500);
    Row("Site Map > Edit: Ctrl+D on a folder, OK", "Site Map", "the site map regenerated in the Data folder");

    const auto before = dataFiles();
    ASSERT_EQ(before.count("127_0_0_1/127_0_0_1_TreeHtm.htm"), 1u);
    const auto program = test::FolderContents(m_program->Path());
    // The program's temporary folder from here on, where a publish makes its staging folder.
    test::StagingRoot staging;
    auto stagingLeft = [&] {
        std::vector<std::string> left;
        for (const std::string& path : staging.Leftovers())
            if (path.find("pernoly-publish-") != std::string::npos) left.push_back(path);
        return left;
    };

    const std::string out = m_work.File("site-out");
    fs::create_directories(out);
    CModalDriver publish(CModalDriver::Named(IDD_PUBLISH),
                         {[&](wxDialog& d) {
                              // Offered: the output's name in the home folder.
                              EXPECT_EQ(
                                  PublishLocation(d)->GetValue().utf8_string(),
                                  std::string(getenv("HOME")) + "/" + fs::path(top).filename().string());
                              TypePublishLocation(d, "/sys/pernoly-sitemap.htm");
                              PressOk(d);
                              EXPECT_TRUE(RunLoopUntil([&] { return m_boxes.size() == 1; }, 10000));
                              EXPECT_TRUE(d.IsShown() && d.IsModal()) << "the dialog closed on a failure";
                              EXPECT_EQ(dataFiles(), before) << "the failed publish changed the Data folder";
                              EXPECT_EQ(stagingLeft(), std::vector<std::string>{});
                          },
                          [&](wxDialog& d) {
                              TypePublishLocation(d, out + "/sitemap.htm");
                              PressOk(d);
                          }});
    ClickTool(ID_PUBLISH_APPLET);
    EXPECT_TRUE(publish.Done());
    EXPECT_TRUE(RunLoopUntil([] { return !wxWindow::FindWindowByName(IDD_PUBLISH); }, 10000))
        << "the dialog stayed open";
    ASSERT_EQ(m_boxes.size(), 1u);
    const std::string& failure = m_boxes[0];
    EXPECT_EQ(failure.rfind("Pernoly could not publish " + top + " to /sys/pernoly-sitemap.htm.\n", 0), 0u)
        << failure;
    EXPECT_NE(failure.find("pernoly-sitemap.htm could not be copied to /sys/pernoly-sitemap.htm: "),
              std::string::npos)
        << failure;
    EXPECT_EQ(failure.find(staging.Path()), std::string::npos) << failure;
    EXPECT_EQ(failure.find(m_program->Path()), std::string::npos) << failure;
    Row("Publish the HTML site map into /sys", "Site Map", "refused: \"" + failure + "\"");

    // The published pages are there, the site map's own are as they were.
    EXPECT_TRUE(fs::exists(out + "/sitemap.htm"));
    size_t pages = 0;
    for (const auto& entry : fs::directory_iterator(out)) pages += entry.path().extension() == ".htm";
    EXPECT_GT(pages, 1u) << "the folder pages";
    EXPECT_EQ(dataFiles(), before);
    EXPECT_EQ(test::FolderContents(m_program->Path()), program) << "a publish wrote beside the program";
    EXPECT_EQ(stagingLeft(), std::vector<std::string>{});
    const std::string status = Frame()->GetStatusBar()->GetStatusText(0).utf8_string();
    EXPECT_EQ(status.rfind("Published " + top + " to " + out + "/sitemap.htm: ", 0), 0u) << status;
    Row("Publish the HTML site map into a folder", "Site Map", "published; status bar \"" + status + "\"");

    // The view still finds its page.
    const int loads = View()->LoadedCount();
    ClickTool(ID_REFRESH_BROWSER);
    EXPECT_TRUE(RunLoopUntil([&] { return View()->LoadedCount() > loads; }, 30000));
    RunLoopFor(500);
    const std::string shown = View()->LoadedUrl();
    EXPECT_EQ(shown, "file://" + top);
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "driven-publish-sitemap-view-after"));
    EXPECT_EQ(dataFiles(), before);
    Row("Refresh after the publishes", "Site Map", "shows " + shown);
}

// Template on a desktop without any text editor: the file opens with the desktop's default
// application for it, and no box.
TEST_F(DrivenProgramTest, TemplateWithoutATextEditorOpensTheFileWithTheDesktop) {
    m_tableName = "driven-template.txt";
    // No application for text files anywhere: the test's own entries go, and the system's
    // data folders are replaced by one that holds their file types only (images need them).
    const std::string apps = std::string(std::getenv("XDG_DATA_HOME")) + "/applications";
    fs::remove(apps + "/pernoly-test-editor.desktop");
    fs::remove(apps + "/mimeapps.list");
    const std::string none = m_work.File("no-applications");
    fs::create_directories(none);
    fs::create_directory_symlink("/usr/share/mime", none + "/mime");
    setenv("XDG_DATA_DIRS", none.c_str(), 1);
    ASSERT_EQ(DefaultTextEditor(), "");
    const std::string url = SiteUrl();
    ASSERT_TRUE(StartProgram());
    CTavrellDocWx* doc = ScanFromFileNew(url);
    ASSERT_NE(doc, nullptr);
    ShowCategory(kCategoryIndex);
    const size_t before = Opened().size();
    ClickTool(ID_EDIT_TEMPLATE);
    EXPECT_TRUE(RunLoopUntil([&] { return Opened().size() > before; }, 10000));
    EXPECT_EQ(Opened().substr(before), CAppletFiles::ProgramFolder() + "/Templates/html_index_template.htm\n");
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    Row("Template (32801), no text editor on the desktop", "Index", "the shell opened " + Opened().substr(before));
}

}  // namespace
}  // namespace pernoly

namespace pernoly {
namespace {

// The widget that has the keyboard in the main frame, and the label of the tool bar button it
// belongs to ("" when it is no tool).
GtkWidget* KeyboardFocus(wxWindow* frame) { return gtk_window_get_focus(GTK_WINDOW(frame->GetHandle())); }
std::string FocusedToolLabel(wxWindow* frame) {
    for (GtkWidget* w = KeyboardFocus(frame); w; w = gtk_widget_get_parent(w))
        if (GTK_IS_TOOL_BUTTON(w)) {
            const char* label = gtk_tool_button_get_label(GTK_TOOL_BUTTON(w));
            return label ? label : "";
        }
    return "";
}

// A person without a mouse: Tab reaches the side bar, the arrows and Ctrl+Tab choose the
// categories, Tab and the arrows reach the tool bar's Edit and Space presses it, F5 reloads the
// page. Every key goes through the X server.
TEST_F(DrivenProgramTest, EveryCategoryAndItsEditButtonAreReachedByKeysOnly) {
    m_tableName = "driven-keys.txt";
    ASSERT_NE(ScannedUnderWindowManager(kCategoryWelcome), nullptr);
    Frame()->Raise();
    RunLoopFor(500);
    CTavrellView* view = View();
    ASSERT_NE(view, nullptr);
    CCategoryListBox* list = view->ChildFrame()->SideBar()->List();
    wxUIActionSimulator keys;
    auto press = [&](int key, int modifiers = wxMOD_NONE) {
        keys.Char(key, modifiers);
        RunLoopFor(150);
    };
    // Tab (or Shift+Tab) until the keyboard is where it is wanted; false when it never got there.
    auto tabTo = [&](const std::function<bool()>& there, int modifiers = wxMOD_NONE) {
        for (int i = 0; i < 24 && !there(); ++i) press(WXK_TAB, modifiers);
        return there();
    };
    auto inList = [&] { return wxWindow::FindFocus() == list; };
    auto waitForPage = [&](int loads) {
        EXPECT_TRUE(RunLoopUntil([&] { return view->LoadedCount() > loads && !view->Browser().Get()->IsBusy(); }, 30000));
    };

    ASSERT_TRUE(tabTo(inList)) << "Tab never reached the side bar";
    // Home and the arrows choose rows as a list box's keys do; each row shows its category.
    int loads = view->LoadedCount();
    press(WXK_HOME);
    for (int row = 0; row < list->GetCount(); ++row) {
        if (row > 0) {
            loads = view->LoadedCount();
            press(WXK_DOWN);
        }
        EXPECT_EQ(view->Category(), list->CategoryOfRow(row)) << row;
        if (view->Category() != kCategoryWelcome || row > 0) waitForPage(loads);
    }
    press(WXK_DOWN);
    EXPECT_EQ(view->Category(), list->CategoryOfRow(list->GetCount() - 1)) << "the last row stays chosen";
    Row("Tab, Home, Down", "every category", "Tab reached the side bar; Home and Down showed each category in turn");
    loads = view->LoadedCount();
    press(WXK_UP);
    waitForPage(loads);
    EXPECT_EQ(view->Category(), list->CategoryOfRow(list->GetCount() - 2));
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "keys-side-bar-focused"));

    // Each output category: Down in the side bar, Shift+Tab back to the tool bar, Home and the
    // arrows to Edit, Space; then Tab returns to the side bar.
    press(WXK_HOME);
    const struct {
        int category;
        const char* edit;
    } outputs[] = {{kCategoryIndex, "Edit Index"},
                   {kCategorySiteMap, "Edit Sitemap"},
                   {kCategoryWhatsNew, "Edit What's New"},
                   {kCategoryChannels, "Channel Edit"}};
    for (const auto& o : outputs) {
        ASSERT_TRUE(tabTo(inList)) << "Tab never came back to the side bar";
        for (int i = 0; i < kCategoryCount && view->Category() != o.category; ++i) {
            loads = view->LoadedCount();
            press(WXK_DOWN);
            waitForPage(loads);
        }
        ASSERT_EQ(view->Category(), o.category);
        ASSERT_TRUE(tabTo([&] { return !FocusedToolLabel(Frame()).empty(); }, wxMOD_SHIFT))
            << "Shift+Tab never reached the tool bar";
        // Shift+Tab lands on the bar's last tool; Home goes to its first.
        press(WXK_HOME);
        for (int i = 0; i < 20 && FocusedToolLabel(Frame()) != "Edit"; ++i) press(WXK_RIGHT);
        ASSERT_EQ(FocusedToolLabel(Frame()), "Edit");
        EXPECT_EQ(DialogOf([&] { press(WXK_SPACE); }, std::string("keys-edit-") + CategoryCaption(o.category), 30000), o.edit)
            << CategoryCaption(o.category);
        Row("Down, Shift+Tab, Home, Right, Space", CategoryCaption(o.category), std::string("\"") + o.edit + "\"");
    }

    // Ctrl+Tab and Ctrl+Shift+Tab step through the categories from wherever the keyboard is,
    // the page included, round from the last to the first.
    ASSERT_EQ(list->CategoryOfRow(list->GetCount() - 1), view->Category());
    ASSERT_TRUE(tabTo([&] { return KeyboardFocus(Frame()) && std::string(G_OBJECT_TYPE_NAME(KeyboardFocus(Frame()))) == "WebKitWebView"; }))
        << "Tab never reached the page";
    for (const auto& [modifiers, row] : std::vector<std::pair<int, int>>{{wxMOD_CONTROL, 0},
                                                                          {wxMOD_CONTROL, 1},
                                                                          {wxMOD_CONTROL | wxMOD_SHIFT, 0},
                                                                          {wxMOD_CONTROL | wxMOD_SHIFT, list->GetCount() - 1}}) {
        loads = view->LoadedCount();
        press(WXK_TAB, modifiers);
        waitForPage(loads);
        EXPECT_EQ(view->Category(), list->CategoryOfRow(row)) << row;
    }
    Row("Ctrl+Tab, Ctrl+Shift+Tab (in the page)", "next and previous category", "round from the last to the first");

    // F5 is the Refresh button: the page again.
    const std::string page = view->LoadedUrl();
    loads = view->LoadedCount();
    press(WXK_F5);
    waitForPage(loads);
    EXPECT_EQ(view->LoadedUrl(), page);
    Row("F5 (in the page)", CategoryCaption(view->Category()), "the page loaded again");

    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

}  // namespace
}  // namespace pernoly

namespace pernoly {
namespace {

// The tool bar's button with the label, and where it is on the screen.
GtkWidget* ToolButton(wxToolBar* bar, const std::string& label) {
    GtkWidget* found = nullptr;
    GList* stack = g_list_prepend(nullptr, bar->GetHandle());
    while (stack) {
        GtkWidget* w = static_cast<GtkWidget*>(stack->data);
        stack = g_list_delete_link(stack, stack);
        const char* text = GTK_IS_TOOL_BUTTON(w) ? gtk_tool_button_get_label(GTK_TOOL_BUTTON(w)) : nullptr;
        if (text && label == text) found = w;
        if (GTK_IS_CONTAINER(w)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(w));
            for (GList* c = children; c; c = c->next) stack = g_list_prepend(stack, c->data);
            g_list_free(children);
        }
    }
    return found;
}
wxPoint ScreenCentreOf(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    return wxPoint(ox + x + gtk_widget_get_allocated_width(widget) / 2, oy + y + gtk_widget_get_allocated_height(widget) / 2);
}
bool ToolTipShown() {
    bool shown = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (g_str_equal(G_OBJECT_TYPE_NAME(w->data), "GtkTooltipWindow") && gtk_widget_get_visible(GTK_WIDGET(w->data))) shown = true;
    g_list_free(windows);
    return shown;
}

// What the address box, the status bar and the tool tips show follows what is on screen now:
// the active document's site (and nothing once it is closed, in the test above), the idle text
// once the menu is closed, no tip over a dialog its button opened.
TEST_F(DrivenProgramTest, NoTextOutlivesWhatItWasAbout) {
    m_tableName = "driven-stale-text.txt";
    ASSERT_NE(ScannedUnderWindowManager(kCategoryWelcome), nullptr);
    Frame()->Raise();
    RunLoopFor(500);
    const std::string& url = m_siteUrl;
    CAddressComboBox* combo = Frame()->AddressBar().GetComboBox();
    EXPECT_EQ(combo->GetValue().utf8_string(), url);
    Row("File > New, scan", "Welcome", "the address box shows the site " + url);

    // The File menu opened and walked with the keys: each item's help while it is under the
    // cursor, the idle (empty) text once the menu is closed.
    wxStatusBar* status = Frame()->GetStatusBar();
    wxUIActionSimulator input;
    input.Char('F', wxMOD_ALT);
    RunLoopFor(500);
    bool printHelp = false;
    for (int i = 0; i < 15 && !printHelp; ++i) {
        input.Char(WXK_DOWN);
        RunLoopFor(200);
        printHelp = status->GetStatusText(0) == "Print the active document";
    }
    EXPECT_TRUE(printHelp) << "the menu's help never reached the status bar";
    input.Char(WXK_ESCAPE);
    RunLoopFor(500);
    EXPECT_EQ(status->GetStatusText(0).utf8_string(), "");
    Row("Alt+F, Down to Print, Escape", "Welcome", "\"Print the active document\" while on the item, then the idle text");

    // The pointer rests on Print until its tip shows, then clicks it: the command runs with
    // the tip gone and the bar's tips put away, so none can come back over the print dialog.
    GtkWidget* printItem = ToolButton(Frame()->ToolBar(), "Print");
    ASSERT_NE(printItem, nullptr);
    // The tool's tip is its button's.
    GtkWidget* print = gtk_bin_get_child(GTK_BIN(printItem));
    ASSERT_TRUE(gtk_widget_get_has_tooltip(print));
    input.MouseMove(ScreenCentreOf(print));
    EXPECT_TRUE(RunLoopUntil(ToolTipShown, 10000)) << "no tip over Print";
    bool tipDuringPrint = true, tipsAwayDuringPrint = false;
    SetBrowserPrintHandler([&](wxWebView&) {
        ++m_printed;
        tipDuringPrint = ToolTipShown();
        tipsAwayDuringPrint = !gtk_widget_get_has_tooltip(print);
    });
    input.MouseClick();
    ASSERT_TRUE(RunLoopUntil([&] { return m_printed == 1; }, 10000));
    EXPECT_FALSE(tipDuringPrint);
    EXPECT_TRUE(tipsAwayDuringPrint);
    EXPECT_TRUE(gtk_widget_get_has_tooltip(print)) << "the tip is back after the command";
    Row("Print, clicked under its tip", "Welcome", "the tip hidden and the bar's tips away while the print ran");
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

// The files of the folder whose text holds the word.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& word) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && test::ReadFile(entry.path()).find(word) != std::string::npos)
            files.push_back(entry.path().filename());
    return files;
}

// Publish pressed while Tools > Database > Update scans: the database holds half a scan, so the
// Publish is refused with the reason, in a box shown above the scan's progress window that takes
// the click on its OK, and the file published before stays byte-equal (it went out as the
// regenerated, half-scanned index); once the scan has ended, Publish sends the index as the Update
// left it (its new keyword), not the one of the scan before.
TEST_F(DrivenProgramTest, PublishDuringAnUpdateIsRefusedAndAfterItSendsTheUpdatesIndex) {
    m_tableName = "driven-publish-after-update.txt";
    const std::string out = m_work.File("published");
    const std::string target = out + "/index.htm";
    fs::create_directories(out);
    auto publishTo = [&](const std::string& shot) {
        CModalDriver publish(CModalDriver::Named(IDD_PUBLISH), {[&](wxDialog& d) {
                                 TypePublishLocation(d, target);
                                 test::ExpectNotBlank(test::SaveScreenRect(d.GetScreenRect(), shot));
                                 PressOk(d);
                             }});
        ClickTool(ID_PUBLISH_APPLET);
        EXPECT_TRUE(publish.Done());
        EXPECT_TRUE(RunLoopUntil([] { return !wxWindow::FindWindowByName(IDD_PUBLISH); }, 10000))
            << "the dialog stayed open";
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    };
    std::string before;
    CTavrellDocWx* doc = UpdatingUnderWindowManager([&] {
        publishTo("driven-publish-before-update");
        before = test::ReadFile(target);
    });
    ASSERT_NE(doc, nullptr);
    CHeldSite& site = m_heldSite;
    ASSERT_FALSE(before.empty());
    EXPECT_NE(before.find("alphaword"), std::string::npos);
    Row("Publish, then Tools > Database > Update", "Index",
        "published " + std::to_string(before.size()) + " bytes; the scan runs, held on one page");

    int shots = 0;
    wxTimer boxes;
    AnswerBoxesOnScreen(boxes, shots, "driven-publish-during-update", m_boxes);
    bool dialogOpened = false;
    wxTimer dialogs;
    dialogs.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (auto* d = wxDynamicCast(wxWindow::FindWindowByName(IDD_PUBLISH), wxDialog); d && d->IsModal()) {
            dialogOpened = true;
            d->EndModal(wxID_CANCEL);
        }
    });
    dialogs.Start(100);
    ClickTool(ID_PUBLISH_APPLET);
    EXPECT_TRUE(RunLoopUntil([&] { return !m_boxes.empty() && !ShownBox(); }, 20000)) << "no box came";
    boxes.Stop();
    dialogs.Stop();
    EXPECT_FALSE(dialogOpened) << "the Publish dialog opened during the scan";
    EXPECT_TRUE(doc->Core().IsScanning());
    EXPECT_EQ(m_boxes, std::vector<std::string>{StringOf(188)});
    EXPECT_EQ(shots, 1);
    EXPECT_EQ(test::ReadFile(target), before) << "the published index changed during the scan";
    Row("Publish pressed during the Update", "Index",
        "box \"" + (m_boxes.empty() ? std::string() : m_boxes.front()) + "\"; " + target + " byte-equal");
    SetMessageBoxHandler(nullptr);
    InstallFakeBoxes();
    m_boxes.clear();

    // The scan ends, then Publish sends what it wrote.
    test::WriteFile(site.release, "");
    EXPECT_TRUE(
        RunLoopUntil([&] { return !doc->Core().IsScanning() && CBusyDlgWx::Windows().empty(); }, 180000))
        << "the Update did not end";
    RunLoopFor(500);
    publishTo("driven-publish-after-update-typed");
    const std::string after = test::ReadFile(target);
    EXPECT_NE(after.find("betaword"), std::string::npos);
    EXPECT_EQ(FilesHolding(out, "alphaword"), std::vector<std::string>{});
    std::string shown;
    View()->Generator(EOutputKind::HtmIndex)->GetDefaultFileName(shown);
    EXPECT_FALSE(FilesHolding(CAppletFiles::GetDirectoryPart(shown), "betaword").empty());
    const std::string status = Frame()->GetStatusBar()->GetStatusText(0).utf8_string();
    EXPECT_EQ(status.rfind("Published " + shown + " to " + target + ": ", 0), 0u) << status;
    // The page shown is the one of before the Update until Refresh loads the new one.
    const int loads = View()->LoadedCount();
    ClickTool(ID_REFRESH_BROWSER);
    EXPECT_TRUE(RunLoopUntil([&] { return View()->LoadedCount() > loads; }, 30000));
    RunLoopFor(500);
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "driven-publish-after-update-done"));
    Row("Publish after the Update's end", "Index",
        "published the Update's index (" + std::to_string(after.size()) +
            " bytes, \"betaword\", no \"alphaword\"); status bar \"" + status + "\"");
}

// An FTP publish to a server that logs in and then never answers the request for a data
// connection: the wait window stays drawn with a Cancel, whose click ends the upload within
// seconds (the rest of the files not tried), and one box names the output, the target and the
// one reason; the Publish dialog stays open with what was typed.
TEST_F(DrivenProgramTest, CancelEndsAnFtpPublishToAServerThatStallsAfterItsLogIn) {
    m_tableName = "driven-publish-ftp-stall.txt";
    CTavrellDocWx* doc = ScannedUnderWindowManager(kCategoryIndex);
    ASSERT_NE(doc, nullptr);
    test::TempDir ftpRoot;
    test::TestServer ftp;
    const std::string log = m_work.File("ftp.log");
    ASSERT_TRUE(ftp.Start({"/usr/bin/python3", test::SourceDir() + "/tests/servers/ftp_server.py", "--root",
                           ftpRoot.Path(), "--user", "robot", "--password", "secret", "--stall-data", "1",
                           "--log", log}));
    doc->Core().SetFtpPort(static_cast<uint16_t>(ftp.Port()));
    CPublishOption record;
    record.SetType(1);
    record.SetString(CPublishOption::kHost, "127.0.0.1");
    record.SetString(CPublishOption::kUser, "robot");
    record.SetString(CPublishOption::kPassword, "secret");
    record.SetString(CPublishOption::kUploadFile, "/index.htm");
    ASSERT_TRUE(record.SaveForKind(*doc->Core().GetDatabase(), 5));

    int shots = 0;
    wxTimer boxes;
    AnswerBoxesOnScreen(boxes, shots, "driven-publish-ftp-stall-failed", m_boxes);

    using Clock = std::chrono::steady_clock;
    Clock::time_point cancelled{}, ended{};
    auto stalled = [&] { return test::ReadFile(log).find("stall ") != std::string::npos; };
    CModalDriver wait(
        CModalDriver::Named(IDD_WAIT_MESSAGE), {[&](wxDialog& d) {
            EXPECT_TRUE(RunLoopUntil(stalled, 30000)) << "the server saw no request to stall";
            // Drawn while the server is silent.
            RunLoopFor(1500);
            auto* text = dynamic_cast<CWaitMsgDlgWx*>(&d);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->Message().rfind("Transfering /", 0), 0u) << text->Message();
            test::ExpectNotBlank(test::SaveScreenRect(d.GetScreenRect().Union(Frame()->GetScreenRect()),
                                                      "driven-publish-ftp-stall-waiting"));
            wxWindow* cancel = d.FindWindow(wxID_CANCEL);
            ASSERT_NE(cancel, nullptr);
            cancelled = Clock::now();
            ClickAt(CentreOf(cancel->GetScreenRect()));
        }});
    // When the wait window went after the click: timers run in every modal loop, the box's too.
    wxTimer gone;
    gone.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (cancelled != Clock::time_point{} && ended == Clock::time_point{} &&
            !wxWindow::FindWindowByName(IDD_WAIT_MESSAGE))
            ended = Clock::now();
    });
    gone.Start(20);
    CModalDriver publish(
        CModalDriver::Named(IDD_PUBLISH), {[&](wxDialog& d) {
            PressOk(d);
            EXPECT_TRUE(RunLoopUntil([&] { return !m_boxes.empty() && !ShownBox(); }, 120000))
                << "the publish did not end";
            EXPECT_TRUE(d.IsShown() && d.IsModal()) << "the dialog closed";
            d.EndModal(wxID_CANCEL);
        }});
    ClickTool(ID_PUBLISH_APPLET);
    EXPECT_TRUE(publish.Done());
    EXPECT_TRUE(wait.Done());
    boxes.Stop();
    gone.Stop();
    ASSERT_NE(cancelled, Clock::time_point{});
    ASSERT_NE(ended, Clock::time_point{});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - cancelled).count();
    EXPECT_LT(took, 10000) << "Cancel took " << took << " ms";
    ASSERT_EQ(m_boxes.size(), 1u);
    const std::string& text = m_boxes[0];
    const std::string head =
        "Pernoly could not publish the HTML keyword index to ftp://robot@127.0.0.1/index.htm.\n";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(shots, 1);
    // One stalled request: no file after the first was tried.
    const std::string seen = test::ReadFile(log);
    size_t stalls = 0;
    for (size_t at = seen.find("stall "); at != std::string::npos; at = seen.find("stall ", at + 1)) ++stalls;
    EXPECT_EQ(stalls, 1u) << seen;
    EXPECT_TRUE(fs::is_empty(ftpRoot.Path()));
    Row("Publish by FTP to a server silent after PWD, Cancel in the wait window", "Index",
        "ended " + std::to_string(took) + " ms after Cancel; box \"" + text + "\"");
    SetMessageBoxHandler(nullptr);
    InstallFakeBoxes();
    m_boxes.clear();
}

// The open document moved away, then deleted, by another program: Tools > Database > Update,
// Publish and Save each say that it is no longer at its path, nothing reappears there (no rescan
// copy put back, no outputs), and no progress or wait window is left on screen.
TEST_F(DrivenProgramTest, UpdatePublishAndSaveOfADocumentMovedOrDeletedByAnotherProgramSayWhy) {
    m_tableName = "driven-document-moved.txt";
    CTavrellDocWx* doc = ScannedUnderWindowManager(kCategoryIndex);
    ASSERT_NE(doc, nullptr);
    const std::string path = doc->Core().GetDatabasePath();
    const std::string outputs = doc->Core().GetDataFolder() + "/" + doc->Core().GetSiteName();
    const auto before = test::FolderContents(outputs);
    const std::string moved = m_work.File("moved.qdb");
    const std::string refusal =
        "The site document " + path +
        " is no longer at its path: another program moved, deleted or replaced it. Nothing "
        "was written there; close this window and open the document where it is now.";
    for (const char* how : {"moved", "deleted"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "moved")
            fs::rename(path, moved);
        else
            fs::remove(moved);
        m_boxes.clear();
        ClickMenu(ID_UPDATE_DB);
        ClickTool(ID_PUBLISH_APPLET);
        PressKey(wxID_SAVE, "Ctrl+S");
        EXPECT_TRUE(RunLoopUntil([&] { return m_boxes.size() >= 3; }, 20000)) << m_boxes.size();
        RunLoopFor(500);
        EXPECT_EQ(m_boxes, std::vector<std::string>(3, refusal));
        EXPECT_FALSE(doc->Core().IsScanning());
        EXPECT_TRUE(CBusyDlgWx::Windows().empty()) << "a progress window was left";
        EXPECT_EQ(wxWindow::FindWindowByName(IDD_WAIT_MESSAGE), nullptr);
        EXPECT_EQ(wxWindow::FindWindowByName(IDD_PUBLISH), nullptr);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(fs::exists(path + ".before-rescan"));
        EXPECT_EQ(test::FolderContents(outputs), before);
        test::ExpectNotBlank(
            test::SaveScreenRect(Frame()->GetScreenRect(), std::string("driven-document-") + how));
        Row(std::string("Update, Publish, Save of a document ") + how + " by another program", "Index",
            "3 boxes \"" + refusal + "\"; nothing at " + path);
    }
}

// Edit Index pressed while an Update scans: the scan's end changes every id the editor's rows
// stand for, so the editor closes by itself and a box says why; opened again it works on the new
// index.
TEST_F(DrivenProgramTest, AnUpdateEndingUnderTheIndexEditorClosesItAndSaysWhy) {
    m_tableName = "driven-index-editor-after-update.txt";
    CTavrellDocWx* doc = UpdatingUnderWindowManager();
    ASSERT_NE(doc, nullptr);
    CHeldSite& site = m_heldSite;

    // The program's own box, photographed over the frame and closed with Return.
    SetMessageBoxHandler([this](const std::string& text, const std::string& caption, unsigned flags) {
        m_boxes.push_back(text);
        return ShowDesktopMessageBox(text, caption, flags);
    });
    int shots = 0;
    wxTimer boxes;
    boxes.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxGenericMessageDialog* box = ShownBox();
        if (!box || !box->IsActive()) return;
        boxes.Stop();
        RunLoopFor(500);
        test::ExpectNotBlank(
            test::SaveScreenRect(Frame()->GetScreenRect(), "driven-index-editor-closed-by-scan"));
        ++shots;
        KeyIn(WXK_RETURN);
    });
    boxes.Start(100);
    auto sheet = [] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* found = dynamic_cast<CIndexEditSheet*>(window)) return static_cast<wxDialog*>(found);
        return static_cast<wxDialog*>(nullptr);
    };
    bool closedByScan = false;
    CModalDriver editor(sheet, {[&](wxDialog& d) {
                            RunLoopFor(500);
                            test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(),
                                                                      "driven-index-editor-during-update"));
                            test::WriteFile(site.release, "");
                            EXPECT_TRUE(RunLoopUntil([&] { return !doc->Core().IsScanning(); }, 180000))
                                << "the Update did not end";
                            closedByScan = RunLoopUntil([&] { return !d.IsModal(); }, 20000);
                            EXPECT_TRUE(closedByScan) << "the editor stayed open after the scan's end";
                            if (!closedByScan) PressOk(d);
                        }});
    ClickTool(ID_EDIT_APPLET);
    EXPECT_TRUE(editor.Done());
    EXPECT_TRUE(RunLoopUntil([&] { return !sheet() || !sheet()->IsShown(); }, 10000));
    boxes.Stop();
    EXPECT_EQ(m_boxes, std::vector<std::string>{kIndexEditorClosedByScan});
    EXPECT_EQ(shots, 1);
    Row("Edit pressed during the Update", "Index",
        "the editor closed at the scan's end; box \"" + std::string(kIndexEditorClosedByScan) + "\"");
    SetMessageBoxHandler(nullptr);
    InstallFakeBoxes();
    m_boxes.clear();

    // Opened again, on the Update's keywords.
    std::vector<std::string> keywords;
    CModalDriver again(
        sheet, {[&](wxDialog& d) {
            auto& info = *dynamic_cast<CIndexUrlInfo*>(View()->Commands()->Commands().GetIndexModel());
            for (const auto& [id, keyword] : info.Keywords()) keywords.push_back(keyword->GetText());
            test::ExpectNotBlank(test::SaveScreenRect(d.GetScreenRect(), "driven-index-editor-after-update"));
            d.EndModal(wxID_CANCEL);
        }});
    ClickTool(ID_EDIT_APPLET);
    EXPECT_TRUE(again.Done());
    EXPECT_EQ(keywords, std::vector<std::string>{"betaword"});
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    Row("Edit again", "Index", "the editor on the Update's keywords");
}

// A document scanned elsewhere and copied, then opened and looked at without a scan, leaves the
// program's Data folder as it was: an empty folder of its site's name there would have made the
// next new document of that site "127_0_0_11.qdb". The new one is still "127_0_0_1.qdb".
TEST_F(DrivenProgramTest, OpeningACopiedDocumentLeavesTheDataFolderAsItWas) {
    m_tableName = "driven-open-copied.txt";
    const std::string url = SiteUrl();
    const std::string elsewhere = m_work.File("elsewhere");
    const test::ProcessResult scan =
        test::RunProcess({PERNOLY_SCAN_SITE, "--quiet", "--data", elsewhere, url}, 600, true);
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    const std::string copy = m_work.File("copy/127_0_0_1.qdb");
    fs::create_directories(m_work.File("copy"));
    fs::copy_file(elsewhere + "/127_0_0_1.qdb", copy);
    const std::string data = m_program->File("Data");
    auto names = [&data] {
        std::vector<std::string> found;
        if (fs::exists(data))
            for (const auto& entry : fs::directory_iterator(data)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> before = names();

    ASSERT_TRUE(StartProgram({copy}));
    ASSERT_TRUE(RunLoopUntil([&] { return View() != nullptr && View()->LoadedCount() > 0; }, 30000))
        << "the document did not open";
    ASSERT_EQ(View()->LiveGenerators(), 9);
    RunLoopFor(500);
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "driven-open-copied"));
    EXPECT_EQ(names(), before) << "opening the copy made something in " << data;
    Row("Open a copied document (command line)", "Welcome", "nothing made in the program's Data folder");

    CTavrellDocWx* fresh = ScanFromFileNew(url);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Core().GetPathName(), data + "/127_0_0_1.qdb");
    EXPECT_TRUE(fs::is_regular_file(data + "/127_0_0_1/127_0_0_1_Index.htm")) << "the new scan's outputs";
    Row("File > New, the same site, Scan", "Welcome", "the new document is " + fresh->Core().GetPathName());
}

}  // namespace
}  // namespace pernoly
