/*
 * Keeps the state that the connections of one site database share and decides from it how SQL is
 * written, whether the document may still be touched and when a silent server is given up.
 * ResetForOpen drops the dialect object and document descriptors, so it has to run before
 * SetDialect or SelectDialect and before the document is set. DocumentFileChanged compares the
 * path with the descriptor taken at opening and latches a flag, on which the closing and log
 * removal steps depend. CServerCall objects list the driver calls in progress, and
 * CutUnansweredServer measures the oldest of them. Separate mutexes guard the abort routine, the
 * waiting calls and the log identities.
 */
#include "Database/QDBBaseServices.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "Database/OdbcConnection.h"
#include "Database/QCreateTable.h"
#include "Database/QDBConnectoid.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBInfoUpdater.h"
#include "Database/SingleServer.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

constexpr size_t kIniValue = 80;  // values of at most 79 characters
// The order matters: index i here belongs to m_documentLogs[i], where the identity of that log is
// kept.
constexpr const char* kDocumentLogs[] = {"-wal", "-shm"};

// Maps the integer keys of a dialect section to flag bits; SelectDialect sets a bit when its key
// is present and not zero.
const struct {
    const char* key;
    uint32_t bit;
} kFlagKeys[] = {{"NotNull", kFlagNotNull},     {"CheckColumns", kFlagCheckColumns},
                 {"DropIndex", kFlagDropIndex}, {"TruncateTable", kFlagTruncateTable},
                 {"SkipCheck", kFlagSkipCheck}, {"NoNullKeyword", kFlagNoNullKeyword}};

std::vector<long> VersionParts(const std::string& v) {
    std::vector<long> parts;
    size_t i = 0;
    while (i < v.size()) {
        if (v[i] >= '0' && v[i] <= '9') {
            long n = 0;
            while (i < v.size() && v[i] >= '0' && v[i] <= '9') n = n * 10 + (v[i++] - '0');
            parts.push_back(n);
        } else {
            ++i;
        }
    }
    return parts;
}

// The name is compared without regard to case, whereas SelectDialect matches section names with
// case.
bool SectionExists(const std::string& section, const std::string& file) {
    for (const auto& name : GetPrivateProfileSectionNames(file))
        if (EqualsNoCase(name, section)) return true;
    return false;
}

}  // namespace

// Splits at the first comma only, so a type with commas of its own survives: "3, decimal(10,2)"
// gives 3 and "decimal(10,2)". Both outputs keep their old values when the answer is false.
bool ParseTypeOverride(const std::string& value, int16_t& code, std::string& ddl) {
    size_t comma = value.find(',');
    if (value.empty() || comma == std::string::npos) return false;
    std::string number = TrimAscii(value.substr(0, comma));
    std::string rest = TrimAscii(value.substr(comma + 1));
    if (number.empty() || rest.empty()) return false;
    code = static_cast<int16_t>(std::atoi(number.c_str()));
    ddl = rest;
    return true;
}

