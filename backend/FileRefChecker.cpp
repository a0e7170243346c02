/*
 * Checks file: URLs against the local disk and reads the content of those whose links or text are
 * wanted. Check refuses other hosts, maps the URL to a local name, settles folders, then opens the
 * file, records its size, date and type, and hands readable kinds to ReadContent. Failures travel
 * as CLocalFileException, whose codes from LocalFileError decide in ReportExceptionCode whether
 * the file counts as missing.
 */
#include "backend/FileRefChecker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "backend/ConnectOptions.h"
#include "backend/HtmlLexer.h"
#include "backend/ITaskManager.h"
#include "backend/LinkStatus.h"
#include "backend/ScanOptions.h"
#include "backend/UrlString.h"
#include "platform/Shell.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// A dot before the last slash belongs to a folder, so "/a.d/readme" has no extension. The result
// keeps its dot and is lower case, as the table keys are: "X.TAR.GZ" gives ".gz".
std::string ExtensionOf(const std::string& name) {
    size_t dot = name.rfind('.');
    size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return AsciiLower(name.substr(dot));
}

// Read once, on first use, and kept for the life of the program. If the file cannot be opened the
// table is empty and types stay unknown. emplace keeps the first type listed for an extension.
const std::map<std::string, std::string>& MimeTable() {
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> t;
        std::ifstream in("/etc/mime.types");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string type, ext;
            fields >> type;
            while (fields >> ext) t.emplace("." + AsciiLower(ext), type);
        }
        return t;
    }();
    return table;
}

std::string ParentOf(const std::string& name) {
    size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : name.substr(0, slash);
}

}  // namespace

// ENOENT alone does not tell a missing file from a missing folder, so the parent is looked up: 2
// if it exists, 3 if not. The message is still made from the original errno, not from the code.
CLocalFileException LocalFileError(int error, const std::string& name) {
    int code = error;
    if (error == ENOENT)
        code = IsDirectory(ParentOf(name)) ? 2 : 3;
    else if (error == ENOTDIR)
        code = 3;
    else if (error == EACCES || error == EPERM)
        code = 5;
    return CLocalFileException(code, std::strerror(error), name);
}

CLocalFile::CLocalFile(const std::string& name) : m_name(name) {
    m_fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) throw LocalFileError(errno, name);
}

CLocalFile::~CLocalFile() {
    Close();
}

void CLocalFile::Close() {
    if (m_fd >= 0) ::close(m_fd);
    // Marks the file closed, so the destructor after an explicit Close does not close a descriptor
    // number that may since belong to another file.
    m_fd = -1;
}

size_t CLocalFile::Read(void* buffer, size_t count) {
    if (m_fd < 0) return 0;
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, count);
        if (n >= 0) return static_cast<size_t>(n);
        // A signal can interrupt a read before any data arrives; that is retried, not reported.
        if (errno != EINTR) throw LocalFileError(errno, m_name);
    }
}

