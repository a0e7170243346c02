#include "app/StartUrl.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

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

}  // namespace

bool IsOneUrlArgument(std::string_view argument) {
    // The user part as typed ("%20" is a blank a password may hold), the host as read.
    const CUrlUserPart part = FindUrlUserPart(argument);
    if (part.begin != std::string_view::npos && HoldsBlank(argument.substr(part.begin, part.end - part.begin)))
        return false;
    return !HoldsBlank(CUrlString(argument).GetHost()) && !HoldsSecondUrl(argument);
}

std::string MaskedUrlArgument(std::string_view argument) {
    const CUrlString url(argument);
    // A sound URL of a known scheme without a password hides only the URLs that may follow it
    // in its text (a second one after a line break reads as part of its path).
    if (!url.HasError() && url.GetSchemeRow() != 0 && url.GetPassword().empty()) return MaskUrlPasswords(argument);
    // The first URL read whole, as its refusal shows it; the later ones, if any, as in a text.
    return MaskUrlPasswords(MaskUnreadUrl(argument));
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
