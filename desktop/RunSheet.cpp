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

constexpr int kTaskList = 1116, kAddOdbc = 1204, kAddFile = 1127, kDelete = 1129, kDeleteAll = 1130;
constexpr CRunTaskList::Flag kFlags[] = {CRunTaskList::kIndex, CRunTaskList::kHtmIndex, CRunTaskList::kCgiIndex,
                                         CRunTaskList::kWhatNew, CRunTaskList::kChannel};
constexpr const char* kTaskWildcard = "QDB Files (*.qdb)|*.qdb;*.QDB|All Files (*)|*";

// Run Schedule page: the frequency radios in index order, and the other controls.
constexpr int kFrequencyIds[] = {1105, 1114, 1106, 1107, 1108, 1109};
constexpr int kCloseReport = 1122, kAm = 1112, kPm = 1113, kDays = 1118, kHours = 1117, kWeeks = 1119,
              kWeekday = 1115, kHour = 1110, kMinute = 1111, kExit = 1146, kService = 1185, kLogin = 1187;

// Dial-up page.
constexpr int kAutoDial = 1102, kEntry = 1103, kUser = 1104, kPassword = 1105;
constexpr int kDialupGroup = 1134, kEntryLabel = 1135, kUserLabel = 1136, kPasswordLabel = 1137;
constexpr int kDialupControls[] = {kAutoDial,    kEntry,      kUser,      kPassword,
                                   kDialupGroup, kEntryLabel, kUserLabel, kPasswordLabel};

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
    static const int ids[] = {1117, 1178, 1202, 1118, 1119};
    return ids[flag];
}
int CRunTaskPage::SettingId(CRunTaskList::Flag flag) {
    static const int ids[] = {1123, 1179, 1203, 1124, 1125};
    return ids[flag];
}

CRunTaskPage::CRunTaskPage(wxWindow* parent, CScheduledOption* schedule) : m_schedule(schedule) {
    LoadResourcePanel(this, parent, IDD_RUN_TASKS_PAGE);
    helpContext = HID_RUN_TASKS_PAGE;
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddFile(); }, kAddFile);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddOdbc(); }, kAddOdbc);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, kDelete);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); }, kDeleteAll);
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnSelectTask(); }, kTaskList);
    for (CRunTaskList::Flag flag : kFlags) {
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
    auto* list = Control<wxListBox>(this, kTaskList);
    if (!list || list->IsEmpty()) {
        EnableOutputs(false);
        return;
    }
    list->SetSelection(0);
    m_tasks.Select(0);
    EnableOutputs(true);
    ShowFlags();
}

void CRunTaskPage::FillList(int keepItem) {
    auto* list = Control<wxListBox>(this, kTaskList);
    if (!list) return;
    list->Clear();
    const auto& lines = m_tasks.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        list->Append(Wx(lines[i].text), reinterpret_cast<void*>(static_cast<intptr_t>(lines[i].item)));
        if (lines[i].item == keepItem) list->SetSelection(static_cast<int>(i));
    }
}

void CRunTaskPage::EnableOutputs(bool enable) {
    for (CRunTaskList::Flag flag : kFlags) {
        EnableId(this, CheckId(flag), enable);
        EnableId(this, SettingId(flag), enable);
    }
}

void CRunTaskPage::ShowFlags() {
    const CScheduledTask* task = m_tasks.Current();
    if (!task) return;
    for (CRunTaskList::Flag flag : kFlags) Check(this, CheckId(flag), CRunTaskList::GetFlag(*task, flag) != 0);
}

void CRunTaskPage::OnAddFile() {
    auto& open = EditorDialogs().openFile;
    std::string path;
    if (!open || !open(this, kTaskWildcard, "qdb", "", path)) return;
    // Selection and current task stay; only the lines move.
    const CScheduledTask* current = m_tasks.Current();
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
    auto* list = Control<wxListBox>(this, kTaskList);
    if (!list || list->GetSelection() == wxNOT_FOUND) return;
    m_tasks.Delete(static_cast<size_t>(list->GetSelection()));
    FillList(-1);
}

void CRunTaskPage::OnDeleteAll() {
    m_tasks.DeleteAll();
    FillList(-1);
}

void CRunTaskPage::OnSelectTask() {
    auto* list = Control<wxListBox>(this, kTaskList);
    const int line = list ? list->GetSelection() : wxNOT_FOUND;
    m_tasks.Select(line);
    if (line == wxNOT_FOUND) return;
    EnableOutputs(true);
    ShowFlags();
}

void CRunTaskPage::OnCheck(CRunTaskList::Flag flag) {
    m_tasks.SetFlag(flag, Checked(this, CheckId(flag)));
}

void CRunTaskPage::OnSetting(CRunTaskList::Flag flag) {
    CScheduledTask* task = m_tasks.Current();
    auto& edit = EditorDialogs().editPublishTarget;
    if (!task || !edit) return;
    edit(CRunTaskList::Target(*task, flag));
}

