/*
 * Holds an exclusive flock for as long as m_fd is open; -1 means not held. The kernel ties the
 * lock to one open of the file, so IsHeld, which opens it anew, also sees a lock taken by this
 * process. The lock goes when the descriptor closes, at process exit too, and the file stays
 * behind.
 */
#include "scheduler/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Registry.h"
#include "platform/SafeFile.h"

namespace pernoly {

namespace {

// Group members share the lock file; flock needs no write right, so a read-only open will do.
int OpenLockFile() {
    const std::string path = CRunLock::Path();
    int fd = OpenNoFollow(path, O_RDWR | O_CREAT, 0660);
    if (fd >= 0) {
        // The umask may have cut the group bits at creation.
        fchmod(fd, 0660);
        return fd;
    }
    return OpenNoFollow(path, O_RDONLY);
}

}  // namespace

CRunLock::~CRunLock() {
    Release();
}

std::string CRunLock::Path() {
    return CRegistryStore::HiveFolder(RegistryRoot::LocalMachine) + "/run.lock";
}

bool CRunLock::TryAcquire() {
    if (m_fd >= 0) return true;
    int fd = OpenLockFile();
    if (fd < 0) return false;
    int r;
    while ((r = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        // close may change errno, which callers read for the reason.
        const int why = errno;
        close(fd);
        errno = why;
        return false;
    }
    m_fd = fd;
    return true;
}

void CRunLock::Release() {
    if (m_fd < 0) return;
    flock(m_fd, LOCK_UN);
    close(m_fd);
    m_fd = -1;
}

bool CRunLock::IsHeld() {
    int fd = OpenLockFile();
    if (fd < 0) return false;
    int r;
    while ((r = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    bool held = r != 0 && errno == EWOULDBLOCK;
    if (r == 0) flock(fd, LOCK_UN);
    close(fd);
    return held;
}

}  // namespace pernoly
