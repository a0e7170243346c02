// The text stream of a generated page: buffered writes to a file (or to memory, for tests and
// for pages built before they are written), with the first write error kept. Line ends are
// written by the caller as CR LF (kLineEnd); nothing is translated. A file is written beside its
// path and takes its place on Close (or with the files that belong with it), so a failed write
// leaves the previous file as it was.
#pragma once

#include <string>
#include <string_view>

#include "backend/Exception.h"
#include "platform/SafeFile.h"

namespace pernoly {

class CTextOutput {
public:
    // Writes to memory until Open.
    CTextOutput() = default;
    // Closes a still-open file.
    ~CTextOutput();
    CTextOutput(const CTextOutput&) = delete;
    CTextOutput& operator=(const CTextOutput&) = delete;

    // Starts the file that replaces path on Close; false with the reason when it cannot.
    // below: the guarded tree the path may lie in (CSafeFile::Create).
    bool Open(const std::string& path, CFileException* error = nullptr, const CFolderHandle* below = nullptr);
    void Write(std::string_view text);
    // The text and a CR LF.
    void WriteLine(std::string_view text = {});
    // Flushes, closes and puts the file in place; false when any write failed (the previous file
    // then stays) or nothing was open.
    bool Close();
    // After Open: Close then leaves the whole file beside its path, for File() to be put in
    // place with the files that belong with it (CSafeFile::CommitTogether); a failed file is
    // still removed.
    void CommitLater() { m_commitLater = true; }
    CSafeFile& File() { return m_file; }

    bool IsOpen() const { return m_file.Fd() >= 0; }
    bool Failed() const { return m_failed; }
    const CFileException& Error() const { return m_error; }
    const std::string& Path() const { return m_path; }
    // What was written in memory mode.
    const std::string& Text() const { return m_buffer; }

private:
    bool Flush();

    CSafeFile m_file;
    bool m_failed = false;
    bool m_commitLater = false;
    std::string m_buffer;
    std::string m_path;
    CFileException m_error;
};

}  // namespace pernoly
