/*
 * Finds or makes the ids of URLs and key phrases in the site database. At first a caller's text
 * goes through AskId as a request, which DoWork answers by looking the row up and inserting it if
 * there is none. Once UseMaps has loaded both tables, MapId answers on the caller's own thread and
 * queues new rows, which TakeNewRows hands over for writing. After CloseNewRows, texts the maps
 * don't know go back to the request path. URL rows also name a directory, whose chain of parent
 * rows is made here too.
 */
#include "Database/QDBIdServer.h"

#include <syslog.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "Database/QDBFileWriter.h"
#include "Database/QDBInfoUpdater.h"
#include "platform/MessageBox.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Unicode.h"

namespace pernoly {

namespace {

// DoInit prepares these by position, so their order must be that of the constants that index
// m_statements (kInsertUrl, kSelectUrlId and so on).
const char* const kStatementText[] = {
    "INSERT INTO ZOL_URL_CANONICAL_203 (zol_Id, zol_Canonical, zol_SchemeId,zol_dirID) VALUES (?,?,?,?)",
    "SELECT zol_Id FROM ZOL_URL_CANONICAL_203 WHERE zol_Canonical = ?",
    "SELECT zol_Canonical FROM ZOL_URL_CANONICAL_203 WHERE zol_Id = ?",
    "INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase, ZOL_Keyphrase_flag) VALUES (?,?,0)",
    "SELECT ZOL_Id FROM ZOL_KEYPHRASE_203 WHERE ZOL_Phrase = ?",
    "SELECT ZOL_Phrase FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?",
};

// Frontier URLs carry no credentials; a "user:pass@" here would be stored for good.
[[maybe_unused]] bool HasUserPart(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start).find('@') !=
           std::string::npos;
}

}  // namespace

UrlParts SplitUrl(const std::string& url) {
    UrlParts parts;
    size_t colon = url.find(':');
    size_t firstSep = url.find_first_of("/?#");
    // A colon after the first separator belongs to a path or query, as in "a/b:c", so there is no
    // scheme and all parts stay empty.
    if (colon == std::string::npos || (firstSep != std::string::npos && firstSep < colon)) return parts;
    parts.scheme = AsciiLower(url.substr(0, colon));
    std::string rest = url.substr(colon + 1);
    size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos) rest.erase(cut);
    if (rest.compare(0, 2, "//") != 0) return parts;  // mailto:, javascript: have no host
    rest.erase(0, 2);
    size_t slash = rest.find('/');
    std::string authority = slash == std::string::npos ? rest : rest.substr(0, slash);
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    size_t port = authority.rfind(':');
    if (port != std::string::npos && authority.find(']') == std::string::npos) authority.erase(port);
    parts.host = authority;
    parts.path = slash == std::string::npos ? std::string() : rest.substr(slash);
    return parts;
}

CQDBDirectoryServer::CQDBDirectoryServer(CQDBConnectoid* connection)
    : m_connection(connection),
      m_selectDirectory(std::make_unique<CSqlStatement>(connection)),
      m_insertDirectory(std::make_unique<CSqlStatement>(connection)) {}

// Walks down from the root, and each level's id becomes the parent of the next. "/a//b/" gives "/"
// at depth 0, "/a/" at depth 1 and "/a/b/" at depth 2, the empty piece being skipped. A level that
// gets no id ends the walk with 0, so no row is made under a missing parent.
int32_t CQDBDirectoryServer::GetDirectoryId(const std::string& folder, const std::string& host) {
    if (folder.size() > static_cast<size_t>(m_connection->GetBaseServices()->MaxText())) return 0;
    int32_t domainId = m_connection->GetDomainId(host);
    int32_t result = FindOrAddDirectory(domainId, "/", 0, 0);
    std::string current = "/";
    int depth = 0;
    size_t pos = 0;
    while (result != 0 && pos < folder.size()) {
        size_t next = folder.find('/', pos);
        std::string piece = folder.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        pos = next == std::string::npos ? folder.size() : next + 1;
        if (piece.empty()) continue;
        current += piece + "/";
        result = FindOrAddDirectory(domainId, current, ++depth, result);
    }
    return result;
}

