// One scheduled task on a served site, as "pernoly -scheduled" runs it: the task's document is
// rescanned (Update), the end of the scan runs the post-scan processing and the site's outputs,
// and the task publishes the HTML index to a folder and the CGI index (page and data file) by
// FTP. Prints one line of figures: the scan, the end-of-scan work (and of it the post-scan
// processing, the rest being the outputs and the site's records), each publishing, their share
// of the scan, their cost per page and the peak RSS. The scan is timed from the task's open
// (the network check and the clearing of the previous scan included). bench/scheduled_task.sh serves generated
// sites with nginx and pyftpdlib and runs it for 10,000 and 100,000 pages.
// Usage: ScheduledTaskBench URL PAGES WORK FTP_PORT FTP_USER FTP_PASSWORD
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Database/QDB.h"
#include "Database/QScanSetup.h"
#include "app/BusyDlg.h"
#include "app/OutputGenerators.h"
#include "app/TavrellDoc.h"
#include "generators/AppletFiles.h"
#include "platform/MessageBox.h"
#include "platform/Notify.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "scheduler/ScheduledTask.h"
#include "settings/Options.h"

using namespace pernoly;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Receives the document's request for the next task: the task is over.
struct MainWindow : CNotifyTarget {
    MainWindow() { SetMainWindow(Handle()); }
    ~MainWindow() override { SetMainWindow(kNoTarget); }
    intptr_t OnMessage(uint32_t message, uintptr_t, intptr_t) override {
        if (message == WM_RUN_SCHEDULED_TASK) done = true;
        return 0;
    }
    bool done = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: ScheduledTaskBench URL PAGES WORK FTP_PORT FTP_USER FTP_PASSWORD\n");
        return 2;
    }
    const std::string url = argv[1], work = argv[3], ftpUser = argv[5], ftpPassword = argv[6];
    const int pages = std::atoi(argv[2]);
    const uint16_t ftpPort = static_cast<uint16_t>(std::atoi(argv[4]));

    // A program folder of the run's own, with the build's support files.
    const std::string program = work + "/program", bin = PERNOLY_BIN_DIR;
    fs::create_directories(program);
    fs::copy_file(bin + "/database.ini", program + "/database.ini", fs::copy_options::overwrite_existing);
    for (const char* folder : {"/Helpers", "/Templates"})
        fs::copy(bin + folder, program + folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    RunState().programFolder = program;
    RunState().scheduledRun = 1;
    GetGlobalOptions().SetEnable(0);
    // The task's document: the site's scope, scanned by the task's Update.
    const std::string document = work + "/site.qdb";
    {
        CQDB db;
        std::map<std::string, std::string> credentials;
        std::string error;
        if (!db.Open(document, true) || !StoreScanScope(db, {url}, ScanSetupDefaults(), credentials, error)) {
            std::fprintf(stderr, "the document could not be made: %s\n", error.c_str());
            return 1;
        }
        db.Close();
    }
    CScheduledTask task;
    task.SetString(document.c_str());
    task.SetHtmIndex(1);
    task.HtmIndexTarget().SetType(0);
    task.HtmIndexTarget().SetString(CPublishOption::kLocalFile, (work + "/published/index.htm").c_str());
    fs::create_directories(work + "/published");
    task.SetCgiIndex(1);
    task.CgiIndexTarget().SetType(2);
    task.CgiIndexTarget().SetString(CPublishOption::kHost, "127.0.0.1");
    task.CgiIndexTarget().SetString(CPublishOption::kUser, ftpUser.c_str());
    task.CgiIndexTarget().SetString(CPublishOption::kPassword, ftpPassword.c_str());
    task.CgiIndexTarget().SetString(CPublishOption::kUploadFile, "/cgi_index.htm");

    CTavrellDoc doc;
    doc.SetFtpPort(ftpPort);
    // The phases: the post-scan status line marks the scan's end; a generator made after the
    // progress dialog has gone belongs to the task's publishing, one target after another.
    Clock::time_point scanEnd{}, outputs{}, end{};
    std::map<EOutputKind, Clock::time_point> published;
    int logged = 0;
    // Every line but the debug ones counts: in an unattended run a box is a log line too.
    SetLogSink([&](int priority, const std::string& text) {
        if (priority >= 7) return;
        ++logged;
        std::fprintf(stderr, "%s\n", text.c_str());
    });
    SetOutputGeneratorFactory([&](EOutputKind kind, CQDB* db) {
        if (!doc.GetBusyDlg() && published.find(kind) == published.end()) published[kind] = Clock::now();
        return CreateBuiltInOutputGenerator(kind, db);
    });
    MainWindow main;
    const Clock::time_point started = Clock::now();
    if (!doc.OpenScheduledTask(&task)) {
        std::fprintf(stderr, "the task did not start: %s\n", doc.GetTaskError().c_str());
        return 1;
    }
    const std::string outputsText = StringOf(187);
    doc.GetBusyDlg()->SetRedrawHandler([&](const CBusyDlg& dialog) {
        if (scanEnd == Clock::time_point{} && dialog.StatusText() == "Preparing database") scanEnd = Clock::now();
        if (outputs == Clock::time_point{} && dialog.StatusText() == outputsText) outputs = Clock::now();
    });
    while (!main.done) CMessageLoop::Current().RunUntil([&] { return main.done; }, 60000);
    end = Clock::now();
    SetOutputGeneratorFactory(nullptr);
    SetLogSink(nullptr);

    const Clock::time_point folderStart = published[EOutputKind::HtmIndex], ftpStart = published[EOutputKind::CgiIndex];
    const double scan = Seconds(started, scanEnd), endOfScan = Seconds(scanEnd, folderStart),
                 postScan = Seconds(scanEnd, outputs),
                 folder = Seconds(folderStart, ftpStart), ftp = Seconds(ftpStart, end);
    const double after = endOfScan + folder + ftp;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const int urls = doc.GetDatabase() ? doc.GetDatabase()->CountUrls() : 0;
    std::printf("%-8d %8d %9.2f %11.2f %10.2f %9.2f %9.2f %9.2f %12.3f %10ld %6d\n", pages, urls, scan, endOfScan,
                postScan, folder, ftp, after / scan, 1000.0 * after / pages, usage.ru_maxrss / 1024, logged);
    const bool ok = fs::exists(work + "/published/index.htm") && !doc.LastScanFailed();
    return ok && logged == 0 ? 0 : 1;
}
