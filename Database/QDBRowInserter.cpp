#include "Database/QDBRowInserter.h"

#include <algorithm>

#include "Database/QDBConnectoid.h"

namespace pernoly {

namespace {
// Markers per statement, at most: well inside what either engine and driver bind.
constexpr size_t kMarkersPerStatement = 480;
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

void CQDBRowInserter::Reset() {
    m_used = 0;
    for (auto& [rows, hstmt] : m_statements) m_connection.FreeStmt(hstmt);
    m_statements.clear();
}

CQDBRowInserter::Cell& CQDBRowInserter::Next() {
    if (m_used == m_cells.size()) m_cells.emplace_back();
    Cell& cell = m_cells[m_used++];
    cell.null = false;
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

void CQDBRowInserter::Time(const SQL_TIMESTAMP_STRUCT* value) {
    Cell& cell = Next();
    cell.null = !value;
    if (value) cell.time = *value;
}

void CQDBRowInserter::EndRow() {
    if (m_used >= m_rowsPerStatement * m_columns) Flush();
}

bool CQDBRowInserter::Flush() {
    size_t rows = m_used / m_columns;
    bool ok = true;
    for (size_t first = 0; first < rows; first += m_rowsPerStatement)
        ok = Write(first, std::min(m_rowsPerStatement, rows - first)) && ok;
    m_used = 0;
    if (!ok) m_failed = true;
    return ok;
}

bool CQDBRowInserter::Write(size_t firstRow, size_t rows) {
    SQLHSTMT& hstmt = m_statements[rows];
    if (hstmt == SQL_NULL_HSTMT) {
        std::string sql = m_head;
        for (size_t r = 0; r < rows; ++r) sql += (r ? "," : "") + m_row;
        if (!m_connection.AllocStmt(hstmt)) return false;
        SQLRETURN rc = SQLPrepare(hstmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
        if (!CQDBConnectoid::IsSuccess(rc)) {
            m_connection.ReportError("QDBRowInserter", __LINE__, hstmt, rc, m_label);
            m_connection.FreeStmt(hstmt);
            hstmt = SQL_NULL_HSTMT;
            return false;
        }
    }
    std::string letters;
    letters.reserve(rows * m_columns);
    std::vector<const void*> args;
    args.reserve(rows * m_columns);
    for (size_t r = 0; r < rows; ++r) {
        letters += m_letters;
        for (size_t c = 0; c < m_columns; ++c) {
            const Cell& cell = m_cells[(firstRow + r) * m_columns + c];
            const void* value = nullptr;
            if (!cell.null) {
                switch (m_letters[c]) {
                    case 'B':
                        value = &cell.bit;
                        break;
                    case 's':
                    case 'S':
                        value = cell.text.c_str();
                        break;
                    case 'T':
                        value = &cell.time;
                        break;
                    default:
                        value = &cell.number;
                        break;
                }
            }
            args.push_back(value);
        }
    }
    SQLRETURN rc =
        m_connection.ExecutePreparedArgs(m_label, hstmt, letters.c_str(), SqlArgs{args.data(), args.size()});
    return CQDBConnectoid::IsSuccess(rc);
}

}  // namespace pernoly
