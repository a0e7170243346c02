#include "Database/QDBFileWriter.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Database/QDBFileReader.h"

namespace pernoly {

CQDBFileWriter::CQDBFileWriter(CQDBConnectoid& reporter) : m_reporter(reporter) {}

CQDBFileWriter::~CQDBFileWriter() {
    Close();
}

bool CQDBFileWriter::Open(const std::string& path, int busyMilliseconds, int cacheKilobytes) {
    Close();
    sqlite3* db = nullptr;
    // Only this thread uses the connection: the library's own mutex would only cost.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    m_db = db;
    m_busyMilliseconds = busyMilliseconds;
    sqlite3_busy_handler(m_db, &CQDBFileWriter::OnBusy, this);
    // The file's journal is the driver's WAL; sync and the rest are set per connection, as the
    // driver's connect string sets them for its own.
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(cacheKilobytes);
    if (!ExecuteText("PRAGMA journal_mode=WAL", true) || !ExecuteText("PRAGMA synchronous=NORMAL", true) ||
        !ExecuteText("PRAGMA temp_store=MEMORY", true) || !ExecuteText(cache.c_str(), true)) {
        Close();
        return false;
    }
    return true;
}

void CQDBFileWriter::Close() {
    for (auto& [sql, prepared] : m_statements) sqlite3_finalize(prepared.stmt);
    m_statements.clear();
    if (m_db) sqlite3_close(m_db);
    m_db = nullptr;
}

int CQDBFileWriter::OnBusy(void* self, int count) {
    auto* writer = static_cast<CQDBFileWriter*>(self);
    // Another connection holds the lock (the id server's, the desktop's): wait as the driver
    // would, in short sleeps, but not on after the scan was aborted.
    constexpr int kSleep = 5;
    if (writer->m_reporter.GetBaseServices()->IsAborted()) return 0;
    if (count * kSleep >= writer->m_busyMilliseconds) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSleep));
    return 1;
}

void CQDBFileWriter::Report(int line, const char* label) {
    ReportFileFailure(m_reporter, m_db, __FILE__, line, label);
}

bool CQDBFileWriter::ExecuteText(const char* sql, bool quiet) {
    if (!m_db) return false;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    if (!quiet) Report(__LINE__, sql);
    return false;
}

bool CQDBFileWriter::Begin() {
    // The write lock from the start: a group never fails half way for a lock another
    // connection took after its first statement.
    return ExecuteText("BEGIN IMMEDIATE", false);
}

bool CQDBFileWriter::Commit() {
    return ExecuteText("COMMIT", false);
}

void CQDBFileWriter::Rollback() {
    if (m_db && !sqlite3_get_autocommit(m_db)) ExecuteText("ROLLBACK", true);
}

CQDBFileWriter::Prepared* CQDBFileWriter::Statement(const char* label, const std::string& sql,
                                                    const char* letters) {
    if (auto it = m_statements.find(sql); it != m_statements.end()) return &it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK) {
        Report(__LINE__, label);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return &m_statements.emplace(sql, Prepared{stmt, PlanParameters(letters)}).first->second;
}

sqlite3_stmt* CQDBFileWriter::Bound(const char* label, const std::string& sql, const char* letters,
                                    SqlArgs args) {
    if (!m_db) return nullptr;
    Prepared* prepared = Statement(label, sql, letters);
    if (!prepared) return nullptr;
    sqlite3_stmt* stmt = prepared->stmt;
    int rc = SQLITE_OK;
    for (const ParamPlan& p : prepared->plan) {
        if (p.letter == '-' || rc != SQLITE_OK) continue;
        const void* value = p.argument >= 0 && static_cast<size_t>(p.argument) < args.count
                                ? args.values[p.argument]
                                : nullptr;
        if (!value) {
            rc = sqlite3_bind_null(stmt, p.number);
            continue;
        }
        switch (p.letter) {
            case 'B':
                rc = sqlite3_bind_int(stmt, p.number, *static_cast<const unsigned char*>(value) ? 1 : 0);
                break;
            case 'D':
                rc = sqlite3_bind_double(stmt, p.number, *static_cast<const double*>(value));
                break;
            case 'I':
                rc = sqlite3_bind_int(stmt, p.number, *static_cast<const int32_t*>(value));
                break;
            case 'S':
                // Up to the first NUL byte, as a NUL-terminated bound text; the statement is
                // stepped before the caller's text can go.
                rc = sqlite3_bind_text(stmt, p.number, static_cast<const char*>(value), -1, SQLITE_STATIC);
                break;
            case 'T': {
                // The text the driver stores for a bound timestamp: without fraction digits.
                const auto& t = *static_cast<const SQL_TIMESTAMP_STRUCT*>(value);
                char text[48];
                int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.000", t.year, t.month,
                                      t.day, t.hour, t.minute, t.second);
                rc = sqlite3_bind_text(stmt, p.number, text, n, SQLITE_TRANSIENT);
                break;
            }
            default:
                rc = sqlite3_bind_null(stmt, p.number);
                break;
        }
    }
    if (rc == SQLITE_OK) return stmt;
    Report(__LINE__, label);
    Done(stmt);
    return nullptr;
}

void CQDBFileWriter::Done(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

int CQDBFileWriter::Step(const char* label, sqlite3_stmt* stmt, bool quiet) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) return rc;
    if (!quiet) Report(__LINE__, label);
    Done(stmt);
    return rc;
}

bool CQDBFileWriter::Execute(const char* label, const std::string& sql, const char* letters, SqlArgs args) {
    sqlite3_stmt* stmt = Bound(label, sql, letters, args);
    if (!stmt) return false;
    if (int rc = Step(label, stmt); rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    Done(stmt);
    return true;
}

bool CQDBFileWriter::QueryInt(const char* label, const std::string& sql, const char* letters, SqlArgs args,
                              int32_t& value, bool& found, bool quiet) {
    found = false;
    sqlite3_stmt* stmt = Bound(label, sql, letters, args);
    if (!stmt) return false;
    int rc = Step(label, stmt, quiet);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    // A NULL is no value, as the driver's fetch of one is not.
    found = rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL;
    if (found) value = sqlite3_column_int(stmt, 0);
    Done(stmt);
    return true;
}

bool CQDBFileWriter::InTransaction() const {
    return m_db && !sqlite3_get_autocommit(m_db);
}

}  // namespace pernoly
