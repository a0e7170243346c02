/*
 * Moves listing dates that seem to lie in the future back a year, because FTP listings often leave
 * out the year of recent files.
 */
#include "backend/FtpRequest.h"

#include <ctime>

namespace pernoly {

PlatformTime FtpListingTimeToTime(PlatformTime fileTime, PlatformTime now) {
    if (fileTime == kInvalidTime) return kInvalidTime;
    if (now == kInvalidTime) now = CurrentTime();
    if (fileTime <= now + 24 * 3600) return fileTime;
    struct tm local {};
    if (!TimeToLocal(fileTime, local)) return fileTime;
    local.tm_year -= 1;
    // A negative value leaves daylight saving time to be worked out for the earlier date.
    local.tm_isdst = -1;
    PlatformTime earlier = LocalToTime(local);
    return earlier == kInvalidTime ? fileTime : earlier;
}

}  // namespace pernoly