int CompareVersions(const std::string& a, const std::string& b) {
    auto pa = VersionParts(a), pb = VersionParts(b);
    for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        // A missing component counts as -1, below any real one, so "15" sorts before "15.0".
        // SelectDialect relies on this to prefer the more specific of two matching sections.
        long x = i < pa.size() ? pa[i] : -1, y = i < pb.size() ? pb[i] : -1;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

bool IsVersionPrefix(const std::string& prefix, const std::string& version) {
    auto pp = VersionParts(prefix), pv = VersionParts(version);
    // An empty prefix is refused, otherwise a section whose version has no digits would match
    // every server. Whole components are compared, so "1" is no prefix of "15.0".
    if (pp.empty() || pp.size() > pv.size()) return false;
    for (size_t i = 0; i < pp.size(); ++i)
        if (pp[i] != pv[i]) return false;
    return true;
}

CQDBBaseServices::CQDBBaseServices()
    : m_authorId(std::make_unique<CQValIdCache>(100, 30, true, 255)),
      m_mimeId(std::make_unique<CQValIdCache>(100, 16, true, 255)),
      m_schemeId(std::make_unique<CQValIdCache>(50, 5, true, 255)),
      m_urlId(std::make_unique<CQValIdCache>(20000, 50, true, 255)),
      m_idUrl(std::make_unique<CQIdValCache>(1000, 50, 255)),
      m_idUserTitle(std::make_unique<CQIdValCache>(200, 50, 255)),
      m_keyId(std::make_unique<CQValIdCache>(1000, 30, true, 255)),
      m_idKey(std::make_unique<CQIdValCache>(100, 30, 255)),
      m_messageId(std::make_unique<CQValIdCache>(100, 30, true, 255)),
      m_idMessage(std::make_unique<CQIdValCache>(200, 30, 1)),
      m_domainId(std::make_unique<CQValIdCache>(200, 15, true, 255)),
      m_directoryId(std::make_unique<CQValIdCache>(2000, 50, true, 255)) {
    // The macro names and candidate lists have no default values in TypeMacroEntry, so they are
    // indeterminate until this call fills them.
    ResetTypes();
}

CQDBBaseServices::~CQDBBaseServices() {
    if (m_documentFolderFd >= 0) close(m_documentFolderFd);
    if (m_documentFileFd >= 0) close(m_documentFileFd);
    // The servers are deleted in the body, while the caches, marks and mutexes still exist; the
    // members themselves are destroyed only after it.
    m_idServerOwner.reset();
    m_infoUpdaterOwner.reset();
    m_specific.reset();
}

// Drops the type code and names found for an earlier data source by replacing whole entries. The
// candidates are ODBC type codes, with 0 in the slots that are not used.
void CQDBBaseServices::ResetTypes() {
    m_types[kTypeBit] = TypeMacroEntry{"$B", {SQL_BIT, SQL_TINYINT, SQL_INTEGER, SQL_NUMERIC}, 0, {}, {}};
    m_types[kTypeInt] = TypeMacroEntry{"$I", {SQL_INTEGER, SQL_DECIMAL, SQL_DOUBLE, SQL_NUMERIC}, 0, {}, {}};
    m_types[kTypeText] = TypeMacroEntry{"$V", {SQL_VARCHAR, 0, 0, 0}, 0, {}, {}};
    m_types[kTypeTime] = TypeMacroEntry{"$T", {SQL_TIMESTAMP, SQL_DATE, 0, 0}, 0, {}, {}};
}

void CQDBBaseServices::AddRef() {
    ++m_refCount;
}

// The count starts at 1 for the creator, so AddRef is for further holders only. The last Release
// deletes the object, which therefore has to come from new and must not be touched afterwards.
void CQDBBaseServices::Release() {
    if (--m_refCount == 0) delete this;
}

// With several bits in the mask, one of them being set is enough.
bool CQDBBaseServices::HasFlag(uint32_t mask) const {
    return (m_flags & mask) != 0;
}

const char* CQDBBaseServices::PickBySyntax(const char* access, const char* oracle, const char* other) const {
    switch (m_syntax) {
        case kSyntaxAccess:
            return access;
        case kSyntaxOracle:
            return oracle;
        case kSyntaxOther:
            return other;
        // The syntax is -1 until a dialect is chosen, so a caller that asks too early gets a null
        // pointer instead of SQL text.
        default:
            return nullptr;
    }
}

// Both sides must agree: the dialect asks for NOT NULL, and the driver reported that it supports
// columns that cannot be null. If the driver never answered, m_nullable is still 0 and the result
// is false.
bool CQDBBaseServices::IsNotNullStrict() const {
    return HasFlag(kFlagNotNull) && m_nullable != 0;
}

std::string CQDBBaseServices::GetSyntaxName() const {
    static const char* kNames[] = {"Access", "Oracle", "Other"};
    // The names stand in the order of DialectSyntax, and the range check turns the initial -1 into
    // an empty string.
    return m_syntax >= 0 && m_syntax <= 2 ? kNames[m_syntax] : "";
}

std::string CQDBBaseServices::OverlayIniPath() {
    const char* xdg = getenv("XDG_CONFIG_HOME");
    std::string base;
    // An empty variable counts as unset. With HOME=/home/u and no XDG_CONFIG_HOME the result is
    // /home/u/.config/pernoly/database.ini; without HOME the path is relative to the current
    // folder.
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        base = std::string(home ? home : ".") + "/.config";
    }
    return base + "/pernoly/database.ini";
}

