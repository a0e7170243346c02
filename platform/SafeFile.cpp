/*
 * Writes and replaces files by rename, so that a regular target shows either its old content or
 * the whole new one. CSafeFile makes a hidden file beside the target, takes the text through
 * Write, and Commit closes it and renames it onto the name. Folders are path-only descriptors
 * linked to their parents, and InPlace checks that a checked folder is still the one that was
 * opened. While a CScope puts a CCommitHold in force on a thread, files committed below the hold's
 * folder wait in it until its own Commit places them together.
 */
#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Shell.h"

namespace pernoly {

namespace {

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can be opened as a
// folder in each case.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LinkText(int folder, const std::string& name) {
    char buffer[PATH_MAX];
    // readlinkat writes no closing zero, so the text is built from the returned length. It goes
    // into log lines, where "?" stands for a link that could not be read.
    const ssize_t n = readlinkat(folder, name.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("?");
}

bool IsLinkAt(int folder, const std::string& name) {
    struct stat st {};
    return !name.empty() && fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISLNK(st.st_mode);
}

void LogReplacedLink(const std::string& path, const std::string& to) {
    SystemLog(LOG_WARNING, "The symbolic link " + path + " (to " + to +
                               ") was replaced by a file of its own; the link was not followed.");
}

// Removes the link name of folder, shown as path; true when it is gone.
bool RemoveLinkAt(int folder, const std::string& name, const std::string& path) {
    // False for anything but a link, which makes Child refuse the step instead of trying again.
    if (!IsLinkAt(folder, name)) return false;
    // Read before the unlink, since the log line still needs the link's text afterwards.
    const std::string to = LinkText(folder, name);
    if (unlinkat(folder, name.c_str(), 0) != 0) {
        // Another thread of the run removed it first.
        if (errno == ENOENT) return true;
        SystemLog(LOG_ERR, "The symbolic link " + path + " (to " + to +
                               ") could not be removed: " + SystemErrorText(errno) + "; it is not followed.");
        return false;
    }
    SystemLog(LOG_WARNING,
              "The symbolic link " + path + " (to " + to + ") was removed; the link was not followed.");
    return true;
}

// Syncing a file does not cover its name in the folder; this makes a finished rename last through
// a crash.
bool SyncFolder(int folder) {
    // The handle may be a path-only descriptor, which cannot be synced itself.
    const int dir = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    const bool ok = fsync(dir) == 0;
    close(dir);
    return ok;
}

constexpr size_t kTemporarySuffix = 8;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// What the hidden names of the new files beside a target start with: never a name the program's
// own files have, and short enough for the folder's name limit.
std::string TemporaryPrefix(std::string base) {
    // 200 bytes, two dots and the 8 random letters make at most 210, below the usual limit of 255.
    if (base.size() > 200) base.resize(200);
    return "." + base + ".";
}

// The target (as its prefix has it) of a hidden new file's name; empty for any other name.
std::string TemporaryTarget(const std::string& name) {
    // The shortest match is 11 characters: a dot, one letter, a dot and the suffix.
    // ".a.txt.AbCd1234" has 15 and gives back the 5 characters "a.txt".
    if (name.size() < 2 + 1 + kTemporarySuffix || name[0] != '.' ||
        name[name.size() - kTemporarySuffix - 1] != '.')
        return {};
    // strchr also finds the closing zero of kLetters, hence the separate test for a zero
    // character.
    for (size_t i = name.size() - kTemporarySuffix; i < name.size(); ++i)
        if (name[i] == '\0' || !std::strchr(kLetters, name[i])) return {};
    return name.substr(1, name.size() - kTemporarySuffix - 2);
}

// The hidden name of a new file beside the target.
std::string TemporaryName(const std::string& base) {
    unsigned char random[kTemporarySuffix] = {};
    // The fallback mixes the process id with a counter. A name that is already taken does no harm
    // either way, because Create opens with O_EXCL and tries another.
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        static std::atomic<unsigned> counter{0};
        const unsigned value = static_cast<unsigned>(getpid()) * 2654435761u + counter++;
        for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(value >> (i * 4));
    }
    std::string name = TemporaryPrefix(base);
    for (unsigned char c : random) name += kLetters[c % (sizeof kLetters - 1)];
    return name;
}

// Removes the new files of the targets (as their prefixes name them) that a run killed before
// its commit left in folder.
void RemoveStaleTemporaries(int folder, const std::set<std::string>& targets) {
    const int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // From here the stream owns fd and closedir closes it; only a failed fdopendir leaves it to be
    // closed by hand.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    // Names are collected first, so that the folder is not changed while readdir walks it.
    std::vector<std::string> stale;
    while (const dirent* entry = readdir(dir))
        if (targets.count(TemporaryTarget(entry->d_name))) stale.emplace_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : stale) {
        struct stat st {};
        // Only a file: a new file is never anything else.
        if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(folder, name.c_str(), 0);
    }
}

