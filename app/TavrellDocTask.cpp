// The site document running one scheduled task, and its FTP upload.
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "Database/QDB.h"
#include "app/PublishTargets.h"
#include "app/TavrellDoc.h"
#include "app/WaitMsgDlg.h"
#include "backend/TaskManager.h"
#include "platform/InternetSession.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/WaitCursor.h"
#include "scheduler/ScheduledTask.h"

namespace pernoly {

namespace {

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

bool CTavrellDoc::OpenScheduledTask(CScheduledTask* task) {
    m_scheduled = 1;
    m_task = task;
    m_taskError.clear();
    m_failedPublishes = 0;
    if (!task) {
        m_taskError = "no task";
        return false;
    }
    // The task's Type decides the kind of database, not the program's ODBC mode.
    const std::string file = Text(task->GetFile());
    const CScanTarget target = task->GetType() == 0 ? CScanTarget::Document(file) : CScanTarget::DataSource(file);
    return Scan(RescanRequest(target), m_progressSink);
}

bool CTavrellDoc::OpenTarget(const CScanTarget& target, const std::string& runDataFolder) {
    m_taskError.clear();
    m_target = target;
    if (!target.IsDataSource()) {
        const std::string& file = target.path;
        int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            m_taskError = "cannot open " + file + ": " + SystemErrorText(errno);
            return false;
        }
        close(fd);
        m_dbPath = file;
        m_pathName = file;
        m_siteName = StripExtension(GetPathTitle(m_dbPath));
        if (!m_db) m_db = std::make_unique<CQDB>();
        if (!OpenDatabaseFile(m_dbPath, false)) {
            m_taskError = "the database " + file + " could not be opened";
            return false;
        }
    } else {
        if (!m_db) m_db = std::make_unique<CQODBC>();
        // The connect string may hold a password: it is never part of a message.
        // Opened as a document: the rescan below replaces the previous scan, and keeps it when
        // the rescan fails, where opening for a new scan would erase it first.
        if (!ConnectDatabase(target.connect, false)) {
            m_taskError = "the ODBC data source could not be opened";
            return false;
        }
    }
    m_firstStartUrl = GetFirstStartUrl();
    m_siteBaseUrl.clear();
    LoadDataFolder(runDataFolder);
    LoadOptionsFromDatabase();
    CopyHeldOptionsToRegistry();
    return true;
}

void CTavrellDoc::FinishScheduledTask() {
    GenerateScheduledOutputs();
    if (m_task && m_task->GetType() == 0) {
        SaveDatabaseAs(Text(m_task->GetFile()), false);
    } else if (m_db) {
        // A connect string names no file: the records are stored and the source let go. A
        // failed task leaves the source as it found it.
        if (!m_lastScanFailed) SaveOptionsToDatabase();
        CopyHeldOptionsToRegistry();
        m_db->Close();
        m_saved = true;
        m_modified = false;
    }
    PostNotify(GetMainWindow(), WM_RUN_SCHEDULED_TASK, 0, 0);
    m_scheduled = 0;
    ServiceLog("Search Finished", true);
}

std::string CTavrellDoc::TaskName() const {
    std::string name = "Scheduled task";
    if (m_taskNumber > 0) name += " " + IntToString(m_taskNumber);
    if (m_task)
        name +=
            " (" + (m_task->GetType() == 0 ? Text(m_task->GetFile()) : std::string("its data source")) + ")";
    return name;
}

void CTavrellDoc::ReportUnpublished(const std::string& output, const std::string& target,
                                    const std::string& reason) {
    ++m_failedPublishes;
    const std::string text = TaskName() + ": the " + output + " was not published" +
                             (target.empty() ? std::string() : " to " + target) + ": " + reason;
    // Someone at the desktop sees the box the view's publishing shows; unattended, the log
    // and the run's exit status carry it.
    if (NobodyToAnswer())
        SystemLog(LOG_ERR, text);
    else
        PlatformMessageBox(text, "", MB_OK | MB_ICONSTOP);
}

void CTavrellDoc::GenerateScheduledOutputs() {
    if (!m_task) return;
    if (m_lastScanFailed) {
        SystemLog(LOG_ERR, TaskName() + ": the scan of " + m_siteName +
                               " failed; no output of the task was published.");
        return;
    }
    // Each output that could not be written said why; the task's failure names the task.
    if (m_failedOutputs > 0)
        SystemLog(LOG_ERR, TaskName() + ": " + IntToString(m_failedOutputs) + " output(s) of " + m_siteName +
                               " could not be written in " + m_dataFolder + ".");
    CScheduledTask& task = *m_task;
    for (const COutputKindInfo* info : TaskPublishedKinds()) {
        if ((task.*info->taskSwitch)() == 0) continue;
        const COutputKindInfo& row = *info;
        const CPublishOption& target = (task.*info->taskTarget)();
        const std::string what = row.name;
        const std::string local = Text(target.GetString(CPublishOption::kLocalFile));
        const std::string where = target.GetType() != 0 ? FtpPublishTargetText(target) : local;
        if (!target.HasTarget()) {
            // Saved by a version whose scheduler took a ticked output without a target.
            ReportUnpublished(what, std::string(), "no target is set for it in the scheduler");
            continue;
        }
        try {
            std::unique_ptr<CAppletFiles> generator = CreateGenerator(row.kind);
            if (!generator) {
                ReportUnpublished(what, where, "this build has no " + what);
                continue;
            }
            // The channel names its own URL; the other task outputs do not read it.
            generator->SetBaseUrl(GetSiteBaseUrl());
            // Either target gets what this run produced: an upload map may take the files
            // generated at the end of the scan as they are (the CGI index's data file).
            auto done = m_generated.find(row.kind);
            if (done != m_generated.end() && !done->second.ok) {
                ReportUnpublished(what, where, "it could not be generated");
                continue;
            }
            if (done == m_generated.end()) {
                // Its category switch kept it from this scan's outputs: made now, as they are.
                generator->SetStartUrl(m_firstStartUrl);
                std::string result;
                generator->Generate(result, std::string(), row.interactive);
                if (generator->GetLastStatus() != EGenerateStatus::ok) {
                    ReportUnpublished(what, where,
                                      "it could not be generated: " + generator->GetLastReason());
                    continue;
                }
            }
            // Its failure is told once, below, as this output's publish.
            CAppletFiles::CPublishScope publishing(*generator);
            if (target.GetType() != 0) {
                std::string error;
                if (!PublishOutput(target, *generator, &error)) ReportUnpublished(what, where, error);
                continue;
            }
            const std::string source = LocalPublishFile(row.kind, *generator);
            // One opening of the target serves the checks and the write.
            CPublishPlace place = OpenPublishTarget(
                local,
                {m_db && m_db->IsFileDatabase() ? m_dbPath : std::string(), generator->GetOutputFolder()});
            // An output is its site's kind: the same one published again in the run may replace
            // its own files.
            if (m_runPublishes)
                m_runPublishes->Watch(place, m_dbPath + "\n" + what,
                                      "the " + what + " of task " + IntToString(m_taskNumber));
            if (const std::string failure = place.Failure(); !failure.empty()) {
                ReportUnpublished(what, where, failure);
            } else if (const std::string refusal = place.refusal(place.name); !refusal.empty()) {
                ReportUnpublished(what, where, refusal + "; nothing was written");
            } else if (source.empty() || !FileExists(source)) {
                ReportUnpublished(what, where, "it has no file " + source);
            } else if (!generator->Publish(source, place)) {
                ReportUnpublished(what, where,
                                  generator->GetLastRefusal().empty()
                                      ? generator->GetLastReason()
                                      : generator->GetLastRefusal() + "; nothing was written");
            }
        } catch (const std::exception& error) {
            ReportUnpublished(what, where, error.what());
        }
    }
}

bool CTavrellDoc::PublishOutput(const CPublishOption& target, CAppletFiles& generator, std::string* error) {
    CAppletFiles::CPublishScope publishing(generator);
    UploadMap files;
    std::string tempFile;
    bool ok = generator.BuildUploadMap(tempFile, Text(target.GetString(CPublishOption::kUploadFile)), files, true, true);
    if (!ok) {
        const std::string text = "the upload could not be prepared: " + generator.GetLastReason();
        if (error)
            *error = text;
        else
            SystemLog(LOG_ERR, "The output was not published: " + text);
    } else if (!files.empty()) {
        ok = FtpPublish(Text(target.GetString(CPublishOption::kHost)),
                        Text(target.GetString(CPublishOption::kUser)),
                        Text(target.GetString(CPublishOption::kPassword)), files, error);
    }
    if (!tempFile.empty()) DeleteFileIfExists(tempFile);
    // Nothing staged for the upload outlives it, sent or not.
    generator.RemoveStaging();
    return ok;
}

bool CTavrellDoc::FtpPublish(const std::string& host, const std::string& user, const std::string& password,
                             UploadMap& files, std::string* error) {
    CWaitCursor wait;
    CTaskManager manager(nullptr, nullptr, nullptr);
    manager.SetFtpPort(m_ftpPort);
    if (!manager.OpenSession()) {
        // The view's publishing has the platform's own report of it; a task names it.
        if (error) *error = "the internet session could not be opened";
        manager.Stop();
        return false;
    }
    std::string errorText;
    bool ok = false;
    {
        CWaitMsgDlg dialog("Transferring files to FTP site...", nullptr);
        // The session's requests end at the Cancel of the window as at the manager's stop: a
        // server that stalls keeps neither the upload nor the window waiting.
        manager.GetSession()->SetCancelCheck([&] { return dialog.Cancelled() || manager.IsStopping(); });
        dialog.RunCancellable([&] {
            ok = manager.FtpPublish(host, user, password, files, errorText, &CTavrellDoc::ShowTransferStatus,
                                    &dialog);
        });
        manager.GetSession()->SetCancelCheck([&manager] { return manager.IsStopping(); });
    }
    if (!ok) {
        if (error)
            *error = errorText;
        else
            PlatformMessageBox(errorText, "", MB_OK | MB_ICONSTOP);
    }
    manager.Stop();
    return ok;
}

void CTavrellDoc::ShowTransferStatus(void* waitDialog, const std::string& text) {
    if (auto* dialog = static_cast<CWaitMsgDlg*>(waitDialog)) dialog->Progress(text);
}

}  // namespace pernoly
