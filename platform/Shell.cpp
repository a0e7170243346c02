#include "platform/Shell.h"

#include <syslog.h>
#include <unistd.h>

#include <climits>

#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

#ifndef PERNOLY_VERSION_MAJOR
#define PERNOLY_VERSION_MAJOR 1
#define PERNOLY_VERSION_MINOR 0
#define PERNOLY_VERSION_PATCH 0
#endif

namespace pernoly {

std::string GetCurrentFolder() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) {
        PlatformMessageBox("_getcwd error", "", MB_OK);
        return {};
    }
    return buf;
}

std::string GetProgramFolder() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return GetCurrentFolder();
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return GetCurrentFolder();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool GetModuleVersion(const char* module, uint16_t* major, uint16_t* minor, uint16_t* build, uint16_t* revision) {
    uint16_t v[4];
    if (module == nullptr || *module == '\0') {
        v[0] = PERNOLY_VERSION_MAJOR;
        v[1] = PERNOLY_VERSION_MINOR;
        v[2] = PERNOLY_VERSION_PATCH;
        v[3] = 0;
    } else if (EqualsNoCase(module, kInternetModule)) {
        // The internet layer offers everything the newest library did.
        v[0] = 6;
        v[1] = v[2] = v[3] = 0;
    } else {
        return false;
    }
    if (major) *major = v[0];
    if (minor) *minor = v[1];
    if (build) *build = v[2];
    if (revision) *revision = v[3];
    return true;
}

bool GetProductVersion(const char* module, std::string* productName, uint16_t* major, uint16_t* minor,
                       char* releaseLetter, uint16_t* build, std::string* specialBuild) {
    if (module != nullptr && *module != '\0') return false;
    uint16_t v[4];
    if (!GetModuleVersion(nullptr, &v[0], &v[1], &v[2], &v[3])) return false;
    if (productName) *productName = "Pernoly";
    if (major) *major = v[0];
    if (minor) *minor = v[1];
    if (releaseLetter) *releaseLetter = v[2] == 0 ? ' ' : static_cast<char>('a' + (v[2] - 1) % 26);
    if (build) *build = v[3];
    if (specialBuild) specialBuild->clear();
    return true;
}

int ReadRegistryDword(RegistryRoot root, const std::string& subkey, const std::string& valueName, int defaultValue) {
    uint32_t value = 0;
    if (!CRegistryStore::ReadDword(root, subkey, valueName, value)) return defaultValue;
    return static_cast<int>(value);
}

bool SystemTimeToTime(const SYSTEMTIME& t, PlatformTime& out) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.wYear < 1970 || t.wYear > 2037) return false;
    if (t.wMonth == 0 || t.wMonth > 12 || t.wDay == 0) return false;
    const bool leap = t.wYear % 4 == 0;
    int monthLength = kDays[t.wMonth - 1] + ((t.wMonth == 2 && leap) ? 1 : 0);
    if (t.wDay > monthLength) return false;
    if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59) return false;
    int64_t days = (t.wYear - 1970) * 365 + (t.wYear - 1969) / 4;
    for (int m = 0; m < t.wMonth - 1; ++m) days += kDays[m];
    if (leap && t.wMonth > 2) ++days;
    days += t.wDay - 1;
    out = days * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
    return true;
}

void ServiceLog(const std::string& text, bool withDate) {
    IEventLogWriter* service = RunState().service.load();
    if (!RunState().scheduledRun.load() || !service) return;
    std::string message = text;
    if (withDate) message += "   " + FormatLocalTime(CurrentTime(), "%B %d, %Y");
    service->LogEvent(107, LOG_INFO, message);
}

int ErrorMessageBox(const std::string& text, unsigned flags) {
    if (RunState().scheduledRun.load()) {
        ServiceLog(text, false);
        return -1;
    }
    return PlatformMessageBox(text, "Error", flags);
}

int ErrorMessageBoxId(uint32_t stringId, unsigned flags) { return ErrorMessageBox(StringOf(stringId), flags); }

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DecodeChar(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64Encode(const std::string& text) {
    std::string out;
    size_t groupsOnLine = 0;
    size_t i = 0;
    const size_t n = text.size();
    for (; i + 3 <= n; i += 3) {
        uint32_t v = (static_cast<unsigned char>(text[i]) << 16) | (static_cast<unsigned char>(text[i + 1]) << 8) |
                     static_cast<unsigned char>(text[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
        if (++groupsOnLine == 18) {
            out += '\n';
            groupsOnLine = 0;
        }
    }
    size_t rest = n - i;
    if (rest > 0) {
        uint32_t v = static_cast<unsigned char>(text[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(text[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
        if (groupsOnLine > 0) out += '\n';
    }
    return out;
}

std::string Base64Decode(const std::string& text) {
    std::string out;
    uint32_t bits = 0;
    int pending = 0;
    bool sawPad = false;
    for (unsigned char c : text) {
        if (c == '=') {
            sawPad = true;
            break;
        }
        int v = DecodeChar(c);
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++pending == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            pending = 0;
        }
    }
    if (sawPad && pending > 0) {
        if (pending == 1) {
            PlatformMessageBox("Base64 encoding incomplete: at least 2 bits missing", "", MB_OK);
        } else if (pending == 2) {
            out += static_cast<char>((bits >> 4) & 0xFF);
        } else {
            out += static_cast<char>((bits >> 10) & 0xFF);
            out += static_cast<char>((bits >> 2) & 0xFF);
        }
    }
    return out;
}

}  // namespace pernoly