bool IsStepName(const std::string& name) {
    // A step is one path component. Refusing ".." and any slash keeps a step from leading out of
    // the folder it starts in.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// A folder opened without following a link: O_DIRECTORY answers a link with ENOTDIR.
int OpenFolderNoFollow(int at, const std::string& name) {
    const int fd = openat(at, name.c_str(), kFolderFlags | O_NOFOLLOW);
    // Turned into ELOOP so that Child can tell a link, which it may remove, from a plain file,
    // which it must leave alone.
    if (fd < 0 && errno == ENOTDIR && IsLinkAt(at, name)) errno = ELOOP;
    return fd;
}

}  // namespace

CFolderHandle::~CFolderHandle() {
    if (m_fd >= 0) close(m_fd);
}

// A failed open yields a handle without a descriptor, not a null pointer. The error is kept
// nonzero, so callers can copy it into errno and be sure it reads as a failure.
std::shared_ptr<CFolderHandle> CFolderHandle::Failed(std::string path, int error) {
    std::shared_ptr<CFolderHandle> folder(new CFolderHandle());
    folder->m_path = std::move(path);
    folder->m_error = error ? error : EIO;
    return folder;
}

bool CFolderHandle::Record() {
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        // O_PATH with O_NOFOLLOW would hand back the link itself.
        m_error = S_ISLNK(st.st_mode) ? ELOOP : errno ? errno : ENOTDIR;
        close(m_fd);
        m_fd = -1;
        return false;
    }
    // Device and inode identify the folder itself, whatever its name later points to; StillNamed
    // compares against them.
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return true;
}

std::shared_ptr<const CFolderHandle> CFolderHandle::Open(const std::string& path) {
    std::shared_ptr<CFolderHandle> folder(new CFolderHandle());
    folder->m_path = path;
    // Links in the path are followed here, and m_checked is not set, unlike in OpenTop and Child.
    folder->m_fd = open(path.empty() ? "." : path.c_str(), kFolderFlags);
    if (folder->m_fd < 0) return Failed(path, errno);
    if (!folder->Record()) return Failed(path, folder->m_error);
    return folder;
}

std::shared_ptr<const CFolderHandle> CFolderHandle::OpenTop(const std::string& path, bool create) {
    std::string top = path;
    // A trailing slash would make open follow a link at the last step.
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    // EEXIST is accepted whatever is there; the open below decides whether it is a folder.
    if (create && mkdir(top.c_str(), 0777) != 0 && errno != EEXIST) return Failed(top, errno);
    std::shared_ptr<CFolderHandle> folder(new CFolderHandle());
    folder->m_path = top;
    // O_NOFOLLOW covers the last step only. Links earlier in the path are still followed.
    folder->m_fd = OpenFolderNoFollow(AT_FDCWD, top);
    if (folder->m_fd < 0) return Failed(top, errno);
    if (!folder->Record()) return Failed(top, folder->m_error);
    folder->m_checked = true;
    return folder;
}