std::string CQDBBaseServices::IniString(const std::string& section, const std::string& key,
                                        const std::string& def, size_t bufferSize) const {
    std::string overlay = OverlayIniPath();
    // The choice is made for the whole section, not for each key: once the overlay has the
    // section, a key missing there gets the default even if the shipped file has it. This is why
    // SelectDialect copies every key when it creates a section.
    const std::string& file = SectionExists(section, overlay) ? overlay : m_iniPath;
    return GetPrivateProfileString(section, key, def, bufferSize, file);
}

int CQDBBaseServices::IniInt(const std::string& section, const std::string& key, int def) const {
    std::string overlay = OverlayIniPath();
    const std::string& file = SectionExists(section, overlay) ? overlay : m_iniPath;
    return GetPrivateProfileInt(section, key, def, file);
}

bool CQDBBaseServices::ReadTypeOverride(const char* macro, int16_t& code, std::string& ddl) const {
    // A missing key yields an empty string, which ParseTypeOverride rejects, so the caller keeps
    // the type it already had.
    std::string value = IniString(m_iniSection, macro, "", kIniValue);
    return ParseTypeOverride(value, code, ddl);
}

std::string CQDBBaseServices::PrepareStatements() const {
    // Longer than an ordinary value: read without the 79-character limit.
    return IniString(m_iniSection, "Prepare", "", 4096);
}

void CQDBBaseServices::SetDocumentFolder(const std::string& path) {
    // The old descriptor goes first, so the object holds at most one folder. Descriptor -1 means
    // that none is held, and DocumentFolderReplaced then answers false without looking at the
    // stored device and inode.
    if (m_documentFolderFd >= 0) close(m_documentFolderFd);
    m_documentFolderFd = -1;
    m_documentFolder = path;
    m_documentFolderReported.store(false);
    if (path.empty()) return;
    struct stat st {};
    // O_DIRECTORY makes the open fail for anything but a folder. While the descriptor is held the
    // system cannot give the folder's inode number to another one, so comparing device and inode
    // later is conclusive.
    m_documentFolderFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_documentFolderFd >= 0 && fstat(m_documentFolderFd, &st) != 0) {
        close(m_documentFolderFd);
        m_documentFolderFd = -1;
    }
    m_documentFolderDevice = st.st_dev;
    m_documentFolderInode = st.st_ino;
}

// Nothing is latched except the log entry: if the path leads back to the original folder, the
// answer is false again. A path that cannot be examined counts as replaced.
bool CQDBBaseServices::DocumentFolderReplaced() const {
    if (m_documentFolderFd < 0) return false;
    // The path as the user named it, links and all: only another folder at its end counts.
    struct stat now {};
    if (stat(m_documentFolder.c_str(), &now) == 0 && now.st_dev == m_documentFolderDevice &&
        now.st_ino == m_documentFolderInode)
        return false;
    if (!m_documentFolderReported.exchange(true))
        SystemLog(LOG_ERR, FormatMessageId(3932, {m_documentFolder}));
    return true;
}

void CQDBBaseServices::SetDocumentFile(const std::string& path, int fd) {
    if (m_documentFileFd >= 0) close(m_documentFileFd);
    // Opened anew through the descriptor rather than duplicated: a duplicate would share, and
    // keep past the close, the lock taken on it.
    m_documentFileFd = path.empty() || fd < 0
                           ? -1
                           : open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    m_documentFile = path;
    m_documentFileChanged.store(false);
    struct stat st {};
    // If the file cannot be examined, it is treated as if none were held, and the checks below
    // then report no change.
    if (m_documentFileFd >= 0 && fstat(m_documentFileFd, &st) != 0) {
        close(m_documentFileFd);
        m_documentFileFd = -1;
    }
    m_documentFileDevice = st.st_dev;
    m_documentFileInode = st.st_ino;
    // The size at opening is the first lower limit; DocumentFileChanged raises it as the file
    // grows, and a smaller size counts as cut short.
    m_documentFileSize.store(st.st_size);
    std::lock_guard<std::mutex> hold(m_documentLogsLock);
    // Inode 0 marks a log as not seen yet. Identities from an earlier document must go, since
    // RemoveOwnLogsOfChangedDocument deletes files on the strength of them.
    m_documentLogs[0] = m_documentLogs[1] = {};
}

bool CQDBBaseServices::DocumentFileAtPath() const {
    struct stat now {};
    return m_documentFileFd < 0 || (stat(m_documentFile.c_str(), &now) == 0 &&
                                    now.st_dev == m_documentFileDevice && now.st_ino == m_documentFileInode);
}

