/*
 * Runs SQL through ODBC on connections that each belong to one thread, and turns reported failures
 * into log lines, message boxes or the end of a scan. Init notes the thread and Attach opens the
 * connection. A statement is then allocated, prepared, bound by a string of type letters and
 * executed; afterwards its handle is freed or handed to a CQSet, which frees it. CSqlStatement
 * instead keeps one prepared handle for repeated runs. Reported errors meet in ReportDiagnostics,
 * which can abort through the reference-counted services object. That object also supplies the id
 * caches used by the name lookups.
 */
#include "Database/QDBConnectoid.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>

#include "Database/QDBFileWriter.h"
#include "Database/QDBIdServer.h"
#include "Database/SingleServer.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/SafeFile.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Unicode.h"

namespace pernoly {

namespace {

// Raised by CheckThread. It is atomic because connections of different threads share this one
// counter.
std::atomic<uint32_t> g_wrongThread{0};

// Lets result sets and statements without a connection pass a null services pointer on instead of
// dereferencing the missing connection.
CQDBBaseServices* ServicesOf(CQDBConnectoid* connection) {
    return connection ? connection->GetBaseServices() : nullptr;
}

// Names that get an id are cut to this many bytes (on a character boundary).
constexpr size_t kNameCut = 251;

std::string ProgramFolder() {
    const std::string& folder = RunState().programFolder;
    return folder.empty() ? GetProgramFolder() : folder;
}

// Development diagnostics: a log line, never a window (the caller may be a server thread).
void DebugMessage(const std::string& text) {
    SystemLog(LOG_WARNING, "DEBUG: " + text);
}

// ODBC declares statement text as non-const unsigned characters although it only reads it, so the
// cast takes the const away for the call's sake alone.
SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

}  // namespace

// In a scheduled run nobody can press a button, so the text goes to both logs and UnattendedAnswer
// supplies the reply. Otherwise the caller blocks until the box is answered.
int DatabaseMessageBox(const std::string& text, unsigned flags) {
    if (RunState().scheduledRun.load()) {
        ServiceLog(text, false);
        SystemLog(LOG_INFO, text);
        return UnattendedAnswer(text, flags, -1);
    }
    return PlatformMessageBox(text, "Pernoly", flags);
}

uint32_t WrongThreadCount() {
    return g_wrongThread.load();
}

// Asks the kernel for its own thread number. Such a number may be given to a new thread once the
// old one has ended, so it identifies a thread only while that thread lives.
uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

// Fills ts with local calendar fields; LocalFields is the way back. On false ts has not been
// touched, so a caller must not bind it without testing the result.
bool TimeToTimestamp(PlatformTime t, SQL_TIMESTAMP_STRUCT& ts) {
    struct tm fields {};
    if (t == kInvalidTime || !TimeToLocal(t, fields)) return false;
    // struct tm counts years from 1900 and months from 0, while ODBC wants plain numbers: tm_year
    // 124 and tm_mon 0 become year 2024, month 1.
    ts.year = static_cast<SQLSMALLINT>(fields.tm_year + 1900);
    ts.month = static_cast<SQLUSMALLINT>(fields.tm_mon + 1);
    ts.day = static_cast<SQLUSMALLINT>(fields.tm_mday);
    ts.hour = static_cast<SQLUSMALLINT>(fields.tm_hour);
    ts.minute = static_cast<SQLUSMALLINT>(fields.tm_min);
    ts.second = static_cast<SQLUSMALLINT>(fields.tm_sec);
    ts.fraction = 0;
    return true;
}

namespace {

PlatformTime LocalFields(const SQL_TIMESTAMP_STRUCT& ts) {
    struct tm fields {};
    fields.tm_year = ts.year - 1900;
    fields.tm_mon = ts.month - 1;
    fields.tm_mday = ts.day;
    fields.tm_hour = ts.hour;
    fields.tm_min = ts.minute;
    fields.tm_sec = ts.second;
    // A negative value asks the conversion to work out for itself whether daylight saving time
    // applied at that date. A fixed 0 or 1 would shift times from the other half of the year by an
    // hour.
    fields.tm_isdst = -1;
    return LocalToTime(fields);
}

}  // namespace

// Years 1970 and 2037 are themselves accepted; anything outside gives kInvalidTime. CQSet::GetTime
// calls LocalFields directly and so does not apply this window.
PlatformTime TimestampToTime(const SQL_TIMESTAMP_STRUCT& ts) {
    if (ts.year < 1970 || ts.year > 2037) return kInvalidTime;
    return LocalFields(ts);
}

// Yields an ODBC timestamp escape, which the driver translates into the engine's own syntax. The
// result goes into SQL text as it is, without quotes around it, and so does the NULL for an
// invalid time.
std::string FormatTimeLiteral(PlatformTime t) {
    if (t == kInvalidTime) return "NULL";
    return FormatUtcTime(t, "{ ts '%Y-%m-%d %H:%M:%S' }");
}

// Zero stands for "no value" here and is written as NULL, so a column in which 0 has a meaning of
// its own cannot be filled through this function.
std::string FormatIntLiteral(int value) {
    return value == 0 ? "NULL" : std::to_string(value);
}

// Breaks a statement for display: from 40 characters after the last break, the next blank becomes
// a newline. A stretch without blanks stays whole, so lines can be longer than 40. Blanks inside
// quoted literals are replaced too, so the result is for reading and not for execution.
std::string WrapSqlText(const std::string& sql) {
    std::string text = "\n" + sql;
    size_t pos = 40;
    while (pos < text.size()) {
        if (IsAsciiSpace(static_cast<unsigned char>(text[pos]))) {
            text[pos] = '\n';
            pos += 40;
        } else {
            ++pos;
        }
    }
    return text;
}

std::string FormatSqlFailure(const std::string& sourceFile, int line,
                             const std::vector<SqlDiagnostic>& records, const char* sql) {
    std::string location = sourceFile;
    size_t slash = location.find_last_of("/\\");
    if (slash != std::string::npos) location.erase(0, slash + 1);
    // Searched only after the folder has been cut off, so that a dot in a folder name is not taken
    // for the start of the extension.
    size_t dot = location.rfind('.');
    if (dot != std::string::npos) location.erase(dot);
    std::string first = records.empty() ? std::string() : records[0].text;
    std::string text =
        StringPrintf("[Error location: %s/%d]\nSQL Failure: %s\n", location.c_str(), line, first.c_str());
    for (size_t i = 1; i < records.size(); ++i) text += records[i].text + "\n";
    if (sql) text += WrapSqlText(sql) + "\n";
    std::string state = records.empty() ? std::string() : records.back().state;
    int native = records.empty() ? 0 : records.back().native;
    text += StringPrintf("  SqlState: %s Native %d\n", state.c_str(), native);
    return text;
}

std::vector<ParamPlan> PlanParameters(const char* letters) {
    std::vector<ParamPlan> plan;
    int number = 0;
    int argument = 0;
    for (const char* p = letters ? letters : ""; *p; ++p) {
        ++number;
        if (*p == '-') {
            plan.push_back({number, '-', -1});
            continue;
        }
        char c = static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
        plan.push_back({number, c, argument++});
    }
    return plan;
}

// Holds a reference on the services for the whole life of the connection, since nearly every
// method goes through m_mother. The destructor gives it back last, after the connection and the
// trace are closed.
CQDBConnectoid::CQDBConnectoid(CQDBBaseServices* services) : m_mother(services) {
    m_mother->AddRef();
}

CQDBConnectoid::~CQDBConnectoid() {
    Detach();
    CloseTrace();
    m_mother->Release();
}

// Must run on the thread that will use the connection, and before its first statement, as
// CQDBCheckpointer::Run does. CheckThread compares later callers with the number stored here.
void CQDBConnectoid::Init() {
    m_threadId = CurrentThreadId();
}

bool CQDBConnectoid::Attach() { return AttachWith(""); }

// Opens a new connection and drops an earlier one first. On every path that returns false
// m_pDatabase is left null, so the statement methods then fail at AllocStmt without touching the
// driver.
bool CQDBConnectoid::AttachWith(const std::string& extraAttributes) {
    m_pDatabase.reset();
    if (m_mother->DocumentReplaced()) return false;
    m_pDatabase = std::make_unique<CDatabase>();
    std::string connect = m_mother->ConnectString();
    // The stored string may carry a leading "ODBC;" or "ODBC,": "ODBC;DSN=site" becomes
    // "DSN=site". The length is tested first because connect[4] is read.
    if (connect.size() >= 5 && connect.compare(0, 4, "ODBC") == 0 && (connect[4] == ';' || connect[4] == ','))
        connect.erase(0, 5);
    if (!extraAttributes.empty()) {
        // Keeps the extra attributes from running into the last value of the stored string when
        // that string does not end in a separator.
        if (!connect.empty() && connect.back() != ';') connect += ';';
        connect += extraAttributes;
    }
    try {
        if (AwaitServer(m_mother, [&] { return m_pDatabase->OpenEx(connect, CDatabase::noOdbcDialog); })) {
            // With autocommit on, a statement run outside an explicit transaction takes effect by
            // itself and needs no commit call.
            SQLSetConnectAttr(m_pDatabase->Handle(), SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
            // Checked again once made: another program may have put its file at the path as it
            // was made, which this connection then reached; it goes unused.
            if (!m_mother->DocumentReplaced()) return true;
            m_mother->CloseSparingOthersFile([this] { m_pDatabase->Close(); });
            m_pDatabase.reset();
            return false;
        }
    } catch (const CDBException& e) {
        // A connection a scan opens once its server went away (one for an output, say) is how
        // the loss is first seen: it ends the scan, said once, so that no later connection of
        // the run tries the server again.
        if (m_mother->HasAbortCallback() && e.State().compare(0, 2, "08") == 0)
            ReportDiagnostics(__FILE__, __LINE__, {SqlDiagnostic{e.State(), e.Native(), e.Text()}}, nullptr);
        else
            e.ReportError();
    }
    m_pDatabase.reset();
    return false;
}

// May be called repeatedly or without a connection; the destructor relies on that. Statement
// handles made on the connection have to be finished with before, since they depend on it.
void CQDBConnectoid::Detach() {
    if (m_pDatabase) {
        m_pDatabase->Close();
        m_pDatabase.reset();
    }
}

// Only counts and logs a call from a foreign thread. The statement methods here ignore the result
// and carry on, so the check makes such a call visible without stopping it.
bool CQDBConnectoid::CheckThread(const char* what, const char* sql) {
    if (m_threadId == CurrentThreadId()) return true;
    ++g_wrongThread;
    DebugMessage(StringPrintf("%s: Wrong thread in database access\n%s\n", what, sql ? sql : ""));
    return false;
}

// On false hstmt is the null handle, so passing it to FreeStmt is harmless. A missing connection
// is not reported here; a driver refusal is, with the null handle, because its records sit on the
// connection and no statement exists to ask.
bool CQDBConnectoid::AllocStmt(SQLHSTMT& hstmt) {
    hstmt = SQL_NULL_HSTMT;
    if (!IsAttached()) return false;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, m_pDatabase->Handle(), &hstmt);
    if (!SQL_SUCCEEDED(rc)) {
        QDB_REPORT(*this, SQL_NULL_HSTMT, rc, nullptr);
        hstmt = SQL_NULL_HSTMT;
        return false;
    }
    return true;
}

void CQDBConnectoid::FreeStmt(SQLHSTMT hstmt) {
    if (hstmt != SQL_NULL_HSTMT) SQLFreeHandle(SQL_HANDLE_STMT, hstmt);
}

// Whether a record carries one of the states ("08*": any of class 08) or one of the texts, in
// any case.
static bool SaysAny(const std::vector<SqlDiagnostic>& records, std::initializer_list<const char*> states,
                    std::initializer_list<const char*> texts) {
    // One match in one record is enough. For "08*" the first two characters are compared, so 08S01
    // and 08003 both match, while a state without the star must be equal as a whole. The record's
    // text is lowered before the search, so the text parts passed in must already be in lower
    // case.
    for (const SqlDiagnostic& r : records) {
        for (const char* state : states) {
            const size_t n = std::strlen(state);
            if (n > 0 && state[n - 1] == '*' ? r.state.compare(0, n - 1, state, n - 1) == 0
                                             : r.state == state)
                return true;
        }
        const std::string text = AsciiLower(r.text);
        for (const char* part : texts)
            if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

// What a failure that no retry can mend is, in words said before the driver's text; null for
// any other.
static const char* PermanentWriteFailureWords(const std::vector<SqlDiagnostic>& records) {
    // PostgreSQL's disk full, I/O error and read-only transaction; SQLite's texts for the same.
    if (SaysAny(records, {"53100"}, {"disk is full", "disk full", "no space left"}))
        return "The disk that holds the scan's database is full, so the scan ends.";
    if (SaysAny(records, {"58030"}, {"disk i/o error"}))
        return "The disk that holds the scan's database failed (an I/O error), so the scan ends.";
    if (SaysAny(records, {"25006"}, {"readonly database", "read-only file system"}))
        return "The scan's database cannot be written (it is read-only), so the scan ends.";
    return nullptr;
}

// The same test that picks the closing words in ReportDiagnostics, so a caller asking beforehand
// gets the answer the report will act on.
bool IsPermanentWriteFailure(const std::vector<SqlDiagnostic>& records) {
    return PermanentWriteFailureWords(records) != nullptr;
}

// Class 08 of the SQLSTATE codes covers connection exceptions, hence the pattern for the whole
// class.
bool IsLostConnection(const std::vector<SqlDiagnostic>& records) {
    // psqlODBC's own words for it where a record carries another state.
    return SaysAny(
        records, {"08*"},
        {"connection lost", "connection has been lost", "server closed the connection unexpectedly"});
}

constexpr const char* kLockedByAnotherProgram =
    "The site database is in use by another program, which kept it locked for longer than the scan waits, so "
    "the scan ends.";

// Goes by text alone, with no state. ReportDiagnostics acts on it only for an SQLite document with
// an abort callback and only when the connection is not lost.
bool IsLockedFile(const std::vector<SqlDiagnostic>& records) {
    return SaysAny(records, {}, {"database is locked", "database is busy"});
}

// A lost connection is ruled out first, since repeating the statement on it cannot succeed. A
// locked SQLite file counts as transient here, yet ends a scan once it reaches ReportDiagnostics,
// so a retry has to come before the failure is reported.
bool IsTransientFailure(const std::vector<SqlDiagnostic>& records) {
    // PostgreSQL's serialization failure and deadlock; SQLite's busy and locked file or table.
    return !IsLostConnection(records) &&
           SaysAny(records, {"40001", "40P01"},
                   {"database is locked", "database table is locked", "database is busy"});
}

void CQDBConnectoid::ReportError(const char* sourceFile, int line, SQLHSTMT hstmt, SQLRETURN rc,
                                 const char* sql) {
    // A success code returns at once, which allows a call to be reported without testing its
    // result first.
    if (IsSuccess(rc)) return;
    std::vector<SqlDiagnostic> records;
    if (hstmt != SQL_NULL_HSTMT) {
        records = ReadDiagnostics(SQL_HANDLE_STMT, hstmt);
        // Some failures leave nothing on the statement. The second call passes the null handle and
        // so reads the connection's records instead; it cannot come back to this branch, so the
        // recursion is one level deep.
        if (records.empty()) {
            ReportError(sourceFile, line, SQL_NULL_HSTMT, rc, sql);
            return;
        }
    } else if (m_pDatabase) {
        records = ReadDiagnostics(SQL_HANDLE_DBC, m_pDatabase->Handle());
    }
    ReportDiagnostics(sourceFile, line, records, sql);
}

// Decides what a failure leads to. A lost connection, a lock kept too long during a scan or a
// permanent write failure is logged and aborts without a question. Once aborted, further failures
// are only traced and logged. Whatever remains is put to the user, and Cancel or an unattended
// answer of -1 aborts as well, while OK lets the caller go on with its failed result.
void CQDBConnectoid::ReportDiagnostics(const char* sourceFile, int line, const std::vector<SqlDiagnostic>& records,
                                       const char* sql) {
    std::string text = FormatSqlFailure(sourceFile, line, records, sql);
    const bool lost = IsLostConnection(records);
    // Noted even when the run is already aborted, because this comes before both of the IsAborted
    // tests below.
    if (lost) m_mother->SetConnectionLost();
    // A scan's document that another program kept locked past the wait: one answer, the scan
    // ends (a rescan is undone), rather than waiting on a lock without end or keeping a scan
    // whose writes failed.
    const bool locked =
        !lost && m_mother->IsSqliteEngine() && m_mother->HasAbortCallback() && IsLockedFile(records);
    const char* const ending = lost     ? "The connection to the database was lost, so the scan ends."
                               : locked ? kLockedByAnotherProgram
                                        : PermanentWriteFailureWords(records);
    // The IsAborted test makes the ending be said once: the first such failure aborts, and the
    // ones that follow take the suppressed path below.
    if (!m_mother->IsAborted() && ending) {
        // A full disk, a read-only file, a failing device or a database server that went away:
        // no answer and no retry can mend it, and every later statement would fail the same
        // way. The scan ends through its abort, which says first what failed.
        text = std::string(ending) + "\n" + text;
        TraceText("-- " + text);
        SystemLog(LOG_ERR, text);
        m_mother->Abort();
        return;
    }
    if (m_mother->IsAborted()) {
        // Suppressed while aborted, but never lost from the record.
        TraceText("-- suppressed: " + text);
        SystemLog(LOG_ERR, text);
        return;
    }
    TraceText("-- " + text);
    int answer;
    if (HasMessageBoxHandler() && CSingleServer::ServingCaller() != std::thread::id() &&
        CSingleServer::ServingCaller() == m_mother->OwnerThread()) {
        // The thread that would show the box waits for this request: a box would never be
        // answered. Logged, and answered as an unattended run answers.
        SystemLog(LOG_ERR, text);
        answer = -1;
    } else {
        answer = ErrorMessageBox(text, MB_OKCANCEL | MB_ICONERROR);
    }
    if (answer == IDCANCEL || answer == -1) m_mother->Abort();
}

// Looks at the first record only. It has to be asked before the handle is used for another call or
// freed, because ODBC then discards the records.
bool CQDBConnectoid::IsDuplicateKey(SQLHSTMT hstmt, SQLRETURN rc) {
    if (IsSuccess(rc)) return false;
    auto records = ReadDiagnostics(SQL_HANDLE_STMT, hstmt);
    return !records.empty() && records[0].state == "23000";
}

// Binds addresses, not values: the driver reads the arguments and the indicators in store when the
// statement executes, so both must stay alive and in place until then. Old bindings are removed
// first, which keeps a prepared handle from holding pointers of an earlier run. A failed binding
// makes the result false but does not keep the remaining ones from being tried.
bool CQDBConnectoid::BindParameters(SQLHSTMT hstmt, const char* letters, SqlArgs args, SqlParamStore& store) {
    SQLRETURN rc = SQLFreeStmt(hstmt, SQL_RESET_PARAMS);
    QDB_REPORT(*this, hstmt, rc, nullptr);
    auto plan = PlanParameters(letters);
    // Sized once before the loop, because the driver is given pointers into this vector; growing
    // it later could move the elements away from under them.
    store.indicators.assign(plan.size(), 0);
    bool ok = IsSuccess(rc);
    SQLULEN maxText = static_cast<SQLULEN>(m_mother->MaxText());
    for (size_t i = 0; i < plan.size(); ++i) {
        const ParamPlan& p = plan[i];
        if (p.letter == '-') continue;
        // A letter with no argument left for it is treated like a null pointer and binds NULL,
        // rather than reading past the end of the argument array.
        const void* value = p.argument >= 0 && static_cast<size_t>(p.argument) < args.count
                                ? args.values[p.argument]
                                : nullptr;
        SQLLEN* ind = &store.indicators[i];
        SQLPOINTER ptr = const_cast<void*>(value);
        SQLUSMALLINT n = static_cast<SQLUSMALLINT>(p.number);
        switch (p.letter) {
            // For fixed-size types the indicator only says whether there is a value: 0 for yes,
            // SQL_NULL_DATA for NULL. The type itself tells the driver how many bytes to read.
            case 'B':
                *ind = value ? 0 : SQL_NULL_DATA;
                rc = SQLBindParameter(hstmt, n, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 0, 0, ptr, 0, ind);
                break;
            case 'D':
                *ind = value ? 0 : SQL_NULL_DATA;
                rc = SQLBindParameter(hstmt, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, ptr, 0, ind);
                break;
            case 'I':
                *ind = value ? 0 : SQL_NULL_DATA;
                // In asynchronous mode ODBC wants the same call repeated, with the same arguments,
                // until it returns something other than SQL_STILL_EXECUTING. The other such loops
                // do the same.
                do {
                    rc = SQLBindParameter(hstmt, n, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, ptr, 0,
                                          ind);
                } while (rc == SQL_STILL_EXECUTING);
                break;
            case 'S':
                // NUL-terminated text; a null pointer binds NULL.
                *ind = value ? SQL_NTS : SQL_NULL_DATA;
                do {
                    rc = SQLBindParameter(hstmt, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, maxText, 0, ptr,
                                          static_cast<SQLLEN>(maxText + 1), ind);
                } while (rc == SQL_STILL_EXECUTING);
                break;
            case 'T':
                *ind = value ? 0 : SQL_NULL_DATA;
                // 19 is the length of "2024-01-31 23:59:59", and the scale of 0 means no
                // fractional seconds, in keeping with the fraction of 0 set by TimeToTimestamp.
                rc = SQLBindParameter(hstmt, n, SQL_PARAM_INPUT, SQL_C_TIMESTAMP, SQL_TIMESTAMP, 19, 0, ptr,
                                      0, ind);
                break;
            // A letter outside the known set binds NULL, so the parameter still has a binding when
            // the statement executes.
            default:
                *ind = SQL_NULL_DATA;
                rc = SQLBindParameter(hstmt, n, SQL_PARAM_INPUT, SQL_C_LONG, SQL_CHAR, 0, 0, nullptr, 0, ind);
                break;
        }
        QDB_REPORT(*this, hstmt, rc, nullptr);
        if (!IsSuccess(rc)) ok = false;
    }
    return ok;
}

// Runs one statement whose rows, if it has any, are not wanted, and frees the handle on the way
// out. The quiet flag concerns execution alone: a failed prepare is reported in either case. The
// result is that of the execution, or of the prepare if it got no further.
bool CQDBConnectoid::DoSql(bool quiet, const char* sql, const char* letters, SqlArgs args) {
    CheckThread("DoSql", sql);
    TraceText(sql);
    SQLHSTMT hstmt;
    if (!AllocStmt(hstmt)) return false;
    SQLRETURN rc;
    do {
        rc = AwaitServer(m_mother, [&] { return SQLPrepare(hstmt, Sql(sql), SQL_NTS); });
    } while (rc == SQL_STILL_EXECUTING);
    QDB_REPORT(*this, hstmt, rc, sql);
    if (IsSuccess(rc)) {
        // Declared in the block that also executes, so the indicators are still there when the
        // driver reads them.
        SqlParamStore store;
        if (letters && *letters) BindParameters(hstmt, letters, args, store);
        do {
            rc = AwaitServer(m_mother, [&] { return SQLExecute(hstmt); });
        } while (rc == SQL_STILL_EXECUTING);
        if (!quiet)
            QDB_REPORT(*this, hstmt, rc, sql);
        else if (!IsSuccess(rc))
            TraceText("-- quiet failure");
    }
    FreeStmt(hstmt);
    return IsSuccess(rc);
}

// Prepares, binds, executes and fetches the first row, so the returned set already stands on row
// one; a loop reads first and calls MoveNext afterwards. The pointer returned is never null. With
// no rows or after a failure the set has no handle, and its failed flag tells the two apart.
std::unique_ptr<CQSet> CQDBConnectoid::GetSet(int flag, const char* sql, const char* letters, SqlArgs args) {
    CheckThread("GetSet", sql);
    SQLHSTMT hstmt;
    if (!AllocStmt(hstmt))
        return std::make_unique<CQSet>(this, flag, static_cast<SQLHSTMT>(SQL_NULL_HSTMT), sql, true);
    SQLRETURN rc = AwaitServer(m_mother, [&] { return SQLPrepare(hstmt, Sql(sql), SQL_NTS); });
    QDB_REPORT(*this, hstmt, rc, sql);
    // A failed prepare is reported once; binding and executing it would only report it again.
    if (IsSuccess(rc)) {
        SqlParamStore store;
        if (letters && *letters) BindParameters(hstmt, letters, args, store);
        rc = AwaitServer(m_mother, [&] { return SQLExecute(hstmt); });
        QDB_REPORT(*this, hstmt, rc, sql);
        if (IsSuccess(rc)) {
            rc = AwaitServer(m_mother, [&] { return SQLFetch(hstmt); });
            if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
                // The handle outlives this call inside the set, while store and the caller's
                // arguments may not. Resetting the parameters removes those addresses from it.
                // From here on the set owns the handle, which is why FreeStmt is skipped on this
                // path.
                SQLFreeStmt(hstmt, SQL_RESET_PARAMS);
                return std::make_unique<CQSet>(this, flag, hstmt, sql);
            }
            if (rc != SQL_NO_DATA) QDB_REPORT(*this, hstmt, rc, sql);
        }
    }
    FreeStmt(hstmt);
    // SQL_NO_DATA means the query worked and found nothing, so it does not mark the set as failed.
    // Other codes that arrive here do.
    return std::make_unique<CQSet>(this, flag, static_cast<SQLHSTMT>(SQL_NULL_HSTMT), sql, rc != SQL_NO_DATA);
}

// Like GetSet, but failures of prepare, execute and fetch go to the caller through rc and are not
// reported. After a query without rows rc holds SQL_NO_DATA. It starts as SQL_ERROR so that a
// missing connection also reads as a failure.
std::unique_ptr<CQSet> CQDBConnectoid::GetSetQuiet(int flag, SQLRETURN& rc, const char* sql,
                                                   const char* letters, SqlArgs args) {
    CheckThread("GetSet", sql);
    SQLHSTMT hstmt;
    rc = SQL_ERROR;
    if (!AllocStmt(hstmt))
        return std::make_unique<CQSet>(this, flag, static_cast<SQLHSTMT>(SQL_NULL_HSTMT), sql, true);
    rc = AwaitServer(m_mother, [&] { return SQLPrepare(hstmt, Sql(sql), SQL_NTS); });
    if (IsSuccess(rc)) {
        SqlParamStore store;
        if (letters && *letters) BindParameters(hstmt, letters, args, store);
        rc = AwaitServer(m_mother, [&] { return SQLExecute(hstmt); });
        if (IsSuccess(rc)) {
            rc = AwaitServer(m_mother, [&] { return SQLFetch(hstmt); });
            if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
                SQLFreeStmt(hstmt, SQL_RESET_PARAMS);
                return std::make_unique<CQSet>(this, flag, hstmt, sql);
            }
        }
    }
    FreeStmt(hstmt);
    return std::make_unique<CQSet>(this, flag, static_cast<SQLHSTMT>(SQL_NULL_HSTMT), sql, rc != SQL_NO_DATA);
}

// Runs a statement the caller has prepared and keeps. Failures are reported before the parameters
// are reset, as the next call on the handle would discard the records.
SQLRETURN CQDBConnectoid::ExecutePreparedArgs(const char* sql, SQLHSTMT hstmt, const char* letters,
                                              SqlArgs args) {
    CheckThread("DoSql", sql);
    SqlParamStore store;
    BindParameters(hstmt, letters, args, store);
    SQLRETURN rc;
    do {
        rc = AwaitServer(m_mother, [&] { return SQLExecute(hstmt); });
    } while (rc == SQL_STILL_EXECUTING);
    QDB_REPORT(*this, hstmt, rc, sql);
    // store ends with this method, so its addresses must leave the handle before the return. The
    // outcome of the reset is kept apart, and the caller gets the result of the execution.
    SQLRETURN reset;
    do {
        reset = SQLFreeStmt(hstmt, SQL_RESET_PARAMS);
    } while (reset == SQL_STILL_EXECUTING);
    return rc;
}

void CQDBConnectoid::BindColumns(SQLHSTMT hstmt, const char* letters, ...) {
    va_list ap;
    va_start(ap, letters);
    BindColumnsV(hstmt, letters, ap);
    va_end(ap);
}

void CSqlStatement::BindColumns(const char* letters, ...) {
    if (m_hstmt == SQL_NULL_HSTMT) return;
    va_list ap;
    va_start(ap, letters);
    m_connection->BindColumnsV(m_hstmt, letters, ap);
    va_end(ap);
}

// Reads the variable arguments in step with the letters, so the two must agree exactly. For "iS"
// the caller passes an int32 pointer, then a buffer, its size as int, and an SQLLEN pointer. An
// upper-case letter adds that last indicator pointer for b, i, t and s. The letter d takes one
// argument but leaves its column unbound. The addresses are written at each fetch, so they must
// outlive the fetching.
void CQDBConnectoid::BindColumnsV(SQLHSTMT hstmt, const char* letters, va_list ap) {
    SQLFreeStmt(hstmt, SQL_UNBIND);
    SQLUSMALLINT column = 0;
    for (const char* p = letters; p && *p; ++p) {
        ++column;
        bool upper = *p >= 'A' && *p <= 'Z';
        char c = static_cast<char>(upper ? *p + 32 : *p);
        SQLRETURN rc = SQL_SUCCESS;
        if (c == 'b' || c == 'i' || c == 't') {
            void* value = va_arg(ap, void*);
            // Without an indicator ODBC has nowhere to put a NULL and the fetch fails on one, so
            // lower-case letters suit columns that cannot be NULL.
            SQLLEN* ind = upper ? va_arg(ap, SQLLEN*) : nullptr;
            SQLSMALLINT type = c == 'b' ? SQL_C_BIT : c == 'i' ? SQL_C_SLONG : SQL_C_TIMESTAMP;
            rc = SQLBindCol(hstmt, column, type, value, 0, ind);
        } else if (c == 's') {
            void* buffer = va_arg(ap, void*);
            int length = va_arg(ap, int);
            SQLLEN* ind = upper ? va_arg(ap, SQLLEN*) : nullptr;
            rc = SQLBindCol(hstmt, column, SQL_C_CHAR, buffer, length, ind);
        } else if (c == 'd') {
            (void)va_arg(ap, void*);
        } else {
            DebugMessage("I told you not do do that\n");
        }
        QDB_REPORT(*this, hstmt, rc, nullptr);
    }
}

// Turns a name into its row id: cache, then table, then insert. The table holds the name cut to
// kNameCut bytes, while the cache is keyed by the full name, so two names that agree in everything
// kept by the cut share one row and id. Returns 0 for an empty name or a failure, and nothing is
// cached then. typeValue is written only with a new row; a name already stored keeps its old type.
int32_t CQDBConnectoid::FindOrInsertName(const std::string& name, const char* table, const char* idColumn,
                                         const char* nameColumn, HighWaterMark mark, CQValIdCache* valId,
                                         CQIdValCache* idVal, int typeValue, const char* typeColumn) {
    // An empty name has no row: NULL never matches and the name columns are NOT NULL.
    if (name.empty()) return 0;
    if (valId) {
        if (int32_t id = valId->Lookup(name)) return id;
    }
    std::string cut = Utf8Cut(name, kNameCut);
    std::string select = StringPrintf("SELECT %s FROM %s WHERE %s = ?", idColumn, table, nameColumn);
    // Has three outcomes: false when the query failed, true with an id, or true with id 0 when
    // there is no such row. Only the last permits an insert; inserting after a failed query could
    // store the name twice. It goes through m_file when that is set and through this connection
    // otherwise.
    auto lookup = [&](bool report, int32_t& id) -> bool {
        if (m_file) {
            bool found = false;
            auto a = PackSqlArgs(cut.c_str());
            if (!m_file->QueryInt(select.c_str(), select, "s", SqlArgs{a.data(), a.size()}, id, found, !report))
                return false;
            if (!found) id = 0;
            return true;
        }
        SQLHSTMT hstmt;
        if (!AllocStmt(hstmt)) return false;
        // Tells the driver that the text ends at its NUL, so cut must stay unchanged until the
        // statement has executed.
        SQLLEN ind = SQL_NTS;
        SQLRETURN rc = SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR,
                                        static_cast<SQLULEN>(m_mother->MaxText()), 0, cut.data(),
                                        static_cast<SQLLEN>(cut.size() + 1), &ind);
        if (IsSuccess(rc))
            rc = AwaitServer(m_mother, [&] { return SQLExecDirect(hstmt, Sql(select.c_str()), SQL_NTS); });
        bool found = false;
        if (IsSuccess(rc)) {
            rc = AwaitServer(m_mother, [&] { return SQLFetch(hstmt); });
            if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
                SQLINTEGER v = 0;
                SQLLEN vi = 0;
                rc = SQLGetData(hstmt, 1, SQL_C_SLONG, &v, 0, &vi);
                if (IsDataValid(rc, vi)) {
                    id = v;
                    found = true;
                }
            }
        }
        if (report && !IsSuccess(rc)) QDB_REPORT(*this, hstmt, rc, select.c_str());
        FreeStmt(hstmt);
        if (!IsSuccess(rc)) return false;
        return found || (id = 0, true);
    };
    CheckThread("FindOrInsertName", select.c_str());
    int32_t id = 0;
    if (!lookup(true, id)) return 0;
    if (id == 0) {
        // The id is chosen here and not by the database, so it is known before the insert. If the
        // insert fails the number belongs to no row and is replaced by the result of a second
        // lookup.
        id = m_mother->NextId(mark);
        std::string insert =
            typeColumn ? StringPrintf("INSERT INTO %s (%s,%s,%s) VALUES (?,?,?)", table, idColumn, nameColumn,
                                      typeColumn)
                       : StringPrintf("INSERT INTO %s (%s,%s) VALUES (?,?)", table, idColumn, nameColumn);
        bool inserted;
        if (m_file) {
            auto a = PackSqlArgs(&id, cut.c_str(), &typeValue);
            inserted = m_file->Execute(insert.c_str(), insert, typeColumn ? "isi" : "is", SqlArgs{a.data(), a.size()});
        } else {
            inserted = typeColumn ? Execute(insert.c_str(), "isi", &id, cut.c_str(), &typeValue)
                                  : Execute(insert.c_str(), "is", &id, cut.c_str());
        }
        if (!inserted) {
            // Another connection may have stored the same name meanwhile; never hand out an id
            // without a row.
            id = 0;
            // Asked without reporting this time, since a miss or failure here simply ends in 0. If
            // the row was stored by someone else, its id is used and cached like one inserted
            // here.
            if (!lookup(false, id)) return 0;
            if (id == 0) return 0;
        }
    }
    // Reached only with an id that has a row, so the caches do not hold a failed lookup and the
    // next call for such a name tries again.
    if (valId) valId->Insert(name, id);
    if (idVal) idVal->Insert(name, id);
    return id;
}

