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

// The Unicode blanks a person takes for a break between words, the invisible ones too, in UTF-8.
constexpr std::string_view kWideBlanks[] = {
    "\xC2\xA0",     "\xE1\x9A\x80", "\xE1\xA0\x8E", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\x8B", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
    "\xE2\x81\x9F", "\xE2\x81\xA0", "\xE3\x80\x80", "\xEF\xBB\xBF"};

// The length of the blank or control character that text starts with, 0 when it starts with
// none: ASCII blanks and controls, DEL, the C1 controls (U+0085 among them) and kWideBlanks.
// Whatever one of them separates is read as two words alike by the masking and the refusal.
size_t BlankLength(std::string_view text) {
    if (text.empty()) return 0;
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    if (lead <= ' ' || lead == 0x7F) return 1;
    if (lead == 0xC2 && text.size() > 1 && static_cast<unsigned char>(text[1]) <= 0x9F &&
        static_cast<unsigned char>(text[1]) >= 0x80)
        return 2;
    for (std::string_view blank : kWideBlanks)
        if (text.substr(0, blank.size()) == blank) return blank.size();
    return 0;
}

// The length of the blank or control character that ends text, 0 when none does.
size_t BlankLengthBefore(std::string_view text) {
    for (size_t n = 1; n <= 3 && n <= text.size(); ++n)
        if (BlankLength(text.substr(text.size() - n)) == n) return n;
    return 0;
}

bool HoldsBlank(std::string_view part) {
    for (size_t i = 0; i < part.size(); ++i)
        if (BlankLength(part.substr(i)) != 0) return true;
    return false;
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
        const bool afterBlank = BlankLengthBefore(text.substr(0, i)) != 0;
        if (BlankLength(text.substr(i)) != 0 || (!afterBlank && IsSchemeChar(text[i - 1]))) continue;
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
    const std::string_view all(urls);
    for (size_t i = 0; i < urls.size();) {
        const size_t blank = BlankLength(all.substr(i));
        if (blank == 0) {
            ++i;
            continue;
        }
        i += blank;
        size_t end = i;
        while (end < urls.size() && BlankLength(all.substr(end)) == 0) ++end;
        const std::string_view word = all.substr(i, end - i);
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
