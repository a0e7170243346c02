/*
 * Builds the SQL of the keyword indexes as text and runs it with the flag values that leave rows
 * out. The extractor settings become a mask, the mask becomes a WHERE fragment, and the builders
 * of the link and CGI statements append that fragment to their conditions. Flags stand in the text
 * as '?', the link flag before the phrase flag where both occur, and the code that runs a
 * statement counts the markers to decide how many values to pass. On a file database the
 * statements go through a second connection if it could be attached, with the values written into
 * the text.
 */
#include "generators/KeywordQueries.h"

#include <algorithm>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "settings/Options.h"

namespace pernoly {

namespace {

// The leading blank matters here and in the fragments below: the filter puts them straight behind
// " OR", which has no blank at its end.
constexpr const char* kMetaTrue = " ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromMeta <> 0";
constexpr const char* kScanTrue = " ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromScan <> 0";
// The user bit has no column of its own: a link with neither flag set is the one it selects.
constexpr const char* kUserOnly =
    " (ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromMeta = 0 AND ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromScan = 0)";
constexpr const char* kMetaOrScan =
    " (ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromMeta <> 0 OR ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromScan <> 0)";

// The join and conditions of the CGI phrase query.
constexpr const char* kPhraseFrom =
    " FROM ZOL_KEYPHRASE_203, ZOL_URL_KEYPHRASE_RAW_203, ZOL_URL_INFO, ZOL_URL_CANONICAL_203, ZOL_MIME WHERE "
    "ZOL_KEYPHRASE_203.zol_Id=ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId AND "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId=ZOL_URL_INFO.Id AND ZOL_URL_INFO.Id=ZOL_URL_CANONICAL_203.ZOL_Id AND "
    "ZOL_URL_INFO.UserHidden=0 AND ZOL_URL_INFO.MimeId = ZOL_MIME.Id AND ZOL_MIME.Major = 'text' AND NOT "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KEYPHRASE_FLAG = ? AND NOT ZOL_KEYPHRASE_203.zol_KEYPHRASE_FLAG = ?";

// The three page joins differ in syntax only. Each joins the author as an outer table, so a page
// without a matching author stays in the result, while a row missing from one of the other tables
// drops the page. Access needs the parentheses around nested joins.
constexpr const char* kPageFromAccess =
    " FROM ((((ZOL_KEYPHRASE_203 INNER JOIN ZOL_URL_KEYPHRASE_RAW_203 ON ZOL_KEYPHRASE_203.zol_Id = "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId) INNER JOIN ZOL_URL_INFO ON ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = "
    "ZOL_URL_INFO.Id) INNER JOIN ZOL_URL_CANONICAL_203 ON ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id) LEFT "
    "JOIN ZOL_AUTHOR ON ZOL_URL_INFO.AuthorId = ZOL_AUTHOR.Id) INNER JOIN ZOL_MIME ON ZOL_URL_INFO.MimeId = "
    "ZOL_MIME.Id WHERE ZOL_URL_INFO.UserHidden=0 AND ZOL_MIME.Major = 'text' AND NOT "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KEYPHRASE_FLAG = ? AND NOT ZOL_KEYPHRASE_203.zol_KEYPHRASE_FLAG = ?";
// Oracle's (+) marks the side that may be missing, so the ZOL_AUTHOR columns are NULL where no
// author matches.
constexpr const char* kPageFromOracle =
    " FROM ZOL_KEYPHRASE_203,ZOL_URL_KEYPHRASE_RAW_203,ZOL_URL_INFO,ZOL_URL_CANONICAL_203,ZOL_AUTHOR,ZOL_MIME "
    "where ZOL_KEYPHRASE_203.zol_Id = ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId and "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = ZOL_URL_INFO.Id and ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id "
    "and ZOL_URL_INFO.AuthorId = ZOL_AUTHOR.Id (+) and ZOL_URL_INFO.UserHidden=0 AND ZOL_URL_INFO.MimeId = "
    "ZOL_MIME.Id AND ZOL_MIME.Major = 'text' AND NOT ZOL_URL_KEYPHRASE_RAW_203.ZOL_KEYPHRASE_FLAG = ? AND NOT "
    "ZOL_KEYPHRASE_203.zol_KEYPHRASE_FLAG = ?";
constexpr const char* kPageFromOther =
    " FROM ((((ZOL_KEYPHRASE_203 INNER JOIN ZOL_URL_KEYPHRASE_RAW_203 ON ZOL_KEYPHRASE_203.zol_Id = "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId) INNER JOIN ZOL_URL_INFO ON ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = "
    "ZOL_URL_INFO.Id) INNER JOIN ZOL_URL_CANONICAL_203 ON ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id) LEFT "
    "OUTER JOIN ZOL_AUTHOR ON ZOL_URL_INFO.AuthorId = ZOL_AUTHOR.Id) INNER JOIN ZOL_MIME ON ZOL_URL_INFO.MimeId = "
    "ZOL_MIME.Id WHERE ZOL_URL_INFO.UserHidden=0 AND ZOL_MIME.Major = 'text' AND NOT "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KEYPHRASE_FLAG = ? AND NOT ZOL_KEYPHRASE_203.zol_KEYPHRASE_FLAG = ?";

