// The info updater's own connection to a document file through SQLite's own library (the one
// the ODBC driver links): statements are prepared once and bound and stepped directly, so a row
// costs no SQL or JSON text to parse. It takes the updater's place as the writer of its group
// transactions (BEGIN IMMEDIATE ... COMMIT), under the file's WAL journal and NORMAL sync as
// the driver's connections; the updater's ODBC connection then writes nothing while a group is
// open. Failures are reported through that ODBC connection's path (the "SQL Failure" text, the
// box or log, the scan's abort on a full disk).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Database/QDBConnectoid.h"

struct sqlite3;
struct sqlite3_stmt;

namespace pernoly {

class CQDBFileWriter {
public:
    explicit CQDBFileWriter(CQDBConnectoid& reporter);
    ~CQDBFileWriter();
    CQDBFileWriter(const CQDBFileWriter&) = delete;
    CQDBFileWriter& operator=(const CQDBFileWriter&) = delete;

    // Opens the existing file (never creates one). busyMilliseconds: how long a statement waits
    // for another connection's lock, as the driver's Timeout; an aborted scan stops the wait.
    // cacheKilobytes: the connection's page cache. False when the file cannot be opened.
    bool Open(const std::string& path, int busyMilliseconds, int cacheKilobytes);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    bool Begin();
    // A refusal is reported as a failed statement is.
    bool Commit();
    void Rollback();
    // Runs a statement with parameters as CQDBConnectoid binds them (the same letters; text up
    // to its first NUL byte; a timestamp as the text the driver stores); the statement is
    // prepared at its first use and kept. label stands for the SQL text in a failure report.
    bool Execute(const char* label, const std::string& sql, const char* letters, SqlArgs args);
    // A query bound as Execute binds: value is the first column of its first row, found tells
    // whether there was one. False when the statement fails (reported unless quiet).
    bool QueryInt(const char* label, const std::string& sql, const char* letters, SqlArgs args, int32_t& value,
                  bool& found, bool quiet = false);
    bool InTransaction() const;
    // A statement without parameters; quiet: a failure is not reported.
    bool ExecuteText(const char* sql, bool quiet);

private:
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        std::vector<ParamPlan> plan;  // of the letters at the first use
    };
    Prepared* Statement(const char* label, const std::string& sql, const char* letters);
    // The prepared statement with the arguments bound; null (reported) when it cannot be.
    sqlite3_stmt* Bound(const char* label, const std::string& sql, const char* letters, SqlArgs args);
    // Steps once; SQLITE_ROW, SQLITE_DONE or the failure (reported unless quiet, the statement
    // reset).
    int Step(const char* label, sqlite3_stmt* stmt, bool quiet = false);
    static void Done(sqlite3_stmt* stmt);
    void Report(int line, const char* label);
    static int OnBusy(void* self, int count);

    CQDBConnectoid& m_reporter;
    sqlite3* m_db = nullptr;
    int m_busyMilliseconds = 0;
    std::unordered_map<std::string, Prepared> m_statements;
};

}  // namespace pernoly
