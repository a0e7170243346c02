// The desktop program's start-up and main frame: bars, documents named on the command line,
// placement, the close rules, the Scheduler command and the web links.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/weakref.h>

// After the base dialog it derives from.
#include <wx/generic/msgdlgg.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "Database/QDB.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/MainFrame.h"
#include "desktop/TavrellDocWx.h"
#include "app/ScheduleRunner.h"
#include "desktop/TavrellView.h"
#include "platform/AppProfile.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "scheduler/ScheduledOption.h"
#include "platform/RunState.h"
#include "settings/Options.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/desktop/DesktopAppFixture.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;
using test::DesktopAppTest;
using test::RunLoopFor;
using test::RunLoopUntil;

using MainFrameTest = DesktopAppTest;

TEST_F(MainFrameTest, StartsWithBarsHistoryAndNoDocument) {
    CFilterOption history;
    history.SearchList() = {"#http://a.example/", "http://b.example/"};
    history.SaveToRegistry();
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle().utf8_string(), RunState().shortVersion);

    wxToolBar* bar = frame->GetToolBar();
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> labels;
    int separators = 0, controls = 0;
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(static_cast<int>(i));
        if (tool->IsSeparator()) ++separators;
        else if (tool->IsControl()) ++controls;
        else labels.push_back(tool->GetLabel().utf8_string());
        // Twelve buttons and three separators fill positions 0 to 14, so the loop ends on Help at
        // 14, before the separator at 15 can be counted.
        if (labels.size() == 12 && separators == 3 && !tool->IsSeparator()) break;
    }
    const std::vector<std::string> expected = {"New",  "Open",  "Save", "Print",   "Back",     "Forward",
                                               "Stop", "Refresh", "Edit", "Publish", "Template", "Help"};
    // An assertion, not an expectation: with fewer than 12 labels, begin() + 12 below would run
    // past the end of the vector.
    ASSERT_GE(labels.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 12), expected);
    EXPECT_EQ(bar->GetToolByPos(4)->IsSeparator(), true);
    EXPECT_EQ(bar->GetToolByPos(0)->GetId(), wxID_NEW);
    EXPECT_EQ(bar->GetToolByPos(5)->GetId(), ID_NAVIGATE_BACK);
    EXPECT_EQ(bar->GetToolByPos(14)->GetId(), ID_CATEGORY_HELP_BUTTON);
    // After the buttons: a separator, the label, the combo box and Open HTML.
    EXPECT_TRUE(bar->GetToolByPos(15)->IsSeparator());
    EXPECT_TRUE(bar->GetToolByPos(16)->IsControl());
    EXPECT_EQ(bar->GetToolByPos(16)->GetControl()->GetLabel(), "Address");
    EXPECT_EQ(bar->GetToolByPos(17)->GetControl()->GetId(), ID_ADDRESS_COMBO);
    EXPECT_EQ(bar->GetToolByPos(18)->GetId(), ID_OPEN_HTML_FILE);

    wxComboBox* combo = frame->AddressBar().GetComboBox();
    ASSERT_EQ(combo->GetCount(), 2u);
    EXPECT_EQ(combo->GetString(0), "http://a.example/");
    EXPECT_EQ(combo->GetString(1), "http://b.example/");

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->GetFieldsCount(), 4);
    // In wxWidgets a negative width marks a field that shares the space left over, so the first
    // field stretches and the other three stay at 100, 44 and 44 pixels.
    const int widths[] = {-1, 100, 44, 44};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(status->GetStatusWidth(i), widths[i]) << i;

    EXPECT_TRUE(Docs()->GetDocumentsVector().empty());
    EXPECT_TRUE(frame->ScheduleTimer().IsRunning());
    test::ExpectNotBlank(test::SaveScreenRect(frame->GetScreenRect(), "mainframe-start"));
}

