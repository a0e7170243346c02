/*
 * Runs scheduled tasks as a chain of posted messages instead of a loop. Create() or the timer poll
 * posts WM_RUN_SCHEDULED_TASK; its handler drops the previous task's document and opens the next
 * task in a new one, or posts WM_SCHEDULED_TASK_DONE when none is left. The done handler clears
 * the run's state, then closes the main window or releases the run lock. One document exists at a
 * time, and its failure has to be counted before it is dropped.
 */
#include "app/ScheduleRunner.h"

#include <syslog.h>

#include "app/TavrellDoc.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "scheduler/BotServiceController.h"
#include "scheduler/RasLibrary.h"
#include "scheduler/ScheduledTask.h"

namespace pernoly {

namespace {
constexpr int kServiceRunning = 4;
}  // namespace

void CTaskScanLog::OnScanEnded(const CScanFigures& f) {
    SystemLog(LOG_INFO, "Scheduled task " + IntToString(m_task) + " scanned: found " + IntToString(f.found) +
                            ", checked " + IntToString(f.checked) + ", bad " + IntToString(f.bad) +
                            (f.aborted ? ", aborted" : ""));
}

CScheduleRunner::CScheduleRunner(bool scheduledRun, CMessageLoop& loop)
    : CNotifyTarget(loop), m_scheduledRun(scheduledRun) {
    m_factory = [] { return std::make_unique<CTavrellDoc>(); };
    m_opener = [](CTavrellDoc& document, CScheduledTask* task) { return document.OpenScheduledTask(task); };
    m_providerLoaded = [] { return LoadRasLibrary(); };
    m_dialupConnected = [] { return IsRasConnected(); };
    m_serviceRunning = [] { return CBotServiceController::GetServiceState() == kServiceRunning; };
}

CScheduleRunner::~CScheduleRunner() {
    Detach();
    // m_runPublishes is declared after m_document, so it would be destroyed first; the document
    // was given its address and therefore has to go here, while it still exists.
    m_document.reset();
}

void CScheduleRunner::SetDialupCheck(std::function<bool()> providerLoaded, std::function<bool()> connected) {
    m_providerLoaded = std::move(providerLoaded);
    m_dialupConnected = std::move(connected);
}

void CScheduleRunner::Create() {
    if (m_load) m_schedule.Load();
    m_schedule.SetRunAtStartDone(0);
    // With the need left set and no provider, OnTimer would hold back a due run for a connection.
    if (!m_providerLoaded()) m_schedule.SetDialup(0);
    if (m_scheduledRun) {
        m_schedule.BeginTasks();
        PostNotify(Handle(), WM_RUN_SCHEDULED_TASK, 0, 0);
    }
}

void CScheduleRunner::OnTimer() {
    if (!m_schedule.IsRunEnabled()) return;
    // The service runs the timed schedules while it is set to and running; the start-up run
    // stays the desktop's.
    const int32_t kind = m_schedule.GetRun();
    // With GetRun() at 3 and the service set and running, the poll ends at the next line; at 1 or
    // 6 it goes on to the time check whatever the service does.
    const bool timed = kind >= 2 && kind <= 5;
    if (timed && m_schedule.GetService() && m_serviceRunning()) return;
    if (!m_schedule.IsTimeToRun()) return;
    if (m_schedule.GetDialup() && !m_dialupConnected()) return;
    // A lock this runner already holds is not taken again; OnScheduledTaskDone gives it back at
    // the end of the run.
    if (!m_runLock.Held() && !m_runLock.TryAcquire()) {
        SystemLog(LOG_NOTICE, "A scheduled run is already in progress on this machine; this one is not started.");
        m_schedule.SetTaskRunning(false);
        return;
    }
    PostNotify(Handle(), WM_RUN_SCHEDULED_TASK, 0, 0);
}

void CScheduleRunner::OnRunScheduledTask() {
    // A task that failed to open was counted below and left no document, so it is not counted
    // twice.
    if (m_document && m_document->LastTaskFailed()) ++m_failedTasks;
    // The previous task's document closes its database, never its file.
    m_document.reset();
    if (m_schedule.IsTaskListEmpty()) {
        PlatformMessageBox("There is no scheduled task to run.", "", MB_OK | MB_ICONEXCLAMATION);
        PostNotify(Handle(), WM_SCHEDULED_TASK_DONE, 0, 0);
        return;
    }
    if (!m_schedule.HasMoreTasks()) {
        PostNotify(Handle(), WM_SCHEDULED_TASK_DONE, 0, 0);
        return;
    }
    CScheduledTask* task = m_schedule.GetNextTask();
    ++m_taskNumber;
    m_schedule.SetTaskRunning(true);
    m_document = m_factory();
    m_scanLog.SetTaskNumber(m_taskNumber);
    m_document->SetTaskNumber(m_taskNumber);
    m_document->SetRunPublishes(&m_runPublishes);
    m_document->SetProgressSink(&m_scanLog);
    // One failed open does not end the run: if the second of three tasks fails here, the count
    // goes up by one and the posted message starts the third. The error text is read before the
    // document holding it is dropped.
    if (!m_opener(*m_document, task)) {
        ++m_failedTasks;
        SystemLog(LOG_ERR, "Scheduled task " + IntToString(m_taskNumber) + " failed: " + m_document->GetTaskError());
        m_document.reset();
        PostNotify(Handle(), WM_RUN_SCHEDULED_TASK, 0, 0);
    }
}

void CScheduleRunner::OnScheduledTaskDone() {
    if (m_document && m_document->LastTaskFailed()) ++m_failedTasks;
    m_document.reset();
    m_taskNumber = 0;
    m_runPublishes.Clear();
    // A scheduled run never took m_runLock, as only OnTimer does; RunScheduledTasks holds a lock
    // of its own. m_failedTasks is left standing because the exit code is worked out from it after
    // the loop.
    if (m_scheduledRun) {
        CloseMainWindow("");
        return;
    }
    if (m_schedule.IsTaskRunning()) {
        m_schedule.SetTaskRunning(false);
        if (m_schedule.GetExit()) CloseMainWindow("");
    }
    m_runLock.Release();
}

void CScheduleRunner::OnClose() {
    m_schedule.SetTaskRunning(false);
    // Only what this program changed itself: tasks, targets and passwords stay as stored.
    m_schedule.SaveChanges();
}

void CScheduleRunner::EndRun() {
    if (m_onClose) m_onClose();
}

intptr_t CScheduleRunner::OnMessage(uint32_t message, uintptr_t, intptr_t) {
    switch (message) {
        case WM_RUN_SCHEDULED_TASK:
            OnRunScheduledTask();
            break;
        case WM_SCHEDULED_TASK_DONE:
            OnScheduledTaskDone();
            break;
        case WM_CLOSE:
            EndRun();
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace pernoly
