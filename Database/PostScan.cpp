#include "Database/PostScan.h"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "Database/QDBConnectoid.h"
#include "platform/PleaseWaitBox.h"
#include "platform/Unicode.h"

namespace pernoly {

namespace {

// A page row, one of its references, and the referenced page's row of a text type.
const char kLinkingRows[] =
    ") FROM ZOL_URL_INFO, ZOL_REFERENCE_203, ZOL_MIME, ZOL_URL_INFO RefTo WHERE  ZOL_URL_INFO.Id = "
    "ZOL_REFERENCE_203.ZOL_FromUrlId AND RefTo.Id = ZOL_REFERENCE_203.ZOL_ToUrlId AND RefTo.MimeId = ZOL_MIME.Id AND "
    PERNOLY_TEXT_PAGE_MIME;
// The same pages, each page asked once: its references by their source, up to the first one to
// a text page. The join above walks every reference of the site and looks up both of its pages
// (seconds on a large site); this reads about one reference per page.
const char kLinksToText[] =
    " WHERE EXISTS (SELECT ZOL_REFERENCE_203.ZOL_ToUrlId FROM ZOL_REFERENCE_203, ZOL_URL_INFO RefTo, ZOL_MIME WHERE "
    "ZOL_REFERENCE_203.ZOL_FromUrlId = ZOL_URL_INFO.Id AND RefTo.Id = ZOL_REFERENCE_203.ZOL_ToUrlId AND RefTo.MimeId = "
    "ZOL_MIME.Id AND " PERNOLY_TEXT_PAGE_MIME ")";
const char kResetPages[] = "UPDATE ZOL_URL_INFO Set UserHidden = 0, UserTitle = Title, HasChildren = 0";
const char kSetHasChildren[] = "UPDATE ZOL_URL_INFO SET HasChildren = 1 WHERE Id IN (";
const char kSetHasChildrenOfLinkingPages[] = "UPDATE ZOL_URL_INFO SET HasChildren = 1";

// The multi-table UPDATE forms of the file engine run on neither SQLite nor PostgreSQL; these
// standard forms give the same rows on both. MAX() keeps the subqueries scalar even when a
// rule table holds two rows for one key.
// The pattern "(no title)" stands for the pages without a title as well: NULL or empty.
const char kHideTitles[] =
    "UPDATE ZOL_URL_INFO SET UserHidden = 1 WHERE Title IN (SELECT TitleRE FROM ZOL_USER_TITLE_HIDE) OR ((Title IS NULL "
    "OR Title = '') AND EXISTS (SELECT TitleRE FROM ZOL_USER_TITLE_HIDE WHERE TitleRE = '(no title)'))";
const char kHideUrls[] =
    "UPDATE ZOL_URL_INFO SET UserHidden = 1 WHERE Id IN (SELECT ZOL_URL_CANONICAL_203.ZOL_Id FROM ZOL_URL_CANONICAL_203, "
    "ZOL_USER_URL_HIDE WHERE ZOL_URL_CANONICAL_203.ZOL_Canonical = ZOL_USER_URL_HIDE.CanonicalRE)";
const char kReplaceTitles[] =
    "UPDATE ZOL_URL_INFO SET UserTitle = (SELECT MAX(ZOL_USER_TITLE_REPLACE.NewTitleRE) FROM ZOL_USER_TITLE_REPLACE WHERE "
    "ZOL_URL_INFO.Title = ZOL_USER_TITLE_REPLACE.OldTitleRE OR ((ZOL_URL_INFO.Title IS NULL OR ZOL_URL_INFO.Title = '') "
    "AND ZOL_USER_TITLE_REPLACE.OldTitleRE = '(no title)')) WHERE Title IN (SELECT OldTitleRE FROM "
    "ZOL_USER_TITLE_REPLACE) OR ((Title IS NULL OR Title = '') AND EXISTS (SELECT OldTitleRE FROM ZOL_USER_TITLE_REPLACE "
    "WHERE OldTitleRE = '(no title)'))";
const char kSetUserTitles[] =
    "UPDATE ZOL_URL_INFO SET UserTitle = (SELECT MAX(ZOL_USER_TITLE_SET.Title) FROM ZOL_URL_CANONICAL_203, "
    "ZOL_USER_TITLE_SET WHERE ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id AND ZOL_USER_TITLE_SET.Canonical = "
    "ZOL_URL_CANONICAL_203.ZOL_Canonical) WHERE Id IN (SELECT ZOL_URL_CANONICAL_203.ZOL_Id FROM ZOL_URL_CANONICAL_203, "
    "ZOL_USER_TITLE_SET WHERE ZOL_USER_TITLE_SET.Canonical = ZOL_URL_CANONICAL_203.ZOL_Canonical)";

const char kOracleReplaceTitles[] =
    "UPDATE ZOL_URL_INFO x SET UserTitle = (SELECT ZOL_USER_TITLE_REPLACE.NewTitleRE FROM ZOL_USER_TITLE_REPLACE WHERE "
    "x.Title = ZOL_USER_TITLE_REPLACE.OldTitleRE) WHERE title IN (SELECT OldTitleRE FROM ZOL_USER_TITLE_REPLACE)";
const char kOracleSetUserTitles[] =
    "UPDATE ZOL_URL_INFO x SET UserTitle = (SELECT ZOL_USER_TITLE_SET.Title FROM ZOL_URL_CANONICAL_203, ZOL_USER_TITLE_SET "
    "WHERE  x.Id = ZOL_URL_CANONICAL_203.ZOL_Id AND ZOL_USER_TITLE_SET.Canonical = ZOL_URL_CANONICAL_203.ZOL_Canonical) "
    "WHERE ID IN (SELECT ZOL_URL_CANONICAL_203.ZOL_ID FROM ZOL_URL_CANONICAL_203, ZOL_USER_TITLE_SET WHERE "
    "ZOL_USER_TITLE_SET.CANONICAL = ZOL_URL_CANONICAL_203.ZOL_CANONICAL)";

const char kOriginCodes[] =
    "SELECT ZOL_keyid, (MAX(ABS(ZOL_fromScan)) * 2) + (MAX(ABS(ZOL_fromMeta))) FROM ZOL_URL_KEYPHRASE_RAW_203 GROUP BY "
    "ZOL_keyid";
const char kSetOriginCode[] = "UPDATE zol_keyphrase_203 SET ZOL_Origin_code = ? WHERE ZOL_id IN (";
// Every code in one statement, with no row sent to the client (both shipped engines take
// UPDATE ... FROM). Phrases without a page row keep theirs. The distinct (phrase, flags) rows are
// a few per phrase: grouping them, not every page's row, halves the time on a large site.
const char kSetOriginCodes[] =
    "UPDATE zol_keyphrase_203 SET ZOL_Origin_code = Codes.Code FROM (SELECT KeyId, (MAX(ABS(FromScan)) * 2) + "
    "(MAX(ABS(FromMeta))) AS Code FROM (SELECT DISTINCT ZOL_keyid AS KeyId, ZOL_fromScan AS FromScan, ZOL_fromMeta AS "
    "FromMeta FROM ZOL_URL_KEYPHRASE_RAW_203) Flags GROUP BY KeyId) Codes WHERE zol_keyphrase_203.ZOL_id = Codes.KeyId";

// Ids per statement of a set-based update: one statement writes many rows, well inside what
// either engine binds.
constexpr size_t kIdsPerStatement = 400;

// Runs head + "?,?,...)" with the leading parameters and the ids, a statement per chunk of ids.
void UpdateIds(IPostScanConnection& writer, const char* head, const std::vector<SqlParam>& leading,
               const std::vector<int32_t>& ids) {
    for (size_t first = 0; first < ids.size(); first += kIdsPerStatement) {
        size_t n = std::min(kIdsPerStatement, ids.size() - first);
        std::string sql = head;
        std::vector<SqlParam> params = leading;
        for (size_t i = 0; i < n; ++i) {
            sql += i ? ",?" : "?";
            params.emplace_back(ids[first + i]);
        }
        writer.Execute(sql + ")", params);
    }
}

int32_t ToInt(const std::optional<std::string>& text) { return text ? static_cast<int32_t>(std::atol(text->c_str())) : 0; }

}  // namespace

std::string CPostScan::CountLinkingRowsSql(int syntax) {
    return std::string("SELECT count(") +
           (syntax == IPostScanDatabase::kAccess ? "ZOL_URL_INFO.Id" : "distinct(ZOL_URL_INFO.Id)") + kLinkingRows;
}

const char* CPostScan::HideTitlesSql(int) { return kHideTitles; }
const char* CPostScan::HideUrlsSql(int) { return kHideUrls; }
const char* CPostScan::ReplaceTitlesSql(int syntax) {
    return syntax == IPostScanDatabase::kOracle ? kOracleReplaceTitles : kReplaceTitles;
}
const char* CPostScan::SetUserTitlesSql(int syntax) {
    return syntax == IPostScanDatabase::kOracle ? kOracleSetUserTitles : kSetUserTitles;
}

void CPostScan::Notify(const std::string& text) {
    if (m_callback) m_callback(m_userData, text);
}

std::vector<SqlRow> CPostScan::Rows(const std::string& sql, const std::vector<SqlParam>& params) {
    std::vector<SqlRow> rows;
    m_db.Query(sql, params, [&](const SqlRow& row) { rows.push_back(row); });
    return rows;
}

int32_t CPostScan::CountLinkingRows() {
    int32_t n = 0;
    bool first = true;
    m_db.Query(CountLinkingRowsSql(m_db.GetSyntax()), {}, [&](const SqlRow& row) {
        if (first && !row.empty()) n = ToInt(row[0]);
        first = false;
    });
    return n;
}

std::vector<int32_t> CPostScan::LinkingPages() {
    std::vector<int32_t> ids;
    m_db.Query(std::string("SELECT ZOL_URL_INFO.Id FROM ZOL_URL_INFO") + kLinksToText, {}, [&](const SqlRow& row) {
        if (!row.empty() && row[0]) ids.push_back(ToInt(row[0]));
    });
    return ids;
}

int32_t CPostScan::CountPagesWithChildren() {
    int32_t n = 0;
    m_db.Query("SELECT count(*) FROM ZOL_URL_INFO WHERE HasChildren <> 0", {}, [&](const SqlRow& row) {
        if (!row.empty()) n = ToInt(row[0]);
    });
    return n;
}

void CPostScan::Run(PostScanCallback callback, void* userData, bool markParents) {
    m_callback = callback;
    m_userData = userData;
    const int syntax = m_db.GetSyntax();
    Notify("Preparing database");
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->SetText("Preparing database");
    box->Create();
    // One transaction for every step: a commit per statement was most of the time on a large
    // site.
    const bool inTransaction = m_db.BeginTrans();
    m_db.Execute(kResetPages);
    // The linking join runs once, inside the update; its pages give the box's range.
    if (markParents) SetHasChildren(nullptr);
    const int32_t n = markParents ? CountPagesWithChildren() : 0;
    box->SetRange(n + 14, 1);
    box->StepIt();
    box->StepIt();
    for (int32_t i = 0; i < n; ++i) box->StepIt();

    Notify("Hiding unwanted URLs");
    box->StepIt();
    m_db.Execute(HideTitlesSql(syntax));
    box->StepIt();
    m_db.Execute(HideUrlsSql(syntax));

    Notify("Adjusting URL Titles");
    box->StepIt();
    m_db.Execute(ReplaceTitlesSql(syntax));
    box->StepIt();
    m_db.Execute(SetUserTitlesSql(syntax));

    ApplyMajoritySpellings();
    Notify("Adding user keywords");
    box->StepIt();
    EnsureKeyPhraseIds("SELECT Phrase FROM ZOL_USER_KEYPHRASE_ADD");
    box->StepIt();
    EnsureKeyPhraseIds("SELECT OldPhrase,NewPhrase FROM ZOL_USER_KEYPHRASE_REPLACE");
    box->StepIt();
    EnsureKeyPhraseIds("SELECT Phrase FROM ZOL_USER_KEYPHRASE_HIDE");
    ApplyKeyPhraseRules();

    SetOriginCodes();
    if (inTransaction) m_db.CommitTrans();
    Notify("Merging keywords - Completed");
    box->Complete();
    box->Close();
}

void CPostScan::SetHasChildren(CPleaseWaitBox* box) {
    m_db.Execute(std::string(kSetHasChildrenOfLinkingPages) + kLinksToText);
    if (box)
        for (int32_t i = 0, n = CountPagesWithChildren(); i < n; ++i) box->StepIt();
}

void CPostScan::SetHasChildren(CPleaseWaitBox* box, const std::vector<int32_t>& parents) {
    const bool inTransaction = m_db.BeginTrans();
    UpdateIds(m_db, kSetHasChildren, {}, parents);
    if (inTransaction) m_db.CommitTrans();
    if (box)
        for (size_t i = 0; i < parents.size(); ++i) box->StepIt();
}

void CPostScan::EnsureKeyPhraseIds(const std::string& sql) {
    // The rows are read first: the phrases are written through the same connection.
    for (const auto& row : Rows(sql))
        for (const auto& column : row)
            if (column && !column->empty()) m_db.FindOrAddKeyPhrase(*column);
}

int32_t CPostScan::FindKeyPhrase(const std::string& phrase) {
    auto rows = Rows("SELECT ZOL_Id FROM ZOL_KEYPHRASE_203 WHERE ZOL_Phrase = ?", {phrase});
    if (!rows.empty() && !rows[0].empty()) return ToInt(rows[0][0]);
    // A rule names the phrase in the case the user saw, which the row may no longer have; a
    // document file's engine compares ASCII letters only without case.
    const std::string folded = FoldCase(phrase);
    int32_t found = 0;
    m_db.Query("SELECT ZOL_Id, ZOL_Phrase FROM ZOL_KEYPHRASE_203", {}, [&](const SqlRow& row) {
        if (found == 0 && row.size() >= 2 && row[1] && FoldCase(*row[1]) == folded) found = ToInt(row[0]);
    });
    return found;
}

void CPostScan::ApplyMajoritySpellings() {
    for (const auto& [id, spelling] : m_db.TakeMajoritySpellings()) {
        // Never onto the text of another row: the unique index would refuse it, and on a
        // database server a failed statement ends the transaction.
        bool taken = false;
        for (const auto& row : Rows("SELECT ZOL_Id FROM ZOL_KEYPHRASE_203 WHERE ZOL_Phrase = ?", {spelling}))
            taken = taken || (!row.empty() && ToInt(row[0]) != id);
        if (!taken) m_db.Execute("UPDATE ZOL_KEYPHRASE_203 SET ZOL_Phrase = ? WHERE ZOL_Id = ?", {spelling, id});
    }
}

void CPostScan::MoveKeyPhraseUrls(int32_t from, int32_t to) {
    std::map<int32_t, bool> pagesOfTarget;
    std::vector<int32_t> pagesOfSource;
    for (const auto& row : Rows("select ZOL_keyid, ZOL_urlid from zol_url_keyphrase_raw_203 where ZOL_keyid in (?,?)", {from, to})) {
        if (row.size() < 2) continue;
        if (ToInt(row[0]) == from)
            pagesOfSource.push_back(ToInt(row[1]));
        else
            pagesOfTarget[ToInt(row[1])] = true;
    }
    for (int32_t url : pagesOfSource) {
        if (pagesOfTarget.count(url))
            m_db.Execute("delete from zol_url_keyphrase_raw_203 where ZOL_keyid = ? and ZOL_urlid = ?", {from, url});
        else
            m_db.Execute("update zol_url_keyphrase_raw_203 set ZOL_keyid = ? where ZOL_keyid = ? and ZOL_urlid = ?", {to, from, url});
    }
}

// The scan tables were emptied before the scan, so the index editor's changes are made again
// from the rules it recorded: renames and merges first, so that later rules name the new texts.
void CPostScan::ApplyKeyPhraseRules() {
    for (const auto& row : Rows("SELECT OldPhrase,NewPhrase FROM ZOL_USER_KEYPHRASE_REPLACE")) {
        if (row.size() < 2 || !row[0] || !row[1] || row[0]->empty() || row[1]->empty()) continue;
        const int32_t oldId = FindKeyPhrase(*row[0]);
        if (oldId == 0) continue;  // the rescan did not find the phrase
        const int32_t newId = FindKeyPhrase(*row[1]);
        if (newId == 0 || newId == oldId) {
            m_db.Execute("UPDATE ZOL_KEYPHRASE_203 SET ZOL_PHRASE = ? WHERE ZOL_ID = ?", {*row[1], oldId});
        } else {
            MoveKeyPhraseUrls(oldId, newId);
            m_db.Execute("DELETE FROM ZOL_KEYPHRASE_203 WHERE ZOL_Phrase = ?", {*row[0]});
        }
    }
    for (const auto& row : Rows("SELECT Canonical,Phrase FROM ZOL_USER_KEYPHRASE_ADD")) {
        if (row.size() < 2 || !row[0] || !row[1] || row[1]->empty()) continue;
        auto page = Rows("SELECT ZOL_URL_CANONICAL_203.ZOL_Id FROM ZOL_URL_CANONICAL_203, ZOL_URL_INFO WHERE "
                         "ZOL_URL_CANONICAL_203.ZOL_Canonical = ? AND ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id",
                         {*row[0]});
        if (page.empty() || page[0].empty()) continue;
        const int32_t urlId = ToInt(page[0][0]);
        const int32_t keyId = m_db.FindOrAddKeyPhrase(*row[1]);
        if (urlId == 0 || keyId == 0) continue;
        if (!Rows("SELECT ZOL_urlid FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_UrlId = ? AND ZOL_KeyId = ?", {urlId, keyId}).empty())
            continue;
        m_db.Execute("INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 (ZOL_UrlId,ZOL_KeyId,ZOL_FromScan,ZOL_FromMeta,ZOL_Keyphrase_flag) "
                     "VALUES (?,?,0,0,0)",
                     {urlId, keyId});
    }
    for (const auto& row : Rows("SELECT Canonical,Phrase FROM ZOL_USER_KEYPHRASE_HIDE")) {
        if (row.size() < 2 || !row[1] || row[1]->empty()) continue;
        const int32_t keyId = FindKeyPhrase(*row[1]);
        if (keyId == 0) continue;
        if (!row[0] || row[0]->empty()) {
            // Hidden on every page: bit 1 of the phrase's flag.
            auto flag = Rows("SELECT ZOL_Keyphrase_flag FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", {keyId});
            int32_t value = flag.empty() || flag[0].empty() ? 0 : ToInt(flag[0][0]);
            m_db.Execute("UPDATE ZOL_KEYPHRASE_203 SET ZOL_Keyphrase_flag = ? WHERE ZOL_Id = ?", {value | 1, keyId});
            continue;
        }
        // Hidden on one page: bit 2 of that page's link to the phrase.
        auto link = Rows("SELECT ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId, ZOL_URL_KEYPHRASE_RAW_203.ZOL_Keyphrase_flag FROM "
                         "ZOL_URL_KEYPHRASE_RAW_203, ZOL_URL_CANONICAL_203 WHERE ZOL_URL_CANONICAL_203.ZOL_Canonical = ? AND "
                         "ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = ZOL_URL_CANONICAL_203.ZOL_Id AND "
                         "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId = ?",
                         {*row[0], keyId});
        for (const auto& l : link) {
            if (l.size() < 2) continue;
            m_db.Execute("UPDATE ZOL_URL_KEYPHRASE_RAW_203 SET ZOL_Keyphrase_flag = ? WHERE ZOL_KeyId = ? AND ZOL_UrlId = ?",
                         {ToInt(l[1]) | 2, keyId, ToInt(l[0])});
        }
    }
}

void CPostScan::SetOriginCodes() {
    if (m_db.GetSyntax() != IPostScanDatabase::kOracle) {
        m_db.Execute(kSetOriginCodes);
        return;
    }
    // Phrases by their code (0 to 3), each code one set-based update.
    std::map<int32_t, std::vector<int32_t>> byCode;
    m_db.Query(kOriginCodes, {}, [&](const SqlRow& row) {
        if (row.size() < 2 || !row[0]) return;
        byCode[ToInt(row[1])].push_back(ToInt(row[0]));
    });
    for (const auto& [code, ids] : byCode) UpdateIds(m_db, kSetOriginCode, {code}, ids);
}

}  // namespace pernoly