// Every order ends in an id, so both engines give the same rows in the same order; NULL titles
// come first on both, as on the file engine.
constexpr const char* kPhraseOrder =
    " ORDER BY ZOL_KEYPHRASE_203.zol_Phrase, ZOL_KEYPHRASE_203.zol_Id, ZOL_URL_INFO.UserTitle NULLS FIRST, ";

}  // namespace

// Meta -1, key 0 and user 1 give 4 + 0 + 1 = 5. Without the comparisons the -1 would count as -4
// and the sum of -3 would match no case of the filter.
int KeyPhraseSourceMask(int meta, int key, int user) {
    return 4 * (meta != 0 ? 1 : 0) + 2 * (key != 0 ? 1 : 0) + (user != 0 ? 1 : 0);
}

int LoadKeyPhraseSourceMask(CQDB& db) {
    CExtractorOption option;
    CQDBParameterStore store(db);
    option.LoadFromDatabase(store);
    return KeyPhraseSourceMask(option.GetMeta(), option.GetKey(), option.GetUser());
}

// The fragment begins with AND, so it can only follow an existing condition and must come before
// any GROUP BY or ORDER BY. The chosen sources are alternatives: mask 5 keeps a link that has the
// meta flag or has neither flag.
std::string KeyPhraseSourceFilter(int mask) {
    std::string s;
    switch (mask) {
        case 1: s = std::string(" AND ") + kUserOnly; break;
        case 2: s = std::string(" AND ") + kScanTrue; break;
        // The outer parentheses are needed because AND binds tighter than OR: without them a
        // user-only link would pass whatever the conditions before the filter say.
        case 3: s = std::string(" AND ") + " (" + kScanTrue + " OR" + kUserOnly + " )"; break;
        case 4: s = std::string(" AND ") + kMetaTrue; break;
        case 5: s = std::string(" AND ") + " (" + kMetaTrue + " OR" + kUserOnly + " )"; break;
        case 6: s = std::string(" AND ") + kMetaOrScan; break;
        default: break;  // 0 and 7 keep every link
    }
    return s;
}

std::unique_ptr<CQSet> SelectKeywordQuery(CQDBConnectoid& db, const std::string& sql) {
    // Every '?' in the text counts, so a statement must not hold one inside a literal.
    if (std::count(sql.begin(), sql.end(), '?') >= 2)
        return db.Select(sql.c_str(), "ii", &kRemovedLinkFlag, &kHiddenPhraseFlag);
    // A single marker is taken for the link flag. The statement of KeywordPhrasesSql, whose one
    // marker is the phrase flag, therefore has to go through the Select that is given its flags.
    return db.Select(sql.c_str(), "i", &kRemovedLinkFlag);
}

