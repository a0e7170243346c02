// The keyword index editor's model: the site's keywords (key phrases) and the pages that carry
// them, loaded from the site database, and the edits the editor makes. Every edit is written to
// the database at once and also recorded in a user-edit table, so that post-scan processing
// makes it again after the next scan. The editor's pages change the records themselves (off,
// disabled, text, map entries); the model's operations change the database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pernoly {

class CQDB;

// One link entry: the other side of a keyword-page link.
struct CIndexUrlIds {
    int32_t id = 0;         // a URL id in a keyword's list, a keyword id in a URL's list
    bool disabled = false;  // the link row's flag has bit 2: the keyword is hidden on that page
};

class CKeywordAndUrlBase {
public:
    CKeywordAndUrlBase() = default;
    CKeywordAndUrlBase(std::string text, int32_t id, bool off)
        : m_text(std::move(text)), m_id(id), m_off(off) {}
    virtual ~CKeywordAndUrlBase() = default;

    const std::string& GetText() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }
    int32_t GetId() const { return m_id; }
    bool IsOff() const { return m_off; }
    void SetOff(bool off) { m_off = off; }

    std::vector<CIndexUrlIds>& Links() { return m_links; }
    const std::vector<CIndexUrlIds>& Links() const { return m_links; }
    // The entry with that id; null when there is none. Valid until the links change.
    CIndexUrlIds* FindLink(int32_t id);
    const CIndexUrlIds* FindLink(int32_t id) const;
    // False when there is no entry.
    bool IsLinkDisabled(int32_t id) const;

protected:
    CKeywordAndUrlBase(const CKeywordAndUrlBase&) = default;

private:
    std::string m_text;  // keyword: the phrase; URL: its user title
    int32_t m_id = 0;
    bool m_off = false;  // keyword: deleted (hidden on every page); URL: hidden
    std::vector<CIndexUrlIds> m_links;
};

class CKeyword : public CKeywordAndUrlBase {
public:
    // Source codes as the editor shows them.
    enum Source { kUser = 0, kMeta = 1, kExtractor = 2, kMetaExtractor = 3 };

    CKeyword(const std::string& phrase, int32_t id, int32_t storedFlag, int32_t originCode);
    // A deep copy: text, id, off, every link entry and the source fields.
    CKeyword(const CKeyword& other) = default;

    bool IsFromMeta() const { return m_fromMeta; }
    bool IsFromExtractor() const { return m_fromExtractor; }
    bool IsUser() const { return m_user; }
    int32_t GetStoredFlag() const { return m_storedFlag; }
    // 3 meta and extractor, 1 meta only, 2 extractor only, 0 otherwise (a user phrase, or any
    // origin code the editor does not know).
    int GetSource() const;

private:
    bool m_fromMeta = false;
    bool m_fromExtractor = false;
    bool m_user = false;
    int32_t m_storedFlag = 0;
};

class CKeyUrl : public CKeywordAndUrlBase {
public:
    CKeyUrl(int32_t id, const std::string& canonical, const std::string& userTitle, int32_t userHidden)
        : CKeywordAndUrlBase(userTitle, id, userHidden != 0), m_canonical(canonical) {}

    const std::string& GetCanonical() const { return m_canonical; }

private:
    std::string m_canonical;
};

// The source-mask bits of the three source boxes.
inline constexpr int kSourceMeta = 4;
inline constexpr int kSourceExtractor = 2;
inline constexpr int kSourceUser = 1;

// The change-mask bits the view reads after the editor closes with OK.
inline constexpr int kChangeHtmlIndex = 1;
inline constexpr int kChangeJavaIndex = 2;
inline constexpr int kChangeIndexData = 4;

// The string-table id of a source code's text (0 "User" .. 3 "Meta/Extractor").
uint32_t SourceTextId(int source);

class CIndexUrlInfo {
public:
    using KeywordMap = std::unordered_map<int32_t, std::unique_ptr<CKeyword>>;
    using UrlMap = std::unordered_map<int32_t, std::unique_ptr<CKeyUrl>>;

    // Loads the pages that carry key phrases and every non-empty key phrase, behind a progress
    // box. The database is the document's and is not owned.
    explicit CIndexUrlInfo(CQDB& db);
    ~CIndexUrlInfo();
    CIndexUrlInfo(const CIndexUrlInfo&) = delete;
    CIndexUrlInfo& operator=(const CIndexUrlInfo&) = delete;

