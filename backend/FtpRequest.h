// The FTP side of the request layer, shared by the FTP checker and the crawl driver's publishing.
#pragma once

#include "platform/Time.h"

namespace pernoly {

// A date of an FTP listing (its wall-clock time, taken as local time): when it lies more than
// a day after now, the same date a year earlier. now is the current time unless given.
PlatformTime FtpListingTimeToTime(PlatformTime fileTime, PlatformTime now = kInvalidTime);

}  // namespace pernoly
