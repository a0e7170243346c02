/*
 * Turns FTP commands into libcurl transfers on one easy handle and reads the directory listings
 * they bring back. Every CFtpConnection command goes through Run, which resets the options, lets
 * the command's lambda add its own, performs the transfer and keeps the server's last reply, also
 * when the transfer throws. The handle lives as long as the connection object, because its cached
 * control connection spares later commands a new login. FindFirstFile hands its listing line by
 * line to ParseFtpListLine, which tries the Unix form and then the DOS form. SplitFtpHost works on
 * typed text alone.
 */
#include "platform/InternetFtp.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/InternetTransfer.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

constexpr size_t kListingCap = 1 << 20;

// The offset lets a parser take the name as the raw rest of the line, so that runs of spaces
// inside it survive. For "a  bc" the result is (a, 1) and (bc, 5).
std::vector<std::pair<std::string, size_t>> Tokens(std::string_view line) {
    std::vector<std::pair<std::string, size_t>> tokens;  // text and the offset after it
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsAsciiSpace(static_cast<unsigned char>(line[i]))) ++i;
        size_t start = i;
        while (i < line.size() && !IsAsciiSpace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) tokens.emplace_back(std::string(line.substr(start, i - start)), i);
    }
    return tokens;
}

int MonthOf(const std::string& text) {
    static const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string lower = AsciiLower(text);
    for (int m = 0; m < 12; ++m)
        if (lower == kMonths[m]) return m;
    return -1;
}

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

PlatformTime LocalFields(int year, int month, int day, int hour, int minute) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    // A negative value marks summer time as unknown; the listing does not say.
    fields.tm_isdst = -1;
    return LocalToTime(fields);
}

std::string RestOfLine(std::string_view line, size_t after) {
    while (after < line.size() && (line[after] == ' ' || line[after] == '\t')) ++after;
    std::string rest(line.substr(after));
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
    return rest;
}

// Finds the date by its shape instead of by column number, because servers differ in the columns
// before it. In "-rw-r--r-- 1 ftp ftp 1234 Jan 5 12:30 a b.txt" the month is token 5, so the size
// is token 4, the day token 6, the time token 7 and the name "a b.txt".
bool ParseUnix(std::string_view line, FtpFindData& entry, int currentYear) {
    auto tokens = Tokens(line);
    if (tokens.size() < 6 || std::strchr("-dlbcps", tokens[0].first[0]) == nullptr) return false;
    // The date is three tokens: month, day, and a time or a year; the size stands before it.
    for (size_t m = 3; m + 2 < tokens.size(); ++m) {
        int month = MonthOf(tokens[m].first);
        // A group named "may" is passed over here when the owner before it is not a number.
        if (month < 0 || !AllDigits(tokens[m + 1].first) || !AllDigits(tokens[m - 1].first)) continue;
        const std::string& when = tokens[m + 2].first;
        int year = currentYear, hour = 0, minute = 0;
        if (when.find(':') != std::string::npos) {
            if (std::sscanf(when.c_str(), "%d:%d", &hour, &minute) != 2) continue;
        } else if (AllDigits(when)) {
            year = std::atoi(when.c_str());
        } else {
            continue;
        }
        std::string name = RestOfLine(line, tokens[m + 2].second);
        if (name.empty()) return false;
        if (tokens[0].first[0] == 'l') {
            size_t arrow = name.find(" -> ");
            if (arrow != std::string::npos) name.erase(arrow);
        }
        entry = {};
        entry.name = name;
        entry.isDirectory = tokens[0].first[0] == 'd';
        entry.size = std::strtoull(tokens[m - 1].first.c_str(), nullptr, 10);
        entry.lastWrite = LocalFields(year, month, std::atoi(tokens[m + 1].first.c_str()), hour, minute);
        return true;
    }
    return false;
}

// entry is cleared before the last checks, so its old content can be gone even when the result is
// false.
bool ParseDos(std::string_view line, FtpFindData& entry) {
    auto tokens = Tokens(line);
    if (tokens.size() < 4) return false;
    int month = 0, day = 0, year = 0, hour = 0, minute = 0;
    char ampm[3] = {};
    if (std::sscanf(tokens[0].first.c_str(), "%d-%d-%d", &month, &day, &year) != 3) return false;
    if (std::sscanf(tokens[1].first.c_str(), "%d:%d%2s", &hour, &minute, ampm) < 2) return false;
    // Two-digit years turn at 70: 69 is 2069 and 70 is 1970; a four-digit year passes both tests
    // unchanged.
    if (year < 70)
        year += 2000;
    else if (year < 100)
        year += 1900;
    std::string suffix = AsciiUpper(ampm);
    // On the 12-hour clock 01:05PM becomes 13:05, 12:05PM stays 12:05 and 12:05AM becomes 0:05.
    if (suffix == "PM" && hour < 12) hour += 12;
    if (suffix == "AM" && hour == 12) hour = 0;
    entry = {};
    if (tokens[2].first == "<DIR>") {
        entry.isDirectory = true;
    } else if (AllDigits(tokens[2].first)) {
        entry.size = std::strtoull(tokens[2].first.c_str(), nullptr, 10);
    } else {
        return false;
    }
    entry.name = RestOfLine(line, tokens[2].second);
    if (entry.name.empty()) return false;
    entry.lastWrite = LocalFields(year, month - 1, day, hour, minute);
    return true;
}

