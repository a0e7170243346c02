/*
 * Keeps the record of when saved tasks run unattended, and decides on each poll whether a run must
 * start now. One table drives loading, full saving and change-only saving, with m_loaded as the
 * baseline that tells which values changed. A caller asks IsRunEnabled and then IsTimeToRun, which
 * moves the schedule on and rewinds the task cursor, and afterwards walks the tasks with
 * GetNextTask. Start-up runs also depend on a countdown window and a run state shared by the whole
 * process, guarded by one mutex.
 */
#include "scheduler/ScheduledOption.h"

#include <syslog.h>

#include <ctime>
#include <mutex>

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/RunState.h"
#include "platform/Secret.h"

namespace pernoly {

namespace {

// Guards the factory, the window and the run state below. It is not recursive, so code that may
// call the accessors here must run with it released.
std::mutex g_startupMutex;
StartRunCountdownFactory g_countdownFactory;
std::unique_ptr<IStartRunCountdown> g_countdown;
int g_startupRunState = kStartupRunNone;

using V = CScheduledOption::Values;
// Chooses how an entry is read, written and compared. Secret is held in clear in memory and
// converted only on its way to or from the store.
enum class Kind { Dword, Time, Text, Secret };
struct Entry {
    const char* name;
    Kind kind;
    // Dword entries set number, Text and Secret entries set text, and the Time entry leaves both
    // null because its code uses NextTime directly.
    int32_t V::*number;
    OptionText V::*text;
};

// The stored values in store order.
const Entry kEntries[] = {
    {"ListCount", Kind::Dword, &V::ListCount, nullptr},
    {"NextTime", Kind::Time, nullptr, nullptr},
    {"CloseReport", Kind::Dword, &V::CloseReport, nullptr},
    {"LoadReport", Kind::Dword, &V::LoadReport, nullptr},
    {"CreateReport", Kind::Dword, &V::CreateReport, nullptr},
    {"Exit", Kind::Dword, &V::Exit, nullptr},
    {"Run", Kind::Dword, &V::Run, nullptr},
    {"AtDay", Kind::Dword, &V::AtDay, nullptr},
    {"AtHour", Kind::Dword, &V::AtHour, nullptr},
    {"AtWeek", Kind::Dword, &V::AtWeek, nullptr},
    {"StartHour", Kind::Dword, &V::StartHour, nullptr},
    {"StartMinute", Kind::Dword, &V::StartMinute, nullptr},
    {"StartAm", Kind::Dword, &V::StartAm, nullptr},
    {"StartDay", Kind::Dword, &V::StartDay, nullptr},
    {"Dialup", Kind::Dword, &V::Dialup, nullptr},
    {"RunAtStartDone", Kind::Dword, &V::RunAtStartDone, nullptr},
    {"RunMode", Kind::Dword, &V::RunMode, nullptr},
    {"DialEntry", Kind::Text, nullptr, &V::DialEntry},
    {"Username", Kind::Text, nullptr, &V::Username},
    {"StartUrl", Kind::Text, nullptr, &V::StartUrl},
    {"OutputFile", Kind::Text, nullptr, &V::OutputFile},
    {"Password", Kind::Secret, nullptr, &V::Password},
    {"Account", Kind::Text, nullptr, &V::Account},
    {"NTPassword", Kind::Secret, nullptr, &V::NTPassword},
    {"Service", Kind::Dword, &V::Service, nullptr},
};

bool SameValue(const Entry& e, const V& a, const V& b) {
    switch (e.kind) {
        case Kind::Dword:
            return a.*e.number == b.*e.number;
        case Kind::Time:
            return a.NextTime == b.NextTime;
        default:
            return a.*e.text == b.*e.text;
    }
}

PlatformTime CutToMinute(PlatformTime t) {
    // The double remainder rounds down for negative times too: 125 gives 120, and -30 gives -60
    // rather than 0.
    return t - ((t % 60) + 60) % 60;
}

}  // namespace

void SetStartRunCountdownFactory(StartRunCountdownFactory factory) {
    std::lock_guard<std::mutex> lock(g_startupMutex);
    g_countdownFactory = std::move(factory);
}

int GetStartupRunState() {
    std::lock_guard<std::mutex> lock(g_startupMutex);
    return g_startupRunState;
}

void SetStartupRunState(int state) {
    std::lock_guard<std::mutex> lock(g_startupMutex);
    g_startupRunState = state;
}

// The window stays owned here. IsTimeToRun destroys it once the run state has left
// kStartupRunNone, so the pointer must not be kept across polls.
IStartRunCountdown* GetStartRunCountdown() {
    std::lock_guard<std::mutex> lock(g_startupMutex);
    return g_countdown.get();
}

CScheduledOption::CScheduledOption() = default;
CScheduledOption::~CScheduledOption() = default;

void CScheduledOption::SetString(OptionText& field, const char* text) {
    // Empty text is stored as no text, so a field set to "" and one never set compare equal in
    // SaveChanges.
    if (!text || !*text)
        field.reset();
    else
        AssignString(text, field);
}

int CScheduledOption::GetStartHour24() const {
    // StartAm equal to 1 selects the afternoon half: 3 becomes 15 and 12 stays 12. With any other
    // value 12 becomes 0, which is midnight.
    if (m_v.StartAm == 1) return m_v.StartHour == 12 ? 12 : m_v.StartHour + 12;
    return m_v.StartHour == 12 ? 0 : m_v.StartHour;
}

int CScheduledOption::GetStartDayOfWeek() const {
    // StartDay counts from Monday as 0, and the result counts from Sunday as 1, to match tm_wday +
    // 1. Monday 0 gives 2, Saturday 5 gives 7 and Sunday 6 gives 1.
    return m_v.StartDay == 6 ? 1 : m_v.StartDay + 2;
}

// With null every entry is written; with a baseline only those that differ from it, which leaves
// another process's newer values in place.
void CScheduledOption::WriteValues(const Values* unchangedSince) {
    CRegistry reg(0);
    for (const Entry& e : kEntries) {
        // The count belongs to the stored tasks, which a change-only save does not write. Writing
        // it alone could make it disagree with a task list saved by another process.
        if (unchangedSince && (e.kind == Kind::Dword && e.number == &V::ListCount)) continue;
        if (unchangedSince && SameValue(e, m_v, *unchangedSince)) continue;
        switch (e.kind) {
            case Kind::Dword:
                reg.WriteInt(kSection, e.name, m_v.*e.number);
                break;
            case Kind::Time:
                reg.WriteDate(kSection, e.name, m_v.NextTime);
                break;
            case Kind::Text:
                reg.WriteString(kSection, e.name, (m_v.*e.text).value_or(""));
                break;
            case Kind::Secret: {
                std::string current;
                // The text now in the store goes to SecretToStore along with the new one; nullopt
                // tells it that nothing was read, as distinct from an empty value.
                const bool stored = reg.ReadString(kSection, e.name, current);
                reg.WriteString(kSection, e.name,
                                SecretToStore((m_v.*e.text).value_or(""), true,
                                              stored ? std::optional(current) : std::nullopt));
                break;
            }
        }
    }
}

void CScheduledOption::Save() {
    // Set before the batch so that the stored count matches the tasks written; AddTask and
    // RemoveAllTasks do not touch it.
    m_v.ListCount = static_cast<int32_t>(m_tasks.size());
    CRegistry::RunBatch(true, [&] {
        WriteValues(nullptr);
        for (size_t n = 0; n < m_tasks.size(); ++n) m_tasks[n]->Save(static_cast<int>(n));
    });
    m_loaded = m_v;
}

void CScheduledOption::SaveChanges() {
    CRegistry::RunBatch(true, [&] { WriteValues(&m_loaded); });
    Values saved = m_v;
    // ListCount was not written, so the baseline keeps the count from the last load or full save.
    saved.ListCount = m_loaded.ListCount;
    m_loaded = saved;
}

void CScheduledOption::Load() {
    RemoveAllTasks();
    CRegistry::RunBatch(false, [&] {
        CRegistry reg(0);
        for (const Entry& e : kEntries) {
            std::string text;
            switch (e.kind) {
                case Kind::Dword:
                    reg.ReadInt(kSection, e.name, m_v.*e.number);
                    break;
                case Kind::Time:
                    // Empty text is the invalid time of a weekly schedule waiting for its day.
                    if (reg.ReadString(kSection, e.name, text) && text.empty())
                        m_v.NextTime = kInvalidTime;
                    else
                        reg.ReadDate(kSection, e.name, m_v.NextTime);
                    break;
                case Kind::Text:
                    reg.ReadString(kSection, e.name, text);
                    SetString(m_v.*e.text, text.c_str());
                    break;
                case Kind::Secret:
                    reg.ReadString(kSection, e.name, text);
                    SetString(m_v.*e.text, UnprotectSecret(text, LegacySecretForm::Base64).c_str());
                    break;
            }
        }
        // Clamped before the loop uses it: -3 reads no tasks and 5000 reads the first 1000.
        if (m_v.ListCount < 0 || m_v.ListCount > kMaxTasks) {
            SystemLog(LOG_WARNING, "The schedule names " + std::to_string(m_v.ListCount) +
                                       " tasks; only up to " + std::to_string(kMaxTasks) + " are read");
            m_v.ListCount = m_v.ListCount < 0 ? 0 : kMaxTasks;
        }
        for (int32_t n = 0; n < m_v.ListCount; ++n) {
            auto task = std::make_unique<CScheduledTask>();
            task->Load(n);
            AddTask(std::make_unique<CScheduledTask>(*task));
        }
    });
    // Other kinds get the current minute in place of an invalid time. A weekly schedule (Run 5)
    // keeps it until IsTimeToRun meets its weekday.
    if (m_v.Run != 5 && m_v.NextTime == kInvalidTime) m_v.NextTime = CutToMinute(CurrentTime());
    // Taken after the corrections above, so a clamped count or a filled-in time does not count as
    // a change for SaveChanges.
    m_loaded = m_v;
}

PlatformTime CScheduledOption::AtStartTime(PlatformTime t, int64_t days) const {
    struct tm fields {};
    if (!TimeToLocal(t, fields)) return kInvalidTime;
    // The day may run past the end of the month, such as 31 + 1; LocalToTime has to carry it over.
    // Adding calendar days rather than 86400 seconds keeps the local start time across a clock
    // change.
    fields.tm_mday += static_cast<int>(days);
    fields.tm_hour = GetStartHour24();
    fields.tm_min = m_v.StartMinute;
    fields.tm_sec = 0;
    return LocalToTime(fields);
}

PlatformTime CScheduledOption::GetFirstRunTime() const {
    if (m_v.Run == 5) return kInvalidTime;
    PlatformTime now = CurrentTime();
    PlatformTime t = AtStartTime(now, 0);
    // A start time equal to now counts as past: with a 14:30 start, asking at exactly 14:30:00
    // gives tomorrow.
    return t > now ? t : AtStartTime(now, 1);
}

bool CScheduledOption::IsRunEnabled() const {
    if (m_v.Run == 0 || m_taskRunning || m_tasks.empty() || m_v.RunMode == 0) return false;
    if (RunState().scanning.load()) return false;
    // A start-up schedule (Run 1) is spent once RunAtStartDone is set, which IsTimeToRun does as
    // it releases the run.
    return !(m_v.Run == 1 && m_v.RunAtStartDone);
}

PlatformTime CScheduledOption::NextSlot(PlatformTime slot, PlatformTime after) const {
    // Steps of the schedule from the slot until later than "after": elapsed hours for kind 3,
    // calendar days at the start time for kinds 4 and 5, so neither a poll's lateness nor a
    // daylight-saving change moves the schedule.
    if (m_v.Run == 3) {
        int64_t step = static_cast<int64_t>(m_v.AtHour < 1 ? 1 : m_v.AtHour) * 3600;
        if (slot > after) return slot;
        // The result is strictly later than "after" and stays on the slot's grid. With slot 10:00
        // and a step of 2 hours, 13:30 gives 14:00, and exactly 14:00 gives 16:00.
        return slot + ((after - slot) / step + 1) * step;
    }
    int64_t days = m_v.Run == 5 ? 7 * static_cast<int64_t>(m_v.AtWeek < 1 ? 1 : m_v.AtWeek)
                                : static_cast<int64_t>(m_v.AtDay < 1 ? 1 : m_v.AtDay);
    // Skip whole steps at once when the slot lies far back (a record never run, a long pause).
    int64_t behind = (after - slot) / (days * 86400);
    // Jumps one step short of the estimate, since days of 23 or 25 hours make the division
    // inexact; the loop below does the rest. Daily and ten and a half days behind: skip is 9, the
    // first try is day 10 and the loop ends on day 11.
    int64_t skip = behind > 1 ? (behind - 1) * days : 0;
    PlatformTime next = AtStartTime(slot, skip + days);
    for (int64_t k = 2; next != kInvalidTime && next <= after; ++k) next = AtStartTime(slot, skip + k * days);
    return next;
}

// Changes state even when it answers false, and a timed slot is due only during its own 60
// seconds, so polls further apart than a minute can miss one.
bool CScheduledOption::IsTimeToRun() {
    if (m_tasks.empty()) return false;
    if (m_v.Run == 1) {
        std::unique_lock<std::mutex> lock(g_startupMutex);
        switch (g_startupRunState) {
            case kStartupRunDone: {
                // Moved into a local so that the window is destroyed after the unlock, because its
                // destructor may call back into the run state functions.
                auto old = std::move(g_countdown);
                lock.unlock();
                return false;
            }
            case kStartupRunNone: {
                if (!g_countdown && g_countdownFactory) {
                    auto factory = g_countdownFactory;
                    // The factory runs unlocked for the same reason. Another thread may have
                    // stored a window meanwhile, hence the second check after locking again.
                    lock.unlock();
                    auto window = factory();
                    lock.lock();
                    if (!g_countdown) g_countdown = std::move(window);
                }
                return false;
            }
            default: {
                auto old = std::move(g_countdown);
                // Marking the state done under the lock lets only one caller take the go signal.
                g_startupRunState = kStartupRunDone;
                lock.unlock();
                m_cursor = 0;
                m_v.RunAtStartDone = 1;
                return true;
            }
        }
    }
    if (m_v.Run < 2 || m_v.Run > 5) return false;
    PlatformTime now = CurrentTime();
    if (m_v.Run == 5) {
        struct tm today {};
        // On other weekdays NextTime is left untouched, so a missed week is sorted out when the
        // right day comes.
        if (!TimeToLocal(now, today) || today.tm_wday + 1 != GetStartDayOfWeek()) return false;
        // A weekly schedule waiting for its first day, or one whose time lies on another
        // weekday, starts from today's start time.
        struct tm slotDay {};
        if (m_v.NextTime == kInvalidTime || !TimeToLocal(m_v.NextTime, slotDay) ||
            slotDay.tm_wday + 1 != GetStartDayOfWeek())
            m_v.NextTime = AtStartTime(now, 0);
    } else if (m_v.NextTime == kInvalidTime) {
        m_v.NextTime = CutToMinute(now);
    }
    if (now < m_v.NextTime) return false;
    bool due;
    if (m_v.Run == 2) {
        due = now < m_v.NextTime + 60;
        // A one-time schedule switches itself off whether or not it was caught in time. For
        // 08:00:00, a poll at 08:00:59 runs it, while one at 08:01:00 only disables it.
        m_v.RunMode = 0;
    } else {
        // A slot whose minute has passed is skipped; the one whose minute this is runs.
        if (m_v.NextTime + 60 <= now) m_v.NextTime = NextSlot(m_v.NextTime, now - 60);
        due = m_v.NextTime <= now && now < m_v.NextTime + 60;
        // Moving past now before the run starts keeps a second poll in the same minute from
        // starting it again.
        if (due || m_v.NextTime <= now) m_v.NextTime = NextSlot(m_v.NextTime, now);
    }
    m_cursor = 0;
    return due;
}

// Switches off a schedule without tasks, in memory only. It answers false just for the call that
// made the change; a repeated call finds Run at 0 and answers true.
bool CScheduledOption::CheckTaskList() {
    if (m_v.Run != 0 && m_tasks.empty()) {
        m_v.Run = 0;
        return false;
    }
    return true;
}

int CScheduledOption::BeginTasks() {
    m_cursor = 0;
    return static_cast<int>(m_tasks.size());
}

CScheduledTask* CScheduledOption::GetNextTask() {
    if (m_cursor >= m_tasks.size()) return nullptr;
    // The list keeps ownership; the pointer is good until RemoveAllTasks or Load clears it.
    return m_tasks[m_cursor++].get();
}

bool CScheduledOption::HasMoreTasks() const {
    return m_cursor < m_tasks.size();
}

void CScheduledOption::AddTask(std::unique_ptr<CScheduledTask> task) {
    if (task) m_tasks.push_back(std::move(task));
}

void CScheduledOption::RemoveAllTasks() {
    m_tasks.clear();
    // Reset with the list, so a cursor from an earlier walk cannot skip tasks added later.
    m_cursor = 0;
}

}  // namespace pernoly
