// The data API of key phrases, reports, refused URLs and the site-map table.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "Database/QDB.h"
#include "Database/QDBInfoUpdater.h"

namespace pernoly {

// Tries the exact text first and the folded form second, so an exact match wins. Returns -1 when
// neither finds the phrase.
int32_t CQDB::FindKeyPhrase(const std::string& phrase) {
    auto set = Select("SELECT ZOL_ID FROM ZOL_KEYPHRASE_203 WHERE ZOL_PHRASE = ?", "s", phrase.c_str());
    int32_t id = -1;
    if (!set->IsEOF() && set->GetInt(1, id)) return id;
    // Releases the first query before the folded lookup starts its own work on this connection.
    set.reset();
    id = FindFoldedKeyPhrase(phrase);
    // The folded lookup reports nothing found as 0, while callers of this method expect -1.
    return id != 0 ? id : -1;
}

// Returns the id of an existing or new phrase, or 0 on failure, unlike FindKeyPhrase with its -1.
// The created flag becomes 1 only once a row has been inserted.
int32_t CQDB::FindOrAddKeyPhrase(const std::string& phrase, int& created) {
    created = 0;
    {
        // The block limits the life of the set, so it is gone before the folded lookup and the
        // insert.
        auto set = Select("SELECT ZOL_Id FROM ZOL_KEYPHRASE_203 WHERE ZOL_Phrase = ?", "s", phrase.c_str());
        int32_t id = 0;
        if (!set->IsEOF() && set->GetInt(1, id)) return id;
    }
    if (int32_t id = FindFoldedKeyPhrase(phrase)) return id;
    // Checked only after both lookups, because it matters just for a phrase that must be stored.
    if (!FitsColumn(phrase)) return 0;
    // The mark is shared with the id server, which may raise it at the same time.
    int32_t id = GetBaseServices()->NextId(kMarkKeyPhrase);
    // If the insert fails, the id already drawn is not used here, so ids need not be without gaps.
    if (!Execute(
            "INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase,ZOL_Keyphrase_flag,ZOL_Origin_code) VALUES "
            "(?,?,0,0)",
            "is", &id, phrase.c_str()))
        return 0;
    created = 1;
    return id;
}

// Links one phrase to each listed URL that does not have it yet. A count of 0 runs no statement
// and gives true.
bool CQDB::AddKeyPhraseToUrls(const int32_t* urlIds, int count, int32_t keyId) {
    bool result = true;
    for (int i = 0; i < count; ++i) {
        int32_t urlId = urlIds[i];
        // The set is a temporary that ends with this statement, so the query is closed before the
        // insert runs.
        bool present =
            !Select("SELECT ZOL_urlid FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_UrlId = ? AND ZOL_KeyId = ?",
                    "ii", &urlId, &keyId)
                 ->IsEOF();
        // An existing link is left as it is, including its ZOL_FromScan and ZOL_FromMeta values.
        if (present) continue;
        result = Execute(
            "INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 (ZOL_UrlId,ZOL_KeyId,ZOL_FromScan,ZOL_FromMeta,"
            "ZOL_Keyphrase_flag) VALUES (?,?,0,0,0)",
            "ii", &urlId, &keyId);
    }
    return result;
}

// Hands the links of one phrase to another without doubling them. If 5 is linked to URLs 1 and 2,
// and 9 to 2 and 3, moving 5 to 9 turns (5,1) into (9,1) and deletes (5,2), leaving 9 with 1, 2
// and 3.
bool CQDB::MoveKeyPhraseUrls(int32_t fromId, int32_t toId) {
    // Onto itself every link would find "the target already has it" and be deleted.
    if (fromId == toId) return true;
    // All links of both phrases are read into memory first, so no set is open on the table while
    // its rows are changed.
    std::vector<std::pair<int32_t, int32_t>> pairs;  // (key id, URL id)
    {
        auto set =
            Select("select ZOL_keyid, ZOL_urlid from zol_url_keyphrase_raw_203 where ZOL_keyid in (?,?)",
                   "ii", &fromId, &toId);
        for (; !set->IsEOF(); set->MoveNext()) {
            int32_t key = 0, url = 0;
            set->GetInt(1, key);
            set->GetInt(2, url);
            pairs.emplace_back(key, url);
        }
    }
    for (const auto& [key, url] : pairs) {
        // Rows of the target are in the list only to be searched below; they are not changed.
        if (key != fromId) continue;
        // A plain local is needed because a lambda cannot capture a structured binding before
        // C++20.
        int32_t urlId = url;
        bool hasTarget = std::any_of(pairs.begin(), pairs.end(),
                                     [&](const auto& p) { return p.first == toId && p.second == urlId; });
        if (hasTarget) {
            // Updating this row instead would give the target the same URL twice.
            Execute("delete from zol_url_keyphrase_raw_203 where ZOL_keyid = ? and ZOL_urlid = ?", "ii",
                    &fromId, &urlId);
        } else {
            Execute(
                "update zol_url_keyphrase_raw_203 set ZOL_keyid = ? where ZOL_keyid = ? and ZOL_urlid = ?",
                "iii", &toId, &fromId, &urlId);
        }
    }
    return true;
}

// Changes the text under an unchanged id, so links from URLs to the phrase stay valid.
bool CQDB::RenameKeyPhrase(int32_t id, const std::string& phrase) {
    if (!FitsColumn(phrase)) return false;
    // Has to be read before the UPDATE, since the text-to-id cache is keyed by the old text and
    // the table no longer has it afterwards.
    std::string old;
    if (auto set = Select("SELECT ZOL_Phrase FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", "i", &id);
        !set->IsEOF())
        set->GetString(1, old);
    bool ok =
        Execute("UPDATE ZOL_KEYPHRASE_203 SET ZOL_PHRASE = ? WHERE ZOL_ID = ?", "si", phrase.c_str(), &id);
    // The caches must not keep answering the old text with this id.
    GetBaseServices()->KeyId().Remove(old);
    // The opposite cache, from id to text, holds the old text too. Both entries are dropped
    // whether or not the UPDATE succeeded.
    GetBaseServices()->IdKey().Remove(id);
    return ok;
}

bool CQDB::DeleteKeyPhrase(const std::string& phrase) {
    // Looked up before the DELETE, because the id-keyed cache entry cannot be found from the text
    // once the row is gone.
    int32_t id = FindKeyPhrase(phrase);
    bool ok = Execute("DELETE FROM ZOL_KEYPHRASE_203\tWHERE ZOL_Phrase = ?", "s", phrase.c_str());
    GetBaseServices()->KeyId().Remove(phrase);
    // FindKeyPhrase gives -1 for an unknown phrase, and then there is no id to drop.
    if (id > 0) GetBaseServices()->IdKey().Remove(id);
    return ok;
}

// All joins are inner: a start URL without a canonical row or an info row is missing from the
// result.
std::unique_ptr<CQSet> CQDB::GetStartUrlTitles() {
    // Equal titles in URL-id order, so every engine gives one order.
    return Select(
        "SELECT ZOL_URL_CANONICAL_203.ZOL_Id, ZOL_URL_CANONICAL_203.ZOL_Canonical, UserTitle FROM "
        "ZOL_URL_CANONICAL_203, ZOL_URL_INFO, ZOL_OPT_ENUMERATE_HTTP WHERE ZOL_OPT_ENUMERATE_HTTP.Canonical "
        "= "
        "ZOL_URL_CANONICAL_203.ZOL_Canonical AND ZOL_URL_CANONICAL_203.ZOL_Id = ZOL_URL_INFO.Id ORDER BY "
        "UserTitle "
        "NULLS FIRST, ZOL_URL_CANONICAL_203.ZOL_Id");
}

// The third column is the alphabetically first page that links to the bad URL. As a subquery with
// MIN it keeps one row however many pages link there, and it is NULL when none does.
std::unique_ptr<CQSet> CQDB::GetBadUrls() {
    // The outer join keeps bad URLs that have no message row; their second column is NULL.
    return Select(
        "SELECT ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_MESSAGE.ZolMessage, (SELECT MIN(f.ZOL_Canonical) FROM "
        "ZOL_REFERENCE_203, ZOL_URL_CANONICAL_203 f WHERE ZOL_REFERENCE_203.ZOL_ToUrlId = "
        "ZOL_URL_CANONICAL_203.ZOL_Id AND f.ZOL_Id = ZOL_REFERENCE_203.ZOL_FromUrlId) FROM "
        "ZOL_URL_CANONICAL_203, ZOL_URL_INFO LEFT OUTER JOIN ZOL_MESSAGE ON ZOL_MESSAGE.Id = "
        "ZOL_URL_INFO.MessageId WHERE ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id AND ZOL_URL_INFO.Bad <> 0 "
        "ORDER BY ZOL_URL_CANONICAL_203.ZOL_Canonical");
}

// Sets no limit and no earliest date, so the caller decides how far to read.
std::unique_ptr<CQSet> CQDB::GetNewPages() {
    // Undated pages come last on every engine, and equal times keep the id order on both.
    return Select(
        "SELECT  ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_URL_INFO.Title, ZOL_URL_INFO.UserTitle, "
        "ZOL_URL_INFO.LastModified FROM ZOL_URL_CANONICAL_203, ZOL_URL_INFO WHERE "
        "ZOL_URL_CANONICAL_203.ZOL_Id = "
        "ZOL_URL_INFO.Id AND ZOL_URL_INFO.MimeId = 1 AND ZOL_URL_INFO.Title <> '' AND "
        "ZOL_URL_INFO.UserHidden = 0 "
        "ORDER BY ZOL_URL_INFO.LastModified DESC NULLS LAST, ZOL_URL_INFO.Id");
}

// The set is empty when the URL has no info row or its MimeId is not 1, so test IsEOF() before
// reading.
std::unique_ptr<CQSet> CQDB::GetPageTitle(int32_t urlId) {
    return Select(
        "SELECT ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_URL_INFO.Title FROM ZOL_URL_CANONICAL_203, "
        "ZOL_URL_INFO "
        "WHERE ZOL_URL_CANONICAL_203.ZOL_Id = ? AND ZOL_URL_CANONICAL_203.ZOL_Id = ZOL_URL_INFO.Id AND "
        "ZOL_URL_INFO.MimeId = 1",
        "i", &urlId);
}

// Asks for id 1 itself, not for the lowest id present; without that row the set is empty even if
// other URLs exist.
std::unique_ptr<CQSet> CQDB::GetFirstUrl() {
    return Select("SELECT zol_Canonical FROM ZOL_URL_CANONICAL_203 WHERE zol_Id = 1");
}

// Returned as stored text, without conversion; empty when nothing is stored.
std::string CQDB::GetLastScanDuration() {
    return GetParameter("Statistics", "LastScanDurationS", "");
}

// The work is done by the shared updater, not on this connection. Without an updater the answer is
// false and nothing is recorded.
bool CQDB::AddRefusedUrl(int32_t urlId) {
    CQDBInfoUpdater* updater = GetBaseServices()->InfoUpdater();
    return updater && updater->AddRefusedUrl(urlId);
}

// AddAppletTreeNode only inserts, so a rebuild has to call this first or old nodes would be mixed
// in with the new ones.
bool CQDB::ClearAppletTree() {
    return Execute("DELETE FROM ZOL_APPLET_TREE1");
}

// The tree is stored flat: GetAppletTree reads the rows by rank, so ranks must rise in the order
// in which the nodes are to be read.
bool CQDB::AddAppletTreeNode(int rank, int depth, const std::string& title, const std::string* url,
                             const std::string* normalImage, const std::string* openImage) {
    // Turns an absent string into a null pointer instead of dereferencing it. The pointers stay
    // valid because the caller's strings outlive the call.
    auto text = [](const std::string* s) { return s ? s->c_str() : nullptr; };
    return Execute(
        "INSERT INTO ZOL_APPLET_TREE1 (Rank,Depth,Title,Canonical,NormalImage,OpenImage) VALUES "
        "(?,?,?,?,?,?)",
        "iissss", &rank, &depth, title.c_str(), text(url), text(normalImage), text(openImage));
}

std::unique_ptr<CQSet> CQDB::GetAppletTree() {
    return Select("SELECT Depth,Title,Canonical FROM ZOL_APPLET_TREE1 ORDER BY Rank");
}

// Without the flag the order is up to the engine, and the sort is saved.
std::unique_ptr<CQSet> CQDB::GetKeyPhrases(bool ordered) {
    return Select(ordered ? "SELECT ZOL_Id,ZOL_Phrase FROM ZOL_KEYPHRASE_203\tORDER BY ZOL_Phrase"
                          : "SELECT ZOL_Id,ZOL_Phrase FROM ZOL_KEYPHRASE_203");
}

// The links are tested with IN rather than joined, so a page comes once even if it had several
// matching links.
std::unique_ptr<CQSet> CQDB::GetKeyPhrasePages(int32_t keyId) {
    return Select(
        "SELECT ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_URL_INFO.Title FROM ZOL_URL_CANONICAL_203, "
        "ZOL_URL_INFO WHERE ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id AND ZOL_URL_INFO.Id IN (SELECT "
        "ZOL_UrlId FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_KeyId = ?)",
        "i", &keyId);
}

// Joined by phrase text, so a phrase hidden on three pages gives three rows with the same id, and
// a hidden phrase without a key phrase row gives none.
std::unique_ptr<CQSet> CQDB::GetHiddenKeyPhraseIds() {
    return Select(
        "SELECT ZOL_KEYPHRASE_203.ZOL_Id, ZOL_KEYPHRASE_203.ZOL_Phrase FROM ZOL_KEYPHRASE_203, "
        "ZOL_USER_KEYPHRASE_HIDE WHERE ZOL_KEYPHRASE_203.ZOL_Phrase = ZOL_USER_KEYPHRASE_HIDE.Phrase");
}

// DISTINCT must stay: ZOL_MIME is listed without a join condition, so each child would otherwise
// be repeated for every row of that table, and again for each further link from the same page.
std::unique_ptr<CQSet> CQDB::GetChildPages(int32_t urlId) {
    // Untitled pages come first on every engine.
    return Select(
        "SELECT DISTINCT ZOL_URL_CANONICAL_203.ZOL_Id, ZOL_URL_CANONICAL_203.ZOL_Canonical, "
        "ZOL_URL_INFO.Title, ZOL_URL_INFO.MimeId, ZOL_URL_INFO.HasChildren FROM ZOL_REFERENCE_203, "
        "ZOL_URL_CANONICAL_203, ZOL_URL_INFO, ZOL_MIME WHERE ZOL_REFERENCE_203.ZOL_FromUrlId = ? AND "
        "ZOL_REFERENCE_203.ZOL_ToUrlId = ZOL_URL_CANONICAL_203.ZOL_Id AND ZOL_URL_CANONICAL_203.ZOL_Id = "
        "ZOL_URL_INFO.Id AND ZOL_URL_INFO.MimeId = 1 ORDER BY ZOL_URL_INFO.Title NULLS FIRST",
        "i", &urlId);
}

// Start URLs that have no canonical row yet have no id and are left out.
std::unique_ptr<CQSet> CQDB::GetStartUrlIds() {
    return Select(
        "SELECT ZOL_URL_CANONICAL_203.ZOL_Id FROM ZOL_OPT_ENUMERATE_HTTP,ZOL_URL_CANONICAL_203 WHERE "
        "ZOL_OPT_ENUMERATE_HTTP.Canonical=ZOL_URL_CANONICAL_203.ZOL_Canonical");
}

// Unvisited means a canonical row without an info row. The scheme join leaves out URLs whose
// scheme is not listed. GetUnvisitedUrls uses the same conditions; change both together so that
// count and list agree.
int CQDB::CountUnvisitedUrls() {
    auto set = Select(
        "SELECT count(*) from zol_url_canonical_203 tuc, zol_scheme ts where tuc.zol_schemeId = ts.id and "
        "zol_id not in (select id from zol_url_info)");
    // Stays 0 when the query gives no row, so a failure looks like nothing left to visit.
    int32_t n = 0;
    if (!set->IsEOF()) set->GetInt(1, n);
    return n;
}

std::unique_ptr<CQSet> CQDB::GetUnvisitedUrls() {
    return Select(
        "SELECT ZOL_Canonical from zol_url_canonical_203 tuc, zol_scheme ts where tuc.zol_schemeId = ts.id "
        "and zol_id not in (select id from zol_url_info)");
}

// Gives the rows of GetTitleReplacements in no set order; the second column can be NULL.
std::unique_ptr<CQSet> CQDB::GetTitleReplacementPairs() {
    return Select("SELECT OldTitleRE, NewTitleRE FROM ZOL_USER_TITLE_REPLACE");
}

// Works on a copy of the connect string: "UID=u;DSN=site;X=1" gives "site". Without "DSN=" the
// result is whatever precedes the first semicolon.
std::string CQDB::GetDataSourceName() const {
    std::string connect = GetBaseServices()->ConnectString();
    if (size_t p = connect.find("DSN="); p != std::string::npos) connect.erase(0, p + 4);
    // Has to follow the first cut, or a semicolon in front of "DSN=" would end the text too early.
    if (size_t p = connect.find(';'); p != std::string::npos) connect.erase(p);
    return connect;
}

// Read once and then kept in m_lastScanEnd. There 0 means not known yet, so a missing value is
// asked for again on each call.
PlatformTime CQDB::GetLastScanEndTime() {
    if (m_lastScanEnd != 0) return m_lastScanEnd;
    CSqlStatement select(this);
    select.Prepare(
        "select zol_keyvalue from zol_opt_parameter_203 where zol_section = 'Statistics' and zol_keyname = "
        "'LastScanEndTime'");
    select.OpenSet();
    std::string text;
    if (!select.IsEOF()) select.GetString(1, text);
    select.Close();
    // Empty text, as left by a missing row, converts to 0.
    m_lastScanEnd = static_cast<PlatformTime>(std::strtoll(text.c_str(), nullptr, 10));
    return m_lastScanEnd;
}

// Runs a query whose single placeholder takes the cutoff, the last scan's end minus a number of
// days. With 30 days and an end of 1000000000 it is 1000000000 - 2592000 = 997408000.
std::unique_ptr<CQSet> CQDB::SelectOldPages(const char* sql) {
    // Stays 0 if the setting has no row, and the cutoff is then the end of the last scan itself.
    int32_t days = 0;
    if (auto set = Select("select int1 from zol_repository where type_id = 3 and entry_id = 2");
        !set->IsEOF())
        set->GetInt(1, days);
    SQL_TIMESTAMP_STRUCT cutoff{};
    // The cast makes the product a PlatformTime; in int32_t it would overflow from 24856 days on.
    bool has = TimeToTimestamp(GetLastScanEndTime() - static_cast<PlatformTime>(days) * 86400, cutoff);
    // If the time cannot be converted, NULL is bound, and since no date compares as less than NULL
    // the set has no rows.
    return Select(sql, "T", has ? &cutoff : nullptr);
}

// Pages without a date or without an author row are left out. Within one author the order is not
// fixed.
std::unique_ptr<CQSet> CQDB::GetOldPagesByAuthor() {
    return SelectOldPages(
        "select ta.name, tuc.zol_canonical,tui.title,tui.lastmodified from zol_url_info tui, "
        "zol_url_canonical_203 tuc, zol_author ta where   tui.lastModified < ? and tui.id = tuc.zol_id and "
        "tui.authorid = ta.id order by ta.name");
}

// Uses the same cutoff and joins as GetOldPagesByAuthor, so the counts match that list. Authors
// without old pages do not appear.
std::unique_ptr<CQSet> CQDB::CountOldPagesByAuthor() {
    return SelectOldPages(
        "select ta.name, count(ta.name) from zol_url_info tui, zol_author ta where\t tui.authorid = ta.id "
        "and "
        "tui.LastModified < ? group by ta.name order by ta.name");
}

// Removes what is stored about a page, all or nothing, on a connection of its own. The canonical
// row stays, so the URL keeps its id and, lacking an info row, can count as unvisited again. Links
// from other pages to it stay too.
bool CQDB::DeleteUrlData(int32_t urlId) {
    CQDBConnectoid connection(GetBaseServices());
    connection.Init();
    if (!connection.Attach()) return false;
    static const char* const kDeletes[] = {
        "DELETE FROM ZOL_URL_INFO WHERE ID = ?",
        "DELETE FROM ZOL_URL_ANCHOR WHERE ID = ?",
        "DELETE FROM ZOL_URL_META WHERE ID = ?",
        "DELETE FROM ZOL_REFERENCE_203 WHERE ZOL_FROMURLID = ?",
        "DELETE FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_URLID = ?",
    };
    CDatabase* db = connection.GetDatabase();
    // If the transaction does not start, the loop stops before the first delete.
    bool ok = db->BeginTrans();
    for (const char* sql : kDeletes) {
        if (!ok) break;
        ok = connection.Execute(sql, "i", &urlId);
    }
    // The result is that of the commit, so true means the deletes have been made permanent.
    if (ok)
        ok = db->CommitTrans();
    else
        db->Rollback();
    // Comes after the commit or rollback, so the connection is not given up with the transaction
    // still open.
    connection.Detach();
    return ok;
}

}  // namespace pernoly
