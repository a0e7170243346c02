// The keyword search program of the CGI index: run by a web server beside "cgi_index.htm" and
// the site's "<site>_cgi.dat", it answers one search as an HTML page.
//
// Input: "data" (the data file's bare name, which must end "_cgi.dat") and "q" (the search
// text), and "start" (the first page of the answer to show, for the "Next pages" link; a start
// that is no number or lies past the answer is refused with 400), from
// QUERY_STRING on GET or the form body on POST. The data file is looked up only in the
// program's own folder. Every text of the answer is HTML-escaped.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "generators/CgiIndex1DataFile.h"
#include "generators/CgiIndex1Reader.h"
#include "generators/Escape.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Unicode.h"

using namespace pernoly;

namespace {

constexpr size_t kMaxQuery = 1000;       // bytes of search text taken
constexpr size_t kMaxBody = 8192;        // bytes of a POST body read
constexpr size_t kMaxPages = 500;        // pages on one answer page, so the answer stays bounded
constexpr int kBodySeconds = 5;          // a body that has not come whole by then never will
constexpr const char* kSuffix = "_cgi.dat";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FormDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The first value of a field of a form text.
std::string FormField(std::string_view form, std::string_view name) {
    size_t at = 0;
    while (at <= form.size()) {
        size_t end = form.find('&', at);
        if (end == std::string_view::npos) end = form.size();
        std::string_view pair = form.substr(at, end - at);
        size_t eq = pair.find('=');
        if (FormDecode(pair.substr(0, eq)) == name)
            return eq == std::string_view::npos ? std::string() : FormDecode(pair.substr(eq + 1));
        at = end + 1;
    }
    return {};
}

// A bare name ending "_cgi.dat": no folder part, no "..", no hidden file, printable ASCII.
bool IsDataFileName(const std::string& name) {
    if (name.size() <= std::strlen(kSuffix) || name.size() > 255) return false;
    if (name.compare(name.size() - std::strlen(kSuffix), std::string::npos, kSuffix) != 0) return false;
    if (name[0] == '.' || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

// Links only for the ordinary schemes; anything else is shown as text.
bool IsSafeHref(std::string_view url) {
    size_t colon = url.find(':');
    if (colon == std::string_view::npos) return true;
    std::string scheme = AsciiLower(url.substr(0, colon));
    for (char c : scheme)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return true;
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "file" || scheme == "mailto";
}

void PageStart(std::ostream& out, const char* status, const std::string& title) {
    if (status) out << "Status: " << status << "\r\n";
    out << "Content-Type: text/html; charset=utf-8\r\n\r\n";
    out << "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" << EscapeHtml(title)
        << "</title>\n</head>\n<body>\n";
}

int ErrorPage(const char* status, const std::string& text) {
    PageStart(std::cout, status, "Search error");
    std::cout << "<h1>Search error</h1>\n<p>" << EscapeHtml(text) << "</p>\n</body>\n</html>\n";
    return 0;
}

// Reads up to want bytes of the body within the whole-body deadline; false when it ran out.
bool ReadBody(size_t want, std::string& body) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBodySeconds);
    body.assign(want, '\0');
    size_t got = 0;
    while (got < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd in{0, POLLIN, 0};
        const int ready = poll(&in, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return false;
        if (ready < 0) break;
        const ssize_t n = read(0, body.data() + got, want - got);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // the body ended early: take what came
        got += static_cast<size_t>(n);
    }
    body.resize(got);
    return true;
}

// The form text; false when a POST body did not arrive in time.
bool ReadForm(std::string& form) {
    const char* method = std::getenv("REQUEST_METHOD");
    if (method && std::strcmp(method, "POST") == 0) {
        const char* lengthText = std::getenv("CONTENT_LENGTH");
        long length = lengthText ? std::strtol(lengthText, nullptr, 10) : 0;
        form.clear();
        if (length <= 0) return true;
        return ReadBody(std::min(static_cast<size_t>(length), kMaxBody), form);
    }
    const char* query = std::getenv("QUERY_STRING");
    form = query ? std::string(query).substr(0, kMaxBody) : std::string();
    return true;
}

// The phrases to answer: those that start with the query, both case-folded, from the
// letter-table entry of its initial (entry 0 for a non-letter); every phrase for an empty query.
std::vector<uint32_t> MatchPhrases(const CCgiIndex1Reader& reader, const std::string& query) {
    std::vector<uint32_t> found;
    if (query.empty()) {
        for (uint32_t n = 0; n < reader.PhraseCount(); ++n) found.push_back(n);
        return found;
    }
    int entry = CCgiIndex1DataFile::LetterIndex(query);
    const auto& run = reader.Letters().entries[entry];
    if (run.count == 0) return found;
    // The run's first phrase: the phrase records lie in number order, so their offsets rise.
    uint32_t lo = 0, hi = reader.PhraseCount();
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (reader.PhraseOffset(mid) < run.offset) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= reader.PhraseCount() || reader.PhraseOffset(lo) != run.offset) return found;
    for (uint32_t n = lo; n < reader.PhraseCount() && n - lo < run.count; ++n) {
        if (StartsWithFolded(reader.Phrase(n), query)) found.push_back(n);
    }
    return found;
}

// The "start" field: the position of the first page to show, 0 when absent. A text that is no
// decimal number, or a position past the last page, answers false with the reason.
bool StartOf(const std::string& text, size_t count, size_t& start, std::string& reason) {
    start = 0;
    if (text.empty()) return true;
    if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        reason = "The start of the answer must be a page number (0 or more).";
        return false;
    }
    start = std::stoul(text);
    if (start > 0 && start >= count) {
        reason = "The start of the answer is past its last page (" + std::to_string(count) + " pages found).";
        return false;
    }
    return true;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string form;
    if (!ReadForm(form)) return ErrorPage("408 Request Timeout", "The search request did not arrive whole.");
    std::string dataName = FormField(form, "data");
    // The query is echoed into a page declared UTF-8.
    std::string query = TrimAscii(Utf8Cut(Utf8Repair(FormField(form, "q")), kMaxQuery));
    if (!IsDataFileName(dataName)) return ErrorPage("400 Bad Request", "The search names no valid data file.");