void CRunTaskPage::OnOK() { m_tasks.Store(*m_schedule); }

// ---------------------------------------------------------------------------------------------
// Run Schedule page

CRunAnalysisPage::CRunAnalysisPage(wxWindow* parent, CScheduledOption* schedule) : m_schedule(schedule) {
    LoadResourcePanel(this, parent, IDD_RUN_SCHEDULE_PAGE);
    helpContext = HID_RUN_SCHEDULE_PAGE;
    for (int id : kFrequencyIds) Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnFrequency(); }, id);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnRunAsService(); }, kService);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoginInformation(); }, kLogin);
    if (wxWindow* hour = FindWindow(kHour))
        hour->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            OnKillFocusHour();
        });
    if (wxWindow* minute = FindWindow(kMinute))
        minute->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            e.Skip();
            OnKillFocusMinute();
        });
}

void CRunAnalysisPage::OnInitDialog() {
    m_values.Load(*m_schedule);
    Check(this, kCloseReport, m_values.closeReport != 0);
    const int frequency = m_values.frequency >= 0 && m_values.frequency < 6 ? m_values.frequency : 0;
    if (auto* radio = Control<wxRadioButton>(this, kFrequencyIds[frequency])) radio->SetValue(true);
    if (auto* radio = Control<wxRadioButton>(this, m_values.am ? kPm : kAm)) radio->SetValue(true);
    SetWindowText(this, kDays, std::to_string(m_values.days));
    SetWindowText(this, kHours, std::to_string(m_values.hours));
    SetWindowText(this, kWeeks, std::to_string(m_values.weeks));
    if (auto* weekday = Control<wxChoice>(this, kWeekday))
        weekday->SetSelection(m_values.weekday >= 0 && m_values.weekday < 7 ? m_values.weekday : 0);
    SetWindowText(this, kHour, m_values.hourText);
    SetWindowText(this, kMinute, m_values.minuteText);
    Check(this, kExit, m_values.exit != 0);
    Check(this, kService, m_values.service != 0);
    OnFrequency();
    OnRunAsService();
}

int CRunAnalysisPage::Frequency() const {
    for (int i = 0; i < 6; ++i)
        if (auto* radio = Control<wxRadioButton>(const_cast<CRunAnalysisPage*>(this), kFrequencyIds[i]);
            radio && radio->GetValue())
            return i;
    return 0;
}

void CRunAnalysisPage::OnFrequency() {
    const int f = Frequency();
    EnableId(this, kHours, f == 3);
    EnableId(this, kDays, f == 4);
    EnableId(this, kWeeks, f == 5);
    EnableId(this, kWeekday, f == 5);
    for (int id : {kHour, kMinute, kAm, kPm}) EnableId(this, id, f >= 2);
}

void CRunAnalysisPage::OnRunAsService() {
    const bool service = Checked(this, kService);
    EnableId(this, kFrequencyIds[1], !service);
    EnableId(this, kExit, !service);
}

bool CRunAnalysisPage::CheckTime(int id, bool showMessage) {
    std::string shown;
    const std::string text = WindowText(this, id);
    const bool ok = id == kHour ? CheckStartHour(text, shown) : CheckStartMinute(text, shown);
    if (ok) {
        if (shown != text) SetWindowText(this, id, shown);
        return true;
    }
    if (showMessage) {
        m_refusing = true;
        Warn(id == kHour ? kStartHourMessage : kStartMinuteMessage);
        if (wxWindow* box = FindWindow(id)) box->SetFocus();
        m_refusing = false;
    }
    return false;
}

void CRunAnalysisPage::CheckBoxLater(int id) {
    bool& pending = m_pendingCheck[id == kHour ? 0 : 1];
    if (m_refusing || pending) return;
    pending = true;
    const unsigned serial = m_checkSerial;
    CallAfter([this, id, serial] {
        m_pendingCheck[id == kHour ? 0 : 1] = false;
        // The sheet may have checked the box meanwhile (OK, a page change): once is enough.
        if (!m_refusing && serial == m_checkSerial && IsShownOnScreen()) CheckTime(id, true);
    });
}

void CRunAnalysisPage::OnKillFocusHour() { CheckBoxLater(kHour); }
void CRunAnalysisPage::OnKillFocusMinute() { CheckBoxLater(kMinute); }

void CRunAnalysisPage::OnLoginInformation() {
    auto& edit = EditorDialogs().editServiceLogin;
    if (!edit) return;
    std::string account = Text(m_schedule->GetAccount()), password = Text(m_schedule->GetNTPassword());
    if (!edit(account, password)) return;
    // Written at once: the account stays even when the sheet is cancelled.
    m_schedule->SetAccount(account.c_str());
    m_schedule->SetNTPassword(password.c_str());
}

