// The thread of a site database that writes checked pages: the page's row, its links, key
// phrases, anchors and meta data, one synchronous request at a time on its own connection. It
// also writes the rows of refused URLs, so that every write of a scan happens on the two server
// threads.
// Lock order: while serving a request this thread takes the id server's request lock; the id
// server never calls into this one.
#pragma once

#include <memory>
#include <vector>

#include "Database/QDBConnectoid.h"
#include "Database/QDBPageRecord.h"
#include "Database/SingleServer.h"
#include "backend/UrlInfo.h"

namespace pernoly {

class CUrlInfo;
class CScanOptions;

// Binds the arguments by the letters, executes a prepared statement (again while the driver is
// busy), reports a failure with the label in place of the SQL text and resets the parameters.
template <class... A>
SQLRETURN RunPrepared(CQDBConnectoid& connection, const char* label, SQLHSTMT hstmt, const char* letters,
                      A... args) {
    return connection.ExecutePrepared(label, hstmt, letters, args...);
}
// The fields of a checker's result record that the site database stores.
CQDBPageRecord PageRecordOf(const CUrlInfo& page);
// The same with the page's links replaced (the scan controller's filtered, canonical links).
CQDBPageRecord PageRecordOf(const CUrlInfo& page, const std::vector<CPUrlInfoRef>& links);

class CQDBInfoUpdater : public CSingleServer {
public:
    enum RequestKind : uint32_t { kWritePage = 0, kRefusedUrl = 1 };

    explicit CQDBInfoUpdater(CQDBBaseServices* services);
    ~CQDBInfoUpdater() override;

    // The two scan settings that decide what else is stored, copied at each scan start.
    void SetScanOptions(bool storeAnchors, bool storeMetaTags);
    void SetScanOptions(const CScanOptions* options);
    // Any thread; returns once the page is written. False when no server thread runs or the
    // writing failed with an exception.
    bool Submit(int32_t urlId, const CQDBPageRecord& page);
    bool Submit(int32_t urlId, const CUrlInfo& page) { return Submit(urlId, PageRecordOf(page)); }
    // The bad row of a URL the crawl refused to queue.
    bool AddRefusedUrl(int32_t urlId);

protected:
    void DoWork(uint32_t request) override;
    bool DoInit() override;
    void DoExit() override;

private:
    enum Statement {
        kDeleteUrlInfo,
        kInsertUrlInfo,
        kUpdateLastVisited,
        kDeleteKeyPhrases,
        kInsertKeyPhrase,
        kDeleteReferences,
        kInsertReference,
        kDeleteAnchors,
        kInsertAnchor,
        kInsertMeta,
        kDeleteMeta,
        kCount
    };
    SQLRETURN Run(const char* label, Statement s, const char* letters, SqlArgs args);
    template <class... A>
    SQLRETURN Run(const char* label, Statement s, const char* letters, A... args) {
        auto a = PackSqlArgs(args...);
        return Run(label, s, letters, SqlArgs{a.data(), a.size()});
    }
    // Executes a bound statement, repeated while the driver is still busy; reported with the line.
    void ExecuteBound(Statement s, int line);
    std::string Cut(const std::string& text) const;
    // The ids a page's rows refer to, fetched before its transaction begins.
    void FetchIds();
    void WritePage();
    void UpdateLastVisit();
    void InsUrlInfo();
    void WriteReferences();
    void WriteKeyPhrases();
    void WriteAnchors();
    void WriteMetas();
    void WriteRefusedUrl();
    // Links of a page to itself have no table in this schema: logged once per run, not stored.
    void DeleteSelfReferences();
    void InsertSelfReference(const std::string& fragment);
    void LogNoSelfReferenceTable();

    std::unique_ptr<CQDBConnectoid> m_connection;
    bool m_storeAnchors = false;
    bool m_storeMetaTags = false;
    SQLHSTMT m_statements[kCount] = {};
    int32_t m_urlId = 0;
    const CQDBPageRecord* m_page = nullptr;
    bool m_selfReferenceLogged = false;
    // Set by a failed statement of the page being written.
    bool m_failed = false;
    int32_t m_mimeId = 0, m_authorId = 0, m_messageId = 0;
    std::vector<int32_t> m_linkIds, m_keyIds;  // per link and key phrase of the page; 0: none
};

}  // namespace pernoly
