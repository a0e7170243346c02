// Notify targets: objects that receive posted (message, word, long) triples on the thread that
// owns them, addressed by a handle. Posting to a handle whose target is gone does nothing,
// as posting to a destroyed window does. Each thread that owns targets runs a CMessageLoop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pernoly {

inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_APP = 0x8000;

using HNOTIFY = uint64_t;
inline constexpr HNOTIFY kNoTarget = 0;

// A thread's queue of work. The desktop program wakes its GUI loop through the wake hook;
// scheduled runs and tests pump it themselves.
class CMessageLoop {
public:
    CMessageLoop();
    ~CMessageLoop();
    CMessageLoop(const CMessageLoop&) = delete;
    CMessageLoop& operator=(const CMessageLoop&) = delete;

    // The loop of the calling thread, created on first use.
    static CMessageLoop& Current();

    void Post(std::function<void()> work);
    // Runs queued work until the queue is empty or the time (ms) runs out; answers the number
    // of items run. Waits up to the time for the first item.
    size_t Pump(uint32_t waitMilliseconds = 0);
    // Runs work until Quit is called or the predicate holds; false on time-out.
    bool RunUntil(const std::function<bool()>& done, uint32_t timeoutMilliseconds);
    void Quit();
    bool QuitRequested() const;
    std::thread::id Owner() const { return m_owner; }
    void SetWakeHook(std::function<void()> hook);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_queue;
    std::function<void()> m_wake;
    bool m_quit = false;
    std::thread::id m_owner;
};

// Base of every notify target. Create and destroy it on its owner thread.
class CNotifyTarget {
public:
    explicit CNotifyTarget(CMessageLoop& loop = CMessageLoop::Current());
    virtual ~CNotifyTarget();
    CNotifyTarget(const CNotifyTarget&) = delete;
    CNotifyTarget& operator=(const CNotifyTarget&) = delete;

    HNOTIFY Handle() const { return m_handle; }
    virtual intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

protected:
    // Removes the target from the table early (before a derived destructor runs).
    void Detach();

private:
    HNOTIFY m_handle;
    CMessageLoop& m_loop;
    friend bool PostNotify(HNOTIFY, uint32_t, uintptr_t, intptr_t);
    friend intptr_t SendNotify(HNOTIFY, uint32_t, uintptr_t, intptr_t);
};

// Queues the message to the target's loop; false when the target is gone.
bool PostNotify(HNOTIFY target, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Delivers at once on the owner thread; from another thread posts and waits for the answer.
// 0 when the target is gone.
intptr_t SendNotify(HNOTIFY target, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool IsNotifyTarget(HNOTIFY target);

}  // namespace pernoly
