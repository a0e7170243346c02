#include "platform/Time.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <locale.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace pernoly {

namespace {

// The pinned source. The flag keeps the normal path free of the lock.
std::atomic<bool> g_pinned{false};
std::mutex g_sourceMutex;
std::shared_ptr<const TimeSource> g_source;

}  // namespace

PlatformTime CurrentTime() {
    if (g_pinned.load(std::memory_order_acquire)) {
        std::shared_ptr<const TimeSource> source;
        {
            std::lock_guard<std::mutex> lock(g_sourceMutex);
            source = g_source;
        }
        if (source) return (*source)();
    }
    return static_cast<PlatformTime>(::time(nullptr));
}

void SetTimeSourceForTest(TimeSource source) {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_source = source ? std::make_shared<const TimeSource>(std::move(source)) : nullptr;
    g_pinned.store(static_cast<bool>(g_source), std::memory_order_release);
}

bool TimeToLocal(PlatformTime t, struct tm& out) {
    if (t == kInvalidTime) return false;
    time_t tt = static_cast<time_t>(t);
    return localtime_r(&tt, &out) != nullptr;
}

bool TimeToUtc(PlatformTime t, struct tm& out) {
    if (t == kInvalidTime) return false;
    time_t tt = static_cast<time_t>(t);
    return gmtime_r(&tt, &out) != nullptr;
}

PlatformTime LocalToTime(const struct tm& fields) {
    struct tm copy = fields;
    copy.tm_isdst = -1;
    time_t t = mktime(&copy);
    return t == static_cast<time_t>(-1) ? kInvalidTime : static_cast<PlatformTime>(t);
}

namespace {

locale_t CLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

std::string FormatTm(const struct tm& fields, const char* format) {
    char buffer[512];
    size_t n = strftime_l(buffer, sizeof buffer, format, &fields, CLocale());
    return std::string(buffer, n);
}

}  // namespace

std::string FormatLocalTime(PlatformTime t, const char* format) {
    struct tm fields{};
    if (!TimeToLocal(t, fields)) return {};
    return FormatTm(fields, format);
}

std::string FormatUtcTime(PlatformTime t, const char* format) {
    struct tm fields{};
    if (!TimeToUtc(t, fields)) return {};
    return FormatTm(fields, format);
}

}  // namespace pernoly
