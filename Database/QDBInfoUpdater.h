// The thread of a site database that writes checked pages: the page's row, its links, key
// phrases, anchors and meta data, on its own connection. Submitters hand pages over and go on;
// the thread writes them in groups, one transaction per group, so that a page is found whole or
// not at all and a crash loses at most the open group. It also writes the rows of refused URLs,
// so that every write of a scan happens on the two server threads.
// Lock order: while serving a request this thread takes the id server's request lock; the id
// server never calls into this one.
#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Database/QDBConnectoid.h"
#include "Database/QDBFileWriter.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBPageRecord.h"
#include "Database/QDBRowInserter.h"
#include "Database/SingleServer.h"
#include "backend/UrlInfo.h"

namespace pernoly {

class CUrlInfo;
class CScanOptions;
class CQDBCheckpointer;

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
CQDBPageRecord PageRecordOf(const CUrlInfo& page, const CPUrlInfoRefs& links);

class CQDBInfoUpdater : public CSingleServer {
public:
    enum RequestKind : uint32_t { kWritePage = 0, kRefusedUrl = 1 };
    // Pages handed over and not yet written, at most: a submitter waits while the queue is full.
    static constexpr size_t kQueueLimit = 1000;
    // The memory those pages hold, at most (a page can have thousands of links): past it a
    // submitter waits too.
    static constexpr size_t kQueueBytes = 32u << 20;
    // Pages written in one transaction, at most: a larger group writes each page of the
    // reference indexes it touches once for more pages.
    static constexpr size_t kGroupLimit = 1000;

    explicit CQDBInfoUpdater(CQDBBaseServices* services);
    ~CQDBInfoUpdater() override;

    // The two scan settings that decide what else is stored, copied at each scan start; a page
    // is written with the settings of the time it was handed over.
    void SetScanOptions(bool storeAnchors, bool storeMetaTags);
    void SetScanOptions(const CScanOptions* options);
    // Any thread; hands the page over and returns. The server thread writes the pages in
    // groups, each group in one transaction. False when no server thread takes pages.
    bool Submit(int32_t urlId, const CQDBPageRecord& page);
    bool Submit(int32_t urlId, CQDBPageRecord&& page);
    bool Submit(int32_t urlId, const CUrlInfo& page) { return Submit(urlId, PageRecordOf(page)); }
    // Returns once every page handed over before the call has been written; false when no
    // server thread runs.
    bool Flush();
    // The bad row of a URL the crawl refused to queue; returns once it is written.
    bool AddRefusedUrl(int32_t urlId);
    // Writes every page handed over, then ends the thread (the base's stop otherwise).
    void Stop(bool wait = true);

protected:
    void DoWork(uint32_t request) override;
    bool DoInit() override;
    void DoExit() override;

private:
    // Where the updater's calls that wait for the database are counted.
    CQDBBaseServices* Services() const { return m_connection->GetBaseServices(); }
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
        kInsertRefusedUrl,
        kCount
    };
    // The ids an item's rows refer to, fetched before its group's transaction begins.
    struct ItemIds {
        int32_t mime = 0, author = 0, message = 0;
        std::vector<int32_t> keys;  // per key phrase of the page; 0: none
    };
    // The values of a page's ZOL_URL_INFO row.
    struct UrlInfoRow {
        int32_t mime = 0, author = 0, message = 0;
        unsigned char good = 0, warning = 0, bad = 0;
        bool hasModified = false, hasVisited = false, hasSize = false;
        SQL_TIMESTAMP_STRUCT modified{}, visited{};
        std::string title, description;
        int32_t size = 0;
    };
    // A page's links as its reference rows need them, once their ids are known: each distinct
    // link (id, kind, fragment, text) held once, its texts NUL-terminated in one buffer, and the
    // page's links in their order as indexes, so that every row of a repeated link is still
    // written where it was.
    struct LinkRows {
        struct Row {
            int32_t id = 0;
            int32_t kind = 0;
            uint32_t fragment = 0, text = 0;  // offsets into texts
            bool hasFragment = false, hasText = false;
        };
        std::vector<Row> rows;
        std::vector<uint32_t> order;
        std::string texts;
        size_t Bytes() const;
    };
    // One page (or refused URL) handed over, with the settings of its time.
    struct Item {
        int32_t urlId = 0;
        bool refused = false;
        bool storeAnchors = false, storeMetaTags = false;
        CQDBPageRecord page;
        // Made by the submitter (Prepare), so that this thread only runs statements: the row
        // values with the page's texts cut to the columns, the ids the shared caches and maps
        // knew, and the names whose ids are still to be found or added here.
        bool idsMade = false;  // every link's and key phrase's id (the id maps were in use)
        ItemIds ids;
        // The links once their ids are known (the record's own links are then dropped);
        // links without an id make no row and are not kept.
        LinkRows links;
        size_t bytes = 0;  // what the item holds, as the queue's bound counts it
        UrlInfoRow info;
        std::string mimeType, author, message;
    };
    // A new URL's row with its scheme and folder.
    struct NewUrlRow {
        int32_t id;
        std::string text;
        int32_t scheme, dir;
    };

