#include "app/StartUrl.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "backend/UrlString.h"
#include "platform/Text.h"
#include "settings/Options.h"
#include "settings/UrlEntry.h"

namespace pernoly {

std::string ClassifyStartUrl(const std::string& typed) {
    // The New URLs dialog's rule (a scheme test, so "C:\myfiles\a.htm" is a path), and a file
    // URL to be scanned takes "/" for every backslash.
    std::string url = NormaliseNewEntry(typed);
    if (url.size() >= 5 && strncasecmp(url.c_str(), "file:", 5) == 0) std::replace(url.begin(), url.end(), '\\', '/');
    return url;
}

void RecordStartUrl(CFilterOption& filter, const std::string& url) {
    filter.NewSearchList() = {url};
    auto& history = filter.SearchList();
    if (std::find(history.begin(), history.end(), url) == history.end()) history.push_back(url);
}

namespace {

bool HoldsBlank(std::string_view part) {
    return std::any_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

// A "scheme:" followed by a slash or backslash at the start of a word after a blank, or one
// anywhere after the first that carries a user part: two URLs run together. A URL inside a query
// or path ("?to=http://host/") is a URL's own text, as long as no password comes with it.
bool HoldsSecondUrl(std::string_view text) {
    for (size_t i = 1; i < text.size(); ++i) {
        const bool afterBlank = static_cast<unsigned char>(text[i - 1]) <= ' ';
        if (static_cast<unsigned char>(text[i]) <= ' ' || (!afterBlank && IsSchemeChar(text[i - 1]))) continue;
        size_t end = i;
        while (end < text.size() && IsSchemeChar(text[end])) ++end;
        if (end > i && end + 1 < text.size() && text[end] == ':' && (text[end + 1] == '/' || text[end + 1] == '\\') &&
            (afterBlank || FindUrlUserPart(text.substr(i)).begin != std::string_view::npos))
            return true;
    }
    return false;
}

// The argument with its own URL's password hidden: the user part the parser reads, or, for a
// URL that does not parse or whose scheme the scan does not follow, all between its scheme and
// its last "@".
std::string OwnPasswordHidden(std::string_view argument) {
    const CUrlString url(argument);
    if (!url.HasError() && url.GetSchemeRow() != 0) return MaskUrlPassword(argument);
    return MaskUnreadUrl(argument);
}

// What a shell hands over past the URL's own user part: the passwords of the URLs in its text,
// and each word after a blank or control character whose authority reads as "name:password@",
// a URL typed without its scheme ("bob:pw@host/").
std::string LaterPasswordsHidden(std::string_view text) {
    const std::string urls = MaskUrlPasswords(text);
    std::string out;
    size_t done = 0;
    for (size_t i = 1; i < urls.size(); ++i) {
        if (static_cast<unsigned char>(urls[i - 1]) > ' ' || static_cast<unsigned char>(urls[i]) <= ' ')
            continue;
        size_t end = i;
        while (end < urls.size() && static_cast<unsigned char>(urls[end]) > ' ') ++end;
        const std::string_view word = std::string_view(urls).substr(i, end - i);
        const std::string_view authority = word.substr(0, word.find_first_of("/?#\\"));
        const size_t colon = authority.find(':'), at = authority.rfind('@');
        // A word read as a URL with a user part has its password hidden already.
        if (colon != std::string_view::npos && at != std::string_view::npos && colon + 1 < at &&
            FindUrlUserPart(word).begin == std::string_view::npos) {
            out.append(urls, done, i + colon + 1 - done);
            out += "***";
            done = i + at;
        }
        i = end;
    }
    return out.append(urls, done);
}

}  // namespace

bool IsOneUrlArgument(std::string_view argument) {
    // The user part as typed ("%20" is a blank a password may hold), the host as read.
    const CUrlUserPart part = FindUrlUserPart(argument);
    if (part.begin != std::string_view::npos && HoldsBlank(argument.substr(part.begin, part.end - part.begin)))
        return false;
    if (HoldsBlank(CUrlString(argument).GetHost()) || HoldsSecondUrl(argument)) return false;
    // One reading: a user part the masker finds past the URL's own is another URL's, which the
    // parser would send as this one's path.
    const std::string own = OwnPasswordHidden(argument);
    return LaterPasswordsHidden(own) == own;
}

std::string MaskedUrlArgument(std::string_view argument) {
    return LaterPasswordsHidden(OwnPasswordHidden(argument));
}

bool StartsWithScheme(std::string_view argument) {
    if (argument.empty() || !std::isalpha(static_cast<unsigned char>(argument[0]))) return false;
    size_t i = 1;
    while (i < argument.size() && (std::isalnum(static_cast<unsigned char>(argument[i])) ||
                                   argument[i] == '+' || argument[i] == '-'))
        ++i;
    return i < argument.size() && argument[i] == ':';
}

void HidePasswordsInArgument(char* argument) {
    const std::string_view text(argument);
    const std::string masked = MaskedUrlArgument(text);
    if (masked == text) return;
    // What lies between the common start and the common end is what the mask hides.
    size_t head = 0;
    while (head < text.size() && head < masked.size() && text[head] == masked[head]) ++head;
    size_t tail = 0;
    while (tail < text.size() - head && tail < masked.size() - head &&
           text[text.size() - 1 - tail] == masked[masked.size() - 1 - tail])
        ++tail;
    std::memset(argument + head, '*', text.size() - head - tail);
}

}  // namespace pernoly
