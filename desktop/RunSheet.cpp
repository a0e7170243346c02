/*
 * Builds the three-page scheduler sheet: the tasks to run with their outputs, when to run, and the
 * dial-up connection. All pages share one CScheduledOption owned by the caller. The first two load
 * it into working copies (m_tasks, m_values) when first shown and write it back in OnOK; the
 * dial-up page keeps its edits in the controls. Setting a control from code raises no event, so
 * the pages call their own handlers or refresh steps after filling. File, data source, publish
 * target and login dialogs are reached through hooks in EditorDialogs(), and an unset hook makes
 * the command do nothing.
 */
#include "desktop/RunSheet.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <vector>

#include "Database/OdbcConnection.h"
#include "desktop/DesktopIds.h"
#include "desktop/DialogControls.h"
#include "desktop/EditorDialogs.h"
#include "desktop/WxText.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "scheduler/NTService.h"
#include "scheduler/RasLibrary.h"
#include "scheduler/ScheduledOption.h"
#include "scheduler/ServiceUnit.h"

namespace pernoly {

namespace {

constexpr const char* kTaskWildcard = "QDB Files (*.qdb)|*.qdb;*.QDB|All Files (*)|*";

// Run Schedule page: the frequency radios in index order.
constexpr int kFrequencyIds[] = {IDC_RUN_OFF,         IDC_RUN_AT_START,   IDC_RUN_ONCE,
                                 IDC_RUN_EVERY_HOURS, IDC_RUN_EVERY_DAYS, IDC_RUN_EVERY_WEEKS};

// Dial-up page.
constexpr int kDialupControls[] = {IDC_DIALUP_AUTO,       IDC_DIALUP_ENTRY,         IDC_DIALUP_USER,
                                   IDC_DIALUP_PASSWORD,   IDC_DIALUP_GROUP,         IDC_DIALUP_ENTRY_LABEL,
                                   IDC_DIALUP_USER_LABEL, IDC_DIALUP_PASSWORD_LABEL};

// Building a std::string from a null pointer is undefined, so null becomes empty.
std::string Text(const char* text) { return text ? text : ""; }

bool Checked(wxWindow* page, int id) {
    auto* box = Control<wxCheckBox>(page, id);
    return box && box->GetValue();
}
void Check(wxWindow* page, int id, bool on) {
    if (auto* box = Control<wxCheckBox>(page, id)) box->SetValue(on);
}
void Warn(const char* text) { PlatformMessageBox(text, "", MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Task page

int CRunTaskPage::CheckId(CRunTaskList::Flag flag) {
    // Indexed by the flag's value: this order, the one in SettingId and the enum have to stay the
    // same.
    static const int ids[] = {IDC_RUN_JAVA_INDEX, IDC_RUN_HTML_INDEX, IDC_RUN_CGI_INDEX, IDC_RUN_WHATS_NEW,
                              IDC_RUN_CHANNEL};
    return ids[flag];
}
int CRunTaskPage::SettingId(CRunTaskList::Flag flag) {
    static const int ids[] = {IDC_RUN_JAVA_INDEX_SETTING, IDC_RUN_HTML_INDEX_SETTING,
                              IDC_RUN_CGI_INDEX_SETTING, IDC_RUN_WHATS_NEW_SETTING, IDC_RUN_CHANNEL_SETTING};
    return ids[flag];
}

CRunTaskPage::CRunTaskPage(wxWindow* parent, CScheduledOption* schedule) : m_schedule(schedule) {
    // The ids LoadResourcePanel gives the controls are what the bindings below match, as command
    // events travel up from the controls to the page.
    LoadResourcePanel(this, parent, IDD_RUN_TASKS_PAGE);
    helpContext = HID_RUN_TASKS_PAGE;
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddFile(); }, IDC_RUN_ADD_FILE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddOdbc(); }, IDC_RUN_ADD_ODBC);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_RUN_DELETE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); }, IDC_RUN_DELETE_ALL);
    Bind(
        wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelectTask(); }, IDC_RUN_TASK_LIST);
    for (CRunTaskList::Flag flag : CRunTaskList::kFlags) {
        // flag is captured by value, giving each pair of controls its own.
        Bind(wxEVT_CHECKBOX, [this, flag](wxCommandEvent&) { OnCheck(flag); }, CheckId(flag));
        Bind(wxEVT_BUTTON, [this, flag](wxCommandEvent&) { OnSetting(flag); }, SettingId(flag));
    }
    Bind(wxEVT_CHAR_HOOK, &CRunTaskPage::OnCharHook, this);
}

