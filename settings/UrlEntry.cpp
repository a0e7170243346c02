/*
 * Turns typed text into start-URL entries and edits lists of them. AddNewEntry normalises first
 * and looks for duplicates afterwards, so the stored forms are compared, not the typed ones.
 * NewUrlScan hands the finished list to the filter record, and NewUrlHistory reads that record's
 * SearchList back. Nothing is kept here between calls: the lists and the record belong to the
 * caller.
 */
#include "settings/UrlEntry.h"

#include <algorithm>
#include <cctype>

#include "platform/Shell.h"
#include "platform/Text.h"
#include "settings/Options.h"

namespace pernoly {

namespace {

bool IsDrivePath(const std::string& text) {
    // The size test comes first so that indexes 1 and 2 exist. "C:a" is refused, as a slash must
    // follow the colon.
    return text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
           (text[2] == '\\' || text[2] == '/');
}

// "name://" or one of the schemes written without slashes.
bool HasScheme(const std::string& text) {
    static const char* const kSchemes[] = {"http:", "https:", "ftp:", "gopher:", "mailto:", "news:", "telnet:"};
    for (const char* scheme : kSchemes)
        if (StartsWithNoCase(text, scheme)) return true;
    const size_t sep = text.find("://");
    if (sep == std::string::npos || sep == 0) return false;
    return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(sep), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool ListHoldsNoCase(const std::vector<std::string>& list, const std::string& text) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return EqualsNoCase(e, text); });
}

}  // namespace

std::string NormaliseNewEntry(const std::string& typed) {
    std::string text = TrimString(typed);
    if (text.empty()) return text;
    if (StartsWithNoCase(text, "file:")) {
        // The drive colon, when the URL has one besides the scheme's.
        const size_t first = text.find(':'), last = text.rfind(':');
        if (last != first) text[last] = '|';
        return text;
    }
    if (IsDrivePath(text)) {
        text[1] = '|';
        return "file:///" + text;
    }
    if (text[0] == '/') {
        MakeFileUrl(text);
        return text;
    }
    if (HasScheme(text)) return text;
    return "http://" + text;
}

bool AddNewEntry(std::vector<std::string>& list, const std::string& typed) {
    const std::string entry = NormaliseNewEntry(typed);
    if (entry.empty() || ListHoldsNoCase(list, entry)) return false;
    list.insert(list.begin(), entry);
    return true;
}

std::vector<std::string> NewUrlHistory(const CFilterOption& filter) {
    std::vector<std::string> history;
    for (const std::string& entry : filter.SearchList())
        history.push_back(!entry.empty() && entry[0] == '#' ? entry.substr(1) : entry);
    return history;
}

std::string NewUrlReplace(std::vector<std::string>& list, int selection, const std::string& typed) {
    std::string text = TrimString(typed);
    if (text.empty()) return "Please enter a new URL to replace the selected one.";
    if (selection < 0 || static_cast<size_t>(selection) >= list.size())
        return "Please select an URL from the list to replace.";
    if (text.find("://") == std::string::npos) text = "http://" + text;
    // The selected entry takes part in the check too, so retyping it in other letter case keeps
    // the old spelling.
    if (!ListHoldsNoCase(list, text)) list[static_cast<size_t>(selection)] = text;
    return std::string();
}

std::string NewUrlScan(const std::vector<std::string>& list, CFilterOption& filter) {
    if (list.empty()) return "No URL is selected for search.";
    filter.NewSearchList() = list;
    // A reference, so the entries go straight into the record, and a URL listed twice is found on
    // its second turn.
    std::vector<std::string>& history = filter.SearchList();
    for (const std::string& url : list)
        if (std::find(history.begin(), history.end(), url) == history.end()) history.push_back(url);
    return std::string();
}

bool SiteListDelete(std::vector<std::string>& list, int selection) {
    if (list.size() < 2 || selection < 0 || static_cast<size_t>(selection) >= list.size()) return false;
    list.erase(list.begin() + selection);
    return true;
}

}  // namespace pernoly
