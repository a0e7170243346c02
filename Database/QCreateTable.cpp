/*
 * Decides whether a site database fits this program's schema, then creates, converts, rebuilds,
 * keeps or refuses it. CheckSchema drives the work: newer versions are refused first, then Check
 * compares the driver's catalogue, read through CTables and CColumns, with SchemaTables and leaves
 * its verdict in m_state, which picks the next step. CQDBSpecific::CheckVersion converts older
 * layouts by script, and Check has to run again afterwards because the tables have changed. The
 * static lists of tables and indexes feed checking, creating and dropping alike. Apart from this,
 * a pair of functions drops one index before a scan and makes it again afterwards.
 */
#include "Database/QCreateTable.h"

#include <syslog.h>

#include "Database/QDB.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// Short names keep the table list below readable. They are the type codes that
// CreateTableStatement and CheckColumns pass to the engine's Type lookup.
constexpr int B = kTypeBit, I = kTypeInt, V = kTypeText, T = kTypeTime;

// Text columns get size rule -1, which CheckColumns reads as "must equal the engine's MaxText";
// the others get 0, meaning the size is not compared. The key argument is the column's place in
// the primary key counted from 1, and 0 keeps it out of the key: in ZOL_REPOSITORY, type_id has 1
// and entry_id 2.
ColumnDef Col(const char* name, int macro, bool nullable = false, int16_t key = 0) {
    return ColumnDef{name, macro, static_cast<int16_t>(macro == V ? -1 : 0), nullable, key};
}
constexpr bool N = true;  // NULL allowed

}  // namespace

// The position of a table in this list is also its index in m_flags, m_columnFaults, m_catalogs
// and m_schemas, so the list must stay the same for the whole run. Check compares existing
// databases with it column by column: a change here makes a database created earlier count as
// different unless a conversion step makes the same change.
const std::vector<TableDef>& SchemaTables() {
    static const std::vector<TableDef> tables = {
        {"ZOL_VERSION", {Col("ZOL_Name", V), Col("ZOL_Version", V)}},
        {"ZOL_DOMAIN", {Col("DomainId", I, false, 1), Col("domainName", V), Col("externalName", V, N)}},
        {"ZOL_DIRECTORY",
         {Col("DirId", I, false, 1), Col("DomainId", I), Col("DirName", V, N), Col("Depth", I),
          Col("ParentId", I, N)}},
        {"ZOL_REPOSITORY",
         {Col("type_id", I, false, 1), Col("entry_id", I, false, 2), Col("entry_name", V, N),
          Col("int1", I, N), Col("int2", I, N), Col("int3", I, N), Col("str1", V, N), Col("str2", V, N)}},
        {"ZOL_OPT_PARAMETER_203", {Col("ZOL_Section", V), Col("ZOL_KeyName", V), Col("ZOL_KeyValue", V, N)}},
        {"ZOL_OPT_ENUMERATE_HTTP", {Col("Canonical", V, false, 1)}},
        {"ZOL_AUTHOR", {Col("Id", I, false, 1), Col("Name", V)}},
        {"ZOL_OPT_INDEX_FILENAME_203",
         {Col("ZOL_UrlPrefix", V, false, 1), Col("ZOL_IndexFileName", V, false, 2)}},
        {"ZOL_OPT_PREFIX_EXCLUDE", {Col("Prefix", V, false, 1)}},
        {"ZOL_OPT_PREFIX_INCLUDE", {Col("Prefix", V, false, 1)}},
        {"ZOL_OPT_PREFIX_LOWERCASE", {Col("Prefix", V, false, 1)}},
        {"ZOL_OPT_STOP_KEYPHRASE_203", {Col("ZOL_Phrase", V, false, 1), Col("ZOL_Language", I, false, 2)}},
        {"ZOL_OPT_STOP_WORD_203", {Col("ZOL_Word", V, false, 1), Col("ZOL_Language", I, false, 2)}},
        {"ZOL_USER_KEYPHRASE_ADD", {Col("Canonical", V), Col("Phrase", V)}},
        {"ZOL_USER_KEYPHRASE_HIDE", {Col("Canonical", V, N), Col("Phrase", V)}},
        {"ZOL_USER_KEYPHRASE_REPLACE", {Col("OldPhrase", V), Col("NewPhrase", V)}},
        {"ZOL_USER_TITLE_HIDE", {Col("TitleRE", V)}},
        {"ZOL_USER_TITLE_REPLACE", {Col("OldTitleRE", V), Col("NewTitleRE", V, N)}},
        {"ZOL_USER_TITLE_SET", {Col("Canonical", V), Col("Title", V)}},
        {"ZOL_USER_URL_HIDE", {Col("CanonicalRE", V)}},
        {"ZOL_KEYPHRASE_203",
         {Col("ZOL_Id", I, false, 1), Col("ZOL_Phrase", V), Col("ZOL_Keyphrase_flag", I),
          Col("ZOL_Origin_code", I, N)}},
        {"ZOL_MESSAGE", {Col("Id", I, false, 1), Col("zol_message_type", I), Col("ZolMessage", V)}},
        {"ZOL_MIME", {Col("Id", I, false, 1), Col("Major", V), Col("Minor", V, N), Col("Params", V, N)}},
        {"ZOL_REFERENCE_203",
         {Col("ZOL_FromUrlId", I), Col("ZOL_ToUrlId", I), Col("ZOL_Fragment", V, N),
          Col("ZOL_ContextType", I, N), Col("ZOL_Context", V, N), Col("ZOL_Position", I, N)}},
        {"ZOL_SCHEME", {Col("Id", I, false, 1), Col("Name", V)}},
        {"ZOL_URL_ANCHOR", {Col("Id", I), Col("Anchor", V)}},
        {"ZOL_URL_CANONICAL_203",
         {Col("ZOL_Id", I, false, 1), Col("ZOL_Canonical", V), Col("ZOL_SchemeId", I, N),
          Col("ZOL_DirId", I)}},
        {"ZOL_URL_INFO",
         {Col("Id", I, false, 1), Col("LastModified", T, N), Col("LastVisited", T, N), Col("MimeId", I, N),
          Col("AuthorId", I, N), Col("Title", V, N), Col("Description", V, N), Col("ContentLength", I, N),
          Col("Good", B), Col("Warning", B), Col("Bad", B), Col("MessageId", I, N), Col("UserTitle", V, N),
          Col("UserHidden", B), Col("HasChildren", B)}},
        {"ZOL_URL_META", {Col("Id", I), Col("Name", V), Col("Content", V)}},
        {"ZOL_URL_KEYPHRASE_RAW_203",
         {Col("ZOL_UrlId", I, false, 1), Col("ZOL_KeyId", I, false, 2), Col("ZOL_FromMeta", B),
          Col("ZOL_FromScan", B), Col("ZOL_Keyphrase_flag", I)}},
        {"ZOL_APPLET_TREE1",
         {Col("Rank", I, false, 1), Col("Depth", I), Col("Title", V), Col("Canonical", V, N),
          Col("NormalImage", V, N), Col("OpenImage", V, N)}},
    };
    return tables;
}

