// A pool of server threads fed from a queue of task ids. Each thread gets its own worker
// object, created by class name from the CServerThread registry, so a worker may own
// thread-bound resources. Tasks are counted by a semaphore and an interlocked counter; the queue
// itself is a chain of fixed blocks guarded by one lock, and spent blocks are kept for reuse.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "platform/ClassRegistry.h"
#include "platform/Sync.h"

namespace pernoly {

class CMultiServer;

// The work of one pool thread. Every operation runs on that thread.
class CServerThread {
public:
    virtual ~CServerThread() = default;
    // Before the first task; false ends this thread at once (OnEnd still runs).
    virtual bool OnStart(CMultiServer& server);
    virtual void DoTask(uint32_t taskId);
    // After DoTask, also when it threw.
    virtual void AfterTask(uint32_t taskId);
    // When this thread has taken the last queued task and finished it.
    virtual void OnQueueEmpty();
    virtual void OnEnd();
};

using CServerThreadRegistry = CClassRegistry<CServerThread>;

// A block of queued task ids: written at the write index, read at the read index.
struct CMultiServerTaskBlock {
    static constexpr int kCapacity = 510;
    uint32_t tasks[kCapacity];
    int readIndex = 0;
    int writeIndex = 0;
    CMultiServerTaskBlock* next = nullptr;
};

class CMultiServer {
public:
    // threadClass: the registered name of the worker class.
    explicit CMultiServer(std::string threadClass);
    ~CMultiServer();
    CMultiServer(const CMultiServer&) = delete;
    CMultiServer& operator=(const CMultiServer&) = delete;

    // Starts count threads, each with a new worker object. False when the class is unknown,
    // count is below 1 or the pool is already running; threads already made then stop again.
    bool Start(int count);
    // Signals the stop event; with wait, waits for every thread. Tasks still queued stay queued.
    void Stop(bool wait = true);
    // True when every thread has ended within the time.
    bool WaitForExit(uint32_t milliseconds);
    void AddTask(uint32_t taskId);
    // Tasks queued or in progress.
    int PendingTasks() const { return m_pending.load(); }
    int ThreadCount() const;
    // Blocks in the queue chain and in the free list (for the tests of the block reuse).
    int QueueBlockCount() const;
    int FreeBlockCount() const;

private:
    struct Worker {
        std::unique_ptr<CServerThread> object;
        std::thread thread;
        CEvent ended{true, false};
    };
    bool TakeTask(uint32_t& taskId);
    void ThreadProc(Worker* worker);
    void FreeBlocks();

    std::string m_threadClass;
    mutable std::mutex m_queueLock;
    CMultiServerTaskBlock* m_head = nullptr;
    CMultiServerTaskBlock* m_tail = nullptr;
    CMultiServerTaskBlock* m_free = nullptr;
    std::counting_semaphore<> m_taskCount{0};
    std::atomic<int> m_pending{0};
    CEvent m_stop{true, false};
    mutable std::mutex m_workersLock;
    std::vector<std::unique_ptr<Worker>> m_workers;
};

}  // namespace pernoly
