// The schedule: when the saved tasks run unattended, with the dial-up and service settings.
// It lives in the machine-wide product key, so the desktop program, the scheduled child and
// the service read the same record; each process holds its own copy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backend/SaveOptions.h"
#include "platform/Time.h"
#include "scheduler/ScheduledTask.h"

namespace pernoly {

// The start-up countdown window; the desktop supplies it, the service never makes one.
class IStartRunCountdown {
public:
    virtual ~IStartRunCountdown() = default;
};
using StartRunCountdownFactory = std::function<std::unique_ptr<IStartRunCountdown>()>;
void SetStartRunCountdownFactory(StartRunCountdownFactory factory);

// Process-wide start-up run state: 0 no countdown yet, 1 countdown finished (run now), 2 done
// or cancelled. The countdown sets 1 or 2.
enum : int { kStartupRunNone = 0, kStartupRunGo = 1, kStartupRunDone = 2 };
int GetStartupRunState();
void SetStartupRunState(int state);
// The one countdown window of the process, or null.
IStartRunCountdown* GetStartRunCountdown();

class CScheduledOption {
public:
    static constexpr const char* kSection = kScheduleSection;
    // A damaged store could name any number of tasks; more than this are not read.
    static constexpr int32_t kMaxTasks = 1000;

    CScheduledOption();
    virtual ~CScheduledOption();
    CScheduledOption(const CScheduledOption&) = delete;
    CScheduledOption& operator=(const CScheduledOption&) = delete;
    virtual const char* GetRuntimeClass() const { return "CScheduledOption"; }

    // The whole record and its tasks, in one batch.
    void Save();
    // Only the values this copy changed since it was loaded or saved, merged into the stored
    // record in one locked batch; tasks are never written. Lets a process that closes keep what
    // another one saved meanwhile.
    void SaveChanges();
    // Read-only: an account without write rights still sees the schedule.
    void Load();

    PlatformTime GetFirstRunTime() const;
    bool IsRunEnabled() const;
    // True when a run must start now; moves NextTime on along the schedule.
    bool IsTimeToRun();
    bool CheckTaskList();

    int BeginTasks();
    CScheduledTask* GetNextTask();
    bool HasMoreTasks() const;
    bool IsTaskListEmpty() const { return m_tasks.empty(); }
    void AddTask(std::unique_ptr<CScheduledTask> task);
    void RemoveAllTasks();
    int GetTaskCount() const { return static_cast<int>(m_tasks.size()); }
    CScheduledTask* GetTask(int i) const { return m_tasks.at(static_cast<size_t>(i)).get(); }

    bool IsTaskRunning() const { return m_taskRunning != 0; }
    void SetTaskRunning(bool running) { m_taskRunning = running ? 1 : 0; }

    int GetStartHour24() const;
    int GetStartDayOfWeek() const;

    // Frees the old text and keeps a copy of the new one (null or empty: no text).
    static void SetString(OptionText& field, const char* text);

#define PERNOLY_INT_FIELD(Name)     \
    int32_t Get##Name() const {     \
        return m_v.Name;            \
    }                               \
    void Set##Name(int32_t value) { \
        m_v.Name = value;           \
    }
#define PERNOLY_TEXT_FIELD(Name)       \
    const char* Get##Name() const {    \
        return TextOf(m_v.Name);       \
    }                                  \
    void Set##Name(const char* text) { \
        SetString(m_v.Name, text);     \
    }
    PERNOLY_INT_FIELD(ListCount)
    PERNOLY_INT_FIELD(CloseReport)
    PERNOLY_INT_FIELD(LoadReport)
    PERNOLY_INT_FIELD(CreateReport)
    PERNOLY_INT_FIELD(Exit)
    PERNOLY_INT_FIELD(Run)
    PERNOLY_INT_FIELD(AtDay)
    PERNOLY_INT_FIELD(AtHour)
    PERNOLY_INT_FIELD(AtWeek)
    PERNOLY_INT_FIELD(StartHour)
    PERNOLY_INT_FIELD(StartMinute)
    PERNOLY_INT_FIELD(StartAm)
    PERNOLY_INT_FIELD(StartDay)
    PERNOLY_INT_FIELD(Dialup)
    PERNOLY_INT_FIELD(RunAtStartDone)
    PERNOLY_INT_FIELD(RunMode)
    PERNOLY_INT_FIELD(Service)
    PERNOLY_TEXT_FIELD(DialEntry)
    PERNOLY_TEXT_FIELD(Username)
    PERNOLY_TEXT_FIELD(Password)
    PERNOLY_TEXT_FIELD(Account)
    PERNOLY_TEXT_FIELD(NTPassword)
    PERNOLY_TEXT_FIELD(StartUrl)
    PERNOLY_TEXT_FIELD(OutputFile)
#undef PERNOLY_INT_FIELD
#undef PERNOLY_TEXT_FIELD
    PlatformTime GetNextTime() const {
        return m_v.NextTime;
    }
    void SetNextTime(PlatformTime t) {
        m_v.NextTime = t;
    }

    // The stored values, in store order (passwords in clear here).
    struct Values {
        int32_t ListCount = 0;
        PlatformTime NextTime = 0;
        int32_t CloseReport = 0, LoadReport = 0, CreateReport = 0, Exit = 0, Run = 0;
        int32_t AtDay = 1, AtHour = 1, AtWeek = 1, StartHour = 1, StartMinute = 0, StartAm = 0, StartDay = 0;
        int32_t Dialup = 0, RunAtStartDone = 0, RunMode = 0;
        OptionText DialEntry, Username, StartUrl, OutputFile, Password, Account, NTPassword;
        int32_t Service = 0;
    };

private:
    // Today's date (of t) plus days, at the start time; daylight saving by the calendar.
    PlatformTime AtStartTime(PlatformTime t, int64_t days) const;
    // The next slot of a timed schedule after the given one.
    PlatformTime NextSlot(PlatformTime slot, PlatformTime after) const;
    void WriteValues(const Values* unchangedSince);

    std::vector<std::unique_ptr<CScheduledTask>> m_tasks;
    size_t m_cursor = 0;
    Values m_v;
    Values m_loaded;  // as last loaded or saved, for SaveChanges
    int32_t m_taskRunning = 0;
};

}  // namespace pernoly
