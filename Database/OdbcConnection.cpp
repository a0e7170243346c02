/*
 * Opens, closes and commits ODBC connections on one shared environment and turns driver
 * diagnostics into exceptions. OpenEx passes the connect string through OpenedConnectString, which
 * adds switches against psqlODBC's log files, then connects, holding a process-wide mutex if the
 * driver is SQLite's. Close undoes this in order: roll back, disconnect, free the handle, and
 * perhaps delete leftover logs. Two process-wide values, the count of quiet connections and a flag
 * that logs were asked for, decide on that deletion. Diagnostics belong to a handle, so they are
 * read before it is used again or freed.
 */
#include "Database/OdbcConnection.h"

#include <glob.h>
#include <odbcinst.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "Database/QDB.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Text.h"

namespace pernoly {

std::vector<SqlDiagnostic> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<SqlDiagnostic> out;
    if (handle == SQL_NULL_HANDLE) return out;
    // Records are numbered from 1 and the loop ends at the first number without one. A message
    // over 511 bytes comes back cut with SQL_SUCCESS_WITH_INFO and is still kept.
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR text[512] = {0};
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, rec, state, &native, text, sizeof text, &len);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        out.push_back(
            {reinterpret_cast<char*>(state), static_cast<int>(native), reinterpret_cast<char*>(text)});
    }
    return out;
}

SQLHENV OdbcEnvironment() {
    // Initialised once, even when several threads arrive together. A failed allocation is kept as
    // well: later calls return the same null handle, which callers must test for.
    static SQLHENV env = []() -> SQLHENV {
        SQLHENV h = SQL_NULL_HENV;
        if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h) != SQL_SUCCESS) return SQL_NULL_HENV;
        // ODBC 2 codes: timestamp columns report 11, as the schema check expects.
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
        return h;
    }();
    return env;
}

// Joins the texts of all records but takes state and native code from the last one. Records
// "refused" and "login failed" (28000, 7) give "refused", a line break, then "login failed
// (SQLSTATE 28000, native 7)". Without records the message is "ODBC call failed" with no suffix.
CDBException::CDBException(int returnCode, std::vector<SqlDiagnostic> records) : m_returnCode(returnCode) {
    for (const auto& r : records) {
        if (!m_text.empty()) m_text += "\n";
        m_text += r.text;
    }
    if (!records.empty()) {
        m_state = records.back().state;
        m_native = records.back().native;
    }
    m_what = m_text.empty() ? "ODBC call failed" : m_text;
    if (!m_state.empty()) m_what += " (SQLSTATE " + m_state + ", native " + std::to_string(m_native) + ")";
}

void CDBException::ReportError() const {
    ErrorMessageBox(m_what, MB_OK | MB_ICONERROR);
}

void ThrowIfFailed(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle) {
    // SQL_NO_DATA passes as well, so a caller that fetches must test for the end of the rows
    // itself.
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return;
    throw CDBException(rc, ReadDiagnostics(handleType, handle));
}

