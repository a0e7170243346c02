#include "platform/SafeFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Shell.h"

namespace pernoly {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LinkText(const std::string& path) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("?");
}

void LogReplacedLink(const std::string& path, const std::string& to) {
    SystemLog(LOG_WARNING, "The symbolic link " + path + " (to " + to +
                               ") was replaced by a file of its own; the link was not followed.");
}

bool SyncFolder(const std::string& folder) {
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool ok = fsync(dir) == 0;
    close(dir);
    return ok;
}

// The hidden name of the new file beside the target: never a name the program's own files
// have, and short enough for the folder's name limit.
std::string TemporaryName(const std::string& path) {
    const std::string folder = FolderOf(path);
    const size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.size() > 200) base.resize(200);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[8] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        static std::atomic<unsigned> counter{0};
        const unsigned value = static_cast<unsigned>(getpid()) * 2654435761u + counter++;
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(value >> (i * 4));
    }
    std::string suffix;
    for (unsigned char c : random) suffix += kLetters[c % (sizeof kLetters - 1)];
    return folder + "/." + base + "." + suffix;
}

}  // namespace

CSafeFile::~CSafeFile() { Discard(); }

CSafeFile::CSafeFile(CSafeFile&& other) noexcept {
    *this = std::move(other);
}

CSafeFile& CSafeFile::operator=(CSafeFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_temp = std::exchange(other.m_temp, std::string());
    }
    return *this;
}

bool CSafeFile::Create(const std::string& path, mode_t mode, bool exactMode) {
    Discard();
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // A device or a pipe is written as it is: renaming over it would replace the node.
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            m_fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
            if (m_fd < 0) return false;
            m_path = path;
            return true;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = TemporaryName(path);
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (exactMode && fchmod(fd, mode) != 0) {
            const int error = errno;
            close(fd);
            unlink(temp.c_str());
            errno = error;
            return false;
        }
        m_fd = fd;
        m_path = path;
        m_temp = std::move(temp);
        return true;
    }
    errno = EEXIST;
    return false;
}

