/*
 * Runs a fixed set of threads that take numeric task ids from a shared queue and hand them to
 * worker objects. AddTask stores an id, raises m_pending and releases one permit of m_taskCount;
 * ThreadProc spends a permit, checks the stop event and only then takes an id. The queue has its
 * own lock and the list of workers has another, and no method holds both. Stop sets the event and
 * wakes the threads, but only a WaitForExit that returns true joins them, empties the list and so
 * lets Start work again.
 */
#include "Database/MultiServer.h"

#include <syslog.h>

#include <chrono>
#include <system_error>

#include "platform/MessageBox.h"

namespace pernoly {

bool CServerThread::OnStart(CMultiServer&) {
    return true;
}
void CServerThread::DoTask(uint32_t) {}
void CServerThread::AfterTask(uint32_t) {}
void CServerThread::OnQueueEmpty() {}
void CServerThread::OnEnd() {}

CMultiServer::CMultiServer(std::string threadClass) : m_threadClass(std::move(threadClass)) {}

CMultiServer::~CMultiServer() {
    // The threads must be gone before the blocks are freed, since they read the chain. Ids still
    // queued are dropped here.
    Stop(true);
    FreeBlocks();
}

bool CMultiServer::Start(int count) {
    if (count < 1 || ThreadCount() > 0) return false;
    std::vector<std::unique_ptr<CServerThread>> objects;
    // All objects are made before the first thread runs, so an unknown class name returns without
    // anything to undo.
    for (int i = 0; i < count; ++i) {
        auto object = CServerThreadRegistry::Instance().Create(m_threadClass);
        if (!object) {
            SystemLog(LOG_ERR, "CMultiServer: no server thread class named " + m_threadClass);
            return false;
        }
        objects.push_back(std::move(object));
    }
    // An earlier Stop left the event set, and a new thread would quit at its first permit.
    m_stop.Reset();
    std::lock_guard<std::mutex> lock(m_workersLock);
    for (auto& object : objects) {
        auto worker = std::make_unique<Worker>();
        worker->object = std::move(object);
        // The thread keeps this pointer; it stays valid when m_workers grows, because the vector
        // moves the unique_ptr and not the Worker.
        Worker* raw = worker.get();
        try {
            worker->thread = std::thread([this, raw] { ThreadProc(raw); });
        } catch (const std::system_error&) {
            SystemLog(LOG_ERR, "CMultiServer: a server thread could not be created");
            break;
        }
        m_workers.push_back(std::move(worker));
    }
    if (m_workers.size() == objects.size()) return true;
    // A partial pool is no pool: stop the threads already running.
    m_stop.Set();
    m_taskCount.release(static_cast<std::ptrdiff_t>(m_workers.size()));
    CGuiWaitGuard guard;
    for (auto& w : m_workers) w->thread.join();
    m_workers.clear();
    return false;
}

void CMultiServer::Stop(bool wait) {
    {
        std::lock_guard<std::mutex> lock(m_workersLock);
        if (m_workers.empty()) return;
        m_stop.Set();
        // Wake every thread that waits for a task; each sees the stop event first.
        m_taskCount.release(static_cast<std::ptrdiff_t>(m_workers.size()));
    }
    if (wait) WaitForExit(kInfinite);
}

// On false nothing is joined and the workers stay listed, so Start keeps refusing until a later
// call succeeds. The workers lock is held during the wait, which blocks ThreadCount meanwhile.
bool CMultiServer::WaitForExit(uint32_t milliseconds) {
    CGuiWaitGuard guard;
    std::lock_guard<std::mutex> lock(m_workersLock);
    // One deadline serves all threads: with 1000 ms, if the first takes 700, the second gets the
    // 300 that remain, and once the time is used up the rest are only polled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (auto& w : m_workers) {
        if (milliseconds == kInfinite) {
            w->ended.Wait(kInfinite);
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (!w->ended.Wait(left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0)) return false;
    }
    for (auto& w : m_workers) w->thread.join();
    m_workers.clear();
    // Wake-ups meant for the threads that ended must not count as tasks of the next start.
    while (m_taskCount.try_acquire()) {
    }
    // Puts back one permit per task still queued. If 5 ids are left after the drain, exactly 5
    // permits let the next pool take them.
    if (int queued = m_pending.load(); queued > 0) m_taskCount.release(queued);
    return true;
}

void CMultiServer::AddTask(uint32_t taskId) {
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // The 511th id finds writeIndex at 510 and opens another block.
        if (!m_tail || m_tail->writeIndex == CMultiServerTaskBlock::kCapacity) {
            CMultiServerTaskBlock* block = m_free;
            if (block) {
                // A spent block has both indexes at 510 and a stale link, so it is reset before
                // use.
                m_free = block->next;
                *block = CMultiServerTaskBlock{};
            } else {
                block = new CMultiServerTaskBlock;
            }
            if (m_tail)
                m_tail->next = block;
            else
                m_head = block;
            m_tail = block;
        }
        m_tail->tasks[m_tail->writeIndex++] = taskId;
    }
    // Counted before the permit is released, so finished tasks cannot take m_pending below zero.
    m_pending.fetch_add(1);
    m_taskCount.release();
}

