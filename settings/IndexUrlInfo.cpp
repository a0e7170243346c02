/*
 * Loads keywords and pages into two maps keyed by id and writes the editor's changes to the site
 * database. Construction fills the maps; the link lists of a record stay empty until
 * LoadUrlsOfKeyword or LoadKeywordsOfUrl is called for it. The edit operations take const records
 * and leave them unchanged, so the caller updates the record itself. Besides the table row, an
 * edit goes to a user-edit table, keyed by phrase text or canonical URL and not by id. The filters
 * and the change mask are state shared by the editor's pages.
 */
#include "settings/IndexUrlInfo.h"

#include <algorithm>

#include "Database/QDB.h"
#include "platform/PleaseWaitBox.h"

namespace pernoly {

namespace {

// Link-table conditions. The link bits are compared with 0, never with TRUE or FALSE: PostgreSQL
// refuses an integer compared with a boolean, and a true stored as -1 (databases converted from
// the old file engine) is not TRUE on SQLite.
constexpr const char kMetaOn[] = " ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromMeta <> 0";
constexpr const char kScanOn[] = " ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromScan <> 0";
// A link counts as the user's when neither source bit is set. The fragments start with a space
// because SourceClause joins them straight after AND or OR.
constexpr const char kUserOnly[] =
    " (ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromMeta = 0 AND ZOL_URL_KEYPHRASE_RAW_203.ZOL_FromScan = 0)";

// The join with the link table drops pages without key phrases. It also yields one row per link,
// which the GROUP BY folds back to one row per page.
constexpr const char kLoadUrls[] =
    "SELECT ZOL_URL_CANONICAL_203.ZOL_Id,ZOL_URL_CANONICAL_203.ZOL_Canonical,ZOL_URL_INFO.UserTitle,"
    "ZOL_URL_INFO.UserHidden FROM ZOL_URL_CANONICAL_203,ZOL_URL_INFO,ZOL_URL_KEYPHRASE_RAW_203 WHERE "
    "ZOL_URL_CANONICAL_203.ZOL_Id=ZOL_URL_INFO.Id AND "
    "ZOL_URL_CANONICAL_203.ZOL_Id=ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId "
    "GROUP BY ZOL_URL_CANONICAL_203.ZOL_Id,ZOL_URL_CANONICAL_203.ZOL_Canonical,ZOL_URL_INFO.UserTitle,"
    "ZOL_URL_INFO.UserHidden";

// The id as the last key, so that both engines give one order.
constexpr const char kLoadKeywords[] =
    "SELECT ZOL_KEYPHRASE_203.ZOL_Phrase,ZOL_KEYPHRASE_203.ZOL_Id,ZOL_KEYPHRASE_203.ZOL_Keyphrase_flag,"
    "ZOL_KEYPHRASE_203.ZOL_Origin_code FROM ZOL_KEYPHRASE_203 GROUP BY ZOL_KEYPHRASE_203.ZOL_Phrase,"
    "ZOL_KEYPHRASE_203.ZOL_Id,ZOL_KEYPHRASE_203.ZOL_Keyphrase_flag,ZOL_KEYPHRASE_203.ZOL_Origin_code ORDER "
    "BY "
    "ZOL_KEYPHRASE_203.ZOL_Phrase,ZOL_KEYPHRASE_203.ZOL_Id";

// Ends inside the WHERE clause, so that a source condition and then the order can be appended.
// Column 5 is the flag of the link, and LoadUrlsOfKeyword reads it by that position.
constexpr const char kUrlsOfKeyword[] =
    "SELECT ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId,ZOL_URL_CANONICAL_203.ZOL_Canonical, "
    "ZOL_URL_INFO.UserTitle,ZOL_URL_INFO.UserHidden,ZOL_URL_KEYPHRASE_RAW_203.ZOL_KEYPHRASE_FLAG FROM "
    "ZOL_URL_KEYPHRASE_RAW_203,ZOL_URL_CANONICAL_203,ZOL_URL_INFO,ZOL_MIME WHERE "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId = ? AND ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = "
    "ZOL_URL_CANONICAL_203.ZOL_Id "
    "AND ZOL_URL_INFO.MimeId = ZOL_MIME.Id AND ZOL_MIME.Major = 'text' AND "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = "
    "ZOL_URL_INFO.Id";
constexpr const char kUrlsOfKeywordOrder[] = " ORDER BY ZOL_URL_INFO.UserTitle";

// Selects two flags: column 3 belongs to the phrase, column 4 to the link. The phrase must stay in
// the select list, because PostgreSQL refuses to order a DISTINCT query by a column that is not
// selected.
constexpr const char kKeywordsOfUrl[] =
    "SELECT DISTINCT ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId, ZOL_KEYPHRASE_203.ZOL_Phrase, "
    "ZOL_KEYPHRASE_203.ZOL_KEYPHRASE_FLAG, ZOL_URL_KEYPHRASE_RAW_203.ZOL_KEYPHRASE_FLAG FROM "
    "ZOL_URL_KEYPHRASE_RAW_203, ZOL_KEYPHRASE_203, ZOL_URL_INFO, ZOL_MIME WHERE "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = "
    "? AND ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId = ZOL_KEYPHRASE_203.ZOL_Id AND "
    "ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = "
    "ZOL_URL_INFO.Id AND ZOL_URL_INFO.MimeId = ZOL_MIME.Id AND ZOL_MIME.Major = 'text' AND Not "
    "ZOL_KEYPHRASE_203.ZOL_KEYPHRASE_FLAG=?";
constexpr const char kKeywordsOfUrlOrder[] = " ORDER BY ZOL_KEYPHRASE_203.ZOL_Phrase";

// Room for the rows plus a fifth, so that loading a large site does not rehash.
template <class Map>
void ReserveFor(Map& map, int rows) {
    // 1000 rows reserve 1200 places. The test also keeps a negative count from turning into a huge
    // size_t.
    if (rows > 0) map.reserve(static_cast<size_t>(rows) + static_cast<size_t>(rows) / 5);
}

int32_t WithBit(int32_t flag, int32_t bit, bool on) {
    // Leaves the other bits alone: flag 3 with bit 2 switched off gives 1, flag 1 with bit 2
    // switched on gives 3.
    return on ? (flag | bit) : (flag & ~bit);
}

}  // namespace

uint32_t SourceTextId(int source) {
    switch (source) {
        case CKeyword::kMeta:
            return 61506;
        case CKeyword::kExtractor:
            return 61505;
        case CKeyword::kMetaExtractor:
            return 61514;
        default:
            return 61507;
    }
}

CIndexUrlIds* CKeywordAndUrlBase::FindLink(int32_t id) {
    // A linear search; with a repeated id the first entry is the one returned.
    auto it =
        std::find_if(m_links.begin(), m_links.end(), [id](const CIndexUrlIds& e) { return e.id == id; });
    return it == m_links.end() ? nullptr : &*it;
}

const CIndexUrlIds* CKeywordAndUrlBase::FindLink(int32_t id) const {
    // Casting const away is harmless here, as the other overload searches without changing
    // anything, and the result becomes const again.
    return const_cast<CKeywordAndUrlBase*>(this)->FindLink(id);
}

bool CKeywordAndUrlBase::IsLinkDisabled(int32_t id) const {
    const CIndexUrlIds* entry = FindLink(id);
    return entry && entry->disabled;
}

// Origin bit 1 means meta and bit 2 extractor, so 3 means both. An origin of 4 sets none of the
// three source fields: IsUser is then false although GetSource answers kUser.
CKeyword::CKeyword(const std::string& phrase, int32_t id, int32_t storedFlag, int32_t originCode)
    : CKeywordAndUrlBase(phrase, id, (storedFlag & 1) != 0),
      m_fromMeta((originCode & 1) != 0),
      m_fromExtractor((originCode & 2) != 0),
      m_user(originCode == 0),
      m_storedFlag(storedFlag) {}

int CKeyword::GetSource() const {
    // The test for both has to come first, or a phrase from both sources would be answered as
    // kMeta.
    if (m_fromMeta && m_fromExtractor) return kMetaExtractor;
    if (m_fromMeta) return kMeta;
    if (m_fromExtractor) return kExtractor;
    return kUser;
}

CIndexUrlInfo::CIndexUrlInfo(CQDB& db) : m_db(&db) {
    Load();
}

CIndexUrlInfo::~CIndexUrlInfo() {
    m_keywords.clear();
    m_urls.clear();
    m_newKeywords.clear();
}

CKeyword* CIndexUrlInfo::FindKeyword(int32_t id) {
    auto it = m_keywords.find(id);
    return it == m_keywords.end() ? nullptr : it->second.get();
}

CKeyUrl* CIndexUrlInfo::FindUrl(int32_t id) {
    auto it = m_urls.find(id);
    return it == m_urls.end() ? nullptr : it->second.get();
}

int CIndexUrlInfo::FilterMask() const {
    // Meta and user on, extractor off, give 4 + 1 = 5. These bits are not the CKeyword source
    // codes, where meta is 1 and user 0, so the two must not be mixed.
    return (m_metaFilter ? kSourceMeta : 0) | (m_extractorFilter ? kSourceExtractor : 0) |
           (m_userFilter ? kSourceUser : 0);
}

void CIndexUrlInfo::Load() {
    // The counts come first because the loaders below use them for the progress range and the map
    // sizes.
    m_keywordCount = m_db->CountRows("ZOL_KEYPHRASE_203");
    m_urlCount = m_db->CountRows("ZOL_URL_INFO");
    m_linkCount = m_db->CountRows("ZOL_URL_KEYPHRASE_RAW_203");
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->Create();
    box->SetText("Loading URLs");
    box->Reset();
    LoadUrls(*box);
    box->SetText("Loading Keywords");
    box->Reset();
    LoadKeywords(*box);
    box->Complete();
    box->Close();
}

void CIndexUrlInfo::LoadUrls(CPleaseWaitBox& box) {
    box.SetRange(m_urlCount, 1);
    // Without links the join finds no page, so no room is reserved. The count covers the whole
    // page table and may be higher than the number of rows loaded.
    if (m_linkCount > 0) ReserveFor(m_urls, m_urlCount);
    for (auto set = m_db->Select(kLoadUrls); !set->IsEOF(); set->MoveNext()) {
        // Declared inside the loop so that each row starts from zero and empty values, not from
        // those of the row before.
        int32_t id = 0, hidden = 0;
        std::string canonical, title;
        set->GetInt(1, id);
        set->GetString(2, canonical);
        set->GetString(3, title);
        set->GetInt(4, hidden);
        m_urls[id] = std::make_unique<CKeyUrl>(id, canonical, title, hidden);
        box.StepIt();
    }
}

void CIndexUrlInfo::LoadKeywords(CPleaseWaitBox& box) {
    box.SetRange(m_keywordCount, 1);
    // This query does not touch the link table, so phrases without links are loaded too; a link
    // count of 0 skips just the reservation.
    if (m_linkCount > 0) ReserveFor(m_keywords, m_keywordCount);
    for (auto set = m_db->Select(kLoadKeywords); !set->IsEOF(); set->MoveNext()) {
        std::string phrase;
        int32_t id = 0, flag = 0, origin = 0;
        set->GetString(1, phrase);
        // The continue still runs MoveNext in the loop header. A phrase skipped here has no map
        // entry, so FindKeyword answers null for its id even if a page's link list names it.
        if (phrase.empty()) continue;
        set->GetInt(2, id);
        set->GetInt(3, flag);
        set->GetInt(4, origin);
        m_keywords[id] = std::make_unique<CKeyword>(phrase, id, flag, origin);
        box.StepIt();
    }
}

std::string CIndexUrlInfo::SourceClause(int mask) {
    const std::string u = kUserOnly;
    // The mask is cut to its three low bits. Pairs are put in parentheses because AND binds
    // tighter than OR: for mask 5 (meta or user), a bare OR would let user links of other keywords
    // and pages past the conditions before it.
    switch (mask & 7) {
        case kSourceUser:
            return " AND " + u;
        case kSourceExtractor:
            return std::string(" AND ") + kScanOn;
        case kSourceExtractor | kSourceUser:
            return std::string(" AND ") + " (" + kScanOn + " OR" + u + " )";
        case kSourceMeta:
            return std::string(" AND ") + kMetaOn;
        case kSourceMeta | kSourceUser:
            return std::string(" AND ") + " (" + kMetaOn + " OR" + u + " )";
        case kSourceMeta | kSourceExtractor:
            return std::string(" AND ") + " (" + kMetaOn + " OR" + kScanOn + ")";
        default:
            return "";  // none or all: every link
    }
}

std::string CIndexUrlInfo::BuildLinkQuery(const char* base, int mask, const char* order) {
    // The order text has to come last, after the condition, and brings its own leading space.
    return base + SourceClause(mask) + order;
}

int CIndexUrlInfo::LoadUrlsOfKeyword(CKeyword& keyword, int sourceMask) {
    // Cleared before the query, so a second load with another mask replaces the list instead of
    // adding to it. Pointers from FindLink are invalid from here on.
    keyword.Links().clear();
    const std::string sql = BuildLinkQuery(kUrlsOfKeyword, sourceMask, kUrlsOfKeywordOrder);
    int32_t keyId = keyword.GetId();
    int rows = 0;
    // The letter string has one letter for each bound parameter, in the order of the question
    // marks: i for an integer passed by address, s for text.
    for (auto set = m_db->Select(sql.c_str(), "i", &keyId); !set->IsEOF(); set->MoveNext()) {
        int32_t urlId = 0, flag = 0;
        set->GetInt(1, urlId);
        set->GetInt(5, flag);
        // Bit 2 alone decides: flags 2 and 3 give a disabled link, flags 0 and 1 an enabled one.
        keyword.Links().push_back({urlId, (flag & 2) != 0});
        ++rows;
    }
    return rows;
}

int CIndexUrlInfo::LoadKeywordsOfUrl(CKeyUrl& url, int sourceMask) {
    url.Links().clear();
    const std::string sql = BuildLinkQuery(kKeywordsOfUrl, sourceMask, kKeywordsOfUrlOrder);
    // The value 1 is bound to the second question mark, the phrase flag to leave out, so the page
    // id must stay first.
    int32_t urlId = url.GetId(), deleted = 1;
    int rows = 0;
    for (auto set = m_db->Select(sql.c_str(), "ii", &urlId, &deleted); !set->IsEOF(); set->MoveNext()) {
        int32_t keyId = 0, flag = 0;
        set->GetInt(1, keyId);
        set->GetInt(4, flag);
        // Uses the link's own flag from column 4; the phrase flag in column 3 says nothing about
        // this page.
        url.Links().push_back({keyId, (flag & 2) != 0});
        ++rows;
    }
    return rows;
}

bool CIndexUrlInfo::ReadFlag(const char* sql, const char* letters, const int32_t* a, const int32_t* b,
                             int32_t& flag) {
    // A null b selects the form with one parameter, and letters must match it. With no row, flag
    // keeps the value the caller gave it.
    auto set = b ? m_db->Select(sql, letters, a, b) : m_db->Select(sql, letters, a);
    if (set->IsEOF()) return false;
    set->GetInt(1, flag);
    return true;
}

bool CIndexUrlInfo::SetKeywordDeleted(const CKeyword& keyword, bool deleted) {
    int32_t id = keyword.GetId(), flag = 0;
    if (!ReadFlag("SELECT ZOL_KEYPHRASE_203.ZOL_KEYPHRASE_FLAG FROM ZOL_KEYPHRASE_203 WHERE "
                  "ZOL_KEYPHRASE_203.ZOL_Id = ?",
                  "i", &id, nullptr, flag))
        return false;
    // Null in place of a canonical URL records the phrase as hidden on all pages; SetLinkDisabled
    // passes the page's URL instead.
    if (deleted)
        m_db->AddHiddenKeyPhrase(nullptr, keyword.GetText());
    else
        m_db->DeleteHiddenKeyPhrase(nullptr, keyword.GetText());
    // Works on the flag just read and not on GetStoredFlag, which dates from the load. A stored 2
    // becomes 3 when deleted and 2 again when restored.
    flag = WithBit(flag, 1, deleted);
    return m_db->Execute("UPDATE ZOL_KEYPHRASE_203  SET ZOL_KEYPHRASE_FLAG = ? WHERE ZOL_Id = ?", "ii", &flag,
                         &id);
}

// The off mark of a phrase is bit 1 in the phrase table, while this one is bit 2 in the link
// table, so hiding a phrase on one page leaves its other pages as they are.
bool CIndexUrlInfo::SetLinkDisabled(const CKeyword& keyword, const CKeyUrl& url, bool disabled) {
    int32_t keyId = keyword.GetId(), urlId = url.GetId(), flag = 0;
    if (!ReadFlag("SELECT ZOL_URL_KEYPHRASE_RAW_203.ZOL_KEYPHRASE_FLAG FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE "
                  "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId = ? AND ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = ?",
                  "ii", &keyId, &urlId, flag))
        return false;
    const std::string& canonical = url.GetCanonical();
    if (disabled)
        m_db->AddHiddenKeyPhrase(&canonical, keyword.GetText());
    else
        m_db->DeleteHiddenKeyPhrase(&canonical, keyword.GetText());
    flag = WithBit(flag, 2, disabled);
    return m_db->Execute(
        "UPDATE ZOL_URL_KEYPHRASE_RAW_203  SET ZOL_KEYPHRASE_FLAG = ? WHERE "
        "ZOL_URL_KEYPHRASE_RAW_203.ZOL_KeyId = ? AND ZOL_URL_KEYPHRASE_RAW_203.ZOL_UrlId = ?",
        "iii", &flag, &keyId, &urlId);
}

bool CIndexUrlInfo::SetUrlHidden(const CKeyUrl& url, bool hidden) {
    int32_t id = url.GetId(), flag = 0;
    if (!ReadFlag("SELECT ZOL_URL_INFO.UserHidden FROM ZOL_URL_INFO WHERE ZOL_URL_INFO.Id = ?", "i", &id,
                  nullptr, flag))
        return false;
    // Hidden pages are recorded by canonical URL, and the row itself is changed by id.
    if (hidden)
        m_db->AddHiddenUrl(url.GetCanonical());
    else
        m_db->DeleteHiddenUrl(url.GetCanonical());
    flag = WithBit(flag, 1, hidden);
    return m_db->Execute("UPDATE ZOL_URL_INFO  SET UserHidden = ? WHERE Id = ?", "ii", &flag, &id);
}

bool CIndexUrlInfo::SetUserTitle(const CKeyUrl& url) {
    int32_t id = url.GetId();
    // The result is kept and tested last in the return, so that a failed UPDATE does not keep the
    // title from being recorded.
    bool ok = m_db->Execute("UPDATE ZOL_URL_INFO  SET UserTitle = ? WHERE Id = ?", "si",
                            url.GetText().c_str(), &id);
    // Post-scan processing resets every title from the page and then applies these rules.
    return m_db->AddUserTitle(url.GetCanonical(), url.GetText()) && ok;
}

// Renaming "cat" to "dog" while "dog" exists as id 7 answers 7 and changes nothing, and that id
// can go to MergeKeyword as the target. Renaming "cat" to "Cat" finds the keyword's own id and
// goes ahead.
int32_t CIndexUrlInfo::RenameKeyword(const CKeyword& keyword, const std::string& newText) {
    const int32_t found = m_db->FindKeyPhrase(newText);
    // Text comparison is case-blind, so a change of letter case finds the keyword itself.
    if (found != -1 && found != keyword.GetId()) return found;
    int32_t id = keyword.GetId();
    if (!m_db->RenameKeyPhrase(id, newText)) return 0;
    // Recorded after the rename has succeeded. The record must still hold the old phrase at this
    // point, so callers set its new text after the call.
    m_db->AddKeyPhraseReplacement(keyword.GetText(), newText);
    return -1;
}

int CIndexUrlInfo::MergeKeyword(const CKeyword& keyword, const std::string& newText, int32_t targetId) {
    // The links are moved before the phrase is deleted, while they can still be found by its id.
    // The deletion goes by text, so the record must still hold the old phrase.
    m_db->MoveKeyPhraseUrls(keyword.GetId(), targetId);
    m_db->AddKeyPhraseReplacement(keyword.GetText(), newText);
    m_db->DeleteKeyPhrase(keyword.GetText());
    return 1;
}

std::string CIndexUrlInfo::CanonicalOf(int32_t urlId) {
    // The map holds the pages that had links when the model was built; other pages need the query.
    // An id found in neither place gives an empty text.
    if (const CKeyUrl* url = FindUrl(urlId)) return url->GetCanonical();
    std::string canonical;
    auto set = m_db->Select("SELECT ZOL_Canonical FROM ZOL_URL_CANONICAL_203 WHERE ZOL_Id = ?", "i", &urlId);
    if (!set->IsEOF()) set->GetString(1, canonical);
    return canonical;
}

void CIndexUrlInfo::RecordAdditions(const std::string& phrase, const int32_t* urlIds, int count) {
    for (int i = 0; i < count; ++i) {
        const std::string canonical = CanonicalOf(urlIds[i]);
        // Additions are stored per page under its canonical URL, so an id without one is passed
        // over.
        if (!canonical.empty()) m_db->AddKeyPhraseAddition(canonical, phrase);
    }
}

int32_t CIndexUrlInfo::AddKeywordToUrls(const std::string& phrase, const int32_t* urlIds, int count,
                                        int& state) {
    // Set first so that both early returns with id 0 already carry the right state.
    state = kPhraseNotLinked;
    if (phrase.empty()) return 0;
    int created = 0;
    const int32_t id = m_db->FindOrAddKeyPhrase(phrase, created);
    if (id <= 0) return 0;  // refused (too long) or not inserted: reported by the database layer
    // For an existing phrase the caller gets its id back and can pass it to LinkKeywordToUrls once
    // the user agrees.
    if (!created) {
        // The user decides whether to link it; nothing is recorded until then.
        state = kPhraseExisted;
        return id;
    }
    // A failed link changes the state but not the recording below: the additions are stored for
    // the new phrase either way.
    state = m_db->AddKeyPhraseToUrls(urlIds, count, id) ? kPhraseCreated : kPhraseNotLinked;
    RecordAdditions(phrase, urlIds, count);
    return id;
}

bool CIndexUrlInfo::LinkKeywordToUrls(int32_t keyId, const int32_t* urlIds, int count) {
    std::string phrase;
    // A phrase added after the load is not put into the map by AddKeywordToUrls, so the database
    // is asked when the map has no entry.
    if (const CKeyword* keyword = FindKeyword(keyId)) {
        phrase = keyword->GetText();
    } else if (auto set =
                   m_db->Select("SELECT ZOL_Phrase FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", "i", &keyId);
               !set->IsEOF()) {
        set->GetString(1, phrase);
    }
    const bool ok = m_db->AddKeyPhraseToUrls(urlIds, count, keyId);
    // With no text found there is nothing to record the additions under, but the links above have
    // been attempted all the same.
    if (!phrase.empty()) RecordAdditions(phrase, urlIds, count);
    return ok;
}

void CIndexUrlInfo::ClearNewKeywords() {
    m_newKeywords.clear();
}

}  // namespace pernoly
