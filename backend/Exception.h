// The file exception: the OS error and its system message, and for a failed file operation the
// cause (from errno) and the file's name. The crawl reports it as status text; the data-file
// writers keep it as their first error. Internet failures come as CInternetException of the
// internet layer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pernoly {

class CFileException : public std::runtime_error {
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        directoryFull,
        hardIO,
        sharingViolation,
        diskFull,
        endOfFile,
    };

    // No error.
    CFileException() : CFileException(0, std::string()) {}
    explicit CFileException(int osError);
    CFileException(int osError, std::string message)
        : std::runtime_error(message),
          m_cause(CauseFromErrno(osError)),
          m_osError(osError),
          m_message(std::move(message)) {}
    // A failed operation on a named file.
    static CFileException ForFile(int osError, std::string fileName);
    static Cause CauseFromErrno(int osError);

    Cause GetCause() const { return m_cause; }
    int GetOsError() const { return m_osError; }
    // The system's text for the error; may be empty.
    const std::string& GetErrorMessage() const { return m_message; }
    const std::string& GetFileName() const { return m_fileName; }
    // The text of the file-error box: the file, what went wrong and the system's text.
    std::string GetReport() const;

private:
    Cause m_cause;
    int m_osError;
    std::string m_message;
    std::string m_fileName;
};

}  // namespace pernoly
