/*
 * Moves the run schedule between a CScheduledOption and plain values, checks the typed start time,
 * and runs the start-up countdown. The order is Load, edit, Check, Store: Store parses the two
 * texts again without a range check, so Check must have answered kNoField. The countdown ends
 * once, by Tick or Cancel, and whichever comes first sets the start-up run state.
 */
#include "scheduler/RunScheduleValues.h"

#include <cstdio>

#include "platform/Text.h"
#include "scheduler/ScheduledOption.h"

namespace pernoly {

namespace {

std::string TwoDigits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

}  // namespace

int LeadingNumber(const std::string& text, bool* digits) {
    const std::string trimmed = TrimAscii(text);
    int n = 0;
    size_t i = 0;
    // n stops growing at six digits, so long input cannot overflow: "1234567" gives 123456, which
    // the range checks still refuse. i runs on over the remaining digits.
    for (; i < trimmed.size() && trimmed[i] >= '0' && trimmed[i] <= '9'; ++i)
        if (n < 100000) n = n * 10 + (trimmed[i] - '0');  // anything this large is refused anyway
    if (digits) *digits = i > 0;
    return n;
}

bool CheckStartHour(const std::string& text, std::string& shown) {
    const int hour = LeadingNumber(text);
    if (hour < 1 || hour > 12) return false;
    shown = TwoDigits(hour);
    return true;
}

bool CheckStartMinute(const std::string& text, std::string& shown) {
    bool digits = false;
    const int minute = LeadingNumber(text, &digits);
    // Text without digits also gives 0, a valid minute, so digits has to tell "" from "0".
    if (!digits || minute > 59) return false;
    shown = TwoDigits(minute);
    return true;
}

void CRunScheduleValues::Load(const CScheduledOption& s) {
    closeReport = s.GetCloseReport();
    frequency = s.GetRun();
    am = s.GetStartAm();
    days = s.GetAtDay();
    hours = s.GetAtHour();
    weeks = s.GetAtWeek();
    weekday = s.GetStartDay();
    hourText = TwoDigits(s.GetStartHour());
    minuteText = TwoDigits(s.GetStartMinute());
    exit = s.GetExit();
    service = s.GetService();
}

CRunScheduleValues::Field CRunScheduleValues::Check(std::string& message) {
    // Input and result are the same string: it is read before it is written, and a refused text
    // stays as typed.
    if (!CheckStartHour(hourText, hourText)) {
        message = kStartHourMessage;
        return kHourField;
    }
    if (!CheckStartMinute(minuteText, minuteText)) {
        message = kStartMinuteMessage;
        return kMinuteField;
    }
    return kNoField;
}

void CRunScheduleValues::Store(CScheduledOption& s) const {
    s.SetCloseReport(closeReport);
    s.SetExit(exit);
    s.SetRun(frequency);
    s.SetAtHour(hours);
    s.SetAtDay(days);
    s.SetAtWeek(weeks);
    s.SetStartHour(LeadingNumber(hourText));
    s.SetStartMinute(LeadingNumber(minuteText));
    s.SetStartAm(am);
    s.SetStartDay(weekday);
    // Asked only after the run, interval and start setters, so that the schedule already holds the
    // new values.
    s.SetNextTime(s.GetFirstRunTime());
    s.SetRunMode(s.GetRun() != 0 ? 1 : 0);
    s.SetRunAtStartDone(1);
    s.SetService(service);
}

int SelectDialEntry(const std::vector<std::string>& entries, const std::string& dialEntry) {
    if (entries.empty()) return -1;
    if (!dialEntry.empty()) {
        const std::string prefix = AsciiLower(dialEntry);
        // "off" picks index 1 from "Home" and "Office"; an entry shorter than the prefix cannot
        // match.
        for (size_t i = 0; i < entries.size(); ++i)
            if (AsciiLower(entries[i]).compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    }
    return 0;
}

std::string CStartRunCount::Text() const {
    return "Starting scheduled tasks in " + std::to_string(m_count) + " seconds ...";
}

bool CStartRunCount::Tick() {
    if (m_finished) return false;
    // Five ticks take the count from 5 to 0; the sixth finishes.
    if (m_count > 0) {
        --m_count;
        return false;
    }
    m_finished = true;
    SetStartupRunState(kStartupRunGo);
    return true;
}

void CStartRunCount::Cancel() {
    if (m_finished) return;
    m_count = 0;
    m_finished = true;
    SetStartupRunState(kStartupRunDone);
}

}  // namespace pernoly