std::shared_ptr<const CFolderHandle> CFolderHandle::Child(const std::string& name, bool create,
                                                          bool replaceLink) const {
    const std::string path = PathOf(name);
    if (m_fd < 0) return Failed(path, m_error);
    if (!IsStepName(name)) return Failed(path, EINVAL);
    if (!InPlace()) return Failed(path, errno);
    // The second attempt comes only after a link was removed. With create the folder is then made
    // in its place; without it the open fails with ENOENT.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (create && mkdirat(m_fd, name.c_str(), 0777) != 0 && errno != EEXIST) return Failed(path, errno);
        std::shared_ptr<CFolderHandle> folder(new CFolderHandle());
        folder->m_path = path;
        folder->m_fd = OpenFolderNoFollow(m_fd, name);
        if (folder->m_fd < 0) folder->m_error = errno;
        if (folder->m_fd >= 0 && folder->Record()) {
            // The child keeps its parent alive, and with it the parent's descriptor, which
            // StillNamed needs to look the name up again.
            folder->m_parent = shared_from_this();
            folder->m_name = name;
            folder->m_checked = true;
            return folder;
        }
        // Made again once: a link planted again at once is refused.
        if (folder->m_error != ELOOP || !replaceLink || attempt > 0 || !RemoveLinkAt(m_fd, name, path))
            return Failed(path, folder->m_error);
    }
    return Failed(path, ELOOP);
}

std::shared_ptr<const CFolderHandle> CFolderHandle::FolderOf(const std::string& path,
                                                             std::string& name) const {
    // A null result has two meanings, told apart by errno: 0 says that the path does not lie below
    // this folder, and callers then take the plain path; any other value is a refusal they must
    // pass on.
    errno = 0;
    // The slash at the end keeps "/a/b" from matching "/a/bc/x".
    const std::string prefix = m_path == "/" ? m_path : m_path + "/";
    if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return nullptr;
    if (m_fd < 0) {
        errno = m_error;
        return nullptr;
    }
    std::shared_ptr<const CFolderHandle> folder = shared_from_this();
    size_t from = prefix.size();
    // Below "/top", the path "/top/x//y/f" opens x, skips the empty step, opens y and leaves "f"
    // as the name. Folders are opened but not created on the way.
    for (size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
        const std::string step = path.substr(from, slash - from);
        if (step.empty()) continue;
        folder = folder->Child(step, false);
        if (folder->Fd() < 0) {
            errno = folder->Error();
            return nullptr;
        }
    }
    name = path.substr(from);
    // A path ending in a slash arrives here with an empty name.
    if (!IsStepName(name)) {
        errno = EISDIR;
        return nullptr;
    }
    return folder;
}

