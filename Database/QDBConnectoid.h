// One ODBC connection of a site database, bound to the thread that called Init, and the forward-
// only result set and prepared statement built on it. Every statement of the system goes through
// Select or Execute: SQL with '?' markers, one parameter letter per marker and one pointer per
// letter (B bit, D double, I 32-bit integer, S text, T timestamp; '-' skips a marker; a null
// pointer binds NULL). Failures are reported here and answered by return values.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Database/OdbcConnection.h"
#include "Database/QDBBaseServices.h"
#include "platform/Time.h"

namespace pernoly {

class CQSet;
class CQDBFileWriter;
class CQValIdCache;
class CQIdValCache;

// Arguments of a statement: one pointer per parameter letter except '-'.
struct SqlArgs {
    const void* const* values = nullptr;
    size_t count = 0;
};

template <class... A>
std::array<const void*, sizeof...(A)> PackSqlArgs(A... args) {
    static_assert(((std::is_pointer_v<A> || std::is_null_pointer_v<A>)&&...), "SQL arguments are pointers");
    return {static_cast<const void*>(args)...};
}

// Indicators that must stay valid until the bound statement has executed.
struct SqlParamStore {
    std::vector<SQLLEN> indicators;
};

// How often a connection was used from a thread other than its owner (logged each time).
uint32_t WrongThreadCount();
uint32_t CurrentThreadId();

// The program's time value as a local-time timestamp record, fraction 0; false for the invalid time.
bool TimeToTimestamp(PlatformTime t, SQL_TIMESTAMP_STRUCT& ts);
// A local-time record as a time value; the invalid time for a year outside 1970 to 2037.
PlatformTime TimestampToTime(const SQL_TIMESTAMP_STRUCT& ts);
std::string FormatTimeLiteral(PlatformTime t);
std::string FormatIntLiteral(int value);

// A content type as the MIME cache and table know it: lower case, without parameters.
std::string MimeKey(const std::string& contentType);
// A page as the outputs list it: one whose content type is text, other than a stylesheet's or a
// script's, which are checked as links of their pages but are no pages (PERNOLY_TEXT_PAGE_MIME
// in SQL).
bool IsTextContentType(const std::string& contentType);
// The condition on a ZOL_MIME row of a text page, for the text of a statement.
#define PERNOLY_TEXT_PAGE_MIME                                                       \
    "(ZOL_MIME.Major = 'text' AND (ZOL_MIME.Minor IS NULL OR ZOL_MIME.Minor NOT IN " \
    "('css', 'javascript', 'ecmascript', 'jscript', 'vbscript', 'x-javascript', 'x-ecmascript')))"

// The text of an SQL failure report (without the box).
std::string FormatSqlFailure(const std::string& sourceFile, int line,
                             const std::vector<SqlDiagnostic>& records, const char* sql);
// A failure that no retry can mend: the disk is full, the data is read-only, the device failed.
bool IsPermanentWriteFailure(const std::vector<SqlDiagnostic>& records);
// The connection to the database is gone (the server stopped or restarted): nothing more runs
// on it, and it is not opened again.
bool IsLostConnection(const std::vector<SqlDiagnostic>& records);
// SQLite's answer once a lock of another connection outlasted the wait for it.
bool IsLockedFile(const std::vector<SqlDiagnostic>& records);
// A failure that the same statement may not meet again a moment later: a serialization failure,
// a deadlock, a busy or locked file. Never a lost connection.
bool IsTransientFailure(const std::vector<SqlDiagnostic>& records);
// The SQL text broken at the first blank at or after every 40th position.
std::string WrapSqlText(const std::string& sql);
// The letters as bound parameter numbers: '-' advances the number without an argument.
struct ParamPlan {
    int number;
    char letter;
    int argument;  // index into the arguments, -1 for '-'
};
std::vector<ParamPlan> PlanParameters(const char* letters);

// A plain box of the database layer: logged with the answer -1 in a scheduled run (which each
// caller takes as Cancel), shown by the desktop program otherwise.
int DatabaseMessageBox(const std::string& text, unsigned flags);

#define QDB_REPORT(conn, hstmt, rc, sql) (conn).ReportError(__FILE__, __LINE__, (hstmt), (rc), (sql))

class CQDBConnectoid {
public:
    explicit CQDBConnectoid(CQDBBaseServices* services);
    virtual ~CQDBConnectoid();
    CQDBConnectoid(const CQDBConnectoid&) = delete;
    CQDBConnectoid& operator=(const CQDBConnectoid&) = delete;

    virtual bool RunScriptFile(const std::string& path, bool quiet);
    virtual void Init();
    virtual bool Attach();
    // Attach with driver attributes appended to the shared connect string (a reading mode of
    // the driver, for example).
    bool AttachWith(const std::string& extraAttributes);
    virtual void Detach();

    CQDBBaseServices* GetBaseServices() const { return m_mother; }
    CDatabase* GetDatabase() const { return m_pDatabase.get(); }
    bool IsAttached() const { return m_pDatabase && m_pDatabase->Handle() != SQL_NULL_HDBC; }
    uint32_t OwnerThread() const { return m_threadId; }

