// The site-map table as every site-map output reads it: rows in rank order (pre-order) with
// their stored depth and their place in the tree. Rows are placed as the site-map editor
// places them: a depth-0 row is a root, and a row deeper than the one before is its child
// however many levels deeper it claims to be, so any table gives a well-formed tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pernoly {

class CQSet;

struct CSiteMapRow {
    int32_t depth = 0;  // as stored
    int32_t level = 0;  // in the tree: 0 for a root, at most one more than the row before
    std::string title;
    std::string url;  // empty for a folder or a root
};

// The rows of a CQDB::GetAppletTree set (depth, title, canonical; NULL texts read as empty).
std::vector<CSiteMapRow> ReadSiteMapRows(CQSet& set);
// Fills in the levels from the stored depths.
void PlaceSiteMapRows(std::vector<CSiteMapRow>& rows);

}  // namespace pernoly