bool CQDBBaseServices::DocumentFileChanged() const {
    if (m_documentFileFd < 0) return false;
    // Once a change was found the answer stays true until SetDocumentFile is called again, even if
    // the original file returns to its path.
    if (m_documentFileChanged.load()) return true;
    std::string why;
    struct stat held {};
    unsigned char head[16] = {};
    if (!DocumentFileAtPath()) {
        // The path has already failed the comparison; this test only selects the wording of the
        // log entry.
        why = access(m_documentFile.c_str(), F_OK) == 0 ? "another file is at its path now"
                                                        : "it is no longer at its path";
    } else if (fstat(m_documentFileFd, &held) != 0 || held.st_size < m_documentFileSize.load()) {
        // The engine never shrinks the file while a run writes it (no vacuum runs then).
        why = "it was cut short";
    } else if (pread(m_documentFileFd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head) ||
               std::memcmp(head, "SQLite format 3", sizeof head) != 0) {
        why = "its header was overwritten";
    }
    if (why.empty()) {
        {
            // Only reached while the file is still the one opened, so a log found beside it now
            // can be taken as this run's own. Each identity is recorded once, since a log that
            // appears there later may belong to another file.
            std::lock_guard<std::mutex> hold(m_documentLogsLock);
            for (size_t i = 0; i < 2; ++i) {
                struct stat log {};
                if (m_documentLogs[i].second == 0 &&
                    stat((m_documentFile + kDocumentLogs[i]).c_str(), &log) == 0)
                    m_documentLogs[i] = {log.st_dev, log.st_ino};
            }
        }
        // Raises the stored size without ever lowering it. Say seen is 4096 and this call measured
        // 8192: if another thread stores 12288 first, the exchange fails, loads 12288 into seen,
        // and the loop ends.
        int64_t seen = m_documentFileSize.load();
        while (held.st_size > seen && !m_documentFileSize.compare_exchange_weak(seen, held.st_size)) {
        }
        return false;
    }
    // The exchange lets one caller write the log entry when several find the change, and all of
    // them still return true.
    if (!m_documentFileChanged.exchange(true))
        SystemLog(LOG_ERR, FormatMessageId(3955, {m_documentFile, why}));
    return true;
}

// Looks at the path itself but relies on an earlier DocumentFileChanged for cuts and overwritten
// headers. An opened file that was cut to zero bytes holds nothing of anyone's, so it alone gives
// false after a change; a failed fstat is counted as other data.
bool CQDBBaseServices::OthersAtDocumentPath() const {
    if (!DocumentFileAtPath()) return true;
    if (!m_documentFileChanged.load()) return false;
    struct stat held {};
    return fstat(m_documentFileFd, &held) != 0 || held.st_size > 0;
}