TEST_F(MainFrameTest, DocumentOnTheCommandLineOpensOnceForTheSamePath) {
    const std::string path = m_program->File("Data/site.qdb");
    MakeSiteDocument(path);
    // The path is given twice and must yield one document. The later OpenPath call returns a
    // document again without adding a second.
    ASSERT_TRUE(Start({path, path}));
    EXPECT_EQ(Docs()->GetDocumentsVector().size(), 1u);
    EXPECT_NE(Docs()->OpenPath(path), nullptr);
    EXPECT_EQ(Docs()->GetDocumentsVector().size(), 1u);
    RunLoopFor(500);
    test::ExpectNotBlank(test::SaveScreenRect(Frame()->GetScreenRect(), "mainframe-document"));
}

// The whole file as bytes, unconverted. A file that cannot be opened gives an empty string, which
// the web link test relies on while its log does not exist yet.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The environment variable must be set by the time of the call, because a std::string cannot be
// made from a null pointer.
std::string UserStore() { return std::string(getenv("PERNOLY_USER_DIR")) + "/registry-user.reg"; }
std::string MachineStore() { return std::string(getenv("PERNOLY_MACHINE_DIR")) + "/registry-machine.reg"; }

TEST_F(MainFrameTest, CloseRules) {
    // Hour 3 is stored before Start, so the frame begins with it in its own copy of the schedule.
    // The last block changes the store to 9 behind the frame's back and checks that closing does
    // not put 3 back.
    CScheduledOption stored;
    stored.SetAtHour(3);
    stored.Save();
    ASSERT_TRUE(Start());
    CMainFrame* frame = Frame();
    // These four numbers are the ones the last block expects to find in the profile.
    frame->SetSize(100, 60, 900, 650);
    RunLoopFor(200);

    // During a scan: refused with string 139, and neither store changes.
    {
        // Both stores are read immediately before the refused close, so any difference afterwards
        // comes from that close.
        const std::string user = FileBytes(UserStore()), machine = FileBytes(MachineStore());
        RunState().scanning = 1;
        EXPECT_FALSE(frame->Close());
        // Cleared at once, or the two closes further down would be refused for the same reason.
        RunState().scanning = 0;
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0], "Cannot exit while Pernoly is scanning the site.");
        EXPECT_EQ(FileBytes(UserStore()), user);
        EXPECT_EQ(FileBytes(MachineStore()), machine);
    }
    // Cancel to a document's save question: the frame stays and the schedule's timer runs on.
    {
        // The box from the refused close above is still recorded, and exactly one is expected
        // here.
        m_boxes.clear();
        CTavrellDocWx* doc = Docs()->NewDocument();
        ASSERT_NE(doc, nullptr);
        m_answers = {IDCANCEL};
        EXPECT_FALSE(frame->Close());
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0], "Save current database file?");
        EXPECT_EQ(Docs()->GetDocumentsVector().size(), 1u);
        EXPECT_TRUE(frame->ScheduleTimer().IsRunning());
        // The refused close must also leave the schedule runner registered as the main window, not
        // only its timer running.
        EXPECT_EQ(GetMainWindow(), frame->Runner().Handle());
    }
    // A plain close: the placement in its five values, and only what the frame's copy of the
    // schedule changed; an edit another program made meanwhile stays.
    {
        // Plays the other program: it loads the stored schedule, moves the hour from 3 to 9 and
        // saves, while the frame still holds the copy it had before.
        CScheduledOption other;
        other.Load();
        other.SetAtHour(9);
        other.Save();
        // Close only schedules a wxWidgets frame for deletion, so its return does not mean the
        // frame is gone. The weak reference turns null on destruction, and the stores are read
        // only after that.
        wxWeakRef<wxWindow> alive(frame);
        // The document created in the block above is still open, so its save question has to be
        // answered once more.
        m_answers = {IDNO};
        EXPECT_TRUE(frame->Close());
        ASSERT_TRUE(RunLoopUntil([&alive] { return !alive; }));
        // The default of -1 tells a value that was never written from a stored 0.
        EXPECT_EQ(GetProfileInt("MainWindow", "Maximized", -1), 0);
        EXPECT_EQ(GetProfileInt("MainWindow", "LeftPos", -1), 100);
        EXPECT_EQ(GetProfileInt("MainWindow", "TopPos", -1), 60);
        EXPECT_EQ(GetProfileInt("MainWindow", "Width", -1), 900);
        EXPECT_EQ(GetProfileInt("MainWindow", "Height", -1), 650);
        CScheduledOption after;
        after.Load();
        EXPECT_EQ(after.GetAtHour(), 9);
    }
}

