// The text stream of a generated page: buffered writes to a file (or to memory, for tests and
// for pages built before they are written), with the first write error kept. Line ends are
// written by the caller as CR LF (kLineEnd); nothing is translated.
#pragma once

#include <string>
#include <string_view>

#include "backend/Exception.h"

namespace pernoly {

class CTextOutput {
public:
    // Writes to memory until Open.
    CTextOutput() = default;
    // Closes a still-open file.
    ~CTextOutput();
    CTextOutput(const CTextOutput&) = delete;
    CTextOutput& operator=(const CTextOutput&) = delete;

    // Creates or truncates the file; false with the reason when it cannot.
    bool Open(const std::string& path, CFileException* error = nullptr);
    void Write(std::string_view text);
    // The text and a CR LF.
    void WriteLine(std::string_view text = {});
    // Flushes and closes; false when any write failed (or nothing was open).
    bool Close();

    bool IsOpen() const { return m_fd >= 0; }
    bool Failed() const { return m_failed; }
    const CFileException& Error() const { return m_error; }
    const std::string& Path() const { return m_path; }
    // What was written in memory mode.
    const std::string& Text() const { return m_buffer; }

private:
    bool Flush();

    int m_fd = -1;
    bool m_failed = false;
    std::string m_buffer;
    std::string m_path;
    CFileException m_error;
};

}  // namespace pernoly
