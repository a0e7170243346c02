// The queries of the keyword indexes and the key-phrase source filter they share.
//
// The source mask is 4 x Meta + 2 x Key + 1 x User of the site's extractor settings. The flag
// columns are compared with 0 ("<> 0" for true), never with TRUE or FALSE: PostgreSQL's int2
// columns refuse a boolean, and a -1 stored by older databases is true as well.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace pernoly {

class CQDB;
class CQDBBaseServices;
class CQDBConnectoid;
class CQSet;

// The user's flags that leave a row out: a link removed from its page, a phrase hidden
// everywhere.
inline constexpr int32_t kRemovedLinkFlag = 2;
inline constexpr int32_t kHiddenPhraseFlag = 1;

// Each flag counts as set when it is not 0, so the mask stays within 0..7.
int KeyPhraseSourceMask(int meta, int key, int user);
// The site's mask, from the extractor settings stored in the site database.
int LoadKeyPhraseSourceMask(CQDB& db);
// The fragment appended to a query's WHERE conditions (empty for masks 0 and 7).
std::string KeyPhraseSourceFilter(int mask);

// Runs a keyword-index query: two '?' are bound to 2 (links removed from a page) and 1
// (phrases hidden everywhere), one '?' to 2.
std::unique_ptr<CQSet> SelectKeywordQuery(CQDBConnectoid& db, const std::string& sql);

// The keyword queries of one generation. On a document file the rows come through a second
// connection of the same database in the driver's step mode, so a result of a million rows is
// read row by row instead of being held whole in memory. That mode reads statements without
// parameters only, so there the two fixed flag values are written into the text; they are the
// program's own constants, never outside input.
class CKeywordQueries {
public:
    explicit CKeywordQueries(CQDB& db);
    ~CKeywordQueries();
    CKeywordQueries(const CKeywordQueries&) = delete;
    CKeywordQueries& operator=(const CKeywordQueries&) = delete;

    // As SelectKeywordQuery; the set must go before this object.
    std::unique_ptr<CQSet> Select(const std::string& sql);
    // The same with the statement's '?' taking these flag values in turn.
    std::unique_ptr<CQSet> Select(const std::string& sql, std::initializer_list<int32_t> flags);
    bool IsFileDatabase() const;

private:
    CQDB& m_db;
    std::unique_ptr<CQDBConnectoid> m_reader;
};

// The statement with its '?' replaced by these flag values in turn, for a reader that takes no
// parameters.
std::string WithFlagValues(const std::string& sql, std::initializer_list<int32_t> flags);

// The reads of CKeywordRows. The visible text pages with a canonical URL in its order, or those
// without one; the visible pages' user-title ranks (NULL first, equal titles one rank); the key
// phrases not hidden everywhere (one '?', the hidden flag) in phrase order.
std::string KeywordPagesSql(bool canonical);
std::string KeywordTitleRanksSql();
std::string KeywordPhrasesSql();
// The links that pass the source filter and are not removed (one '?', the removed flag): one
// row per link, or one per page with its phrase ids as one text, so that a page's links cost
// one row where a row is dear (the aggregate by the engine's dialect). Their order does not
// matter.
enum class EKeywordLinkRows { perLink, groupConcat, stringAgg };
std::string KeywordLinksSql(EKeywordLinkRows rows, int mask);
// The CGI index: query 0 the phrases, 1 the pages with their phrases (its join text by the
// database's dialect).
std::string CgiIndexSql(const CQDBBaseServices& services, int mask, int query, bool count);

}  // namespace pernoly