// SchemaObjects copies the entries at positions 0 and 1 by number, so a new index belongs after
// them and has to be added there as well if new databases are to get it. Each statement must begin
// with exactly "CREATE INDEX ", because CreateIfMissing inserts text at that fixed offset.
const std::vector<SchemaObject>& AddedIndexes() {
    // The site-map builder asks for the pages of one folder and the folders below one folder.
    // The references by their target are made again here after a scan that never ended (a
    // scan writes without that index).
    static const std::vector<SchemaObject> indexes = {
        {kSchemaIndex, "ZOL_URL_CANONICAL_203.ZOL_URL_CANONICAL_203_DIR_INDEX",
         "CREATE INDEX ZOL_URL_CANONICAL_203_DIR_INDEX ON ZOL_URL_CANONICAL_203 (ZOL_DirId)"},
        {kSchemaIndex, "ZOL_DIRECTORY.ZOL_DIRECTORY_PARENT_INDEX",
         "CREATE INDEX ZOL_DIRECTORY_PARENT_INDEX ON ZOL_DIRECTORY (ParentId)"},
        ScanDeferredIndexes()[0],
    };
    return indexes;
}

// AddedIndexes and SchemaObjects both take entry 0 from here. A second deferred index would be
// dropped and remade around a scan, but it would reach new or reopened databases only once it is
// added to those lists too.
const std::vector<SchemaObject>& ScanDeferredIndexes() {
    // Every page adds about twenty references whose targets are spread over the whole site:
    // kept up row by row, this index alone dirtied thousands of pages per commit on a large
    // site. Sorted once at the end it costs a fraction of that.
    static const std::vector<SchemaObject> indexes = {
        {kSchemaIndex, "ZOL_REFERENCE_203.ZOL_REFERENCE_203_INDEX2",
         "CREATE INDEX ZOL_REFERENCE_203_INDEX2\tON ZOL_REFERENCE_203 (ZOL_ToUrlId)"},
    };
    return indexes;
}

namespace {

// The index statement with IF NOT EXISTS, or "" where the engine may not know the form.
std::string CreateIfMissing(const CQDBConnectoid& db, const SchemaObject& index) {
    // Both shipped engines know the form; a third keeps its indexes as made.
    if (!db.GetBaseServices()->PickBySyntax("1", nullptr, "1")) return {};
    std::string sql = index.statement;
    // The offset is 13, the length of "CREATE INDEX " without its terminator, which gives "CREATE
    // INDEX IF NOT EXISTS ZOL_...". A statement starting with CREATE UNIQUE INDEX would be cut in
    // the wrong place, so only plain indexes may be passed in.
    sql.insert(sizeof("CREATE INDEX ") - 1, "IF NOT EXISTS ");
    return sql;
}

// The index's own name, without its table.
std::string IndexName(const SchemaObject& index) {
    const std::string qualified = index.qualifiedName;
    // "ZOL_DIRECTORY.ZOL_DIRECTORY_PARENT_INDEX" gives "ZOL_DIRECTORY_PARENT_INDEX". Without a
    // dot, find returns npos, npos + 1 wraps to 0, and the whole name comes back.
    return qualified.substr(qualified.find('.') + 1);
}

}  // namespace

bool CanDeferScanIndexes(const CQDBConnectoid& db) {
    // The index must come back at the next opening, whatever ends the scan: only where the
    // schema check runs and the engine knows CREATE INDEX IF NOT EXISTS.
    const CQDBBaseServices* services = db.GetBaseServices();
    return !services->HasFlag(kFlagSkipCheck) && services->PickBySyntax("1", nullptr, "1");
}

// False means that the index is still kept up during the scan, either because it may not be
// deferred here or because a drop failed. The call stands before "&& ok", so every index is tried
// even after one has failed.
bool DropScanDeferredIndexes(CQDBConnectoid& db) {
    if (!CanDeferScanIndexes(db)) return false;
    bool ok = true;
    // Quiet: an index that stays only slows the scan, and a failure here must not abort it.
    for (const SchemaObject& o : ScanDeferredIndexes())
        ok = db.ExecuteQuiet(("DROP INDEX IF EXISTS " + IndexName(o)).c_str()) && ok;
    if (!ok) SystemLog(LOG_WARNING, "The reference index could not be dropped; the scan keeps it up as it writes.");
    return ok;
}

// Where deferring is not allowed nothing was dropped, so there is nothing to make and the answer
// is true. Thanks to IF NOT EXISTS the call can be repeated, or made when the index was never
// dropped. Unlike the drop, it uses Execute rather than ExecuteQuiet.
bool CreateScanDeferredIndexes(CQDBConnectoid& db) {
    if (!CanDeferScanIndexes(db)) return true;
    bool ok = true;
    for (const SchemaObject& o : ScanDeferredIndexes()) ok = db.Execute(CreateIfMissing(db, o).c_str()) && ok;
    return ok;
}

// What CreateAll runs after the tables, in this order, and what DropAll walks to remove indexes.
// The version row comes last; its literal '2.0.4' must stay equal to kCurrentSchemaVersion, or a
// newly created database would fail the version check the next time it is opened.
const std::vector<SchemaObject>& SchemaObjects() {
    static const std::vector<SchemaObject> objects = {
        {kSchemaIndex, "ZOL_URL_CANONICAL_203.ZOL_URL_CANONICAL_203_INDEX",
         "CREATE UNIQUE INDEX ZOL_URL_CANONICAL_203_INDEX   ON ZOL_URL_CANONICAL_203 (ZOL_Canonical)"},
        {kSchemaIndex, "ZOL_KEYPHRASE_203.ZOL_KEYPHRASE_203_INDEX",
         "CREATE UNIQUE INDEX ZOL_KEYPHRASE_203_INDEX   ON ZOL_KEYPHRASE_203 (ZOL_Phrase)"},
        {kSchemaIndex, "ZOL_REFERENCE_203.ZOL_REFERENCE_203_INDEX1",
         "CREATE INDEX ZOL_REFERENCE_203_INDEX1\tON ZOL_REFERENCE_203 (ZOL_FromUrlId)"},
        ScanDeferredIndexes()[0],
        {kSchemaIndex, "ZOL_URL_ANCHOR.ZOL_URL_ANCHOR_INDEX",
         "CREATE INDEX ZOL_URL_ANCHOR_INDEX ON ZOL_URL_ANCHOR (Id)"},
        {kSchemaIndex, "ZOL_URL_META.ZOL_URL_META_INDEX",
         "CREATE INDEX ZOL_URL_META_INDEX ON ZOL_URL_META (Id)"},
        AddedIndexes()[0],
        AddedIndexes()[1],
        {kSchemaStatement, nullptr,
         "INSERT INTO ZOL_VERSION (ZOL_NAME, ZOL_VERSION)\tVALUES ('Database', '2.0.4')"},
    };
    return objects;
}

// Plain names kept apart from SchemaTables, so a table renamed there must be renamed here by hand.
// ZOL_SCHEME and ZOL_MIME are not in the list, nor are the ZOL_OPT_ and ZOL_USER_ tables.
const std::vector<const char*>& ScanTables() {
    static const std::vector<const char*> tables = {"ZOL_AUTHOR",
                                                    "ZOL_KEYPHRASE_203",
                                                    "ZOL_MESSAGE",
                                                    "ZOL_REFERENCE_203",
                                                    "ZOL_URL_ANCHOR",
                                                    "ZOL_URL_CANONICAL_203",
                                                    "ZOL_DOMAIN",
                                                    "ZOL_DIRECTORY",
                                                    "ZOL_URL_INFO",
                                                    "ZOL_URL_META",
                                                    "ZOL_URL_KEYPHRASE_RAW_203"};
    return tables;
}

