// The scheduler sheet and the start-up countdown as real windows: pages open when first shown,
// refuse a bad start time, tie list lines to their tasks, write only on OK, install and remove
// the service against folders the test names, and the countdown counts down or is cancelled.
#include "desktop/RunSheet.h"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <memory>
#include <vector>

#include "Database/OdbcConnection.h"
#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogResources.h"
#include "desktop/EditorDialogs.h"
#include "desktop/StartRunDlg.h"
#include "scheduler/BotService.h"
#include "scheduler/RasLibrary.h"
#include "scheduler/ScheduledOption.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/scheduler/SchedulerTestSupport.h"
#include "tests/support/GeneratorFixtures.h"
#include "tests/support/PngCheck.h"

namespace pernoly {
namespace {

using test::Click;
using test::Press;

// A dial-up provider that is available but never connected and offers a fixed list of entries, so
// the tests do not depend on the machine's own set-up.
class FakeRas : public IRasProvider {
public:
    explicit FakeRas(std::vector<std::string> names) : m_names(std::move(names)) {}
    bool available() override { return true; }
    // Appends to names and leaves the error text alone, since it cannot fail.
    bool entries(std::vector<std::string>& names, std::string&) override {
        names.insert(names.end(), m_names.begin(), m_names.end());
        return true;
    }
    bool connected() override { return false; }

private:
    std::vector<std::string> m_names;
};

// A null pointer means no provider at all, while a pointer to an empty list means a provider
// without entries. The dial-up page treats the two differently.
void UseRas(std::vector<std::string>* entries) {
    std::vector<std::unique_ptr<IRasProvider>> candidates;
    if (entries) candidates.push_back(std::make_unique<FakeRas>(*entries));
    LoadRasLibrary(std::move(candidates));
}

// Opens the sheet without a modal loop over a schedule that the test can inspect, and presses its
// buttons directly. The file and publish target dialogs are replaced by functions that count their
// calls and answer at once.
class RunSheetTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadDialogResources(test::BinaryDir() + "/bin/Resources")); }
    void SetUp() override {
        // EditorDialogs() hands out one shared set of functions. The replacements capture this
        // fixture, so TearDown must put the saved set back before the fixture is destroyed.
        saved = EditorDialogs();
        EditorDialogs().openFile = [this](wxWindow*, const std::string& wildcard, const std::string& ext,
                                          const std::string&, std::string& path) {
            ++fileDialogs;
            EXPECT_EQ(wildcard, "QDB Files (*.qdb)|*.qdb;*.QDB|All Files (*)|*");
            EXPECT_EQ(ext, "qdb");
            // An empty nextFile plays a user who cancels the file dialog.
            if (nextFile.empty()) return false;
            path = nextFile;
            return true;
        };
        EditorDialogs().editPublishTarget = [this](CPublishOption& target) {
            ++targetDialogs;
            // Answers with a complete local target, which is enough for the check that OK makes on
            // ticked outputs.
            target.SetType(0);
            target.SetString(CPublishOption::kLocalFile, "/d/out.htm");
            return true;
        };
        UseRas(nullptr);
    }
    void TearDown() override {
        // The sheet goes first, while the replaced dialogs and the provider it was opened with are
        // still in place.
        sheet.reset();
        EditorDialogs() = saved;
        UseRas(nullptr);
    }
    void Open(int firstPage = 0) {
        sheet.reset();  // a parentless dialog would take the old one as its parent
        // The sheet gets a pointer to schedule, which is declared before it and therefore outlives
        // it.
        sheet = std::make_unique<CRunSheet>(&schedule, 140, nullptr, firstPage);
        sheet->Show();
    }
    wxListBox* List() { return dynamic_cast<wxListBox*>(sheet->TaskPage()->FindWindow(IDC_RUN_TASK_LIST)); }
    // Reads the task index kept behind each line. The list is sorted and the tasks are not, so {1,
    // 0} means that the first line shows task 1 and the second shows task 0.
    std::vector<intptr_t> ItemData() {
        std::vector<intptr_t> data;
        for (unsigned i = 0; i < List()->GetCount(); ++i)
            data.push_back(reinterpret_cast<intptr_t>(List()->GetClientData(i)));
        return data;
    }

    CEditorDialogs saved;
    test::ScriptedBoxes boxes;
    CScheduledOption schedule;
    std::unique_ptr<CRunSheet> sheet;
    int fileDialogs = 0, targetDialogs = 0;
    std::string nextFile;
};

