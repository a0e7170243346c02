// The ODBC layer the site database is built on: one driver-manager environment set to ODBC 2
// behaviour (whose type codes the schema check compares), a connection object, and the two
// exception types of the database layer.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <exception>
#include <mutex>
#include <string>
#include <vector>

namespace pernoly {

// One diagnostic record of a handle.
struct SqlDiagnostic {
    std::string state;
    int native = 0;
    std::string text;
};

// Every diagnostic record of a handle, in order (none for a null handle).
std::vector<SqlDiagnostic> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle);

// The process-wide environment handle (ODBC 2 behaviour), made on first use.
SQLHENV OdbcEnvironment();

// A driver error while connecting or reading the catalogue: SQLSTATE, native code and text.
class CDBException : public std::exception {
public:
    CDBException(int returnCode, std::vector<SqlDiagnostic> records);
    const char* what() const noexcept override { return m_what.c_str(); }
    int ReturnCode() const { return m_returnCode; }
    const std::string& State() const { return m_state; }
    int Native() const { return m_native; }
    const std::string& Text() const { return m_text; }
    // The standard report: an error box (logged in unattended runs).
    void ReportError() const;

private:
    int m_returnCode;
    std::string m_state;
    int m_native = 0;
    std::string m_text;
    std::string m_what;
};

// The silent exception that abandons the current command (a cancelled SQL failure).
class CUserException : public std::exception {
public:
    const char* what() const noexcept override { return "command abandoned"; }
};

// Throws CDBException with the diagnostics of the handle unless the code is a success.
void ThrowIfFailed(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle);

// The connect string as it is opened: psqlODBC's own logs (Debug, CommLog) are switched off,
// since Debian's driver entry turns the communication log on and every connection would leave a
// file in /tmp; a connect string or a data source of the user's that names them keeps its word.
std::string WithDriverLogsOff(const std::string& connect);

// The SQLite ODBC driver links the connections of an environment in a list it changes without a
// lock, and the driver manager makes and frees a driver's connections outside its own lock: two
// threads connecting or disconnecting at once could break the list, and the driver's environment
// then failed to free at the last disconnect and was lost. A connect or disconnect through that
// driver holds this turn (an unlocked one for any other driver).
std::unique_lock<std::mutex> SqliteDriverTurn(bool sqliteDriver);
// True when a connect string names the SQLite ODBC driver.
bool NamesSqliteDriver(const std::string& connect);

// A data source of the driver manager's configuration and its driver's description.
struct COdbcDataSource {
    std::string name;
    std::string description;
};
// The user and system data sources (system ones only when asked), in the manager's order.
std::vector<COdbcDataSource> ListDataSources(bool systemOnly);

// One ODBC connection. The connect dialog does not exist here: every open is without prompt.
class CDatabase {
public:
    enum : unsigned { noOdbcDialog = 0x8 };

    CDatabase() = default;
    ~CDatabase();
    CDatabase(const CDatabase&) = delete;
    CDatabase& operator=(const CDatabase&) = delete;

    // False when the driver refuses the string; a driver error with diagnostics throws
    // CDBException. An empty string fails (there is no data-source prompt).
    bool OpenEx(const std::string& connect, unsigned options = noOdbcDialog);
    void Close();
    bool IsOpen() const { return m_hdbc != SQL_NULL_HDBC && m_connected; }
    // The connect string the driver completed; it may carry a password, so it is never
    // traced or logged.
    const std::string& GetConnect() const { return m_connect; }
    SQLHDBC Handle() const { return m_hdbc; }

    bool BeginTrans();
    bool CommitTrans();
    bool Rollback();
    // Why the last commit or rollback failed (empty after one that worked).
    const std::vector<SqlDiagnostic>& EndTransDiagnostics() const { return m_endTransFailure; }

private:
    bool EndTrans(SQLSMALLINT completion);

    SQLHDBC m_hdbc = SQL_NULL_HDBC;
    std::vector<SqlDiagnostic> m_endTransFailure;
    bool m_connected = false;
    // Opened with psqlODBC's logs switched off by WithDriverLogsOff.
    bool m_quietDriver = false;
    // Opened through the SQLite ODBC driver: its disconnect takes SqliteDriverTurn.
    bool m_sqliteDriver = false;
    std::string m_connect;
};

}  // namespace pernoly