// Builds the statement from the same definition CheckColumns compares with, so a table made here
// is described by the list it is later checked against. For ZOL_OPT_STOP_WORD_203 it yields the
// two columns with the engine's text and integer types, each NOT NULL, then CONSTRAINT
// PK_ZOL_OPT_STOP_WORD_203 PRIMARY KEY (ZOL_Word,ZOL_Language).
std::string CreateTableStatement(const CQDBConnectoid& db, const TableDef& table) {
    const CQDBBaseServices* services = db.GetBaseServices();
    bool noNullWord = services->HasFlag(kFlagNoNullKeyword);
    std::string sql = std::string("CREATE TABLE ") + table.name + " (";
    std::vector<const ColumnDef*> keys;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& c = table.columns[i];
        if (i) sql += ",";
        sql += std::string(c.name) + " " + services->Type(c.macro).ddl;
        // An engine flagged kFlagNoNullKeyword does not get the word NULL; the column is then
        // written with no null clause at all, while NOT NULL is always spelled out.
        if (c.nullable) {
            if (!noNullWord) sql += " NULL";
        } else {
            sql += " NOT NULL";
        }
        if (c.keyPosition) keys.push_back(&c);
    }
    if (!keys.empty()) {
        // The key order comes from keyPosition, not from the order of the columns in the table.
        // The pointers lead into table.columns, which does not change during the call.
        std::sort(keys.begin(), keys.end(), [](auto a, auto b) { return a->keyPosition < b->keyPosition; });
        sql += std::string(", CONSTRAINT PK_") + table.name + " PRIMARY KEY (";
        for (size_t i = 0; i < keys.size(); ++i) {
            if (i) sql += ",";
            sql += keys[i]->name;
        }
        sql += ")";
    }
    return sql + ")";
}

namespace {

// An empty filter becomes a null pointer, which the ODBC catalogue functions take as "not
// restricted"; an empty string would instead ask for objects that have no catalog or schema. The
// cast is needed because the ODBC prototypes take non-const text. The pointer is good only as long
// as the string it came from.
SQLCHAR* Arg(const std::string& s) {
    return s.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}
SQLSMALLINT Len(const std::string& s) {
    return s.empty() ? 0 : SQL_NTS;
}

// Any negative indicator gives an empty string, which covers both SQL NULL and a length the driver
// could not tell. The text is read up to its terminator, not by the indicator, because for a
// cut-off value the indicator can be larger than the buffer.
std::string Bound(const char* buf, SQLLEN ind) {
    return ind == SQL_NULL_DATA || ind < 0 ? std::string() : std::string(buf);
}

}  // namespace

// Closes whatever was open first, so one reader can be opened several times without losing a
// statement handle.
void CCatalogReader::Allocate() {
    Close();
    SQLHDBC hdbc = m_database ? m_database->Handle() : SQL_NULL_HDBC;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc, &m_hstmt);
    if (!SQL_SUCCEEDED(rc)) {
        // The handle is reset so that a later Close does not try to free it. With no statement
        // made, the diagnostics have to come from the connection handle.
        m_hstmt = SQL_NULL_HSTMT;
        throw CDBException(rc, ReadDiagnostics(SQL_HANDLE_DBC, hdbc));
    }
}

// Moves to the next row and tells whether there is one. Running out of rows is the normal end and
// sets m_eof; other return codes go through ThrowIfFailed, so a broken listing is not mistaken for
// a short one.
bool CCatalogReader::FetchRow() {
    SQLRETURN rc = SQLFetch(m_hstmt);
    m_eof = rc == SQL_NO_DATA;
    if (!m_eof) ThrowIfFailed(rc, SQL_HANDLE_STMT, m_hstmt);
    return !m_eof;
}

// May be called at any time, also twice in a row: the null handle marks a reader that has nothing
// open. m_eof is set in either case, so a loop over a closed reader ends at once.
void CCatalogReader::Close() {
    if (m_hstmt != SQL_NULL_HSTMT) {
        SQLFreeStmt(m_hstmt, SQL_CLOSE);
        SQLFreeStmt(m_hstmt, SQL_UNBIND);
        SQLFreeHandle(SQL_HANDLE_STMT, m_hstmt);
        m_hstmt = SQL_NULL_HSTMT;
    }
    m_eof = true;
}

// Leaves the reader on the first row, so callers test IsEOF before the first MoveNext. The column
// buffers are members bound to the statement: the object must stay where it is in memory while
// rows are being fetched.
void CTables::Open(const std::string& catalog, const std::string& schema, const std::string& table,
                   const std::string& type) {
    Allocate();
    SQLRETURN rc;
    // With a driver running asynchronously, repeating the call with the same arguments is how ODBC
    // polls for completion.
    do {
        rc = SQLTables(m_hstmt, Arg(catalog), Len(catalog), Arg(schema), Len(schema), Arg(table), Len(table),
                       Arg(type), Len(type));
    } while (rc == SQL_STILL_EXECUTING);
    ThrowIfFailed(rc, SQL_HANDLE_STMT, m_hstmt);
    // In the SQLTables result, column 1 is the catalog, 2 the schema and 3 the table name. The
    // indicators are numbered in the order of binding, not of the columns, and Fetch pairs them
    // the same way.
    SQLBindCol(m_hstmt, 3, SQL_C_CHAR, m_table, sizeof m_table, &m_ind[0]);
    SQLBindCol(m_hstmt, 2, SQL_C_CHAR, m_schema, sizeof m_schema, &m_ind[1]);
    SQLBindCol(m_hstmt, 1, SQL_C_CHAR, m_catalog, sizeof m_catalog, &m_ind[2]);
    Fetch();
}

// At the end of the list the public strings keep the last row's values, so they may be used only
// while IsEOF is false.
void CTables::Fetch() {
    if (!FetchRow()) return;
    tableName = Bound(m_table, m_ind[0]);
    schemaName = Bound(m_schema, m_ind[1]);
    catalogName = Bound(m_catalog, m_ind[2]);
}

void CColumns::Open(const std::string& catalog, const std::string& schema, const std::string& table,
                    const std::string& column) {
    Allocate();
    SQLRETURN rc;
    do {
        rc = SQLColumns(m_hstmt, Arg(catalog), Len(catalog), Arg(schema), Len(schema), Arg(table), Len(table),
                        Arg(column), Len(column));
    } while (rc == SQL_STILL_EXECUTING);
    ThrowIfFailed(rc, SQL_HANDLE_STMT, m_hstmt);
    // Columns 1 to 4 of the SQLColumns result are catalog, schema, table and column name, all
    // text. Of the rest only 5 (data type), 7 (column size) and 11 (nullable) are bound.
    for (int i = 0; i < 4; ++i)
        SQLBindCol(m_hstmt, static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, m_buf[i], sizeof m_buf[i],
                   &m_ind[i]);
    SQLBindCol(m_hstmt, 5, SQL_C_SSHORT, &m_type, 0, &m_ind[4]);
    SQLBindCol(m_hstmt, 7, SQL_C_SLONG, &m_size, 0, &m_ind[5]);
    SQLBindCol(m_hstmt, 11, SQL_C_SSHORT, &m_nullable, 0, &m_ind[6]);
    Fetch();
}

