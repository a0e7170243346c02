// The recently changed pages of a site, as the What's New page, the channel file and their
// previews list them: the rows of CQDB::GetNewPages whose age in whole days is at most a limit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Time.h"

namespace pernoly {

class CQDB;
class CQSet;

struct CNewPage {
    std::string url;
    std::string title;      // as listed: the user title, else the title, else "(untitled)"
    std::string pageTitle;  // the title column as stored
    PlatformTime modified = kInvalidTime;
};

struct CNewPageList {
    std::vector<CNewPage> pages;  // in the query's order: newest first, then by URL id
    size_t rowsRead = 0;          // every row of the result, listed or not
    bool failed = false;          // the query or a fetch failed; the rows read so far are kept
};

// The shown title: the user title, else the title, else "(untitled)".
std::string NewPageTitle(const std::string& title, const std::string& userTitle);

// Whole days from t to now, truncated toward zero: a page dated in the future is 0 or less.
inline int64_t AgeInDays(PlatformTime now, PlatformTime t) { return (now - t) / 86400; }

// Reads every row of a GetNewPages result (url, title, user title, last modified) and keeps
// those with a valid time at most maxAgeDays old. onRow runs once per row read.
CNewPageList SelectNewPages(CQSet& rows, int32_t maxAgeDays, PlatformTime now,
                            const std::function<void()>& onRow = {});
CNewPageList SelectNewPages(CQDB& db, int32_t maxAgeDays, PlatformTime now,
                            const std::function<void()>& onRow = {});

// The channel's title when none is set, from the host of page 1's URL: a name of three labels or
// more up to its last ".", less everything up to and including its first "." ("www.x.com" gives
// "x"); an IP address or a name of one or two labels whole; a URL without a host whole.
std::string ChannelTitleFromUrl(const std::string& url);
// The URL of page 1 and, in title, the title derived from it; both empty when page 1 is missing
// or not an HTML page.
std::string GetStartPageUrl(CQDB& db, std::string& title);

}  // namespace pernoly
