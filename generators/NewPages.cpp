#include "generators/NewPages.h"

#include <arpa/inet.h>

#include <algorithm>

#include "Database/QDB.h"

namespace pernoly {

std::string NewPageTitle(const std::string& title, const std::string& userTitle) {
    if (!userTitle.empty()) return userTitle;
    if (!title.empty()) return title;
    return "(untitled)";
}

CNewPageList SelectNewPages(CQSet& rows, int32_t maxAgeDays, PlatformTime now,
                            const std::function<void()>& onRow) {
    CNewPageList list;
    std::string url, title, userTitle;
    for (; !rows.IsEOF(); rows.MoveNext()) {
        ++list.rowsRead;
        if (onRow) onRow();
        PlatformTime modified = kInvalidTime;
        if (!rows.GetTime(4, modified) || modified == kInvalidTime) continue;
        if (AgeInDays(now, modified) > maxAgeDays) continue;
        rows.GetString(1, url);
        rows.GetString(2, title);
        rows.GetString(3, userTitle);
        list.pages.push_back(CNewPage{url, NewPageTitle(title, userTitle), title, modified});
    }
    list.failed = rows.Failed();
    return list;
}

CNewPageList SelectNewPages(CQDB& db, int32_t maxAgeDays, PlatformTime now, const std::function<void()>& onRow) {
    auto rows = db.GetNewPages();
    if (!rows) {
        CNewPageList list;
        list.failed = true;
        return list;
    }
    return SelectNewPages(*rows, maxAgeDays, now, onRow);
}

std::string ChannelTitleFromUrl(const std::string& url) {
    // The authority: after "//", up to the path, without a user part or a port; an IPv6
    // address without its brackets.
    const size_t slashes = url.find("//");
    if (slashes == std::string::npos) return url;
    std::string host = url.substr(slashes + 2, url.find_first_of("/?#", slashes + 2) - slashes - 2);
    if (const size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (!host.empty() && host.front() == '[') host = host.substr(1, host.find(']') - 1);
    else host = host.substr(0, host.find(':'));
    // A file URL has no host: its whole text names it best.
    if (host.empty()) return url;
    // An address has no name to take a middle part of, and "x.com" or "localhost" would lose
    // half of theirs.
    unsigned char address[sizeof(in6_addr)];
    if (inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1)
        return host;
    if (std::count(host.begin(), host.end(), '.') < 2) return host;
    std::string title = host.substr(0, host.rfind('.'));
    title.erase(0, title.find('.') + 1);
    return title;
}

std::string GetStartPageUrl(CQDB& db, std::string& title) {
    title.clear();
    auto set = db.GetPageTitle(1);
    std::string url;
    if (!set || set->IsEOF() || !set->GetString(1, url)) return {};
    title = ChannelTitleFromUrl(url);
    return url;
}

}  // namespace pernoly
