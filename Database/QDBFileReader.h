// Reads of a document file through SQLite's own library (the one the ODBC driver links), on a
// read-only connection of its own: a row costs one step and a cell one direct read, where the
// driver's step mode costs several ODBC calls and a text conversion per cell. Cells read as the
// driver gives them: text up to its first NUL byte, NULL as no value. Failures are reported
// through the given connection's path, as CQDBFileWriter reports its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Database/QDBConnectoid.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pernoly {

// A forward-only set with CQSet's reading calls (columns count from 1).
class CQFileSet {
public:
    CQFileSet(CQDBConnectoid& reporter, sqlite3* db, sqlite3_stmt* stmt, std::string sql);
    ~CQFileSet();
    CQFileSet(const CQFileSet&) = delete;
    CQFileSet& operator=(const CQFileSet&) = delete;

    bool IsEOF() const { return m_stmt == nullptr; }
    bool Failed() const { return m_failed; }
    void MoveNext();
    // 0 for NULL, as CQSet reads it.
    bool GetInt(int column, int32_t& value);
    // False for NULL.
    bool GetString(int column, std::string& value);

private:
    void Step();
    void Drop();

    CQDBConnectoid& m_reporter;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
    std::string m_sql;
    bool m_failed = false;
};

class CQDBFileReader {
public:
    explicit CQDBFileReader(CQDBConnectoid& reporter);
    ~CQDBFileReader();
    CQDBFileReader(const CQDBFileReader&) = delete;
    CQDBFileReader& operator=(const CQDBFileReader&) = delete;

    // Opens the document of a database's connect string (never creates one); false for another
    // engine or a file that cannot be opened.
    bool Open(const CQDBBaseServices& services);
    // A statement without parameters; a failed one is reported and gives a failed set at its
    // end. Every set must go before this reader.
    std::unique_ptr<CQFileSet> Select(const std::string& sql);

private:
    CQDBConnectoid& m_reporter;
    sqlite3* m_db = nullptr;
};

// The failure report of a statement on a direct connection, through the reporter's path.
void ReportFileFailure(CQDBConnectoid& reporter, sqlite3* db, const char* sourceFile, int line, const char* sql);

}  // namespace pernoly