// A page loads its values when it is first shown, and at OK only pages that were shown write back.
// The dial-up page is never opened here and must leave the schedule alone.
TEST_F(RunSheetTest, CaptionPagesAndOnlyShownPagesWrite) {
    schedule.SetStartHour(7);
    Open();
    EXPECT_EQ(sheet->GetTitle(), "Scheduler Options");
    EXPECT_EQ(sheet->FindWindow(wxID_APPLY), nullptr);
    ASSERT_EQ(sheet->GetBookCtrl()->GetPageCount(), 3u);
    EXPECT_TRUE(sheet->TaskPage()->opened);
    EXPECT_FALSE(sheet->AnalysisPage()->opened);
    test::ExpectNotBlank(test::SaveScreenshot(sheet.get(), "run-sheet-tasks"));

    ASSERT_TRUE(sheet->SetActivePage(1));
    EXPECT_TRUE(sheet->AnalysisPage()->opened);
    // The hour is shown with two digits, so 7 becomes "07".
    EXPECT_EQ(WindowText(sheet->AnalysisPage(), IDC_RUN_HOUR), "07");
    test::ExpectNotBlank(test::SaveScreenshot(sheet.get(), "run-sheet-schedule"));

    std::vector<uint32_t> help;
    SetHelpContextHandler([&](uint32_t id) { help.push_back(id); });
    // Help follows the active page: 0x10032 while page 1 is showing, then 0x10031 after the return
    // to page 0.
    sheet->OnHelp();
    sheet->SetActivePage(0);
    sheet->OnHelp();
    // The handler holds a reference to the local vector help, so it is cleared before the test
    // ends.
    SetHelpContextHandler({});
    EXPECT_EQ(help, (std::vector<uint32_t>{0x10032, 0x10031}));

    // The dial-up page was never shown: its values stay as they were.
    schedule.SetDialup(1);
    // These values are set behind the sheet's back after it opened. A page that wrote values it
    // had never loaded would overwrite them.
    schedule.SetUsername("kept");
    ASSERT_TRUE(sheet->PressOK());
    EXPECT_EQ(sheet->GetReturnCode(), wxID_OK);
    EXPECT_EQ(schedule.GetDialup(), 1);
    EXPECT_STREQ(schedule.GetUsername(), "kept");
    // Before OK this is 0 in an untouched schedule, so the 1 shows that the visited page was
    // written.
    EXPECT_EQ(schedule.GetRunAtStartDone(), 1);  // the Run Schedule page wrote
}