uint64_t CLocalFile::GetLength() const {
    struct stat st {};
    return m_fd >= 0 && fstat(m_fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

PlatformTime CLocalFile::GetModified() const {
    struct stat st {};
    return m_fd >= 0 && fstat(m_fd, &st) == 0 ? static_cast<PlatformTime>(st.st_mtime) : kInvalidTime;
}

std::string GetFileContentType(const std::string& name) {
    std::string ext = ExtensionOf(name);
    if (ext.empty()) return {};
    auto it = MimeTable().find(ext);
    return it == MimeTable().end() ? std::string() : it->second;
}

// The fixed lists come before the system's table, so these extensions get the same answer on each
// machine. Others, such as ".xhtml", depend on the table.
bool IsHtmlFile(const std::string& name) {
    std::string ext = ExtensionOf(name);
    if (ext.empty()) return false;
    for (const char* html : {".htm", ".html", ".shtm", ".shtml"})
        if (ext == html) return true;
    for (const char* other : {".bmp", ".class", ".gif", ".jpeg", ".jpg", ".wav"})
        if (ext == other) return false;
    return EqualsNoCase(GetFileContentType(name), "text/html");
}

// A known type decides alone; the extension counts only when the type is empty.
bool IsTextFile(const std::string& name, const std::string& type) {
    if (!type.empty()) return EqualsNoCase(type, "text/plain");
    std::string ext = ExtensionOf(name);
    return ext == ".txt" || ext == ".lst" || ext == ".diz";
}

bool CFileRefChecker::BeginCheck(IRefCheckUrl* url) {
    if (!CRefChecker::BeginCheck(url)) return false;
    m_contentWanted = url->WantsContent();
    return true;
}

void CFileRefChecker::Check() {
    ReportStatus(kStatusChecking);
    CUrlString u(m_url->GetUrl());
    const std::string path = u.GetPath();
    if (path.rfind("//", 0) == 0 || path.rfind("\\\\", 0) == 0 || !u.GetHost().empty()) {
        // A file: URL of another host would hand this machine's access to that host.
        ReportStatus(kStatusFileOnRemoteHost);
        return;
    }
    // The host is empty by now, so the result lies under FileRoot or "/".
    std::string name = m_driver.GetConnectOptions().UrlPathToLocalPath(u.GetHost(), path);
    if (name.empty()) {
        // The decoded path would leave the folder the URL spells.
        ReportStatus(kStatusFileNotFound, path, 3);
        return;
    }
    if (!IsReadLinkKind(m_url->GetLinkKind())) m_contentWanted = false;

    if (IsDirectory(name)) {
        if (name.back() != '/') {
            ReportStatus(kStatusFileMayRedirect);
            CUrlString folder = u;
            folder.SetPath(path + "/");
            // A folder named without its final slash is sent to the same URL with one: "/docs" to
            // "/docs/". Relative links would otherwise resolve against the folder above.
            Redirect(302, folder.GetUrl(true));
            return;
        }
        const char* index = m_driver.GetConnectOptions().GetJYIndexFilename();
        if (!index || !*index) {
            ReportStatus(kStatusFileOk);
            return;
        }
        if (!FileExists(name + index)) {
            ReportStatus(kStatusFileMayRedirectIndex);
            return;
        }
        // The name ends in a slash here, so the index name can be appended directly.
        name += index;
    }

    std::unique_ptr<CLocalFile> file;
    try {
        file = std::make_unique<CLocalFile>(name);
    } catch (const CLocalFileException& e) {
        ReportExceptionCode(kStatusFileOpenFailed, e);
        return;
    }
    bool ok = true;
    SetSize(static_cast<int64_t>(file->GetLength()));
    PlatformTime modified = file->GetModified();
    SetLastModified(modified);
    // Allows a day (86400 seconds) of clock difference: a file stamped an hour ahead passes, one
    // two days ahead does not. Clearing ok keeps the later OK status from replacing this one; the
    // content is still read.
    if (modified != kInvalidTime && modified > CurrentTime() + 86400) {
        ReportStatus(kStatusFileBadDate);
        ok = false;
    }
    std::string type = GetFileContentType(name);
    if (!type.empty()) SetContentType(type);

    const CScanOptions& scan = m_driver.GetScanOptions();
    // The kinds exclude one another in this order, with the scan option first: when it is set,
    // even a ".txt" file is read as HTML. Plain text is read just for its key phrases.
    const bool all = scan.GetTreatFilesAsHtml();
    const bool script = !all && ScriptLanguageOfType(type) == 1;
    const bool text = !all && !script && IsTextFile(name, type);
    const bool html = all || (!script && !text && IsHtmlFile(name));
    const bool extract = text && scan.GetStoreKeyPhrases();
    if (m_contentWanted && (html || script || extract)) {
        try {
            CRefContentStream stream(*file, {});
            ReadContent(stream, extract  ? ContentKind::kText
                                : script ? ContentKind::kScript
                                         : ContentKind::kHtml);
            if (ok) ReportStatus(kStatusFileOk);
        } catch (const std::exception& e) {
            // Stopping a check can surface as an exception from the read, so this test keeps a
            // cancelled check from being reported as a failed file.
            if (IsStopping())
                ReportStatus(kStatusCancelled);
            else
                ReportExceptionCode(kStatusFileOpenFailed, e);
            EndExtract(false);
        }
    } else if (ok) {
        ReportStatus(kStatusFileOk);
    }
    file->Close();
}

void CFileRefChecker::ReportExceptionCode(uint32_t code, const std::exception& e) {
    if (auto* file = dynamic_cast<const CLocalFileException*>(&e)) {
        // Codes 2 and 3 become "not found" with the local name; code 5, other errors and those
        // raised while stopping go to the base class.
        if (!IsStopping() && (file->GetOsError() == 2 || file->GetOsError() == 3)) {
            ReportStatus(kStatusFileNotFound, file->GetFileName(), static_cast<uint32_t>(file->GetOsError()));
            return;
        }
    }
    CRefChecker::ReportExceptionCode(code, e);
}

}  // namespace pernoly
