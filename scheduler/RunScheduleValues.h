// The scheduler sheet's Run Schedule and dial-up rules without windows: the start-time checks,
// the page's values and how OK writes them into the schedule, and the dial-up entry choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pernoly {

class CScheduledOption;

inline constexpr const char* kStartHourMessage = "Please enter an integer between 1 to 12 for the starting hour.";
inline constexpr const char* kStartMinuteMessage = "Please enter an integer between 0 to 59 for the starting minute.";

// The number of the text's leading decimal digits after blanks are trimmed (0 without any);
// digits is set when there was at least one.
int LeadingNumber(const std::string& text, bool* digits = nullptr);
// True for an hour of 1 to 12; shown is then the number as "%02d".
bool CheckStartHour(const std::string& text, std::string& shown);
// True for a minute of 0 to 59 that starts with a digit; shown is then "%02d".
bool CheckStartMinute(const std::string& text, std::string& shown);

struct CRunScheduleValues {
    enum Field { kNoField, kHourField, kMinuteField };

    int32_t closeReport = 0;
    int32_t frequency = 0;  // Run: 0 off, 1 at start-up, 2 once, 3 hours, 4 days, 5 weeks
    int32_t am = 0;         // StartAm: 0 a.m., 1 p.m.
    int32_t days = 1, hours = 1, weeks = 1;
    int32_t weekday = 0;
    std::string hourText = "01", minuteText = "00";
    int32_t exit = 0;
    int32_t service = 0;

    void Load(const CScheduledOption& schedule);
    // Both start-time checks; the texts are shown again as "%02d". The first refused field,
    // with its message, or kNoField.
    Field Check(std::string& message);
    // The values in the schedule's order, then NextTime, RunMode, RunAtStartDone and Service.
    // The service itself is installed or removed by the caller.
    void Store(CScheduledOption& schedule) const;
};

// The entry to select: the first that begins with dialEntry, case ignored, else the first;
// -1 without entries.
int SelectDialEntry(const std::vector<std::string>& entries, const std::string& dialEntry);

// The start-up countdown: five seconds shown one by one, then the start-up run may go.
class CStartRunCount {
public:
    static constexpr int kSeconds = 5;

    int Count() const { return m_count; }
    bool Finished() const { return m_finished; }
    // "Starting scheduled tasks in %d seconds ..." with the count.
    std::string Text() const;
    // One second: the count goes down while above 0; the tick after 0 finishes with the start-up
    // run state 1. True when this tick finished the count.
    bool Tick();
    // Finishes with the start-up run state 2.
    void Cancel();

private:
    int m_count = kSeconds;
    bool m_finished = false;
};

}  // namespace pernoly
