// One scheduled run at a time on the machine: a lock file in the machine root, held by the
// scheduled child for its whole run and by the desktop's in-process run.
#pragma once

#include <string>

namespace pernoly {

class CRunLock {
public:
    CRunLock() = default;
    ~CRunLock();
    CRunLock(const CRunLock&) = delete;
    CRunLock& operator=(const CRunLock&) = delete;

    // Takes the lock without waiting; false when another holder has it (errno EWOULDBLOCK) or
    // the file cannot be opened (errno says why).
    bool TryAcquire();
    void Release();
    bool Held() const { return m_fd >= 0; }

    // True while any holder (another process, or another lock object) has it.
    static bool IsHeld();
    static std::string Path();

private:
    int m_fd = -1;
};

}  // namespace pernoly
