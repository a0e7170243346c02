#include "Database/QDB.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <sqlite3.h>
#include <unistd.h>

// The project's own SQLite, never the system's older header (whose release has the WAL-reset race).
#if SQLITE_VERSION_NUMBER < 3051003
#error "the build must use the project's SQLite (third_party/sqlite), 3.51.3 or later"
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Database/QCreateTable.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBInfoUpdater.h"
#include "platform/MessageBox.h"
#include "platform/PleaseWaitBox.h"
#include "platform/SafeFile.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

struct SeedRow {
    int type, entry;
    const char* name;
    int int1;
};

const SeedRow kRepositorySeed[] = {
    {0, 0, "Types", 0},          {0, 1, "High Water Marks", 0},
    {1, 1, "MAX_URL_ID", 0},     {1, 2, "MAX_KEYPHRASE_ID", 0},
    {1, 3, "MAX_MESSAGE_ID", 0}, {1, 4, "MAX_MIME_ID", 0},
    {1, 5, "MAX_SCHEME_ID", 0},  {1, 6, "MAX_AUTHOR_ID", 0},
    {1, 7, "MAX_DOMAIN_ID", 0},  {1, 8, "MAX_DIRECTORY_ID", 0},
    {0, 2, "Miscellaneous", 0},  {2, 1, "BUSY_FLAG", 0},
    {0, 3, "Thresholds", 0},     {3, 1, "New File", 30},
    {3, 2, "Old File", 120},     {3, 3, "Slow File", 50000},
    {0, 4, "ScanOptions", 0},    {0, 5, "ConnectOptions", 0},
    {0, 6, "TuningOptions", 0},  {0, 7, "Statistics", 0},
};

struct MarkRow {
    int entry;
    HighWaterMark mark;
    const char* table;
    const char* column;
};

const MarkRow kMarks[] = {
    {1, kMarkUrl, "ZOL_URL_CANONICAL_203", "ZOL_Id"},
    {2, kMarkKeyPhrase, "ZOL_KEYPHRASE_203", "ZOL_Id"},
    {3, kMarkMessage, "ZOL_MESSAGE", "Id"},
    {4, kMarkMime, "ZOL_MIME", "Id"},
    {5, kMarkScheme, "ZOL_SCHEME", "Id"},
    {6, kMarkAuthor, "ZOL_AUTHOR", "Id"},
    {7, kMarkDomain, "ZOL_DOMAIN", "DomainId"},
    {8, kMarkDirectory, "ZOL_DIRECTORY", "DirId"},
};

