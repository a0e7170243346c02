/*
 * Reads the table's rows in the order of the set, then derives tree levels from the stored depths.
 */
#include "generators/SiteMapRows.h"

#include "Database/QDBConnectoid.h"

namespace pernoly {

std::vector<CSiteMapRow> ReadSiteMapRows(CQSet& set) {
    std::vector<CSiteMapRow> rows;
    for (; !set.IsEOF(); set.MoveNext()) {
        CSiteMapRow row;
        set.GetInt(1, row.depth);
        set.GetString(2, row.title);
        set.GetString(3, row.url);
        rows.push_back(std::move(row));
    }
    PlaceSiteMapRows(rows);
    return rows;
}

void PlaceSiteMapRows(std::vector<CSiteMapRow>& rows) {
    // The stored depths of the open path from the root to the row before.
    std::vector<const CSiteMapRow*> path;
    for (CSiteMapRow& row : rows) {
        if (row.depth <= 0) path.clear();
        while (!path.empty() && path.back()->depth >= row.depth) path.pop_back();
        // Depths 0,3,1 give levels 0,1,1: the jump to 3 counts as one step, and the 1 first
        // removes the 3 from the path.
        row.level = path.empty() ? 0 : path.back()->level + 1;
        path.push_back(&row);
    }
}

}  // namespace pernoly
