#include "Database/QDBInfoUpdater.h"

#include <syslog.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Database/QDB.h"
#include "Database/QDBCheckpointer.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBRowInserter.h"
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
    "Insert into zol_url_info (id,lastVisited,good,warning,bad,messageId,UserHidden,HasChildren) values "
    "(?,?,?,?,?,?,?,?)",
};
static_assert(sizeof kStatementText / sizeof kStatementText[0] == 12, "one text per statement");

const char kInsertCanonicalRow[] =
    "INSERT INTO ZOL_URL_CANONICAL_203 (zol_Id, zol_Canonical, zol_SchemeId,zol_dirID) VALUES (?,?,?,?)";
const char kInsertPhraseRow[] =
    "INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase, ZOL_Keyphrase_flag) VALUES (?,?,0)";

constexpr uint32_t kRefusedMessageType = 0x80000001u;
constexpr int kReferenceAttempts = 3;

bool TimestampOf(PlatformTime t, SQL_TIMESTAMP_STRUCT& ts) {
    return TimeToTimestamp(t, ts);
}

}  // namespace

CQDBPageRecord PageRecordOf(const CUrlInfo& page) {
    return PageRecordOf(page, page.GetLinks());
}

CQDBPageRecord PageRecordOf(const CUrlInfo& page, const CPUrlInfoRefs& links) {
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
    for (const auto& link : links) r.links.push_back({link.url, link.Fragment(), link.kind, link.text});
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
    Prepare(item);
    return Enqueue(std::move(item), false);
}

std::string CQDBInfoUpdater::AuthorOf(const CQDBPageRecord& page) {
    if (page.author.empty() && page.contentType == "text/html") return StringOf(729);
    return page.author;
}

std::string CQDBInfoUpdater::MessageOf(const CQDBPageRecord& page) {
    auto text = LoadStringId(page.statusStringId);
    if (!text || text->empty()) return page.statusArgument;
    std::string message = *text;
    if (size_t p = message.find("%1"); p != std::string::npos) message.replace(p, 2, page.statusArgument);
    return message;
}

void CQDBInfoUpdater::Prepare(Item& item) {
    CQDBPageRecord& page = item.page;
    if (page.unchanged) return;
    CQDBBaseServices* services = m_connection->GetBaseServices();
    const size_t maxText = static_cast<size_t>(services->MaxText());
    auto cut = [maxText](std::string& text) {
        if (text.size() > maxText) text = Utf8Cut(text, maxText);
    };
    // Names the shared caches know get their ids here; the others are found or added by the
    // server thread, which owns the connection.
    item.mimeType = page.contentType;
    if (std::string key = MimeKey(page.contentType); !key.empty()) item.ids.mime = services->MimeId().Lookup(key);
    item.author = AuthorOf(page);
    if (!item.author.empty()) item.ids.author = services->AuthorId().Lookup(item.author);
    item.message = MessageOf(page);
    if (!item.message.empty()) item.ids.message = services->MessageId().Lookup(item.message);
    UrlInfoRow& row = item.info;
    row.good = (page.severity & 0xF) != 0;
    row.warning = (page.severity & 0x00FF0000u) != 0;
    row.bad = page.severity >= 0x1000000u;
    row.hasModified = TimestampOf(page.lastModified, row.modified);
    row.hasVisited = TimestampOf(page.checked, row.visited);
    row.title = Utf8Cut(page.title, maxText);
    row.description = Utf8Cut(page.description, maxText);
    // The column is 32-bit: larger files are stored as the largest size it holds.
    row.size = page.size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(page.size);
    row.hasSize = page.size >= 0;
    for (auto& anchor : page.anchors) cut(anchor);
    for (auto& meta : page.metas) {
        cut(meta.name);
        cut(meta.content);
    }
    for (auto& link : page.links) {
        cut(link.fragment);
        cut(link.text);
    }
    for (auto& key : page.keyPhrases) cut(key.phrase);
    CQDBIdServer* idServer = services->IdServer();
    if (idServer && idServer->UsesMaps()) {
        // The maps are shared and striped: the lookups cost this thread, not the writer.
        std::vector<int32_t> linkIds(page.links.size(), 0);
        for (size_t i = 0; i < page.links.size(); ++i) {
            const auto& link = page.links[i];
            if (link.id != 0)
                linkIds[i] = link.id;
            else if (link.url.size() <= maxText)
                linkIds[i] = idServer->GetUrlId(link.url);
        }
        CompactLinks(item, linkIds);
        item.ids.keys.assign(page.keyPhrases.size(), 0);
        for (size_t i = 0; i < page.keyPhrases.size(); ++i)
            item.ids.keys[i] = idServer->GetKeyId(page.keyPhrases[i].phrase);
        DropRepeatedKeys(item.ids.keys);
        item.idsMade = true;
    }
    item.bytes = BytesOf(item);
}