TEST_F(MainFrameTest, PlacementIsRestoredUnlessMaximized) {
    WriteProfileInt("MainWindow", "LeftPos", 30);
    WriteProfileInt("MainWindow", "TopPos", 20);
    WriteProfileInt("MainWindow", "Width", 800);
    WriteProfileInt("MainWindow", "Height", 600);
    ASSERT_TRUE(Start());
    RunLoopFor(200);
    EXPECT_EQ(Frame()->GetRect(), wxRect(30, 20, 800, 600));
    CloseAll();
    // Written after CloseAll, since a closing frame stores its own Maximized value and would
    // replace this 1 with 0.
    WriteProfileInt("MainWindow", "Maximized", 1);
    ASSERT_TRUE(Start());
    RunLoopFor(200);
    EXPECT_NE(Frame()->GetRect(), wxRect(30, 20, 800, 600)) << "a maximised frame takes no stored rectangle";
}

// Opening a document of a version the program cannot use, as File > Open and a file dropped on
// the window open it: the program's own box says why (each box photographed), the document is
// not opened and the file stays as it was, with nothing beside it. One it could convert stays so
// when the conversion is declined.
TEST_F(MainFrameTest, ADocumentOfAVersionItCannotUseIsShownWhyAndNotOpened) {
    ASSERT_TRUE(Start());
    const std::string good = m_program->File("Data/good.qdb");
    MakeSiteDocument(good);
    struct Row {
        std::string name;
        std::string sql;  // run on a copy of a good document; empty: an older version's layout
        std::string said;
        int answer;  // the button pressed
        bool locked = false;  // held by another program under an exclusive lock
    };
    // Each statement spoils the version information in one way. "SELECT 1" alters nothing, but
    // being non-empty it sends the locked row through the branch that copies the good document.
    const Row rows[] = {
        {"missing", "DELETE FROM ZOL_VERSION", "it holds no row 'Database' in its version table", wxID_OK},
        {"garbage", "UPDATE ZOL_VERSION SET ZOL_Version = 'garbage'",
         "its database version 'garbage' is neither", wxID_OK},
        {"newer", "UPDATE ZOL_VERSION SET ZOL_Version = '9.0.0'",
         "made by a newer version of Pernoly (database version 9.0.0)", wxID_OK},
        {"no-version-table", "DROP TABLE ZOL_VERSION", "it holds no version table of a site database",
         wxID_OK},
        {"old-2.0.3", "", "Pernoly will convert your database to the latest version", wxID_CANCEL},
        // Never the question whether to rebuild it.
        {"locked", "SELECT 1", "is in use by another program", wxID_OK, true},
    };
    // The program's own boxes, until the end of the test however it ends.
    InstallDesktopMessageBoxes();
    // A shared_ptr runs its deleter even when it holds a null pointer, which a unique_ptr would
    // not. The fake boxes therefore return on every way out of the test, including an ASSERT that
    // leaves early.
    std::shared_ptr<void> fakesAgain(nullptr, [this](void*) { InstallFakeBoxes(); });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = m_program->File("Data/" + row.name + ".qdb");
        if (row.sql.empty()) {
            ASSERT_TRUE(
                test::BuildOldLayout(test::Engine::SQLite, DocumentConnectString(path, true), "2.0.3"));
        } else {
            fs::copy_file(good, path);
            // The database object lives only in this branch, so it is destroyed before the lock is
            // taken and the file's state recorded.
            CQDB db;
            ASSERT_TRUE(db.Open(path, false));
            ASSERT_TRUE(db.Execute(row.sql.c_str()));
        }
        // Declared outside the if so that the lock lasts through OpenPath, until the end of this
        // row's pass.
        std::unique_ptr<test::ExclusiveLockHolder> holder;
        if (row.locked) {
            holder = std::make_unique<test::ExclusiveLockHolder>(path);
            ASSERT_TRUE(holder->Holding());
        }
        // Recorded after the alterations and the lock, so that only what OpenPath does can make a
        // difference.
        const std::string before = test::FileState(path);
        std::vector<std::string> shown;
        std::string shot;
        // OpenPath does not return while its box is up, so the box has to be answered from inside
        // its modal loop, where timer events still arrive.
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* box = dynamic_cast<wxGenericMessageDialog*>(window);
                if (!box || !box->IsShown() || !box->IsModal()) continue;
                // Stopped while the box is being handled, so that no further tick can enter this
                // handler and record the same message twice.
                timer.Stop();
                shown.push_back(box->GetMessage().utf8_string());
                shot = test::SaveScreenshot(box, "refused-document-" + row.name);
                box->EndModal(row.answer);
                // Runs on in case a second box follows: it would be answered too instead of
                // blocking the test, and the count of one below would then fail.
                timer.Start(100);
                return;
            }
        });
        timer.Start(100);
        EXPECT_EQ(Docs()->OpenPath(path), nullptr);
        timer.Stop();
        ASSERT_EQ(shown.size(), 1u) << (shown.empty() ? "no box" : shown.back());
        EXPECT_NE(shown[0].find(row.said), std::string::npos) << shown[0];
        // The path is required only in the refusals, which are answered with OK, not in the
        // question about conversion.
        if (row.answer == wxID_OK) {
            EXPECT_NE(shown[0].find(path), std::string::npos) << shown[0];
        }
        test::ExpectNotBlank(shot);
        EXPECT_TRUE(Docs()->GetDocumentsVector().empty());
        EXPECT_TRUE(test::FileState(path) == before) << "the file or what lies beside it changed";
    }
}

