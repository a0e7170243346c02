// The schema of a site database (31 ZOL_ tables, their indexes and the version row), the
// catalogue readers that compare it with a data source, its creation and rebuilding, and the
// conversion of the older layouts to the current one ('Database', '2.0.4').
#pragma once

#include <sql.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pernoly {

class CQDB;
class CQDBConnectoid;
class CDatabase;

struct ColumnDef {
    const char* name;
    int macro;         // kTypeBit, kTypeInt, kTypeText, kTypeTime
    int16_t sizeRule;  // 0 any size, -1 the maximum text length
    bool nullable;
    int16_t keyPosition;  // 0: not a key column
};

struct TableDef {
    const char* name;
    std::vector<ColumnDef> columns;
};

enum SchemaObjectKind { kSchemaView = 1, kSchemaIndex = 2, kSchemaStatement = 3 };
struct SchemaObject {
    int kind;
    const char* qualifiedName;
    const char* statement;
};

const std::vector<TableDef>& SchemaTables();
const std::vector<SchemaObject>& SchemaObjects();
// The indexes of SchemaObjects that databases made before them lack, or that a scan that never
// ended left out; made at opening.
const std::vector<SchemaObject>& AddedIndexes();
// The non-unique indexes of SchemaObjects that a scan's writes go without: dropped when its
// writing begins, made again when its writers have stopped (and at the next opening).
const std::vector<SchemaObject>& ScanDeferredIndexes();
// Whether this database gets such indexes back at opening (the schema check runs, the engine
// knows CREATE INDEX IF NOT EXISTS); without that they are kept up during the scan.
bool CanDeferScanIndexes(const CQDBConnectoid& db);
// False when nothing was dropped or a drop failed.
bool DropScanDeferredIndexes(CQDBConnectoid& db);
// Makes the missing ones; false when a create failed (the next opening tries again).
bool CreateScanDeferredIndexes(CQDBConnectoid& db);
// The eleven tables a new scan empties, in order.
const std::vector<const char*>& ScanTables();
// The CREATE TABLE text of one table for this database's types and flags.
std::string CreateTableStatement(const CQDBConnectoid& db, const TableDef& table);

// The statement, end flag and life cycle both catalogue readers share.
class CCatalogReader {
public:
    virtual ~CCatalogReader() { Close(); }
    void MoveNext() {
        if (!m_eof) Fetch();
    }
    bool IsEOF() const { return m_eof; }
    void Close();

protected:
    explicit CCatalogReader(CDatabase* database) : m_database(database) {}
    // Allocates the statement (throws CDBException).
    void Allocate();
    // Fetches a row into the bound buffers (throws CDBException); false at the end.
    bool FetchRow();
    virtual void Fetch() = 0;

    CDatabase* m_database;
    SQLHSTMT m_hstmt = SQL_NULL_HSTMT;
    bool m_eof = true;
};

// The driver's table list (table type "'TABLE'"), optionally restricted to one schema.
class CTables : public CCatalogReader {
public:
    explicit CTables(CDatabase* database) : CCatalogReader(database) {}
    // Throws CDBException on a driver failure.
    void Open(const std::string& catalog, const std::string& schema, const std::string& table,
              const std::string& type);
    std::string tableName, schemaName, catalogName;

private:
    void Fetch() override;
    char m_table[256] = {0}, m_schema[256] = {0}, m_catalog[256] = {0};
    SQLLEN m_ind[3] = {0, 0, 0};
};

// The driver's column list of one table.
class CColumns : public CCatalogReader {
public:
    explicit CColumns(CDatabase* database) : CCatalogReader(database) {}
    void Open(const std::string& catalog, const std::string& schema, const std::string& table,
              const std::string& column);
    std::string catalogName, schemaName, tableName, columnName;
    int16_t dataType = 0;
    int32_t columnSize = 0;
    int16_t nullable = 0;

private:
    void Fetch() override;
    char m_buf[4][256] = {};
    SQLSMALLINT m_type = 0;
    SQLINTEGER m_size = 0;
    SQLSMALLINT m_nullable = 0;
    SQLLEN m_ind[7] = {};
};

// Version checker and converter of one database.
class CQDBSpecific {
public:
    virtual ~CQDBSpecific() = default;
    // 0 no usable version: none, or one this program neither has nor converts (reported, the
    // database is not used), 1 cancelled, 2 current, 3 converted.
    virtual int CheckVersion(CQDB& db, bool convert);
};

class CQCreateTable {
public:
    explicit CQCreateTable(CQDB& db) : m_db(db) {}
    virtual ~CQCreateTable() = default;

    bool CheckSchema(bool convert);
    // Compares the catalogue with the schema; sets the state (0 nothing to do, 1 no table,
    // 2 tables missing or different, 3 rebuild). False when the user stopped.
    bool Check();
    void CheckColumns(size_t table);
    bool CreateAll();
    bool DropAll();
    int State() const { return m_state; }
    // Per table: bit 1 exists, bit 2 columns match.
    const std::vector<int>& TableFlags() const { return m_flags; }

    // What differs from this version's schema, for a message: the first few tables missing or
    // with a column missing or of another type.
    std::string Differences() const;

private:
    void CreateAddedIndexes();
    // A database of a later version is never changed: false, with the message.
    bool RefuseNewerVersion();
    // Only the connection's own schema counts: other schemas of a server may hold ZOL_ tables too.
    std::string CurrentSchema();
    // The catalogue lists the version table (throws CDBException when the list fails).
    bool VersionTableListed();
    // After a question that was answered Cancel with nobody there: the run's error.
    void ReportLeftUnchanged() const;

    CQDB& m_db;
    int m_state = 0;
    std::vector<int> m_flags;
    std::vector<std::string> m_catalogs, m_schemas;
    // Per table: the first column that is missing or differs, with what is wrong.
    std::vector<std::string> m_columnFaults;
};

// The version this program's schema has, and whether a stored version is a later one.
extern const char* const kCurrentSchemaVersion;
bool IsNewerSchemaVersion(const std::string& version);
// The selects of the 'Database' rows of the version table: this layout's, and the 1.5 layout's,
// whose columns only 1.5 had.
extern const char* const kCurrentVersionSelect;
extern const char* const k15VersionSelect;
// The message that refuses the database `name` by the rows its version table answered: `rows`
// to this layout's select and `rows15` to the 1.5 layout's, each null when its select failed.
// Empty when it is exactly this version or one this program converts, which `version` then
// names; one read of the rows serves the check before a document's driver connects and the
// check on the connection.
std::string VersionRowsRefusal(const std::string& name, const std::vector<std::string>* rows,
                               const std::vector<std::string>* rows15, std::string& version);
// How a database is named in messages: its file, or "the data source" for a server.
std::string DatabaseDisplayName(const CQDB& db);
// Why a database is not used: a box at the desktop, an error in the log (and on a tool's
// standard error) when nobody is there.
void ReportRefusedDatabase(const std::string& text);

// The folder of the executable with a trailing '/'.
std::string GetExecutableFolder();

}  // namespace pernoly
