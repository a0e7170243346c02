// The keyword search program of the CGI index: run by a web server beside "cgi_index.htm" and
// the site's "<site>_cgi.dat", it answers one search as an HTML page.
//
// Input: "data" (the data file's bare name, which must end "_cgi.dat") and "q" (the search
// text), from QUERY_STRING on GET or the form body on POST. The data file is looked up only in
// the program's own folder. Every text of the answer is HTML-escaped.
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
#include <vector>

#include "generators/CgiIndex1DataFile.h"
#include "generators/CgiIndex1Reader.h"
#include "generators/Escape.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Time.h"

using namespace pernoly;

namespace {

constexpr size_t kMaxQuery = 1000;       // bytes of search text taken
constexpr size_t kMaxBody = 8192;        // bytes of a POST body read
constexpr size_t kMaxPages = 500;        // pages answered, so the answer stays bounded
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

// The phrases to answer: those that start with the query, from the letter-table entry of its
// initial (entry 0 for a non-letter); every phrase for an empty query.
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
        const std::string& text = reader.Phrase(n);
        if (text.size() >= query.size() && EqualsNoCase(std::string_view(text).substr(0, query.size()), query))
            found.push_back(n);
    }
    return found;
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

    std::vector<uint32_t> matches = MatchPhrases(reader, query);
    std::ostringstream body;
    size_t pages = 0;
    bool cut = false;
    std::string self = "cgi_search?data=" + PercentEncode(dataName) + "&q=";
    for (uint32_t n : matches) {
        std::vector<CCgiPage> groups;
        if (!reader.ReadPages(n, groups))
            return ErrorPage("500 Internal Server Error", "The index data file \"" + dataName + "\" is damaged.");
        if (groups.empty()) continue;
        if (pages >= kMaxPages) {
            cut = true;
            break;
        }
        body << "<h2>" << EscapeHtml(reader.Phrase(n)) << "</h2>\n<ul>\n";
        for (const CCgiPage& page : groups) {
            if (pages >= kMaxPages) {
                cut = true;
                break;
            }
            ++pages;
            body << "<li>";
            if (IsSafeHref(page.url))
                body << "<a href=\"" << EscapeHtml(page.url) << "\">" << EscapeHtml(page.title) << "</a>";
            else
                body << EscapeHtml(page.title);
            body << "<br><small>" << EscapeHtml(page.url) << "</small>";
            if (!page.author.empty()) body << "<br>Author: " << EscapeHtml(page.author);
            if (!page.description.empty()) body << "<br>" << EscapeHtml(page.description);
            if (page.modified > 0)
                body << "<br>Last modified: " << EscapeHtml(FormatUtcTime(page.modified, "%d %B %Y"));
            if (!page.related.empty()) {
                body << "<br>Related:";
                for (const CCgiRelated& r : page.related)
                    body << " <a href=\"" << EscapeHtml(self + PercentEncode(r.phrase)) << "\">" << EscapeHtml(r.phrase)
                         << "</a>";
            }
            body << "</li>\n";
        }
        body << "</ul>\n";
    }

    PageStart(std::cout, nullptr, "Search results");
    std::cout << "<h1>Search results</h1>\n<p>Pages about &quot;" << EscapeHtml(query) << "&quot;: " << pages
              << (cut ? " (the first ones only)" : "") << "</p>\n";
    if (pages == 0) std::cout << "<p>No page matches.</p>\n";
    std::cout << body.str() << "<p><a href=\"cgi_index.htm?data=" << EscapeHtml(PercentEncode(dataName))
              << "\">New search</a></p>\n</body>\n</html>\n";
    return 0;
}
