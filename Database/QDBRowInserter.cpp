/*
 * Gathers the values of table rows in reusable cells and writes them many rows to a statement. The
 * value methods each fill one cell in marker order, and EndRow flushes once a group is full. Flush
 * cuts the waiting cells into groups, and Write sends each by one of three routes: the document
 * file's writer, a JSON text, or a prepared VALUES list. Cells are read by position and by the
 * row's parameter letters, so a row must supply one value for each letter, in order. The caller
 * ends with Flush, because the destructor drops waiting rows.
 */
#include "Database/QDBRowInserter.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "Database/QDBConnectoid.h"
#include "Database/QDBFileWriter.h"

namespace pernoly {

namespace {
// Markers per statement, at most: well inside what either engine and driver bind.
constexpr size_t kMarkersPerStatement = 480;
// Rows per JSON text, at most: a few hundred kilobytes.
constexpr size_t kJsonRowsPerStatement = 2000;
// Rows waiting for the document file's own statement, at most: the cells are reused.
constexpr size_t kFileRowsPerWrite = 256;

// A JSON string of the text as the driver would bind it: up to its first NUL byte.
void AppendJsonString(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    // Unsigned, so that the bytes of multi-byte UTF-8 characters are not negative and taken for
    // control characters below.
    for (unsigned char c : text) {
        if (c == 0) break;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}
// A timestamp as the driver stores a bound one: "2026-12-19 13:52:45.000" (bound without
// fraction digits, so a fraction is dropped).
void AppendJsonTime(std::string& out, const SQL_TIMESTAMP_STRUCT& t) {
    char text[48];
    std::snprintf(text, sizeof text, "\"%04d-%02d-%02d %02d:%02d:%02d.000\"", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    out += text;
}
}  // namespace

CQDBRowInserter::CQDBRowInserter(CQDBConnectoid& connection, const char* label, std::string head,
                                 std::string row, std::string letters)
    : m_connection(connection),
      m_label(label),
      m_head(std::move(head)),
      m_row(std::move(row)),
      m_letters(std::move(letters)),
      m_columns(std::max<size_t>(m_letters.size(), 1)),
      m_rowsPerStatement(std::max<size_t>(kMarkersPerStatement / m_columns, 1)) {}

CQDBRowInserter::~CQDBRowInserter() {
    Reset();
}

// Switches to the JSON form if the head and row allow it; otherwise returns with the VALUES form
// still in place.
void CQDBRowInserter::UseJsonRows() {
    size_t values = m_head.rfind("VALUES");
    if (values == std::string::npos || m_row.size() < 2) return;
    // "(?,?,0)" becomes "json_extract(value,'$[0]'),json_extract(value,'$[1]'),0".
    const std::string inner = m_row.substr(1, m_row.size() - 2);
    std::string select;
    size_t marker = 0;
    for (size_t pos = 0; pos <= inner.size();) {
        // Without a further comma the item runs to the end, and pos then passes the size and ends
        // the loop. A constant expression that holds commas is cut here but joined again
        // unchanged.
        size_t comma = std::min(inner.find(',', pos), inner.size());
        const std::string item = inner.substr(pos, comma - pos);
        if (!select.empty()) select += ',';
        select += item == "?" ? "json_extract(value,'$[" + std::to_string(marker++) + "]')" : item;
        pos = comma + 1;
    }
    // A marker inside an expression, such as "f(?)", is not replaced above, so the counts differ
    // and the VALUES form stays.
    if (marker != m_letters.size()) return;
    m_jsonSql = m_head.substr(0, values) + "SELECT " + select + " FROM json_each(?)";
    m_json = true;
    m_rowsPerStatement = kJsonRowsPerStatement;
}

void CQDBRowInserter::UseFile(CQDBFileWriter* file) {
    m_file = file;
    m_fileStatements.clear();
    // With 7 columns a statement takes 480 / 7 = 68 rows and a write takes 256 / 68 = 3
    // statements, so 204 rows.
    m_fileRowsPerStatement = std::max<size_t>(kMarkersPerStatement / m_columns, 1);
    // Whole statements to a write, but the last of a group.
    if (file)
        m_rowsPerStatement =
            std::max(kFileRowsPerWrite / m_fileRowsPerStatement, size_t{1}) * m_fileRowsPerStatement;
}

// The handles are freed through the connection, so this must run while it still exists. The cells
// stay allocated, and a later write prepares its statements anew.
void CQDBRowInserter::Reset() {
    m_used = 0;
    for (auto& [rows, hstmt] : m_statements) m_connection.FreeStmt(hstmt);
    m_statements.clear();
}

// Hands out the next cell, reusing old ones so that their strings keep their capacity. Growing the
// vector may move the cells, so the reference holds only until the next call.
CQDBRowInserter::Cell& CQDBRowInserter::Next() {
    if (m_used == m_cells.size()) m_cells.emplace_back();
    Cell& cell = m_cells[m_used++];
    cell.null = false;
    // Readers prefer view to text, so one left from an earlier row would hide a new Text value.
    cell.view = nullptr;
    return cell;
}

void CQDBRowInserter::Int(const int32_t* value) {
    Cell& cell = Next();
    cell.null = !value;
    if (value) cell.number = *value;
}

void CQDBRowInserter::Bit(bool value) {
    Next().bit = value ? 1 : 0;
}

void CQDBRowInserter::Text(const std::string* value) {
    Cell& cell = Next();
    cell.null = !value;
    if (value) cell.text.assign(*value);
}

void CQDBRowInserter::Text(const char* value) {
    Cell& cell = Next();
    cell.null = !value;
    if (value) cell.text.assign(value);
}

void CQDBRowInserter::TextView(const char* value) {
    Cell& cell = Next();
    cell.null = !value;
    cell.view = value;
}

void CQDBRowInserter::Time(const SQL_TIMESTAMP_STRUCT* value) {
    Cell& cell = Next();
    cell.null = !value;
    if (value) cell.time = *value;
}

// The result of the flush is not returned here; a failure shows in Failed, which stays set until
// ClearFailed.
void CQDBRowInserter::EndRow() {
    if (m_used >= m_rowsPerStatement * m_columns) Flush();
}

bool CQDBRowInserter::Flush() {
    size_t rows = m_used / m_columns;
    bool ok = true;
    // Write stands before "&& ok" so that later groups are still tried after one fails.
    for (size_t first = 0; first < rows; first += m_rowsPerStatement)
        ok = Write(first, std::min(m_rowsPerStatement, rows - first)) && ok;
    // Rows of a failed statement are dropped too, not kept for another try.
    m_used = 0;
    if (!ok) m_failed = true;
    return ok;
}

// Prepares a statement once: a handle that is already set is taken as ready.
bool CQDBRowInserter::Prepare(SQLHSTMT& hstmt, const std::string& sql) {
    if (hstmt != SQL_NULL_HSTMT) return true;
    if (!m_connection.AllocStmt(hstmt)) return false;
    SQLRETURN rc = AwaitServer(m_connection.GetBaseServices(), [&] {
        return SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
    });
    if (CQDBConnectoid::IsSuccess(rc)) return true;
    m_connection.ReportError("QDBRowInserter", __LINE__, hstmt, rc, m_label);
    m_connection.FreeStmt(hstmt);
    // The reference is to the entry in m_statements, so null makes the next write prepare again
    // and keeps Reset from freeing the old handle twice.
    hstmt = SQL_NULL_HSTMT;
    return false;
}

bool CQDBRowInserter::WriteJson(size_t firstRow, size_t rows) {
    // One statement serves any number of rows. Key 0 cannot clash with a row count, as Flush never
    // writes an empty group.
    SQLHSTMT& hstmt = m_statements[0];
    if (!Prepare(hstmt, m_jsonSql)) return false;
    std::string& json = m_jsonText;
    json.assign(1, '[');
    // Two rows with letters "is" give [[1,"a"],[2,null]]: json_each yields one table row per inner
    // array, and json_extract picks its values by position.
    for (size_t r = 0; r < rows; ++r) {
        json += r ? ",[" : "[";
        for (size_t c = 0; c < m_columns; ++c) {
            const Cell& cell = m_cells[(firstRow + r) * m_columns + c];
            if (c) json += ',';
            if (cell.null)
                json += "null";
            else if (m_letters[c] == 'B')
                json += cell.bit ? '1' : '0';
            else if (m_letters[c] == 's' || m_letters[c] == 'S')
                AppendJsonString(json, cell.view ? std::string_view(cell.view) : std::string_view(cell.text));
            else if (m_letters[c] == 'T')
                AppendJsonTime(json, cell.time);
            else
                json += std::to_string(cell.number);
        }
        json += ']';
    }
    json += ']';
    // The driver reads the length and the text through these pointers at execution, so both must
    // stay unchanged until then.
    SQLLEN length = static_cast<SQLLEN>(json.size());
    SQLRETURN rc = SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, json.size(), 0,
                                    json.data(), length + 1, &length);
    if (CQDBConnectoid::IsSuccess(rc)) {
        do {
            rc = AwaitServer(m_connection.GetBaseServices(), [&] { return SQLExecute(hstmt); });
        } while (rc == SQL_STILL_EXECUTING);
    }
    // Reported before the next call on the handle, which would discard its diagnostics.
    m_connection.ReportError("QDBRowInserter", __LINE__, hstmt, rc, m_label);
    // Unbinds the local length and the JSON buffer, which the kept statement would otherwise still
    // point to.
    SQLFreeStmt(hstmt, SQL_RESET_PARAMS);
    return CQDBConnectoid::IsSuccess(rc);
}

// The pointer leads into the cell or the caller's text, so no cell may be added before the
// statement has run.
const void* CQDBRowInserter::ValueOf(const Cell& cell, size_t column) const {
    if (cell.null) return nullptr;
    switch (m_letters[column]) {
        case 'B':
            return &cell.bit;
        case 's':
        case 'S':
            return cell.view ? cell.view : cell.text.c_str();
        case 'T':
            return &cell.time;
        default:
            return &cell.number;
    }
}

std::string CQDBRowInserter::RowsSql(size_t rows) const {
    std::string sql = m_head;
    for (size_t r = 0; r < rows; ++r) sql += (r ? "," : "") + m_row;
    return sql;
}

bool CQDBRowInserter::WriteFile(size_t firstRow, size_t rows) {
    // Many rows to a statement, as on the driver: a statement's start and end (a cursor
    // opened, closed and freed on the table and each index) cost about what a row's insert
    // does. A VALUES list is inserted in its order, so the row ids are those of a row per step.
    bool ok = true;
    for (size_t first = firstRow; first < firstRow + rows && ok;) {
        const size_t count = std::min(m_fileRowsPerStatement, firstRow + rows - first);
        // Full statements share one entry, and a shorter last one gets its own; text and letters
        // are built once per row count.
        FileStatement& statement = m_fileStatements[count];
        if (statement.sql.empty()) {
            statement.sql = RowsSql(count);
            for (size_t r = 0; r < count; ++r) statement.letters += m_letters;
        }
        m_args.clear();
        for (size_t r = first; r < first + count; ++r)
            for (size_t c = 0; c < m_columns; ++c) m_args.push_back(ValueOf(m_cells[r * m_columns + c], c));
        // The first failure ends the loop, leaving the rest of this group unwritten.
        ok = m_file->Execute(m_label, statement.sql, statement.letters.c_str(),
                             SqlArgs{m_args.data(), m_args.size()});
        first += count;
    }
    return ok;
}

// The file writer goes before JSON when both are set.
bool CQDBRowInserter::Write(size_t firstRow, size_t rows) {
    if (m_file) return WriteFile(firstRow, rows);
    if (m_json) return WriteJson(firstRow, rows);
    SQLHSTMT& hstmt = m_statements[rows];
    // Tested here as well as in Prepare, so that the SQL text is not built for a statement already
    // prepared.
    if (hstmt == SQL_NULL_HSTMT && !Prepare(hstmt, RowsSql(rows))) return false;
    std::string letters;
    letters.reserve(rows * m_columns);
    std::vector<const void*> args;
    args.reserve(rows * m_columns);
    for (size_t r = 0; r < rows; ++r) {
        letters += m_letters;
        for (size_t c = 0; c < m_columns; ++c) args.push_back(ValueOf(m_cells[(firstRow + r) * m_columns + c], c));
    }
    SQLRETURN rc =
        m_connection.ExecutePreparedArgs(m_label, hstmt, letters.c_str(), SqlArgs{args.data(), args.size()});
    return CQDBConnectoid::IsSuccess(rc);
}

}  // namespace pernoly