bool CSafeFile::Write(std::string_view text) {
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    while (!text.empty()) {
        const ssize_t n = write(m_fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool CSafeFile::Close(bool sync) {
    if (m_fd < 0) {
        if (m_temp.empty()) errno = EBADF;
        return !m_temp.empty();
    }
    bool ok = !sync || fsync(m_fd) == 0;
    int error = ok ? 0 : errno;
    if (close(m_fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    m_fd = -1;
    if (ok) return true;
    Discard();
    errno = error;
    return false;
}

int CSafeFile::OpenWritten() const {
    if (m_temp.empty()) {
        errno = m_fd < 0 ? EBADF : EINVAL;
        return -1;
    }
    return open(m_temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool CSafeFile::Commit(bool sync, bool keepExisting) {
    bool ok = Close(sync);
    int error = ok ? 0 : errno;
    if (ok && m_temp.empty()) return true;
    if (ok) {
        // rename never follows a link at its target: it replaces the link itself.
        struct stat st {};
        const bool link = lstat(m_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        const std::string to = link ? LinkText(m_path) : std::string();
        int rc = keepExisting && !link
                     ? renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_path.c_str(), RENAME_NOREPLACE)
                     : rename(m_temp.c_str(), m_path.c_str());
        if (rc == 0) {
            if (link) LogReplacedLink(m_path, to);
            if (sync) SyncFolder(FolderOf(m_path));
            m_temp.clear();
            return true;
        }
        ok = false;
        error = errno;
    }
    Discard();
    errno = error;
    return false;
}

bool CSafeFile::CommitTogether(std::span<CSafeFile* const> files) {
    int error = 0;
    for (CSafeFile* file : files)
        if (file->m_fd >= 0 && !file->Close()) {
            error = errno;
            break;
        }
    // A new file changes places with what it replaces (a file, a link, never followed), which
    // then waits under the new file's name until every file is in place, so that it can come back.
    enum Placed : char { kNot, kExchanged, kNew, kOver };
    std::vector<Placed> placed(files.size(), kNot);
    std::vector<std::string> links(files.size());
    size_t count = 0;
    for (; error == 0 && count < files.size(); ++count) {
        CSafeFile& file = *files[count];
        if (file.m_temp.empty()) continue;  // written in place
        struct stat st {};
        const bool present = lstat(file.m_path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
        if (present && S_ISLNK(st.st_mode)) links[count] = LinkText(file.m_path);
        if (present &&
            renameat2(AT_FDCWD, file.m_temp.c_str(), AT_FDCWD, file.m_path.c_str(), RENAME_EXCHANGE) == 0) {
            placed[count] = kExchanged;
            continue;
        }
        // Nothing there, or a file system that cannot exchange names.
        if (!file.Commit()) {
            error = errno;
            break;
        }
        placed[count] = present ? kOver : kNew;
    }
    if (error == 0) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (placed[i] != kExchanged) continue;
            files[i]->Discard();  // what it replaced
            if (!links[i].empty()) LogReplacedLink(files[i]->m_path, links[i]);
        }
        return true;
    }
    // The files already in place give way to what was there before them.
    for (size_t i = count; i-- > 0;) {
        CSafeFile& file = *files[i];
        if (placed[i] == kExchanged)
            renameat2(AT_FDCWD, file.m_temp.c_str(), AT_FDCWD, file.m_path.c_str(), RENAME_EXCHANGE);
        else if (placed[i] == kNew)
            unlink(file.m_path.c_str());
    }
    for (CSafeFile* file : files) file->Discard();
    errno = error;
    return false;
}

void CSafeFile::Discard() {
    const int error = errno;
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) unlink(m_temp.c_str());
    m_temp.clear();
    errno = error;
}

bool WriteFileSafely(const std::string& path, std::string_view text, mode_t mode, bool exactMode, bool sync) {
    CSafeFile file;
    if (!file.Create(path, mode, exactMode)) return false;
    if (!file.Write(text)) {
        file.Discard();
        return false;
    }
    return file.Commit(sync);
}

int CopyFileSafely(const std::string& source, const std::string& target, bool keepExisting, bool sync,
                   bool sourceMode) {
    CSafeFile out;
    if (const int error = CopyFileBeside(source, target, out, keepExisting, sourceMode); error != 0)
        return error;
    return out.Commit(sync, keepExisting) ? 0 : errno;
}

int CopyFileBeside(const std::string& source, const std::string& target, CSafeFile& out, bool keepExisting,
                   bool sourceMode) {
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
        close(in);
        return error;
    }
    if (keepExisting) {
        struct stat existing {};
        if (lstat(target.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
            close(in);
            return EEXIST;
        }
    }
    if (!out.Create(target, sourceMode ? (st.st_mode & 07777) : 0666, sourceMode)) {
        const int error = errno;
        close(in);
        return error;
    }
    std::vector<char> buffer(1 << 16);
    int error = 0;
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        if (!out.Write(std::string_view(buffer.data(), static_cast<size_t>(n)))) {
            error = errno;
            break;
        }
    }
    close(in);
    if (error != 0) out.Discard();
    return error;
}

int OpenNoFollow(const std::string& path, int flags, mode_t mode) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != ELOOP) return fd;
        if (!RemovePlantedLink(path)) {
            errno = ELOOP;
            return -1;
        }
        if (!(flags & O_CREAT)) {
            errno = ENOENT;
            return -1;
        }
        // The link is gone: make the file new, so that a link planted again in between fails.
        const int made = open(path.c_str(), flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (made >= 0 || errno != EEXIST) return made;
    }
    errno = ELOOP;
    return -1;
}

bool RemovePlantedLink(const std::string& path) {
    if (!IsSymbolicLink(path)) return false;
    const std::string to = LinkText(path);
    if (unlink(path.c_str()) != 0) {
        // Another thread of the run removed it first.
        if (errno == ENOENT) return true;
        SystemLog(LOG_ERR, "The symbolic link " + path + " (to " + to + ") could not be removed: " +
                               SystemErrorText(errno) + "; it is not followed.");
        return false;
    }
    SystemLog(LOG_WARNING, "The symbolic link " + path + " (to " + to +
                               ") was removed; the link was not followed.");
    return true;
}

bool IsSymbolicLink(const std::string& path) {
    struct stat st {};
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace pernoly
