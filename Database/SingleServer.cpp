/*
 * Runs one worker thread that takes its work through a single request slot, guarded by m_mutex and
 * signalled through m_cv. Start launches the thread and can wait for DoInit; Request, or
 * PostRequest followed by WaitForDone, fills the slot; the thread runs DoWork and AfterWork and
 * then sets m_done. Stop raises m_stop, after which the thread leaves its loop, runs DoExit and
 * sets m_ended. The thread and callers waiting for start, result or end share the one condition
 * variable, so signals go to all of them.
 */
#include "Database/SingleServer.h"

#include <syslog.h>

#include <chrono>
#include <string>

#include "platform/MessageBox.h"

namespace pernoly {

namespace {

// Each thread has its own copy, so work running on a server thread can ask for its caller without
// a lock.
thread_local std::thread::id t_servingCaller;

// kInfinite is a marker and not a duration, so it takes the untimed wait. The timed wait answers
// the predicate's last value: false means the time ran out with the condition still unmet.
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t ms, Pred pred) {
    if (ms == kInfinite) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(ms), pred);
}

}  // namespace

// Destroying a std::thread that is still joinable ends the program, so a thread left running is
// joined here at the latest.
CSingleServer::~CSingleServer() {
    Stop(true);
}

void CSingleServer::DoWork(uint32_t) {}
bool CSingleServer::DoInit() {
    return true;
}
void CSingleServer::DoExit() {}
void CSingleServer::AfterWork(uint32_t) {}

bool CSingleServer::Start(int /*priority*/, bool waitForStart) {
    if (m_thread.joinable()) {
        Stop(true);
    }
    {
        // Flags left by an earlier run would otherwise end the new thread at once or satisfy a
        // wait too early.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        m_started = false;
        m_ended = false;
        m_request = false;
        m_done = false;
        m_running = false;
    }
    try {
        m_thread = std::thread([this] { ServerThread(); });
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // No thread will ever set this flag now, and WaitForDone relies on it to return.
        m_ended = true;
        return false;
    }
    if (!waitForStart) return false;
    CGuiWaitGuard guard;
    bool running;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // m_started is set whether DoInit succeeded or not, so this wait ends either way;
        // m_running tells the two apart.
        m_cv.wait(lock, [this] { return m_started; });
        running = m_running;
    }
    // A server whose start failed has already left its loop: let it finish its exit work
    // before the caller hears of the failure.
    if (!running && m_thread.joinable()) m_thread.join();
    return running;
}

void CSingleServer::Stop(bool wait) {
    if (OnServerThread()) {
        // The caller of the request in progress holds the lock: stopping here would deadlock.
        SystemLog(LOG_ERR, "CSingleServer::Stop called on the server's own thread");
        return;
    }
    {
        // Taking the request lock lets a caller who holds it finish its request and read the
        // results first. It is released before the wait for the thread's end.
        std::lock_guard<std::recursive_mutex> request(m_requestLock);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_cv.notify_all();
    }
    if (wait) WaitForExit(kInfinite);
}

// True at once when there is no thread to join, so a second call does no harm. After a timeout the
// thread stays joinable and the wait can be repeated.
bool CSingleServer::WaitForExit(uint32_t milliseconds) {
    if (!m_thread.joinable()) return true;
    CGuiWaitGuard guard;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!WaitFor(m_cv, lock, milliseconds, [this] { return m_ended; })) return false;
    }
    m_thread.join();
    return true;
}

bool CSingleServer::WaitForStart(uint32_t milliseconds) {
    CGuiWaitGuard guard;
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitFor(m_cv, lock, milliseconds, [this] { return m_started; });
}

// There is one slot and no queue: posting 1 and then 2 before the thread wakes runs DoWork once,
// with 2.
void CSingleServer::PostRequest(uint32_t argument) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_argument = argument;
    m_caller = std::this_thread::get_id();
    m_done = false;
    m_request = true;
    m_cv.notify_all();
}

bool CSingleServer::WaitForDone(uint32_t milliseconds) {
    CGuiWaitGuard guard;
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_ended is in the condition so that a thread that exits without serving the request releases
    // the waiter. A true result means only that the work finished; m_failed is not looked at.
    if (!WaitFor(m_cv, lock, milliseconds, [this] { return m_done || m_ended; })) return false;
    if (!m_done) return false;
    m_done = false;
    return true;
}

bool CSingleServer::Request(uint32_t argument) {
    // The server may ask for a box while this thread waits for it.
    CGuiWaitGuard guard;
    std::unique_lock<std::mutex> lock(m_mutex);
    // A request with no thread to serve it would wait for ever.
    if (!m_running || m_stop) return false;
    m_argument = argument;
    m_caller = std::this_thread::get_id();
    m_done = false;
    m_request = true;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_done || m_ended; });
    if (!m_done) return false;
    m_done = false;
    return !m_failed;
}

std::thread::id CSingleServer::ServingCaller() {
    return t_servingCaller;
}

void CSingleServer::SetServingCaller(std::thread::id caller) {
    t_servingCaller = caller;
}

bool CSingleServer::IsRunning() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running && !m_stop;
}

// m_threadId keeps its value after the join, so joinable() is tested too: the system may give the
// same id to a later thread.
bool CSingleServer::OnServerThread() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thread.joinable() && m_threadId == std::this_thread::get_id();
}

void CSingleServer::ServerThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threadId = std::this_thread::get_id();
    }
    bool ok = false;
    try {
        ok = DoInit();
    } catch (...) {
        ok = false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = ok;
        m_started = true;
        m_cv.notify_all();
    }
    while (ok) {
        uint32_t argument;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return m_request || m_stop; });
            // The wait also ends for a request, so an empty slot here means that only m_stop is
            // set.
            if (!m_request) break;  // a pending request is served before the stop
            m_request = false;
            argument = m_argument;
            m_failed = false;
            t_servingCaller = m_caller;
        }
        bool failed = false;
        try {
            DoWork(argument);
        } catch (...) {
            failed = true;
        }
        // This runs before m_done is set, so the caller in Request is still waiting. An exception
        // here does not fail the request.
        try {
            AfterWork(argument);
        } catch (...) {
        }
        t_servingCaller = std::thread::id();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set only on a throw; assigning the local value would wipe out a mark that DoWork made
        // through SetRequestFailed.
        if (failed) m_failed = true;
        m_done = true;
        m_cv.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared before the exit work, so that Request refuses new work while DoExit runs.
        m_running = false;
    }
    try {
        DoExit();
    } catch (...) {
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_cv.notify_all();
}

}  // namespace pernoly