// Lines are sorted by file name while tasks stay in the order they were added, so the index behind
// each line has to be kept right through adding and deleting.
TEST_F(RunSheetTest, TaskLinesKeepTheirTasksAndEnterAddsAFile) {
    schedule.AddTask(test::MakeTask("/d/zeta.qdb"));
    schedule.AddTask(test::MakeTask("/d/beta.qdb"));
    // Only beta has the flag, so a ticked box at the start shows that the page took the flags of
    // the current line's task, not those of task 0.
    schedule.GetTask(1)->SetHtmIndex(1);
    Open();
    // The first line in sorted order is current and its flags are shown.
    EXPECT_EQ(List()->GetSelection(), 0);
    EXPECT_EQ(List()->GetString(0), "/d/beta.qdb");
    EXPECT_TRUE(dynamic_cast<wxCheckBox*>(sheet->TaskPage()->FindWindow(IDC_RUN_HTML_INDEX))->GetValue());
    // beta was added second and is task 1, but sorts before zeta, which is task 0.
    EXPECT_EQ(ItemData(), (std::vector<intptr_t>{1, 0}));

    // Enter on the page opens the file dialog; the sheet stays open.
    nextFile = "/d/alpha.qdb";
    EXPECT_TRUE(test::SendKey(List(), WXK_RETURN));
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_TRUE(sheet->IsShown());
    EXPECT_NE(sheet->GetReturnCode(), wxID_OK);
    // alpha is added as task 2 and sorts to the top, pushing beta and zeta down one line with
    // their indices unchanged.
    EXPECT_EQ(ItemData(), (std::vector<intptr_t>{2, 1, 0}));
    EXPECT_EQ(List()->GetStringSelection(), "/d/beta.qdb");  // selection stays with its task
    Press(sheet->TaskPage(), IDC_RUN_ADD_FILE);              // the same file again adds nothing
    EXPECT_EQ(List()->GetCount(), 3u);

    // Delete beta (task 1): alpha's data drops to 1; nothing is current until a line is chosen.
    Press(sheet->TaskPage(), IDC_RUN_DELETE);
    EXPECT_EQ(ItemData(), (std::vector<intptr_t>{1, 0}));
    // With no current line the tick has no task to go to. Both remaining tasks must still have
    // this flag at 0 after OK.
    Click(sheet->TaskPage(), IDC_RUN_JAVA_INDEX, true);
    Press(sheet->TaskPage(), IDC_RUN_JAVA_INDEX_SETTING);
    // The Setting button does nothing either, as there is no task whose target it could edit.
    EXPECT_EQ(targetDialogs, 0);
    test::SelectLine(sheet->TaskPage(), IDC_RUN_TASK_LIST, 0);  // alpha
    Click(sheet->TaskPage(), IDC_RUN_CHANNEL, true);
    Press(sheet->TaskPage(), IDC_RUN_CHANNEL_SETTING);
    EXPECT_EQ(targetDialogs, 1);

    ASSERT_TRUE(sheet->PressOK());
    ASSERT_EQ(schedule.GetTaskCount(), 2);
    // The schedule keeps the order of adding, zeta before alpha, although the list showed them the
    // other way round.
    EXPECT_STREQ(schedule.GetTask(0)->GetFile(), "/d/zeta.qdb");
    EXPECT_STREQ(schedule.GetTask(1)->GetFile(), "/d/alpha.qdb");
    EXPECT_EQ(schedule.GetTask(1)->GetChannel(), 1);
    EXPECT_EQ(schedule.GetTask(1)->GetIndex(), 0);
    EXPECT_EQ(schedule.GetTask(0)->GetIndex(), 0);

    // Delete ALL: the check boxes change nothing afterwards.
    Open();
    Press(sheet->TaskPage(), IDC_RUN_DELETE_ALL);
    Click(sheet->TaskPage(), IDC_RUN_JAVA_INDEX, true);
    Press(sheet->TaskPage(), IDC_RUN_HTML_INDEX_SETTING);
    // The count is still 1 from before: an empty list gives the Setting button nothing to open.
    EXPECT_EQ(targetDialogs, 1);
    EXPECT_EQ(sheet->TaskPage()->Tasks().TaskCount(), 0u);
}

// A task whose run could not publish an output is not saved: OK shows the task and asks for
// the output's target, until it has one or its box is cleared.
TEST_F(RunSheetTest, AnOutputTickedWithoutATargetKeepsTheSheetOpen) {
    schedule.AddTask(test::MakeTask("/d/alpha.qdb"));
    schedule.AddTask(test::MakeTask("/d/beta.qdb"));
    // beta gets one output with a valid target and one without, so the message must pick out the
    // Channel and pass over the HTML index.
    schedule.GetTask(1)->SetHtmIndex(1);
    schedule.GetTask(1)->HtmIndexTarget().SetString(CPublishOption::kLocalFile, "/d/index.htm");
    schedule.GetTask(1)->SetChannel(1);
    // An FTP target without a host is none either.
    schedule.GetTask(1)->ChannelTarget().SetType(1);
    schedule.GetTask(1)->ChannelTarget().SetString(CPublishOption::kUploadFile, "/c.cdf");
    Open();
    // The current line is alpha, which has nothing wrong with it. OK therefore has to look beyond
    // the line on show and then move to beta.
    ASSERT_EQ(List()->GetSelection(), 0);  // alpha
    ASSERT_FALSE(sheet->PressOK());
    EXPECT_TRUE(sheet->IsShown());
    ASSERT_EQ(boxes.Count(), 1u);
    // The message names both the output and the file, since the sheet may have jumped to a task
    // the user was not looking at.
    EXPECT_EQ(boxes.Texts()[0],
              "The Channel of /d/beta.qdb has no publish target. Choose one with its Setting button, or "
              "clear its box.");
    EXPECT_EQ(List()->GetStringSelection(), "/d/beta.qdb");
    EXPECT_TRUE(dynamic_cast<wxCheckBox*>(sheet->TaskPage()->FindWindow(IDC_RUN_CHANNEL))->GetValue());
    test::ExpectNotBlank(test::SaveScreenshot(sheet.get(), "run-sheet-target-asked"));
    // The schedule still holds what it held before OK: a refusal comes before anything is written.
    EXPECT_EQ(schedule.GetTask(1)->GetChannel(), 1);
    EXPECT_STREQ(schedule.GetTask(1)->ChannelTarget().GetString(CPublishOption::kHost), nullptr)
        << "nothing stored";

    // Cleared, the next one is asked for; given a target, the sheet is saved.
    Click(sheet->TaskPage(), IDC_RUN_CHANNEL, false);
    test::SelectLine(sheet->TaskPage(), IDC_RUN_TASK_LIST, 0);
    // Ticked without a target, alpha's output is now the one that stands in the way, and the
    // second message names it.
    Click(sheet->TaskPage(), IDC_RUN_WHATS_NEW, true);
    ASSERT_FALSE(sheet->PressOK());
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Texts()[1],
              "The What's New of /d/alpha.qdb has no publish target. Choose one with its Setting button, or "
              "clear its "
              "box.");
    // The replaced dialog fills in "/d/out.htm", which is the path found in the saved task below.
    Press(sheet->TaskPage(), IDC_RUN_WHATS_NEW_SETTING);
    ASSERT_TRUE(sheet->PressOK());
    // No third message: clearing one box and giving the other a target has settled both
    // complaints.
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(schedule.GetTask(1)->GetChannel(), 0);
    EXPECT_STREQ(schedule.GetTask(0)->WhatNewTarget().GetString(CPublishOption::kLocalFile), "/d/out.htm");
}