bool CRunAnalysisPage::TakeCount(int id, int32_t& value) {
    m_refusing = true;  // the focus going back into a refused box is no focus change to check
    const bool ok = TakeNumberBox(this, id, 1, 10000, value);
    m_refusing = false;
    return ok;
}

bool CRunAnalysisPage::TakeValues() {
    // The start time is checked again here: a box that never lost the focus was never checked.
    ++m_checkSerial;
    if (!CheckTime(kHour, true) || !CheckTime(kMinute, true)) return false;
    CRunScheduleValues v = m_values;
    if (!TakeCount(kHours, v.hours) || !TakeCount(kDays, v.days) || !TakeCount(kWeeks, v.weeks)) return false;
    v.closeReport = Checked(this, kCloseReport) ? 1 : 0;
    v.frequency = Frequency();
    auto* pm = Control<wxRadioButton>(this, kPm);
    v.am = pm && pm->GetValue() ? 1 : 0;
    auto* weekday = Control<wxChoice>(this, kWeekday);
    v.weekday = weekday && weekday->GetSelection() != wxNOT_FOUND ? weekday->GetSelection() : 0;
    v.hourText = WindowText(this, kHour);
    v.minuteText = WindowText(this, kMinute);
    v.exit = Checked(this, kExit) ? 1 : 0;
    v.service = Checked(this, kService) ? 1 : 0;
    std::string message;
    if (v.Check(message) != CRunScheduleValues::kNoField) return false;  // checked above
    m_values = v;
    return true;
}

void CRunAnalysisPage::OnOK() {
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
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoDial(); }, kAutoDial);
}

void CRunDialupPage::OnInitDialog() {
    m_available = IsRasLibraryLoaded();
    if (!m_available) {
        for (int id : kDialupControls) EnableId(this, id, false);
        for (wxWindow* child : GetChildren())
            if (child->IsKindOf(wxCLASSINFO(wxStaticBox))) child->Enable(false);
        return;
    }
    Check(this, kAutoDial, m_schedule->GetDialup() != 0);
    SetWindowText(this, kUser, Text(m_schedule->GetUsername()));
    if (auto* password = Control<wxTextCtrl>(this, kPassword))
        password->ChangeValue(wxString::FromUTF8(Text(m_schedule->GetPassword()).c_str()));
    m_entriesFilled = false;
    OnAutoDial();
}

void CRunDialupPage::OnAutoDial() {
    const bool on = Checked(this, kAutoDial);
    for (int id : {kEntry, kUser, kPassword}) EnableId(this, id, on);
    if (on) FillEntryList();
}

void CRunDialupPage::FillEntryList() {
    if (m_entriesFilled) return;
    m_entriesFilled = true;
    auto* list = Control<wxChoice>(this, kEntry);
    if (!list) return;
    std::vector<std::string> entries;
    std::string error;
    if (!EnumRasEntries(entries, &error) && !error.empty()) Warn(error.c_str());
    for (const std::string& entry : entries) list->Append(Wx(entry));
    const int chosen = SelectDialEntry(entries, Text(m_schedule->GetDialEntry()));
    if (chosen < 0) {
        for (int id : {kEntry, kUser, kPassword}) EnableId(this, id, false);
        return;
    }
    list->SetSelection(chosen);
}

void CRunDialupPage::OnOK() {
    if (!m_available) return;
    m_schedule->SetDialup(Checked(this, kAutoDial) ? 1 : 0);
    auto* list = Control<wxChoice>(this, kEntry);
    const std::string entry = list && list->GetSelection() != wxNOT_FOUND ? Utf8(list->GetStringSelection()) : "";
    m_schedule->SetDialEntry(entry.c_str());
    m_schedule->SetUsername(WindowText(this, kUser).c_str());
    auto* password = Control<wxTextCtrl>(this, kPassword);
    m_schedule->SetPassword(password ? Utf8(password->GetValue()).c_str() : "");
}

// ---------------------------------------------------------------------------------------------
// Sheet

CRunSheet::CRunSheet(CScheduledOption* schedule, uint32_t captionId, wxWindow* parent, int firstPage)
    : CPropertySheet(parent, LoadStringId(captionId).value_or("Scheduler Options")) {
    m_taskPage = new CRunTaskPage(GetBookCtrl(), schedule);
    m_analysisPage = new CRunAnalysisPage(GetBookCtrl(), schedule);
    m_dialupPage = new CRunDialupPage(GetBookCtrl(), schedule);
    AddPage(m_taskPage, "Database to Update");
    AddPage(m_analysisPage, "Run Schedule");
    AddPage(m_dialupPage, "Dialup Connection");
    Finish(firstPage);
}

bool RunSchedulerSheet(CScheduledOption& schedule, wxWindow* parent) {
    CRunSheet sheet(&schedule, 140, parent, 0);
    return sheet.ShowModal() == wxID_OK;
}

}  // namespace pernoly
