#include "generators/TextOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "generators/Escape.h"

namespace pernoly {

namespace {
constexpr size_t kFlushSize = 1 << 16;
}

CTextOutput::~CTextOutput() {
    if (IsOpen()) Close();
}

bool CTextOutput::Open(const std::string& path, CFileException* error) {
    if (IsOpen()) Close();
    m_buffer.clear();
    m_failed = false;
    m_error = CFileException();
    m_path = path;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_failed = true;
        m_error = CFileException::ForFile(errno, path);
        if (error) *error = m_error;
        return false;
    }
    m_buffer.reserve(kFlushSize);
    return true;
}

bool CTextOutput::Flush() {
    if (m_fd < 0 || m_failed) {
        if (m_fd >= 0) m_buffer.clear();
        return !m_failed;
    }
    size_t done = 0;
    while (done < m_buffer.size()) {
        ssize_t n = ::write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            m_failed = true;
            m_error = CFileException::ForFile(n < 0 ? errno : EIO, m_path);
            break;
        }
        done += static_cast<size_t>(n);
    }
    m_buffer.clear();
    return !m_failed;
}

void CTextOutput::Write(std::string_view text) {
    if (m_failed) return;
    m_buffer.append(text);
    if (m_fd >= 0 && m_buffer.size() >= kFlushSize) Flush();
}

void CTextOutput::WriteLine(std::string_view text) {
    Write(text);
    Write(kLineEnd);
}

bool CTextOutput::Close() {
    if (m_fd < 0) return false;
    Flush();
    if (::close(m_fd) != 0 && !m_failed) {
        m_failed = true;
        m_error = CFileException::ForFile(errno, m_path);
    }
    m_fd = -1;
    return !m_failed;
}

}  // namespace pernoly
