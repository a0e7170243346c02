// CQODBC: the site database opened through an ODBC data source name (a server such as
// PostgreSQL, or any driver) instead of a document file. It adds the busy flag that keeps two
// programs from scanning into one data source, and the type check against the driver's own type
// names. CQDB (QDB.cpp) is the document-file side; the ODBC connection itself is CDatabase in
// OdbcConnection.cpp.
#include "Database/QDB.h"

#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Database/QCreateTable.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBInfoUpdater.h"
#include "platform/MessageBox.h"
#include "platform/PleaseWaitBox.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// A flag set on another host is taken as left behind once it is this old.
constexpr PlatformTime kForeignFlagLimit = 24 * 3600;

std::string HostName() {
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    return host;
}

std::string FieldOf(const std::string& value, const std::string& name) {
    size_t pos = value.find(" " + name + "=");
    if (pos == std::string::npos) return {};
    pos += name.size() + 2;
    size_t end = value.find(' ', pos);
    return value.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

// True when a connect string names a driver or a data source that the driver manager can find.
bool NamesItsDriver(const std::string& connect) {
    std::string lower = AsciiLower(connect);
    if (lower.find("driver=") != std::string::npos) return true;
    size_t dsn = lower.find("dsn=");
    if (dsn == std::string::npos || (dsn > 0 && lower[dsn - 1] != ';')) return false;
    return dsn + 4 < lower.size() && lower[dsn + 4] != ';';
}

}  // namespace

CQODBC::~CQODBC() {
    Close();
}

int CQODBC::GetBusyFlag() {
    return GetParameterInt("Statistics", "BusyFlag", 0);
}

bool CQODBC::SetBusyFlag() {
    // The owner rides along after the digit, so a flag left by a crash can be recognised.
    std::string value = StringPrintf("1 host=%s pid=%d since=%lld", HostName().c_str(),
                                     static_cast<int>(getpid()), static_cast<long long>(CurrentTime()));
    DeleteParameter("Statistics", "BusyFlag");
    return SetParameter("Statistics", "BusyFlag", &value);
}

void CQODBC::ClearBusyFlag() {
    DeleteParameter("Statistics", "BusyFlag");
}

bool CQODBC::BusyFlagIsStale(const std::string& value) {
    std::string host = FieldOf(value, "host");
    std::string pid = FieldOf(value, "pid");
    std::string since = FieldOf(value, "since");
    if (host.empty() || pid.empty()) return false;  // a flag of an older version: ask
    if (host == HostName()) {
        pid_t p = static_cast<pid_t>(std::atoi(pid.c_str()));
        return p > 0 && kill(p, 0) != 0 && errno == ESRCH;
    }
    PlatformTime t = std::atoll(since.c_str());
    return t > 0 && CurrentTime() - t > kForeignFlagLimit;
}