void CRunTaskPage::OnCharHook(wxKeyEvent& event) {
    // Enter anywhere on the page adds a file; the sheet never sees it.
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
        OnAddFile();
        return;
    }
    event.Skip();
}

void CRunTaskPage::OnInitDialog() {
    m_tasks.Load(*m_schedule);
    FillList(-1);
    auto* list = Control<wxListBox>(this, IDC_RUN_TASK_LIST);
    if (!list || list->IsEmpty()) {
        // Without a task there is nothing the output boxes could apply to.
        EnableOutputs(false);
        return;
    }
    list->SetSelection(0);
    // SetSelection does not call OnSelectTask, so its steps are repeated here.
    m_tasks.Select(0);
    EnableOutputs(true);
    ShowFlags();
}

void CRunTaskPage::FillList(int keepItem) {
    auto* list = Control<wxListBox>(this, IDC_RUN_TASK_LIST);
    if (!list) return;
    list->Clear();
    const auto& lines = m_tasks.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        // The item number itself is stored in the client data pointer; it points to nothing, so
        // there is nothing to free.
        list->Append(Wx(lines[i].text), reinterpret_cast<void*>(static_cast<intptr_t>(lines[i].item)));
        if (lines[i].item == keepItem) list->SetSelection(static_cast<int>(i));
    }
}

void CRunTaskPage::EnableOutputs(bool enable) {
    for (CRunTaskList::Flag flag : CRunTaskList::kFlags) {
        EnableId(this, CheckId(flag), enable);
        EnableId(this, SettingId(flag), enable);
    }
}

void CRunTaskPage::ShowFlags() {
    const CScheduledTask* task = m_tasks.Current();
    if (!task) return;
    for (CRunTaskList::Flag flag : CRunTaskList::kFlags)
        Check(this, CheckId(flag), CRunTaskList::GetFlag(*task, flag) != 0);
}

void CRunTaskPage::OnAddFile() {
    auto& open = EditorDialogs().openFile;
    std::string path;
    if (!open || !open(this, kTaskWildcard, "qdb", "", path)) return;
    // Selection and current task stay; only the lines move.
    const CScheduledTask* current = m_tasks.Current();
    // The index is found by address and before AddFile, since adding may move the tasks and leave
    // the pointer stale.
    int keep = -1;
    for (size_t i = 0; i < m_tasks.TaskCount(); ++i)
        if (&m_tasks.Task(i) == current) keep = static_cast<int>(i);
    if (m_tasks.AddFile(path)) FillList(keep);
}

void CRunTaskPage::OnAddOdbc() {
    auto& pick = EditorDialogs().pickDataSource;
    std::string chosen;
    if (!pick || !pick(this, chosen)) return;
    try {
        CDatabase db;
        // The connection is opened only to obtain its connect string, which is read before Close;
        // the task gets the string after StripOdbcPrefix.
        if (!db.OpenEx(chosen)) return;
        const std::string connect = StripOdbcPrefix(db.GetConnect());
        db.Close();
        const CScheduledTask* current = m_tasks.Current();
        int keep = -1;
        for (size_t i = 0; i < m_tasks.TaskCount(); ++i)
            if (&m_tasks.Task(i) == current) keep = static_cast<int>(i);
        if (m_tasks.AddOdbc(connect)) FillList(keep);
    } catch (const CDBException& e) {
        e.ReportError();
    }
}

void CRunTaskPage::OnDelete() {
    auto* list = Control<wxListBox>(this, IDC_RUN_TASK_LIST);
    if (!list || list->GetSelection() == wxNOT_FOUND) return;
    // Delete takes the line position, not the item number. The full rebuild then gives the
    // remaining lines their current item numbers.
    m_tasks.Delete(static_cast<size_t>(list->GetSelection()));
    FillList(-1);
}

