// Rows of one table inserted many to a statement ("INSERT ... VALUES (...),(...)", which both
// engines take). The SQLite driver prepares a statement's text again at every execution, so a
// statement per row costs a prepare per row; here it costs one per statement's worth of rows.
// Values are copied in, so the caller's texts need not outlive the call (but for TextView).
#pragma once

#include <sql.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pernoly {

class CQDBConnectoid;
class CQDBFileWriter;

class CQDBRowInserter {
public:
    // head: "INSERT INTO T (A,B,C) VALUES "; row: one row's values with its markers, "(?,?,0)";
    // letters: one parameter letter per marker of a row (i, B, s, T as the connection binds them).
    CQDBRowInserter(CQDBConnectoid& connection, const char* label, std::string head, std::string row,
                    std::string letters);
    ~CQDBRowInserter();
    CQDBRowInserter(const CQDBRowInserter&) = delete;
    CQDBRowInserter& operator=(const CQDBRowInserter&) = delete;

    // The values of a row, in marker order; a null pointer is NULL.
    void Int(const int32_t* value);
    void Bit(bool value);
    void Text(const std::string* value);
    void Text(const char* value);  // up to its NUL; null is NULL
    // The same without a copy: the text must stay as it is until the rows are written (by
    // Flush, by EndRow or dropped by Reset).
    void TextView(const char* value);
    void Time(const SQL_TIMESTAMP_STRUCT* value);
    // Ends a row; a statement's worth of rows is written at once.
    void EndRow();
    // Writes the rows still waiting; false when a statement failed (it has been reported).
    bool Flush();
    // Drops the rows waiting and the prepared statements (before the connection goes).
    void Reset();
    // SQLite only: the rows of a statement travel as one JSON
    // text, "INSERT INTO T (A,B,C) SELECT ... FROM json_each(?)". The driver prepares every
    // statement again at each execution, and a long VALUES list costs about as much to prepare
    // as to run; a short text with one marker costs almost nothing.
    void UseJsonRows();
    // SQLite's own prepared statements on the writer's connection to the document file, many
    // rows to a statement, prepared once and bound and stepped after: no SQL or JSON text is
    // made or parsed for a row. The rows then belong to that connection's transaction.
    void UseFile(CQDBFileWriter* file);
    bool Failed() const { return m_failed; }
    void ClearFailed() { m_failed = false; }

private:
    struct Cell {
        bool null = false;
        int32_t number = 0;
        unsigned char bit = 0;
        SQL_TIMESTAMP_STRUCT time{};
        std::string text;
        const char* view = nullptr;  // the caller's text, in place of text
    };
    Cell& Next();
    bool Write(size_t firstRow, size_t rows);
    bool WriteJson(size_t firstRow, size_t rows);
    bool WriteFile(size_t firstRow, size_t rows);
    std::string RowsSql(size_t rows) const;  // the statement of that many rows
    // A cell as the connection binds it: a pointer to its value, null for NULL.
    const void* ValueOf(const Cell& cell, size_t column) const;
    bool Prepare(SQLHSTMT& hstmt, const std::string& sql);

    CQDBConnectoid& m_connection;
    const char* m_label;
    std::string m_head, m_row, m_letters;
    size_t m_columns;
    size_t m_rowsPerStatement;
    std::vector<Cell> m_cells;
    size_t m_used = 0;                        // cells of m_cells in use (the rest kept for reuse)
    std::map<size_t, SQLHSTMT> m_statements;  // by row count
    bool m_failed = false;
    bool m_json = false;
    std::string m_jsonSql;  // the statement of JSON rows
    std::string m_jsonText;
    CQDBFileWriter* m_file = nullptr;
    struct FileStatement {
        std::string sql, letters;  // of its rows
    };
    size_t m_fileRowsPerStatement = 1;
    std::map<size_t, FileStatement> m_fileStatements;  // by row count
    std::vector<const void*> m_args;
};

}  // namespace pernoly