bool CFolderHandle::StillNamed(struct stat& now) const {
    // The question goes up the chain first, so a folder swapped at any level up to the top handle
    // is noticed. The name is then looked up in the parent's descriptor, not by its full path.
    if (m_parent) {
        if (!m_parent->InPlace()) return false;
        if (fstatat(m_parent->m_fd, m_name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return false;
    } else if (lstat(m_path.c_str(), &now) != 0) {
        return false;
    }
    return now.st_dev == m_device && now.st_ino == m_inode;
}

bool CFolderHandle::InPlace() const {
    if (m_fd < 0) {
        errno = m_error;
        return false;
    }
    // A handle from Open makes no promise about its place, so an open one passes.
    if (!m_checked) return true;
    struct stat now {};
    const int error = errno;
    if (StillNamed(now)) {
        // A check that succeeds leaves the caller's errno as it was.
        errno = error;
        return true;
    }
    // A parent out of place has said so already.
    if ((!m_parent || m_parent->InPlace()) && !m_reported.exchange(true)) {
        // Reached at most once per handle, because m_reported is set on the way in; later calls
        // fail without another log line.
        const int at = m_parent ? m_parent->m_fd : AT_FDCWD;
        const std::string& name = m_parent ? m_name : m_path;
        std::string what;
        if (IsLinkAt(at, name))
            what = "it is now a symbolic link to " + LinkText(at, name);
        else if (fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0)
            what = "another file or folder has taken its place";
        else
            what = "it is gone";
        SystemLog(LOG_ERR, "The folder " + m_path + " was replaced while this run wrote into it (" + what +
                               "); nothing more is written there.");
    }
    // Set last, since the lookups and the logging above may have changed errno.
    errno = ESTALE;
    return false;
}

bool CFolderHandle::Remove(const std::string& name) const {
    if (!InPlace()) return false;
    // A name that is already gone counts as removed.
    if (unlinkat(m_fd, name.c_str(), 0) == 0 || errno == ENOENT) return true;
    return false;
}

int CFolderHandle::OpenForReading(const std::string& name) const {
    if (!InPlace()) return -1;
    // A link at the name makes this fail instead of opening what it points to.
    return openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

CSafeFile::~CSafeFile() { Discard(); }

CSafeFile::CSafeFile(CSafeFile&& other) noexcept {
    *this = std::move(other);
}

CSafeFile& CSafeFile::operator=(CSafeFile&& other) noexcept {
    if (this != &other) {
        // An unfinished file of this object is dropped before the other one is taken over.
        Discard();
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_folder = std::move(other.m_folder);
        m_name = std::move(other.m_name);
        // A moved-from string need not be empty. Exchanging it makes sure that the other object's
        // Discard has no hidden name left to unlink.
        m_temp = std::exchange(other.m_temp, std::string());
    }
    return *this;
}

bool CSafeFile::Create(const std::string& path, mode_t mode, bool exactMode, const CFolderHandle* below) {
    Discard();
    std::string name;
    if (below) {
        std::shared_ptr<const CFolderHandle> folder = below->FolderOf(path, name);
        if (folder) return Create(std::move(folder), name, mode, exactMode);
        // Errno 0 means the path lies outside below and is handled as an ordinary path; otherwise
        // the walk was refused, and going on by path would get round that refusal.
        if (errno != 0) return false;
    }
    name = NameOf(path);
    std::shared_ptr<const CFolderHandle> folder = CFolderHandle::Open(FolderOf(path));
    if (folder->Fd() < 0) {
        errno = folder->Error();
        return false;
    }
    return Create(std::move(folder), name, mode, exactMode);
}

bool CSafeFile::Create(std::shared_ptr<const CFolderHandle> folder, const std::string& name, mode_t mode,
                       bool exactMode) {
    Discard();
    // InPlace sets errno itself; a null handle needs it set here.
    if (!folder || !folder->InPlace()) {
        if (!folder) errno = EBADF;
        return false;
    }
    // Checked here as well, because callers can pass a folder and name directly.
    if (!IsStepName(name)) {
        errno = EISDIR;
        return false;
    }
    const int at = folder->Fd();
    struct stat st {};
    if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // A device or a pipe is written as it is: renaming over it would replace the node. The
        // open never waits for a pipe's reader (a pipe nobody reads fails with ENXIO).
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            m_fd = openat(at, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (m_fd < 0) return false;
            // O_NONBLOCK was wanted for the open alone; the writes that follow should wait. m_temp
            // stays empty, which is how the other methods recognise a file written in place.
            fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
            m_path = folder->PathOf(name);
            return true;
        }
    }
    // Only a clash of hidden names leads to another round; any other error ends the call at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = TemporaryName(name);
        const int fd = openat(at, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        // The mode given to openat is cut by the umask: 0660 under umask 022 would become 0640.
        // fchmod sets the bits as asked.
        if (exactMode && fchmod(fd, mode) != 0) {
            const int error = errno;
            close(fd);
            unlinkat(at, temp.c_str(), 0);
            errno = error;
            return false;
        }
        m_fd = fd;
        // The path must be built before folder is moved into the member on the next line.
        m_path = folder->PathOf(name);
        m_folder = std::move(folder);
        m_name = name;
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
    // write may take only part of the text, so the rest is offered again until nothing is left.
    while (!text.empty()) {
        const ssize_t n = write(m_fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so callers get a definite one.
            if (n == 0) errno = EIO;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool CSafeFile::Close(bool sync) {
    // Closing again succeeds while a hidden file waits for its commit, so Commit works on a file
    // that was closed earlier.
    if (m_fd < 0) {
        if (m_temp.empty()) errno = EBADF;
        return !m_temp.empty();
    }
    bool ok = !sync || fsync(m_fd) == 0;
    int error = ok ? 0 : errno;
    // close can report a write error that no earlier call showed. It counts as a failure, but an
    // earlier error from fsync is the one returned.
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
    // Meant for the time between writing and commit, when the content still has its hidden name. A
    // file written in place has none and gives EINVAL.
    if (m_temp.empty()) {
        errno = m_fd < 0 ? EBADF : EINVAL;
        return -1;
    }
    return openat(m_folder->Fd(), m_temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool CSafeFile::Commit(bool sync, bool keepExisting) {
    bool ok = Close(sync);
    int error = ok ? 0 : errno;
    // Written in place, so there is nothing to rename.
    if (ok && m_temp.empty()) return true;
    // A folder swapped out of its place while the file was written takes nothing more.
    if (ok && !m_folder->InPlace()) {
        ok = false;
        error = errno;
    }
    CSafeFile* self[] = {this};
    // True here means the file is waiting in the hold, not that it has its name. keepExisting goes
    // on to the rename, because whether the target exists has to be settled now.
    if (ok && !keepExisting && CCommitHold::Take(self)) return true;
    if (ok) {
        const int at = m_folder->Fd();
        // renameat never follows a link at its target: it replaces the link itself.
        const bool link = IsLinkAt(at, m_name);
        const std::string to = link ? LinkText(at, m_name) : std::string();
        // RENAME_NOREPLACE tests and renames in one step, so a file that appears in between is
        // kept and the call fails with EEXIST. A link does not count as existing and is replaced.
        int rc = keepExisting && !link ? renameat2(at, m_temp.c_str(), at, m_name.c_str(), RENAME_NOREPLACE)
                                       : renameat(at, m_temp.c_str(), at, m_name.c_str());
        if (rc == 0) {
            if (link) LogReplacedLink(m_path, to);
            // The result is not used: the file already has its name and the commit cannot be taken
            // back.
            if (sync) SyncFolder(at);
            // The hidden name no longer exists; forgetting it keeps Discard from unlinking it.
            m_temp.clear();
            m_folder.reset();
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
    // Every file is closed before any takes its place, so a late write error shows while the
    // targets are still untouched.
    for (CSafeFile* file : files)
        if (file->m_fd >= 0 && !file->Close()) {
            error = errno;
            break;
        }
    if (error == 0 && CCommitHold::Take(files)) return true;
    // Together or not at all: none of them goes into a hold on its own below.
    CCommitHold::CScope none(nullptr);
    // A new file changes places with what it replaces (a file, a link, never followed), which
    // then waits under the new file's name until every file is in place, so that it can come back.
    enum Placed : char { kNot, kExchanged, kNew, kOver };
    std::vector<Placed> placed(files.size(), kNot);
    std::vector<std::string> links(files.size());
    // Files dealt with so far. When the third of three fails, a break leaves this at 2 and the
    // undo below visits indexes 1 and 0.
    size_t count = 0;
    for (; error == 0 && count < files.size(); ++count) {
        CSafeFile& file = *files[count];
        if (file.m_temp.empty()) continue;  // written in place
        // A folder swapped out of its place takes none of them.
        if (!file.m_folder->InPlace()) {
            error = errno;
            break;
        }
        const int at = file.m_folder->Fd();
        const char* name = file.m_name.c_str();
        struct stat st {};
        // A folder at the target does not count as present; Commit's rename then reports the
        // error.
        const bool present = fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
        if (present && S_ISLNK(st.st_mode)) links[count] = LinkText(at, file.m_name);
        if (present && renameat2(at, file.m_temp.c_str(), at, name, RENAME_EXCHANGE) == 0) {
            placed[count] = kExchanged;
            continue;
        }
        // Nothing there, or a file system that cannot exchange names. Commit forgets the folder.
        const std::shared_ptr<const CFolderHandle> folder = file.m_folder;
        if (!file.Commit()) {
            error = errno;
            break;
        }
        // Put back because the undo needs the folder's descriptor and skips files that have none.
        file.m_folder = folder;
        placed[count] = present ? kOver : kNew;
    }
    if (error == 0) {
        for (size_t i = 0; i < files.size(); ++i) {
            if (placed[i] != kExchanged) continue;
            // After the exchange m_temp names the old file, so Discard deletes that one. It leaves
            // m_path alone, which the log line still uses.
            files[i]->Discard();  // what it replaced
            if (!links[i].empty()) LogReplacedLink(files[i]->m_path, links[i]);
        }
        for (CSafeFile* file : files) file->m_folder.reset();
        return true;
    }
    // The files already in place give way to what was there before them.
    for (size_t i = count; i-- > 0;) {
        CSafeFile& file = *files[i];
        if (!file.m_folder) continue;
        const int at = file.m_folder->Fd();
        // A second exchange brings the old file back and returns the new one to its hidden name,
        // where the Discard below removes it. A file placed where nothing was is simply unlinked.
        if (placed[i] == kExchanged)
            renameat2(at, file.m_temp.c_str(), at, file.m_name.c_str(), RENAME_EXCHANGE);
        else if (placed[i] == kNew)
            unlinkat(at, file.m_name.c_str(), 0);
    }
    for (CSafeFile* file : files) file->Discard();
    errno = error;
    return false;
}

void CSafeFile::Discard() {
    // Discard runs on failure paths, so it keeps the errno that explains the failure. After a
    // commit it finds neither descriptor nor hidden name and leaves the target alone.
    const int error = errno;
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (!m_temp.empty() && m_folder) unlinkat(m_folder->Fd(), m_temp.c_str(), 0);
    m_temp.clear();
    m_folder.reset();
    errno = error;
}

namespace {

// One per thread: a commit on another thread is not held unless that thread opens a scope of its
// own.
thread_local CCommitHold* t_hold = nullptr;

}  // namespace

// The previous hold is remembered and put back by the destructor, so scopes nest and must end in
// reverse order. A null hold suspends the outer one.
CCommitHold::CScope::CScope(CCommitHold* hold) : m_was(std::exchange(t_hold, hold)) {}

CCommitHold::CScope::~CScope() {
    t_hold = m_was;
}

bool CCommitHold::Holds(const CFolderHandle& folder) const {
    if (!m_folder) return false;
    // Climbs from the folder to its top handle. Handles are compared by pointer, so a second
    // handle opened on the same folder does not belong to the hold.
    for (const CFolderHandle* step = &folder; step; step = step->m_parent.get())
        if (step == m_folder.get()) return true;
    return false;
}

bool CCommitHold::Take(std::span<CSafeFile* const> files) {
    CCommitHold* hold = t_hold;
    if (!hold) return false;
    // All files are checked before the first is moved, so a refusal leaves every one with the
    // caller.
    for (CSafeFile* file : files)
        if (!file->m_temp.empty() && !hold->Holds(*file->m_folder)) return false;
    std::lock_guard<std::mutex> lock(hold->m_lock);
    for (CSafeFile* file : files) {
        if (file->m_temp.empty()) continue;  // written in place
        const std::string path = file->m_path;
        // The move empties the caller's object, so its destructor cannot remove the waiting file.
        // Only the path is given back to it.
        hold->m_files.push_back(std::make_unique<CSafeFile>(std::move(*file)));
        file->m_path = path;
    }
    return true;
}

bool CCommitHold::TakeRemoval(const std::shared_ptr<const CFolderHandle>& folder, const std::string& name) {
    CCommitHold* hold = t_hold;
    // False tells the caller to remove the file itself; true means the removal is noted and
    // happens in Commit.
    if (!hold || !hold->Holds(*folder)) return false;
    std::lock_guard<std::mutex> lock(hold->m_lock);
    hold->m_removals.emplace_back(folder, name);
    return true;
}

bool CCommitHold::Commit() {
    std::vector<std::unique_ptr<CSafeFile>> held;
    std::vector<std::pair<std::shared_ptr<const CFolderHandle>, std::string>> removals;
    {
        // Both lists are taken out under the lock and worked on without it. The hold is empty
        // afterwards, even when the commit fails.
        std::lock_guard<std::mutex> lock(m_lock);
        held.swap(m_files);
        removals.swap(m_removals);
    }
    // The files take their places now, not into this hold or another one.
    CScope none(nullptr);
    std::vector<CSafeFile*> files;
    // Each folder's targets, by the prefix text of their new files.
    std::map<std::shared_ptr<const CFolderHandle>, std::set<std::string>> placed;
    std::set<std::string> targets;  // as paths: a removal may hold another handle of a folder
    for (const std::unique_ptr<CSafeFile>& file : held) {
        // A held file was made in a folder (Take keeps no other).
        files.push_back(file.get());
        // Noted now, because CommitTogether clears the hidden names and lets the folders go.
        placed[file->m_folder].insert(TemporaryTarget(file->m_temp));
        targets.insert(file->m_folder->PathOf(file->m_name));
    }
    // Removals wait for the new files: if those cannot be placed, nothing is removed and the noted
    // removals are dropped.
    if (!CSafeFile::CommitTogether(files)) return false;
    // This run's files are in place; what a killed run left beside them is no one's.
    for (const auto& [folder, prefixes] : placed) RemoveStaleTemporaries(folder->Fd(), prefixes);
    // A name that was also written in this hold keeps its new file.
    for (const auto& [folder, name] : removals)
        if (!targets.contains(folder->PathOf(name))) folder->Remove(name);
    return true;
}

void CCommitHold::Adopt(CCommitHold& other) {
    // Adopting itself would lock the same mutex twice.
    if (&other == this) return;
    // Takes both locks without deadlock, even if two threads adopt each other's holds at once.
    std::scoped_lock lock(m_lock, other.m_lock);
    for (std::unique_ptr<CSafeFile>& file : other.m_files) m_files.push_back(std::move(file));
    other.m_files.clear();
    for (auto& removal : other.m_removals) m_removals.push_back(std::move(removal));
    other.m_removals.clear();
}

void CCommitHold::Discard() {
    // Declared before the lock, so it is destroyed after the unlock: the hidden files are deleted
    // without holding up other threads.
    std::vector<std::unique_ptr<CSafeFile>> held;
    std::lock_guard<std::mutex> lock(m_lock);
    held.swap(m_files);
    m_removals.clear();
}

size_t CCommitHold::Count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // Waiting files only; noted removals are not counted.
    return m_files.size();
}

bool WriteFileSafely(const std::string& path, std::string_view text, mode_t mode, bool exactMode, bool sync) {
    CSafeFile file;
    if (!file.Create(path, mode, exactMode)) return false;
    if (!file.Write(text)) {
        // Discard keeps errno, so the caller still sees why the write failed.
        file.Discard();
        return false;
    }
    return file.Commit(sync);
}

int CopyFileSafely(const std::string& source, const std::string& target, bool keepExisting, bool sync,
                   bool sourceMode, const CFolderHandle* below) {
    CSafeFile out;
    if (const int error = CopyFileBeside(source, target, out, keepExisting, sourceMode, below); error != 0)
        return error;
    // keepExisting is tested twice: CopyFileBeside saves a needless copy, and the rename here
    // settles the matter if a file appeared meanwhile.
    return out.Commit(sync, keepExisting) ? 0 : errno;
}

namespace {

// The regular file source opened for a copy, its status in st; -1 with errno set.
int OpenCopySource(const std::string& source, struct stat& st) {
    // A link as the source is followed, unlike one at the target.
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return -1;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno ? errno : EINVAL;
        close(in);
        errno = error;
        return -1;
    }
    return in;
}

// Copies the rest of in into out and closes in; 0 or the errno of the failure (out then holds
// nothing).
int CopyInto(int in, CSafeFile& out) {
    // Copies in pieces of 65536 bytes, so memory use does not grow with the file.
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
    // A partial copy is dropped, so the caller cannot commit it by mistake.
    if (error != 0) out.Discard();
    return error;
}

}  // namespace

int CopyFileBeside(const std::string& source, const std::string& target, CSafeFile& out, bool keepExisting,
                   bool sourceMode, const CFolderHandle* below) {
    struct stat st {};
    const int in = OpenCopySource(source, st);
    if (in < 0) return errno;
    // Asked before anything is created. A link at the target does not count as existing, as in
    // Commit.
    if (keepExisting) {
        struct stat existing {};
        if (lstat(target.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
            close(in);
            return EEXIST;
        }
    }
    // sourceMode also serves as exactMode: the source's permission bits are set regardless of the
    // umask, while the default 0666 is cut by it.
    if (!out.Create(target, sourceMode ? (st.st_mode & 07777) : 0666, sourceMode, below)) {
        const int error = errno;
        close(in);
        return error;
    }
    return CopyInto(in, out);
}

int CopyFileBeside(const std::string& source, std::shared_ptr<const CFolderHandle> folder,
                   const std::string& name, CSafeFile& out) {
    struct stat st {};
    const int in = OpenCopySource(source, st);
    if (in < 0) return errno;
    if (!out.Create(std::move(folder), name)) {
        // Saved because close may change errno.
        const int error = errno;
        close(in);
        return error;
    }
    return CopyInto(in, out);
}

int OpenNoFollow(const std::string& path, int flags, mode_t mode) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != ELOOP) return fd;
        if (!RemovePlantedLink(path)) {
            errno = ELOOP;
            return -1;
        }
        // Without O_CREAT the removed link leaves nothing to open, so the answer is the same as
        // for a missing file.
        if (!(flags & O_CREAT)) {
            errno = ENOENT;
            return -1;
        }
        // The link is gone: make the file new, so that a link planted again in between fails.
        const int made = open(path.c_str(), flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // EEXIST means that something took the name after the link was removed. The next round
        // opens it or removes it if it is a link, up to three rounds in all.
        if (made >= 0 || errno != EEXIST) return made;
    }
    errno = ELOOP;
    return -1;
}

bool RemoveFile(const std::string& path, const CFolderHandle* below) {
    std::string name;
    if (below) {
        if (std::shared_ptr<const CFolderHandle> folder = below->FolderOf(path, name))
            return folder->Remove(name);
        if (errno != 0) return false;
    }
    // unlink removes a link at the last step itself, not what it points to.
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool RemoveFileAfterCommit(const std::string& path, const CFolderHandle* below) {
    std::string name;
    // One walk of the path: the folder found serves the hold and the removal.
    if (std::shared_ptr<const CFolderHandle> folder = below ? below->FolderOf(path, name) : nullptr)
        return CCommitHold::TakeRemoval(folder, name) || folder->Remove(name);
    // A refused walk ends here. Errno 0 means the path is outside below or no folder was given;
    // such a removal is not held but done at once.
    if (below && errno != 0) return false;
    return RemoveFile(path);
}

bool RemovePlantedLink(const std::string& path) {
    return RemoveLinkAt(AT_FDCWD, path, path);
}

bool IsSymbolicLink(const std::string& path) {
    return IsLinkAt(AT_FDCWD, path);
}

}  // namespace pernoly