namespace {

// An empty section, a missing key and an empty value all give an empty string, so callers cannot
// tell them apart.
std::string ProfileValue(const std::string& section, const char* key, const char* file) {
    char value[512] = {0};
    if (section.empty() ||
        SQLGetPrivateProfileString(section.c_str(), key, "", value, sizeof value, file) <= 0)
        return {};
    return value;
}

// Whether a connect string is for psqlODBC and what it says of the driver's logs.
enum class DriverLogs { NotPsqlOdbc, TurnedOff, AskedFor };

// Copies the connect string to opened and, for psqlODBC only, appends a switch for each log that
// nobody has set. The driver comes from the string itself or, failing that, from its data source
// in odbc.ini.
DriverLogs OpenedConnectString(const std::string& connect, std::string& opened) {
    opened = connect;
    const std::string dsn = ConnectAttribute(connect, "dsn");
    std::string driver = ConnectAttribute(connect, "driver");
    if (driver.empty()) driver = ProfileValue(dsn, "Driver", "odbc.ini");
    // A driver named by its entry in odbcinst.ini: its library decides.
    if (!driver.empty() && driver.find('/') == std::string::npos) {
        // Braces around a driver name belong to the connect string syntax, not to the section
        // name: {PostgreSQL Unicode} is looked up as PostgreSQL Unicode.
        std::string entry = driver;
        if (entry.size() >= 2 && entry.front() == '{' && entry.back() == '}')
            entry = entry.substr(1, entry.size() - 2);
        // The library is appended to the name, so the search below matches on either: an entry
        // whose library is psqlodbcw.so counts, whatever the entry is called.
        driver += ";" + ProfileValue(entry, "Driver", "odbcinst.ini");
    }
    if (AsciiLower(driver).find("psqlodbc") == std::string::npos) return DriverLogs::NotPsqlOdbc;
    // psqlODBC knows each key by its name and by a short form.
    const struct {
        const char* key;
        const char* name;
        const char* abbreviation;
    } logs[] = {{"CommLog", "commlog", "b3"}, {"Debug", "debug", "b2"}};
    DriverLogs state = DriverLogs::TurnedOff;
    for (const auto& log : logs) {
        // The first source with a value wins: full key, short key, then data source. A value of 0
        // needs no addition, and any other marks the logs as asked for.
        std::string said = ConnectAttribute(connect, log.name);
        if (said.empty()) said = ConnectAttribute(connect, log.abbreviation);
        if (said.empty()) said = ProfileValue(dsn, log.key, "odbc.ini");
        if (!said.empty()) {
            if (said != "0") state = DriverLogs::AskedFor;
            continue;
        }
        // With psqlODBC and a data source silent on CommLog, "dsn=site;debug=1" becomes
        // "dsn=site;debug=1;CommLog=0;" and the result is AskedFor, since one log is still wanted.
        if (!opened.empty() && opened.back() != ';') opened += ';';
        opened += std::string(log.key) + "=0;";
    }
    return state;
}

// psqlODBC writes one line to its communication log as its last connection closes, under the
// driver entry's default whatever the connections said: with every connection of this process
// quiet, that file is the driver's alone and goes.
std::atomic<int> g_quietConnections{0};
// Once set it stays set, so from then on this process deletes no driver logs.
std::atomic<bool> g_logsAskedFor{false};

void RemoveTrailingDriverLogs() {
    const struct passwd* pw = getpwuid(getuid());
    const std::string user = pw ? pw->pw_name : "";
    const std::string pid = std::to_string(getpid());
    // The driver names the file after the program, the user and the process; the program's
    // name it reads is sometimes followed by stray bytes, so that part is matched loosely.
    for (const char* prefix : {"psqlodbc_", "mylog_"}) {
        // The form without a program name: user web and process 4321 give
        // /tmp/psqlodbc_web4321.log. If there is no such file, unlink fails and nothing else
        // happens.
        unlink(("/tmp/" + std::string(prefix) + user + pid + ".log").c_str());
        glob_t found{};
        const std::string pattern = "/tmp/" + std::string(prefix) + "*_" + user + pid + ".log";
        if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, &found) == 0)
            for (size_t i = 0; i < found.gl_pathc; ++i) {
                // Skips the 5 characters of "/tmp/" and the prefix, so /tmp/mylog_prog_web4321.log
                // leaves prog_web4321.log. That must begin with this program's name, because the
                // pattern also matches files of other programs.
                const std::string name = found.gl_pathv[i] + 5 + std::strlen(prefix);
                if (name.rfind(program_invocation_short_name, 0) == 0) unlink(found.gl_pathv[i]);
            }
        globfree(&found);
    }
}

}  // namespace

// The state is dropped, so a connection opened with this string is not counted in
// g_quietConnections.
std::string WithDriverLogsOff(const std::string& connect) {
    std::string opened;
    OpenedConnectString(connect, opened);
    return opened;
}

std::unique_lock<std::mutex> SqliteDriverTurn(bool sqliteDriver) {
    static std::mutex turn;
    // The caller owns the turn for as long as it keeps the returned lock. The mutex is not
    // recursive: a thread that holds the turn must not ask for it again.
    std::unique_lock<std::mutex> lock(turn, std::defer_lock);
    if (sqliteDriver) lock.lock();
    return lock;
}

bool NamesSqliteDriver(const std::string& connect) {
    return AsciiLower(ConnectAttribute(connect, "driver")).find("sqlite") != std::string::npos;
}

CDatabase::~CDatabase() {
    Close();
}

