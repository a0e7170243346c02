#include "app/StartUrl.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

#include "platform/Shell.h"
#include "settings/Options.h"

namespace pernoly {

namespace {

bool HasPrefixNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// "name://" with a scheme name of letters, digits, "+", "-" and "." after a letter.
bool HasSchemeSlashes(const std::string& text) {
    const size_t colon = text.find("://");
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<long>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool IsDrivePath(const std::string& text) {
    return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
           (text[2] == '\\' || text[2] == '/');
}

void Slashes(std::string& text) { std::replace(text.begin(), text.end(), '\\', '/'); }

}  // namespace

std::string ClassifyStartUrl(const std::string& typed) {
    std::string text = TrimString(typed);
    if (text.empty()) return text;
    // A scheme test, not a substring test: "C:\myfiles\a.htm" holds "file" and is a path.
    if (HasPrefixNoCase(text, "file:")) {
        const size_t first = text.find(':'), last = text.rfind(':');
        if (last != first) text[last] = '|';
        Slashes(text);
        return text;
    }
    static const char* const kSchemes[] = {"http:", "https:", "ftp:", "gopher:", "mailto:", "news:", "telnet:"};
    for (const char* scheme : kSchemes)
        if (HasPrefixNoCase(text, scheme)) return text;
    if (HasSchemeSlashes(text)) return text;
    if (IsDrivePath(text)) {
        text[1] = '|';
        Slashes(text);
        return "file:///" + text;
    }
    if (text[0] == '/') {
        MakeFileUrl(text);
        return text;
    }
    return "http://" + text;
}

void RecordStartUrl(CFilterOption& filter, const std::string& url) {
    filter.NewSearchList() = {url};
    auto& history = filter.SearchList();
    if (std::find(history.begin(), history.end(), url) == history.end()) history.push_back(url);
}

}  // namespace pernoly
