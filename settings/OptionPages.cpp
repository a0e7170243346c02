/*
 * Keeps the editing rules of the options pages as plain functions over strings and vectors, with
 * no window calls. The list functions share the caller's CListPageState: selecting stores a line
 * and copies its text to the edit, and a later replace or delete works on that stored line. The
 * others choose a user agent from a sorted table, settle the database mode and build or trim ODBC
 * connect strings.
 */
#include "settings/OptionPages.h"

#include <algorithm>

#include "platform/Shell.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

bool ListHolds(const std::vector<std::string>& list, const std::string& text) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return EqualsNoCase(e, text); });
}

// ListPageSelect stores any line it is given, so replace and delete test the selection here before
// they index the list.
bool ValidLine(const CListPageState& page) {
    return page.selection >= 0 && static_cast<size_t>(page.selection) < page.list.size();
}

}  // namespace

void ListPageAdd(EListPage kind, CListPageState& page) {
    std::string text = TrimString(page.edit);
    if (kind == EListPage::Domain) {
        const std::string trimmed = text;
        if (StartsWithNoCase(text, "http://")) text.erase(0, 7);
        if (!text.empty() && !ListHolds(page.list, text)) page.list.push_back(text);
        if (!trimmed.empty()) page.edit.clear();
        return;
    }
    page.edit = text;
    // The check is made on the text as typed, before the scheme is completed.
    if (text.empty() || ListHolds(page.list, text)) return;
    if (text.find("://") == std::string::npos && !StartsWithNoCase(text, "mailto:")) text = "http://" + text;
    page.list.push_back(text);
    page.edit.clear();
}

// The text is checked before the selection, so with both missing the message asks for the text.
// Success leaves the edit and the selection as they are.
std::string ListPageReplace(EListPage kind, CListPageState& page) {
    const bool domain = kind == EListPage::Domain;
    // The Include page replaces with the text exactly as typed; the prefix pages trim it.
    const std::string text = domain ? page.edit : TrimString(page.edit);
    if (domain ? page.edit.empty() : text.empty())
        return domain ? "Please enter a domain name for replacement." : "Please enter the URL prefix for replacement.";
    if (!ValidLine(page))
        return domain ? "Please select a domain name from the list to replace." : "Please select the URL prefix to replace.";
    page.list[static_cast<size_t>(page.selection)] = text;
    return std::string();
}

void ListPageDelete(CListPageState& page) {
    if (!ValidLine(page)) return;
    page.list.erase(page.list.begin() + page.selection);
    // The old index would now name the entry that followed, and a second delete would remove that
    // one too.
    page.selection = -1;
}

void ListPageDeleteAll(CListPageState& page) {
    page.list.clear();
    page.selection = -1;
}

void ListPageSelect(CListPageState& page, int line) {
    page.selection = line;
    if (ValidLine(page)) page.edit = page.list[static_cast<size_t>(line)];
}

// A binary search, so the entries must already be in CompareNoCase order. Equal texts stay ahead
// of the new one: "b" into {"a", "B", "c"} gives 2.
size_t SortedInsertPosition(const std::vector<std::string>& entries, const std::string& text) {
    return static_cast<size_t>(std::upper_bound(entries.begin(), entries.end(), text,
                                                [](const std::string& a, const std::string& b) {
                                                    return CompareNoCase(a, b) < 0;
                                                }) -
                               entries.begin());
}