size_t CQDBInfoUpdater::LinkRows::Bytes() const {
    return rows.capacity() * sizeof(Row) + order.capacity() * sizeof(uint32_t) + texts.capacity();
}

void CQDBInfoUpdater::CompactLinks(Item& item, const std::vector<int32_t>& ids) {
    std::vector<CQDBPageRecord::Link>& links = item.page.links;
    LinkRows& out = item.links;
    out = LinkRows();
    size_t textBytes = 0;
    for (const auto& link : links) textBytes += link.fragment.size() + link.text.size() + 2;
    out.texts.reserve(textBytes);
    out.order.reserve(links.size());
    // Distinct links by a hash of their fields; equal hashes are compared in full.
    std::unordered_multimap<size_t, uint32_t> seen;
    seen.reserve(links.size());
    const char* base = out.texts.data();  // stays: the buffer holds every text
    auto textAt = [&](uint32_t offset) { return std::string_view(base + offset); };
    for (size_t i = 0; i < links.size(); ++i) {
        if (ids[i] == 0) continue;
        const auto& link = links[i];
        // The stored texts end at a NUL byte, as every binding of them does.
        const std::string_view fragment(link.fragment.c_str()), text(link.text.c_str());
        size_t hash = std::hash<std::string_view>()(fragment) * 31 + std::hash<std::string_view>()(text);
        hash = (hash * 31 + static_cast<uint32_t>(ids[i])) * 31 + static_cast<uint32_t>(link.kind);
        uint32_t found = UINT32_MAX;
        for (auto [at, end] = seen.equal_range(hash); at != end; ++at) {
            const LinkRows::Row& row = out.rows[at->second];
            if (row.id == ids[i] && row.kind == link.kind && row.hasFragment == !link.fragment.empty() &&
                row.hasText == !link.text.empty() && textAt(row.fragment) == fragment && textAt(row.text) == text) {
                found = at->second;
                break;
            }
        }
        if (found == UINT32_MAX) {
            LinkRows::Row row;
            row.id = ids[i];
            row.kind = link.kind;
            row.hasFragment = !link.fragment.empty();
            row.hasText = !link.text.empty();
            row.fragment = static_cast<uint32_t>(out.texts.size());
            out.texts.append(fragment).push_back('\0');
            row.text = static_cast<uint32_t>(out.texts.size());
            out.texts.append(text).push_back('\0');
            found = static_cast<uint32_t>(out.rows.size());
            out.rows.push_back(row);
            seen.emplace(hash, found);
        }
        out.order.push_back(found);
    }
    out.rows.shrink_to_fit();
    std::vector<CQDBPageRecord::Link>().swap(links);
}

