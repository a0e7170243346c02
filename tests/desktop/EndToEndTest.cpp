// A scan started from the address bar, through the progress dialog, to the generated index pages
// in the browser view.
#include <gtest/gtest.h>
#include <wx/filesys.h>
#include <wx/stattext.h>
#include <wx/webview.h>

#include <chrono>
#include <filesystem>

#include "app/CategoryPages.h"
#include "desktop/CategoryView.h"
#include "desktop/ChildFrame.h"
#include "desktop/DesktopIds.h"
#include "desktop/GtkNative.h"
#include "desktop/MainFrame.h"
#include "desktop/ShellWindows.h"
#include "desktop/TavrellDocWx.h"
#include "desktop/TavrellView.h"
#include "platform/RunState.h"
#include "tests/desktop/DesktopAppFixture.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/PngCheck.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;
using test::RunLoopFor;
using test::RunLoopUntil;

using EndToEndTest = test::DesktopAppTest;

// Runs the script in the page until it answers something other than "wait"; "" on time-out.
std::string PollScript(wxWebView* web, const std::string& script, int timeoutMs = 30000) {
    std::string answer;
    RunLoopUntil([&] {
        wxString result;
        if (!web->RunScript(wxString::FromUTF8(script.c_str()), &result)) return false;
        answer = result.utf8_string();
        return answer != "wait";
    }, timeoutMs);
    return answer;
}

TEST_F(EndToEndTest, AddressBarScanShowsTheGeneratedIndexes) {
    test::TempDir work;
    test::TestServer server;
    test::HttpServerOptions options;
    options.root = test::SourceDir() + "/resources/sample-site";
    options.scriptJson = test::ReadFile(test::SourceDir() + "/resources/sample-site.json");
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";

    int starts = 0;
    std::chrono::steady_clock::time_point entered, started;
    CTavrellView::SetStartScanHandler([&](CTavrellDoc& doc) {
        ++starts;
        started = std::chrono::steady_clock::now();
        doc.StartScan();
    });
    ASSERT_TRUE(Start());
    CAddressComboBox* combo = Frame()->AddressBar().GetComboBox();
    combo->SetValue(wxString::FromUTF8(url.c_str()));
    entered = std::chrono::steady_clock::now();
    wxCommandEvent enter(wxEVT_TEXT_ENTER, combo->GetId());
    enter.SetEventObject(combo);
    combo->ProcessWindowEvent(enter);

    ASSERT_TRUE(RunLoopUntil([&] { return Docs()->GetDocumentsVector().size() == 1; }, 10000));
    auto* doc = dynamic_cast<CTavrellDocWx*>(Docs()->GetDocumentsVector()[0]);
    EXPECT_EQ(fs::path(doc->Core().GetDatabasePath()).parent_path(), fs::path(m_program->File("Data")));
    ASSERT_TRUE(RunLoopUntil([&] { return starts == 1; }, 20000));
    EXPECT_GE(started - entered, std::chrono::milliseconds(750));

    // The progress dialog counts to the end (the mid-scan picture is taken on its first count;
    // on a loaded machine the scan of this small site may end between two looks, so the picture
    // is not waited for).
    bool shot = false;
    ASSERT_TRUE(RunLoopUntil([&] {
        if (!shot && !CBusyDlgWx::Windows().empty()) {
            CBusyDlgWx* dialog = CBusyDlgWx::Windows().back();
            if (dialog->Value(IDC_PROGRESS_FOUND)->GetLabel() != "0") {
                test::ExpectNotBlank(test::SaveScreenRect(dialog->GetScreenRect(), "e2e-progress"));
                shot = true;
            }
        }
        return CBusyDlgWx::Windows().empty() && !doc->Core().IsScanning();
    }, 120000)) << "scanning " << doc->Core().IsScanning() << ", progress dialogs " << CBusyDlgWx::Windows().size();
    auto* view = dynamic_cast<CTavrellView*>(doc->GetFirstView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->LiveGenerators(), 9) << "hint 114 rebuilt the generators";

    // Index, HTML tab: the generated index at its file URL.
    CCategoryListBox* list = view->ChildFrame()->SideBar()->List();
    int indexRow = -1;
    for (int row = 0; row < list->GetCount(); ++row)
        if (list->CategoryOfRow(row) == kCategoryIndex) indexRow = row;
    ASSERT_GE(indexRow, 0);
    const int loads = view->LoadedCount();
    list->OnSelChange(indexRow);
    ASSERT_TRUE(RunLoopUntil([&] { return view->LoadedCount() > loads; }, 30000));
    std::string htmlIndex;
    view->Generator(EOutputKind::HtmIndex)->GetDefaultFileName(htmlIndex);
    EXPECT_EQ(view->LoadedUrl(), wxFileSystem::FileNameToURL(wxString::FromUTF8(htmlIndex.c_str())).utf8_string());
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "e2e-index-html"));

    // The Java tab: its viewer reads the keys data file over a file URL.
    const std::string count =
        "(function(){var s=document.getElementById('pernoly-status');"
        "if(!s||s.textContent==='Loading index...')return 'wait';"
        "return String(document.getElementById('pernoly-keywords').options.length);})()";
    const int before = view->LoadedCount();
    view->IndexStrip()->SetSelection(1);
    view->OnTabSelChange();
    ASSERT_TRUE(RunLoopUntil([&] { return view->LoadedCount() > before; }, 30000));
    EXPECT_NE(view->LoadedUrl().find("IndexApplet.htm"), std::string::npos) << view->LoadedUrl();
    const std::string entries = PollScript(view->Browser().Get(), count);
    EXPECT_GT(std::atoi(entries.c_str()), 0) << entries << " " << view->LoadedUrl();
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "e2e-index-java"));

    // Without the file-access setting the viewer still reads the index, from the data file's
    // script form, as Chromium and Firefox do from disk.
    ASSERT_TRUE(AllowFileAccessFromFileUrls(view->Browser().Get(), false));
    const int again = view->LoadedCount();
    view->Browser().Get()->Reload();
    ASSERT_TRUE(RunLoopUntil([&] { return view->LoadedCount() > again; }, 30000));
    EXPECT_EQ(PollScript(view->Browser().Get(), count), entries);
    CTavrellView::SetStartScanHandler(nullptr);
}

}  // namespace
}  // namespace pernoly
