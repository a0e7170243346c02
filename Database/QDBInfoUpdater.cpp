#include "Database/QDBInfoUpdater.h"

#include <syslog.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "Database/QDBIdServer.h"
#include "backend/ScanOptions.h"
#include "backend/UrlInfo.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// Statements in the order of the Statement enumeration.
const char* const kStatementText[] = {
    "DELETE FROM ZOL_URL_INFO WHERE Id = ?",
    "INSERT INTO "
    "ZOL_URL_INFO\t(Id,LastModified,LastVisited,\tMimeId,AuthorId,Title,Description,\tContentLength,Good,"
    "Warning,Bad,MessageId,UserTitle,UserHidden,HasChildren)\tVALUES (?,?,?,?,?,?,?,?,?,?,?,?,NULL,0,0)",
    "UPDATE ZOL_URL_INFO Set LastVisited = ? WHERE Id = ?",
    "DELETE FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_UrlId = ?",
    "INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 "
    "(ZOL_UrlId,ZOL_KeyId,ZOL_FromScan,ZOL_FromMeta,ZOL_Keyphrase_flag) VALUES "
    "(?,?,?,?,0)",
    "DELETE FROM ZOL_REFERENCE_203 WHERE ZOL_FromUrlId = ?",
    "INSERT INTO ZOL_REFERENCE_203 (ZOL_FromUrlId, ZOL_ToUrlId, ZOL_Fragment, ZOL_ContextType, ZOL_Position, "
    "ZOL_Context) VALUES (?,?,?,?,?,?)",
    "DELETE FROM ZOL_URL_ANCHOR WHERE Id = ?",
    "INSERT INTO ZOL_URL_ANCHOR (Id,Anchor) VALUES (?,?)",
    "INSERT INTO ZOL_URL_META (Id,Name,Content) VALUES (?,?,?)",
    "DELETE FROM ZOL_URL_META WHERE Id = ?",
};

constexpr uint32_t kRefusedMessageType = 0x80000001u;
constexpr int kReferenceAttempts = 3;

bool TimestampOf(PlatformTime t, SQL_TIMESTAMP_STRUCT& ts) {
    return TimeToTimestamp(t, ts);
}

}  // namespace

CQDBPageRecord PageRecordOf(const CUrlInfo& page) { return PageRecordOf(page, page.GetLinks()); }

CQDBPageRecord PageRecordOf(const CUrlInfo& page, const std::vector<CPUrlInfoRef>& links) {
    CQDBPageRecord r;
    r.unchanged = page.IsUnchanged();
    r.contentType = page.GetContentType();
    r.author = page.GetAuthors();
    r.lastModified = page.GetLastModified();
    r.checked = page.GetCheckedAt();
    r.title = page.GetTitle();
    r.description = page.GetDescription();
    r.size = page.GetSize();
    r.severity = page.GetSeverity();
    r.statusCode = static_cast<int>(page.GetStatusCode());
    r.statusStringId = page.GetStringId();
    r.statusArgument = page.GetMessageArgument();
    r.links.reserve(links.size());
    for (const auto& link : links) r.links.push_back({link.url, link.fragment, link.kind, link.text});
    r.anchors = page.GetAnchors();
    for (const auto& key : page.GetKeyPhrases())
        r.keyPhrases.push_back({key.phrase, key.fromScan, key.fromMeta});
    for (const auto& meta : page.GetMeta()) r.metas.push_back({meta.name, meta.content});
    return r;
}

CQDBInfoUpdater::CQDBInfoUpdater(CQDBBaseServices* services)
    : m_connection(std::make_unique<CQDBConnectoid>(services)) {}

CQDBInfoUpdater::~CQDBInfoUpdater() {
    Stop(true);
}

void CQDBInfoUpdater::SetScanOptions(bool storeAnchors, bool storeMetaTags) {
    m_storeAnchors = storeAnchors;
    m_storeMetaTags = storeMetaTags;
}

