/*
 * Drives a pool of worker threads over a shared task queue and checks what was served across
 * start, stop and restart. Workers are made by class name through a registry, with no arguments,
 * so the fixture publishes its journal in a global that their hooks write to. The release event is
 * a gate inside DoTask: a test closes it, queues tasks, looks at the held pool and opens it again.
 * The tests read the task set without its lock, which holds because they do so after the workers
 * have ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "Database/MultiServer.h"

namespace pernoly {
namespace {

// What every worker of the pool did, shared by all of them.
struct Journal {
    std::mutex lock;
    // A multiset, so that a task served twice would show as a second entry; lock guards this and
    // threads.
    std::multiset<uint32_t> done;
    std::set<std::thread::id> threads;
    std::atomic<int> starts{0}, ends{0}, afterTasks{0}, emptied{0};
    // Stays open once set, so every later task passes; a test that wants workers held must reset
    // it before queuing.
    CEvent release{true, true};
    CEvent queueEmpty{true, false};
    CEvent entered{true, false};
};
Journal* g_journal = nullptr;

class RecordingThread : public CServerThread {
public:
    bool OnStart(CMultiServer&) override {
        ++g_journal->starts;
        return true;
    }
    void DoTask(uint32_t taskId) override {
        g_journal->entered.Set();
        g_journal->release.Wait();
        // Thrown before the id is recorded: 13 is absent from done, yet AfterTask still counts it.
        if (taskId == 13) throw std::runtime_error("task failed");
        std::lock_guard<std::mutex> lock(g_journal->lock);
        g_journal->done.insert(taskId);
        g_journal->threads.insert(std::this_thread::get_id());
    }
    void AfterTask(uint32_t) override { ++g_journal->afterTasks; }
    void OnQueueEmpty() override {
        ++g_journal->emptied;
        g_journal->queueEmpty.Set();
    }
    void OnEnd() override { ++g_journal->ends; }
};

class RefusingThread : public CServerThread {
public:
    bool OnStart(CMultiServer&) override { return false; }
    // Runs even for a thread whose OnStart returned false, so three refused threads give three
    // ends.
    void OnEnd() override { ++g_journal->ends; }
};

class MultiServerConcurrencyTest : public testing::Test {
protected:
    void SetUp() override {
        g_journal = &journal;
        CServerThreadRegistry::Instance().Register("RecordingThread",
                                                   &CServerThreadRegistry::Make<RecordingThread>);
        CServerThreadRegistry::Instance().Register("RefusingThread",
                                                   &CServerThreadRegistry::Make<RefusingThread>);
    }
    void TearDown() override { g_journal = nullptr; }
    Journal journal;
};

TEST_F(MultiServerConcurrencyTest, EveryTaskIsServedOnceAcrossBlocksAndThreads) {
    CMultiServer server("RecordingThread");
    ASSERT_TRUE(server.Start(4));
    EXPECT_EQ(server.ThreadCount(), 4);
    // More than two blocks of tasks, a failing one among them, queued while the workers wait.
    journal.release.Reset();
    // The held workers take at most four tasks, which leaves at least two full blocks and three
    // tasks queued.
    const uint32_t count = 2 * CMultiServerTaskBlock::kCapacity + 7;
    for (uint32_t id = 1; id <= count; ++id) server.AddTask(id);
    EXPECT_GE(server.QueueBlockCount(), 2);
    journal.release.Set();
    ASSERT_TRUE(journal.queueEmpty.Wait(60000));
    server.Stop(true);
    EXPECT_EQ(server.ThreadCount(), 0);
    EXPECT_EQ(journal.done.size(), count - 1);  // all but the one that threw
    EXPECT_EQ(journal.done.count(13), 0u);
    EXPECT_EQ(*journal.done.rbegin(), count);
    EXPECT_EQ(journal.afterTasks.load(), static_cast<int>(count));
    EXPECT_EQ(server.PendingTasks(), 0);
    EXPECT_EQ(journal.starts.load(), 4);
    EXPECT_EQ(journal.ends.load(), 4);
    // Spent blocks went to the free list.
    EXPECT_GE(server.FreeBlockCount(), 2);
}

TEST_F(MultiServerConcurrencyTest, StopLeavesQueuedTasksForTheNextStart) {
    CMultiServer server("RecordingThread");
    ASSERT_TRUE(server.Start(1));
    EXPECT_FALSE(server.Start(1));  // already running
    journal.release.Reset();
    server.AddTask(1);
    server.AddTask(2);
    // Without this wait the stop could come before the worker has taken task 1, and nothing would
    // be held.
    ASSERT_TRUE(journal.entered.Wait(60000));
    server.Stop(false);
    EXPECT_FALSE(server.WaitForExit(0));  // the first task is held
    journal.release.Set();
    EXPECT_TRUE(server.WaitForExit(60000));
    EXPECT_EQ(journal.done, (std::multiset<uint32_t>{1}));
    ASSERT_TRUE(server.Start(2));
    ASSERT_TRUE(journal.queueEmpty.Wait(60000));
    server.Stop(true);
    EXPECT_EQ(journal.done, (std::multiset<uint32_t>{1, 2}));
}

TEST_F(MultiServerConcurrencyTest, UnknownClassAndRefusedStartRunNothing) {
    CMultiServer unknown("NoSuchThread");
    EXPECT_FALSE(unknown.Start(2));
    EXPECT_EQ(unknown.ThreadCount(), 0);
    EXPECT_FALSE(CMultiServer("RecordingThread").Start(0));

    CMultiServer refusing("RefusingThread");
    ASSERT_TRUE(refusing.Start(3));
    EXPECT_TRUE(refusing.WaitForExit(60000));  // each thread ended after its refused start
    EXPECT_EQ(journal.ends.load(), 3);
    // With its threads gone nobody takes the task, so it stays pending.
    refusing.AddTask(5);
    EXPECT_EQ(refusing.PendingTasks(), 1);
}

}  // namespace
}  // namespace pernoly
