/*
 * Delivers messages to objects by handle, on the thread that runs their loop. A global table maps
 * each handle to its target and loop; PostNotify and SendNotify queue a closure on that loop, and
 * when the loop is pumped, Deliver looks the handle up again and calls OnMessage. Where both locks
 * are needed, the table mutex is taken before a loop's own mutex. Queued work runs with neither
 * held.
 */
#include "platform/Notify.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <unordered_map>

#include "platform/Sync.h"

namespace pernoly {

namespace {

struct TargetTable {
    std::mutex mutex;
    std::unordered_map<HNOTIFY, CNotifyTarget*> targets;
    std::unordered_map<HNOTIFY, CMessageLoop*> loops;
    // Handles start at 1, so kNoTarget (0) is never given out, and they only count up, so an old
    // handle doesn't come to mean a newer target.
    std::atomic<HNOTIFY> next{1};
};

TargetTable& Table() {
    static TargetTable* table = new TargetTable;  // outlives every static target
    return *table;
}

// Looks the target up again on its own thread, so a target destroyed since the post is skipped.
void Deliver(HNOTIFY handle, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) {
    CNotifyTarget* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        auto it = Table().targets.find(handle);
        if (it != Table().targets.end()) target = it->second;
    }
    // Called without the table mutex, so OnMessage may post, send, or create and destroy targets.
    // The pointer stays valid after the unlock only because targets are destroyed on this same
    // thread.
    intptr_t answer = target ? target->OnMessage(message, wParam, lParam) : 0;
    if (result) *result = answer;
}

}  // namespace

CMessageLoop::CMessageLoop() : m_owner(std::this_thread::get_id()) {}
CMessageLoop::~CMessageLoop() = default;

CMessageLoop& CMessageLoop::Current() {
    // The loop dies with its thread, and targets keep a reference to it, so they must be destroyed
    // before the thread ends.
    thread_local std::unique_ptr<CMessageLoop> loop = std::make_unique<CMessageLoop>();
    return *loop;
}

void CMessageLoop::Post(std::function<void()> work) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(work));
        // The hook is copied under the lock but called after it, on the posting thread, so it may
        // use this loop itself.
        wake = m_wake;
    }
    m_cv.notify_all();
    if (wake) wake();
}

size_t CMessageLoop::Pump(uint32_t waitMilliseconds) {
    size_t ran = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_queue.empty()) {
                // Waiting is only for the first item: once something has run, an empty queue ends
                // the call. The deadline isn't looked at while work is queued, so items that keep
                // posting more keep Pump running. A Quit ends the wait, but work already queued
                // still runs.
                if (ran > 0 || !m_cv.wait_until(lock, deadline, [this] { return !m_queue.empty() || m_quit; }))
                    return ran;
                if (m_queue.empty()) return ran;
            }
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs unlocked, so the work may post to this loop; what it posts is run in the same call.
        work();
        ++ran;
    }
}

bool CMessageLoop::RunUntil(const std::function<bool()>& done, uint32_t timeoutMilliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (!(done && done())) {
        // Nothing clears m_quit, so after one Quit every later call returns true without running
        // work, whether or not the predicate holds.
        if (QuitRequested()) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        // Slices of at most 50 ms, because the predicate may become true without anything being
        // posted. With 120 ms left, an idle loop waits 50 and then asks again.
        Pump(static_cast<uint32_t>(std::min<long long>(left, 50)));
    }
    return true;
}

void CMessageLoop::Quit() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that Pump can't miss it between testing its condition and going
        // to sleep.
        m_quit = true;
    }
    m_cv.notify_all();
}

bool CMessageLoop::QuitRequested() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_quit;
}

void CMessageLoop::SetWakeHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake = std::move(hook);
}

CNotifyTarget::CNotifyTarget(CMessageLoop& loop) : m_handle(Table().next.fetch_add(1)), m_loop(loop) {
    std::lock_guard<std::mutex> lock(Table().mutex);
    // From here on other threads can post to the handle, although the derived constructor hasn't
    // run yet. Creating the target on its loop's thread keeps such messages queued until that
    // thread pumps again.
    Table().targets[m_handle] = this;
    Table().loops[m_handle] = &m_loop;
}

CNotifyTarget::~CNotifyTarget() { Detach(); }

void CNotifyTarget::Detach() {
    std::lock_guard<std::mutex> lock(Table().mutex);
    // Erasing a missing handle does nothing, so a derived destructor may call this before the base
    // one does. Messages still queued are dropped by Deliver, which no longer finds the target.
    Table().targets.erase(m_handle);
    Table().loops.erase(m_handle);
}

// True means queued, not delivered: the target may still go before its loop reaches the message.
// The loop's wake hook runs inside this call with the table mutex held, so a hook must not call
// back into PostNotify, SendNotify or IsNotifyTarget.
bool PostNotify(HNOTIFY target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    CMessageLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        auto it = Table().loops.find(target);
        if (it == Table().loops.end()) return false;
        loop = it->second;
        // Post while the table is locked: the loop cannot go away before its target is removed.
        loop->Post([=] { Deliver(target, message, wParam, lParam, nullptr); });
    }
    return true;
}

intptr_t SendNotify(HNOTIFY target, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    CMessageLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        auto it = Table().loops.find(target);
        if (it == Table().loops.end()) return 0;
        loop = it->second;
    }
    // Waiting for its own loop would block this thread forever, so the message is delivered
    // directly, ahead of any already queued.
    if (loop->Owner() == std::this_thread::get_id()) {
        intptr_t result = 0;
        Deliver(target, message, wParam, lParam, &result);
        return result;
    }
    // Shared with the queued closure, because this call may give up and return while the closure
    // is still waiting to run; references to locals would then dangle.
    auto done = std::make_shared<CEvent>(true, false);
    auto result = std::make_shared<intptr_t>(0);
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        // The lock was released since the first lookup, so the target, and its loop with it, may
        // be gone by now. The wait that follows holds no table lock, but the caller must not hold
        // one that OnMessage needs.
        if (!Table().loops.count(target)) return 0;
        loop->Post([=] {
            Deliver(target, message, wParam, lParam, result.get());
            done->Set();
        });
    }
    // Give up when the target disappears without answering.
    while (!done->Wait(100))
        if (!IsNotifyTarget(target)) return 0;
    return *result;
}

bool IsNotifyTarget(HNOTIFY target) {
    std::lock_guard<std::mutex> lock(Table().mutex);
    return Table().targets.count(target) > 0;
}

}  // namespace pernoly
