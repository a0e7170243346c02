#include "Database/OdbcProbe.h"

#include <dlfcn.h>
#include <sqlite3.h>

#include "Database/OdbcConnection.h"
#include "Database/QDB.h"

namespace pernoly {

COdbcProbe::COdbcProbe() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env))) {
        m_env = SQL_NULL_HENV;
        return;
    }
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc))) m_dbc = SQL_NULL_HDBC;
}

COdbcProbe::~COdbcProbe() {
    if (m_connected) {
        auto turn = SqliteDriverTurn(m_sqliteDriver);
        SQLDisconnect(m_dbc);
    }
    if (m_dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
    if (m_env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, m_env);
}

bool COdbcProbe::Connect(const std::string& connect) {
    if (m_dbc == SQL_NULL_HDBC) return false;
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const std::string opened = WithDriverLogsOff(connect);
    m_sqliteDriver = NamesSqliteDriver(opened);
    auto turn = SqliteDriverTurn(m_sqliteDriver);
    m_connected = SQL_SUCCEEDED(SQLDriverConnect(m_dbc, nullptr,
                                                 reinterpret_cast<SQLCHAR*>(const_cast<char*>(opened.c_str())),
                                                 SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT));
    return m_connected;
}

std::string COdbcProbe::Info(SQLUSMALLINT what) {
    if (m_dbc == SQL_NULL_HDBC) return {};
    char text[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(m_dbc, what, text, sizeof text, &length))) return {};
    return text;
}

std::string COdbcProbe::SelectText(const std::string& sql) {
    if (!m_connected) return {};
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt))) return {};
    std::string value;
    char text[256] = {};
    SQLLEN length = 0;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLFetch(stmt)) &&
        SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_CHAR, text, sizeof text, &length)) && length != SQL_NULL_DATA)
        value = text;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return value;
}

bool COdbcProbe::HasDriver(const std::string& part) {
    if (m_env == SQL_NULL_HENV) return false;
    SQLCHAR description[256];
    SQLCHAR attributes[1024];
    SQLSMALLINT descriptionLength = 0, attributesLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDrivers(m_env, direction, description, sizeof description, &descriptionLength,
                                    attributes, sizeof attributes, &attributesLength))) {
        direction = SQL_FETCH_NEXT;
        if (std::string(reinterpret_cast<char*>(description)).find(part) != std::string::npos) return true;
    }
    return false;
}

std::string SqliteReleaseOfDriver() {
    const std::string driver = SqliteDriverPath();
    if (driver.empty()) return {};
    COdbcProbe probe;
    if (!probe.Connect("Driver=" + driver + ";Database=:memory:;")) return {};
    return probe.SelectText("select sqlite_version()");
}

std::string OlderSqliteRefusal() {
    constexpr int kFirstFixedRelease = 3051003;
    if (sqlite3_libversion_number() >= kFirstFixedRelease) return {};
    Dl_info where{};
    const char* library = dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &where) && where.dli_fname
                              ? where.dli_fname
                              : "libsqlite3.so.0";
    return std::string("Pernoly runs on SQLite 3.51.3 or later, the libsqlite3.so.0 that comes beside the program; "
                       "the SQLite loaded is ") +
           sqlite3_libversion() + " (" + library +
           "), whose log can corrupt a document, so nothing was done. Run the program from the folder it was "
           "built or installed in.";
}

}  // namespace pernoly