void CRunTaskPage::OnDeleteAll() {
    m_tasks.DeleteAll();
    FillList(-1);
}

void CRunTaskPage::OnSelectTask() {
    auto* list = Control<wxListBox>(this, IDC_RUN_TASK_LIST);
    const int line = list ? list->GetSelection() : wxNOT_FOUND;
    m_tasks.Select(line);
    if (line == wxNOT_FOUND) return;
    EnableOutputs(true);
    ShowFlags();
}

void CRunTaskPage::OnCheck(CRunTaskList::Flag flag) {
    // Changes the current task in m_tasks only; the schedule is untouched until OnOK.
    m_tasks.SetFlag(flag, Checked(this, CheckId(flag)));
}

void CRunTaskPage::OnSetting(CRunTaskList::Flag flag) {
    CScheduledTask* task = m_tasks.Current();
    auto& edit = EditorDialogs().editPublishTarget;
    if (!task || !edit) return;
    edit(CRunTaskList::Target(*task, flag));
}

// Refuses when a ticked output has no publish target. FindTickedWithoutTarget gives a line
// position, which fits both the list and Lines() because FillList appends in that order.
bool CRunTaskPage::TakeValues() {
    int line = -1;
    CRunTaskList::Flag flag{};
    if (!m_tasks.FindTickedWithoutTarget(line, flag)) return true;
    // The task is shown, so that its Setting button is the one at hand.
    if (auto* list = Control<wxListBox>(this, IDC_RUN_TASK_LIST)) list->SetSelection(line);
    m_tasks.Select(line);
    EnableOutputs(true);
    ShowFlags();
    auto* box = Control<wxCheckBox>(this, CheckId(flag));
    const std::string output = box ? box->GetLabelText().utf8_string() : std::string("output");
    PlatformMessageBox("The " + output + " of " + m_tasks.Lines()[static_cast<size_t>(line)].text +
                           " has no publish target. Choose one with its Setting button, or clear its box.",
                       "", MB_OK | MB_ICONEXCLAMATION);
    if (auto* setting = FindWindow(SettingId(flag))) setting->SetFocus();
    return false;
}

void CRunTaskPage::OnOK() { m_tasks.Store(*m_schedule); }

// ---------------------------------------------------------------------------------------------
// Run Schedule page

CRunAnalysisPage::CRunAnalysisPage(wxWindow* parent, CScheduledOption* schedule) : m_schedule(schedule) {
    LoadResourcePanel(this, parent, IDD_RUN_SCHEDULE_PAGE);
    helpContext = HID_RUN_SCHEDULE_PAGE;
    // All radios share one handler, which finds the selected one itself.
    for (int id : kFrequencyIds) Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnFrequency(); }, id);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnRunAsService(); }, IDC_RUN_AS_SERVICE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoginInformation(); }, IDC_RUN_LOGIN);
    // Focus events do not travel up to the parent, so these are bound on the boxes; Skip lets the
    // native control see them too.
    if (wxWindow* hour = FindWindow(IDC_RUN_HOUR))
        hour->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            OnKillFocusHour();
        });
    if (wxWindow* minute = FindWindow(IDC_RUN_MINUTE))
        minute->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            OnKillFocusMinute();
        });
}

void CRunAnalysisPage::OnInitDialog() {
    m_values.Load(*m_schedule);
    Check(this, IDC_RUN_CLOSE_REPORT, m_values.closeReport != 0);
    // A stored value outside 0 to 5, such as 7, falls back to the first radio.
    const int frequency = m_values.frequency >= 0 && m_values.frequency < 6 ? m_values.frequency : 0;
    if (auto* radio = Control<wxRadioButton>(this, kFrequencyIds[frequency])) radio->SetValue(true);
    // A nonzero am selects the PM radio; TakeValues writes it the same way round.
    if (auto* radio = Control<wxRadioButton>(this, m_values.am ? IDC_RUN_PM : IDC_RUN_AM))
        radio->SetValue(true);
    SetWindowText(this, IDC_RUN_DAYS, std::to_string(m_values.days));
    SetWindowText(this, IDC_RUN_HOURS, std::to_string(m_values.hours));
    SetWindowText(this, IDC_RUN_WEEKS, std::to_string(m_values.weeks));
    if (auto* weekday = Control<wxChoice>(this, IDC_RUN_WEEKDAY))
        weekday->SetSelection(m_values.weekday >= 0 && m_values.weekday < 7 ? m_values.weekday : 0);
    SetWindowText(this, IDC_RUN_HOUR, m_values.hourText);
    SetWindowText(this, IDC_RUN_MINUTE, m_values.minuteText);
    Check(this, IDC_RUN_EXIT, m_values.exit != 0);
    Check(this, IDC_RUN_AS_SERVICE, m_values.service != 0);
    OnFrequency();
    OnRunAsService();
}

