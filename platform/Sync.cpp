/*
 * Implements two blocking flags, each a bool under its own mutex with a condition variable for
 * sleepers. Set and Release change the flag under the lock and notify after it; waiters test the
 * flag under that lock, so a signal given before the wait still counts.
 */
#include "platform/Sync.h"

namespace pernoly {

void CEvent::Set() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    if (m_manual)
        m_cv.notify_all();
    else
        m_cv.notify_one();
}

void CEvent::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_set = false;
}

bool CEvent::Wait(uint32_t milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return m_set; };
    if (milliseconds == 0) {
        // A poll reads the flag; no timed wait.
        if (!m_set) return false;
    } else if (milliseconds == kInfinite) {
        m_cv.wait(lock, ready);
    } else if (!m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
        return false;
    }
    // Cleared under the same lock that saw it set, so one Set lets a single auto-reset waiter
    // through; two Sets with no wait between them count as one.
    if (!m_manual) m_set = false;
    return true;
}

bool CEvent::IsSet() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_set;
}

void CStartLatch::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
    }
    m_cv.notify_all();
}

void CStartLatch::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_released; });
}

bool CStartLatch::Released() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_released;
}

}  // namespace pernoly