void CColumns::Fetch() {
    // The driver leaves a bound number untouched when the value is NULL, so the previous row's
    // figures are cleared before each fetch.
    m_type = 0;
    m_size = 0;
    m_nullable = 0;
    if (!FetchRow()) return;
    catalogName = Bound(m_buf[0], m_ind[0]);
    schemaName = Bound(m_buf[1], m_ind[1]);
    tableName = Bound(m_buf[2], m_ind[2]);
    columnName = Bound(m_buf[3], m_ind[3]);
    dataType = m_ind[4] == SQL_NULL_DATA ? 0 : m_type;
    columnSize = m_ind[5] == SQL_NULL_DATA ? 0 : m_size;
    nullable = m_ind[6] == SQL_NULL_DATA ? 0 : m_nullable;
}

// The result always ends in a slash, so a file name can be appended directly. A folder set in
// RunState takes precedence over GetProgramFolder; if the chosen one is empty, the current
// directory "./" is used.
std::string GetExecutableFolder() {
    const std::string& folder =
        RunState().programFolder.empty() ? GetProgramFolder() : RunState().programFolder;
    return folder.empty() ? std::string("./") : folder + "/";
}

// Raising this version means changing more than this line: the INSERT in SchemaObjects carries the
// same literal, and the last conversion script must end by writing it.
const char* const kCurrentSchemaVersion = "2.0.4";
const char* const kCurrentVersionSelect = "SELECT ZOL_Version FROM ZOL_VERSION WHERE ZOL_Name = 'Database'";
const char* const k15VersionSelect = "SELECT Version FROM ZOL_VERSION WHERE Name = 'Database'";

bool IsNewerSchemaVersion(const std::string& version) {
    // Dotted numbers compared part by part; a part that is no number counts as 0.
    std::vector<int> have, mine;
    for (auto* parts : {&have, &mine}) {
        const std::string& text = parts == &have ? version : std::string(kCurrentSchemaVersion);
        for (size_t at = 0; at <= text.size();) {
            size_t dot = text.find('.', at);
            if (dot == std::string::npos) dot = text.size();
            parts->push_back(StringToInt(text.substr(at, dot - at)));
            // After the last part dot equals the text's size, so this step goes past it and ends
            // the loop.
            at = dot + 1;
        }
    }
    return have > mine;
}

std::string DatabaseDisplayName(const CQDB& db) {
    return db.IsFileDatabase() ? db.Path() : std::string("(the data source)");
}

// Describes the verdict of the last Check: bit 1 of a flag means the table was found, bit 2 that
// its columns match. Three differences are spelled out and the rest counted, so five missing
// tables give three names followed by "; and 2 more". The closing fallback serves the case where
// all tables exist and no column fault was recorded.
std::string CQCreateTable::Differences() const {
    const auto& tables = SchemaTables();
    std::string text;
    int listed = 0, more = 0;
    for (size_t i = 0; i < m_flags.size() && i < tables.size(); ++i) {
        std::string item;
        if (!(m_flags[i] & 1))
            item = std::string(tables[i].name) + " is missing";
        else if (!(m_flags[i] & 2) && i < m_columnFaults.size() && !m_columnFaults[i].empty())
            item = std::string(tables[i].name) + ": " + m_columnFaults[i];
        if (item.empty()) continue;
        if (listed == 3) {
            ++more;
            continue;
        }
        text += (listed++ ? "; " : "") + item;
    }
    if (more) text += "; and " + IntToString(more) + " more";
    return text.empty() ? std::string("its column types cannot be read") : text;
}

// The single way out for refusal texts: the system log when nobody is there to read a box,
// otherwise a box. Callers only return their failure value afterwards.
void ReportRefusedDatabase(const std::string& text) {
    if (NobodyToAnswer())
        SystemLog(LOG_ERR, text);
    else
        ErrorMessageBox(text, MB_OK | MB_ICONSTOP);
}

// Silent when a person is present, since that person has just given the answer that led here.
void CQCreateTable::ReportLeftUnchanged() const {
    if (NobodyToAnswer()) SystemLog(LOG_ERR, FormatMessageId(3908, {DatabaseDisplayName(m_db), Differences()}));
}