int CRunAnalysisPage::Frequency() const {
    // The position in kFrequencyIds is the stored value; with no radio set it is 0.
    for (int i = 0; i < 6; ++i)
        if (auto* radio = Control<wxRadioButton>(const_cast<CRunAnalysisPage*>(this), kFrequencyIds[i]);
            radio && radio->GetValue())
            return i;
    return 0;
}

void CRunAnalysisPage::OnFrequency() {
    const int f = Frequency();
    // The numbers are positions in kFrequencyIds. For 4, the choice by days, the days box and the
    // start time are enabled, and the hours and weeks boxes are not; a start time applies from 2,
    // run once, on.
    EnableId(this, IDC_RUN_HOURS, f == 3);
    EnableId(this, IDC_RUN_DAYS, f == 4);
    EnableId(this, IDC_RUN_WEEKS, f == 5);
    EnableId(this, IDC_RUN_WEEKDAY, f == 5);
    for (int id : {IDC_RUN_HOUR, IDC_RUN_MINUTE, IDC_RUN_AM, IDC_RUN_PM}) EnableId(this, id, f >= 2);
}

void CRunAnalysisPage::OnRunAsService() {
    const bool service = Checked(this, IDC_RUN_AS_SERVICE);
    // Position 1 is IDC_RUN_AT_START: as a service, neither that choice nor the exit box is
    // available.
    EnableId(this, kFrequencyIds[1], !service);
    EnableId(this, IDC_RUN_EXIT, !service);
}

// Checks one start time box and, when accepted, replaces its text with the form returned in shown.
// m_refusing is set while the message is up and the focus goes back, because both can cause focus
// losses that CheckBoxLater would otherwise queue as new checks.
bool CRunAnalysisPage::CheckTime(int id, bool showMessage) {
    std::string shown;
    const std::string text = WindowText(this, id);
    const bool ok = id == IDC_RUN_HOUR ? CheckStartHour(text, shown) : CheckStartMinute(text, shown);
    if (ok) {
        if (shown != text) SetWindowText(this, id, shown);
        return true;
    }
    if (showMessage) {
        m_refusing = true;
        Warn(id == IDC_RUN_HOUR ? kStartHourMessage : kStartMinuteMessage);
        if (wxWindow* box = FindWindow(id)) box->SetFocus();
        m_refusing = false;
    }
    return false;
}

// Defers the check of a box that lost the focus until the event is over, with at most one waiting
// per box. The serial tells whether TakeValues ran meanwhile: a check queued at serial 4 finds 5
// after OK and is dropped.
void CRunAnalysisPage::CheckBoxLater(int id) {
    bool& pending = m_pendingCheck[id == IDC_RUN_HOUR ? 0 : 1];
    if (m_refusing || pending) return;
    pending = true;
    const unsigned serial = m_checkSerial;
    CallAfter([this, id, serial] {
        // Cleared even when the check is dropped, or leaving this box would never queue a check
        // again.
        m_pendingCheck[id == IDC_RUN_HOUR ? 0 : 1] = false;
        // The sheet may have checked the box meanwhile (OK, a page change): once is enough.
        if (!m_refusing && serial == m_checkSerial && IsShownOnScreen()) CheckTime(id, true);
    });
}

void CRunAnalysisPage::OnKillFocusHour() {
    CheckBoxLater(IDC_RUN_HOUR);
}
void CRunAnalysisPage::OnKillFocusMinute() {
    CheckBoxLater(IDC_RUN_MINUTE);
}