void CQDBInfoUpdater::SetScanOptions(const CScanOptions* options) {
    SetScanOptions(options && options->GetStoreAnchors(), options && options->GetStoreMetaTags());
}

bool CQDBInfoUpdater::Submit(int32_t urlId, const CQDBPageRecord& page) {
    return Submit(urlId, CQDBPageRecord(page));
}

bool CQDBInfoUpdater::Submit(int32_t urlId, CQDBPageRecord&& page) {
    Item item;
    item.urlId = urlId;
    item.page = std::move(page);
    return Enqueue(std::move(item), false);
}

bool CQDBInfoUpdater::AddRefusedUrl(int32_t urlId) {
    Item item;
    item.urlId = urlId;
    item.refused = true;
    return Enqueue(std::move(item), true);
}

bool CQDBInfoUpdater::Enqueue(Item&& item, bool waitForWrite) {
    item.storeAnchors = m_storeAnchors;
    item.storeMetaTags = m_storeMetaTags;
    bool wake;
    uint64_t number;
    {
        std::unique_lock<std::mutex> lock(m_queueLock);
        // A full queue holds the submitter back, so memory stays bounded.
        m_queueChanged.wait(lock, [this] { return !m_accepting || m_queue.size() < kQueueLimit; });
        if (!m_accepting) return false;
        wake = m_queue.empty();
        m_queue.push_back(std::move(item));
        number = ++m_queued;
    }
    if (wake) {
        m_queueChanged.notify_all();
        PostRequest(kWritePage);
    }
    if (waitForWrite) WaitForWritten([number] { return number; });
    return true;
}

bool CQDBInfoUpdater::Flush() {
    bool accepting = false;
    WaitForWritten([&] {
        accepting = m_accepting;
        return m_queued;
    });
    return accepting;
}

void CQDBInfoUpdater::WaitForWritten(const std::function<uint64_t()>& lastItem) {
    bool owner = std::this_thread::get_id() == m_connection->GetBaseServices()->OwnerThread();
    if (owner) ++m_ownerWaits;
    std::unique_lock<std::mutex> lock(m_queueLock);
    uint64_t number = lastItem();
    ++m_waiters;
    m_queueChanged.notify_all();
    m_queueChanged.wait(lock, [&] { return m_written >= number; });
    --m_waiters;
    if (owner) --m_ownerWaits;
}

void CQDBInfoUpdater::Stop(bool wait) {
    bool owner = std::this_thread::get_id() == m_connection->GetBaseServices()->OwnerThread();
    if (owner) ++m_ownerWaits;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_stopping = true;
    }
    m_queueChanged.notify_all();
    CSingleServer::Stop(wait);
    if (owner) --m_ownerWaits;
}

bool CQDBInfoUpdater::DoInit() {
    m_selfReferenceLogged = false;
    m_connection->Init();
    if (!m_connection->Attach()) return false;
    for (int i = 0; i < kCount; ++i) {
        if (!m_connection->AllocStmt(m_statements[i])) return false;
        // A failed prepare stays silent here; the statement then fails, reported, at each use.
        SQLPrepare(m_statements[i], reinterpret_cast<SQLCHAR*>(const_cast<char*>(kStatementText[i])),
                   SQL_NTS);
    }
    if (m_connection->GetBaseServices()->DbmsName().rfind("SQLite", 0) == 0) {
        // Sorting and the reference index's pages stay in memory, and the log is folded back
        // into the file less often: the group commits then write about as much per page at
        // 100,000 pages as at 1,000. Durability stays as the connect string sets it.
        m_connection->ExecuteQuiet("PRAGMA temp_store=MEMORY");
        m_connection->ExecuteQuiet("PRAGMA cache_size=-65536");
        m_connection->ExecuteQuiet("PRAGMA wal_autocheckpoint=8192");
    }
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_accepting = true;
    m_stopping = false;
    return true;
}