    bool Enqueue(Item&& item, bool waitForWrite);
    // Waits until the item numbered by lastItem (read under the queue lock) is written.
    void WaitForWritten(const std::function<uint64_t()>& lastItem);
    // Writes queued groups until the queue is empty; final: at the thread's end, no waiting
    // for a group to fill.
    void DrainQueue();
    void WriteGroup(std::vector<Item>& group);
    // The group's rows inside its transaction, many rows to a statement.
    void WriteGroupRows(const std::vector<Item>& group, std::vector<ItemIds>& ids);
    // grouped: through the inserters, inside the group's transaction; else one row at a time.
    void WriteNewRows(const std::vector<NewUrlRow>& urls, const std::vector<CQDBIdServer::NewRow>& phrases,
                      bool grouped);
    std::vector<CQDBRowInserter*> Inserters() const;
    bool FlushInserters();
    // True the first time a page of an id made during this scan is written: it has no rows yet.
    bool IsFirstWriteOfNewId(int32_t urlId);
    // Makes the item the one being written, and back.
    void BeginItem(const Item& item, ItemIds& ids);
    void EndItem(ItemIds& ids);
    void WriteItem(const Item& item, ItemIds& ids);
    // The group's transaction: on the document file's own connection where there is one, else
    // on the ODBC connection. Commits; a refusal is reported as a failed statement is (a full
    // disk aborts the scan).
    bool BeginGroup();
    // The folder rows' own transaction on the document file; rolled back when refused.
    bool CommitFolders();
    bool CommitGroup();
    void RollbackGroup();
    bool Commit(CDatabase& db);
    UrlInfoRow MakeUrlInfoRow() const;
    // The page's reference rows (links to itself and links without an id make none) and its
    // key phrases with an id, each once.
    // fragment and context: null for none.
    void ForEachReference(const std::function<void(int32_t toId, const char* fragment, const char* context,
                                                   int kind)>& visit);
    void ForEachKeyPhrase(const std::function<void(int32_t keyId, bool fromScan, bool fromMeta)>& visit);
    SQLRETURN Run(const char* label, Statement s, const char* letters, SqlArgs args);
    template <class... A>
    SQLRETURN Run(const char* label, Statement s, const char* letters, A... args) {
        auto a = PackSqlArgs(args...);
        return Run(label, s, letters, SqlArgs{a.data(), a.size()});
    }
    // Executes a bound statement, repeated while the driver is still busy; reported with the line.
    void ExecuteBound(Statement s, int line);
    std::string Cut(const std::string& text) const;
    // On the submitting thread.
    void Prepare(Item& item);
    void FetchIds(Item& item, ItemIds& ids);
    // Replaces the record's links by their rows (ids: per link, 0 for none).
    static void CompactLinks(Item& item, const std::vector<int32_t>& ids);
    static size_t BytesOf(const Item& item);
    // The page's author and status message as their tables store them; empty for none.
    static std::string AuthorOf(const CQDBPageRecord& page);
    static std::string MessageOf(const CQDBPageRecord& page);
    static void DropRepeatedKeys(std::vector<int32_t>& keys);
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
    void InsertSelfReference(const char* fragment);
    void LogNoSelfReferenceTable();

    std::unique_ptr<CQDBConnectoid> m_connection;
    // The writer's own connection to a document file; its group transaction open.
    std::unique_ptr<CQDBFileWriter> m_file;
    bool m_inFileGroup = false;
    std::atomic<bool> m_storeAnchors{false};
    std::atomic<bool> m_storeMetaTags{false};
    SQLHSTMT m_statements[kCount] = {};
    bool m_selfReferenceLogged = false;

    // The item being written, on the server thread.
    int32_t m_urlId = 0;
    const CQDBPageRecord* m_page = nullptr;
    const LinkRows* m_links = nullptr;
    const UrlInfoRow* m_info = nullptr;
    bool m_writeAnchors = false, m_writeMetaTags = false;
    // Set by a failed statement of the item being written.
    bool m_failed = false;
    int32_t m_mimeId = 0, m_authorId = 0, m_messageId = 0;
    std::vector<int32_t> m_keyIds;

    std::unique_ptr<CQDBDirectoryServer> m_directoryServer;
    std::unique_ptr<CQDBCheckpointer> m_checkpointer;  // SQLite only
    std::unique_ptr<CQDBRowInserter> m_insertCanonical, m_insertPhrase, m_insertUrlInfo, m_insertReference,
        m_insertKeyPhrase;
    int32_t m_newIdBase = INT32_MAX;
    std::vector<bool> m_newIdsWritten;  // by id above m_newIdBase

    // The queue between the submitters and the server thread.
    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;  // items queued, taken or written
    std::deque<Item> m_queue;
    size_t m_queueBytes = 0;
    bool m_accepting = false;  // the server thread takes items
    bool m_stopping = false;
    uint64_t m_queued = 0, m_written = 0;
    int m_waiters = 0;  // threads waiting for a write: groups are not left to fill
    // Waits of the thread that answers the boxes: the server thread then logs instead.
    std::atomic<int> m_ownerWaits{0};
};

}  // namespace pernoly
