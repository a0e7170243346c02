/*
 * Fills the scan tables and the site-map table with plain rows by SQL, so tests need no real scan.
 * Each writer passes its loop to InTransaction, which keeps either all of the rows or none. Ids
 * come from the caller, and pages name folders and links name pages by them. ReadTreeRows turns
 * the site-map table back into values that tests can compare.
 */
#include "tests/generators/SiteMapFixture.h"

namespace pernoly::test {

// Lets a failed comparison print rows in the brace form the tests write them in. Quotes within a
// title are not escaped.
std::ostream& operator<<(std::ostream& out, const TreeRow& row) {
    return out << "{" << row.depth << ", \"" << row.title << "\", \"" << row.url << "\"}";
}

namespace {

// Runs body between begin and commit. The answer is false when the transaction cannot start, body
// returns false or the commit fails.
template <class F>
bool InTransaction(CQDB& db, F body) {
    if (!db.BeginTrans()) return false;
    bool ok = body();
    // The comma drops Rollback's result, so a failed body gives false whatever the rollback
    // answers.
    return ok ? db.CommitTrans() : (db.Rollback(), false);
}

}  // namespace

bool AddFolders(CQDB& db, const std::vector<FolderRow>& folders) {
    return InTransaction(db, [&] {
        // All folders share this one domain. It is a variable because an "i" parameter is passed
        // by address, while "s" takes the C string itself.
        int domain = 1;
        for (const FolderRow& f : folders)
            if (!db.Execute("INSERT INTO ZOL_DIRECTORY (DirId, DirName, DomainId, ParentId, Depth) VALUES (?,?,?,?,?)",
                            "isiii", &f.id, f.name.c_str(), &domain, &f.parent, &f.depth))
                return false;
        return true;
    });
}

bool AddPages(CQDB& db, const std::vector<UrlRow>& pages) {
    return InTransaction(db, [&] {
        for (const UrlRow& p : pages) {
            int mime = db.GetMimeId(p.mime);
            // Each page needs two rows under one id, one for its address and folder and one for
            // type and title. The || stops at the first failure, and the transaction then drops
            // both.
            if (!db.Execute("INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id, ZOL_Canonical, ZOL_DirId) VALUES (?,?,?)",
                            "isi", &p.id, p.url.c_str(), &p.folder) ||
                !db.Execute("INSERT INTO ZOL_URL_INFO (Id, MimeId, UserTitle, Good, Warning, Bad, UserHidden, "
                            "HasChildren) VALUES (?,?,?,1,0,0,0,0)",
                            "iis", &p.id, &mime, p.title))
                return false;
        }
        return true;
    });
}

bool AddLinks(CQDB& db, const std::vector<std::pair<int, int>>& links) {
    return InTransaction(db, [&] {
        for (const auto& [from, to] : links)
            if (!db.Execute("INSERT INTO ZOL_REFERENCE_203 (ZOL_FromUrlId, ZOL_ToUrlId) VALUES (?,?)", "ii", &from,
                            &to))
                return false;
        return true;
    });
}

// The property runs number folders and pages from 1 again each time, so rows of the run before
// must be gone first.
void ClearSiteRows(CQDB& db) {
    for (const char* table : {"ZOL_DIRECTORY", "ZOL_URL_CANONICAL_203", "ZOL_URL_INFO", "ZOL_REFERENCE_203",
                              "ZOL_OPT_ENUMERATE_HTTP", "ZOL_APPLET_TREE1"})
        db.Execute((std::string("DELETE FROM ") + table).c_str());
}

std::vector<TreeRow> ReadTreeRows(CQDB& db) {
    std::vector<TreeRow> rows;
    for (auto set = db.GetAppletTree(); !set->IsEOF(); set->MoveNext()) {
        TreeRow row{0, {}, {}};
        // Columns are read by position: 1 is the depth, 2 the title and 3 the URL.
        set->GetInt(1, row.depth);
        set->GetString(2, row.title);
        set->GetString(3, row.url);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool WriteTreeRows(CQDB& db, const std::vector<TreeRow>& rows) {
    return InTransaction(db, [&] {
        static const std::string empty;
        // Ranks restart at 0 on each call, so the table should be empty before; SetRows clears it
        // for that reason.
        int rank = 0;
        for (const TreeRow& r : rows)
            if (!db.AddAppletTreeNode(rank++, r.depth, r.title, &r.url, &empty, &empty)) return false;
        return true;
    });
}

}  // namespace pernoly::test