void CQDBInfoUpdater::DoExit() {
    // Nothing handed over is lost: what is still queued is written before the thread ends.
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_accepting = false;
        m_stopping = true;
    }
    m_queueChanged.notify_all();
    try {
        DrainQueue(true);
    } catch (...) {
        SystemLog(LOG_ERR, "InfoUpdater: writing the last pages failed");
    }
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.clear();
        m_written = m_queued;
    }
    m_queueChanged.notify_all();
    for (auto& h : m_statements) {
        m_connection->FreeStmt(h);
        h = SQL_NULL_HSTMT;
    }
    m_connection->Detach();
}

void CQDBInfoUpdater::DoWork(uint32_t) {
    DrainQueue(false);
}

void CQDBInfoUpdater::DrainQueue(bool final) {
    // How long a group may wait to fill while the workers go on.
    constexpr auto kGroupWait = std::chrono::milliseconds(100);
    for (;;) {
        std::vector<Item> group;
        {
            std::unique_lock<std::mutex> lock(m_queueLock);
            if (!final)
                m_queueChanged.wait_for(lock, kGroupWait, [this] {
                    return m_queue.size() >= kGroupLimit || m_waiters > 0 || m_stopping;
                });
            if (m_queue.empty()) return;
            size_t n = std::min(m_queue.size(), kGroupLimit);
            group.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                group.push_back(std::move(m_queue.front()));
                m_queue.pop_front();
            }
        }
        m_queueChanged.notify_all();  // room for a submitter held back
        try {
            WriteGroup(group);
        } catch (...) {
            // As a page's exception always was: its submitter is released all the same.
            SystemLog(LOG_ERR, "InfoUpdater: writing a group of pages failed with an exception");
        }
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            m_written += group.size();
        }
        m_queueChanged.notify_all();
    }
}

void CQDBInfoUpdater::WriteGroup(std::vector<Item>& group) {
    CQDBBaseServices* services = m_connection->GetBaseServices();
    // Nobody waits for this thread but the thread that answers boxes may: then no box.
    SetServingCaller(m_ownerWaits.load() > 0 ? services->OwnerThread() : std::thread::id());
    // Every id first: the id server writes on its own connection, and a write transaction held
    // here while it waits for the file would deadlock the two.
    std::vector<ItemIds> ids(group.size());
    for (size_t i = 0; i < group.size(); ++i) FetchIds(group[i], ids[i]);
    // A lookup that failed for good (a full disk) aborted the scan and answered 0: the pages
    // would be stored without those links.
    if (services->IsAborted()) return;
    CDatabase* db = m_connection->GetDatabase();
    CQDBIdServer* idServer = services->IdServer();
    std::unique_lock<std::mutex> write;
    if (idServer) write = std::unique_lock<std::mutex>(idServer->WriteMutex());
    // One commit per group: a page is then found whole or not at all.
    if (db && db->BeginTrans()) {
        m_failed = false;
        for (size_t i = 0; i < group.size() && !m_failed; ++i) WriteItem(group[i], ids[i]);
        if (!m_failed && Commit(*db)) return;
        db->Rollback();
    }
    // After an abort the rows would only fail again, or land without the rest of their page.
    if (services->IsAborted()) return;
    // A failed statement may have spoilt the whole transaction (PostgreSQL): each page in its
    // own transaction then, and row by row for a page that fails even so, so that a bad row
    // costs only itself.
    for (size_t i = 0; i < group.size(); ++i) {
        if (db && db->BeginTrans()) {
            m_failed = false;
            WriteItem(group[i], ids[i]);
            if (!m_failed && Commit(*db)) continue;
            db->Rollback();
        }
        if (services->IsAborted()) return;
        WriteItem(group[i], ids[i]);
    }
}

bool CQDBInfoUpdater::Commit(CDatabase& db) {
    if (db.CommitTrans()) return true;
    // A commit the disk refuses must end the scan as a refused statement does.
    m_connection->ReportDiagnostics("QDBInfoUpdater", __LINE__, db.EndTransDiagnostics(), "InfoUpdater::Committing");
    return false;
}

