// The state shared by every connection of one site database: connect string, dialect and type
// names, maximum text length, the twelve name and id caches, the id high-water marks, the abort
// flag and routine, and the database's two server threads.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Database/QCache.h"
#include "Database/ServerSockets.h"

namespace pernoly {

class CQDBConnectoid;
class CQDBSpecific;
class CQDBIdServer;
class CSingleServer;
class CQDBInfoUpdater;

// One type macro of the schema and of scripts, filled per data source when a database opens.
struct TypeMacroEntry {
    const char* macro;
    int16_t candidates[4];
    int16_t code = 0;
    std::string ddl;   // written into CREATE TABLE and scripts
    std::string bare;  // the name as the driver lists it
};

enum TypeMacro : int { kTypeBit = 0, kTypeInt = 1, kTypeText = 2, kTypeTime = 3 };

// The tables whose ids the program allocates itself.
enum HighWaterMark : int {
    kMarkUrl = 0,
    kMarkScheme,
    kMarkAuthor,
    kMarkKeyPhrase,
    kMarkMime,
    kMarkMessage,
    kMarkDomain,
    kMarkDirectory,
    kMarkCount
};

enum DialectSyntax : int { kSyntaxAccess = 0, kSyntaxOracle = 1, kSyntaxOther = 2 };

enum DialectFlag : uint32_t {
    kFlagNotNull = 0x20,
    kFlagCheckColumns = 0x40,
    kFlagDropIndex = 0x80,
    kFlagTruncateTable = 0x100,
    kFlagSkipCheck = 0x200,
    kFlagNoNullKeyword = 0x400,
};

// "12 , varchar(255) COLLATE NOCASE " as (12, "varchar(255) COLLATE NOCASE"); false without a
// comma or with an empty value.
bool ParseTypeOverride(const std::string& value, int16_t& code, std::string& ddl);
// Numeric comparison of dotted versions ("9.6" < "15.0.20"); -1, 0 or 1.
int CompareVersions(const std::string& a, const std::string& b);
// True when every component of prefix equals the leading components of version ("15" of "15.0.20").
bool IsVersionPrefix(const std::string& prefix, const std::string& version);

class CQDBBaseServices {
public:
    using WaitList = std::list<std::chrono::steady_clock::time_point>;

    using AbortRoutine = void (*)(void*);

    CQDBBaseServices();
    virtual ~CQDBBaseServices();
    CQDBBaseServices(const CQDBBaseServices&) = delete;
    CQDBBaseServices& operator=(const CQDBBaseServices&) = delete;

    void AddRef();
    void Release();

    virtual bool HasFlag(uint32_t mask) const;
    virtual const char* PickBySyntax(const char* access, const char* oracle, const char* other) const;
    virtual bool IsNotNullStrict() const;
    virtual bool ReadTypeOverride(const char* macro, int16_t& code, std::string& ddl) const;

    std::string GetSyntaxName() const;
    // The fixed dialect of the document file.
    void SetDialect(CQDBConnectoid& connection, uint32_t flags, int syntax);
    // The dialect of an ODBC data source from database.ini (shipped file plus the user's overlay).
    bool ReadDialect(CQDBConnectoid& connection);
    // The dialect steps after the data source's name and version are known.
    bool SelectDialect(CQDBConnectoid& connection, const std::string& dbmsName,
                       const std::string& dbmsVersion);
    // Statements of the dialect's "Prepare" key (run before the schema check), ';'-separated.
    std::string PrepareStatements() const;

    void SetAbortCallback(AbortRoutine routine, void* data);
    // A scan has installed its routine: the database serves a scan that an abort ends.
    bool HasAbortCallback() const;
    // Sets the flag; runs the routine, or throws CUserException when none is installed.
    void Abort();
    bool IsAborted() const { return m_aborted.load(); }
    // A new scan starts with failures reported again.
    void ClearAbort() {
        m_aborted.store(false);
        m_connectionLost.store(false);
        m_scanUnended.store(false);
    }
    // The scan ended through its abort: its rows are left as a killed scan's are, below id
    // marks that were never moved, so no id mark of this database is saved until a new scan
    // starts or the database is opened again.
    void SetScanUnended() { m_scanUnended.store(true); }
    bool IsScanUnended() const { return m_scanUnended.load(); }
    // A connection of this database was found gone (the abort that follows says so).
    void SetConnectionLost() { m_connectionLost.store(true); }
    bool IsConnectionLost() const { return m_connectionLost.load(); }