bool CMultiServer::TakeTask(uint32_t& taskId) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (!m_head || m_head->readIndex == m_head->writeIndex) return false;
    taskId = m_head->tasks[m_head->readIndex++];
    // Only a block read to its end leaves the chain. After 3 ids added and 3 taken, both indexes
    // are 3 and the next id goes into slot 3 of the same block.
    if (m_head->readIndex == CMultiServerTaskBlock::kCapacity) {
        CMultiServerTaskBlock* spent = m_head;
        m_head = spent->next;
        if (!m_head) m_tail = nullptr;
        spent->next = m_free;
        m_free = spent;
    }
    return true;
}

void CMultiServer::ThreadProc(Worker* worker) {
    CServerThread& object = *worker->object;
    bool run = false;
    try {
        run = object.OnStart(*this);
    } catch (...) {
        run = false;
    }
    while (run) {
        m_taskCount.acquire();
        // Tested before TakeTask, so a stop leaves the id in the queue; WaitForExit makes up for
        // the permit spent here.
        if (m_stop.IsSet()) break;
        uint32_t taskId = 0;
        if (!TakeTask(taskId)) continue;
        try {
            object.DoTask(taskId);
        } catch (...) {
            // A failed task is dropped; the pool goes on.
        }
        try {
            object.AfterTask(taskId);
        } catch (...) {
        }
        // fetch_sub returns the value before the subtraction, so 1 means that no task is queued or
        // in progress any more. Of three finishing tasks, which see 3, 2 and 1, only the last
        // reports an empty queue.
        if (m_pending.fetch_sub(1) == 1) {
            try {
                object.OnQueueEmpty();
            } catch (...) {
            }
        }
    }
    try {
        object.OnEnd();
    } catch (...) {
    }
    // Must stay last: a waiter takes this as the end of OnEnd and goes on to join and delete the
    // Worker.
    worker->ended.Set();
}

int CMultiServer::ThreadCount() const {
    std::lock_guard<std::mutex> lock(m_workersLock);
    return static_cast<int>(m_workers.size());
}

int CMultiServer::QueueBlockCount() const {
    std::lock_guard<std::mutex> lock(m_queueLock);
    int n = 0;
    for (auto* b = m_head; b; b = b->next) ++n;
    return n;
}

int CMultiServer::FreeBlockCount() const {
    std::lock_guard<std::mutex> lock(m_queueLock);
    int n = 0;
    for (auto* b = m_free; b; b = b->next) ++n;
    return n;
}

void CMultiServer::FreeBlocks() {
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (auto* list : {m_head, m_free}) {
        while (list) {
            auto* next = list->next;
            delete list;
            list = next;
        }
    }
    m_head = m_tail = m_free = nullptr;
}

}  // namespace pernoly