int32_t CQDBConnectoid::GetAuthorId(const std::string& name) {
    if (name.empty()) return 0;
    return FindOrInsertName(name, "ZOL_AUTHOR", "Id", "Name", kMarkAuthor, &m_mother->AuthorId(), nullptr);
}

int32_t CQDBConnectoid::GetSchemeId(const std::string& name) {
    return FindOrInsertName(name, "ZOL_SCHEME", "Id", "Name", kMarkScheme, &m_mother->SchemeId(), nullptr);
}

int32_t CQDBConnectoid::GetDomainId(const std::string& host) {
    return FindOrInsertName(host, "ZOL_DOMAIN", "DomainId", "DomainName", kMarkDomain, &m_mother->DomainId(),
                            nullptr);
}

// The lookup goes by text alone: a text already stored returns its id whatever messageType is
// passed. This is the one caller here that also fills the reverse cache, from id to text.
int32_t CQDBConnectoid::GetMessageId(const std::string& text, int messageType) {
    return FindOrInsertName(text, "ZOL_MESSAGE", "Id", "ZolMessage", kMarkMessage, &m_mother->MessageId(),
                            &m_mother->IdMessage(), messageType, "zol_message_type");
}

// Leaves storing to the id server and adds only the caches. Without a server a URL that is not
// cached gives 0.
int32_t CQDBConnectoid::GetUrlId(const std::string& canonical) {
    CQDBIdServer* server = m_mother->IdServer();
    // During a scan the id server's map knows every URL; the caches would only churn.
    if (server && server->UsesMaps()) return server->GetUrlId(canonical);
    if (int32_t id = m_mother->UrlId().Lookup(canonical)) return id;
    int32_t id = server ? server->GetUrlId(canonical) : 0;
    // An id of 0 stays out of the caches, so a URL that could not be resolved now is asked for
    // again later.
    if (id != 0) {
        m_mother->UrlId().Insert(canonical, id);
        m_mother->IdUrl().Insert(canonical, id);
    }
    return id;
}