void CQDBInfoUpdater::WriteItem(const Item& item, ItemIds& ids) {
    m_urlId = item.urlId;
    m_page = &item.page;
    m_writeAnchors = item.storeAnchors;
    m_writeMetaTags = item.storeMetaTags;
    m_mimeId = ids.mime;
    m_authorId = ids.author;
    m_messageId = ids.message;
    m_linkIds.swap(ids.links);
    m_keyIds.swap(ids.keys);
    if (item.refused)
        WriteRefusedUrl();
    else if (item.page.unchanged)
        UpdateLastVisit();
    else
        WritePage();
    // Back to the item: a group written again after a failure needs them once more.
    m_linkIds.swap(ids.links);
    m_keyIds.swap(ids.keys);
    m_page = nullptr;
}

void CQDBInfoUpdater::WritePage() {
    InsUrlInfo();
    WriteReferences();
    WriteKeyPhrases();
    WriteAnchors();
    WriteMetas();
}

void CQDBInfoUpdater::FetchIds(const Item& item, ItemIds& ids) {
    if (item.refused) {
        std::string text = LoadStringId(700).value_or("Bad URL Syntax");
        ids.message = m_connection->GetMessageId(text, static_cast<int>(kRefusedMessageType));
        return;
    }
    const CQDBPageRecord& page = item.page;
    if (page.unchanged) return;
    ids.mime = m_connection->GetMimeId(page.contentType);
    std::string author = page.author;
    if (author.empty() && page.contentType == "text/html") author = StringOf(729);
    ids.author = m_connection->GetAuthorId(author);
    std::string message;
    auto text = LoadStringId(page.statusStringId);
    if (!text || text->empty()) {
        message = page.statusArgument;
    } else {
        message = *text;
        if (size_t p = message.find("%1"); p != std::string::npos) message.replace(p, 2, page.statusArgument);
    }
    ids.message = message.empty() ? 0 : m_connection->GetMessageId(message, page.statusCode);
    size_t maxText = static_cast<size_t>(m_connection->GetBaseServices()->MaxText());
    ids.links.assign(page.links.size(), 0);
    for (size_t i = 0; i < page.links.size(); ++i)
        if (page.links[i].url.size() <= maxText) ids.links[i] = m_connection->GetUrlId(page.links[i].url);
    ids.keys.assign(page.keyPhrases.size(), 0);
    for (size_t i = 0; i < page.keyPhrases.size(); ++i)
        ids.keys[i] = m_connection->GetKeyId(Cut(page.keyPhrases[i].phrase));
}

SQLRETURN CQDBInfoUpdater::Run(const char* label, Statement s, const char* letters, SqlArgs args) {
    SQLRETURN rc = m_connection->ExecutePreparedArgs(label, m_statements[s], letters, args);
    if (!CQDBConnectoid::IsSuccess(rc)) m_failed = true;
    return rc;
}

void CQDBInfoUpdater::DeleteSelfReferences() {
    LogNoSelfReferenceTable();
}

void CQDBInfoUpdater::LogNoSelfReferenceTable() {
    if (m_selfReferenceLogged) return;
    m_selfReferenceLogged = true;
    SystemLog(LOG_NOTICE,
              "InfoUpdater: the site database has no ZOL_REFERENCE_SELF_203 table; links of a page to "
              "its own anchors are not stored");
}

void CQDBInfoUpdater::InsertSelfReference(const std::string&) {
    LogNoSelfReferenceTable();
}

void CQDBInfoUpdater::ExecuteBound(Statement s, int line) {
    SQLRETURN rc;
    do {
        rc = SQLExecute(m_statements[s]);
    } while (rc == SQL_STILL_EXECUTING);
    if (!CQDBConnectoid::IsSuccess(rc)) m_failed = true;
    m_connection->ReportError("QDBInfoUpdater", line, m_statements[s], rc, nullptr);
}