// The file name is cut off: "/a/b.html" is filed under "/a/", while "/a/" stays as it is. A URL
// without host or path has directory 0.
int32_t CQDBDirectoryServer::GetUrlDirectoryId(const UrlParts& parts) {
    if (parts.host.empty() || parts.path.empty()) return 0;
    std::string folder = parts.path;
    size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash + 1 != folder.size()) folder.erase(slash + 1);
    return GetDirectoryId(folder, parts.host);
}

int32_t CQDBDirectoryServer::FindOrAddDirectory(int32_t domainId, const std::string& name, int depth,
                                                int32_t parentId) {
    CQDBBaseServices* services = m_connection->GetBaseServices();
    // Both ids take eight hex digits, so they cannot run into each other or into the name: domain
    // 10, parent 3 and "/a/" give "0000000A00000003/a/". The cast to 32 bits keeps a negative id
    // at eight digits too.
    std::string key =
        StringPrintf("%08lX%08lX%s", static_cast<unsigned long>(static_cast<uint32_t>(domainId)),
                     static_cast<unsigned long>(static_cast<uint32_t>(parentId)), name.c_str());
    if (int32_t id = services->DirectoryId().Lookup(key)) return id;
    static const std::string kSelect =
        "SELECT DirId FROM ZOL_DIRECTORY WHERE DirName = ? AND DomainId = ? AND ParentID = ?";
    static const std::string kInsert =
        "INSERT INTO ZOL_DIRECTORY (DirID, DirName, DomainId, ParentID, Depth) VALUES (?,?,?,?,?)";
    int32_t id = 0;
    // With a file writer present, the look-up and the insert both go through its connection, so
    // they see the rows of its open transaction.
    if (CQDBFileWriter* file = m_connection->FileWriter()) {
        bool found = false;
        auto select = PackSqlArgs(name.c_str(), &domainId, &parentId);
        // A failed query is not the same as no row: it must not lead to an insert, and nothing is
        // cached, so a later call asks again.
        if (!file->QueryInt(kSelect.c_str(), kSelect, "sii", SqlArgs{select.data(), select.size()}, id, found))
            return 0;
        if (!found) {
            id = services->NextId(kMarkDirectory);
            auto insert = PackSqlArgs(&id, name.c_str(), &domainId, &parentId, &depth);
            file->Execute(kInsert.c_str(), kInsert, "isiii", SqlArgs{insert.data(), insert.size()});
        }
    } else {
        m_selectDirectory->Prepare(kSelect.c_str());
        m_selectDirectory->Bind("sii", name.c_str(), &domainId, &parentId);
        m_selectDirectory->OpenSet();
        if (m_selectDirectory->IsEOF()) {
            id = services->NextId(kMarkDirectory);
            m_insertDirectory->Prepare(kInsert.c_str());
            m_insertDirectory->Bind("isiii", &id, name.c_str(), &domainId, &parentId, &depth);
            m_insertDirectory->Execute();
        } else {
            m_selectDirectory->GetInt(1, id);
            m_selectDirectory->CloseCursor();
        }
    }
    if (id != 0) services->DirectoryId().Insert(key, id);
    return id;
}

CQDBIdServer::CQDBIdServer(CQDBBaseServices* services)
    : m_connection(std::make_unique<CQDBConnectoid>(services)) {}

CQDBIdServer::~CQDBIdServer() {
    // Stopped here, while the connection, statements and maps that the work uses still exist.
    Stop(true);
}

// Prepares each statement once for the whole run; the requests then only bind and execute. The
// first step that fails ends the start with false.
bool CQDBIdServer::DoInit() {
    m_connection->Init();
    if (!m_connection->Attach()) return false;
    m_directoryServer = std::make_unique<CQDBDirectoryServer>(m_connection.get());
    for (int i = 0; i < kCount; ++i) {
        if (!m_connection->AllocStmt(m_statements[i])) return false;
        SQLRETURN rc;
        // An asynchronous ODBC call is repeated with the same arguments until it answers something
        // other than SQL_STILL_EXECUTING.
        do {
            rc = AwaitServer(m_connection->GetBaseServices(), [&] {
                return SQLPrepare(m_statements[i],
                                  reinterpret_cast<SQLCHAR*>(const_cast<char*>(kStatementText[i])), SQL_NTS);
            });
        } while (rc == SQL_STILL_EXECUTING);
        QDB_REPORT(*m_connection, m_statements[i], rc, kStatementText[i]);
        if (!CQDBConnectoid::IsSuccess(rc)) return false;
    }
    return true;
}