const std::vector<std::string>& UserAgentEntries() {
    static const std::vector<std::string> kEntries = [] {
        static const char* const kAgents[] = {
            "Pernoly 1.0",
            "Mozilla/2.0",
            "Mozilla/2.x (Mac68k)",
            "Mozilla/2.x (MacPPC)",
            "Mozilla/2.x (Macintosh; I PPC)",
            "Mozilla/2.x (OS/2)",
            "Mozilla/2.x (OS/2)/4.2",
            "Mozilla/2.x (Win16)",
            "Mozilla/2.x (Win95)",
            "Mozilla/2.x (WinNT)",
            "Mozilla/2.x (X11)",
            "Mozilla/3.0",
            "Mozilla/3.x",
            "Mozilla/3.x (Mac68k)",
            "Mozilla/3.x (MacPPC)",
            "Mozilla/3.x (Macintosh; I PPC)",
            "Mozilla/3.x (NeXTOS; PPC)",
            "Mozilla/3.x (OS/2)",
            "Mozilla/3.x (OS/2)/4.2",
            "Mozilla/3.x (Win16)",
            "Mozilla/3.x (Win95)",
            "Mozilla/3.x (Win95)/Lamina",
            "Mozilla/3.x (WinNT)",
            "Mozilla/3.x (WinNT)/Lamina",
            "Mozilla/3.x (X11)",
            "Mozilla/4.0 (OS/2)",
            "Mozilla/4.0 (Win32: I)",
            "Mozilla/4.0 (Win95)",
            "Mozilla/4.0 (WinNT)",
            "Mozilla/4.0",
            "MSIE 4.01 ( Windows 97)",
            "MSIE 4.70.1169 (Win95)",
            "MSIE/2.x ( Mac_68K)",
            "MSIE/2.x ( Mac_PPC)",
            "MSIE/2.x (Mac68k)",
            "MSIE/2.x (MacPPC)",
            "MSIE/2.x (WebTV)",
            "MSIE/2.x (Win31)",
            "MSIE/2.x (Win95)",
            "MSIE/2.x (WinNT)",
            "MSIE/3.01 MSIE/3.01",
            "MSIE/3.x ( 1024,768)",
            "MSIE/3.x (1024,768)",
            "MSIE/3.x (800,600",
            "MSIE/3.x (Mac68k)",
            "MSIE/3.x (MacPPC)",
            "MSIE/3.x (Win31)",
            "MSIE/3.x (Win32)",
            "MSIE/3.x (Win95)",
            "MSIE/3.x (WinNT)",
        };
        std::vector<std::string> sorted;
        for (const char* agent : kAgents) sorted.insert(sorted.begin() + SortedInsertPosition(sorted, agent), agent);
        return sorted;
    }();
    return kEntries;
}

int SelectUserAgent(const std::vector<std::string>& entries, const std::string& agent) {
    // Every entry begins with the empty text: an empty agent selects none.
    if (agent.empty() || entries.empty()) return -1;
    const size_t n = entries.size();
    // With three entries k % n runs 1, 2, 0, so entry 0 is tried last; with a single entry it is 0
    // at once.
    for (size_t k = 1; k <= n; ++k) {
        const size_t i = k % n;
        if (StartsWithNoCase(entries[i], agent)) return static_cast<int>(i);
    }
    return -1;
}

bool OdbcModeFallsBack(int& mode, const std::string& dsn) {
    if (mode != 2 || !dsn.empty()) return false;
    mode = 1;
    return true;
}

namespace {

// A closing brace inside the value is doubled so that it does not end the quoted part: "a}b;c"
// becomes "{a}}b;c}".
std::string ConnectValue(const std::string& value) {
    if (value.find_first_of(";{}") == std::string::npos) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

}  // namespace

std::string MakeDsnConnectString(const std::string& dsn, const std::string& user, const std::string& password) {
    std::string out = "DSN=" + ConnectValue(dsn);
    if (!user.empty()) out += ";UID=" + ConnectValue(user);
    if (!password.empty()) out += ";PWD=" + ConnectValue(password);
    return out;
}

std::string DataSourceEditText(const std::string& connect) {
    // The size test comes first because connect[4] is read. "ODBC;DSN=x" gives "DSN=x", while a
    // bare "ODBC" or a lower-case "odbc;" is returned unchanged.
    if (connect.size() >= 5 && connect.compare(0, 4, "ODBC") == 0 && (connect[4] == ',' || connect[4] == ';'))
        return connect.substr(5);
    return connect;
}

}  // namespace pernoly
