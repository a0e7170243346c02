// The task runner: holds the schedule and the document of the task being run, polls the
// schedule once a second in the desktop program, and runs the tasks one after another. A
// scheduled run ("-scheduled") starts the tasks at once and ends its loop after the last one.
// The desktop's main frame owns one runner and drives its poll from a timer.
#pragma once

#include <functional>
#include <memory>

#include "app/PublishTargets.h"
#include "app/ScanProgress.h"
#include "platform/Notify.h"
#include "scheduler/RunLock.h"
#include "scheduler/ScheduledOption.h"

namespace pernoly {

class CTavrellDoc;
class CScheduledTask;

// A task's scan in the system log: its figures once its crawl has ended.
class CTaskScanLog : public IScanProgress {
public:
    void SetTaskNumber(int number) { m_task = number; }
    void OnScanProgress(const CScanProgress&) override {}
    void OnScanEnded(const CScanFigures& figures) override;

private:
    int m_task = 0;
};

class CScheduleRunner : public CNotifyTarget {
public:
    using DocumentFactory = std::function<std::unique_ptr<CTavrellDoc>()>;
    using TaskOpener = std::function<bool(CTavrellDoc& document, CScheduledTask* task)>;

    CScheduleRunner(bool scheduledRun, CMessageLoop& loop = CMessageLoop::Current());
    ~CScheduleRunner() override;

    // Seams for tests; each has the real behaviour by default.
    void SetDocumentFactory(DocumentFactory factory) { m_factory = std::move(factory); }
    void SetTaskOpener(TaskOpener opener) { m_opener = std::move(opener); }
    void SetDialupCheck(std::function<bool()> providerLoaded, std::function<bool()> connected);
    void SetServiceRunning(std::function<bool()> running) { m_serviceRunning = std::move(running); }
    // WM_CLOSE reached the runner (CloseMainWindow): the scheduled run ends its loop here.
    void SetCloseHandler(std::function<void()> handler) { m_onClose = std::move(handler); }
    // Load: false leaves the schedule as the caller filled it.
    void SetLoadSchedule(bool load) { m_load = load; }

    // Frame creation: load the schedule, clear the start-up run and, without a dial-up
    // provider, the dial-up need; then start the tasks (scheduled run) or wait for the poll.
    void Create();
    // The once-a-second poll of the desktop program.
    void OnTimer();
    void OnRunScheduledTask();
    void OnScheduledTaskDone();
    // Closing the frame: the task flag cleared and the schedule's own changes saved.
    void OnClose();

    intptr_t OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    CScheduledOption& Schedule() { return m_schedule; }
    // Tasks of this run that did not open, did not start, or whose scan or publishing failed.
    int FailedTasks() const { return m_failedTasks; }
    CTavrellDoc* Document() const { return m_document.get(); }
    bool IsScheduledRun() const { return m_scheduledRun; }

private:
    void EndRun();

    bool m_scheduledRun;
    bool m_load = true;
    CScheduledOption m_schedule;
    // Declared first: it outlives the document that reports to it.
    CTaskScanLog m_scanLog;
    std::unique_ptr<CTavrellDoc> m_document;
    CRunPublishes m_runPublishes;  // what the run's tasks published so far
    // The desktop's in-process run holds the machine's run lock from its first task to its end.
    CRunLock m_runLock;
    int m_taskNumber = 0;
    int m_failedTasks = 0;
    DocumentFactory m_factory;
    TaskOpener m_opener;
    std::function<bool()> m_providerLoaded, m_dialupConnected, m_serviceRunning;
    std::function<void()> m_onClose;
};

}  // namespace pernoly
