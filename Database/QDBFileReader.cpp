/*
 * Runs SELECT statements directly on a SQLite document file through the sqlite3 library, over a
 * read-only connection of its own. Once the reader is open, a query yields a set that already
 * stands on its first row and is then moved forward row by row. The set's statement handle doubles
 * as its state: while it is non-null there is a current row, and it is finalized at the end or on
 * an error. Sets must be destroyed before their reader, because sqlite3_close refuses a connection
 * with unfinalized statements.
 */
#include "Database/QDBFileReader.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Database/QDB.h"

namespace pernoly {

// SQLite keeps the code and message per connection, so call this before another call on db
// replaces them.
void ReportFileFailure(CQDBConnectoid& reporter, sqlite3* db, const char* sourceFile, int line, const char* sql) {
    std::vector<SqlDiagnostic> records;
    records.push_back({"HY000", sqlite3_errcode(db), sqlite3_errmsg(db)});
    reporter.ReportDiagnostics(sourceFile, line, records, sql);
}

CQFileSet::CQFileSet(CQDBConnectoid& reporter, sqlite3* db, sqlite3_stmt* stmt, std::string sql)
    : m_reporter(reporter), m_db(db), m_stmt(stmt), m_sql(std::move(sql)) {
    // A null statement marks the set failed, which tells a failed query from an empty result.
    if (m_stmt) Step();
    else m_failed = true;
}

CQFileSet::~CQFileSet() {
    Drop();
}

void CQFileSet::Drop() {
    if (m_stmt) sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

void CQFileSet::Step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return;
    if (rc != SQLITE_DONE) {
        m_failed = true;
        ReportFileFailure(m_reporter, m_db, __FILE__, __LINE__, m_sql.c_str());
    }
    Drop();
}

void CQFileSet::MoveNext() {
    if (m_stmt) Step();
}

bool CQFileSet::GetInt(int column, int32_t& value) {
    value = 0;
    // Columns count from 1 here and from 0 in SQLite, so column 1 reads index 0. An SQL NULL gives
    // 0 and true, whereas GetString returns false for it.
    if (!m_stmt || column < 1 || column > sqlite3_column_count(m_stmt)) return false;
    value = sqlite3_column_int(m_stmt, column - 1);
    return true;
}

bool CQFileSet::GetString(int column, std::string& value) {
    value.clear();
    if (!m_stmt || column < 1 || column > sqlite3_column_count(m_stmt)) return false;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column - 1));
    if (!text) return false;
    value.assign(text, std::strlen(text));
    return true;
}

CQDBFileReader::CQDBFileReader(CQDBConnectoid& reporter) : m_reporter(reporter) {}

CQDBFileReader::~CQDBFileReader() {
    if (m_db) sqlite3_close(m_db);
}

bool CQDBFileReader::Open(const CQDBBaseServices& services) {
    // A repeated call keeps the open connection and returns true.
    if (m_db || !services.IsSqliteEngine()) return m_db != nullptr;
    const std::string connect = services.ConnectString();
    const std::string path = DocumentFileOfConnectString(connect);
    if (path.empty() || services.DocumentReplaced()) return false;
    sqlite3* db = nullptr;
    // Only this thread uses the connection: the library's own mutex would only cost.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must still be closed.
        sqlite3_close(db);
        return false;
    }
    // A reader in WAL mode waits only while another connection recovers the log; as long as the
    // driver's connections would.
    sqlite3_busy_timeout(db, ConnectBusyMilliseconds(connect));
    m_db = db;
    return true;
}

std::unique_ptr<CQFileSet> CQDBFileReader::Select(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    // Without an open file nothing is prepared or reported, and the caller gets a failed set.
    if (m_db && sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
        ReportFileFailure(m_reporter, m_db, __FILE__, __LINE__, sql.c_str());
    }
    return std::make_unique<CQFileSet>(m_reporter, m_db, stmt, sql);
}

}  // namespace pernoly