CKeywordQueries::CKeywordQueries(CQDB& db) : m_db(db) {
    if (!db.IsFileDatabase()) return;
    auto reader = std::make_unique<CQDBConnectoid>(db.GetBaseServices());
    reader->Init();
    // The reader is kept only once it is attached; otherwise m_reader stays null and Select uses
    // the main connection with bound parameters.
    if (reader->AttachWith("StepAPI=1;")) m_reader = std::move(reader);
}

CKeywordQueries::~CKeywordQueries() {
    if (m_reader) m_reader->Detach();
}

std::unique_ptr<CQSet> CKeywordQueries::Select(const std::string& sql) {
    return Select(sql, {kRemovedLinkFlag, kHiddenPhraseFlag});
}

// Without a reader the values are bound, with one they are written into the text. Either way
// surplus flags are ignored, which lets the shorter overload pass both flags for a statement with
// one marker.
std::unique_ptr<CQSet> CKeywordQueries::Select(const std::string& sql, std::initializer_list<int32_t> flags) {
    const size_t markers = static_cast<size_t>(std::count(sql.begin(), sql.end(), '?'));
    const int32_t* values = flags.begin();
    if (!m_reader) {
        if (markers >= 2 && flags.size() >= 2) return m_db.Select(sql.c_str(), "ii", &values[0], &values[1]);
        if (markers == 1 && flags.size() >= 1) return m_db.Select(sql.c_str(), "i", &values[0]);
        // The page lists and the title ranks have no markers and go out as they stand.
        return m_db.Select(sql.c_str());
    }
    return m_reader->Select(WithFlagValues(sql, flags).c_str());
}

// "NOT a = ? AND NOT b = ?" with 2 and 1 becomes "NOT a = 2 AND NOT b = 1". Each search can start
// at the front again, since the marker before it is already gone. Markers beyond the last flag
// stay in the text.
std::string WithFlagValues(const std::string& sql, std::initializer_list<int32_t> flags) {
    std::string text = sql;
    for (int32_t value : flags) {
        size_t at = text.find('?');
        if (at == std::string::npos) break;
        text.replace(at, 1, std::to_string(value));
    }
    return text;
}

bool CKeywordQueries::IsFileDatabase() const { return m_db.IsFileDatabase(); }

std::string KeywordPagesSql(bool canonical) {
    // In the order of the canonical URLs' index, so the engine need not sort them.
    if (canonical)
        return "SELECT ZOL_URL_INFO.Id, ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_URL_INFO.UserTitle FROM "
               "ZOL_URL_CANONICAL_203, ZOL_URL_INFO, ZOL_MIME WHERE ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id AND "
               "ZOL_URL_INFO.MimeId = ZOL_MIME.Id AND ZOL_URL_INFO.UserHidden = 0 AND ZOL_MIME.Major = 'text' ORDER BY "
               "ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_URL_INFO.Id";
    // This list has no URL column, so the title is column 2 here but column 3 in the canonical
    // list; code reading the rows must choose by the same flag.
    return "SELECT ZOL_URL_INFO.Id, ZOL_URL_INFO.UserTitle FROM ZOL_URL_INFO, ZOL_MIME WHERE ZOL_URL_INFO.MimeId = "
           "ZOL_MIME.Id AND ZOL_URL_INFO.UserHidden = 0 AND ZOL_MIME.Major = 'text' AND NOT EXISTS (SELECT "
           "ZOL_URL_CANONICAL_203.ZOL_Id FROM ZOL_URL_CANONICAL_203 WHERE ZOL_URL_CANONICAL_203.ZOL_Id = "
           "ZOL_URL_INFO.Id) ORDER BY ZOL_URL_INFO.Id";
}