void CRunAnalysisPage::OnLoginInformation() {
    auto& edit = EditorDialogs().editServiceLogin;
    if (!edit) return;
    // Copies are edited, so a cancelled login dialog changes nothing.
    std::string account = Text(m_schedule->GetAccount()), password = Text(m_schedule->GetNTPassword());
    if (!edit(account, password)) return;
    // Written at once: the account stays even when the sheet is cancelled.
    m_schedule->SetAccount(account.c_str());
    m_schedule->SetNTPassword(password.c_str());
}

bool CRunAnalysisPage::TakeCount(int id, int32_t& value) {
    m_refusing = true;  // the focus going back into a refused box is no focus change to check
    // Accepts 1 to 10000; 0 gets the range message and value stays as it was.
    const bool ok = TakeNumberBox(this, id, 1, 10000, value);
    m_refusing = false;
    return ok;
}

bool CRunAnalysisPage::TakeValues() {
    // The start time is checked again here: a box that never lost the focus was never checked.
    ++m_checkSerial;
    // The hour goes first; a refusal stops here, so the user gets one message at a time.
    if (!CheckTime(IDC_RUN_HOUR, true) || !CheckTime(IDC_RUN_MINUTE, true)) return false;
    // Filled as a copy, so m_values changes only once everything is accepted.
    CRunScheduleValues v = m_values;
    // All three counts are read whatever the frequency, so each has to be in range.
    if (!TakeCount(IDC_RUN_HOURS, v.hours) || !TakeCount(IDC_RUN_DAYS, v.days) ||
        !TakeCount(IDC_RUN_WEEKS, v.weeks))
        return false;
    v.closeReport = Checked(this, IDC_RUN_CLOSE_REPORT) ? 1 : 0;
    v.frequency = Frequency();
    auto* pm = Control<wxRadioButton>(this, IDC_RUN_PM);
    v.am = pm && pm->GetValue() ? 1 : 0;
    auto* weekday = Control<wxChoice>(this, IDC_RUN_WEEKDAY);
    v.weekday = weekday && weekday->GetSelection() != wxNOT_FOUND ? weekday->GetSelection() : 0;
    v.hourText = WindowText(this, IDC_RUN_HOUR);
    v.minuteText = WindowText(this, IDC_RUN_MINUTE);
    v.exit = Checked(this, IDC_RUN_EXIT) ? 1 : 0;
    v.service = Checked(this, IDC_RUN_AS_SERVICE) ? 1 : 0;
    std::string message;
    if (v.Check(message) != CRunScheduleValues::kNoField) return false;  // checked above
    m_values = v;
    return true;
}

void CRunAnalysisPage::OnOK() {
    // The schedule is stored before the service is touched, so a failed install or removal does
    // not lose it.
    m_values.Store(*m_schedule);
    CNTService* service = CNTService::Instance();
    if (!service) return;
    // Installing and removing need root; the reason of a refusal is shown, the record keeps
    // what the user set. Nothing is asked of systemd when it already is as asked.
    const bool installed = FileExistsAt(ServiceUnitPath(service->Setup()));
    if (m_values.service && !installed && !service->InstallService())
        PlatformMessageBox("The service could not be installed: " + service->LastError(), "",
                           MB_OK | MB_ICONEXCLAMATION);
    else if (!m_values.service && installed && !service->RemoveService())
        PlatformMessageBox("The service could not be removed: " + service->LastError(), "",
                           MB_OK | MB_ICONEXCLAMATION);
}

// ---------------------------------------------------------------------------------------------
// Dial-up page

CRunDialupPage::CRunDialupPage(wxWindow* parent, CScheduledOption* schedule) : m_schedule(schedule) {
    LoadResourcePanel(this, parent, IDD_RUN_DIALUP_PAGE);
    helpContext = HID_RUN_DIALUP_PAGE;
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoDial(); }, IDC_DIALUP_AUTO);
}