TEST_F(RunSheetTest, AnEmptyListDisablesTheOutputsAndABadDataSourceAddsNothing) {
    Open();
    // Without a task there is nothing these five outputs and their Setting buttons could apply to.
    for (int id : {IDC_RUN_JAVA_INDEX, IDC_RUN_HTML_INDEX, IDC_RUN_CGI_INDEX, IDC_RUN_CHANNEL,
                   IDC_RUN_WHATS_NEW, IDC_RUN_JAVA_INDEX_SETTING, IDC_RUN_HTML_INDEX_SETTING,
                   IDC_RUN_CGI_INDEX_SETTING, IDC_RUN_CHANNEL_SETTING, IDC_RUN_WHATS_NEW_SETTING})
        EXPECT_FALSE(sheet->TaskPage()->FindWindow(id)->IsEnabled()) << id;
    EditorDialogs().pickDataSource = [](wxWindow*, std::string& connect) {
        // A source that does not exist: picking it succeeds, but opening it fails, which must give
        // one message and no new line.
        connect = "DSN=pernoly-no-such-source";
        return true;
    };
    Press(sheet->TaskPage(), IDC_RUN_ADD_ODBC);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(List()->GetCount(), 0u);
}

// The same checks guard three ways of taking the values: OK, a change of page and a move of the
// focus. Each refusal must show one message and leave the schedule untouched.
TEST_F(RunSheetTest, StartTimeIsCheckedWhenTheValuesAreTaken) {
    Open(1);
    CRunAnalysisPage* page = sheet->AnalysisPage();
    test::Choose(page, IDC_RUN_ONCE);  // Run Once
    EXPECT_TRUE(page->FindWindow(IDC_RUN_HOUR)->IsEnabled());
    // Run Once uses a start time and no interval, so the hour box is open and the hours count is
    // closed.
    EXPECT_FALSE(page->FindWindow(IDC_RUN_HOURS)->IsEnabled());

    // OK (as Enter presses it) with "13" in the hour box never stores it.
    test::Type(page, IDC_RUN_HOUR, "13");
    EXPECT_FALSE(sheet->PressOK());
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kStartHourMessage});
    EXPECT_NE(sheet->GetReturnCode(), wxID_OK);
    // Still 0, so the refused OK did not write this page.
    EXPECT_EQ(schedule.GetRunAtStartDone(), 0);
    // Leaving the page is refused the same way.
    test::Type(page, IDC_RUN_MINUTE, "x");
    // The hour is valid this time and the minute is not, so the message has to be the one about
    // the minute. The hour is tidied to "05" even though the page is not left.
    test::Type(page, IDC_RUN_HOUR, "5 ");  // the box takes two characters
    EXPECT_FALSE(sheet->SetActivePage(2));
    EXPECT_EQ(sheet->GetActiveIndex(), 1);
    EXPECT_EQ(boxes.Texts().back(), kStartMinuteMessage);
    EXPECT_EQ(WindowText(page, IDC_RUN_HOUR), "05");

    // A focus change checks too, once, after the focus has moved.
    test::Type(page, IDC_RUN_MINUTE, "60");
    page->FindWindow(IDC_RUN_MINUTE)->SetFocus();
    test::RunLoopFor(100);
    // Counted after the loop has run, so a message raised while the focus was settling on the
    // minute box would not be mistaken for the one expected next.
    const size_t before = boxes.Count();
    page->FindWindow(IDC_RUN_EXIT)->SetFocus();
    EXPECT_TRUE(test::RunLoopUntil([&] { return boxes.Count() > before; }, 5000));
    // Moving the focus back to the bad box is a focus change as well. The extra wait gives a
    // second message the chance to appear before the count is compared.
    test::RunLoopFor(200);
    EXPECT_EQ(boxes.Count(), before + 1) << testing::PrintToString(boxes.Texts());
    EXPECT_EQ(boxes.Texts().back(), kStartMinuteMessage);
    // The user is put back in the box that needs correcting.
    EXPECT_EQ(wxWindow::FindFocus(), page->FindWindow(IDC_RUN_MINUTE));

    test::Type(page, IDC_RUN_MINUTE, "7");
    test::Type(page, IDC_RUN_WEEKS, "0");  // a count out of range
    const size_t counted = boxes.Count();
    EXPECT_FALSE(sheet->PressOK());
    EXPECT_EQ(boxes.Count(), counted + 1);
    test::Type(page, IDC_RUN_WEEKS, "2");
    ASSERT_TRUE(sheet->PressOK());
    EXPECT_EQ(schedule.GetRun(), 2);
    // The "5 " typed earlier is stored as 5; the 13 before it never arrived.
    EXPECT_EQ(schedule.GetStartHour(), 5);
    EXPECT_EQ(schedule.GetStartMinute(), 7);
    EXPECT_EQ(schedule.GetAtWeek(), 2);
    EXPECT_EQ(schedule.GetRunMode(), 1);
}

