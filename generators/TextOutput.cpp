/*
 * Collects text in a buffer and hands it to the file in blocks of 65536 bytes or more. Without an
 * open file the buffer just grows and is the result. The first failure is kept and makes later
 * writes do nothing, so a caller can write a whole page and check once, at Close.
 */
#include "generators/TextOutput.h"

#include <cerrno>

#include "generators/Escape.h"

namespace pernoly {

namespace {
constexpr size_t kFlushSize = 1 << 16;
}

CTextOutput::~CTextOutput() {
    if (IsOpen()) Close();
}

bool CTextOutput::Open(const std::string& path, CFileException* error, const CFolderHandle* below) {
    if (IsOpen()) Close();
    m_buffer.clear();
    m_failed = false;
    m_commitLater = false;
    m_error = CFileException();
    m_path = path;
    if (!m_file.Create(path, 0666, false, below)) {
        m_failed = true;
        m_error = CFileException::ForFile(errno, path);
        if (error) *error = m_error;
        return false;
    }
    m_buffer.reserve(kFlushSize);
    return true;
}

bool CTextOutput::Flush() {
    if (!IsOpen() || m_failed) {
        if (IsOpen()) m_buffer.clear();
        return !m_failed;
    }
    if (!m_file.Write(m_buffer)) {
        m_failed = true;
        m_error = CFileException::ForFile(errno, m_path);
    }
    m_buffer.clear();
    return !m_failed;
}

void CTextOutput::Write(std::string_view text) {
    if (m_failed) return;
    m_buffer.append(text);
    if (IsOpen() && m_buffer.size() >= kFlushSize) Flush();
}

void CTextOutput::WriteLine(std::string_view text) {
    Write(text);
    Write(kLineEnd);
}

bool CTextOutput::Close() {
    if (!IsOpen()) return false;
    // The last block may be the one that fails, so it goes out before m_failed decides between
    // discarding the file and keeping it.
    Flush();
    if (m_failed) {
        m_file.Discard();
    } else if (m_commitLater ? !m_file.Close() : !m_file.Commit()) {
        m_failed = true;
        m_error = CFileException::ForFile(errno, m_path);
    }
    return !m_failed;
}

}  // namespace pernoly