size_t CQDBInfoUpdater::BytesOf(const Item& item) {
    const CQDBPageRecord& page = item.page;
    size_t bytes = sizeof(Item) + item.links.Bytes() + item.ids.keys.capacity() * sizeof(int32_t);
    auto text = [](const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; };
    for (const auto& link : page.links)
        bytes += sizeof(link) + text(link.url) + text(link.fragment) + text(link.text);
    for (const auto& key : page.keyPhrases) bytes += sizeof(key) + text(key.phrase);
    for (const auto& anchor : page.anchors) bytes += sizeof(anchor) + text(anchor);
    for (const auto& meta : page.metas) bytes += sizeof(meta) + text(meta.name) + text(meta.content);
    return bytes + text(page.title) + text(page.description) + text(item.info.title) + text(item.info.description);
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
    if (item.bytes == 0) item.bytes = BytesOf(item);
    bool wake;
    uint64_t number;
    {
        std::unique_lock<std::mutex> lock(m_queueLock);
        // A full queue holds the submitter back, so memory stays bounded; a page larger than
        // the whole bound still goes in alone.
        m_queueChanged.wait(lock, [this] {
            return !m_accepting || (m_queue.size() < kQueueLimit && (m_queueBytes < kQueueBytes || m_queue.empty()));
        });
        if (!m_accepting) return false;
        wake = m_queue.empty();
        m_queueBytes += item.bytes;
        m_queue.push_back(std::move(item));
        number = ++m_queued;
    }
    if (wake) PostRequest(kWritePage);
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
        SQLCHAR* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>(kStatementText[i]));
        AwaitServer(Services(), [&] { return SQLPrepare(m_statements[i], text, SQL_NTS); });
    }
    m_directoryServer = std::make_unique<CQDBDirectoryServer>(m_connection.get());
    CQDBConnectoid& c = *m_connection;
    m_insertCanonical = std::make_unique<CQDBRowInserter>(
        c, "InfoUpdater::Inserting new URLs",
        "INSERT INTO ZOL_URL_CANONICAL_203 (zol_Id, zol_Canonical, zol_SchemeId,zol_dirID) VALUES ",
        "(?,?,?,?)", "isii");
    m_insertPhrase = std::make_unique<CQDBRowInserter>(
        c, "InfoUpdater::Inserting new key phrases",
        "INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase, ZOL_Keyphrase_flag) VALUES ", "(?,?,0)", "is");
    m_insertUrlInfo = std::make_unique<CQDBRowInserter>(
        c, "InfoUpdater::InsUrlInfo",
        "INSERT INTO ZOL_URL_INFO "
        "(Id,LastModified,LastVisited,MimeId,AuthorId,Title,Description,ContentLength,Good,"
        "Warning,Bad,MessageId,UserTitle,UserHidden,HasChildren) VALUES ",
        "(?,?,?,?,?,?,?,?,?,?,?,?,NULL,0,0)", "iTTiissiBBBi");
    m_insertReference =
        std::make_unique<CQDBRowInserter>(c, "InfoUpdater::Inserting other references",
                                          "INSERT INTO ZOL_REFERENCE_203 (ZOL_FromUrlId, ZOL_ToUrlId, "
                                          "ZOL_Fragment, ZOL_ContextType, ZOL_Position, "
                                          "ZOL_Context) VALUES ",
                                          "(?,?,?,?,?,?)", "iisiis");
    m_insertKeyPhrase = std::make_unique<CQDBRowInserter>(
        c, "InfoUpater::Inserting keywords",
        "INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 "
        "(ZOL_UrlId,ZOL_KeyId,ZOL_FromScan,ZOL_FromMeta,ZOL_Keyphrase_flag) VALUES ",
        "(?,?,?,?,0)", "iiBB");
    if (m_connection->GetBaseServices()->IsSqliteEngine()) {
        const std::string connect = m_connection->GetBaseServices()->ConnectString();
        const std::string path = DocumentFileOfConnectString(connect);
        m_file = std::make_unique<CQDBFileWriter>(*m_connection);
        // The cache is held through the whole crawl; 4 MB was measured as fast as 8 MB (and a
        // larger one gained nothing).
        constexpr int kFileCacheKilobytes = 4096;
        if (!path.empty() && !m_connection->GetBaseServices()->DocumentReplaced() &&
            m_file->Open(path, ConnectBusyMilliseconds(connect), kFileCacheKilobytes)) {
            for (CQDBRowInserter* inserter : Inserters()) inserter->UseFile(m_file.get());
            m_connection->SetFileWriter(m_file.get());
        } else {
            m_file.reset();
            // The driver prepares each statement again at every execution: rows go as JSON texts.
            for (CQDBRowInserter* inserter : Inserters()) inserter->UseJsonRows();
            // Sorting and the reference index's pages stay in memory. Durability stays as the
            // connect string sets it.
            m_connection->ExecuteQuiet("PRAGMA temp_store=MEMORY");
            m_connection->ExecuteQuiet("PRAGMA cache_size=-8192");
        }
        // The log is folded back on a connection of its own, beside the commits; without one,
        // seldom and inside them.
        m_checkpointer = std::make_unique<CQDBCheckpointer>(m_connection->GetBaseServices());
        const char* autoCheckpoint = "PRAGMA wal_autocheckpoint=0";
        if (!m_checkpointer->Start()) {
            m_checkpointer.reset();
            autoCheckpoint = "PRAGMA wal_autocheckpoint=8192";
        }
        m_connection->ExecuteQuiet(autoCheckpoint);
        if (m_file) m_file->ExecuteText(autoCheckpoint, true);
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
        DrainQueue();
    } catch (...) {
        SystemLog(LOG_ERR, "InfoUpdater: writing the last pages failed");
    }
    // Ids asked for from now on get their rows from the id server itself; the last ones
    // given out here are written here.
    if (CQDBIdServer* idServer = m_connection->GetBaseServices()->IdServer(); idServer && m_insertCanonical) {
        idServer->CloseNewRows();
        try {
            std::vector<Item> none;
            WriteGroup(none);
        } catch (...) {
            SystemLog(LOG_ERR, "InfoUpdater: writing the last new URLs failed");
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue.clear();
        m_queueBytes = 0;
        m_written = m_queued;
    }
    m_queueChanged.notify_all();
    for (CQDBRowInserter* inserter : Inserters())
        if (inserter) inserter->Reset();
    // Its last checkpoint comes after the last write.
    if (m_checkpointer) {
        m_checkpointer->Stop();
        m_checkpointer.reset();
    }
    m_directoryServer.reset();
    m_connection->SetFileWriter(nullptr);
    m_file.reset();
    for (auto& h : m_statements) {
        m_connection->FreeStmt(h);
        h = SQL_NULL_HSTMT;
    }
    m_connection->Detach();
    // The queue's pages and the connections' caches are gone: their memory goes back to the
    // system before the steps after the crawl, instead of staying with the allocator.
    malloc_trim(0);
}

