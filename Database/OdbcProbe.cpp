/*
 * Answers questions about ODBC drivers and the SQLite library over handles that belong to the
 * probe, apart from the shared environment. The constructor allocates, Connect opens, and Info,
 * SelectText and HasDriver each check what they need, so a failed step shows up as an empty or
 * false answer and not as an exception. SqliteReleaseOfDriver asks the engine behind the driver,
 * while OlderSqliteRefusal looks at the library loaded into this process. The two can differ.
 */
#include "Database/OdbcProbe.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Database/OdbcConnection.h"
#include "Database/QDB.h"

namespace pernoly {

COdbcProbe::COdbcProbe() {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env))) {
        m_env = SQL_NULL_HENV;
        return;
    }
    SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // If either allocation fails its handle stays null, which the other methods and the destructor
    // test for.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc))) m_dbc = SQL_NULL_HDBC;
}

// The order is fixed by ODBC: a connection must be disconnected before its handle is freed, and an
// environment cannot go while it still has connections.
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
    // Held until the function returns, so it covers the whole connect.
    auto turn = SqliteDriverTurn(m_sqliteDriver);
    m_connected = SQL_SUCCEEDED(SQLDriverConnect(m_dbc, nullptr,
                                                 reinterpret_cast<SQLCHAR*>(const_cast<char*>(opened.c_str())),
                                                 SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT));
    return m_connected;
}

// The requested item must be one that ODBC returns as characters, since the buffer is read as a
// string. Text over 255 bytes is cut and still counts as success.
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
    // Each step runs only if the one before it worked. A NULL column gives an empty string, just
    // as a failure or a query without rows does.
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
        // Matches any part of the description, with case: "SQLite" finds "SQLite3", "sqlite" does
        // not.
        if (std::string(reinterpret_cast<char*>(description)).find(part) != std::string::npos) return true;
    }
    return false;
}

std::string SqliteReleaseOfDriver() {
    const std::string driver = SqliteDriverPath();
    if (driver.empty()) return {};
    COdbcProbe probe;
    // An in-memory database lets the driver connect without touching a file.
    if (!probe.Connect("Driver=" + driver + ";Database=:memory:;")) return {};
    return probe.SelectText("select sqlite_version()");
}

namespace {

// The pieces of a list between any of the separators.
std::vector<std::string> PiecesOf(const std::string& list, const char* separators) {
    std::vector<std::string> pieces;
    // Empty pieces are kept: "a::b" gives "a", "" and "b". Because the test is <=, "a:" ends with
    // an empty piece and an empty list gives one.
    for (size_t at = 0; at <= list.size();) {
        const size_t end = std::min(list.find_first_of(separators, at), list.size());
        pieces.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

// Compares device and inode, so two paths to one file match, through links too. A path that cannot
// be read matches nothing.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat x {};
    struct stat y {};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

// The environment variable that brought the loaded library in ahead of the program's own, as
// the loader reads it, with what it said; empty when none did (a copy of the program without its
// library beside it).
std::string VariableThatLoaded(const std::string& library) {
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole string is the name.
    const std::string name = library.substr(library.rfind('/') + 1);
    // Looked at first because the loader takes preloaded libraries before it searches folders. An
    // entry without a slash is compared by name, one with a slash as a file.
    if (const char* preload = getenv("LD_PRELOAD"))
        for (const std::string& entry : PiecesOf(preload, ": "))
            if (entry.find('/') == std::string::npos ? entry == name : SameFile(entry, library))
                return "LD_PRELOAD loads it (" + entry +
                       "): run the program without that library in LD_PRELOAD.";
    // Returns the first folder that holds the very file loaded. Empty entries are skipped, as they
    // would test the name in the root folder.
    if (const char* path = getenv("LD_LIBRARY_PATH"))
        for (const std::string& folder : PiecesOf(path, ":;"))
            if (!folder.empty() && SameFile(folder + "/" + name, library))
                return "LD_LIBRARY_PATH names its folder (" + folder +
                       "), which the loader searches before the program's own: run the program without that "
                       "folder in LD_LIBRARY_PATH.";
    return {};
}

}  // namespace

std::string OlderSqliteRefusal() {
    // SQLite numbers a release as major * 1000000 + minor * 1000 + patch, so 3.51.3 is 3051003.
    constexpr int kFirstFixedRelease = 3051003;
    if (sqlite3_libversion_number() >= kFirstFixedRelease) return {};
    Dl_info where{};
    // dladdr names the file that holds the address of an SQLite function, which is the library
    // really in use. If it cannot, the bare library name stands in.
    const char* library = dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &where) && where.dli_fname
                              ? where.dli_fname
                              : "libsqlite3.so.0";
    const std::string variable = VariableThatLoaded(library);
    return std::string(
               "Pernoly runs on SQLite 3.51.3 or later, the libsqlite3.so.0 that comes beside the program; "
               "the SQLite loaded is ") +
           sqlite3_libversion() + " (" + library +
           "), whose log can corrupt a document, so nothing was done. " +
           (variable.empty() ? "Run the program from the folder it was built or installed in." : variable);
}

}  // namespace pernoly