TEST_F(MainFrameTest, SearchNewUrlPreparesOnlyTheNewDocument) {
    const std::string opened = m_program->File("Data/kept.qdb");
    MakeSiteDocument(opened);
    ASSERT_TRUE(Start({opened}));
    // Read after Start, so that opening the document is not part of the comparison.
    const std::string before = FileBytes(opened);
    CFilterOption filter;
    filter.NewSearchList() = {"http://127.0.0.1:9/"};
    filter.SaveToRegistry();
    int starts = 0;
    // Counts the scan starts instead of running them. The handler refers to the local counter, so
    // it is removed while that still exists.
    CTavrellView::SetStartScanHandler([&starts](CTavrellDoc&) { ++starts; });
    // 144 with the opened document active: the new one is prepared, the opened file unchanged.
    CTavrellDocWx* fresh = App()->OnSearchNewUrl();
    ASSERT_NE(fresh, nullptr);
    ASSERT_TRUE(RunLoopUntil([fresh] { return fresh->Core().IsScanning(); }, 10000));
    EXPECT_EQ(FileBytes(opened), before);
    ASSERT_TRUE(RunLoopUntil([&starts] { return starts == 1; }, 10000));
    CTavrellView::SetStartScanHandler(nullptr);
}

// A control socket that answers "1" to every code and records it.
class FakeControlSocket {
public:
    // Binding and listening happen before the thread starts, so a client can connect as soon as
    // the constructor returns, even if accept has not been reached. One connection is served, with
    // a single read.
    explicit FakeControlSocket(const std::string& dir) : m_path(dir + "/control") {
        setenv("RUNTIME_DIRECTORY", dir.c_str(), 1);
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", m_path.c_str());
        bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_fd, 4);
        m_thread = std::thread([this] {
            int client = accept(m_fd, nullptr, nullptr);
            if (client < 0) return;
            char buffer[32] = {};
            ssize_t n = recv(client, buffer, sizeof buffer - 1, 0);
            if (n > 0) m_received = std::string(buffer, static_cast<size_t>(n));
            // MSG_NOSIGNAL makes a client that has already hung up an ignored error here instead
            // of a SIGPIPE that would end the test program.
            send(client, "1", 1, MSG_NOSIGNAL);
            close(client);
        });
    }
    ~FakeControlSocket() {
        // Wakes the thread if it is still blocked in accept because no client came. Accept then
        // fails, the thread returns and the join below can finish.
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        if (m_thread.joinable()) m_thread.join();
        unsetenv("RUNTIME_DIRECTORY");
    }
    // Waits for the thread to end, so it blocks until a client has been served. The join also
    // makes reading m_received free of a race with the thread that writes it.
    std::string Received() {
        if (m_thread.joinable()) m_thread.join();
        return m_received;
    }