// Follows the same path as GetUrlId, with the cache pair for phrases.
int32_t CQDBConnectoid::GetKeyId(const std::string& phrase) {
    CQDBIdServer* server = m_mother->IdServer();
    if (server && server->UsesMaps()) return server->GetKeyId(phrase);
    if (int32_t id = m_mother->KeyId().Lookup(phrase)) return id;
    int32_t id = server ? server->GetKeyId(phrase) : 0;
    if (id != 0) {
        m_mother->KeyId().Insert(phrase, id);
        m_mother->IdKey().Insert(phrase, id);
    }
    return id;
}

// Folds case in the program and compares row by row, so the match does not depend on how the
// engine compares letters. The cost grows with the whole table. If several rows fold to the same
// text, the first one delivered wins; 0 means none matched or the query failed.
int32_t CQDBConnectoid::FindFoldedKeyPhrase(const std::string& phrase) {
    const std::string folded = FoldCase(phrase);
    SQLRETURN rc = SQL_SUCCESS;
    auto set = SelectQuiet(rc, "SELECT ZOL_Id, ZOL_Phrase FROM ZOL_KEYPHRASE_203");
    if (!IsSuccess(rc)) return 0;
    std::string text;
    for (; !set->IsEOF(); set->MoveNext()) {
        int32_t id = 0;
        if (set->GetInt(1, id) && set->GetString(2, text) && FoldCase(text) == folded) return id;
    }
    return 0;
}