    // Statements.
    template <class... A>
    bool Execute(const char* sql, const char* letters = "", A... args) {
        auto a = PackSqlArgs(args...);
        return DoSql(false, sql, letters, SqlArgs{a.data(), a.size()});
    }
    template <class... A>
    bool ExecuteQuiet(const char* sql, const char* letters = "", A... args) {
        auto a = PackSqlArgs(args...);
        return DoSql(true, sql, letters, SqlArgs{a.data(), a.size()});
    }
    template <class... A>
    bool ExecuteFlagged(bool quiet, const char* sql, const char* letters = "", A... args) {
        auto a = PackSqlArgs(args...);
        return DoSql(quiet, sql, letters, SqlArgs{a.data(), a.size()});
    }
    template <class... A>
    std::unique_ptr<CQSet> Select(const char* sql, const char* letters = "", A... args) {
        auto a = PackSqlArgs(args...);
        return GetSet(1, sql, letters, SqlArgs{a.data(), a.size()});
    }
    template <class... A>
    std::unique_ptr<CQSet> SelectQuiet(SQLRETURN& rc, const char* sql, const char* letters = "", A... args) {
        auto a = PackSqlArgs(args...);
        return GetSetQuiet(1, rc, sql, letters, SqlArgs{a.data(), a.size()});
    }
    template <class... A>
    bool Bind(SQLHSTMT hstmt, SqlParamStore& store, const char* letters, A... args) {
        auto a = PackSqlArgs(args...);
        return BindParameters(hstmt, letters, SqlArgs{a.data(), a.size()}, store);
    }
    template <class... A>
    SQLRETURN ExecutePrepared(const char* sql, SQLHSTMT hstmt, const char* letters, A... args) {
        auto a = PackSqlArgs(args...);
        return ExecutePreparedArgs(sql, hstmt, letters, SqlArgs{a.data(), a.size()});
    }

    bool DoSql(bool quiet, const char* sql, const char* letters, SqlArgs args);
    std::unique_ptr<CQSet> GetSet(int flag, const char* sql, const char* letters, SqlArgs args);
    std::unique_ptr<CQSet> GetSetQuiet(int flag, SQLRETURN& rc, const char* sql, const char* letters,
                                       SqlArgs args);
    bool BindParameters(SQLHSTMT hstmt, const char* letters, SqlArgs args, SqlParamStore& store);
    SQLRETURN ExecutePreparedArgs(const char* sql, SQLHSTMT hstmt, const char* letters, SqlArgs args);
    // Binds result columns (see the letters above; upper case takes a length-indicator pointer,
    // S a buffer pointer and a buffer length). Uses C varargs because it mixes pointers and lengths.
    void BindColumns(SQLHSTMT hstmt, const char* letters, ...);
    void BindColumnsV(SQLHSTMT hstmt, const char* letters, va_list ap);

    bool AllocStmt(SQLHSTMT& hstmt);
    void FreeStmt(SQLHSTMT hstmt);
    static bool IsSuccess(SQLRETURN rc) {
        return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA;
    }
    static bool IsDataValid(SQLRETURN rc, SQLLEN indicator) {
        return IsSuccess(rc) && indicator != SQL_NULL_DATA;
    }
    bool IsDuplicateKey(SQLHSTMT hstmt, SQLRETURN rc);
    // Reports a failed return code (nothing on success); may abort the shared services.
    void ReportError(const char* sourceFile, int line, SQLHSTMT hstmt, SQLRETURN rc, const char* sql);
    // The report of a failure whose diagnostics were read already (a failed commit).
    void ReportDiagnostics(const char* sourceFile, int line, const std::vector<SqlDiagnostic>& records,
                           const char* sql);

    // Name-to-id lookups; 0 for none.
    int32_t FindOrInsertName(const std::string& name, const char* table, const char* idColumn,
                             const char* nameColumn, HighWaterMark mark, CQValIdCache* valId,
                             CQIdValCache* idVal, int typeValue = 0, const char* typeColumn = nullptr);
    int32_t GetAuthorId(const std::string& name);
    int32_t GetSchemeId(const std::string& name);
    int32_t GetDomainId(const std::string& host);
    int32_t GetMessageId(const std::string& text, int messageType);
    int32_t GetUrlId(const std::string& canonical);
    int32_t GetKeyId(const std::string& phrase);
    // The id of the stored key phrase that differs from phrase only by case (FoldCase), 0 for
    // none: for a phrase the engine's own comparison did not find, since a document file's
    // compares ASCII letters only. Reads every phrase, so it serves the rare lookups outside a
    // scan.
    int32_t FindFoldedKeyPhrase(const std::string& phrase);
    int32_t GetMimeId(const std::string& contentType);
    // The info updater's own connection to the document file: while set, the name rows above
    // and the folder rows are found and added there, by SQLite's own prepared statements, not
    // through the driver (which prepares each statement again at every execution).
    void SetFileWriter(CQDBFileWriter* file) { m_file = file; }
    CQDBFileWriter* FileWriter() const { return m_file; }