// The login has its own dialog and is stored when that is confirmed, so cancelling the sheet does
// not take it back. The service tick belongs to the sheet and is lost with it.
TEST_F(RunSheetTest, LoginIsKeptThroughCancelAndTheServiceSwitchDisablesStartup) {
    EditorDialogs().editServiceLogin = [](std::string& account, std::string& password) {
        // The dialog must be given the stored account to start from, not an empty one.
        EXPECT_EQ(account, "old");
        account = "runner";
        password = "secret";
        return true;
    };
    schedule.SetAccount("old");
    schedule.SetRun(1);
    Open(1);
    CRunAnalysisPage* page = sheet->AnalysisPage();
    Press(page, IDC_RUN_LOGIN);
    Click(page, IDC_RUN_AS_SERVICE, true);
    EXPECT_FALSE(page->FindWindow(IDC_RUN_AT_START)->IsEnabled());
    EXPECT_FALSE(page->FindWindow(IDC_RUN_EXIT)->IsEnabled());
    // The start-up choice is disabled but stays selected, so unticking the service would not have
    // cost the user the setting.
    EXPECT_TRUE(dynamic_cast<wxRadioButton*>(page->FindWindow(IDC_RUN_AT_START))->GetValue());
    // Destroying the sheet without PressOK stands for Cancel.
    sheet.reset();  // Cancel
    EXPECT_STREQ(schedule.GetAccount(), "runner");
    EXPECT_STREQ(schedule.GetNTPassword(), "secret");
    EXPECT_EQ(schedule.GetService(), 0);
}