bool CQODBC::BusyFlagIsLive(const std::string& value) {
    const std::string host = FieldOf(value, "host");
    const pid_t pid = static_cast<pid_t>(std::atoi(FieldOf(value, "pid").c_str()));
    return host == HostName() && pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

bool CQODBC::HoldsAnEndedScan() {
    // Every scan saves its marks as it ends, stopped or not, and a new scan sets them to 0 as it
    // starts: only a scan that was killed, or aborted, leaves pages above them. A count that fails is taken
    // for a scan that ended, whose rows are kept.
    bool failed = false;
    const int counted = CountRows(
        "ZOL_URL_INFO", "Id <= (SELECT INT1 FROM ZOL_REPOSITORY WHERE TYPE_ID = 1 AND ENTRY_ID = 1)", failed);
    return failed || counted > 0;
}

bool CQODBC::OpenDSN(const std::string& connect, bool prepareScan) {
    Close();
    Init();
    OpenTrace();
    GetBaseServices()->SetOwnerThread(std::this_thread::get_id());
    CQDBBaseServices* s = GetBaseServices();
    s->ResetForOpen();
    SetConnected(false);
    m_holdsSiteTables = false;
    Trace("-- Creating database object\n");
    ResetDatabase(std::make_unique<CDatabase>());
    bool ok = true;
    // No program holds the source: no busy flag, or one left by a program that no longer runs.
    bool heldByNone = false;
    // The source holds pages of a previous scan that only a person may agree to erase; those of
    // a scan killed or aborted before its end (in a source no program holds) go without asking.
    auto pagesToConfirm = [&](int& pages) {
        pages = CountRows("ZOL_URL_INFO");
        return pages > 0 && !(heldByNone && !HoldsAnEndedScan());
    };
    try {
        Trace("-- Opening database\n");
        // A document file reached through a connect string is locked as the document path
        // locks it: two scans into one file would leave one of them.
        const std::string file = DocumentFileOfConnectString(connect);
        if (connect.empty()) {
            // There is no driver-manager prompt here; the desktop program asks for a source first.
            ErrorMessageBox(StringOf(3905), MB_OK | MB_ICONSTOP);
            ok = false;
        } else if (!file.empty() && !LockDocumentFile(file)) {
            ok = false;
        } else if (!file.empty() && access(file.c_str(), F_OK) == 0 &&
                   !ReadableByThisProgram(file, ConnectBusyMilliseconds(connect))) {
            ok = false;
        } else if (!GetDatabase()->OpenEx(connect, 0)) {
            ok = false;
        }
        if (ok) {
            SQLSetConnectAttr(GetDatabase()->Handle(), SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
            // Some drivers complete the string without naming themselves; such a string cannot
            // open the other connections, so the caller's string serves them instead.
            const std::string& completed = GetDatabase()->GetConnect();
            s->SetConnectString(NamesItsDriver(completed) ? completed : connect);
            CDatabaseInfo info(GetDatabase());
            info.GetInfoString(SQL_DBMS_NAME, m_dbmsName);
            LearnServerPeer();
            if (!s->ReadDialect(*this)) {
                std::string text = StringOf(194);
                if (size_t p = text.find("%s"); p != std::string::npos) text.replace(p, 2, m_dbmsName);
                ErrorMessageBox(text, MB_OK | MB_ICONSTOP);
                ok = false;
            }
            std::string escape;
            if (SQL_SUCCEEDED(info.GetInfoString(SQL_SEARCH_PATTERN_ESCAPE, escape)))
                s->SetSearchEscape(escape);
            SQLUINTEGER literal = 0;
            if (info.GetInfo(SQL_MAX_CHAR_LITERAL_LEN, &literal, sizeof literal, nullptr) == SQL_SUCCESS)
                s->SetMaxText(MaxTextFromLiteralLength(static_cast<long>(literal)));
        }
        if (ok) ok = GetDBInfo();
        if (ok) {
            // Statements the dialect needs before the schema, such as the collation of its text type.
            std::string prepare = s->PrepareStatements();
            const char* cursor = prepare.c_str();
            while (*cursor) RunScript(cursor, true);
        }
        if (ok && !s->HasFlag(kFlagSkipCheck)) {
            CQCreateTable creator(*this);
            ok = creator.CheckSchema(prepareScan);
        }
        if (ok) RunScriptFile(GetExecutableFolder() + "optional.sql", true);
        CloseTrace();
        if (ok) {
            // Advisory only: two programs that read at the same moment can both pass.
            BeginTrans();
            heldByNone = GetBusyFlag() == 0;
            if (!heldByNone) {
                std::string value = GetParameter("Statistics", "BusyFlag", "");
                if (BusyFlagIsStale(value)) {
                    heldByNone = true;
                    SystemLog(LOG_WARNING, FormatMessageId(3906, {value}));
                } else if (BusyFlagIsLive(value) || !HasMessageBoxHandler()) {
                    // A holder that still runs here, or nobody to ask: the box's default button
                    // would take the source from under a running scan.
                    ReportRefusedDatabase(FormatMessageId(3907, {value.substr(value.find(' ') + 1)}));
                    Rollback();
                    ok = false;
                } else if (ErrorMessageBoxId(190, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
                    Rollback();
                    ok = false;
                }
            }
            // With nobody to agree, such a source is refused before its busy flag is set, so
            // that the refusal writes nothing; one with a killed rescan's copy is put back first.
            int pages = 0;
            if (ok && prepareScan && NobodyToAnswer() && !HasRescanCopy() && pagesToConfirm(pages)) {
                SystemLog(LOG_ERR, FormatMessageId(3912, {DbmsName()}));
                Rollback();
                ok = false;
            }
            if (ok) {
                SetBusyFlag();
                CommitTrans();
            }
        }
        // A rescan that never ended (killed) left its copy: the source is put back first.
        if (ok && HasRescanCopy()) {
            if (RestoreRescanCopy()) {
                // The copy holds the killed run's busy flag: this run's own goes back in.
                SetBusyFlag();
                SystemLog(LOG_WARNING, FormatMessageId(3915, {"(the data source)"}));
            } else {
                SystemLog(LOG_ERR, "The data source could not be put back as it was before a rescan that did not end.");
                ClearBusyFlag();
                ok = false;
            }
        }
        bool erase = false;
        if (ok && prepareScan) {
            int n = 0;
            if (!pagesToConfirm(n) && n > 0) {
                // A scan killed or aborted before its end: it erased the source's previous scan
                // with the person's yes, or found none, and left its first pages. They go as
                // any scan's leftovers do, for the scan that takes its place.
                SystemLog(LOG_WARNING,
                          "The data source holds " + std::to_string(n) +
                              " pages of a scan that did not end; they are erased for this scan.");
                erase = true;
            } else if (n > 0) {
                // With nobody to answer, the reason is reported instead of the question.
                const bool nobody = NobodyToAnswer();
                if (!nobody && ErrorMessageBoxId(191, MB_OKCANCEL | MB_ICONQUESTION | MB_DESTRUCTIVE) == IDOK) {
                    erase = true;
                } else {
                    if (nobody) SystemLog(LOG_ERR, FormatMessageId(3912, {DbmsName()}));
                    ClearBusyFlag();
                    ok = false;
                }
            } else {
                erase = true;
            }
        }
        if (erase) {
            auto* box = new CPleaseWaitBox(nullptr, true, false);
            box->Create();
            box->SetText("Removing previous database contents");
            box->SetRange(GetScanTableCount(), 1);
            box->StepIt();
            ClearScanTables(*box);
            // The erased scan's marks describe nothing now: only pages this scan leaves unsaved
            // at a kill lie above them.
            ResetHighWaterMarks();
            box->Complete();
            box->Close();
        }
        if (ok) LoadHighWaterMarks();
    } catch (const CDBException& e) {
        e.ReportError();
        ok = false;
    } catch (const CUserException&) {
        ok = false;
    }
    CloseTrace();
    if (ok) {
        s->SetIdServer(new CQDBIdServer(s));
        s->SetInfoUpdater(new CQDBInfoUpdater(s));
        ok = StartServers();
        if (!ok) {
            DeleteServers();
            ClearBusyFlag();
        }
    }
    if (ok) {
        SetConnected(true);
    } else {
        ResetDatabase(nullptr);
        ReleaseFileLock();
    }
    return ok;
}

void CQODBC::LearnServerPeer() {
    if (m_dbmsName != "PostgreSQL") return;
    // The client's address and port as the server saw them name this connection's socket. A
    // connection through the server's unix-domain socket has none: that socket's file, named
    // after the server's port, names the server.
    SQLRETURN rc;
    auto set =
        SelectQuiet(rc, "SELECT host(inet_client_addr()), inet_client_port(), current_setting('port')");
    std::string address, serverPort;
    int32_t port = 0;
    CSocketPeer peer;
    if (!IsSuccess(rc) || set->IsEOF()) return;
    const bool found =
        set->GetString(1, address) && set->GetInt(2, port)
            ? FindPeerOfLocalEnd(address, port, peer)
            : set->GetString(3, serverPort) && FindUnixPeerNamed(".s.PGSQL." + serverPort, peer);
    if (found) GetBaseServices()->SetServerPeer(peer);
}

std::string CQODBC::RescanCopySchema() {
    if (m_dbmsName != "PostgreSQL") return {};
    SQLRETURN rc;
    std::string schema;
    auto set = SelectQuiet(rc, "SELECT current_schema()");
    if (!IsSuccess(rc) || set->IsEOF() || !set->GetString(1, schema) || schema.empty()) return {};
    return "\"" + schema + "_before_rescan\"";
}

bool CQODBC::HasRescanCopy() {
    const std::string schema = RescanCopySchema();
    if (schema.empty()) return false;
    SQLRETURN rc;
    const std::string name = schema.substr(1, schema.size() - 2);
    auto set = SelectQuiet(rc, "SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = ?", "s",
                           name.c_str());
    int32_t n = 0;
    return IsSuccess(rc) && !set->IsEOF() && set->GetInt(1, n) && n > 0;
}

bool CQODBC::KeepCopyForRescan() {
    if (!IsConnected()) return true;
    const std::string schema = RescanCopySchema();
    if (schema.empty()) return true;
    // A copy left by a rescan that never ended was put back when the source was opened.
    bool ok = false;
    try {
        ok = BeginTrans() && Execute(("CREATE SCHEMA " + schema).c_str());
        for (const TableDef& table : SchemaTables())
            ok = ok && Execute(("CREATE TABLE " + schema + "." + table.name + " AS SELECT * FROM " + table.name).c_str());
        ok = ok ? CommitTrans() : (Rollback(), false);
    } catch (const CUserException&) {
        Rollback();
        ok = false;
    }
    GetBaseServices()->ClearAbort();
    if (!ok) SystemLog(LOG_ERR, FormatMessageId(3914, {"(the data source)"}));
    return ok;
}

void CQODBC::DropRescanCopy() {
    if (!IsConnected() || !HasRescanCopy()) return;
    ExecuteQuiet(("DROP SCHEMA " + RescanCopySchema() + " CASCADE").c_str());
}

bool CQODBC::PutBackRescanCopy() {
    return !IsConnected() || RestoreRescanCopy();
}

bool CQODBC::RestoreRescanCopy() {
    if (!HasRescanCopy()) return true;
    const std::string schema = RescanCopySchema();
    bool ok = false;
    try {
        // One transaction: the source holds either the rescan's rows or the copied ones.
        ok = BeginTrans();
        for (const TableDef& table : SchemaTables()) {
            ok = ok && Execute((std::string("DELETE FROM ") + table.name).c_str());
            ok = ok && Execute((std::string("INSERT INTO ") + table.name + " SELECT * FROM " + schema + "." + table.name).c_str());
        }
        ok = ok && Execute(("DROP SCHEMA " + schema + " CASCADE").c_str());
        ok = ok ? CommitTrans() : (Rollback(), false);
    } catch (const CUserException&) {
        Rollback();
        ok = false;
    }
    GetBaseServices()->ClearAbort();
    GetBaseServices()->FlushCaches();
    LoadHighWaterMarks();
    return ok;
}

bool CQODBC::GetDBInfo() {
    CQDBBaseServices* s = GetBaseServices();
    for (int macro : {kTypeBit, kTypeInt, kTypeText, kTypeTime}) {
        TypeMacroEntry& row = s->Type(macro);
        int16_t code = 0;
        std::string ddl;
        if (s->ReadTypeOverride(row.macro, code, ddl)) {
            row.code = code;
            row.ddl = ddl;
            row.bare = ddl;
            continue;
        }
        bool filled = false;
        for (int16_t candidate : row.candidates) {
            if (candidate == 0) break;
            SQLHSTMT hstmt;
            if (!AllocStmt(hstmt)) return false;
            SQLRETURN rc = SQLGetTypeInfo(hstmt, candidate);
            if (!SQL_SUCCEEDED(rc)) {
                ReportError("QODBC", 500, hstmt, rc, nullptr);
                FreeStmt(hstmt);
                return false;
            }
            rc = SQLFetch(hstmt);
            if (rc == SQL_NO_DATA) {
                FreeStmt(hstmt);
                continue;
            }
            if (!SQL_SUCCEEDED(rc)) {
                FreeStmt(hstmt);
                return false;
            }
            CQSet set(this, 1, hstmt, "SQLGetTypeInfo");
            std::string name;
            int16_t type = 0;
            int32_t size = 0;
            set.GetString(1, name);
            set.GetShort(2, type);
            bool hasSize = set.GetInt(3, size);
            if (macro == kTypeText) {
                if (!hasSize || size < 255) {
                    ErrorMessageBox(FormatMessageId(3904, {std::string("$V"), m_dbmsName}),
                                    MB_OK | MB_ICONSTOP);
                    return false;
                }
                row.ddl = name + "(255)";
            } else {
                row.ddl = name;
            }
            row.bare = name;
            row.code = type;
            filled = true;
            break;
        }
        if (!filled) {
            ErrorMessageBox(FormatMessageId(3904, {std::string(row.macro), m_dbmsName}), MB_OK | MB_ICONSTOP);
            return false;
        }
    }
    return true;
}

void CQODBC::Close() {
    // The busy flag is cleared after the servers stop, so no scan write follows it.
    CloseConnection([this] { ClearBusyFlag(); });
    ReleaseFileLock();
}

}  // namespace pernoly
