// Pages written straight into a site database's URL tables, with local wall-clock times as a
// scan stores them.
#pragma once

#include <ctime>
#include <string>

#include "Database/QDB.h"
#include "platform/Time.h"

namespace pernoly::test {

struct SitePage {
    std::string url;
    const char* title = "Page";
    const char* userTitle = nullptr;
    int32_t mime = 1;
    bool hidden = false;
};

// Local fields to a time value.
inline PlatformTime LocalTime(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return LocalToTime(fields);
}

// Adds the page with the given local fields (null: no time); its URL id.
inline int32_t AddPageStamp(CQDB& db, const SitePage& page, const SQL_TIMESTAMP_STRUCT* stamp) {
    const int32_t id = db.GetUrlId(page.url);
    unsigned char zero = 0, hidden = page.hidden ? 1 : 0;
    db.Execute(
        "INSERT INTO ZOL_URL_INFO (Id,MimeId,Title,UserTitle,UserHidden,LastModified,Good,Warning,Bad,HasChildren) "
        "VALUES (?,?,?,?,?,?,?,?,?,?)",
        "iissbTbbbb", &id, &page.mime, page.title, page.userTitle, &hidden, stamp, &zero, &zero, &zero, &zero);
    return id;
}

// Adds the page modified at t (kInvalidTime: no time).
inline int32_t AddPage(CQDB& db, const SitePage& page, PlatformTime t) {
    SQL_TIMESTAMP_STRUCT ts{};
    const bool dated = TimeToTimestamp(t, ts);
    return AddPageStamp(db, page, dated ? &ts : nullptr);
}

// Sets TZ for the test's lifetime.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

}  // namespace pernoly::test