void CQDBIdServer::DoExit() {
    // The maps serve one run of the server: other connections may change the tables after it.
    m_mapsInUse = false;
    m_urlMap.Clear();
    m_phraseMap.Clear();
    // The statement handles and the directory server's statements go before the connection they
    // belong to is detached.
    for (auto& h : m_statements) {
        m_connection->FreeStmt(h);
        h = SQL_NULL_HSTMT;
    }
    m_directoryServer.reset();
    m_connection->Detach();
}

bool CQDBIdServer::TooLong(const std::string& text) const {
    // A text longer than the column cannot be stored on every engine alike: no id, the same everywhere.
    if (text.size() <= static_cast<size_t>(m_connection->GetBaseServices()->MaxText())) return false;
    SystemLog(LOG_WARNING, "Too long for the site database: " + Utf8Cut(text, 80) + "...");
    return true;
}

// Takes its input from the members AskId and AskText set and leaves the answer in m_resultId or
// m_resultText. Both are emptied first, so a failed request cannot return the answer of the one
// before.
void CQDBIdServer::DoWork(uint32_t request) {
    m_resultId = 0;
    m_resultText.clear();
    if (request == kLoadMaps) {
        DoLoadMaps();
        return;
    }
    if ((request == kGetUrlId || request == kGetKeyId) && TooLong(*m_requestText)) {
        SetRequestFailed();
        return;
    }
    switch (request) {
        case kGetUrlId:
            DoGetUrlId();
            break;
        case kGetKeyId:
            DoGetKeyId();
            break;
        default:
            break;  // requests 1 and 3 answer an empty text
    }
    if ((request == kGetUrlId || request == kGetKeyId) && m_resultId == 0) SetRequestFailed();
}

// Tells three outcomes apart: true with an id, true with 0 when no row matches, and false when the
// statement failed. Callers insert only after the second. With report off, failures stay silent.
bool CQDBIdServer::SelectId(SQLHSTMT hstmt, const std::string& text, int32_t& id, bool report) {
    id = 0;
    SQLLEN ind = SQL_NTS;
    // An empty text is bound with size 1, since a column size of 0 may be refused for a character
    // parameter.
    SQLULEN size = std::max<SQLULEN>(text.size(), 1);
    // The driver gets addresses only and reads them at SQLExecute, so text and ind must live until
    // then.
    SQLRETURN rc =
        SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, size, 0,
                         const_cast<char*>(text.c_str()), static_cast<SQLLEN>(text.size() + 1), &ind);
    CQDBBaseServices* services = m_connection->GetBaseServices();
    if (CQDBConnectoid::IsSuccess(rc)) rc = AwaitServer(services, [&] { return SQLExecute(hstmt); });
    if (report) QDB_REPORT(*m_connection, hstmt, rc, text.c_str());
    bool ok = CQDBConnectoid::IsSuccess(rc);
    if (ok) {
        rc = AwaitServer(services, [&] { return SQLFetch(hstmt); });
        if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            SQLSMALLINT type = 0;
            SQLDescribeCol(hstmt, 1, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr);
            SQLLEN vi = 0;
            // Where the engine describes the id column as a floating type, it is read as a double
            // and cut to a whole number: 42.0 gives 42.
            if (type == SQL_FLOAT || type == SQL_REAL || type == SQL_DOUBLE) {
                double d = 0;
                rc = SQLGetData(hstmt, 1, SQL_C_DOUBLE, &d, 0, &vi);
                if (CQDBConnectoid::IsDataValid(rc, vi)) id = static_cast<int32_t>(std::trunc(d));
            } else {
                SQLINTEGER v = 0;
                rc = SQLGetData(hstmt, 1, SQL_C_SLONG, &v, 0, &vi);
                if (CQDBConnectoid::IsDataValid(rc, vi)) id = v;
            }
            if (report && rc == SQL_ERROR) QDB_REPORT(*m_connection, hstmt, rc, "DoGetUrlId");
            ok = CQDBConnectoid::IsSuccess(rc);
        } else {
            // No row is a good answer, with id still 0.
            ok = rc == SQL_NO_DATA;
            if (report && !ok) QDB_REPORT(*m_connection, hstmt, rc, "DoGetUrlId");
        }
    }
    // The handle is used again for the next text: an open cursor would make the next SQLExecute
    // fail, and the bound addresses of text and ind are invalid once this method returns.
    SQLFreeStmt(hstmt, SQL_CLOSE);
    SQLFreeStmt(hstmt, SQL_UNBIND);
    SQLFreeStmt(hstmt, SQL_RESET_PARAMS);
    return ok;
}