    // The server end of the connections of a database server (learnt when it opens): what
    // CutUnansweredServer shuts down.
    void SetServerPeer(const CSocketPeer& peer);
    // How long the oldest driver call now waiting for the database has waited (CServerCall);
    // zero when none waits.
    std::chrono::milliseconds LongestWait() const;
    // When a call has waited for the server's answer at least `grace`, every connection to the
    // server is shut down, so that each waiting call returns as on a lost connection, and the
    // connection counts as lost; true when it did. A server whose calls each return within
    // `grace` keeps its connections; a document file has none to cut.
    bool CutUnansweredServer(std::chrono::milliseconds grace);
    void FlushCaches();
    void DumpCacheStatistics(std::ostream& out);

    // Connect string, limits and data-source facts.
    std::string ConnectString() const;
    void SetConnectString(const std::string& s);
    int MaxText() const { return m_maxText.load(); }
    void SetMaxText(int n) { m_maxText.store(n); }
    const std::string& SearchEscape() const { return m_searchEscape; }
    void SetSearchEscape(const std::string& s) { m_searchEscape = s; }
    const std::string& DbmsName() const { return m_dbmsName; }
    // The engine is SQLite (a document file, or an SQLite file named as a data source).
    bool IsSqliteEngine() const { return m_dbmsName.rfind("SQLite", 0) == 0; }
    const std::string& DbmsVersion() const { return m_dbmsVersion; }
    int Syntax() const { return m_syntax; }
    uint32_t Flags() const { return m_flags; }
    int16_t Nullable() const { return m_nullable; }
    const std::string& IniSection() const { return m_iniSection; }
    const std::string& IniPath() const { return m_iniPath; }
    CQDBSpecific* Specific() const { return m_specific.get(); }
    // The thread that opened the database and answers its message boxes (the GUI thread).
    void SetOwnerThread(std::thread::id id) { m_ownerThread = id; }
    std::thread::id OwnerThread() const { return m_ownerThread; }
    // Resets what must not carry over from an earlier opening of the same object.
    void ResetForOpen();
    // The folder a document file was opened in, held open: a connection opened later by the
    // document's path would reach another folder once that path names another one (the folder
    // swapped for a link). Empty path: none (a data source).
    void SetDocumentFolder(const std::string& path);
    // True, and said once, when the path no longer names the folder the document was opened in;
    // nothing is then opened by that path.
    bool DocumentFolderReplaced() const;
    // The descriptor of that folder (-1 when none), where names are taken wherever it now lies.
    int DocumentFolderFd() const { return m_documentFolderFd; }
    // The document file as it was opened, held by a descriptor of its own (of the file fd is
    // open on; -1 or an empty path: none): another program may cut it, write over its header or
    // put another file at its path while this run writes it.
    void SetDocumentFile(const std::string& path, int fd);
    // True, and said once, when the path no longer names the file opened or that file was cut
    // short or its header overwritten: nothing more is then written into it, nor is anything
    // opened by its path.
    bool DocumentFileChanged() const;
    // Whether the path still names the file opened (true when none is held).
    bool DocumentFileAtPath() const;
    // Whether what lies at the document's path may hold another program's data, which nothing
    // of this run may replace: another file or none, or the file opened once it was changed and
    // is not empty (written over in place is not told from cut short).
    bool OthersAtDocumentPath() const;
    // Runs `close`, the closing of connections to the document, so that none folds the run's
    // log beside the path into another program's file there: a reader of the program's own
    // holds that file meanwhile, so none of them is its last connection, and it goes without
    // folding in.
    void CloseSparingOthersFile(const std::function<void()>& close) const;
    // Once another's file lies at the document's path: removes the engine's log and shared index
    // beside that path where they are the ones this run used, which would be folded into that
    // file when it is next opened.
    void RemoveOwnLogsOfChangedDocument();
    // Either of the two: no connection is opened by the document's path then.
    bool DocumentReplaced() const { return DocumentFolderReplaced() || DocumentFileChanged(); }

    // The type map of this database (one per services object).
    TypeMacroEntry& Type(int macro) { return m_types[static_cast<size_t>(macro)]; }
    const TypeMacroEntry& Type(int macro) const { return m_types[static_cast<size_t>(macro)]; }
    void ResetTypes();

    // High-water marks: a new id is the mark plus one, taken atomically.
    int32_t NextId(HighWaterMark mark) { return m_marks[mark].fetch_add(1) + 1; }
    int32_t Mark(HighWaterMark mark) const { return m_marks[mark].load(); }
    void SetMark(HighWaterMark mark, int32_t value) { m_marks[mark].store(value); }
    // The mark becomes at least value.
    void RaiseMark(HighWaterMark mark, int32_t value) {
        int32_t current = m_marks[mark].load();
        while (current < value && !m_marks[mark].compare_exchange_weak(current, value)) {
        }
    }

