// The rules of the options sheet's pages that need no window: the three URL-list pages, the
// user-agent choice of the Connection page and the ODBC page's database mode. The pages are
// thin windows over these.
#pragma once

#include <string>
#include <vector>

namespace pernoly {

// The list pages: the Include page edits host names, the Exclude page and the "Include URL
// List" dialog edit URL prefixes.
enum class EListPage { Domain, Prefix };

// One list page: the list (its list box shows the same entries in the same order), the edit's
// text and the selected line (-1: none).
struct CListPageState {
    std::vector<std::string> list;
    std::string edit;
    int selection = -1;
};

// Add (also Enter): see the page's rules; never shows a message.
void ListPageAdd(EListPage kind, CListPageState& page);
// Replace: the message to show, or empty when the selected line was replaced.
std::string ListPageReplace(EListPage kind, CListPageState& page);
// Delete removes the selected line (the selection goes); Delete All empties the list.
void ListPageDelete(CListPageState& page);
void ListPageDeleteAll(CListPageState& page);
// A click on a line: it is selected and its text goes into the edit.
void ListPageSelect(CListPageState& page, int line);

// The user agents of the Connection page's combo box: the program's own and the presets,
// sorted by the ASCII case-folding order.
const std::vector<std::string>& UserAgentEntries();
// The index of the entry the agent selects: the first that begins with it (case ignored),
// searched from the second entry to the end, then the first; -1 when none does, and for an
// empty agent (which every entry begins with).
int SelectUserAgent(const std::vector<std::string>& entries, const std::string& agent);
// Where a text goes in a list kept in that order: after every entry that does not sort after it.
size_t SortedInsertPosition(const std::vector<std::string>& entries, const std::string& text);

// The ODBC page after OK: mode 2 without a data source becomes mode 1; true when the page
// must say so first.
bool OdbcModeFallsBack(int& mode, const std::string& dsn);
inline constexpr const char* kNoDsnMessage = "Since No DSN is given, standard ODBC mode is assumed";

// The connect string of a chosen data source: "DSN=name", then ";UID=" and ";PWD=" when given;
// a value holding ";", "{" or "}" goes in braces (a "}" inside doubled).
std::string MakeDsnConnectString(const std::string& dsn, const std::string& user, const std::string& password);
// A connection's full connect string as the data-source edit takes it: a leading "ODBC" followed
// by "," or ";" dropped.
std::string DataSourceEditText(const std::string& connect);

}  // namespace pernoly
