#include "generators/NewPages.h"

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
    std::string title = url.substr(0, url.rfind('.'));
    const size_t dot = title.find('.');
    if (dot != std::string::npos) title.erase(0, dot + 1);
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