std::string KeywordTitleRanksSql() {
    // Titles NULL, "A", "A", "B" get the ranks 1, 2, 2, 3. Pages that are not text are ranked too,
    // which may leave gaps among the text pages but does not change their order.
    return "SELECT ZOL_URL_INFO.Id, DENSE_RANK() OVER (ORDER BY ZOL_URL_INFO.UserTitle NULLS FIRST) FROM ZOL_URL_INFO "
           "WHERE ZOL_URL_INFO.UserHidden = 0";
}

std::string KeywordPhrasesSql() {
    // The id as second key settles which of two equal phrases comes first, and MergeCaseVariants
    // keeps the first.
    return "SELECT ZOL_KEYPHRASE_203.ZOL_Id, ZOL_KEYPHRASE_203.ZOL_Phrase FROM ZOL_KEYPHRASE_203 WHERE NOT "
           "ZOL_KEYPHRASE_203.ZOL_KEYPHRASE_FLAG = ? ORDER BY ZOL_KEYPHRASE_203.ZOL_Phrase, ZOL_KEYPHRASE_203.ZOL_Id";
}

std::string KeywordLinksSql(EKeywordLinkRows rows, int mask) {
    const char* list = "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId";
    if (rows == EKeywordLinkRows::groupConcat) list = "group_concat(ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId)";
    // The aggregate joins text, hence the cast; 12 characters hold any 32-bit id, the longest
    // being "-2147483648" with 11.
    if (rows == EKeywordLinkRows::stringAgg)
        list = "string_agg(CAST(ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId AS varchar(12)), ',')";
    std::string sql = std::string("SELECT ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId, ") + list +
                      " FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE NOT ZOL_URL_KEYPHRASE_RAW_203.ZOL_KEYPHRASE_FLAG = ?" +
                      KeyPhraseSourceFilter(mask);
    if (rows != EKeywordLinkRows::perLink) sql += " GROUP BY ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId";
    return sql;
}

std::string CgiIndexSql(const CQDBBaseServices& services, int mask, int query, bool count) {
    std::string filter = KeyPhraseSourceFilter(mask);
    if (query == 0) {
        if (count) return std::string(" SELECT Count(ZOL_KEYPHRASE_203.ZOL_Phrase)") + kPhraseFrom + filter;
        // kPhraseOrder ends in a comma and is complete only with the column added here.
        return std::string(
                   " SELECT ZOL_KEYPHRASE_203.zol_Phrase, ZOL_KEYPHRASE_203.zol_Id, ZOL_URL_INFO.UserTitle, "
                   "ZOL_URL_CANONICAL_203.ZOL_Id") +
               kPhraseFrom + filter + kPhraseOrder + "ZOL_URL_CANONICAL_203.ZOL_Id";
    }
    // Only the page query needs a dialect, because of its outer join; the phrase query has inner
    // joins alone.
    std::string from = services.PickBySyntax(kPageFromAccess, kPageFromOracle, kPageFromOther);
    if (count) return "SELECT Count(ZOL_URL_INFO.UserTitle)" + from + filter;
    // With the page id behind the URL, the rows of one page stay together even where two pages
    // share a canonical URL.
    return "SELECT ZOL_URL_INFO.UserTitle,ZOL_URL_CANONICAL_203.ZOL_Canonical,ZOL_AUTHOR.Name,"
           "ZOL_URL_INFO.LastModified,ZOL_URL_INFO.Description,ZOL_KEYPHRASE_203.zol_Phrase,"
           "ZOL_URL_CANONICAL_203.ZOL_Id,ZOL_KEYPHRASE_203.zol_Id" +
           from + filter +
           " ORDER BY ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_URL_CANONICAL_203.ZOL_Id, "
           "ZOL_KEYPHRASE_203.zol_Phrase, ZOL_KEYPHRASE_203.zol_Id";
}

}  // namespace pernoly