bool CDatabase::OpenEx(const std::string& connect, unsigned /*options*/) {
    // Drops any earlier connection, rolling back its open transaction. It runs before the turn is
    // taken below, because Close may take the turn itself.
    Close();
    SQLHENV env = OdbcEnvironment();
    if (env == SQL_NULL_HENV) return false;
    if (SQLAllocHandle(SQL_HANDLE_DBC, env, &m_hdbc) != SQL_SUCCESS) {
        m_hdbc = SQL_NULL_HDBC;
        return false;
    }
    // From here a return of false can leave the handle allocated but not connected; IsOpen then
    // says false and the next Close frees it.
    if (connect.empty()) return false;
    SQLCHAR out[2048] = {0};
    SQLSMALLINT outLen = 0;
    std::string opened;
    const DriverLogs logs = OpenedConnectString(connect, opened);
    if (logs == DriverLogs::AskedFor) g_logsAskedFor = true;
    SQLRETURN rc;
    {
        m_sqliteDriver = NamesSqliteDriver(opened);
        auto turn = SqliteDriverTurn(m_sqliteDriver);
        rc = SQLDriverConnect(m_hdbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(opened.c_str())),
                              SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    }
    if (rc == SQL_NO_DATA) return false;  // the user cancelled a prompt
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        // The records go with the handle, so they are read first. The member is cleared before the
        // throw, which leaves an object that can be opened again.
        auto records = ReadDiagnostics(SQL_HANDLE_DBC, m_hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
        m_hdbc = SQL_NULL_HDBC;
        throw CDBException(rc, std::move(records));
    }
    m_connected = true;
    m_quietDriver = logs == DriverLogs::TurnedOff;
    // Counted only after a successful connect, so that each increment is matched by the one
    // decrement in Close.
    if (m_quietDriver) ++g_quietConnections;
    m_connect = reinterpret_cast<char*>(out);
    return true;
}

void CDatabase::Close() {
    if (m_hdbc == SQL_NULL_HDBC) return;
    if (m_connected) {
        // ODBC refuses to disconnect while a transaction is open, so unfinished work is rolled
        // back first.
        SQLEndTran(SQL_HANDLE_DBC, m_hdbc, SQL_ROLLBACK);
        auto turn = SqliteDriverTurn(m_sqliteDriver);
        SQLDisconnect(m_hdbc);
    }
    m_sqliteDriver = false;
    SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
    m_hdbc = SQL_NULL_HDBC;
    m_connected = false;
    m_connect.clear();
    // Runs after the disconnect, since the driver writes its last line while closing. The
    // decrement stands before the test of g_logsAskedFor, so the count stays right even when the
    // logs are kept.
    if (m_quietDriver && --g_quietConnections == 0 && !g_logsAskedFor) RemoveTrailingDriverLogs();
    m_quietDriver = false;
}

// ODBC has no call that begins a transaction: with autocommit off, the next statement opens one.
// EndTrans switches autocommit on again.
bool CDatabase::BeginTrans() {
    if (!IsOpen()) return false;
    SQLRETURN rc = SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    return SQL_SUCCEEDED(rc);
}

// Shared end of CommitTrans and Rollback. The result is that of SQLEndTran alone; restoring
// autocommit does not change it.
bool CDatabase::EndTrans(SQLSMALLINT completion) {
    if (!IsOpen()) return false;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_hdbc, completion);
    // Read before the next call on the handle clears them.
    m_endTransFailure =
        SQL_SUCCEEDED(rc) ? std::vector<SqlDiagnostic>() : ReadDiagnostics(SQL_HANDLE_DBC, m_hdbc);
    SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON),
                      SQL_IS_UINTEGER);
    return SQL_SUCCEEDED(rc);
}

bool CDatabase::CommitTrans() {
    return EndTrans(SQL_COMMIT);
}
bool CDatabase::Rollback() {
    return EndTrans(SQL_ROLLBACK);
}

std::vector<COdbcDataSource> ListDataSources(bool systemOnly) {
    std::vector<COdbcDataSource> sources;
    SQLHENV env = OdbcEnvironment();
    if (env == SQL_NULL_HENV) return sources;
    // The first call picks the list, user and system sources or system ones only, and
    // SQL_FETCH_NEXT then continues in it.
    SQLUSMALLINT direction = systemOnly ? SQL_FETCH_FIRST_SYSTEM : SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
        SQLCHAR description[512] = {};
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        const SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                            sizeof description, &descriptionLength);
        // An error ends the loop just as the end of the list does, so the sources found so far are
        // returned.
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        sources.push_back({reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(description)});
        direction = SQL_FETCH_NEXT;
    }
    return sources;
}

}  // namespace pernoly