// Installation against a unit folder and machine root of the test, with systemctl and adduser
// faked; a refused step shows its reason and the record keeps what the user set.
TEST_F(RunSheetTest, RunAsAServiceInstallsAndRemovesAndShowsARefusal) {
    test::MachineStore store;
    test::TempDir units;
    CBotService service("Pernoly");
    // A part of a command line that the fake should refuse; empty means that each command
    // succeeds.
    std::string failing;
    std::vector<std::string> calls;
    ServiceSetup setup;
    setup.unitDir = units.Path();
    setup.account = "daemon";
    setup.executable = "/usr/bin/true";
    setup.runner = [&](const std::vector<std::string>& argv, std::string& output) {
        std::string call;
        // Joins the arguments with spaces, so that commands can be searched and compared as one
        // line, such as "/usr/bin/systemctl disable --now pernoly.service".
        for (const auto& a : argv) call += (call.empty() ? "" : " ") + a;
        calls.push_back(call);
        output = "refused by the fake";
        return failing.empty() || call.find(failing) == std::string::npos ? 0 : 1;
    };
    service.SetSetup(setup);
    const std::string unit = units.File("pernoly.service");

    auto confirm = [&](bool on) {
        Open(1);
        Click(sheet->AnalysisPage(), IDC_RUN_AS_SERVICE, on);
        // OK succeeds even when the installation fails; the failure is reported in a message and
        // does not keep the sheet open.
        EXPECT_TRUE(sheet->PressOK());
        sheet.reset();
    };
    // Refuses the enable command only. "disable" does not contain "enable", so it is not affected.
    failing = "enable";
    confirm(true);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"The service could not be installed: systemctl: refused by the fake"});
    // The wish to run as a service stays on record, but no unit file is left behind by the failed
    // attempt.
    EXPECT_EQ(schedule.GetService(), 1);
    EXPECT_FALSE(FileExistsAt(unit));

    failing.clear();
    // The record already says service, yet confirming again must retry the installation, since
    // nothing is installed.
    confirm(true);
    EXPECT_TRUE(FileExistsAt(unit));
    // Messages add up over the test, so a count of 1 means that nothing new was shown.
    EXPECT_EQ(boxes.Count(), 1u);
    confirm(false);
    EXPECT_FALSE(FileExistsAt(unit));
    EXPECT_EQ(schedule.GetService(), 0);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "/usr/bin/systemctl disable --now pernoly.service"), calls.end());
    confirm(false);  // not installed: nothing to remove, nothing shown
    EXPECT_EQ(boxes.Count(), 1u);
}

// Covers the three states of the page: a provider with entries, a provider without entries and no
// provider at all.
TEST_F(RunSheetTest, DialupPageFollowsTheProvider) {
    struct Case {
        std::vector<std::string> entries;
        const char* dialEntry;
        const char* selected;  // null: no entry, the three controls disabled
    } cases[] = {
        {{"Home", "Office", "office2"}, "OFF", "Office"},
        {{"Home", "Office", "office2"}, nullptr, "Home"},
        {{}, "Home", nullptr},
    };
    for (auto& c : cases) {
        // The provider has to be in place before the sheet opens at the dial-up page, which reads
        // the entries when it is shown.
        UseRas(&c.entries);
        schedule.SetDialEntry(c.dialEntry);
        schedule.SetDialup(1);
        Open(2);
        CRunDialupPage* page = sheet->DialupPage();
        auto* list = dynamic_cast<wxChoice*>(page->FindWindow(IDC_DIALUP_ENTRY));
        // "OFF" finds "Office" regardless of case and from the start of the name; "office2" would
        // fit too but comes later in the list. Without a stored entry the first one, "Home", is
        // taken, and an empty list selects nothing even though "Home" is stored.
        EXPECT_EQ(std::string(list->GetStringSelection().utf8_str()), c.selected ? c.selected : "");
        for (int id : {IDC_DIALUP_ENTRY, IDC_DIALUP_USER, IDC_DIALUP_PASSWORD})
            EXPECT_EQ(page->FindWindow(id)->IsEnabled(), c.selected != nullptr) << id;
        // A provider without entries still leaves the automatic dial box usable. Only the last
        // part, with no provider, disables it together with the labels.
        EXPECT_TRUE(page->FindWindow(IDC_DIALUP_AUTO)->IsEnabled());
        if (c.selected && std::string(c.selected) == "Office")
            test::ExpectNotBlank(test::SaveScreenshot(sheet.get(), "run-sheet-dialup"));
        sheet.reset();
    }
    UseRas(nullptr);
    Open(2);
    for (int id : {IDC_DIALUP_AUTO, IDC_DIALUP_ENTRY, IDC_DIALUP_USER, IDC_DIALUP_PASSWORD,
                   IDC_DIALUP_ENTRY_LABEL, IDC_DIALUP_USER_LABEL, IDC_DIALUP_PASSWORD_LABEL})
        EXPECT_FALSE(sheet->DialupPage()->FindWindow(id)->IsEnabled()) << id;
}