namespace {

// The values of the version table's rows a select answers, in order; false, with the driver's
// reason, when the select failed.
bool ReadVersionRows(CQDB& db, const char* sql, std::vector<std::string>& rows, std::string& why) {
    rows.clear();
    why.clear();
    SQLHSTMT hstmt;
    if (!db.AllocStmt(hstmt)) {
        why = "no statement could be made";
        return false;
    }
    // rc carries the outcome of both the execution and each fetch. The loop leaves it at
    // SQL_NO_DATA only after the last row was read, so a select that fails halfway counts as
    // failed even though rows already holds something.
    SQLRETURN rc = SQLExecDirect(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
    while (SQL_SUCCEEDED(rc) && SQL_SUCCEEDED(rc = SQLFetch(hstmt))) {
        std::string value;
        // A value that cannot be read still adds an empty row, because callers judge the database
        // by the number of rows as well.
        if (!ReadColumnString(&db, hstmt, 1, value)) value.clear();
        rows.push_back(value);
    }
    const bool ok = rc == SQL_NO_DATA;
    if (!ok) {
        // The reasons belong to the statement handle and have to be collected before it is freed.
        for (const SqlDiagnostic& d : ReadDiagnostics(SQL_HANDLE_STMT, hstmt))
            why += (why.empty() ? "" : "; ") + d.text;
        if (why.empty()) why = "the driver gave no reason";
    }
    db.FreeStmt(hstmt);
    return ok;
}

}  // namespace

// True means "carry on", not "refused"; false means the refusal has already been reported. It has
// to run before Check, because Check can offer to rebuild the tables, and that question must not
// be put for a database written by a later version.
bool CQCreateTable::RefuseNewerVersion() {
    std::vector<std::string> rows;
    std::string why;
    if (!ReadVersionRows(m_db, kCurrentVersionSelect, rows, why)) {
        // The 1.5 layout names its columns otherwise; CheckVersion reads it.
        std::string other;
        if (ReadVersionRows(m_db, k15VersionSelect, rows, other)) return true;
        // Only a database without the table may lack the row: a new one. A table the file or
        // the catalogue shows, whose rows cannot be read, is a failure, never an empty table.
        if (!m_db.HoldsSiteTables() && !VersionTableListed()) return true;
        ReportRefusedDatabase(
            FormatMessageId(3931, {DatabaseDisplayName(m_db), "its version table cannot be read: " + why}));
        return false;
    }
    // No row, or more than one: CheckVersion refuses it.
    if (rows.size() != 1 || !IsNewerSchemaVersion(TrimAscii(rows[0]))) return true;
    ReportRefusedDatabase(
        FormatMessageId(3909, {DatabaseDisplayName(m_db), TrimAscii(rows[0]), kCurrentSchemaVersion}));
    return false;
}

// If the select yields no row the schema stays empty, and Arg then turns it into no restriction at
// all, so table listings cover whatever schemas the driver shows.
std::string CQCreateTable::CurrentSchema() {
    std::string schema;
    SQLRETURN rc;
    auto set = m_db.SelectQuiet(rc, "SELECT current_schema()");
    if (!set->IsEOF()) set->GetString(1, schema);
    return schema;
}

// Asks the catalogue instead of the table itself, which lets RefuseNewerVersion tell a version
// table that cannot be read from one that does not exist.
bool CQCreateTable::VersionTableListed() {
    CTables list(m_db.GetDatabase());
    list.Open("", CurrentSchema(), "", "'TABLE'");
    for (; !list.IsEOF(); list.MoveNext())
        if (EqualsNoCase(list.tableName, "ZOL_VERSION")) return true;
    return false;
}

// True means the database may be used. The order matters: the version is judged first, then the
// tables, then a conversion is offered, and only after a second look at the tables are the
// remaining choices made.
bool CQCreateTable::CheckSchema(bool convert) {
    if (!RefuseNewerVersion()) return false;
    if (!Check()) return false;
    // A state of 0 goes through CheckVersion too, because matching columns do not prove that the
    // version row is acceptable. With state 1 there are no tables to hold a version, and with 3
    // they are about to be dropped.
    if (m_state == 0 || m_state == 2) {
        CQDBSpecific* specific = m_db.GetBaseServices()->Specific();
        // Used when the engine brings no CQDBSpecific of its own.
        CQDBSpecific fallback;
        // 0: a version it neither has nor converts, already reported; 1: the conversion was
        // declined. Either way the database stays as it is.
        int answer = (specific ? specific : &fallback)->CheckVersion(m_db, convert);
        if (answer == 0 || answer == 1) return false;
        // m_state and the flags still describe the tables as they were before a possible
        // conversion.
        if (!Check()) return false;
    }
    // State 0 is a fitting or accepted database, 1 one without any site table, and 3 one whose
    // rebuilding was agreed to in Check. State 2, a partial match that no conversion has cured,
    // falls through to the question below.
    switch (m_state) {
        case 0:
            CreateAddedIndexes();
            return true;
        case 1:
            return CreateAll();
        case 3:
            DropAll();
            return CreateAll();
        default:
            break;
    }
    // With nobody to answer, the run says why the database is refused rather than asking a
    // question; it is kept as Cancel keeps it.
    if (NobodyToAnswer()) {
        ReportLeftUnchanged();
        return false;
    }
    // Yes deletes all the program's tables with their contents and makes them new, No uses the
    // database as it is, and Cancel refuses to open it.
    int answer = ErrorMessageBoxId(192, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DESTRUCTIVE);
    if (answer == IDYES) {
        DropAll();
        return CreateAll();
    }
    if (answer == IDCANCEL) {
        ReportLeftUnchanged();
        return false;
    }
    // Kept as it is: its tables still get the indexes that readers rely on.
    CreateAddedIndexes();
    return true;
}

// Runs at openings that keep the existing tables. This is also what brings back the reference
// index when a scan stopped before making it again. CreateIfMissing returns an empty text for an
// engine without the form, and that index is skipped.
void CQCreateTable::CreateAddedIndexes() {
    for (const SchemaObject& o : AddedIndexes()) {
        const std::string sql = CreateIfMissing(m_db, o);
        if (!sql.empty()) m_db.ExecuteQuiet(sql.c_str());
    }
}

// Counts the tables found and those whose columns match, and turns the two numbers into m_state.
// False means the database is refused and the caller must stop; m_state is then not a fresh
// verdict.
bool CQCreateTable::Check() {
    const auto& tables = SchemaTables();
    // All per-table results start afresh, since CheckSchema may call this a second time after a
    // conversion.
    m_flags.assign(tables.size(), 0);
    m_columnFaults.assign(tables.size(), {});
    m_catalogs.assign(tables.size(), {});
    m_schemas.assign(tables.size(), {});
    const std::string currentSchema = CurrentSchema();
    int found = 0, matching = 0;
    {
        CTables list(m_db.GetDatabase());
        list.Open("", currentSchema, "", "'TABLE'");
        for (; !list.IsEOF(); list.MoveNext()) {
            for (size_t i = 0; i < tables.size(); ++i) {
                // Names are compared without regard to case. The test for 0 makes the first listed
                // table of a name win, so the same name in another schema neither raises found
                // again nor replaces the catalog and schema that CheckColumns will use.
                if (m_flags[i] == 0 && EqualsNoCase(list.tableName, tables[i].name)) {
                    m_flags[i] = 1;
                    m_catalogs[i] = list.catalogName;
                    m_schemas[i] = list.schemaName;
                    ++found;
                }
            }
        }
    }
    // The SQLite driver answers a table list that failed (the file locked) with no rows.
    if (found == 0 && m_db.HoldsSiteTables()) {
        ReportRefusedDatabase(FormatMessageId(
            3931, {DatabaseDisplayName(m_db), "the driver listed none of the tables the file holds"}));
        return false;
    }
    if (m_db.GetBaseServices()->HasFlag(kFlagCheckColumns)) {
        for (size_t i = 0; i < tables.size(); ++i) {
            if (!(m_flags[i] & 1)) continue;
            CheckColumns(i);
            if (m_flags[i] & 2) ++matching;
        }
    }
    int total = static_cast<int>(tables.size());
    // The order of the tests carries the meaning. With the 31 tables of the list, 31 found and 30
    // matching gives state 2, as does 12 found. Only when all 31 exist and none counts as
    // matching, which is also the case when the engine's columns are not checked, is the question
    // below put: Yes rebuilds, No accepts the tables as they are, anything else refuses.
    if (found == 0) {
        m_state = 1;
    } else if (matching == total) {
        m_state = 0;
    } else if (found < total || matching > 0) {
        m_state = 2;
    } else {
        int answer = ErrorMessageBoxId(193, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DESTRUCTIVE);
        if (answer == IDYES) {
            m_state = 3;
        } else if (answer == IDNO) {
            m_state = 0;
        } else {
            ReportLeftUnchanged();
            return false;
        }
    }
    return true;
}

// Needs the catalog and schema that Check stored for this table. Sets bit 2 of its flag when every
// expected column fits, otherwise records the first misfit for Differences. Additional columns in
// the database and a different column order do no harm.
void CQCreateTable::CheckColumns(size_t index) {
    const TableDef& table = SchemaTables()[index];
    CQDBBaseServices* services = m_db.GetBaseServices();
    std::string pattern = table.name;
    // SQLColumns takes the table name as a search pattern in which an underscore stands for any
    // one character, and every table name here contains one.
    m_db.EscapeBars(pattern);
    // seen marks a column whose name turned up, matched one that fits as well; the difference
    // decides between "differs" and "is missing" in the message.
    std::vector<bool> matched(table.columns.size(), false), seen(table.columns.size(), false);
    size_t count = 0;
    CColumns list(m_db.GetDatabase());
    list.Open(m_catalogs[index], m_schemas[index], pattern, "");
    for (; !list.IsEOF(); list.MoveNext()) {
        for (size_t c = 0; c < table.columns.size(); ++c) {
            const ColumnDef& col = table.columns[c];
            if (matched[c] || !EqualsNoCase(list.columnName, col.name)) continue;
            seen[c] = true;
            int16_t wantType = services->Type(col.macro).code;
            bool typeOk = list.dataType == wantType;
            // Nullability counts only on engines that report it strictly. Any non-zero value from
            // the driver, including "unknown", is taken as nullable.
            bool nullOk = !services->IsNotNullStrict() || ((list.nullable != 0) == col.nullable);
            // Rule 0 skips the size, -1 asks for the engine's MaxText, and any other value would
            // have to match exactly.
            bool sizeOk = col.sizeRule == 0 || (col.sizeRule == -1 ? list.columnSize == services->MaxText()
                                                                   : list.columnSize == col.sizeRule);
            if (typeOk && nullOk && sizeOk) {
                matched[c] = true;
                ++count;
            } else {
                m_db.TraceText(std::string("Table: ") + table.name + ", Column: " + col.name +
                               " didn't match");
                m_db.TraceText(
                    StringPrintf("       DATABASE        MEMORY\ntype     %-15d %d\nsize     %-15d %d\n"
                                 "Null     %-15d %d",
                                 list.dataType, wantType, list.columnSize,
                                 col.sizeRule == -1 ? services->MaxText() : col.sizeRule, list.nullable != 0,
                                 col.nullable ? 1 : 0));
            }
            break;
        }
    }
    if (m_columnFaults.size() < m_flags.size()) m_columnFaults.resize(m_flags.size());
    if (count == table.columns.size()) {
        m_flags[index] |= 2;
        return;
    }
    for (size_t c = 0; c < table.columns.size(); ++c) {
        if (matched[c]) continue;
        // Only the first misfit is kept; one reason per table is enough for the message.
        m_columnFaults[index] = std::string("column ") + table.columns[c].name + (seen[c] ? " differs" : " is missing");
        break;
    }
}

// A failed statement does not stop the run: the rest is still tried, and ok remembers the failure
// for the result. The tables come first because the indexes and the version row refer to them.
bool CQCreateTable::CreateAll() {
    bool ok = true;
    try {
        for (const TableDef& table : SchemaTables()) {
            std::string sql = CreateTableStatement(m_db, table);
            // A database that lacks a table cannot hold a scan: any failed CREATE fails the open.
            if (!m_db.Execute(sql.c_str())) ok = false;
        }
        for (const SchemaObject& o : SchemaObjects()) {
            if (o.kind == kSchemaView) continue;
            if (!m_db.Execute(o.statement)) ok = false;
        }
        // The tables are seeded only if seeding the repository succeeded. Both need the tables
        // made above.
        bool seeded = m_db.SeedRepository() && m_db.SeedTables();
        return ok && seeded;
    } catch (const CDBException& e) {
        e.ReportError();
        return false;
    }
}

// The drops are quiet because a partial database lacks some of these objects. The result is always
// true; a table that could not be removed shows up afterwards, when CreateAll fails to create it
// again.
bool CQCreateTable::DropAll() {
    // Indexes are dropped by name only on engines with this flag, and before the tables, while the
    // table named in the qualified name still exists.
    bool dropIndex = m_db.GetBaseServices()->HasFlag(kFlagDropIndex);
    for (const SchemaObject& o : SchemaObjects()) {
        if (o.kind == kSchemaView) m_db.ExecuteQuiet((std::string("DROP VIEW ") + o.qualifiedName).c_str());
        if (o.kind == kSchemaIndex && dropIndex)
            m_db.ExecuteQuiet((std::string("DROP INDEX ") + o.qualifiedName).c_str());
    }
    for (const TableDef& table : SchemaTables())
        m_db.ExecuteQuiet((std::string("DROP TABLE ") + table.name).c_str());
    return true;
}

namespace {

// The order is tied to the columns of the conversion matrix: position 3, "2.0.1", uses cells[3] of
// each step. A version added here needs a further cell in every row and a higher loop bound in
// CheckVersion.
const char* const kOldVersions[5] = {"1.5", "1.5B", "2.0", "2.0.1", "2.0.2"};
// A marker, not SQL. CheckVersion recognises it by its address, so matrix cells must use this
// constant and not a literal with the same text.
const char* const kSeed = "@SeedRepository";

// Rows are conversion steps, columns the old versions above; null cells do nothing.
struct UpgradeStep {
    const char* cells[5];
};

// Read downwards, each column is the conversion of one old version. For 2.0.1 that is s2, s3b, s4,
// s5, s6b, s7, s9, s10b, s11, s14, s15 and s16, the null cells being passed over. The rows must
// keep their order: a new table is created, filled from the old one, and only then is the old one
// dropped.
const std::vector<UpgradeStep>& UpgradeMatrix() {
    static const char* s2 =
        "CREATE TABLE ZOL_KEYPHRASE_203 (ZOL_Id $I NOT NULL,ZOL_Phrase $S NOT NULL,ZOL_Keyphrase_flag $I NOT "
        "NULL,ZOL_Origin_code $I NULL,CONSTRAINT PK_ZOL_KEYPHRASE_203 PRIMARY KEY(ZOL_Id));CREATE UNIQUE "
        "INDEX "
        "ZOL_KEYPHRASE_203_INDEX ON ZOL_KEYPHRASE_203 (ZOL_Phrase)";
    // The a and b forms differ in what the old table offers: a fills in 0 for a column it lacks, b
    // copies the column. The same holds for s6 and s10.
    static const char* s3a =
        "INSERT INTO ZOL_KEYPHRASE_203 (ZOL_ID,ZOL_PHRASE,ZOL_KEYPHRASE_FLAG,ZOL_ORIGIN_CODE) SELECT ID, "
        "PHRASE, 0, 0 "
        "FROM ZOL_KEYPHRASE";
    static const char* s3b =
        "INSERT INTO ZOL_KEYPHRASE_203 (ZOL_ID,ZOL_PHRASE,ZOL_KEYPHRASE_FLAG,ZOL_ORIGIN_CODE) SELECT ID, "
        "PHRASE, "
        "KEYPHRASE_FLAG,0 FROM ZOL_KEYPHRASE";
    static const char* s4 = "DROP TABLE ZOL_KEYPHRASE;DROP TABLE ZOL_URL_KEYPHRASE";
    static const char* s5 =
        "CREATE TABLE ZOL_URL_KEYPHRASE_RAW_203 (ZOL_UrlId $I NOT NULL,ZOL_KeyId $I NOT NULL,ZOL_FromMeta $B "
        "NOT "
        "NULL,ZOL_FromScan $B NOT NULL,ZOL_Keyphrase_flag $I NOT NULL,CONSTRAINT "
        "PK_ZOL_URL_KEYPHRASE_RAW_203 PRIMARY "
        "KEY (ZOL_UrlId, ZOL_KeyId))";
    static const char* s6a =
        "INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 "
        "(ZOL_URLID,ZOL_KEYID,ZOL_FROMMETA,ZOL_FROMSCAN,ZOL_KEYPHRASE_FLAG) "
        "SELECT URLID, KEYID, FROMMETA, FROMSCAN,0 FROM ZOL_URL_KEYPHRASE_RAW";
    static const char* s6b =
        "INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 "
        "(ZOL_URLID,ZOL_KEYID,ZOL_FROMMETA,ZOL_FROMSCAN,ZOL_KEYPHRASE_FLAG) "
        "SELECT URLID, KEYID, FROMMETA, FROMSCAN,KEYPHRASE_FLAG FROM ZOL_URL_KEYPHRASE_RAW";
    static const char* s7 = "DROP TABLE ZOL_URL_KEYPHRASE_RAW";
    static const char* s8 =
        "CREATE TABLE ZOL_DOMAIN (DomainId $I NOT NULL,domainName $S NOT NULL,externalName $S "
        "NULL,CONSTRAINT "
        "PK_ZOL_DOMAIN PRIMARY KEY (DomainId));CREATE TABLE ZOL_DIRECTORY (DirId $I NOT NULL,DomainId $I NOT "
        "NULL,DirName $S NOT NULL,Depth $I NOT NULL,ParentId $I NULL,CONSTRAINT PK_ZOL_DIRECTORY PRIMARY KEY "
        "(DirId))";
    static const char* s9 =
        "CREATE TABLE ZOL_URL_CANONICAL_203 (ZOL_Id $I NOT NULL,ZOL_Canonical $S NOT NULL,ZOL_SchemeId $I "
        "NULL,ZOL_DirId $I NOT NULL,CONSTRAINT PK_ZOL_URL_CANONICAL_203 PRIMARY KEY (ZOL_Id));CREATE UNIQUE "
        "INDEX "
        "ZOL_URL_CANONICAL_INDEX_203 ON ZOL_URL_CANONICAL_203 (ZOL_Canonical)";
    static const char* s10a =
        "INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_ID,ZOL_CANONICAL,ZOL_SCHEMEID,ZOL_DIRID) SELECT "
        "ID,CANONICAL,SCHEMEID,0 FROM ZOL_URL_CANONICAL";
    static const char* s10b =
        "INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_ID,ZOL_CANONICAL,ZOL_SCHEMEID,ZOL_DIRID) SELECT "
        "ID,CANONICAL,SCHEMEID,DIRID FROM ZOL_URL_CANONICAL";
    static const char* s11 = "DROP TABLE ZOL_URL_CANONICAL";
    static const char* s12 =
        "CREATE TABLE ZOL_REPOSITORY (TYPE_ID $I NOT NULL,ENTRY_ID $I NOT NULL,ENTRY_NAME $S NULL,INT1 $I "
        "NULL,INT2 "
        "$I NULL,INT3 $I NULL,STR1 $S NULL,STR2 $S NULL,CONSTRAINT PK_ZOL_REPOSITORY PRIMARY KEY (TYPE_ID, "
        "ENTRY_ID))";
    static const char* s14 = "DROP TABLE ZOL_SYS_HWM";
    // Renames five tables in one script, each by create, copy and drop. ZOL_Context is not in the
    // copied column list, so it is NULL in converted references.
    static const char* s15 =
        "CREATE TABLE ZOL_REFERENCE_203 (ZOL_FromUrlId $I NOT NULL,ZOL_ToUrlId $I NOT NULL,ZOL_Fragment $S "
        "NULL,ZOL_ContextType $I NULL,ZOL_Context $S NULL,ZOL_Position $I NULL);CREATE INDEX "
        "ZOL_REFERENCE_203_INDEX1 ON ZOL_REFERENCE_203 (ZOL_FromUrlId);CREATE INDEX ZOL_REFERENCE_203_INDEX2 "
        "ON "
        "ZOL_REFERENCE_203 (ZOL_ToUrlId);INSERT INTO ZOL_REFERENCE_203 "
        "(ZOL_FromUrlId,ZOL_ToUrlId,ZOL_Fragment,ZOL_ContextType,ZOL_Position) SELECT "
        "FromUrlId,ToUrlId,Fragment,ContextType,Position FROM ZOL_REFERENCE;DROP TABLE ZOL_REFERENCE;CREATE "
        "TABLE "
        "ZOL_OPT_PARAMETER_203 (ZOL_Section $S NOT NULL,ZOL_KeyName $S NOT NULL,ZOL_KeyValue $S NULL);INSERT "
        "INTO "
        "ZOL_OPT_PARAMETER_203 (ZOL_SECTION,ZOL_KEYNAME,ZOL_KEYVALUE) SELECT SECTION, KEYNAME, KEYVALUE FROM "
        "ZOL_OPT_PARAMETER;DROP TABLE ZOL_OPT_PARAMETER;CREATE TABLE ZOL_OPT_STOP_KEYPHRASE_203 (ZOL_Phrase "
        "$S NOT "
        "NULL,ZOL_Language $I NOT NULL,CONSTRAINT PK_ZOL_OPT_STOP_KEYPHRASE_203 PRIMARY KEY (ZOL_Phrase, "
        "ZOL_Language));INSERT INTO ZOL_OPT_STOP_KEYPHRASE_203 (ZOL_PHRASE, ZOL_LANGUAGE) SELECT PHRASE, "
        "LANGUAGE "
        "FROM ZOL_OPT_STOP_KEYPHRASE;DROP TABLE ZOL_OPT_STOP_KEYPHRASE;CREATE TABLE ZOL_OPT_STOP_WORD_203 "
        "(ZOL_Word "
        "$S NOT NULL,ZOL_Language $I NOT NULL,CONSTRAINT PK_ZOL_OPT_STOP_WORD_203 PRIMARY KEY (ZOL_Word, "
        "ZOL_Language));INSERT INTO ZOL_OPT_STOP_WORD_203 (ZOL_WORD, ZOL_LANGUAGE) SELECT WORD, LANGUAGE "
        "FROM "
        "ZOL_OPT_STOP_WORD;DROP TABLE ZOL_OPT_STOP_WORD;CREATE TABLE ZOL_OPT_INDEX_FILENAME_203 "
        "(ZOL_UrlPrefix $S "
        "NOT NULL,ZOL_IndexFileName $S NOT NULL,CONSTRAINT PK_ZOL_OPT_INDEX_FILENAME_203 PRIMARY KEY "
        "(ZOL_UrlPrefix,ZOL_IndexFileName));INSERT INTO ZOL_OPT_INDEX_FILENAME_203 "
        "(ZOL_URLPREFIX,ZOL_INDEXFILENAME) "
        "SELECT URLPREFIX,INDEXFILENAME FROM ZOL_OPT_INDEX_FILENAME;DROP TABLE ZOL_OPT_INDEX_FILENAME;CREATE "
        "INDEX "
        "ZOL_URL_ANCHOR_INDEX ON ZOL_URL_ANCHOR (Id);CREATE INDEX ZOL_URL_META_INDEX ON ZOL_URL_META (Id)";
    // Refers to the ZOL_ column names, which is why the 1.5 column starts by making the version
    // table anew with them. As the last step it marks the database as 2.0.3 for the script that
    // follows.
    static const char* s16 = "UPDATE ZOL_VERSION SET ZOL_VERSION = '2.0.3' WHERE ZOL_NAME = 'Database'";
    static const std::vector<UpgradeStep> steps = {
        {{"DROP TABLE ZOL_VERSION;CREATE TABLE ZOL_VERSION (ZOL_NAME $S NOT NULL, ZOL_VERSION $S NOT "
          "NULL);INSERT "
          "INTO ZOL_VERSION (ZOL_NAME, ZOL_VERSION) VALUES ('Database', '1.5')",
          nullptr, nullptr, nullptr, nullptr}},
        {{s2, s2, s2, s2, s2}},
        {{s3a, s3a, s3a, s3b, s3b}},
        {{s4, s4, s4, s4, s4}},
        {{s5, s5, s5, s5, s5}},
        {{s6a, s6a, s6a, s6b, s6b}},
        {{s7, s7, s7, s7, s7}},
        {{s8, s8, s8, nullptr, nullptr}},
        {{s9, s9, s9, s9, s9}},
        {{s10a, s10a, s10a, s10b, s10b}},
        {{s11, s11, s11, s11, s11}},
        {{s12, s12, s12, nullptr, nullptr}},
        {{kSeed, kSeed, kSeed, nullptr, nullptr}},
        {{s14, s14, s14, s14, nullptr}},
        {{s15, s15, s15, s15, s15}},
        {{s16, s16, s16, s16, s16}},
    };
    return steps;
}

// Takes 2.0.3 to 2.0.4 by giving ZOL_MESSAGE its zol_message_type column, with 0 for existing
// rows. The table keeps its name, so the rows wait in ZOL_TEMP while it is dropped and created
// again; the version is changed last.
const char* const k204Script =
    "CREATE TABLE ZOL_TEMP (Id $I NOT NULL,zol_message_type $I NOT NULL,ZolMessage $S NOT NULL,CONSTRAINT "
    "PK_ZOL_TEMP "
    "PRIMARY KEY (Id));INSERT INTO ZOL_TEMP (ID,ZOL_MESSAGE_TYPE,ZOLMESSAGE) SELECT ID, 0, ZOLMESSAGE FROM "
    "ZOL_MESSAGE;DROP TABLE ZOL_MESSAGE;CREATE TABLE ZOL_MESSAGE (Id $I NOT NULL,zol_message_type $I NOT "
    "NULL,ZolMessage $S NOT NULL,CONSTRAINT PK_ZOL_MESSAGE PRIMARY KEY (Id));INSERT INTO ZOL_MESSAGE "
    "(ID,ZOL_MESSAGE_TYPE,ZOLMESSAGE) SELECT ID, ZOL_MESSAGE_TYPE, ZOLMESSAGE FROM ZOL_TEMP;DROP TABLE "
    "ZOL_TEMP;UPDATE ZOL_VERSION SET ZOL_VERSION = '2.0.4' WHERE ZOL_NAME = 'Database'";

// The loop ends when cursor reaches the terminator, so it relies on RunScript moving the pointer
// forward on each call.
void RunWholeScript(CQDB& db, const char* script) {
    const char* cursor = script;
    while (*cursor) db.RunScript(cursor, false);
}

}  // namespace

// Returns 0 when the version is refused and already reported, 1 when the conversion was not agreed
// to, 2 when nothing had to be converted and 3 after a conversion. convert only selects the
// wording of the question. The results of the individual conversion steps are not examined here;
// the Check that CheckSchema runs next judges the tables they leave.
int CQDBSpecific::CheckVersion(CQDB& db, bool convert) {
    std::string prompt = StringOf(convert ? 201 : 202);
    std::string version;
    std::vector<std::string> rows, rows15;
    std::string why;
    // The 1.5 layout's select is tried first: only 1.5 had its columns.
    const bool read15 = ReadVersionRows(db, k15VersionSelect, rows15, why);
    if (!read15 && !ReadVersionRows(db, kCurrentVersionSelect, rows, why)) {
        ReportRefusedDatabase(
            FormatMessageId(3917, {DatabaseDisplayName(db), "its version table cannot be read: " + why}));
        return 0;
    }
    const std::string refusal = VersionRowsRefusal(DatabaseDisplayName(db), read15 ? nullptr : &rows,
                                                   read15 ? &rows15 : nullptr, version);
    if (!refusal.empty()) {
        ReportRefusedDatabase(refusal);
        return 0;
    }
    // A conversion replaces the tables: with nobody to agree, the run says why it stops
    // instead of putting the question.
    auto agreed = [&] {
        if (!NobodyToAnswer())
            return DatabaseMessageBox(prompt, MB_OKCANCEL | MB_ICONQUESTION | MB_DESTRUCTIVE) == IDOK;
        ReportRefusedDatabase(FormatMessageId(3918, {DatabaseDisplayName(db), version}));
        return false;
    };
    bool asked = false, converted = false;
    // At most one column applies. A version of 2.0.3 or 2.0.4 matches none of them and passes the
    // loop untouched.
    for (int column = 0; column < 5; ++column) {
        if (version != kOldVersions[column]) continue;
        if (!agreed()) return 1;
        asked = true;
        for (const UpgradeStep& step : UpgradeMatrix()) {
            const char* cell = step.cells[column];
            if (!cell) continue;
            if (cell == kSeed) {
                db.SeedRepository();
            } else {
                RunWholeScript(db, cell);
            }
        }
        // Align what the old steps made differently from a new database: the index name and,
        // where the engine can change it, the nullability of the folder name.
        db.ExecuteQuiet("DROP INDEX ZOL_URL_CANONICAL_INDEX_203");
        db.Execute(
            "CREATE UNIQUE INDEX ZOL_URL_CANONICAL_203_INDEX ON ZOL_URL_CANONICAL_203 (ZOL_Canonical)");
        if (db.GetBaseServices()->Syntax() != kSyntaxAccess)
            db.ExecuteQuiet("ALTER TABLE ZOL_DIRECTORY ALTER COLUMN DirName DROP NOT NULL");
        // Lets the block below carry the conversion on, so a database at 1.5 goes to 2.0.3 and
        // then to 2.0.4 in one call. asked keeps the user from being questioned twice.
        version = "2.0.3";
        converted = true;
        break;
    }
    if (version == "2.0.3") {
        if (!asked && !agreed()) return 1;
        RunWholeScript(db, k204Script);
        converted = true;
    }
    return converted ? 3 : 2;
}

// An empty result means the version is accepted and stored, trimmed, in version; any other result
// is the text to report, with version left empty. When both pointers are null there is nothing to
// judge: the result is empty and so is version.
std::string VersionRowsRefusal(const std::string& name, const std::vector<std::string>* rows,
                               const std::vector<std::string>* rows15, std::string& version) {
    version.clear();
    if (!rows && !rows15) return {};
    // A version this program neither has nor converts: the database is not used, for nothing
    // here knows what its tables hold.
    auto refuse = [&name](const std::string& reason) { return FormatMessageId(3917, {name, reason}); };
    auto refuseVersion = [&refuse](const std::string& stored) {
        std::string old;
        for (const char* v : kOldVersions) old += std::string(v) + ", ";
        return refuse("its database version '" + stored + "' is neither this version's (" +
                      kCurrentSchemaVersion + ") nor one it converts (" + old + "2.0.3)");
    };
    // A later version is named as such, whatever the layout says beside it.
    if (rows && rows->size() == 1 && IsNewerSchemaVersion(TrimAscii((*rows)[0])))
        return FormatMessageId(3909, {name, TrimAscii((*rows)[0]), kCurrentSchemaVersion});
    // The 1.5 rows take precedence when both lists are given; the test for a later version above
    // looks only at rows.
    const std::vector<std::string>& read = rows15 ? *rows15 : *rows;
    // Exactly one row says which version the database is: a second could say another.
    if (read.empty()) return refuse("it holds no row 'Database' in its version table");
    if (read.size() > 1)
        return refuse("it holds " + std::to_string(read.size()) + " rows 'Database' in its version table");
    const std::string& stored = read[0];
    const std::string trimmed = TrimAscii(stored);
    if (rows15 && trimmed != "1.5") return refuseVersion(stored);
    // Only this version's text itself is this version; an older one's may have been padded by
    // the engine that stored it.
    bool known = trimmed == "2.0.3" || (trimmed == kCurrentSchemaVersion && stored == kCurrentSchemaVersion);
    for (const char* v : kOldVersions) known = known || trimmed == v;
    if (!known) return refuseVersion(trimmed == kCurrentSchemaVersion ? stored : trimmed);
    version = trimmed;
    return {};
}

}  // namespace pernoly