std::string CQDBInfoUpdater::Cut(const std::string& text) const {
    return Utf8Cut(text, static_cast<size_t>(m_connection->GetBaseServices()->MaxText()));
}

void CQDBInfoUpdater::UpdateLastVisit() {
    SQL_TIMESTAMP_STRUCT ts{};
    bool hasTime = TimestampOf(m_page->checked, ts);
    Run("InfoUpdater::UpdateLastVisit", kUpdateLastVisited, "Ti", hasTime ? &ts : nullptr, &m_urlId);
}

void CQDBInfoUpdater::InsUrlInfo() {
    const CQDBPageRecord& page = *m_page;
    Run("InfoUpdater::DelUrlInfo", kDeleteUrlInfo, "i", &m_urlId);
    int32_t mimeId = m_mimeId, authorId = m_authorId, messageId = m_messageId;
    unsigned char good = (page.severity & 0xF) != 0;
    unsigned char warning = (page.severity & 0x00FF0000u) != 0;
    unsigned char bad = page.severity >= 0x1000000u;
    SQL_TIMESTAMP_STRUCT modified{}, visited{};
    bool hasModified = TimestampOf(page.lastModified, modified);
    bool hasVisited = TimestampOf(page.checked, visited);
    std::string title = Cut(page.title), description = Cut(page.description);
    // The column is 32-bit: larger files are stored as the largest size it holds.
    int32_t size = page.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(page.size);
    SQLRETURN rc =
        Run("InfoUpdater::InsUrlInfo", kInsertUrlInfo, "iTTiissiBBBi", &m_urlId,
            hasModified ? &modified : nullptr, hasVisited ? &visited : nullptr, mimeId ? &mimeId : nullptr,
            authorId ? &authorId : nullptr, title.empty() ? nullptr : title.c_str(),
            description.empty() ? nullptr : description.c_str(), page.size < 0 ? nullptr : &size, &good,
            &warning, &bad, messageId ? &messageId : nullptr);
    if (!CQDBConnectoid::IsSuccess(rc)) {
        // The error report has been shown; the values go to the log, never to a box on this thread.
        SystemLog(LOG_ERR,
                  StringPrintf("Inserting a URL with the following values:\nurlID = %d\nmime = %d\nauthor = "
                               "%d\nsize = %d\ngood = %d\nwarning = %d\nbad = %d\nmessage = %d\n",
                               m_urlId, mimeId, authorId, size, good, warning, bad, messageId));
    }
}

void CQDBInfoUpdater::WriteReferences() {
    const CQDBPageRecord& page = *m_page;
    Run("InfoUpdater::Delete old references", kDeleteReferences, "i", &m_urlId);
    if (m_writeAnchors) {
        Run("InfoUpdater::Deleting anchor", kDeleteAnchors, "i", &m_urlId);
        DeleteSelfReferences();
    }
    for (size_t i = 0; i < page.links.size(); ++i) {
        // Once the scan is aborted every further insert fails the same way, each after its retries.
        if (m_connection->GetBaseServices()->IsAborted()) break;
        const CQDBPageRecord::Link& link = page.links[i];
        std::string fragment = Cut(link.fragment), context = Cut(link.text);
        int32_t toId = m_linkIds[i];
        // A link to the page itself makes no reference row.
        if (toId == m_urlId) {
            if (m_writeAnchors && !fragment.empty()) InsertSelfReference(fragment);
            continue;
        }
        if (toId == 0) continue;
        int kind = link.kind;
        SqlParamStore store;
        m_connection->Bind(m_statements[kInsertReference], store, "iisiis", &m_urlId, &toId,
                           fragment.empty() ? nullptr : fragment.c_str(), &kind, nullptr,
                           context.empty() ? nullptr : context.c_str());
        SQLRETURN rc = SQL_ERROR;
        // A busy file can refuse one insert; retry twice, then report the failure once.
        for (int attempt = 0; attempt < kReferenceAttempts; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(500));
            do {
                rc = SQLExecute(m_statements[kInsertReference]);
            } while (rc == SQL_STILL_EXECUTING);
            if (CQDBConnectoid::IsSuccess(rc)) break;
        }
        if (!CQDBConnectoid::IsSuccess(rc)) m_failed = true;
        m_connection->ReportError("QDBInfoUpdater", 498, m_statements[kInsertReference], rc,
                                  "InfoUpdater::Inserting other references");
        SQLFreeStmt(m_statements[kInsertReference], SQL_RESET_PARAMS);
    }
}

