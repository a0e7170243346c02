// Folds an SQLite document's write-ahead log back into the file on a connection of its own,
// beside the info updater's writes: the updater's commits then only append to the log, and the
// fsyncs and page copies of a checkpoint no longer stand in its way. Checkpoints are PASSIVE
// (they never wait for a reader or a writer); when the log still outgrows its bound, the writer
// holds back before its next transaction until the log is folded in whole, so that the next
// transaction starts the log again from its beginning. No checkpoint runs while a transaction
// may be starting the log again: after a checkpoint that folded it in whole, the next waits for
// a commit told of after it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace pernoly {

class CQDBBaseServices;

class CQDBCheckpointer {
public:
    // Log frames past which the writer holds back (64 MB of 4 KB pages).
    static constexpr int32_t kLogBound = 16384;

    explicit CQDBCheckpointer(CQDBBaseServices* services, int32_t logBound = kLogBound);
    ~CQDBCheckpointer();
    CQDBCheckpointer(const CQDBCheckpointer&) = delete;
    CQDBCheckpointer& operator=(const CQDBCheckpointer&) = delete;

    // Opens the thread's own connection; false (no thread) when it cannot.
    bool Start();
    // A last checkpoint once the writer has stopped, then the thread ends.
    void Stop();
    // The writer committed: the log has grown. Returns the number of the checkpoint that is the
    // first to see the commit: Checkpoints() reaches it once that one has ended. (A commit told
    // of while a checkpoint runs that then folds the log in whole waits for the next commit.)
    uint64_t Committed();
    // The writer, before a transaction: returns at once unless the log is past its bound, then
    // once it is folded in whole (or after a wait that a reader keeping old pages may cause).
    void WaitWhileLong();

    // Checkpoints run and the largest log seen, in frames.
    uint64_t Checkpoints() const;
    int32_t LargestLog() const;

private:
    void Run();

    CQDBBaseServices* m_services;
    const int32_t m_logBound;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_started = false, m_running = false, m_stop = false;
    bool m_long = false;  // the last checkpoint found the log past its bound
    int m_writersWaiting = 0;
    uint64_t m_commits = 0;
    uint64_t m_begun = 0;       // checkpoints begun, numbered from 1
    uint64_t m_wholeBegun = 0;  // the number of the last one that folded in every frame
    uint64_t m_checkpoints = 0;
    int32_t m_largestLog = 0;
};

}  // namespace pernoly