void CQDBIdServer::DoGetUrlId() {
    // The text is compared with '=', so it is neither escaped nor changed.
    const std::string& text = *m_requestText;
    assert(!HasUserPart(text));
    int32_t id = 0;
    if (!SelectId(m_statements[kSelectUrlId], text, id, true)) return;
    if (id != 0) {
        m_resultId = id;
        return;
    }
    std::lock_guard<std::mutex> write(m_writeMutex);
    CQDBBaseServices* services = m_connection->GetBaseServices();
    // The id is drawn before the insert; if that fails, the number is not used for this URL unless
    // the table turns out to hold it.
    id = services->NextId(kMarkUrl);
    UrlParts parts = SplitUrl(text);
    // The scheme and directory ids come first because the new row stores both. A URL without a
    // host still gets its row, with directory 0.
    int32_t schemeId = m_connection->GetSchemeId(parts.scheme);
    int32_t dirId = m_directoryServer->GetUrlDirectoryId(parts);
    SQLHSTMT insert = m_statements[kInsertUrl];
    // For the text, SQL_NTS makes the driver read up to the NUL; for the integers the value only
    // has to differ from SQL_NULL_DATA.
    SQLLEN ind[4] = {0, SQL_NTS, 0, 0};
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &ind[0]);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, std::max<SQLULEN>(text.size(), 1), 0,
                     const_cast<char*>(text.c_str()), static_cast<SQLLEN>(text.size() + 1), &ind[1]);
    SQLBindParameter(insert, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &schemeId, 0, &ind[2]);
    SQLBindParameter(insert, 4, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &dirId, 0, &ind[3]);
    SQLRETURN rc = AwaitServer(services, [&] { return SQLExecute(insert); });
    QDB_REPORT(*m_connection, insert, rc, nullptr);
    SQLFreeStmt(insert, SQL_RESET_PARAMS);
    if (CQDBConnectoid::IsSuccess(rc)) {
        m_resultId = id;
        return;
    }
    // Another connection may have stored it meanwhile; an id without a row is never handed out.
    if (SelectId(m_statements[kSelectUrlId], text, id, false)) m_resultId = id;
}

// Tries the exact spelling first, then the folded one, and inserts only when neither is found. The
// phrase is stored as the caller spelled it.
void CQDBIdServer::DoGetKeyId() {
    const std::string& phrase = *m_requestText;
    int32_t id = 0;
    // After a failed look-up nothing is inserted, since the phrase may well be in the table.
    if (!SelectId(m_statements[kSelectKeyId], phrase, id, false)) return;
    // A spelling in other letters' case is the same phrase, which the engine may not see.
    if (id == 0) id = m_connection->FindFoldedKeyPhrase(phrase);
    if (id != 0) {
        m_resultId = id;
        return;
    }
    std::lock_guard<std::mutex> write(m_writeMutex);
    id = m_connection->GetBaseServices()->NextId(kMarkKeyPhrase);
    SQLHSTMT insert = m_statements[kInsertKey];
    SQLLEN ind[2] = {0, SQL_NTS};
    SQLBindParameter(insert, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, &ind[0]);
    SQLBindParameter(insert, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, std::max<SQLULEN>(phrase.size(), 1), 0,
                     const_cast<char*>(phrase.c_str()), static_cast<SQLLEN>(phrase.size() + 1), &ind[1]);
    SQLRETURN rc = AwaitServer(m_connection->GetBaseServices(), [&] { return SQLExecute(insert); });
    SQLFreeStmt(insert, SQL_RESET_PARAMS);
    if (CQDBConnectoid::IsSuccess(rc)) {
        m_resultId = id;
        return;
    }
    // The insert may have failed because another connection stored the phrase first. Only an id
    // read from the table is answered; the drawn one is dropped.
    if (SelectId(m_statements[kSelectKeyId], phrase, id, false)) m_resultId = id;
}