    CCgiIndex1Reader reader;
    std::string path = GetProgramFolder() + "/" + dataName;
    if (!reader.Open(path)) return ErrorPage("404 Not Found", "The index data file \"" + dataName +
                                                                   "\" is missing or damaged.");

    // Each page once, in the order its first matching phrase gives, with the phrases it matched.
    struct Found {
        CCgiPage page;
        std::vector<std::string> matched;
    };
    std::vector<Found> found;
    std::unordered_map<std::string, size_t> seen;
    for (uint32_t n : MatchPhrases(reader, query)) {
        std::vector<CCgiPage> groups;
        if (!reader.ReadPages(n, groups))
            return ErrorPage("500 Internal Server Error", "The index data file \"" + dataName + "\" is damaged.");
        for (CCgiPage& page : groups) {
            auto [it, added] = seen.emplace(page.url, found.size());
            if (added) found.push_back({std::move(page), {}});
            std::vector<std::string>& matched = found[it->second].matched;
            if (matched.empty() || matched.back() != reader.Phrase(n)) matched.push_back(reader.Phrase(n));
        }
    }
    size_t first = 0;
    std::string reason;
    if (!StartOf(FormField(form, "start"), found.size(), first, reason)) return ErrorPage("400 Bad Request", reason);
    const size_t end = std::min(found.size(), first + kMaxPages);

    const std::string self = "cgi_search?data=" + PercentEncode(dataName) + "&q=";
    auto phraseLinks = [&](std::ostream& out, const char* label, const auto& phrases, auto textOf) {
        if (phrases.empty()) return;
        out << "<br>" << label << ":";
        for (const auto& p : phrases)
            out << " <a href=\"" << EscapeHtml(self + PercentEncode(textOf(p))) << "\">" << EscapeHtml(textOf(p))
                << "</a>";
    };
    PageStart(std::cout, nullptr, "Search results");
    std::cout << "<h1>Search results</h1>\n<p>Pages about &quot;" << EscapeHtml(query) << "&quot;: " << found.size();
    if (first > 0 || end < found.size()) std::cout << " (" << first + 1 << " to " << end << " shown)";
    std::cout << "</p>\n";
    if (found.empty()) std::cout << "<p>No page matches.</p>\n";
    if (first < end) std::cout << "<ol start=\"" << first + 1 << "\">\n";
    for (size_t i = first; i < end; ++i) {
        const CCgiPage& page = found[i].page;
        std::cout << "<li class=\"page\">";
        if (IsSafeHref(page.url))
            std::cout << "<a href=\"" << EscapeHtml(page.url) << "\">" << EscapeHtml(page.title) << "</a>";
        else
            std::cout << EscapeHtml(page.title);
        std::cout << "<br><small>" << EscapeHtml(page.url) << "</small>";
        if (!page.author.empty()) std::cout << "<br>Author: " << EscapeHtml(page.author);
        if (!page.description.empty()) std::cout << "<br>" << EscapeHtml(page.description);
        if (page.modified > 0)
            std::cout << "<br>Last modified: " << EscapeHtml(FormatUtcTime(page.modified, "%d %B %Y"));
        phraseLinks(std::cout, "Key phrases", found[i].matched, [](const std::string& p) { return p; });
        phraseLinks(std::cout, "Related", page.related, [](const CCgiRelated& r) { return r.phrase; });
        std::cout << "</li>\n";
    }
    if (first < end) std::cout << "</ol>\n";
    if (end < found.size())
        std::cout << "<p><a href=\"" << EscapeHtml(self + PercentEncode(query) + "&start=" + std::to_string(end))
                  << "\">Next pages</a></p>\n";
    std::cout << "<p><a href=\"cgi_index.htm?data=" << EscapeHtml(PercentEncode(dataName))
              << "\">New search</a></p>\n</body>\n</html>\n";
    return 0;
}
