#include "Database/OdbcConnection.h"

#include <mutex>

#include "platform/MessageBox.h"
#include "platform/Shell.h"

namespace pernoly {

std::vector<SqlDiagnostic> ReadDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle) {
    std::vector<SqlDiagnostic> out;
    if (handle == SQL_NULL_HANDLE) return out;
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
    static SQLHENV env = []() -> SQLHENV {
        SQLHENV h = SQL_NULL_HENV;
        if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h) != SQL_SUCCESS) return SQL_NULL_HENV;
        // ODBC 2 codes: timestamp columns report 11, as the schema check expects.
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
        return h;
    }();
    return env;
}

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
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return;
    throw CDBException(rc, ReadDiagnostics(handleType, handle));
}

CDatabase::~CDatabase() {
    Close();
}

bool CDatabase::OpenEx(const std::string& connect, unsigned /*options*/) {
    Close();
    SQLHENV env = OdbcEnvironment();
    if (env == SQL_NULL_HENV) return false;
    if (SQLAllocHandle(SQL_HANDLE_DBC, env, &m_hdbc) != SQL_SUCCESS) {
        m_hdbc = SQL_NULL_HDBC;
        return false;
    }
    if (connect.empty()) return false;
    SQLCHAR out[2048] = {0};
    SQLSMALLINT outLen = 0;
    SQLRETURN rc =
        SQLDriverConnect(m_hdbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())),
                         SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    if (rc == SQL_NO_DATA) return false;  // the user cancelled a prompt
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        auto records = ReadDiagnostics(SQL_HANDLE_DBC, m_hdbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
        m_hdbc = SQL_NULL_HDBC;
        throw CDBException(rc, std::move(records));
    }
    m_connected = true;
    m_connect = reinterpret_cast<char*>(out);
    return true;
}

void CDatabase::Close() {
    if (m_hdbc == SQL_NULL_HDBC) return;
    if (m_connected) {
        SQLEndTran(SQL_HANDLE_DBC, m_hdbc, SQL_ROLLBACK);
        SQLDisconnect(m_hdbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, m_hdbc);
    m_hdbc = SQL_NULL_HDBC;
    m_connected = false;
    m_connect.clear();
}

bool CDatabase::BeginTrans() {
    if (!IsOpen()) return false;
    SQLRETURN rc = SQLSetConnectAttr(m_hdbc, SQL_ATTR_AUTOCOMMIT,
                                     reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
    return SQL_SUCCEEDED(rc);
}

bool CDatabase::EndTrans(SQLSMALLINT completion) {
    if (!IsOpen()) return false;
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_hdbc, completion);
    // Read before the next call on the handle clears them.
    m_endTransFailure = SQL_SUCCEEDED(rc) ? std::vector<SqlDiagnostic>() : ReadDiagnostics(SQL_HANDLE_DBC, m_hdbc);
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
    SQLUSMALLINT direction = systemOnly ? SQL_FETCH_FIRST_SYSTEM : SQL_FETCH_FIRST;
    for (;;) {
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1] = {};
        SQLCHAR description[512] = {};
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        const SQLRETURN rc = SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                            sizeof description, &descriptionLength);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        sources.push_back({reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(description)});
        direction = SQL_FETCH_NEXT;
    }
    return sources;
}

}  // namespace pernoly