int CurrentYear() {
    struct tm now {};
    TimeToLocal(CurrentTime(), now);
    return now.tm_year + 1900;
}

}  // namespace

bool ParseFtpListLine(std::string_view line, FtpFindData& entry, int currentYear) {
    return ParseUnix(line, entry, currentYear) || ParseDos(line, entry);
}

// host and port are written only at the end, so a false result leaves both as they were.
// "[::1]:2121" gives the name "::1" and the rest ":2121"; "::1" has more than one colon and is all
// name; "example:21" splits at its one colon.
bool SplitFtpHost(std::string_view typed, std::string& host, uint16_t& port) {
    std::string_view name = typed, rest;
    if (!typed.empty() && typed.front() == '[') {
        const size_t close = typed.find(']');
        if (close == std::string_view::npos) return false;
        name = typed.substr(1, close - 1);
        rest = typed.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return false;
    } else if (const size_t colon = typed.find(':');
               colon != std::string_view::npos && typed.find(':', colon + 1) == std::string_view::npos) {
        // One colon is a port; more are an IPv6 address without one.
        name = typed.substr(0, colon);
        rest = typed.substr(colon);
    }
    uint16_t number = port;
    if (!rest.empty()) {
        const std::string digits(rest.substr(1));
        // Five digits at most keep strtol far from overflow; 99999 passes here and fails the range
        // test.
        if (!AllDigits(digits) || digits.size() > 5) return false;
        const long value = std::strtol(digits.c_str(), nullptr, 10);
        if (value < 1 || value > 65535) return false;
        number = static_cast<uint16_t>(value);
    }
    host = std::string(name);
    port = number;
    return true;
}

std::string FtpHostError(std::string_view typed) {
    return "The FTP host \"" + std::string(typed) +
           "\" is not a host name or address followed by an optional \":port\" (a number from 1 to 65535; an "
           "IPv6 address with a port in brackets, as in [::1]:2121).";
}

CFtpConnection::CFtpConnection(const CInternetSession& session, const std::string& host,
                               const std::string& user, const std::string& password, uint16_t port,
                               bool passive)
    : m_session(session), m_host(host), m_user(user), m_password(password), m_port(port), m_passive(passive) {
    m_easy = curl_easy_init();
    if (!m_easy) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    // The destructor does not run for a constructor that throws, so the handle must be freed here.
    try {
        // Only connect and log in.
        Run(
            [&](CBlockingTransfer&) {
                curl_easy_setopt(m_easy, CURLOPT_URL, UrlOf("").c_str());
                curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
            },
            0, nullptr);
    } catch (...) {
        curl_easy_cleanup(m_easy);
        throw;
    }
}

CFtpConnection::~CFtpConnection() {
    curl_easy_cleanup(m_easy);
}

std::string CFtpConnection::UrlOf(const std::string& path) const {
    std::string host = m_host.find(':') != std::string::npos ? "[" + m_host + "]" : m_host;
    std::string url = "ftp://" + host + ":" + std::to_string(m_port) + "/";
    if (!path.empty() && path[0] == '/')
        url += "%2F" + CurlPathEscape(path.substr(1));
    else
        url += CurlPathEscape(path);
    return url;
}

