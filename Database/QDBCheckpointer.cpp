#include "Database/QDBCheckpointer.h"

#include <syslog.h>

#include <algorithm>
#include <chrono>

#include "Database/QDBConnectoid.h"
#include "platform/MessageBox.h"

namespace pernoly {

namespace {
// A checkpoint copies every page written since the last one; a short pause between two lets a
// page written again and again be copied once for several commits.
constexpr auto kPause = std::chrono::milliseconds(50);
// How long the writer holds back for a log that a reader keeps from being folded in.
constexpr auto kLongWait = std::chrono::seconds(5);
}  // namespace

CQDBCheckpointer::CQDBCheckpointer(CQDBBaseServices* services, int32_t logBound)
    : m_services(services), m_logBound(logBound) {}

CQDBCheckpointer::~CQDBCheckpointer() {
    Stop();
}

bool CQDBCheckpointer::Start() {
    if (m_thread.joinable()) return true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_started = m_running = m_stop = m_long = false;
        m_commits = 0;
    }
    m_thread = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_started; });
    if (m_running) return true;
    lock.unlock();
    m_thread.join();
    return false;
}

void CQDBCheckpointer::Stop() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

uint64_t CQDBCheckpointer::Committed() {
    uint64_t next;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_commits;
        next = m_begun + 1;
    }
    m_changed.notify_all();
    return next;
}

void CQDBCheckpointer::WaitWhileLong() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_long || !m_running) return;
    // Only a checkpoint begun now, with this writer idle, folds in every frame; the next
    // transaction then starts the log again from its beginning.
    const uint64_t from = m_begun;
    ++m_writersWaiting;
    m_changed.notify_all();
    m_changed.wait_for(lock, kLongWait, [&] { return m_wholeBegun > from || !m_running; });
    --m_writersWaiting;
    m_long = false;
}

uint64_t CQDBCheckpointer::Checkpoints() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_checkpoints;
}

int32_t CQDBCheckpointer::LargestLog() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_largestLog;
}

void CQDBCheckpointer::Run() {
    CQDBConnectoid connection(m_services);
    connection.Init();
    bool attached = connection.Attach();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_started = true;
        m_running = attached;
    }
    m_changed.notify_all();
    if (!attached) return;
    // This connection folds the log in on its own schedule, never inside a commit.
    connection.ExecuteQuiet("PRAGMA wal_autocheckpoint=0");
    uint64_t seen = 0;
    // The last checkpoint folded every frame in: the next transaction starts the log again.
    // SQLite before 3.51.3 can then lose frames of later transactions when a checkpoint runs
    // while that transaction starts the log (the WAL-reset race), so after such a checkpoint
    // the next one waits for a commit that came after it, and a waiting writer brings none.
    bool whole = false;
    bool last = false;
    while (!last) {
        uint64_t number;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock,
                           [&] { return m_stop || m_commits != seen || (m_writersWaiting > 0 && !whole); });
            last = m_stop;
            seen = m_commits;
            number = ++m_begun;
        }
        int32_t busy = 0, log = -1, copied = -1;
        // A document another program cut or overwrote meanwhile takes no more pages of this run.
        if (!m_services->DocumentFileChanged()) {
            SQLRETURN rc = SQL_SUCCESS;
            auto set = connection.SelectQuiet(rc, "PRAGMA wal_checkpoint(PASSIVE)");
            if (CQDBConnectoid::IsSuccess(rc) && set && !set->IsEOF()) {
                set->GetInt(1, busy);
                set->GetInt(2, log);
                set->GetInt(3, copied);
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_checkpoints;
            m_largestLog = std::max(m_largestLog, log);
            whole = log >= 0 && copied == log;
            if (whole) {
                m_wholeBegun = number;
                // Commits told of while it ran came before the log starts again.
                seen = m_commits;
            }
            // A log that cannot be read holds nobody back, nor one folded in whole.
            m_long = log > m_logBound && !whole;
        }
        m_changed.notify_all();
        if (last) break;
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait_for(lock, kPause, [this] { return m_stop || m_writersWaiting > 0; });
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = false;
        m_long = false;
    }
    m_changed.notify_all();
    connection.Detach();
}

}  // namespace pernoly