private:
    std::string m_path;
    int m_fd;
    std::thread m_thread;
    std::string m_received;
};

TEST_F(MainFrameTest, SchedulerOkWithRunAndNoTaskWarnsSavesAndTellsTheService) {
    test::TempDir runtime;
    FakeControlSocket service(runtime.Path());
    // Replaces the dialog: it edits the schedule as a user would and returns true for OK.
    CMainFrame::SetRunSheet([](CScheduledOption& schedule, wxWindow*) {
        schedule.SetRun(1);
        schedule.SetAtHour(5);
        return true;
    });
    ASSERT_TRUE(Start());
    wxCommandEvent command(wxEVT_MENU, ID_TOOLS_SCHEDULER);
    Frame()->ProcessWindowEvent(command);
    CMainFrame::SetRunSheet(nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "There is no scheduled task to run!");
    // With no task to run, the Run flag set to 1 by the sheet goes back to 0, while the hour 5
    // from the same sheet is kept and saved.
    EXPECT_EQ(Frame()->Runner().Schedule().GetRun(), 0);
    CScheduledOption stored;
    stored.Load();
    EXPECT_EQ(stored.GetAtHour(), 5);
    EXPECT_EQ(stored.GetRun(), 0);
    EXPECT_EQ(service.Received(), "129\n");
}

TEST_F(MainFrameTest, WebLinksOpenTheBaseAddressAndItsPages) {
    test::TempDir work;
    const std::string log = work.File("opened"), script = work.File("open.sh");
    // The script appends its first argument to the log as one line. The temporary stream closes at
    // the end of this statement, so the script is complete before it can be run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << log << "\n";
    fs::permissions(script, fs::perms::owner_all);
    SetShellOpenProgram(script);
    ASSERT_TRUE(Start());
    const std::string base = Frame()->BaseWebAddress();
    // The page path is appended directly to the base, so the slash must already be there.
    EXPECT_EQ(base.back(), '/');
    for (int id : {ID_WEB_HOME_PAGE, ID_WEB_WHATS_NEW}) {
        wxCommandEvent command(wxEVT_MENU, id);
        Frame()->ProcessWindowEvent(command);
    }
    // The two openers run side by side, so their lines may come in either order.
    const std::multiset<std::string> expected{base, base + "support/pernoly-history.htm"};
    // Reads the log afresh on each call. A multiset keeps duplicates, so an address opened twice
    // would not match the expected two lines.
    auto opened = [&] {
        std::multiset<std::string> lines;
        std::istringstream in(FileBytes(log));
        for (std::string line; std::getline(in, line);) lines.insert(line);
        return lines;
    };
    EXPECT_TRUE(RunLoopUntil([&] { return opened() == expected; }, 10000)) << FileBytes(log);
    SetShellOpenProgram("");
}

}  // namespace
}  // namespace pernoly
