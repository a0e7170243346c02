// The scheduler sheet: the tasks with their outputs and publish targets, the run schedule with
// the service switch, and the dial-up connection. Each page edits copies and writes into the
// schedule record only on OK, and only when it was shown.
#pragma once

#include <cstdint>
#include <string>

#include "desktop/PropertySheet.h"
#include "scheduler/RunScheduleValues.h"
#include "scheduler/RunTaskList.h"

class wxKeyEvent;

namespace pernoly {

class CScheduledOption;

class CRunTaskPage : public CSheetPage {
public:
    enum { IDD = 256 };
    CRunTaskPage(wxWindow* parent, CScheduledOption* schedule);

    void OnInitDialog() override;
    static std::string GetDataSourceName(const std::string& connect) { return pernoly::GetDataSourceName(connect); }
    void OnAddFile();
    void OnAddOdbc();
    void OnDelete();
    void OnDeleteAll();
    void OnSelectTask();
    // A click on the flag's check box; its Setting button.
    void OnCheck(CRunTaskList::Flag flag);
    void OnSetting(CRunTaskList::Flag flag);
    // Refused while a task has an output ticked without a target: its run could not publish it.
    bool TakeValues() override;
    void OnOK() override;

    const CRunTaskList& Tasks() const { return m_tasks; }
    static int CheckId(CRunTaskList::Flag flag);
    static int SettingId(CRunTaskList::Flag flag);

private:
    // The list box from the model's lines, each line's client data its task index; the line
    // of keepItem (a task index) is selected again.
    void FillList(int keepItem);
    void EnableOutputs(bool enable);
    void ShowFlags();
    void OnCharHook(wxKeyEvent& event);

    CScheduledOption* m_schedule;
    CRunTaskList m_tasks;
};

class CRunAnalysisPage : public CSheetPage {
public:
    enum { IDD = 254 };
    CRunAnalysisPage(wxWindow* parent, CScheduledOption* schedule);

    void OnInitDialog() override;
    void OnFrequency();
    void OnKillFocusHour();
    void OnKillFocusMinute();
    void OnRunAsService();
    void OnLoginInformation();
    bool TakeValues() override;
    void OnOK() override;
    const CRunScheduleValues& Values() const { return m_values; }

private:
    int Frequency() const;
    // The deferred check of a box that lost the focus: no box opens inside the focus change.
    void CheckBoxLater(int id);
    bool CheckTime(int id, bool showMessage);
    bool TakeCount(int id, int32_t& value);

    CScheduledOption* m_schedule;
    CRunScheduleValues m_values;
    bool m_refusing = false;  // a refusal's box is up or the focus is going back
    unsigned m_checkSerial = 0;  // counts the sheet's own checks
    bool m_pendingCheck[2] = {false, false};  // hour, minute
};

class CRunDialupPage : public CSheetPage {
public:
    enum { IDD = 253 };
    CRunDialupPage(wxWindow* parent, CScheduledOption* schedule);

    void OnInitDialog() override;
    void OnAutoDial();
    void FillEntryList();
    void OnOK() override;

private:
    CScheduledOption* m_schedule;
    bool m_available = false;
    bool m_entriesFilled = false;
};

class CRunSheet : public CPropertySheet {
public:
    // The three pages on the schedule; the caption from the string table; no Apply button.
    CRunSheet(CScheduledOption* schedule, uint32_t captionId, wxWindow* parent, int firstPage = 0);

    CRunTaskPage* TaskPage() const { return m_taskPage; }
    CRunAnalysisPage* AnalysisPage() const { return m_analysisPage; }
    CRunDialupPage* DialupPage() const { return m_dialupPage; }

private:
    CRunTaskPage* m_taskPage;
    CRunAnalysisPage* m_analysisPage;
    CRunDialupPage* m_dialupPage;
};

// Tools, Scheduler: the sheet on the schedule over the parent, from the first page; true on OK.
bool RunSchedulerSheet(CScheduledOption& schedule, wxWindow* parent);

}  // namespace pernoly