uint32_t BigEndian(const unsigned char* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

// The message that says a probe's read of a document found it locked by another program.
std::string InUseMessage(const std::string& path, int waitMs) {
    return FormatMessageId(3930, {path, std::to_string((waitMs + 999) / 1000)});
}

// The 'Database' rows of a version table, as each layout's select answered them.
struct VersionRows {
    bool read = false, read15 = false;
    std::vector<std::string> rows, rows15;
};

// The rows a select answers on a probe's connection, in order; false when it failed.
bool ReadProbeRows(sqlite3* probe, const char* sql, std::vector<std::string>& rows) {
    rows.clear();
    sqlite3_stmt* select = nullptr;
    int step = sqlite3_prepare_v2(probe, sql, -1, &select, nullptr);
    while (step == SQLITE_OK && (step = sqlite3_step(select)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(select, 0);
        rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        step = SQLITE_OK;
    }
    sqlite3_finalize(select);
    return step == SQLITE_DONE;
}

// The first bytes of a file: how many were read, -1 (errno set) when it cannot be opened.
ssize_t ReadFileHead(const std::string& path, unsigned char* head, size_t size) {
    // A pipe put in the file's place is never waited on: only a regular file is read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    const ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? read(fd, head, size) : -1;
    close(fd);
    return n;
}

bool IsSqliteHead(const unsigned char* head, ssize_t read) {
    return read >= 16 && std::memcmp(head, "SQLite format 3", 16) == 0;
}

// Whether a log beside the file holds pages (a running writer's, or a killed one's).
bool LogHoldsPages(const std::string& path) {
    struct stat wal {};
    return stat((path + "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
}

// A connection of the program's own to a file that never checkpoints as it closes, so a log
// another program left stays where it is, and waits waitMs for other programs' locks. The
// engine's result code; on failure a connection made still holds the reason and is the caller's to close.
int OpenProbeConnection(const std::string& uri, int flags, int waitMs, sqlite3*& probe) {
    probe = nullptr;
    const int rc = sqlite3_open_v2(uri.c_str(), &probe, flags | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_db_config(probe, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
    sqlite3_busy_timeout(probe, waitMs);
    return rc;
}

// One read of a document on a connection that can change nothing: whether it holds a site
// database's version table and, when versions is given, the 'Database' rows of that table. The
// engine's result code of the table list (SQLITE_BUSY: another program's lock outlasted waitMs),
// with the engine's reason when the list failed.
int ProbeDocument(const std::string& uri, int waitMs, bool& ours, std::string& why, VersionRows* versions) {
    ours = false;
    sqlite3* probe = nullptr;
    int rc = OpenProbeConnection(uri, SQLITE_OPEN_READONLY, waitMs, probe);
    if (rc != SQLITE_OK) {
        why = probe ? sqlite3_errmsg(probe) : "out of memory";
        sqlite3_close(probe);
        return rc;
    }
    sqlite3_stmt* list = nullptr;
    rc = sqlite3_prepare_v2(
        probe, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'ZOL_VERSION' COLLATE NOCASE", -1,
        &list, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(list);
    ours = rc == SQLITE_ROW;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) why = sqlite3_errmsg(probe);
    sqlite3_finalize(list);
    if (ours && versions) {
        versions->read = ReadProbeRows(probe, kCurrentVersionSelect, versions->rows);
        versions->read15 = ReadProbeRows(probe, k15VersionSelect, versions->rows15);
    }
    sqlite3_close(probe);
    return rc;
}

// ProbeDocument on the file where it lies: immutable where no log holds pages, so it makes no
// log or shared index beside the file; a shared index that reading a log in place needed is
// removed again.
int ProbeInPlace(const std::string& path, bool walHolds, int waitMs, bool& ours, std::string& why,
                 VersionRows* versions) {
    const bool indexExists = access((path + "-shm").c_str(), F_OK) == 0;
    const int rc = ProbeDocument("file:" + PercentEncode(path, "/") + (walHolds ? "?mode=ro" : "?mode=ro&immutable=1"),
                                 waitMs, ours, why, versions);
    if (walHolds && !indexExists) unlink((path + "-shm").c_str());
    return rc;
}

// Whether another program keeps a write lock on an existing SQLite file for waitMs: a connection
// that may write takes the lock and lets it go at once, writing nothing. SQLITE_BUSY when the
// lock stayed taken; any other failure is the driver's to report, as it reports it.
int TakeWriteLockOnce(const std::string& path, int waitMs) {
    unsigned char header[20] = {};
    const ssize_t n = ReadFileHead(path, header, sizeof header);
    if (n < 0) return SQLITE_OK;
    // In WAL mode a writer has the log and the shared index open; without both beside the file
    // nobody writes it, and the connection would make them beside a file that may be refused.
    if (n == static_cast<ssize_t>(sizeof header) && header[18] == 2 &&
        (access((path + "-wal").c_str(), F_OK) != 0 || access((path + "-shm").c_str(), F_OK) != 0))
        return SQLITE_OK;
    sqlite3* probe = nullptr;
    // Never created.
    int rc = OpenProbeConnection("file:" + PercentEncode(path, "/"), SQLITE_OPEN_READWRITE, waitMs, probe);
    if (rc == SQLITE_OK) {
        rc = sqlite3_exec(probe, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) sqlite3_exec(probe, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3_close(probe);
    return rc & 0xff;
}

// What keeps an existing file from being used as a site document, found before anything
// connects to it (a connection in WAL mode would already change its header, and its close
// would fold a log another program left into the file): the message that says so, empty when
// none.
std::string RefusalOfDocumentFile(const std::string& path) {
    bool damaged = false, unwritable = false;
    auto refusal = [&](const std::string& reason) {
        return FormatMessageId(damaged ? 3913 : unwritable ? 3911 : 3910, {path, reason});
    };
    struct stat st {};
    // Whoever may write in the folder could aim a link at another database.
    if (IsSymbolicLink(path)) return refusal("it is a symbolic link, which is not followed");
    if (stat(path.c_str(), &st) != 0) return refusal(SystemErrorText(errno));
    if (!S_ISREG(st.st_mode)) return refusal("it is not a file");
    if (st.st_size == 0) return refusal("the file is empty");
    unsigned char header[100] = {};
    const ssize_t n = ReadFileHead(path, header, sizeof header);
    if (n < 0) {
        unwritable = true;
        return refusal(SystemErrorText(errno));
    }
    if (n < static_cast<ssize_t>(sizeof header) || !IsSqliteHead(header, n)) return refusal("it is not a database file");
    // The header's page count is valid while its change counter matches; pages still in a
    // write-ahead log may be missing from the file itself.
    uint32_t pageSize = BigEndian(header + 16, 2);
    if (pageSize == 1) pageSize = 65536;
    const uint32_t pages = BigEndian(header + 28, 4);
    const bool walHolds = LogHoldsPages(path);
    if (!walHolds && pages > 0 && BigEndian(header + 24, 4) == BigEndian(header + 92, 4) &&
        static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(pageSize) * pages) {
        damaged = true;
        return refusal("the file is shorter than its header says: " + std::to_string(st.st_size) + " of " +
                       std::to_string(static_cast<uint64_t>(pageSize) * pages) + " bytes");
    }
    unwritable = true;
    if (access(path.c_str(), R_OK | W_OK) != 0) return refusal(SystemErrorText(errno));
    std::string folder = path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    if (folder.empty()) folder = path[0] == '/' ? "/" : ".";
    // The engine keeps its log and shared index beside the file.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return refusal("its folder " + folder + ": " + SystemErrorText(errno));
    unwritable = false;
    // One read of the table list, on a connection that can change nothing: read-only, so it
    // never folds a log another program left into the file, and where no log holds pages,
    // immutable, so it makes no log and shared index beside a file it then refuses.
    std::string why;
    bool ours = false;
    // A version this program refuses is refused on this read too: the driver's connection would
    // fold its log into the file as it closes.
    VersionRows versions;
    const int waitMs = ConnectBusyMilliseconds(DocumentConnectString(path, false));
    if (ProbeInPlace(path, walHolds, waitMs, ours, why, &versions) == SQLITE_BUSY) return InUseMessage(path, waitMs);
    if (!why.empty()) {
        damaged = true;
        return refusal(why);
    }
    if (!ours) return refusal("it holds no version table of a site database");
    // A table that cannot be read is the connection's check to report.
    std::string version;
    return VersionRowsRefusal(path, versions.read ? &versions.rows : nullptr,
                              versions.read15 ? &versions.rows15 : nullptr, version);
}

std::string RescanCopyOf(const std::string& path) {
    return path + ".before-rescan";
}

// The engine's logs beside a document, the rescan's copy or its part.
constexpr const char* kEngineCompanions[] = {"-wal", "-shm", "-journal"};

// The rescan's copy while it is being made, under a name the opening never puts back.
std::string PartialRescanCopyOf(const std::string& path) {
    return RescanCopyOf(path) + ".part";
}

// The engine writes the copy through a journal of its own, which a copy that failed or was
// killed leaves with it.
void DropPartialRescanCopy(const std::string& path) {
    const std::string partial = PartialRescanCopyOf(path);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) unlink((partial + suffix).c_str());
}

bool SyncPath(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The rescan's copy replaces what the rescan left. The engine's log of the rescan goes first:
// applied to the copy it would damage it. folderFd: the document's folder as it was opened,
// where the names are taken wherever that folder now lies (-1: the path as it names them now).
bool RestoreRescanCopy(const std::string& path, int folderFd = -1) {
    const int at = folderFd >= 0 ? folderFd : AT_FDCWD;
    const std::string name = folderFd >= 0 ? path.substr(path.rfind('/') + 1) : path;
    const std::string copy = RescanCopyOf(name);
    for (const char* side : kEngineCompanions) unlinkat(at, (name + side).c_str(), 0);
    if (renameat(at, copy.c_str(), at, name.c_str()) == 0 &&
        (folderFd >= 0 ? fsync(folderFd) == 0 : SyncPath(FolderOf(path))))
        return true;
    SystemLog(LOG_ERR, FormatMessageId(3916, {path, RescanCopyOf(path), SystemErrorText(errno)}));
    return false;
}

// A rescan's copy that may not replace what is at the document's path now is given a name of
// its own beside it, "site-before-rescan.qdb" (or "site-before-rescan2.qdb", ...), never one
// that is taken, and that name is said.
void KeepRescanCopyAside(const std::string& path) {
    const std::string copy = RescanCopyOf(path);
    std::string stem = path;
    if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".qdb") == 0) stem.resize(stem.size() - 4);
    for (int n = 1; n < 1000; ++n) {
        const std::string kept =
            stem + "-before-rescan" + (n > 1 ? std::to_string(n) : std::string()) + ".qdb";
        // A link fails where the name is taken, as a rename that replaces nothing would.
        if (link(copy.c_str(), kept.c_str()) == 0) {
            unlink(copy.c_str());
            SyncPath(FolderOf(kept));
            SystemLog(LOG_ERR, FormatMessageId(3956, {path, kept}));
            return;
        }
        if (errno != EEXIST) break;
    }
    SystemLog(LOG_ERR,
              "The rescan of " + path + " failed; the site database as it was before the rescan stays as " +
                  copy + ", since it could not be given a name of its own: " + SystemErrorText(errno) + ".");
}

constexpr const char* kNewDocumentMark = ".new-";

// The engine makes its logs itself and never as links: a link planted at one is removed before
// the engine opens the file, which would otherwise refuse the database or write through it.
void RemovePlantedCompanionLinks(const std::string& path) {
    for (const char* side : kEngineCompanions) RemovePlantedLink(path + side);
}

// A copy left by a rescan that did not end (killed) is put back, and one it was still making
// is removed, unless that rescan still runs in another program (it holds the document's lock).
// Only a file is the rescan's copy: a link there is removed, never put in the document's place.
bool PutBackCopyOfUnfinishedRescan(const std::string& path) {
    RemovePlantedLink(RescanCopyOf(path));
    const bool copy = access(RescanCopyOf(path).c_str(), F_OK) == 0;
    bool partial = false;
    struct stat st {};
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        partial = partial || lstat((PartialRescanCopyOf(path) + suffix).c_str(), &st) == 0;
    if (!copy && !partial) return true;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return true;  // the opening reports the document in use
    }
    if (partial) {
        RemovePlantedLink(PartialRescanCopyOf(path));
        RemovePlantedCompanionLinks(PartialRescanCopyOf(path));
        DropPartialRescanCopy(path);
    }
    if (!copy) {
        if (fd >= 0) close(fd);
        return true;
    }
    const bool ok = RestoreRescanCopy(path);
    if (fd >= 0) close(fd);
    if (ok) SystemLog(LOG_WARNING, FormatMessageId(3915, {path}));
    return ok;
}

// SQLite keeps its allocation counts under one mutex of the whole process: every statement's
// allocations on every connection took it, so connections on several threads (the writer
// and id server, the outputs side by side) waited on each other in their small statements.
// Nothing here reads those counts. Set before the library's first use, which is after this.
const bool kSqliteAllocationCountsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

}  // namespace

std::string PrivatePathOfNewDocument(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return folder + "." + path.substr(slash + 1) + kNewDocumentMark + std::to_string(getpid());
}

void RemoveStaleNewDocuments(const std::string& folder, pid_t own) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const size_t mark = name.rfind(kNewDocumentMark);
        if (name[0] != '.' || mark == std::string::npos) continue;
        // The maker's process id, then nothing or one of the engine's logs.
        const char* digits = name.c_str() + mark + std::strlen(kNewDocumentMark);
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        const std::string rest = end;
        if (end == digits || pid <= 0 ||
            (!rest.empty() && std::find(std::begin(kEngineCompanions), std::end(kEngineCompanions), rest) ==
                                  std::end(kEngineCompanions)))
            continue;
        if ((own != 0 && pid == own) || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            stale.push_back(folder + "/" + name);
    }
    closedir(dir);
    for (const std::string& path : stale) unlink(path.c_str());
}

namespace {

// A stop's removal of this process's new documents and their taking of a name, one at a time.
std::mutex g_newDocumentsLock;
bool g_newDocumentsAbandoned = false;
std::string g_newDocumentPublished;

}  // namespace

std::string AbandonOwnNewDocuments(const std::string& folder) {
    std::lock_guard<std::mutex> hold(g_newDocumentsLock);
    g_newDocumentsAbandoned = true;
    // The main thread goes on making the file and its journals meanwhile: a second pass takes
    // what the first one's listing came too early for.
    for (int pass = 0; pass < 3; ++pass) {
        RemoveStaleNewDocuments(folder, getpid());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return g_newDocumentPublished;
}

// Our own read of a document before the driver connects to it, which respects other
// programs' locks: the driver's connect retries each of its settings for its whole time-out
// and takes a table list that failed for an empty one, and a write lock would fail the scan's
// first write after the wait. It makes nothing beside a file it refuses. An empty text when
// the file can be read and written now; the message otherwise.
std::string DocumentLockRefusal(const std::string& path, int waitMs, bool& holdsVersionTable) {
    std::string why;
    // Any other failure is the driver's to report, as it reports it.
    const bool held = ProbeDocument("file:" + PercentEncode(path, "/") + "?mode=ro", waitMs,
                                    holdsVersionTable, why, nullptr) == SQLITE_BUSY ||
                      TakeWriteLockOnce(path, waitMs) == SQLITE_BUSY;
    return held ? InUseMessage(path, waitMs) : std::string();
}

bool MayBeSiteDocument(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    unsigned char header[16] = {};
    if (!IsSqliteHead(header, ReadFileHead(path, header, sizeof header))) return false;
    bool ours = false;
    std::string why;
    // No wait for another program's lock: a document locked, or damaged, is still one.
    ProbeInPlace(path, LogHoldsPages(path), 0, ours, why, nullptr);
    return ours || !why.empty();
}

std::string SqliteDriverPath() {
    glob_t g{};
    std::string found;
    if (glob("/usr/lib/*/odbc/libsqlite3odbc.so", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
        found = g.gl_pathv[0];
    globfree(&g);
    if (found.empty() && access("/usr/lib/odbc/libsqlite3odbc.so", R_OK) == 0)
        found = "/usr/lib/odbc/libsqlite3odbc.so";
    return found;
}

std::string ConnectAttribute(const std::string& connect, const char* name) {
    std::string value;
    for (size_t at = 0; at < connect.size();) {
        size_t end = connect.find(';', at);
        if (end == std::string::npos) end = connect.size();
        const std::string pair = connect.substr(at, end - at);
        at = end + 1;
        const size_t equals = pair.find('=');
        if (equals == std::string::npos) continue;
        if (AsciiLower(TrimAscii(pair.substr(0, equals))) == name) value = TrimAscii(pair.substr(equals + 1));
    }
    return value;
}

std::string DocumentFileOfConnectString(const std::string& connect) {
    return NamesSqliteDriver(connect) ? ConnectAttribute(connect, "database") : std::string();
}

int ConnectBusyMilliseconds(const std::string& connect) {
    const std::string timeout = ConnectAttribute(connect, "timeout");
    return timeout.empty() ? 30000 : std::max(0, std::atoi(timeout.c_str()));
}

std::string DocumentConnectString(const std::string& path, bool create) {
    return "Driver=" + SqliteDriverPath() + ";Database=" + path + ";NoCreat=" + (create ? "0" : "1") +
           ";JournalMode=WAL;SyncPragma=NORMAL;Timeout=30000;";
}

int MaxTextFromLiteralLength(long length) {
    return length <= 0 || length > 254 ? 255 : static_cast<int>(length);
}

CQDB::CQDB() : CQDBConnectoid(new CQDBBaseServices()) {
    // The services start with the one reference this connection holds.
    GetBaseServices()->Release();
}

CQDB::~CQDB() {
    try {
        Close();
    } catch (const std::exception& e) {
        SystemLog(LOG_ERR, "The site database " + DatabaseDisplayName(*this) + " was not closed cleanly: " + e.what());
    }
}

CQDB::CQDB(const CQDB& document)
    : CQDBConnectoid(document.GetBaseServices()), m_companion(true), m_path(document.m_path),
      m_connect(document.m_connect) {}

namespace {

// A companion answers for its kind of database as the document does.
class CQDBCompanion final : public CQDB {
public:
    explicit CQDBCompanion(const CQDB& document) : CQDB(document), m_file(document.IsFileDatabase()) {}
    bool IsFileDatabase() const override { return m_file; }

private:
    bool m_file;
};

}  // namespace

std::unique_ptr<CQDB> CQDB::OpenCompanion() {
    // A database whose connection was lost is not tried again: a scan does not reconnect.
    if (!IsConnected() || GetBaseServices()->IsConnectionLost()) return nullptr;
    auto companion = std::make_unique<CQDBCompanion>(*this);
    if (!companion->Attach()) return nullptr;
    companion->SetConnected(true);
    return companion;
}

bool CQDB::StartServers() {
    CQDBBaseServices* s = GetBaseServices();
    bool ok = true;
    if (s->IdServer()) {
        Trace("-- Starting ID Server\n");
        if (!s->IdServer()->Start(0, true)) ok = false;
    }
    if (s->InfoUpdater()) {
        Trace("-- Starting Info Updater\n");
        if (!s->InfoUpdater()->Start(0, true)) ok = false;
    }
    if (!ok)
        SystemLog(LOG_ERR, "The database server threads could not connect to " +
                               (m_path.empty() ? std::string("the data source") : m_path));
    return ok;
}

void CQDB::StopServers() {
    CQDBBaseServices* s = GetBaseServices();
    // The info updater writes the pages still handed over, and needs the id server for them.
    if (s->InfoUpdater()) s->InfoUpdater()->Stop(true);
    if (s->IdServer()) s->IdServer()->Stop(true);
}

void CQDB::DeleteServers() {
    CQDBBaseServices* s = GetBaseServices();
    s->SetInfoUpdater(nullptr);
    s->SetIdServer(nullptr);
}

bool CQDB::LockDocumentFile(const std::string& path) {
    ReleaseFileLock();
    m_lockFd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (m_lockFd < 0) return true;
    if (flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) return true;
    ReleaseFileLock();
    // The holder's text, where a scheduled run's person reads its errors too.
    ReportRefusedDatabase(FormatMessageId(3902, {path}));
    return false;
}

bool CQDB::ReadableByThisProgram(const std::string& path, int waitMs) {
    const std::string held = DocumentLockRefusal(path, waitMs, m_holdsSiteTables);
    if (held.empty()) return true;
    ReportRefusedDatabase(held);
    return false;
}

void CQDB::ReleaseFileLock() {
    if (m_lockFd >= 0) {
        close(m_lockFd);
        m_lockFd = -1;
    }
}

namespace {

void RemoveDocumentFiles(const std::string& path) {
    RemovePlantedLink(path);
    RemovePlantedCompanionLinks(path);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((path + suffix).c_str());
}

}  // namespace

bool CQDB::PublishNewDocument(const std::string& path) {
    const std::string made = m_path;
    if (made == path) return true;
    Close();
    // With every connection closed the log is folded in: the file alone is the whole document.
    // A link fails where the name is taken, as a rename that replaces nothing would.
    const bool whole = !LogHoldsPages(made);
    bool ok;
    std::string why;
    {
        std::lock_guard<std::mutex> hold(g_newDocumentsLock);
        // A stop removed the file and says so itself: what is found of it now is its doing.
        if (g_newDocumentsAbandoned) return false;
        ok = whole && link(made.c_str(), path.c_str()) == 0;
        why = whole ? SystemErrorText(errno) : "its log was not folded into it";
        if (ok) g_newDocumentPublished = path;
    }
    if (ok) SyncPath(FolderOf(path));
    RemoveDocumentFiles(made);
    if (!ok) {
        ReportRefusedDatabase("The new site document " + path + " could not be put in place: " + why + ".");
        return false;
    }
    return Open(path, false);
}

bool CQDB::CreateDatabase(const std::string& path) {
    RemoveDocumentFiles(path);
    CDatabase db;
    try {
        if (!db.OpenEx(DocumentConnectString(path, true))) return false;
        db.Close();
    } catch (const CDBException& e) {
        e.ReportError();
        return false;
    }
    return access(path.c_str(), F_OK) == 0;
}

bool CQDB::Open(const std::string& path, bool create) {
    Close();
    Init();
    OpenTrace();
    GetBaseServices()->SetOwnerThread(std::this_thread::get_id());
    CQDBBaseServices* services = GetBaseServices();
    services->ResetForOpen();
    bool ok = true;
    m_path = path;
    // The driver's connect string has no quoting: a ';' would end the path.
    if (path.find(';') != std::string::npos) {
        ErrorMessageBox(FormatMessageId(3901, {path}), MB_OK | MB_ICONSTOP);
        ok = false;
    } else if (!create && access(path.c_str(), F_OK) != 0) {
        ErrorMessageBox(FormatMessageId(3900, {path}), MB_OK | MB_ICONSTOP);
        ok = false;
    }
    if (ok) services->SetDocumentFolder(FolderOf(path));
    if (ok && !create) RemovePlantedCompanionLinks(path);
    if (ok && !create && !PutBackCopyOfUnfinishedRescan(path)) ok = false;
    if (ok && !create) {
        const std::string refusal = RefusalOfDocumentFile(path);
        if (!refusal.empty()) {
            ReportRefusedDatabase(refusal);
            ok = false;
        }
    }
    auto lockFile = [&]() { return LockDocumentFile(path); };
    if (ok && access(path.c_str(), F_OK) == 0) ok = lockFile();
    m_holdsSiteTables = false;
    if (ok && !create)
        ok = ReadableByThisProgram(path, ConnectBusyMilliseconds(DocumentConnectString(path, false)));
    try {
        if (ok && create) {
            Trace("-- Creating database\n");
            ReleaseFileLock();
            ok = CreateDatabase(path) && lockFile();
        }
        ResetDatabase(std::make_unique<CDatabase>());
        // Every connection opens the string built here: the driver's completed string lacks the
        // driver and cannot be reused.
        m_connect = DocumentConnectString(path, false);
        // The file held from here on is the one every check of this opening looked at.
        if (ok) services->SetDocumentFile(path, m_lockFd);
        if (ok) {
            Trace("-- Connecting to database\n");
            if (GetDatabase()->OpenEx(m_connect, CDatabase::noOdbcDialog)) {
                services->SetConnectString(m_connect);
                SetConnected(true);
            } else {
                ok = false;
            }
        }
        services->SetDialect(*this, kFlagCheckColumns, kSyntaxAccess);
        Trace("-- Calling GetDBInfo\n");
        GetDBInfo();
        if (ok) {
            Trace("-- Creating Tables\n");
            CQCreateTable creator(*this);
            ok = creator.CheckSchema(create);
            RunScriptFile(GetExecutableFolder() + "optional.sql", true);
        }
        if (ok) {
            Trace("-- Loading High Water Marks\n");
            LoadHighWaterMarks();
        }
    } catch (const CDBException& e) {
        e.ReportError();
        ok = false;
    } catch (const CUserException&) {
        ok = false;
    }
    if (ok) {
        services->SetIdServer(new CQDBIdServer(services));
        services->SetInfoUpdater(new CQDBInfoUpdater(services));
        ok = StartServers();
        if (!ok) DeleteServers();
    }
    if (!ok) {
        ResetDatabase(nullptr);
        SetConnected(false);
        ReleaseFileLock();
    }
    CloseTrace();
    return ok;
}

bool CQDB::GetDBInfo() {
    CQDBBaseServices* s = GetBaseServices();
    s->SetMaxText(255);
    CDatabaseInfo info(GetDatabase());
    SQLUINTEGER literal = 0;
    if (info.GetInfo(SQL_MAX_CHAR_LITERAL_LEN, &literal, sizeof literal, nullptr) == SQL_SUCCESS)
        s->SetMaxText(MaxTextFromLiteralLength(static_cast<long>(literal)));
    std::string escape;
    if (SQL_SUCCEEDED(info.GetInfoString(SQL_SEARCH_PATTERN_ESCAPE, escape))) s->SetSearchEscape(escape);
    Trace("-- maxText length = %d\n", s->MaxText());
    std::string fallback, fallbackBare;
    SQLHSTMT hstmt;
    if (AllocStmt(hstmt)) {
        SQLRETURN rc = SQLGetTypeInfo(hstmt, SQL_ALL_TYPES);
        if (SQL_SUCCEEDED(rc)) rc = SQLFetch(hstmt);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
            FreeStmt(hstmt);
        } else {
            CQSet set(this, 1, hstmt, "SQLGetTypeInfo");
            for (; !set.IsEOF(); set.MoveNext()) {
                std::string name;
                int16_t type = 0;
                int32_t size = 0, searchable = 0, autoUnique = 0;
                set.GetString(1, name);
                set.GetShort(2, type);
                bool hasSize = set.GetInt(3, size);
                set.GetInt(9, searchable);
                bool hasAuto = set.GetInt(12, autoUnique);
                switch (type) {
                    case SQL_CHAR:
                        if (hasSize && size > 0) {
                            s->SetMaxText(std::min(s->MaxText(), static_cast<int>(size)));
                            fallback =
                                StringPrintf("%s(%u)", name.c_str(), static_cast<unsigned>(s->MaxText()));
                        } else {
                            fallback = name;
                        }
                        fallbackBare = name;
                        break;
                    case SQL_INTEGER:
                        if (!hasAuto || autoUnique != 1)
                            s->Type(kTypeInt) = {"$I", {4, 3, 8, 2}, 4, name, name};
                        break;
                    case SQL_TIMESTAMP:
                        s->Type(kTypeTime) = {"$T", {11, 9, 0, 0}, 11, name, name};
                        break;
                    case SQL_VARCHAR:
                        if (s->Type(kTypeText).ddl.empty() && (searchable == 2 || searchable == 3)) {
                            std::string ddl =
                                hasSize && size > 0
                                    ? StringPrintf("%s(%d)", name.c_str(), std::min<int>(s->MaxText(), size))
                                    : name;
                            s->Type(kTypeText) = {"$V", {12, 0, 0, 0}, 12, ddl, name};
                        }
                        break;
                    case SQL_BIT:
                        s->Type(kTypeBit) = {"$B", {-7, -6, 4, 2}, -7, name, name};
                        break;
                    default:
                        break;
                }
            }
        }
    }
    if (s->Type(kTypeText).ddl.empty() && !fallback.empty())
        s->Type(kTypeText) = {"$V", {12, 0, 0, 0}, 1, fallback, fallbackBare};
    if (s->Type(kTypeBit).ddl.empty()) s->Type(kTypeBit) = {"$B", {-7, -6, 4, 2}, 4, "INTEGER", "INTEGER"};
    if (s->Type(kTypeText).ddl.empty())
        s->Type(kTypeText) = {"$V", {12, 0, 0, 0}, 12, "VARCHAR(255)", "VARCHAR"};
    if (s->Type(kTypeTime).ddl.empty())
        s->Type(kTypeTime) = {"$T", {11, 9, 0, 0}, 11, "TIMESTAMP", "TIMESTAMP"};
    if (s->Type(kTypeInt).ddl.empty()) s->Type(kTypeInt) = {"$I", {4, 3, 8, 2}, 4, "INTEGER", "INTEGER"};
    // Text compares and sorts without regard to case, as on the original file engine.
    s->Type(kTypeText).ddl += " COLLATE NOCASE";
    Trace(
        "-- SQL Types:\n-- BIT: %s -- %d\n-- TEXT: %s -- %d\n-- TIMESTAMP: %s -- %d\n-- INTEGER: %s -- %d\n",
        s->Type(kTypeBit).ddl.c_str(), s->Type(kTypeBit).code, s->Type(kTypeText).ddl.c_str(),
        s->Type(kTypeText).code, s->Type(kTypeTime).ddl.c_str(), s->Type(kTypeTime).code,
        s->Type(kTypeInt).ddl.c_str(), s->Type(kTypeInt).code);
    return true;
}

bool CQDB::Compact() {
    if (!m_connected) return true;
    StopServers();
    // Every other connection is closed now; VACUUM rewrites the file without free pages.
    Execute("VACUUM");
    // The file is smaller now, and rightly so.
    GetBaseServices()->SetDocumentFile(m_path, m_lockFd);
    GetDatabase()->Close();
    bool ok = false;
    try {
        ok = GetDatabase()->OpenEx(GetBaseServices()->ConnectString(), CDatabase::noOdbcDialog);
    } catch (const CDBException& e) {
        e.ReportError();
    }
    StartServers();
    return ok;
}

bool CQDB::CloseConnection(const std::function<void()>& whileOpen) {
    if (!GetDatabase()) {
        // The servers hold connections of their own, which keep the shared services alive.
        DeleteServers();
        return false;
    }
    GetBaseServices()->FlushCaches();
    const bool open = GetDatabase()->IsOpen();
    if (open) SaveHighWaterMarks();
    DeleteServers();
    if (open && whileOpen) whileOpen();
    Detach();
    SetConnected(false);
    return true;
}

void CQDB::Close() {
    if (m_companion) {
        // The services, the servers and the file lock are the document's.
        Detach();
        SetConnected(false);
        return;
    }
    const auto closing = [this] {
        if (CloseConnection(nullptr)) ReleaseFileLock();
    };
    // The file opened, written over in place by another program: the last of the engine's
    // connections to close would fold the run's log into it. Another file put at the path
    // holds none of them (a connection that reached it went at once).
    if (GetBaseServices()->DocumentFileAtPath())
        GetBaseServices()->CloseSparingOthersFile(closing);
    else
        closing();
    GetBaseServices()->RemoveOwnLogsOfChangedDocument();
}

void CQDB::ClearScanTables(CPleaseWaitBox& box) {
    const char* pattern =
        GetBaseServices()->HasFlag(kFlagTruncateTable) ? "TRUNCATE TABLE %s" : "DELETE FROM %s";
    for (const char* table : ScanTables()) {
        std::string sql = StringPrintf(pattern, table);
        Execute(sql.c_str());
        box.StepIt();
    }
}

void CQDB::ClearPreviousScan() {
    auto* box = new CPleaseWaitBox(nullptr, true, false);
    box->Create();
    box->SetText("Removing previous scan information");
    box->SetRange(40, 1);
    box->StepIt();
    StopServers();
    GetBaseServices()->FlushCaches();
    ClearScanTables(*box);
    LoadHighWaterMarks();
    box->StepIt();
    SeedTables();
    box->Complete();
    box->Close();
    StartServers();
}

bool CQDB::KeepCopyForRescan() {
    if (!IsFileDatabase() || !m_connected) return true;
    // A document moved away or replaced since it was opened gets no copy at its old path (the
    // check says why).
    if (GetBaseServices()->DocumentReplaced()) return false;
    const std::string copy = RescanCopyOf(m_path), partial = PartialRescanCopyOf(m_path);
    // Links planted there are told of before they go with the rest.
    RemovePlantedLink(partial);
    RemovePlantedCompanionLinks(partial);
    DropPartialRescanCopy(m_path);
    bool ok = false;
    try {
        // A consistent copy while the servers' connections stay open; only a whole one, on disk,
        // gets the name that the opening looks for.
        ok = Execute("VACUUM INTO ?", "s", partial.c_str());
    } catch (const CUserException&) {
        ok = false;
    }
    GetBaseServices()->ClearAbort();
    ok = ok && SyncPath(partial) && rename(partial.c_str(), copy.c_str()) == 0 && SyncPath(FolderOf(copy));
    if (!ok) {
        DropPartialRescanCopy(m_path);
        unlink(copy.c_str());
        SystemLog(LOG_ERR, FormatMessageId(3914, {m_path}));
    }
    return ok;
}

void CQDB::DropRescanCopy() {
    if (IsFileDatabase() && !m_path.empty()) unlink(RescanCopyOf(m_path).c_str());
}

bool CQDB::PutBackRescanCopy() {
    if (!IsFileDatabase() || m_path.empty()) return true;
    // A Data folder swapped meanwhile gets the copy back where it was taken from; the path now
    // names another folder, so the document is not opened again by it.
    if (GetBaseServices()->DocumentFolderReplaced()) {
        const int folder = dup(GetBaseServices()->DocumentFolderFd());
        const std::string path = m_path;
        Close();
        const std::string name = path.substr(path.rfind('/') + 1);
        struct stat st {};
        const bool copy = folder >= 0 &&
                          fstatat(folder, RescanCopyOf(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                          S_ISREG(st.st_mode);
        const bool restored = copy && RestoreRescanCopy(path, folder);
        if (folder >= 0) close(folder);
        if (restored) SystemLog(LOG_ERR, FormatMessageId(3933, {path}));
        return false;
    }
    RemovePlantedLink(RescanCopyOf(m_path));
    if (access(RescanCopyOf(m_path).c_str(), F_OK) != 0) return true;
    const std::string path = m_path;
    // Another file at the document's path, or none, or the document written over in place: the
    // copy never takes its place, and keeps a name that no opening puts back.
    const bool others = GetBaseServices()->OthersAtDocumentPath();
    Close();
    if (others) {
        KeepRescanCopyAside(path);
        return false;
    }
    return RestoreRescanCopy(path) && Open(path, false);
}

bool CQDB::SeedRepository() {
    CSqlStatement insert(this);
    insert.Prepare("INSERT INTO ZOL_REPOSITORY(TYPE_ID,ENTRY_ID,ENTRY_NAME,INT1)VALUES(?,?,?,?)");
    for (const SeedRow& row : kRepositorySeed) {
        int type = row.type, entry = row.entry, int1 = row.int1;
        insert.Bind("iisi", &type, &entry, row.name, &int1);
        insert.Execute();
    }
    return true;
}

bool CQDB::ResetHighWaterMarks() {
    return Execute("update zol_repository set int1 = 0 where type_id = 1");
}

bool CQDB::SeedTables() {
    return ResetHighWaterMarks() && SeedSchemes() && SeedMimeTypes();
}

bool CQDB::SeedSchemes() {
    bool ok = true;
    for (const char* scheme : {"http", "https", "ftp", "mailto", "news", "gopher"})
        if (GetSchemeId(scheme) == 0) ok = false;
    return ok;
}

bool CQDB::SeedMimeTypes() {
    bool ok = true;
    for (const char* mime : {"text/html", "image/gif", "text/plain", "image/jpeg", "image/jpg"})
        if (GetMimeId(mime) == 0) ok = false;
    return ok;
}

int CQDB::GetMaxId(const char* table, const char* column) {
    std::string sql = StringPrintf("SELECT MAX(%s) FROM %s", column, table);
    auto set = Select(sql.c_str());
    int32_t value = 0;
    if (set->IsEOF() || !set->GetInt(1, value)) return 0;
    return value;
}

bool CQDB::LoadHighWaterMarks() {
    for (const MarkRow& m : kMarks) GetBaseServices()->SetMark(m.mark, GetMaxId(m.table, m.column));
    return true;
}

bool CQDB::SaveHighWaterMarks() {
    // With its connection gone, the database has been told why already. An aborted scan's
    // marks stay where its start put them, which tells its rows from an ended scan's.
    if (GetBaseServices()->IsConnectionLost() || GetBaseServices()->IsScanUnended() ||
        GetBaseServices()->DocumentFileChanged())
        return false;
    // Called from destructors (the scan's, the database's own close): a write that fails, on a
    // full disk or a file that may not be written, is reported and never thrown out of here.
    try {
        CSqlStatement update(this);
        update.Prepare("UPDATE ZOL_REPOSITORY SET INT1=? WHERE TYPE_ID=1 AND ENTRY_ID=?");
        for (const MarkRow& m : kMarks) {
            int value = GetBaseServices()->Mark(m.mark), entry = m.entry;
            update.Bind("ii", &value, &entry);
            update.Execute();
        }
    } catch (const CUserException&) {
        SystemLog(LOG_ERR, "The id marks of " + DatabaseDisplayName(*this) + " could not be saved.");
        return false;
    } catch (const CDBException& e) {
        SystemLog(LOG_ERR, "The id marks of " + DatabaseDisplayName(*this) + " could not be saved: " + e.Text());
        return false;
    }
    return true;
}

bool CQDB::BeginTrans() {
    return GetDatabase() && AwaitServer(GetBaseServices(), [&] { return GetDatabase()->BeginTrans(); });
}
bool CQDB::CommitTrans() {
    return GetDatabase() && AwaitServer(GetBaseServices(), [&] { return GetDatabase()->CommitTrans(); });
}
bool CQDB::Rollback() {
    return GetDatabase() && AwaitServer(GetBaseServices(), [&] { return GetDatabase()->Rollback(); });
}

void CQDB::DumpStatistics(std::ostream* out) {
    if (!out) return;
    *out << "CQDB Performance Statistics at " << FormatUtcTime(CurrentTime(), "%H:%M:%S %d-%b-%Y") << "\n";
    GetBaseServices()->DumpCacheStatistics(*out);
    *out << "\n";
}

std::string CQDB::GetVersionString() const {
    return "DB2.4 (Pernoly 1.0)";
}

bool CQDB::FitsColumn(const std::string& text) {
    if (text.size() <= static_cast<size_t>(GetBaseServices()->MaxText())) return true;
    ErrorMessageBox(
        FormatMessageId(3903, {Utf8Cut(text, 60), static_cast<int>(GetBaseServices()->MaxText())}),
        MB_OK | MB_ICONSTOP);
    return false;
}

}  // namespace pernoly