    CQDB& GetDatabase() const { return *m_db; }
    int GetKeywordCount() const { return m_keywordCount; }
    int GetUrlCount() const { return m_urlCount; }
    int GetLinkCount() const { return m_linkCount; }

    KeywordMap& Keywords() { return m_keywords; }
    UrlMap& Urls() { return m_urls; }
    KeywordMap& NewKeywords() { return m_newKeywords; }
    CKeyword* FindKeyword(int32_t id);
    CKeyUrl* FindUrl(int32_t id);

    int GetSortColumn() const { return m_sortColumn; }
    void SetSortColumn(int column) { m_sortColumn = column; }
    int GetChangeMask() const { return m_changeMask; }
    void SetChangeMask(int mask) { m_changeMask = mask; }
    void AddChange(int bits) { m_changeMask |= bits; }

    // Copies of the Keywords page's source boxes, read by the URLs page.
    bool GetMetaFilter() const { return m_metaFilter; }
    bool GetExtractorFilter() const { return m_extractorFilter; }
    bool GetUserFilter() const { return m_userFilter; }
    void SetMetaFilter(bool on) { m_metaFilter = on; }
    void SetExtractorFilter(bool on) { m_extractorFilter = on; }
    void SetUserFilter(bool on) { m_userFilter = on; }
    // The source mask of the three filters.
    int FilterMask() const;

    // Replace the record's links with its keywords (phrases deleted on every page left out)
    // or its text pages; answer their number.
    int LoadKeywordsOfUrl(CKeyUrl& url, int sourceMask);
    int LoadUrlsOfKeyword(CKeyword& keyword, int sourceMask);

    // The link-table condition of a source mask: nothing for 0 and 7.
    static std::string SourceClause(int sourceMask);
    static std::string BuildLinkQuery(const char* base, int sourceMask, const char* order);

    // Flag updates: read the stored value, change only their own bit, record the user edit and
    // write it back. False, with nothing written or recorded, when the row is not there.
    bool SetKeywordDeleted(const CKeyword& keyword, bool deleted);
    bool SetLinkDisabled(const CKeyword& keyword, const CKeyUrl& url, bool disabled);
    bool SetUrlHidden(const CKeyUrl& url, bool hidden);
    // Stores the record's text as the page's title and records it, so a rescan keeps it.
    bool SetUserTitle(const CKeyUrl& url);

    // -1 after renaming (also when the new text differs from the phrase only in letter case);
    // else the id of the key phrase that has the text already, and nothing changes; 0 when the
    // rename failed (reported by the database layer).
    int32_t RenameKeyword(const CKeyword& keyword, const std::string& newText);
    // Moves the keyword's pages to the target and deletes the keyword; answers 1.
    int MergeKeyword(const CKeyword& keyword, const std::string& newText, int32_t targetId);

    // Add states.
    enum { kPhraseExisted = 0, kPhraseCreated = 1, kPhraseNotLinked = 2 };
    // Answers the phrase's id. State 0: the phrase existed and nothing was linked or recorded;
    // 1: created and linked; 2: not linked (created but the links failed, or, with id 0, not
    // created at all). The additions are recorded only for a created phrase.
    int32_t AddKeywordToUrls(const std::string& phrase, const int32_t* urlIds, int count, int& state);
    // Links an existing phrase to the pages and records the additions; true on success.
    bool LinkKeywordToUrls(int32_t keyId, const int32_t* urlIds, int count);
    void ClearNewKeywords();

private:
    void Load();
    void LoadUrls(class CPleaseWaitBox& box);
    void LoadKeywords(CPleaseWaitBox& box);
    void RecordAdditions(const std::string& phrase, const int32_t* urlIds, int count);
    // The canonical text of a page: from the model, else from the database.
    std::string CanonicalOf(int32_t urlId);
    // The one-row read of a flag update; false when there is no row.
    bool ReadFlag(const char* sql, const char* letters, const int32_t* a, const int32_t* b, int32_t& flag);

    CQDB* m_db;
    int m_keywordCount = 0;
    int m_urlCount = 0;
    int m_linkCount = 0;
    int m_sortColumn = 0;
    int m_changeMask = 0;
    bool m_metaFilter = true;
    bool m_extractorFilter = true;
    bool m_userFilter = true;
    KeywordMap m_keywords;
    UrlMap m_urls;
    KeywordMap m_newKeywords;
};

}  // namespace pernoly