void CQDBBaseServices::CloseSparingOthersFile(const std::function<void()>& close) const {
    sqlite3* holder = nullptr;
    // Once the change was seen; with no log beside the path there is nothing to fold in, and a
    // path that names another folder now is not opened.
    if (m_documentFileChanged.load() && OthersAtDocumentPath() && !DocumentFolderReplaced() &&
        access((m_documentFile + "-wal").c_str(), F_OK) == 0 &&
        sqlite3_open_v2(m_documentFile.c_str(), &holder, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Applies to the reader's own close: it may turn out to be the last connection, and must
        // not then fold the log in either.
        sqlite3_db_config(holder, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
        // A read takes the file's shared lock, which the reader keeps while it is open.
        sqlite3_exec(holder, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    // The reader has to be open before this call and closed after it, or one of the run's
    // connections could be the last to leave. The parameter hides the system's close here.
    close();
    // A failed open can still leave a handle that has to be released, and a null one is ignored,
    // so this needs no condition.
    sqlite3_close(holder);
}

void CQDBBaseServices::RemoveOwnLogsOfChangedDocument() {
    // With no file at the path the log stays: it is the moved document's, should it come back.
    if (!m_documentFileChanged.load() || !OthersAtDocumentPath() || access(m_documentFile.c_str(), F_OK) != 0)
        return;
    std::lock_guard<std::mutex> hold(m_documentLogsLock);
    for (size_t i = 0; i < 2; ++i) {
        const std::string log = m_documentFile + kDocumentLogs[i];
        struct stat st {};
        // A log is removed only if it was recorded and still has the same device and inode. lstat
        // examines a link itself instead of its target, so a link put at that name does not match
        // and stays.
        if (m_documentLogs[i].second != 0 && lstat(log.c_str(), &st) == 0 &&
            std::pair<uint64_t, uint64_t>(st.st_dev, st.st_ino) == m_documentLogs[i])
            unlink(log.c_str());
    }
}

// Returns the text limit to 255 and leaves Specific() null until a dialect is set. The caches, id
// marks and connect string are not touched; FlushCaches and the setters deal with those.
void CQDBBaseServices::ResetForOpen() {
    SetDocumentFolder("");
    SetDocumentFile("", -1);
    m_aborted.store(false);
    m_scanUnended.store(false);
    SetServerPeer(CSocketPeer());
    SetAbortCallback(nullptr, nullptr);
    m_specific.reset();
    ResetTypes();
    m_maxText.store(255);
}

void CQDBBaseServices::SetDialect(CQDBConnectoid& connection, uint32_t flags, int syntax) {
    CDatabaseInfo info(connection.GetDatabase());
    int16_t nullable = 0;
    // When the driver does not answer, the value from before is kept.
    if (SQL_SUCCEEDED(info.GetInfoShort(SQL_NON_NULLABLE_COLUMNS, nullable))) m_nullable = nullable;
    // No dialect file is read here, but the engine's name still serves the other connections.
    info.GetInfoString(SQL_DBMS_NAME, m_dbmsName);
    m_flags = flags;
    m_syntax = syntax;
    connection.Trace("-- flags = 0x%08lX\n-- Nullable: %d\n-- syntax = %d\n",
                     static_cast<unsigned long>(m_flags), m_nullable, m_syntax);
    m_specific = std::make_unique<CQDBSpecific>();
}

// Only asks the driver; the choice itself is in SelectDialect, which takes the name and version as
// plain arguments. False means that the section names a syntax that is not known.
bool CQDBBaseServices::ReadDialect(CQDBConnectoid& connection) {
    CDatabaseInfo info(connection.GetDatabase());
    int16_t nullable = 0;
    if (SQL_SUCCEEDED(info.GetInfoShort(SQL_NON_NULLABLE_COLUMNS, nullable))) m_nullable = nullable;
    std::string name, version;
    info.GetInfoString(SQL_DBMS_NAME, name);
    info.GetInfoString(SQL_DBMS_VER, version);
    return SelectDialect(connection, name, version);
}

bool CQDBBaseServices::SelectDialect(CQDBConnectoid& connection, const std::string& dbmsName,
                                     const std::string& dbmsVersion) {
    m_dbmsName = dbmsName;
    m_dbmsVersion = dbmsVersion;
    connection.Trace("-- DBMS '%s', Version is %s\n", m_dbmsName.c_str(), m_dbmsVersion.c_str());

    const std::string& folder =
        RunState().programFolder.empty() ? GetProgramFolder() : RunState().programFolder;
    m_iniPath = folder + "/database.ini";
    std::string overlay = OverlayIniPath();
    // Overlay sections come first. The comparisons below replace a match only by a strictly
    // greater version, so of two equal ones the first stays.
    std::vector<std::string> sections = GetPrivateProfileSectionNames(overlay);
    for (const auto& s : GetPrivateProfileSectionNames(m_iniPath)) sections.push_back(s);

    m_iniSection = m_dbmsName + "-" + m_dbmsVersion;
    std::string prefix = m_dbmsName + "-";
    bool exact = false;
    std::string prefixMatch;
    std::string greatest;
    for (const auto& s : sections) {
        if (s == m_iniSection) exact = true;
        // Sections of other products are skipped. For server 15.0.20 with sections 9.6, 15 and 17
        // of its product, 15 becomes the prefix match and 17 the greatest, which matters only if
        // nothing matches.
        if (s.compare(0, prefix.size(), prefix) != 0) continue;
        std::string version = s.substr(prefix.size());
        // "PostgreSQL-15" serves every 15.x server: minor updates need no section of their own.
        if (IsVersionPrefix(version, m_dbmsVersion) &&
            (prefixMatch.empty() || CompareVersions(version, prefixMatch.substr(prefix.size())) > 0))
            prefixMatch = s;
        if (greatest.empty() || CompareVersions(version, greatest.substr(prefix.size())) > 0) greatest = s;
    }
    // An exact section wins over a prefix match, and among prefixes the longest wins: "15.0" beats
    // "15" for server 15.0.20.
    if (!exact && !prefixMatch.empty()) {
        m_iniSection = prefixMatch;
        exact = true;
    }
    // No section fits this version, so one is created under its full name in the user's overlay,
    // where the next opening finds it as an exact match.
    if (!exact) {
        std::filesystem::create_directories(std::filesystem::path(overlay).parent_path());
        bool written = true;
        if (greatest.empty()) {
            // An unknown product: the driver's own type list decides the types.
            written = WritePrivateProfileString(m_iniSection, "syntax", "Other", overlay);
        } else {
            // The greatest section may come from either file; the overlay's copy is taken when
            // there is one, as in the lookups.
            std::string source = SectionExists(greatest, overlay) ? overlay : m_iniPath;
            for (const auto& key : GetPrivateProfileKeys(greatest, source)) {
                std::string value = GetPrivateProfileString(greatest, key, "", 4096, source);
                // The write stands before the && so that the remaining keys are still written
                // after one has failed.
                written = WritePrivateProfileString(m_iniSection, key, value, overlay) && written;
            }
        }
        if (!written) SystemLog(LOG_WARNING, "Cannot write the database dialect to " + overlay);
        std::string text = StringOf(195);
        // A scheduled run has nobody to answer a box, so the same text goes to the service log
        // there.
        if (RunState().scheduledRun.load()) {
            ServiceLog(text, false);
        } else {
            PlatformMessageBox(text, "Pernoly", MB_OK | MB_ICONINFORMATION);
        }
    }

    std::string syntax = IniString(m_iniSection, "syntax", "Oracle", kIniValue);
    connection.Trace("-- Specified syntax is '%s'\n", syntax.c_str());
    syntax = TrimAscii(syntax);
    // Stays -1 for a word that is none of the three, and the function then returns false with
    // syntax, flags and Specific() unchanged, although the name, version and section have already
    // been replaced.
    int value = -1;
    if (EqualsNoCase(syntax, "Access")) value = kSyntaxAccess;
    if (EqualsNoCase(syntax, "Oracle")) value = kSyntaxOracle;
    if (EqualsNoCase(syntax, "Other")) value = kSyntaxOther;
    if (value < 0) return false;
    m_syntax = value;
    // Flags are rebuilt from nothing, so none survives from an earlier dialect: NotNull=1 and
    // DropIndex=1 give 0x20 | 0x80 = 0xA0.
    m_flags = 0;
    for (const auto& f : kFlagKeys)
        if (IniInt(m_iniSection, f.key, 0) != 0) m_flags |= f.bit;
    connection.Trace("-- flags = 0x%08lX\n-- Nullable: %d\n-- syntax = %d\n",
                     static_cast<unsigned long>(m_flags), m_nullable, m_syntax);
    m_specific = std::make_unique<CQDBSpecific>();
    return true;
}

void CQDBBaseServices::SetAbortCallback(AbortRoutine routine, void* data) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_abortCallback = routine;
    // Routine and data change together under the lock, so Abort cannot pair one scan's routine
    // with another's data.
    m_abortData = routine ? data : nullptr;
}

bool CQDBBaseServices::HasAbortCallback() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_abortCallback != nullptr;
}

void CQDBBaseServices::Abort() {
    // Set before the routine runs or the exception leaves, so other threads that poll IsAborted
    // learn of it in either case.
    m_aborted.store(true);
    AbortRoutine routine;
    void* data;
    {
        // The pair is copied and the lock released before the call: the mutex is not recursive,
        // and a routine that used SetAbortCallback or HasAbortCallback would otherwise block on
        // it.
        std::lock_guard<std::mutex> lock(m_mutex);
        routine = m_abortCallback;
        data = m_abortData;
    }
    if (routine) {
        routine(data);
        return;
    }
    throw CUserException();
}

void CQDBBaseServices::SetServerPeer(const CSocketPeer& peer) {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    m_serverPeer = peer;
}

// The result is cut to whole milliseconds, so a call that began less than one ago reads as 0, the
// same as no call at all.
std::chrono::milliseconds CQDBBaseServices::LongestWait() const {
    std::lock_guard<std::mutex> lock(m_waitMutex);
    if (m_waits.empty()) return std::chrono::milliseconds(0);
    // The list is in the order the calls began.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 m_waits.front());
}

bool CQDBBaseServices::CutUnansweredServer(std::chrono::milliseconds grace) {
    // Taken before the block below because LongestWait locks m_waitMutex itself, and locking it
    // twice in one thread would hang.
    const std::chrono::milliseconds waited = LongestWait();
    CSocketPeer peer;
    {
        std::lock_guard<std::mutex> lock(m_waitMutex);
        peer = m_serverPeer;
    }
    // Without a peer there is nothing to shut down. The test for 0 keeps a grace of 0 from cutting
    // a server that no call is waiting for.
    if (!peer.IsSet() || waited.count() == 0 || waited < grace) return false;
    // Lost before the cut: what runs after the waiting calls return tries no more statements.
    const bool first = !m_connectionLost.exchange(true);
    // Told before the waiting calls wake to report the connection as lost: this is why.
    if (first)
        SystemLog(LOG_ERR,
                  StringPrintf("The database server has not answered for %lld seconds, so its connections "
                               "are closed and the scan ends without the pages it had not yet written.",
                               static_cast<long long>(waited.count() / 1000)));
    ShutDownSocketsTo(peer);
    return true;
}

CServerCall::CServerCall(CQDBBaseServices* services) : m_services(services) {
    // Without services the call is simply not counted, and the destructor makes the same test, so
    // m_entry is never used unset.
    if (!m_services) return;
    std::lock_guard<std::mutex> lock(m_services->m_waitMutex);
    // The clock is read with the lock held, which keeps the list in order of time and its front
    // the oldest call.
    m_entry = m_services->m_waits.insert(m_services->m_waits.end(), std::chrono::steady_clock::now());
}

CServerCall::~CServerCall() {
    if (!m_services) return;
    std::lock_guard<std::mutex> lock(m_services->m_waitMutex);
    // Calls may end in any order: a list iterator stays valid while other entries come and go, so
    // each object removes exactly its own. The destructor also runs when the driver call throws.
    m_services->m_waits.erase(m_entry);
}

// Empties the caches but keeps the objects, so references handed out by the accessors stay valid.
// The id marks are separate and keep their values.
void CQDBBaseServices::FlushCaches() {
    m_authorId->Clear();
    m_mimeId->Clear();
    m_schemeId->Clear();
    m_urlId->Clear();
    m_idUrl->Clear();
    m_idUserTitle->Clear();
    m_keyId->Clear();
    m_idKey->Clear();
    m_messageId->Clear();
    m_idMessage->Clear();
    m_domainId->Clear();
    m_directoryId->Clear();
}

void CQDBBaseServices::DumpCacheStatistics(std::ostream& out) {
    m_authorId->DumpStatistics("AuthorId", out);
    m_mimeId->DumpStatistics("MimeId", out);
    m_schemeId->DumpStatistics("SchemeId", out);
    m_urlId->DumpStatistics("UrlId", out);
    m_idUrl->DumpStatistics("IdUrl", out);
    m_idUserTitle->DumpStatistics("IdUserTitle", out);
    m_keyId->DumpStatistics("KeyId", out);
    m_idKey->DumpStatistics("IdKey", out);
    m_messageId->DumpStatistics("MessageId", out);
    m_idMessage->DumpStatistics("IdMessage", out);
    m_domainId->DumpStatistics("DomainId", out);
    m_directoryId->DumpStatistics("DirectoryId", out);
}

std::string CQDBBaseServices::ConnectString() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returned as a copy made under the lock, so a later SetConnectString cannot alter what the
    // caller holds.
    return m_connectString;
}

void CQDBBaseServices::SetConnectString(const std::string& s) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectString = s;
}

void CQDBBaseServices::SetIdServer(CQDBIdServer* server) {
    // The old server is stopped while its object still exists; the owner deletes it on the next
    // line, and the typed pointer for IdServer() follows last.
    if (m_idServer && m_idServer != server) m_idServer->Stop();
    m_idServerOwner.reset(server);
    m_idServer = server;
}

void CQDBBaseServices::SetInfoUpdater(CQDBInfoUpdater* updater) {
    // Same order as for the id server: stop the old updater, delete it through its owner, then
    // publish the new pointer.
    if (m_infoUpdater && m_infoUpdater != updater) m_infoUpdater->Stop();
    m_infoUpdaterOwner.reset(updater);
    m_infoUpdater = updater;
}

}  // namespace pernoly