void CQDBInfoUpdater::WriteKeyPhrases() {
    Run("InfoUpater::Removing existing keywords", kDeleteKeyPhrases, "i", &m_urlId);
    if (m_page->keyPhrases.empty()) return;
    int32_t keyId = 0;
    unsigned char fromScan = 0, fromMeta = 0;
    SqlParamStore store;
    m_connection->Bind(m_statements[kInsertKeyPhrase], store, "iiBB", &m_urlId, &keyId, &fromScan, &fromMeta);
    std::vector<int32_t> written;
    for (size_t i = 0; i < m_page->keyPhrases.size(); ++i) {
        keyId = m_keyIds[i];
        // Two phrases cut to one text share an id; the key allows one row, and a refused
        // duplicate would spoil the page's transaction.
        if (keyId == 0 || std::find(written.begin(), written.end(), keyId) != written.end()) continue;
        written.push_back(keyId);
        fromScan = m_page->keyPhrases[i].fromScan;
        fromMeta = m_page->keyPhrases[i].fromMeta;
        ExecuteBound(kInsertKeyPhrase, 541);
    }
    SQLFreeStmt(m_statements[kInsertKeyPhrase], SQL_RESET_PARAMS);
}

void CQDBInfoUpdater::WriteAnchors() {
    if (!m_writeAnchors) return;
    Run("InfoUpdater::removing old anchors", kDeleteAnchors, "i", &m_urlId);
    for (const auto& anchor : m_page->anchors) {
        std::string name = Cut(anchor);
        SqlParamStore store;
        m_connection->Bind(m_statements[kInsertAnchor], store, "is", &m_urlId, name.c_str());
        ExecuteBound(kInsertAnchor, 576);
    }
    SQLFreeStmt(m_statements[kInsertAnchor], SQL_RESET_PARAMS);
}

void CQDBInfoUpdater::WriteMetas() {
    if (!m_writeMetaTags) return;
    Run("InfoUpdater::Removing old metas", kDeleteMeta, "i", &m_urlId);
    for (const auto& meta : m_page->metas) {
        std::string name = Cut(meta.name), content = Cut(meta.content);
        SqlParamStore store;
        m_connection->Bind(m_statements[kInsertMeta], store, "iss", &m_urlId, name.c_str(), content.c_str());
        ExecuteBound(kInsertMeta, 612);
    }
    SQLFreeStmt(m_statements[kInsertMeta], SQL_RESET_PARAMS);
}

void CQDBInfoUpdater::WriteRefusedUrl() {
    int32_t messageId = m_messageId;
    CSqlStatement insert(m_connection.get());
    insert.Prepare(
        "Insert into zol_url_info (id,lastVisited,good,warning,bad,messageId,UserHidden,HasChildren) values "
        "(?,?,?,?,?,?,?,?)");
    SQL_TIMESTAMP_STRUCT now{};
    bool hasNow = TimeToTimestamp(CurrentTime(), now);
    unsigned char zero = 0, one = 1;
    insert.Bind("iTBBBiBB", &m_urlId, hasNow ? &now : nullptr, &zero, &zero, &one, &messageId, &zero, &zero);
    if (!insert.Execute()) m_failed = true;
    insert.Close();
}

}  // namespace pernoly