void CQDBInfoUpdater::DoWork(uint32_t) {
    DrainQueue();
}

void CQDBInfoUpdater::DrainQueue() {
    for (;;) {
        std::vector<Item> group;
        {
            // No wait for a group to fill: what was queued while the last group was written is
            // the next group, so the writer keeps up with the crawl and little is left at its end.
            std::unique_lock<std::mutex> lock(m_queueLock);
            if (m_queue.empty()) return;
            size_t n = std::min(m_queue.size(), kGroupLimit);
            group.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                m_queueBytes -= m_queue.front().bytes;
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
    // After an abort nothing more is written (the rows would only fail again, or land without
    // the rest of their page); nor are the ids looked up, each of which would fail and be
    // logged on a connection that is gone.
    if (services->IsAborted()) return;
    // Nobody waits for this thread but the thread that answers boxes may: then no box.
    SetServingCaller(m_ownerWaits.load() > 0 ? services->OwnerThread() : std::thread::id());
    // Every id first: the id server writes on its own connection, and a write transaction held
    // here while it waits for the file would deadlock the two.
    std::vector<ItemIds> ids(group.size());
    for (size_t i = 0; i < group.size(); ++i) FetchIds(group[i], ids[i]);
    // A lookup that failed for good (a full disk) aborted the scan and answered 0: the pages
    // would be stored without those links.
    if (services->IsAborted()) return;
    CQDBIdServer* idServer = services->IdServer();
    // A log past its bound is folded in before it grows further.
    if (m_checkpointer) m_checkpointer->WaitWhileLong();
    std::unique_lock<std::mutex> write;
    if (idServer) write = std::unique_lock<std::mutex>(idServer->WriteMutex());
    // The rows of the ids given out since the last group, this group's among them; their
    // folder and scheme rows are found or added before the transaction.
    std::vector<NewUrlRow> newUrls;
    std::vector<CQDBIdServer::NewRow> newPhrases;
    if (idServer) {
        std::vector<CQDBIdServer::NewRow> urls;
        idServer->TakeNewRows(urls, newPhrases);
        newUrls.reserve(urls.size());
        // On the document file's own connection the folder rows these need go in one
        // transaction of their own, committed before the group's, as one by one they were.
        const bool folderGroup = m_file && !urls.empty() && m_file->Begin();
        for (auto& row : urls) {
            UrlParts parts = SplitUrl(row.text);
            newUrls.push_back({row.id, std::move(row.text), m_connection->GetSchemeId(parts.scheme),
                               m_directoryServer->GetUrlDirectoryId(parts)});
        }
        if (folderGroup && !CommitFolders()) {
            // The ids the caches now hold have no rows: found or added again, one by one.
            services->DomainId().Clear();
            services->DirectoryId().Clear();
            for (NewUrlRow& row : newUrls) {
                UrlParts parts = SplitUrl(row.text);
                row.scheme = m_connection->GetSchemeId(parts.scheme);
                row.dir = m_directoryServer->GetUrlDirectoryId(parts);
            }
        }
    }
    CDatabase* db = m_connection->GetDatabase();
    // One commit per group: a page is then found whole or not at all, and with it the rows of
    // the ids it refers to.
    if (BeginGroup()) {
        m_failed = false;
        WriteNewRows(newUrls, newPhrases, true);
        if (!m_failed) WriteGroupRows(group, ids);
        if (!m_failed && CommitGroup()) return;
        RollbackGroup();
        for (CQDBRowInserter* inserter : Inserters()) inserter->Reset();
    }
    // After an abort the rows would only fail again, or land without the rest of their page.
    if (services->IsAborted()) return;
    // A failed statement may have spoilt the whole transaction (PostgreSQL): the new rows one
    // by one, then each page in its own transaction, and row by row for a page that fails
    // even so, so that a bad row costs only itself.
    m_failed = false;
    WriteNewRows(newUrls, newPhrases, false);
    for (size_t i = 0; i < group.size(); ++i) {
        if (db && AwaitServer(Services(), [&] { return db->BeginTrans(); })) {
            m_failed = false;
            WriteItem(group[i], ids[i]);
            if (!m_failed && Commit(*db)) continue;
            AwaitServer(Services(), [&] { return db->Rollback(); });
        }
        if (services->IsAborted()) return;
        WriteItem(group[i], ids[i]);
    }
}

bool CQDBInfoUpdater::CommitFolders() {
    if (m_file->Commit()) {
        if (m_checkpointer) m_checkpointer->Committed();
        return true;
    }
    m_file->Rollback();
    return false;
}

bool CQDBInfoUpdater::BeginGroup() {
    if (m_file) return m_inFileGroup = m_file->Begin();
    CDatabase* db = m_connection->GetDatabase();
    return db && AwaitServer(Services(), [&] { return db->BeginTrans(); });
}

bool CQDBInfoUpdater::CommitGroup() {
    if (!m_inFileGroup) return Commit(*m_connection->GetDatabase());
    if (!m_file->Commit()) return false;
    m_inFileGroup = false;
    if (m_checkpointer) m_checkpointer->Committed();
    return true;
}

void CQDBInfoUpdater::RollbackGroup() {
    if (m_inFileGroup) {
        m_file->Rollback();
        m_inFileGroup = false;
        return;
    }
    if (CDatabase* db = m_connection->GetDatabase()) AwaitServer(Services(), [&] { return db->Rollback(); });
}

bool CQDBInfoUpdater::Commit(CDatabase& db) {
    if (AwaitServer(Services(), [&] { return db.CommitTrans(); })) {
        if (m_checkpointer) m_checkpointer->Committed();
        return true;
    }
    // A commit the disk refuses must end the scan as a refused statement does.
    m_connection->ReportDiagnostics("QDBInfoUpdater", __LINE__, db.EndTransDiagnostics(), "InfoUpdater::Committing");
    return false;
}

std::vector<CQDBRowInserter*> CQDBInfoUpdater::Inserters() const {
    return {m_insertCanonical.get(), m_insertPhrase.get(), m_insertUrlInfo.get(), m_insertReference.get(),
            m_insertKeyPhrase.get()};
}

bool CQDBInfoUpdater::FlushInserters() {
    for (CQDBRowInserter* inserter : Inserters())
        if (!inserter->Flush()) m_failed = true;
    return !m_failed;
}

void CQDBInfoUpdater::WriteNewRows(const std::vector<NewUrlRow>& urls,
                                   const std::vector<CQDBIdServer::NewRow>& phrases, bool grouped) {
    if (grouped) {
        for (const NewUrlRow& row : urls) {
            m_insertCanonical->Int(&row.id);
            m_insertCanonical->Text(&row.text);
            m_insertCanonical->Int(&row.scheme);
            m_insertCanonical->Int(&row.dir);
            m_insertCanonical->EndRow();
        }
        for (const CQDBIdServer::NewRow& row : phrases) {
            m_insertPhrase->Int(&row.id);
            m_insertPhrase->Text(&row.text);
            m_insertPhrase->EndRow();
        }
        FlushInserters();
        return;
    }
    for (const NewUrlRow& row : urls)
        m_connection->Execute(kInsertCanonicalRow, "isii", &row.id, row.text.c_str(), &row.scheme, &row.dir);
    for (const CQDBIdServer::NewRow& row : phrases)
        m_connection->Execute(kInsertPhraseRow, "is", &row.id, row.text.c_str());
}

bool CQDBInfoUpdater::IsFirstWriteOfNewId(int32_t urlId) {
    CQDBIdServer* idServer = m_connection->GetBaseServices()->IdServer();
    int32_t base = idServer ? idServer->MapBaseUrlId() : INT32_MAX;
    if (base != m_newIdBase) {
        m_newIdBase = base;
        m_newIdsWritten.clear();
    }
    if (urlId <= base) return false;
    size_t k = static_cast<size_t>(urlId - base);
    if (k >= m_newIdsWritten.size()) m_newIdsWritten.resize(k + 4096);
    if (m_newIdsWritten[k]) return false;
    m_newIdsWritten[k] = true;
    return true;
}

void CQDBInfoUpdater::WriteGroupRows(const std::vector<Item>& group, std::vector<ItemIds>& ids) {
    // Rows wait in the inserters; a page met twice in the group writes what waits before its
    // second delete.
    std::unordered_set<int32_t> waiting;
    for (size_t i = 0; i < group.size() && !m_failed; ++i) {
        const Item& item = group[i];
        bool first = IsFirstWriteOfNewId(item.urlId);
        if (item.refused || item.page.unchanged || !waiting.insert(item.urlId).second) {
            FlushInserters();
            waiting.clear();
            if (item.refused || item.page.unchanged) {
                WriteItem(item, ids[i]);
                continue;
            }
            waiting.insert(item.urlId);
        }
        BeginItem(item, ids[i]);
        // A page whose id this scan made has no rows to replace.
        if (!first) {
            Run("InfoUpdater::DelUrlInfo", kDeleteUrlInfo, "i", &m_urlId);
            Run("InfoUpdater::Delete old references", kDeleteReferences, "i", &m_urlId);
            if (m_writeAnchors) {
                Run("InfoUpdater::Deleting anchor", kDeleteAnchors, "i", &m_urlId);
                DeleteSelfReferences();
            }
            Run("InfoUpdater::Removing existing keywords", kDeleteKeyPhrases, "i", &m_urlId);
        }
        const UrlInfoRow& r = item.info;
        int32_t mime = m_mimeId, author = m_authorId, message = m_messageId;
        CQDBRowInserter& info = *m_insertUrlInfo;
        info.Int(&m_urlId);
        info.Time(r.hasModified ? &r.modified : nullptr);
        info.Time(r.hasVisited ? &r.visited : nullptr);
        info.Int(mime ? &mime : nullptr);
        info.Int(author ? &author : nullptr);
        info.TextView(r.title.empty() ? nullptr : r.title.c_str());
        info.TextView(r.description.empty() ? nullptr : r.description.c_str());
        info.Int(r.hasSize ? &r.size : nullptr);
        info.Bit(r.good);
        info.Bit(r.warning);
        info.Bit(r.bad);
        info.Int(message ? &message : nullptr);
        info.EndRow();
        ForEachReference([&](int32_t toId, const char* fragment, const char* context, int kind) {
            CQDBRowInserter& ref = *m_insertReference;
            // The texts stay in the group's items until its rows are written.
            ref.Int(&m_urlId);
            ref.Int(&toId);
            ref.TextView(fragment);
            ref.Int(&kind);
            ref.Int(nullptr);
            ref.TextView(context);
            ref.EndRow();
        });
        ForEachKeyPhrase([&](int32_t keyId, bool fromScan, bool fromMeta) {
            CQDBRowInserter& key = *m_insertKeyPhrase;
            key.Int(&m_urlId);
            key.Int(&keyId);
            key.Bit(fromScan);
            key.Bit(fromMeta);
            key.EndRow();
        });
        WriteAnchors();
        WriteMetas();
        EndItem(ids[i]);
    }
    FlushInserters();
}

void CQDBInfoUpdater::BeginItem(const Item& item, ItemIds& ids) {
    m_urlId = item.urlId;
    m_page = &item.page;
    m_links = &item.links;
    m_info = &item.info;
    m_writeAnchors = item.storeAnchors;
    m_writeMetaTags = item.storeMetaTags;
    m_mimeId = ids.mime;
    m_authorId = ids.author;
    m_messageId = ids.message;
    m_keyIds.swap(ids.keys);
}

void CQDBInfoUpdater::EndItem(ItemIds& ids) {
    // Back to the item: a group written again after a failure needs them once more.
    m_keyIds.swap(ids.keys);
    m_page = nullptr;
}

void CQDBInfoUpdater::WriteItem(const Item& item, ItemIds& ids) {
    BeginItem(item, ids);
    if (item.refused)
        WriteRefusedUrl();
    else if (item.page.unchanged)
        UpdateLastVisit();
    else
        WritePage();
    EndItem(ids);
}

void CQDBInfoUpdater::WritePage() {
    InsUrlInfo();
    WriteReferences();
    WriteKeyPhrases();
    WriteAnchors();
    WriteMetas();
}

void CQDBInfoUpdater::FetchIds(Item& item, ItemIds& ids) {
    if (item.refused) {
        std::string text = LoadStringId(700).value_or("Bad URL Syntax");
        ids.message = m_connection->GetMessageId(text, static_cast<int>(kRefusedMessageType));
        return;
    }
    const CQDBPageRecord& page = item.page;
    if (page.unchanged) return;
    // What the submitter found; the names the caches did not know are found or added here.
    ids = std::move(item.ids);
    if (ids.mime == 0) ids.mime = m_connection->GetMimeId(item.mimeType);
    if (ids.author == 0) ids.author = m_connection->GetAuthorId(item.author);
    if (ids.message == 0 && !item.message.empty())
        ids.message = m_connection->GetMessageId(item.message, page.statusCode);
    if (item.idsMade) return;
    size_t maxText = static_cast<size_t>(m_connection->GetBaseServices()->MaxText());
    std::vector<int32_t> linkIds(page.links.size(), 0);
    for (size_t i = 0; i < page.links.size(); ++i) {
        const auto& link = page.links[i];
        if (link.id != 0)
            linkIds[i] = link.id;
        else if (link.url.size() <= maxText)
            linkIds[i] = m_connection->GetUrlId(link.url);
    }
    CompactLinks(item, linkIds);
    ids.keys.assign(page.keyPhrases.size(), 0);
    for (size_t i = 0; i < page.keyPhrases.size(); ++i) ids.keys[i] = m_connection->GetKeyId(page.keyPhrases[i].phrase);
    DropRepeatedKeys(ids.keys);
}

SQLRETURN CQDBInfoUpdater::Run(const char* label, Statement s, const char* letters, SqlArgs args) {
    // Inside a group on the document file's own connection, its statements are that
    // connection's: the ODBC connection writes nothing while the group holds the lock.
    SQLRETURN rc = m_inFileGroup ? (m_file->Execute(label, kStatementText[s], letters, args) ? SQL_SUCCESS : SQL_ERROR)
                                 : m_connection->ExecutePreparedArgs(label, m_statements[s], letters, args);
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

void CQDBInfoUpdater::InsertSelfReference(const char*) {
    LogNoSelfReferenceTable();
}

void CQDBInfoUpdater::ExecuteBound(Statement s, int line) {
    SQLRETURN rc;
    do {
        rc = AwaitServer(Services(), [&] { return SQLExecute(m_statements[s]); });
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

CQDBInfoUpdater::UrlInfoRow CQDBInfoUpdater::MakeUrlInfoRow() const {
    UrlInfoRow row = *m_info;
    row.mime = m_mimeId;
    row.author = m_authorId;
    row.message = m_messageId;
    return row;
}

void CQDBInfoUpdater::DropRepeatedKeys(std::vector<int32_t>& keys) {
    // Two phrases cut to one text share an id; the key allows one row, and a refused duplicate
    // would spoil the page's transaction. The first keeps it.
    std::unordered_set<int32_t> seen;
    for (int32_t& id : keys)
        if (id != 0 && !seen.insert(id).second) id = 0;
}

void CQDBInfoUpdater::InsUrlInfo() {
    Run("InfoUpdater::DelUrlInfo", kDeleteUrlInfo, "i", &m_urlId);
    UrlInfoRow r = MakeUrlInfoRow();
    SQLRETURN rc = Run("InfoUpdater::InsUrlInfo", kInsertUrlInfo, "iTTiissiBBBi", &m_urlId,
                       r.hasModified ? &r.modified : nullptr, r.hasVisited ? &r.visited : nullptr,
                       r.mime ? &r.mime : nullptr, r.author ? &r.author : nullptr,
                       r.title.empty() ? nullptr : r.title.c_str(),
                       r.description.empty() ? nullptr : r.description.c_str(), r.hasSize ? &r.size : nullptr,
                       &r.good, &r.warning, &r.bad, r.message ? &r.message : nullptr);
    if (!CQDBConnectoid::IsSuccess(rc)) {
        // The error report has been shown; the values go to the log, never to a box on this thread.
        SystemLog(LOG_ERR,
                  StringPrintf("Inserting a URL with the following values:\nurlID = %d\nmime = %d\nauthor = "
                               "%d\nsize = %d\ngood = %d\nwarning = %d\nbad = %d\nmessage = %d\n",
                               m_urlId, r.mime, r.author, r.size, r.good, r.warning, r.bad, r.message));
    }
}

void CQDBInfoUpdater::ForEachReference(
    const std::function<void(int32_t toId, const char* fragment, const char* context, int kind)>& visit) {
    const LinkRows& links = *m_links;
    for (uint32_t k : links.order) {
        // Once the scan is aborted every further insert fails the same way, each after its retries.
        if (m_connection->GetBaseServices()->IsAborted()) break;
        const LinkRows::Row& row = links.rows[k];
        const char* fragment = row.hasFragment ? links.texts.c_str() + row.fragment : nullptr;
        // A link to the page itself makes no reference row.
        if (row.id == m_urlId) {
            if (m_writeAnchors && fragment) InsertSelfReference(fragment);
            continue;
        }
        visit(row.id, fragment, row.hasText ? links.texts.c_str() + row.text : nullptr, row.kind);
    }
}

void CQDBInfoUpdater::ForEachKeyPhrase(
    const std::function<void(int32_t keyId, bool fromScan, bool fromMeta)>& visit) {
    for (size_t i = 0; i < m_page->keyPhrases.size(); ++i) {
        int32_t keyId = m_keyIds[i];
        if (keyId == 0) continue;
        visit(keyId, m_page->keyPhrases[i].fromScan, m_page->keyPhrases[i].fromMeta);
    }
}

void CQDBInfoUpdater::WriteReferences() {
    Run("InfoUpdater::Delete old references", kDeleteReferences, "i", &m_urlId);
    if (m_writeAnchors) {
        Run("InfoUpdater::Deleting anchor", kDeleteAnchors, "i", &m_urlId);
        DeleteSelfReferences();
    }
    ForEachReference([&](int32_t to, const char* fragment, const char* context, int kind) {
        int32_t toId = to;
        SqlParamStore store;
        m_connection->Bind(m_statements[kInsertReference], store, "iisiis", &m_urlId, &toId, fragment, &kind,
                           nullptr, context);
        SQLRETURN rc = SQL_ERROR;
        // A busy file or a deadlock can refuse one insert; such a failure is tried twice more,
        // any other (a lost connection, a refused row) is reported at once.
        for (int attempt = 0; attempt < kReferenceAttempts; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(500));
            do {
                rc = AwaitServer(Services(), [&] { return SQLExecute(m_statements[kInsertReference]); });
            } while (rc == SQL_STILL_EXECUTING);
            if (CQDBConnectoid::IsSuccess(rc) ||
                !IsTransientFailure(ReadDiagnostics(SQL_HANDLE_STMT, m_statements[kInsertReference])))
                break;
        }
        if (!CQDBConnectoid::IsSuccess(rc)) m_failed = true;
        m_connection->ReportError("QDBInfoUpdater", 498, m_statements[kInsertReference], rc,
                                  "InfoUpdater::Inserting other references");
        SQLFreeStmt(m_statements[kInsertReference], SQL_RESET_PARAMS);
    });
}

void CQDBInfoUpdater::WriteKeyPhrases() {
    Run("InfoUpater::Removing existing keywords", kDeleteKeyPhrases, "i", &m_urlId);
    if (m_page->keyPhrases.empty()) return;
    int32_t keyId = 0;
    unsigned char fromScan = 0, fromMeta = 0;
    SqlParamStore store;
    m_connection->Bind(m_statements[kInsertKeyPhrase], store, "iiBB", &m_urlId, &keyId, &fromScan, &fromMeta);
    ForEachKeyPhrase([&](int32_t id, bool scan, bool meta) {
        keyId = id;
        fromScan = scan;
        fromMeta = meta;
        ExecuteBound(kInsertKeyPhrase, 541);
    });
    SQLFreeStmt(m_statements[kInsertKeyPhrase], SQL_RESET_PARAMS);
}

void CQDBInfoUpdater::WriteAnchors() {
    if (!m_writeAnchors) return;
    Run("InfoUpdater::removing old anchors", kDeleteAnchors, "i", &m_urlId);
    for (const auto& anchor : m_page->anchors) {
        std::string name = Cut(anchor);
        Run("InfoUpdater::Inserting anchor", kInsertAnchor, "is", &m_urlId, name.c_str());
    }
}

void CQDBInfoUpdater::WriteMetas() {
    if (!m_writeMetaTags) return;
    Run("InfoUpdater::Removing old metas", kDeleteMeta, "i", &m_urlId);
    for (const auto& meta : m_page->metas) {
        std::string name = Cut(meta.name), content = Cut(meta.content);
        Run("InfoUpdater::Inserting meta", kInsertMeta, "iss", &m_urlId, name.c_str(), content.c_str());
    }
}

void CQDBInfoUpdater::WriteRefusedUrl() {
    int32_t messageId = m_messageId;
    SQL_TIMESTAMP_STRUCT now{};
    bool hasNow = TimeToTimestamp(CurrentTime(), now);
    unsigned char zero = 0, one = 1;
    Run("InfoUpdater::Inserting a refused URL", kInsertRefusedUrl, "iTBBBiBB", &m_urlId, hasNow ? &now : nullptr,
        &zero, &zero, &one, &messageId, &zero, &zero);
}

}  // namespace pernoly
