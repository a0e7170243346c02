// Site-database rows for the site-map tests: folders, pages and links written straight into
// the scan tables, and the site-map table read and written as plain rows.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "Database/QDB.h"

namespace pernoly::test {

struct FolderRow {
    int id;
    std::string name;
    int parent;
    int depth;
};

struct UrlRow {
    int id;
    std::string url;
    int folder;
    const char* mime;   // "text/html", "image/gif", ...
    const char* title;  // the user title; null for NULL
};

// One row of ZOL_APPLET_TREE1 as the outputs read it.
struct TreeRow {
    int depth;
    std::string title;
    std::string url;
    bool operator==(const TreeRow&) const = default;
};
std::ostream& operator<<(std::ostream& out, const TreeRow& row);

// All rows in one transaction; false when a statement failed.
bool AddFolders(CQDB& db, const std::vector<FolderRow>& folders);
bool AddPages(CQDB& db, const std::vector<UrlRow>& pages);
bool AddLinks(CQDB& db, const std::vector<std::pair<int, int>>& links);
// Empties the scan tables and the site-map table that these helpers fill.
void ClearSiteRows(CQDB& db);

std::vector<TreeRow> ReadTreeRows(CQDB& db);
bool WriteTreeRows(CQDB& db, const std::vector<TreeRow>& rows);

}  // namespace pernoly::test