void CRunDialupPage::OnInitDialog() {
    m_available = IsRasLibraryLoaded();
    // Without the library the page's controls are turned off, static boxes included, and
    // m_available makes OnOK leave the stored dial-up settings alone.
    if (!m_available) {
        for (int id : kDialupControls) EnableId(this, id, false);
        for (wxWindow* child : GetChildren())
            if (child->IsKindOf(wxCLASSINFO(wxStaticBox))) child->Enable(false);
        return;
    }
    Check(this, IDC_DIALUP_AUTO, m_schedule->GetDialup() != 0);
    SetWindowText(this, IDC_DIALUP_USER, Text(m_schedule->GetUsername()));
    if (auto* password = Control<wxTextCtrl>(this, IDC_DIALUP_PASSWORD))
        password->ChangeValue(wxString::FromUTF8(Text(m_schedule->GetPassword()).c_str()));
    m_entriesFilled = false;
    OnAutoDial();
}

void CRunDialupPage::OnAutoDial() {
    const bool on = Checked(this, IDC_DIALUP_AUTO);
    // Enabling comes first, because FillEntryList may disable the same controls when no entry can
    // be chosen.
    for (int id : {IDC_DIALUP_ENTRY, IDC_DIALUP_USER, IDC_DIALUP_PASSWORD}) EnableId(this, id, on);
    if (on) FillEntryList();
}

void CRunDialupPage::FillEntryList() {
    if (m_entriesFilled) return;
    // Set before the enumeration, so a failure is reported once and not at each tick of the box.
    m_entriesFilled = true;
    auto* list = Control<wxChoice>(this, IDC_DIALUP_ENTRY);
    if (!list) return;
    std::vector<std::string> entries;
    std::string error;
    if (!EnumRasEntries(entries, &error) && !error.empty()) Warn(error.c_str());
    for (const std::string& entry : entries) list->Append(Wx(entry));
    const int chosen = SelectDialEntry(entries, Text(m_schedule->GetDialEntry()));
    if (chosen < 0) {
        for (int id : {IDC_DIALUP_ENTRY, IDC_DIALUP_USER, IDC_DIALUP_PASSWORD}) EnableId(this, id, false);
        return;
    }
    list->SetSelection(chosen);
}

void CRunDialupPage::OnOK() {
    if (!m_available) return;
    m_schedule->SetDialup(Checked(this, IDC_DIALUP_AUTO) ? 1 : 0);
    auto* list = Control<wxChoice>(this, IDC_DIALUP_ENTRY);
    const std::string entry = list && list->GetSelection() != wxNOT_FOUND ? Utf8(list->GetStringSelection()) : "";
    m_schedule->SetDialEntry(entry.c_str());
    m_schedule->SetUsername(WindowText(this, IDC_DIALUP_USER).c_str());
    auto* password = Control<wxTextCtrl>(this, IDC_DIALUP_PASSWORD);
    // The temporary string lives until the call returns, so the pointer is valid while SetPassword
    // runs.
    m_schedule->SetPassword(password ? Utf8(password->GetValue()).c_str() : "");
}

// ---------------------------------------------------------------------------------------------
// Sheet

CRunSheet::CRunSheet(CScheduledOption* schedule, uint32_t captionId, wxWindow* parent, int firstPage)
    : CPropertySheet(parent, LoadStringId(captionId).value_or("Scheduler Options")) {
    // Pages are children of the book, which destroys them with the sheet. The adding order is the
    // tab order and the order in which OnOK runs, and Finish comes last because it opens a page.
    m_taskPage = new CRunTaskPage(GetBookCtrl(), schedule);
    m_analysisPage = new CRunAnalysisPage(GetBookCtrl(), schedule);
    m_dialupPage = new CRunDialupPage(GetBookCtrl(), schedule);
    AddPage(m_taskPage, "Database to Update");
    AddPage(m_analysisPage, "Run Schedule");
    AddPage(m_dialupPage, "Dialup Connection");
    Finish(firstPage);
}

// Returns true only for OK, when the opened pages have written to schedule.
bool RunSchedulerSheet(CScheduledOption& schedule, wxWindow* parent) {
    CRunSheet sheet(&schedule, 140, parent, 0);
    return sheet.ShowModal() == wxID_OK;
}

}  // namespace pernoly