void CFtpConnection::Reset() {
    // Clears what the last command set (NOBODY, CUSTOMREQUEST, QUOTE) so that it cannot leak into
    // the next one. libcurl keeps its open connections through a reset, so the login survives.
    curl_easy_reset(m_easy);
    m_session.ApplyCommonOptions(m_easy, "ftp", m_host);
    std::optional<std::string> proxy = m_session.ProxyFor("ftp", m_host);
    // FTP commands need the control connection itself: an HTTP proxy must tunnel it.
    if (proxy && !proxy->empty() && proxy->rfind("socks", 0) != 0)
        curl_easy_setopt(m_easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
    if (!m_user.empty()) {
        curl_easy_setopt(m_easy, CURLOPT_USERNAME, m_user.c_str());
        curl_easy_setopt(m_easy, CURLOPT_PASSWORD, m_password.c_str());
    }
    // Without CWD commands the login folder stays current, so relative paths keep their meaning
    // from one command to the next.
    curl_easy_setopt(m_easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    // In passive mode the client opens the data connection, with EPSV off so that IPv4 uses PASV.
    // Otherwise the server connects back, and "-" lets libcurl pick the local address.
    if (m_passive)
        curl_easy_setopt(m_easy, CURLOPT_FTP_USE_EPSV, 0L);
    else
        curl_easy_setopt(m_easy, CURLOPT_FTPPORT, "-");
}

// setup has to run after Reset, which would wipe its options, and before Perform.
template <typename Setup>
void CFtpConnection::Run(Setup setup, size_t maxBytes, std::string* body) {
    Reset();
    CBlockingTransfer transfer(m_session, m_easy, true);
    transfer.CaptureBody(maxBytes, body);
    setup(transfer);
    try {
        transfer.Perform();
    } catch (...) {
        // Stored before the exception leaves, because FindFirstFile reads m_lastReply to recognise
        // a 550.
        m_lastReply = transfer.LastReply();
        throw;
    }
    m_lastReply = transfer.LastReply();
}

FtpFindResult CFtpConnection::FindFirstFile(const std::string& path, FtpFindData& entry) {
    std::string listing;
    std::string command = "LIST " + path;
    try {
        Run(
            [&](CBlockingTransfer&) {
                curl_easy_setopt(m_easy, CURLOPT_URL, UrlOf("").c_str());
                // Replaces libcurl's own list command, so the path reaches the server unescaped
                // and may name a file as well as a folder.
                curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, command.c_str());
            },
            kListingCap, &listing);
    } catch (const CInternetException& e) {
        if (e.GetErrorCode() == ERROR_INTERNET_EXTENDED_ERROR && m_lastReply.rfind("550", 0) == 0)
            return FtpFindResult::NotFound;
        throw;
    }
    int year = CurrentYear();
    size_t start = 0;
    std::string firstLine;
    while (start < listing.size()) {
        size_t end = listing.find('\n', start);
        if (end == std::string::npos) end = listing.size();
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (TrimAscii(line).empty()) continue;
        if (ParseFtpListLine(line, entry, year)) return FtpFindResult::Found;
        if (line.rfind("total ", 0) == 0) continue;
        // Only the first odd line is kept, and a later line that parses still wins over it.
        if (firstLine.empty()) firstLine = line;
    }
    if (firstLine.empty()) return FtpFindResult::EmptyFolder;
    // A line of another form is handed on as it is: some servers list an error reply.
    entry = {};
    entry.name = firstLine;
    return FtpFindResult::Found;
}

std::string CFtpConnection::ReadFileStart(const std::string& path, size_t maxBytes) {
    std::string body;
    Run([&](CBlockingTransfer&) { curl_easy_setopt(m_easy, CURLOPT_URL, UrlOf(path).c_str()); }, maxBytes,
        &body);
    return body;
}

// Takes ownership of file: it is closed on success and on failure, so callers must not use it
// afterwards.
void CFtpConnection::Upload(FILE* file, const std::string& remotePath) {
    try {
        Run(
            [&](CBlockingTransfer& transfer) {
                curl_easy_setopt(m_easy, CURLOPT_URL, UrlOf(remotePath).c_str());
                transfer.UploadFrom(file);
            },
            0, nullptr);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
}

void CFtpConnection::PutFile(const std::string& localPath, const std::string& remotePath) {
    FILE* file = std::fopen(localPath.c_str(), "rb");
    if (!file)
        throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, localPath + ": " + std::strerror(errno));
    Upload(file, remotePath);
}

void CFtpConnection::PutText(const std::string& text, const std::string& remotePath) {
    // An unnamed temporary file: the upload reads any length the same way a local file's goes.
    FILE* file = std::tmpfile();
    if (!file) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, std::strerror(errno));
    // fwrite may only fill the stdio buffer; fflush makes a full disk show here, before anything
    // is uploaded.
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0) {
        // fclose may change errno, so it is saved first.
        const int error = errno;
        std::fclose(file);
        throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, std::strerror(error));
    }
    std::rewind(file);
    Upload(file, remotePath);
}

void CFtpConnection::DeleteFile(const std::string& remotePath) {
    // The command runs before a transfer that NOBODY then leaves out.
    std::string command = "DELE " + remotePath;
    // libcurl keeps a pointer to the list instead of copying it, so the list must outlive Run.
    curl_slist* quote = curl_slist_append(nullptr, command.c_str());
    try {
        Run(
            [&](CBlockingTransfer&) {
                curl_easy_setopt(m_easy, CURLOPT_URL, UrlOf("").c_str());
                curl_easy_setopt(m_easy, CURLOPT_QUOTE, quote);
                curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
            },
            0, nullptr);
    } catch (...) {
        // The handle outlives the list, so the option is cleared before the list it points to is
        // freed.
        curl_easy_setopt(m_easy, CURLOPT_QUOTE, nullptr);
        curl_slist_free_all(quote);
        throw;
    }
    curl_easy_setopt(m_easy, CURLOPT_QUOTE, nullptr);
    curl_slist_free_all(quote);
}

}  // namespace pernoly