// The modal run as Tools, Scheduler makes it: Enter on the task page adds a file and leaves the
// sheet open; OK then ends it and the schedule holds the new task.
TEST_F(RunSheetTest, ModalRunTakesEnterOnTheTaskPageAndEndsWithOk) {
    nextFile = "/d/added.qdb";
    int step = 0;
    // RunSchedulerSheet blocks in a modal loop, but timer events are still delivered there, so the
    // timer plays the user.
    wxTimer driver;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CRunSheet* shown = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* s = dynamic_cast<CRunSheet*>(w); s && s->IsModal()) shown = s;
        // The first ticks may come before the sheet is modal; they are ignored and do not use up a
        // step.
        if (!shown) return;
        if (step == 0) {
            test::SendKey(shown->TaskPage()->FindWindow(IDC_RUN_TASK_LIST), WXK_RETURN);
            ++step;
        } else if (step == 1) {
            // A separate tick after Enter: had Enter ended the sheet, no modal sheet would be
            // found and OK would never be pressed.
            EXPECT_TRUE(shown->IsModal());
            // Advanced before PressOK, so a tick that arrives while OK is being handled does not
            // press it again.
            ++step;
            shown->PressOK();
        } else if (++step > 100) {
            // If OK did not end the sheet, it is cancelled after about ten seconds of ticks, so
            // the test fails and does not hang.
            shown->EndModal(wxID_CANCEL);
        }
    });
    driver.Start(100);
    EXPECT_TRUE(RunSchedulerSheet(schedule, nullptr));
    driver.Stop();
    EXPECT_EQ(fileDialogs, 1);
    ASSERT_EQ(schedule.GetTaskCount(), 1);
    EXPECT_STREQ(schedule.GetTask(0)->GetFile(), "/d/added.qdb");
}

// Calls OnTimer by hand to walk the countdown without waiting, first to its end and then with a
// cancel part of the way through.
TEST(StartRunDlgTest, CountsDownAndCancelEndsTheRun) {
    ASSERT_TRUE(LoadDialogResources(test::BinaryDir() + "/bin/Resources"));
    // The state is global to the process, so it is set to a known value before each run.
    SetStartupRunState(kStartupRunNone);
    auto* dialog = new CStartRunDlg(nullptr);
    dialog->Timer().Stop();  // the test is the timer
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->HasFlag(wxCAPTION));
    auto text = [&] { return WindowText(dialog, CStartRunDlg::kTextId); };
    std::vector<std::string> shown{text()};
    test::ExpectNotBlank(test::SaveScreenshot(dialog, "start-run-countdown"));
    for (int i = 0; i < 5; ++i) {
        dialog->OnTimer();
        shown.push_back(text());
    }
    // The text at the start and one after each of five ticks make six, the last with 0 seconds.
    EXPECT_EQ(shown.back(), "Starting scheduled tasks in 0 seconds ...");
    EXPECT_EQ(shown.size(), 6u);
    // Showing 0 does not start the run yet; the sixth tick does, so the user gets to see the zero.
    EXPECT_EQ(GetStartupRunState(), kStartupRunNone);
    dialog->OnTimer();
    EXPECT_EQ(GetStartupRunState(), kStartupRunGo);
    EXPECT_FALSE(dialog->IsShown());
    dialog->Destroy();

    // The Cancel button and the Escape key must both end in the "done" state, which keeps the run
    // from starting, after one tick of the countdown.
    for (bool escape : {false, true}) {
        SetStartupRunState(kStartupRunNone);
        dialog = new CStartRunDlg(nullptr);
        dialog->Timer().Stop();
        dialog->OnTimer();
        if (escape)
            test::SendKey(dialog->FindWindow(wxID_CANCEL), WXK_ESCAPE);
        else
            Press(dialog, wxID_CANCEL);
        EXPECT_EQ(GetStartupRunState(), kStartupRunDone) << escape;
        EXPECT_FALSE(dialog->IsShown());
        dialog->Destroy();
    }
    // Leaves no trace of the cancelled run for later tests in the same process.
    SetStartupRunState(kStartupRunNone);
}

}  // namespace
}  // namespace pernoly