// Reduces a content type to what is compared and cached: "Text/HTML ; charset=utf-8" becomes
// "text/html". The parameters are cut before the trimming because the blank in front of the
// semicolon is at the end only after that. Blanks at the start are kept.
std::string MimeKey(const std::string& contentType) {
    std::string text = AsciiLower(contentType);
    size_t semi = text.find(';');
    if (semi != std::string::npos) text.erase(semi);
    while (!text.empty() && IsAsciiSpace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

// Accepts a bare "text" and the text types except style sheets and scripts: "text/plain" passes,
// "text/css" and "application/json" do not. The comparison is on the lowered key, so the entries
// in the list must be in lower case.
bool IsTextContentType(const std::string& contentType) {
    const std::string key = MimeKey(contentType);
    if (key == "text") return true;
    if (key.rfind("text/", 0) != 0) return false;
    static const char* const kNoPages[] = {"css",      "javascript",   "ecmascript",  "jscript",
                                           "vbscript", "x-javascript", "x-ecmascript"};
    const std::string minor = key.substr(5);
    return std::none_of(std::begin(kNoPages), std::end(kNoPages),
                        [&](const char* type) { return minor == type; });
}

// Caches by the whole lowered key but stores it split at the first slash: "image/png" gives major
// "image" and minor "png". A type without a slash is stored as major alone. Gives 0 when nothing
// is left of the type or the insert fails.
int32_t CQDBConnectoid::GetMimeId(const std::string& contentType) {
    if (contentType.empty()) return 0;
    std::string text = MimeKey(contentType);
    if (text.empty()) return 0;
    if (int32_t id = m_mother->MimeId().Lookup(text)) return id;
    std::string major = text, minor;
    size_t slash = text.find('/');
    if (slash != std::string::npos) {
        major = text.substr(0, slash);
        minor = text.substr(slash + 1);
    }
    // A header from outside may be longer than the column; cut it as names are cut.
    major = Utf8Cut(major, kNameCut);
    minor = Utf8Cut(minor, kNameCut);
    const char* params = "";
    int32_t id = 0;
    auto set = Select("SELECT Id FROM ZOL_MIME WHERE Major = ? AND Minor = ? AND Params = ?", "sss",
                      major.c_str(), minor.c_str(), params);
    if (!set->IsEOF()) {
        set->GetInt(1, id);
    } else {
        id = m_mother->NextId(kMarkMime);
        if (!Execute("INSERT INTO ZOL_MIME (Id,Major,Minor,Params)VALUES (?,?,?,?)", "isss", &id,
                     major.c_str(), minor.c_str(), params))
            return 0;
    }
    // Keyed by the uncut text, as the lookup at the top is, so an overlong type is found in the
    // cache next time without cutting it again.
    if (id != 0) m_mother->MimeId().Insert(text, id);
    return id;
}

bool CQDBConnectoid::DeleteParameter(const std::string& section, const std::string& key) {
    return Execute("DELETE FROM ZOL_OPT_PARAMETER_203 WHERE ZOL_Section = ? AND ZOL_Keyname = ?", "ss",
                   section.c_str(), key.c_str());
}

// Deletes and then inserts, which serves a new key and an existing one alike and leaves one row
// for the key. The delete must come first, or it would remove the new row too. A null value is
// stored as NULL, which is not the same as deleting the parameter.
bool CQDBConnectoid::SetParameter(const std::string& section, const std::string& key,
                                  const std::string* value) {
    DeleteParameter(section, key);
    return Execute("INSERT INTO ZOL_OPT_PARAMETER_203 (ZOL_Section,zol_Keyname,zol_KeyValue) VALUES (?,?,?)",
                   "sss", section.c_str(), key.c_str(), value ? value->c_str() : nullptr);
}

bool CQDBConnectoid::SetParameterInt(const std::string& section, const std::string& key, int value) {
    std::string text = StringPrintf("%d", value);
    return SetParameter(section, key, &text);
}

void CQDBConnectoid::OpenTrace() {
    CloseTrace();
    std::string path = ProgramFolder() + "/trace.sql";
    // Only an existing file is written: the trace is switched on by creating it.
    int fd = OpenNoFollow(path, O_WRONLY | O_TRUNC);
    if (fd < 0) return;
    m_trace = fdopen(fd, "w");
    // Once fdopen succeeds the stream owns the descriptor and fclose in CloseTrace closes both.
    // Only when it fails does the descriptor have to be closed here.
    if (!m_trace) close(fd);
}

void CQDBConnectoid::CloseTrace() {
    if (m_trace) {
        fclose(m_trace);
        m_trace = nullptr;
    }
}

// Text beyond the buffer is cut by vsnprintf, which still ends it with a NUL. SQL should go to
// TraceText directly, because a percent sign in it would be read as a format.
void CQDBConnectoid::Trace(const char* format, ...) {
    if (!m_trace) return;
    char buffer[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    TraceText(buffer);
}

// Writes at most 2047 bytes of the text and adds a newline if that piece does not end in one, so a
// statement cut in the middle still ends its line.
void CQDBConnectoid::TraceText(const std::string& text) {
    if (!m_trace) return;
    std::string line = text.substr(0, 2047);
    fputs(line.c_str(), m_trace);
    if (line.empty() || line.back() != '\n') fputc('\n', m_trace);
    // Flushed after every entry, so that the last statement is in the file even if the process
    // ends abruptly.
    fflush(m_trace);
}

// Runs the statements of a file in order and stops at the first that fails; those before it have
// already been run. A file that cannot be opened gives false without a message, while an empty one
// counts as success.
bool CQDBConnectoid::RunScriptFile(const std::string& path, bool quiet) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        ErrorMessageBox("Cannot read " + path, MB_OK | MB_ICONERROR);
        return false;
    }
    std::string text = ss.str();
    const char* cursor = text.c_str();
    // RunScript moves the cursor past the piece it takes, up to the terminating NUL, which is what
    // ends this loop.
    while (*cursor) {
        if (!RunScript(cursor, quiet)) return false;
    }
    return true;
}

// Takes one statement off the text at cursor. It splits at the next semicolon without regard to
// quotes or comments, so a script must not have a semicolon inside a literal. A blank piece, such
// as the one after the last semicolon, counts as success.
bool CQDBConnectoid::RunScript(const char*& cursor, bool quiet) {
    const char* end = std::strchr(cursor, ';');
    std::string piece = end ? std::string(cursor, end) : std::string(cursor);
    // Moved on before the statement runs, so the cursor stands behind the piece even when it
    // fails.
    cursor = end ? end + 1 : cursor + std::strlen(cursor);
    piece = TrimAscii(piece);
    if (piece.empty()) return true;
    std::string sql = ExpandTypeMacros(piece);
    return ExecuteFlagged(quiet, sql.c_str());
}

std::string CQDBConnectoid::ExpandTypeMacros(const std::string& text) const {
    std::string out;
    out.reserve(text.size() + 64);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$' && i + 1 < text.size()) {
            char c = text[i + 1];
            int macro = c == 'S'   ? kTypeText
                        : c == 'T' ? kTypeTime
                        : c == 'I' ? kTypeInt
                        : c == 'B' ? kTypeBit
                                   : -1;
            if (macro >= 0) {
                out += m_mother->Type(macro).ddl;
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Makes a text match literally in a LIKE pattern. With a backslash as escape, "50%_a" becomes
// "50\%\_a". Calling it twice on the same text would escape the escapes. Where the engine names no
// escape, the text is left as it was.
void CQDBConnectoid::EscapeBars(std::string& text) const {
    const std::string& escape = m_mother->SearchEscape();
    if (escape.empty()) return;
    std::string out;
    for (char c : text) {
        // Characters of the escape string itself are escaped too; otherwise one already in the
        // text would take away the meaning of the character after it.
        if (c == '_' || c == '%' || escape.find(c) != std::string::npos) out += escape;
        out += c;
    }
    text = out;
}

// Reads a number column of the current row. A NULL gives true with value 0, so the result cannot
// tell it from a stored 0; false means the read failed.
bool ReadColumnInt(CQDBConnectoid* conn, SQLHSTMT hstmt, int column, int32_t& value) {
    value = 0;
    SQLSMALLINT type = 0;
    SQLRETURN rc = SQLDescribeCol(hstmt, static_cast<SQLUSMALLINT>(column), nullptr, 0, nullptr, &type,
                                  nullptr, nullptr, nullptr);
    SQLLEN ind = 0;
    // Floating-point columns are fetched as double and cut toward zero here: 2.9 gives 2 and -2.9
    // gives -2. If the column cannot be described, type stays 0 and the integer path is taken.
    if (type == SQL_FLOAT || type == SQL_REAL || type == SQL_DOUBLE) {
        double d = 0;
        rc = SQLGetData(hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, &d, 0, &ind);
        QDB_REPORT(*conn, hstmt, rc, nullptr);
        if (!CQDBConnectoid::IsSuccess(rc)) return false;
        if (ind == SQL_NULL_DATA || ind == SQL_NO_TOTAL) return true;
        value = static_cast<int32_t>(std::trunc(d));
        return true;
    }
    SQLINTEGER v = 0;
    rc = SQLGetData(hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, &v, 0, &ind);
    QDB_REPORT(*conn, hstmt, rc, nullptr);
    if (!CQDBConnectoid::IsSuccess(rc)) return false;
    if (ind != SQL_NULL_DATA && ind != SQL_NO_TOTAL) value = v;
    return true;
}

// Reads a text of unknown length in two calls. The one-byte probe has room for the NUL alone, so
// it takes no characters and yields the length; the second call then fetches the text. For "abc"
// the length is 3 and the buffer gets 4 bytes. NULL gives false, an empty text gives true. A
// column should be read once per row, because the driver continues where the last read ended.
bool ReadColumnString(CQDBConnectoid* conn, SQLHSTMT hstmt, int column, std::string& value) {
    value.clear();
    if (hstmt == SQL_NULL_HSTMT) return false;
    char probe[1];
    SQLLEN length = 0;
    SQLRETURN rc =
        SQLGetData(hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, probe, sizeof probe, &length);
    if (!CQDBConnectoid::IsSuccess(rc)) {
        QDB_REPORT(*conn, hstmt, rc, nullptr);
        return false;
    }
    if (length == SQL_NULL_DATA) return false;
    if (length == SQL_NO_TOTAL || length < 1) return true;
    if (rc == SQL_SUCCESS) return true;  // nothing was left over
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    SQLLEN got = 0;
    rc = SQLGetData(hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_CHAR, buffer.data(),
                    static_cast<SQLLEN>(buffer.size()), &got);
    if (!SQL_SUCCEEDED(rc)) return false;
    // Takes the text up to its first NUL, whatever the size of the buffer.
    value.assign(buffer.data(), std::strlen(buffer.data()));
    return true;
}

// Takes over hstmt and frees it in Drop. A null handle is allowed and makes a set without rows;
// failed then records whether an error was the cause.
CQSet::CQSet(CQDBConnectoid* connection, int flag, SQLHSTMT hstmt, const char* sql, bool failed)
    : m_flag(flag), m_connection(connection), m_hstmt(hstmt), m_sql(sql ? sql : ""), m_failed(failed) {
    if (m_hstmt != SQL_NULL_HSTMT) {
        SQLSMALLINT n = 0;
        SQLNumResultCols(m_hstmt, &n);
        m_columns = n;
    }
}

CQSet::~CQSet() {
    Drop();
}

// Safe to repeat, because the handle is cleared once freed. MoveNext calls it at the end of the
// rows, and the destructor calls it again.
void CQSet::Drop() {
    if (m_hstmt != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
        m_hstmt = SQL_NULL_HSTMT;
    }
}

// Steps to the next row, or gives up the statement when there is none. After the loop only
// m_failed shows whether the rows ran out or a fetch broke off. Further calls do nothing.
void CQSet::MoveNext() {
    if (m_hstmt == SQL_NULL_HSTMT) return;
    SQLRETURN rc = AwaitServer(ServicesOf(m_connection), [&] { return SQLFetch(m_hstmt); });
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return;
    if (rc != SQL_NO_DATA) {
        m_failed = true;
        if (m_connection) QDB_REPORT(*m_connection, m_hstmt, rc, m_sql.c_str());
    }
    // Comes after the report, since freeing the handle would take its error records along.
    Drop();
}

bool CQSet::GetInt(int column, int32_t& value) {
    if (!ValidColumn(column)) return false;
    return ReadColumnInt(m_connection, m_hstmt, column, value);
}

// Goes through GetInt, so a NULL gives true with 0. Only the low 16 bits are kept, so the column's
// values must fit that range.
bool CQSet::GetShort(int column, int16_t& value) {
    int32_t v = 0;
    bool ok = GetInt(column, v);
    value = static_cast<int16_t>(v);
    return ok;
}

bool CQSet::GetString(int column, std::string& value) {
    value.clear();
    if (!ValidColumn(column)) return false;
    return ReadColumnString(m_connection, m_hstmt, column, value);
}

// Any number other than 0 counts as true. Unlike GetInt, a NULL gives false as the result, with
// value set to false.
bool CQSet::GetBool(int column, bool& value) {
    value = false;
    if (!ValidColumn(column)) return false;
    SQLINTEGER v = 0;
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(m_hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_SLONG, &v, 0, &ind);
    if (!CQDBConnectoid::IsDataValid(rc, ind) || ind == SQL_NO_TOTAL) return false;
    value = v != 0;
    return true;
}

// Treats the stored fields as local time. The result is false, with kInvalidTime in value, for a
// NULL, for a failed read and for fields that make no valid time.
bool CQSet::GetTime(int column, PlatformTime& value) {
    value = kInvalidTime;
    if (!ValidColumn(column)) return false;
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN ind = 0;
    SQLRETURN rc =
        SQLGetData(m_hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_TIMESTAMP, &ts, sizeof ts, &ind);
    if (!CQDBConnectoid::IsDataValid(rc, ind) || ind == SQL_NO_TOTAL) return false;
    value = LocalFields(ts);
    return value != kInvalidTime;
}

bool CQSet::GetDouble(int column, double& value) {
    value = 0.0;
    if (!ValidColumn(column)) return false;
    double d = 0;
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(m_hstmt, static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, &d, 0, &ind);
    if (!CQDBConnectoid::IsDataValid(rc, ind) || ind == SQL_NO_TOTAL) return false;
    value = d;
    return true;
}

// While a handle is held this returns true without looking at sql, so one object can be prepared
// again before each use at no cost. To change the text, call Close first.
bool CSqlStatement::Prepare(const char* sql) {
    if (m_hstmt != SQL_NULL_HSTMT) return true;
    m_sql = sql;
    if (!m_connection->AllocStmt(m_hstmt)) return false;
    SQLRETURN rc = AwaitServer(ServicesOf(m_connection),
                               [&] { return SQLPrepare(m_hstmt, Sql(m_sql.c_str()), SQL_NTS); });
    return CQDBConnectoid::IsSuccess(rc);
}

// Runs the prepared statement and moves to its first row. A cursor still open is logged and closed
// first, because ODBC refuses to execute a statement whose cursor is open.
void CSqlStatement::OpenSet() {
    if (m_hstmt == SQL_NULL_HSTMT) return;
    if (m_cursorOpen) {
        SystemLog(LOG_WARNING, "GetSet called, but set already allocated");
        CloseCursor();
    }
    // Set before the execution because MoveNext returns at once without it. The failure path below
    // clears it again through CloseCursor.
    m_cursorOpen = true;
    m_connection->TraceText(m_sql);
    SQLRETURN rc = AwaitServer(ServicesOf(m_connection), [&] { return SQLExecute(m_hstmt); });
    QDB_REPORT(*m_connection, m_hstmt, rc, m_sql.c_str());
    if (!CQDBConnectoid::IsSuccess(rc)) {
        CloseCursor();
        return;
    }
    MoveNext();
    // MoveNext closes the cursor when the result is empty, so the columns are counted only when
    // there is a row to read.
    if (m_cursorOpen) {
        SQLSMALLINT n = 0;
        rc = SQLNumResultCols(m_hstmt, &n);
        QDB_REPORT(*m_connection, m_hstmt, rc, m_sql.c_str());
        m_columns = n;
    }
}

bool CSqlStatement::Execute() {
    if (m_hstmt == SQL_NULL_HSTMT) return false;
    m_connection->TraceText(m_sql);
    SQLRETURN rc = AwaitServer(ServicesOf(m_connection), [&] { return SQLExecute(m_hstmt); });
    QDB_REPORT(*m_connection, m_hstmt, rc, m_sql.c_str());
    // Closes any cursor the statement left open, so the same handle can be executed again; the
    // prepared statement and its bindings remain.
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) SQLFreeStmt(m_hstmt, SQL_CLOSE);
    return true;
}

// The end of the rows and a failed fetch both close the cursor and keep the handle, so the
// statement can be opened again with OpenSet.
void CSqlStatement::MoveNext() {
    if (m_hstmt == SQL_NULL_HSTMT || !m_cursorOpen) return;
    SQLRETURN rc = AwaitServer(ServicesOf(m_connection), [&] { return SQLFetch(m_hstmt); });
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return;
    if (rc == SQL_NO_DATA) {
        CloseCursor();
        return;
    }
    QDB_REPORT(*m_connection, m_hstmt, rc, m_sql.c_str());
    CloseCursor();
}

void CSqlStatement::CloseCursor() {
    if (m_hstmt == SQL_NULL_HSTMT) return;
    // SQL_CLOSE drops the pending rows and keeps the statement prepared. It is no error when no
    // cursor is open, so the failure path of OpenSet may come here too.
    SQLRETURN rc = SQLFreeStmt(m_hstmt, SQL_CLOSE);
    QDB_REPORT(*m_connection, m_hstmt, rc, nullptr);
    m_cursorOpen = false;
}

// Ends what Prepare began: the handle is freed and the text forgotten, after which Prepare accepts
// a new statement. A second call does nothing.
void CSqlStatement::Close() {
    if (m_cursorOpen) CloseCursor();
    if (m_hstmt != SQL_NULL_HSTMT) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
        m_hstmt = SQL_NULL_HSTMT;
    }
    m_sql.clear();
}

// Answers SQL_INVALID_HANDLE without asking the driver when there is no open connection, so the
// typed readers below need no check of their own.
SQLRETURN CDatabaseInfo::GetInfo(SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT length,
                                 SQLSMALLINT* outLength) {
    SQLHDBC h = m_database ? m_database->Handle() : SQL_NULL_HDBC;
    if (h == SQL_NULL_HDBC) return SQL_INVALID_HANDLE;
    SQLRETURN rc = SQLGetInfo(h, type, buffer, length, outLength);
    if (rc == SQL_ERROR) ReadDiagnostics(SQL_HANDLE_DBC, h);
    return rc;
}

// A value that does not fit is cut to 255 bytes and still counts as success. On failure value
// becomes empty, whereas the two number readers leave theirs as it was.
SQLRETURN CDatabaseInfo::GetInfoString(SQLUSMALLINT type, std::string& value) {
    char buffer[256] = {0};
    SQLSMALLINT len = 0;
    SQLRETURN rc = GetInfo(type, buffer, sizeof buffer, &len);
    value = SQL_SUCCEEDED(rc) ? std::string(buffer) : std::string();
    return rc;
}

// The driver writes as many bytes as the info type defines, so type must be one with a 16-bit
// answer. On failure value keeps what the caller put there, which can serve as a default.
SQLRETURN CDatabaseInfo::GetInfoShort(SQLUSMALLINT type, int16_t& value) {
    SQLUSMALLINT v = 0;
    SQLRETURN rc = GetInfo(type, &v, sizeof v, nullptr);
    if (SQL_SUCCEEDED(rc)) value = static_cast<int16_t>(v);
    return rc;
}

// For info types with a 32-bit answer, such as bit masks. The cast keeps the bits, so a mask with
// its top bit set comes out negative but can still be tested bit by bit.
SQLRETURN CDatabaseInfo::GetInfoLong(SQLUSMALLINT type, int32_t& value) {
    SQLUINTEGER v = 0;
    SQLRETURN rc = GetInfo(type, &v, sizeof v, nullptr);
    if (SQL_SUCCEEDED(rc)) value = static_cast<int32_t>(v);
    return rc;
}

}  // namespace pernoly