    // The caches, created in statistics order.
    CQValIdCache& AuthorId() { return *m_authorId; }
    CQValIdCache& MimeId() { return *m_mimeId; }
    CQValIdCache& SchemeId() { return *m_schemeId; }
    CQValIdCache& UrlId() { return *m_urlId; }
    CQIdValCache& IdUrl() { return *m_idUrl; }
    CQIdValCache& IdUserTitle() { return *m_idUserTitle; }
    CQValIdCache& KeyId() { return *m_keyId; }
    CQIdValCache& IdKey() { return *m_idKey; }
    CQValIdCache& MessageId() { return *m_messageId; }
    CQIdValCache& IdMessage() { return *m_idMessage; }
    CQValIdCache& DomainId() { return *m_domainId; }
    CQValIdCache& DirectoryId() { return *m_directoryId; }

    // The two server threads; the services own them once set.
    CQDBIdServer* IdServer() const { return m_idServer; }
    CQDBInfoUpdater* InfoUpdater() const { return m_infoUpdater; }
    // Takes ownership; null deletes the current one (stopping it first).
    void SetIdServer(CQDBIdServer* server);
    void SetInfoUpdater(CQDBInfoUpdater* updater);

    // database.ini lookups: the user's overlay section wins over the shipped one.
    std::string IniString(const std::string& section, const std::string& key, const std::string& def,
                          size_t bufferSize) const;
    int IniInt(const std::string& section, const std::string& key, int def) const;
    static std::string OverlayIniPath();

private:
    std::atomic<int> m_refCount{1};
    std::unique_ptr<CQDBSpecific> m_specific;
    mutable std::mutex m_mutex;
    std::string m_connectString;
    std::unique_ptr<CQValIdCache> m_authorId, m_mimeId, m_schemeId, m_urlId;
    std::unique_ptr<CQIdValCache> m_idUrl, m_idUserTitle;
    std::unique_ptr<CQValIdCache> m_keyId;
    std::unique_ptr<CQIdValCache> m_idKey;
    std::unique_ptr<CQValIdCache> m_messageId;
    std::unique_ptr<CQIdValCache> m_idMessage;
    std::unique_ptr<CQValIdCache> m_domainId, m_directoryId;
    std::atomic<int> m_maxText{255};
    std::string m_documentFolder;
    int m_documentFolderFd = -1;
    uint64_t m_documentFolderDevice = 0, m_documentFolderInode = 0;
    mutable std::atomic<bool> m_documentFolderReported{false};
    std::string m_documentFile;
    int m_documentFileFd = -1;
    uint64_t m_documentFileDevice = 0, m_documentFileInode = 0;
    mutable std::atomic<int64_t> m_documentFileSize{0};  // the largest size seen
    mutable std::atomic<bool> m_documentFileChanged{false};
    // The log and shared index seen beside the file while it was the one opened.
    mutable std::mutex m_documentLogsLock;
    mutable std::pair<uint64_t, uint64_t> m_documentLogs[2] = {};
    AbortRoutine m_abortCallback = nullptr;
    void* m_abortData = nullptr;
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_connectionLost{false};
    std::atomic<bool> m_scanUnended{false};
    friend class CServerCall;
    mutable std::mutex m_waitMutex;
    WaitList m_waits;  // when each call now waiting for the database began
    CSocketPeer m_serverPeer;
    std::array<std::atomic<int32_t>, kMarkCount> m_marks{};
    std::string m_dbmsName, m_dbmsVersion;
    int16_t m_nullable = 0;
    std::string m_searchEscape;
    uint32_t m_flags = 0;
    int m_syntax = -1;
    std::string m_iniPath;
    std::string m_iniSection;
    std::array<TypeMacroEntry, 4> m_types;
    std::thread::id m_ownerThread;
    CQDBIdServer* m_idServer = nullptr;
    CQDBInfoUpdater* m_infoUpdater = nullptr;
    // Owners of the two servers, deleted through their common base.
    std::unique_ptr<CSingleServer> m_idServerOwner, m_infoUpdaterOwner;
};

// One driver call that waits for the database's answer, counted while it runs. Only the call
// itself: never a box or other wait for a person around it.
class CServerCall {
public:
    explicit CServerCall(CQDBBaseServices* services);
    ~CServerCall();
    CServerCall(const CServerCall&) = delete;
    CServerCall& operator=(const CServerCall&) = delete;

private:
    CQDBBaseServices* m_services;
    CQDBBaseServices::WaitList::iterator m_entry;
};

// Runs the driver call as a CServerCall and answers what it answers.
template <class Call>
auto AwaitServer(CQDBBaseServices* services, Call&& call) {
    CServerCall counted(services);
    return call();
}

}  // namespace pernoly
