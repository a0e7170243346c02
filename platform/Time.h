// The platform time value: seconds since 1970-01-01 00:00:00 UTC, -1 for "invalid".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pernoly {

using PlatformTime = int64_t;
inline constexpr PlatformTime kInvalidTime = -1;

// A broken-down date and time as the platform's system-time record holds it.
struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// "Now" for every part of the program: the system clock, or the source a test has pinned.
PlatformTime CurrentTime();

// Makes CurrentTime answer the source's value on every thread; an empty source restores the
// system clock. Tests only: a test that sets a source clears it before it ends.
using TimeSource = std::function<PlatformTime()>;
void SetTimeSourceForTest(TimeSource source);

// Pins CurrentTime to a fixed value for a scope.
class CFixedTimeForTest {
public:
    explicit CFixedTimeForTest(PlatformTime now) { SetTimeSourceForTest([now] { return now; }); }
    ~CFixedTimeForTest() { SetTimeSourceForTest(nullptr); }
    CFixedTimeForTest(const CFixedTimeForTest&) = delete;
    CFixedTimeForTest& operator=(const CFixedTimeForTest&) = delete;
};

// Local broken-down time of a time value; false for the invalid time or one out of range.
bool TimeToLocal(PlatformTime t, struct tm& out);
bool TimeToUtc(PlatformTime t, struct tm& out);
// Local fields to a time value (mktime); kInvalidTime when they cannot be represented.
PlatformTime LocalToTime(const struct tm& fields);

// strftime in the C locale, whatever the process locale is. Empty for the invalid time.
std::string FormatLocalTime(PlatformTime t, const char* format);
std::string FormatUtcTime(PlatformTime t, const char* format);

}  // namespace pernoly