int32_t CQDBIdServer::AskId(uint32_t request, const std::string& text) {
    // Held from setting the text until the answer is read: otherwise another thread's request
    // could replace m_requestText or m_resultId in between. The pointer is to the caller's string,
    // so it is cleared before returning.
    std::lock_guard<CQDBIdServer> lock(*this);
    m_requestText = &text;
    int32_t id = Request(request) ? m_resultId : 0;
    m_requestText = nullptr;
    return id;
}

std::string CQDBIdServer::AskText(uint32_t request, int32_t id) {
    // The returned text is copied while the lock is still held.
    std::lock_guard<CQDBIdServer> lock(*this);
    m_requestId = id;
    return Request(request) ? m_resultText : std::string();
}

// Switches the server to the maps, once per run. Threads calling together wait on m_mapLoadLock,
// so one loads and the others find the flag set. After false, ids still come through requests.
bool CQDBIdServer::UseMaps() {
    std::lock_guard<std::mutex> load(m_mapLoadLock);
    if (m_mapsInUse) return true;
    // New rows wait for the info updater's groups: without it they would never be written.
    CQDBInfoUpdater* updater = m_connection->GetBaseServices()->InfoUpdater();
    if (!updater || !updater->IsRunning()) return false;
    std::lock_guard<CQDBIdServer> lock(*this);
    return Request(kLoadMaps) && m_mapsInUse;
}

// Adds to the map without emptying it first. maxId is the greatest id among the rows read,
// including those whose text was already in the map: with rows 5 "News" and 9 "news" folded,
// "news" answers 5 but maxId is 9.
bool CQDBIdServer::LoadMap(const char* sql, CQDBIdMap& map, int32_t& maxId, bool fold) {
    maxId = 0;
    SQLRETURN rc = SQL_SUCCESS;
    auto set = m_connection->SelectQuiet(rc, sql);
    if (!CQDBConnectoid::IsSuccess(rc)) {
        QDB_REPORT(*m_connection, SQL_NULL_HSTMT, rc, sql);
        return false;
    }
    for (; !set->IsEOF(); set->MoveNext()) {
        int32_t id = 0;
        std::string text;
        // A row whose id or text cannot be read is left out, and the load goes on.
        if (!set->GetInt(1, id) || !set->GetString(2, text)) continue;
        // Of rows that differ by case only (stored before phrases were folded), the first
        // takes the phrase's new links.
        map.Add(fold ? FoldCase(text) : text, id);
        maxId = std::max(maxId, id);
    }
    return true;
}

// Loads both maps or neither: if one query fails, both are emptied and the request fails. The
// phrases are read in id order, so the lowest id wins among spellings that fold alike.
void CQDBIdServer::DoLoadMaps() {
    m_urlMap.Clear();
    m_phraseMap.Clear();
    int32_t maxUrl = 0, maxPhrase = 0;
    if (!LoadMap("SELECT ZOL_Id, ZOL_Canonical FROM ZOL_URL_CANONICAL_203", m_urlMap, maxUrl, false) ||
        !LoadMap("SELECT ZOL_Id, ZOL_Phrase FROM ZOL_KEYPHRASE_203 ORDER BY ZOL_Id", m_phraseMap, maxPhrase, true)) {
        m_urlMap.Clear();
        m_phraseMap.Clear();
        SetRequestFailed();
        return;
    }
    // A row stored behind the marks' back must not get its id handed out again.
    CQDBBaseServices* services = m_connection->GetBaseServices();
    services->RaiseMark(kMarkUrl, maxUrl);
    services->RaiseMark(kMarkKeyPhrase, maxPhrase);
    // Read after the marks were raised and before MapId draws ids for this run;
    // TakeMajoritySpellings passes the phrase base on to Winners.
    m_mapBaseUrlId = services->Mark(kMarkUrl);
    m_mapBasePhraseId = services->Mark(kMarkKeyPhrase);
    m_spellings.Clear();
    {
        std::lock_guard<std::mutex> lock(m_newRowsLock);
        m_newRowsOpen = true;
    }
    // Set last: GetUrlId and GetKeyId test this flag without a lock, and from then on they use the
    // maps, the spellings and the new-row lists.
    m_mapsInUse = true;
}

