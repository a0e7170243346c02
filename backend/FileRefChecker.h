// CFileRefChecker: file: URLs. A local file is checked for existence, size, date and type and,
// when it is a page the crawl reads, handed to the page readers; a folder answers with its
// index file or a redirect to the folder URL with its trailing slash. A file: URL that names
// another host is not opened.
#pragma once

#include <string>

#include "backend/Exception.h"
#include "backend/RefChecker.h"

namespace pernoly {

// A file error with the name of the file it concerns. The error numbers are the platform's:
// 2 file not found, 3 path not found, 5 access denied (else the system's errno).
class CLocalFileException : public CFileException {
public:
    CLocalFileException(int osError, std::string message, std::string fileName)
        : CFileException(osError, std::move(message)), m_fileName(std::move(fileName)) {}
    const std::string& GetFileName() const { return m_fileName; }

private:
    std::string m_fileName;
};

// The exception for a failed open or read of name with the errno.
CLocalFileException LocalFileError(int error, const std::string& name);

// A CFile over an open descriptor; Read throws CLocalFileException.
class CLocalFile : public CFile {
public:
    // Opens for reading; throws CLocalFileException.
    explicit CLocalFile(const std::string& name);
    ~CLocalFile() override;
    size_t Read(void* buffer, size_t count) override;
    uint64_t GetLength() const override;
    PlatformTime GetModified() const;
    std::string GetFilePath() const override { return m_name; }
    void Close() override;

private:
    int m_fd = -1;
    std::string m_name;
};

class CFileRefChecker : public CRefChecker {
public:
    using CRefChecker::CRefChecker;
    bool BeginCheck(IRefCheckUrl* url) override;
    void Check() override;
    void ReportExceptionCode(uint32_t code, const std::exception& e) override;

private:
    bool m_contentWanted = false;
};

// The MIME type of a file name from the system's type table (/etc/mime.types); empty when the
// name has no extension after its last '/' or the table does not know it.
std::string GetFileContentType(const std::string& name);
bool IsHtmlFile(const std::string& name);
bool IsTextFile(const std::string& name, const std::string& type);

}  // namespace pernoly
