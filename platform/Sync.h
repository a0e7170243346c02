// Thread synchronisation: events with timed waits and a start latch.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pernoly {

// Sentinel for an unbounded wait.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// An event in the manual-reset or auto-reset sense: Set wakes waiters; a manual-reset
// event stays signalled until Reset, an auto-reset one releases exactly one waiter.
class CEvent {
public:
    explicit CEvent(bool manualReset = true, bool initiallySet = false)
        : m_manual(manualReset), m_set(initiallySet) {}
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    // True when signalled within the time (milliseconds, kInfinite for no limit).
    bool Wait(uint32_t milliseconds = kInfinite);
    // Snapshot without consuming an auto-reset signal.
    bool IsSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    const bool m_manual;
    bool m_set;
};

// Threads that the platform would create suspended and then resume together wait on one
// latch; Release lets them all go at once.
class CStartLatch {
public:
    void Release();
    void Wait();
    bool Released() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
};

}  // namespace pernoly
