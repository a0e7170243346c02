// A thread that serves synchronous requests, one at a time. A caller takes the request lock,
// fills the derived server's input fields, calls Request, reads the results and unlocks.
// Rules: never call Stop or take the request lock on the server's own thread (the caller holds
// the lock while it waits for the work); a server's DoWork may take the lock of another server
// only in the one order the database uses (info updater, then id server).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/Sync.h"

namespace pernoly {

class CSingleServer {
public:
    CSingleServer() = default;
    // Derived servers stop the thread in their own destructor, before their members go.
    virtual ~CSingleServer();
    CSingleServer(const CSingleServer&) = delete;
    CSingleServer& operator=(const CSingleServer&) = delete;

    // With wait: true once DoInit has succeeded on the new thread; false when it failed or
    // threw (the thread has then ended). Without wait: false at once, which is no failure.
    bool Start(int priority = 0, bool waitForStart = true);
    void Stop(bool wait = true);
    bool WaitForExit(uint32_t milliseconds);
    bool WaitForStart(uint32_t milliseconds);
    void Lock() { m_requestLock.lock(); }
    void Unlock() { m_requestLock.unlock(); }
    // BasicLockable, so a caller can hold the request lock with std::lock_guard.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    void PostRequest(uint32_t argument);
    bool WaitForDone(uint32_t milliseconds);
    // False at once when no server thread runs; false when the work threw or reported failure.
    bool Request(uint32_t argument);
    bool IsRunning() const;
    bool OnServerThread() const;
    // On a server thread while it serves a request: the thread of the caller waiting for it;
    // elsewhere an empty id.
    static std::thread::id ServingCaller();

protected:
    virtual void DoWork(uint32_t argument);
    virtual bool DoInit();
    virtual void DoExit();
    virtual void AfterWork(uint32_t argument);
    // Marks the request being served as failed.
    void SetRequestFailed() { m_failed = true; }
    // A server that writes for callers who no longer wait names the thread that waits for its
    // work now (or none), as ServingCaller answers it.
    static void SetServingCaller(std::thread::id caller);

private:
    void ServerThread();

    std::recursive_mutex m_requestLock;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_request = false;
    bool m_done = false;
    bool m_stop = false;
    bool m_started = false;
    bool m_ended = true;
    bool m_running = false;
    std::atomic<bool> m_failed{false};
    uint32_t m_argument = 0;
    std::thread::id m_caller;
    std::thread m_thread;
    std::thread::id m_threadId;
};

}  // namespace pernoly