// key is what the map compares and text is what the row stores: for the phrase "News" they are
// "news" and "News". spellings is null for URLs. Known texts return from the first Find; the rest
// goes through FindOrAdd, which looks again under the stripe's lock.
int32_t CQDBIdServer::MapId(CQDBIdMap& map, HighWaterMark mark, std::vector<NewRow>& pending,
                            uint32_t request, const std::string& key, const std::string& text,
                            CQDBSpellings* spellings) {
    if (int32_t id = map.Find(key)) {
        if (spellings) spellings->Count(id, text);
        return id;
    }
    // Checked only for texts not in the map, before an id is drawn for a row that could not be
    // stored.
    if (TooLong(text)) return 0;
    bool created = false, closed = false;
    int32_t id = map.FindOrAdd(
        key,
        [&]() -> int32_t {
            // Taken while the stripe is locked, so code holding m_newRowsLock must not call into
            // the maps, or two threads could wait for each other. Testing the flag and queueing
            // the row under one lock means no row is queued after CloseNewRows returns.
            std::lock_guard<std::mutex> lock(m_newRowsLock);
            if (!m_newRowsOpen) {
                closed = true;
                return 0;
            }
            int32_t next = m_connection->GetBaseServices()->NextId(mark);
            pending.push_back({next, text});
            // Counted before any other thread can find the id, so the spelling met first is
            // the row's.
            if (spellings) spellings->Count(next, text);
            return next;
        },
        created);
    if (!closed) {
        // Another thread added the text between Find and FindOrAdd. A created id was already
        // counted in the callback, and counting it here would make one occurrence two.
        if (id != 0 && !created && spellings) spellings->Count(id, text);
        return id;
    }
    // The info updater has ended: the row is written on this server's thread, as outside a scan.
    id = AskId(request, text);
    // Two threads may get here with the same text: their requests run one after the other, the
    // second finds the row of the first, and Add keeps the entry already there.
    if (id != 0) {
        map.Add(key, id);
        if (spellings) spellings->Count(id, text);
    }
    return id;
}

// Hands over both lists as they stand at one moment. The caller must write the rows, because their
// ids have already been given out and the lists no longer hold them. Whatever the two vectors held
// before is discarded.
bool CQDBIdServer::TakeNewRows(std::vector<NewRow>& urls, std::vector<NewRow>& phrases) {
    std::lock_guard<std::mutex> lock(m_newRowsLock);
    urls.swap(m_newUrls);
    phrases.swap(m_newPhrases);
    m_newUrls.clear();
    m_newPhrases.clear();
    return !urls.empty() || !phrases.empty();
}

std::vector<std::pair<int32_t, std::string>> CQDBIdServer::TakeMajoritySpellings() {
    // The winners are worked out before the counts are cleared, so the next call starts from
    // nothing.
    auto winners = m_spellings.Winners(m_mapBasePhraseId.load());
    m_spellings.Clear();
    return winners;
}

// Known texts are still answered from the maps afterwards. Rows queued before the close stay in
// the lists, so one more TakeNewRows is needed after it to get the last of them.
void CQDBIdServer::CloseNewRows() {
    std::lock_guard<std::mutex> lock(m_newRowsLock);
    m_newRowsOpen = false;
}

int32_t CQDBIdServer::GetUrlId(const std::string& url) {
    if (m_mapsInUse) {
        assert(!HasUserPart(url));
        // The URL is its own key, since the map ignores ASCII case by itself.
        return MapId(m_urlMap, kMarkUrl, m_newUrls, kGetUrlId, url, url, nullptr);
    }
    return AskId(kGetUrlId, url);
}
std::string CQDBIdServer::GetCanonical(int32_t id) {
    return AskText(kGetCanonical, id);
}
// The phrase is folded for the key because the map itself ignores case in ASCII letters only.
int32_t CQDBIdServer::GetKeyId(const std::string& phrase) {
    if (!m_mapsInUse) return AskId(kGetKeyId, phrase);
    // Each call is one page's occurrence of the phrase.
    return MapId(m_phraseMap, kMarkKeyPhrase, m_newPhrases, kGetKeyId, FoldCase(phrase), phrase, &m_spellings);
}
std::string CQDBIdServer::GetPhrase(int32_t id) {
    return AskText(kGetPhrase, id);
}

}  // namespace pernoly