    // Option parameters.
    bool DeleteParameter(const std::string& section, const std::string& key);
    bool SetParameter(const std::string& section, const std::string& key, const std::string* value);
    bool SetParameterInt(const std::string& section, const std::string& key, int value);

    // Trace and scripts.
    void OpenTrace();
    void CloseTrace();
    bool HasTrace() const { return m_trace != nullptr; }
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void TraceText(const std::string& text);
    bool RunScript(const char*& cursor, bool quiet);
    std::string ExpandTypeMacros(const std::string& text) const;
    // Escapes the catalogue search-pattern wildcards of a name ('_', '%' and the escape itself).
    void EscapeBars(std::string& text) const;

protected:
    bool CheckThread(const char* what, const char* sql);
    void ResetDatabase(std::unique_ptr<CDatabase> db) { m_pDatabase = std::move(db); }
    std::unique_ptr<CDatabase> TakeDatabase() { return std::move(m_pDatabase); }

private:
    uint32_t m_threadId = 0;
    FILE* m_trace = nullptr;
    std::unique_ptr<CDatabase> m_pDatabase;
    CQDBBaseServices* m_mother;
    CQDBFileWriter* m_file = nullptr;
};

// Reads column values of a statement positioned on a row; shared by CQSet and CSqlStatement.
bool ReadColumnInt(CQDBConnectoid* conn, SQLHSTMT hstmt, int column, int32_t& value);
bool ReadColumnString(CQDBConnectoid* conn, SQLHSTMT hstmt, int column, std::string& value);

class CQSet {
public:
    // A set without a statement is at its end; failed tells a statement that failed from a
    // query with no rows.
    CQSet(CQDBConnectoid* connection, int flag, SQLHSTMT hstmt, const char* sql, bool failed = false);
    ~CQSet();
    CQSet(const CQSet&) = delete;
    CQSet& operator=(const CQSet&) = delete;

    bool IsEOF() const { return m_hstmt == SQL_NULL_HSTMT; }
    int GetColumnCount() const { return m_columns; }
    // True when the statement failed (prepare, execute or first fetch) or a later fetch ended
    // in an error; such a set is also at its end.
    bool Failed() const { return m_failed; }
    // The next row; a fetch error is reported like every other failure and ends the set.
    void MoveNext();

    bool GetInt(int column, int32_t& value);
    bool GetShort(int column, int16_t& value);
    bool GetString(int column, std::string& value);
    bool GetBool(int column, bool& value);
    bool GetTime(int column, PlatformTime& value);
    bool GetDouble(int column, double& value);

private:
    bool ValidColumn(int column) const {
        return m_hstmt != SQL_NULL_HSTMT && column >= 1 && column <= m_columns;
    }
    void Drop();

    int m_flag;
    CQDBConnectoid* m_connection;
    SQLHSTMT m_hstmt;
    int32_t m_columns = 0;
    std::string m_sql;
    bool m_failed;
};

// A statement prepared once and executed many times.
class CSqlStatement {
public:
    explicit CSqlStatement(CQDBConnectoid* connection) : m_connection(connection) {}
    ~CSqlStatement() { Close(); }
    CSqlStatement(const CSqlStatement&) = delete;
    CSqlStatement& operator=(const CSqlStatement&) = delete;

    bool Prepare(const char* sql);
    template <class... A>
    bool Bind(const char* letters, A... args) {
        auto a = PackSqlArgs(args...);
        return m_hstmt != SQL_NULL_HSTMT &&
               m_connection->BindParameters(m_hstmt, letters, SqlArgs{a.data(), a.size()}, m_store);
    }
    // Result columns bound as CQDBConnectoid::BindColumns binds them.
    void BindColumns(const char* letters, ...);
    void OpenSet();
    bool Execute();
    bool IsEOF() const { return !m_cursorOpen; }
    void MoveNext();
    void CloseCursor();
    void Close();
    bool GetString(int column, std::string& value) {
        return ReadColumnString(m_connection, m_hstmt, column, value);
    }
    bool GetInt(int column, int32_t& value) { return ReadColumnInt(m_connection, m_hstmt, column, value); }
    SQLHSTMT Handle() const { return m_hstmt; }
    bool IsPrepared() const { return m_hstmt != SQL_NULL_HSTMT; }

private:
    SQLHSTMT m_hstmt = SQL_NULL_HSTMT;
    CQDBConnectoid* m_connection;
    std::string m_sql;
    int16_t m_columns = 0;
    bool m_cursorOpen = false;
    SqlParamStore m_store;
};

// The driver's information call on one connection; safe on a connection that failed to open.
class CDatabaseInfo {
public:
    explicit CDatabaseInfo(CDatabase* database) : m_database(database) {}
    virtual ~CDatabaseInfo() = default;
    SQLRETURN GetInfo(SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT length, SQLSMALLINT* outLength);
    SQLRETURN GetInfoString(SQLUSMALLINT type, std::string& value);
    SQLRETURN GetInfoShort(SQLUSMALLINT type, int16_t& value);
    SQLRETURN GetInfoLong(SQLUSMALLINT type, int32_t& value);

private:
    CDatabase* m_database;
};

}  // namespace pernoly
