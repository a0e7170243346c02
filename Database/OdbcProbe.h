// A connection of its own to one ODBC driver, for facts about the driver and its engine (the
// System Info report, a program's --version); never a site database's connection.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>

namespace pernoly {

// ODBC handles freed in reverse order of their allocation.
class COdbcProbe {
public:
    COdbcProbe();
    ~COdbcProbe();
    COdbcProbe(const COdbcProbe&) = delete;
    COdbcProbe& operator=(const COdbcProbe&) = delete;

    bool Connect(const std::string& connect);
    // An SQLGetInfo text; empty when the driver has none.
    std::string Info(SQLUSMALLINT what);
    // The first column of the first row of a query, as text; empty on failure.
    std::string SelectText(const std::string& sql);
    // True when the driver manager lists a driver whose description holds the text.
    bool HasDriver(const std::string& part);

private:
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_connected = false;
    bool m_sqliteDriver = false;
};

// The SQLite release under every document, as a connection of the SQLite ODBC driver answers
// "select sqlite_version()" (the library the driver bound to, not the one it was built with);
// empty when the driver is missing or does not connect.
std::string SqliteReleaseOfDriver();

// Empty when the SQLite this process loaded is one without the WAL-reset race; otherwise why the
// program does not run (a program copied without its own libsqlite3.so.0 beside it loads the
// system's, which can corrupt a document).
std::string OlderSqliteRefusal();

}  // namespace pernoly
