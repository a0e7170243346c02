// One scan of the given start URLs into a site document, run by the site document as the
// program's New and Scan commands run it: the tool fills a scan request (the start URLs, the
// user's site settings, the target and the data folder) and hands it to CTavrellDoc::Scan with
// its terminal as the progress sink; the start URLs become a new site, the document stores
// the scope, gives the crawl the site's settings and starts the scan with its progress dialog as
// the notify target in the core's message loop; at the scan's end it saves the id marks, runs the
// post-scan processing, builds the site map and generates every output the site's category
// switches turn on. A document path scans that document again, as its Update does.
// scan_site --help tells how to run it.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "Database/OdbcProbe.h"
#include "Database/QDB.h"
#include "Database/QScan.h"
#include "app/BusyDlg.h"
#include "app/OutputGenerators.h"
#include "app/ScanRequest.h"
#include "app/StartUrl.h"
#include "app/TavrellDoc.h"
#include "platform/MessageBox.h"
#include "platform/PhaseTimes.h"
#include "platform/Notify.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "settings/Options.h"

using namespace pernoly;

namespace {

constexpr int kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130;
constexpr uint32_t kStrNoAccess = 120;  // "Could not access URL ..."

const char kUsage[] =
    "usage: scan_site [--data DIR] [--odbc CONNECT] [--quiet] URL...\n"
    "       scan_site [--data DIR] [--quiet] DOCUMENT.qdb\n";

const char kHelp[] =
    "\n"
    "Scans a web site into a site document: every start URL and the pages below it are checked,\n"
    "parsed and stored with their links, status and key phrases. At the end the site map is built\n"
    "and the site's outputs are generated: the statistics page and every index, site map, What's\n"
    "New page and channel that the site's category settings switch on, in the Data folder's\n"
    "folder of the site. Their paths are printed last (one the run did not write, with why).\n"
    "The site's settings are those the program's Options hold for the user; they are stored\n"
    "with the document, as New does.\n"
    "\n"
    "  URL...          the start URLs of a new site document. A URL may carry a user and a password\n"
    "                  (http://user:password@host/): they answer that server's log-in requests\n"
    "                  during this scan only and are never stored or printed.\n"
    "                    scan_site http://www.example.com/ http://www.example.com/shop/\n"
    "                    scan_site http://editor:secret@intranet.example.com/\n"
    "  --data DIR      the Data folder of this run (default: Data beside the program): the new\n"
    "                  document is named after the first start URL's host, DIR/example.qdb, or\n"
    "                  DIR/example1.qdb when that name is taken; the outputs go to the folder\n"
    "                  named as the document is, DIR/example or DIR/example1. On a rescan the\n"
    "                  outputs of that run go to DIR/example, wherever the document lies (a\n"
    "                  folder there that another document or data source holds refuses it);\n"
    "                  without --data they go to the Data folder of the document's first scan.\n"
    "                    scan_site --data ~/sites http://www.example.com/\n"
    "  --odbc CONNECT  scan into an ODBC data source instead of a new document.\n"
    "                    scan_site --odbc \"DSN=pernoly\" http://www.example.com/\n"
    "  --quiet         print no progress, only the end: statistics, bad URLs, rows written,\n"
    "                  the seconds of each phase, the outputs.\n"
    "                    scan_site --quiet http://www.example.com/\n"
    "  DOCUMENT.qdb    scan an existing document again: its stored start URLs and scope are\n"
    "                  scanned anew and the document updated in place, as its own Update does.\n"
    "                  No connect string is needed.\n"
    "                    scan_site ~/sites/example.qdb\n"
    "  --help          this text.\n"
    "  --version       the program's version and the SQLite release the documents run on, as\n"
    "                  a connection of the SQLite ODBC driver reports it.\n"
    "\n"
    "Ctrl-C stops the scan as the Stop button does: the pages checked so far and the statistics\n"
    "are saved. A second Ctrl-C ends at once.\n"
    "Errors and warnings go to standard error and to the system log. The exit status is 0 after a\n"
    "scan that stored every page and wrote every output, 1 when the scan could not start, was\n"
    "aborted or could not store a page, or an output or the document could not be written, 2 for\n"
    "a usage error and 130 after Ctrl-C.\n";

// The program's version and the SQLite release under its documents; 1 when the driver
// could not be asked.
int Version() {
    uint16_t major = 0, minor = 0, patch = 0;
    GetModuleVersion(nullptr, &major, &minor, &patch, nullptr);
    std::printf("scan_site (Pernoly) %u.%u.%u\n", major, minor, patch);
    const std::string release = SqliteReleaseOfDriver();
    if (release.empty()) {
        std::fprintf(stderr, "scan_site: the SQLite ODBC driver could not be loaded and connected\n");
        return kExitFailed;
    }
    std::printf("SQLite %s (the SQLite ODBC driver's connection)\n", release.c_str());
    return 0;
}

int Usage(const std::string& why = {}) {
    if (!why.empty()) std::fprintf(stderr, "scan_site: %s\n", why.c_str());
    std::fprintf(stderr, "%sscan_site --help says more.\n", kUsage);
    return kExitUsage;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The cause of a failure: the first error already on standard error, else the tool's own text.
int Fail(const std::string& text) {
    if (FirstEchoedError().empty()) std::fprintf(stderr, "scan_site: %s\n", MaskUrlPasswords(text).c_str());
    return kExitFailed;
}

// Every row the scan wrote, over the tables of the scan.
int64_t RowsWritten(CQDB& db) {
    static const char* const kTables[] = {"ZOL_URL_CANONICAL_203", "ZOL_URL_INFO",       "ZOL_REFERENCE_203",
                                          "ZOL_KEYPHRASE_203",     "ZOL_URL_KEYPHRASE_RAW_203", "ZOL_URL_ANCHOR",
                                          "ZOL_URL_META",          "ZOL_DIRECTORY",      "ZOL_DOMAIN",
                                          "ZOL_AUTHOR",            "ZOL_MESSAGE"};
    int64_t rows = 0;
    for (const char* table : kTables) rows += db.CountRows(table);
    return rows;
}

// The bad URLs from the document's report, at most 20, each with one page that links to it.
void PrintBadUrls(CQDB& db) {
    constexpr int kShown = 20;
    int n = 0;
    for (auto set = db.GetBadUrls(); !set->IsEOF(); set->MoveNext(), ++n) {
        if (n >= kShown) continue;
        std::string url, message, from;
        set->GetString(1, url);
        set->GetString(2, message);
        set->GetString(3, from);
        if (n == 0) std::printf("bad URLs:\n");
        const std::string line = url + ": " + (message.empty() ? "(no status)" : message) +
                                 (from.empty() ? "" : ", linked from " + from);
        std::printf("  %s\n", MaskUrlPasswords(line).c_str());
    }
    if (n > kShown) std::printf("  and %d more\n", n - kShown);
}

// Start URLs the crawl could not fetch, on standard error as the start check reports one.
void PrintUnfetchedStartUrls(CQDB& db) {
    std::vector<std::string> starts;
    for (auto set = db.GetStartUrls(); !set->IsEOF(); set->MoveNext()) {
        std::string url;
        if (set->GetString(1, url)) starts.push_back(url);
    }
    bool told = false;
    for (auto set = db.GetBadUrls(); !set->IsEOF(); set->MoveNext()) {
        std::string url, message;
        set->GetString(1, url);
        set->GetString(2, message);
        if (std::find(starts.begin(), starts.end(), url) == starts.end()) continue;
        ErrorMessageBox(FormatMessageId(kStrNoAccess, {url, message}), MB_ICONERROR);
        told = true;
    }
    if (!told) ErrorMessageBox("No start URL was checked without error.", MB_ICONERROR);
}

// The scan's progress on the terminal: a line when the status line changes, else at most every
// half second; the final figures when the crawl has ended.
class CTerminalProgress : public IScanProgress {
public:
    explicit CTerminalProgress(bool quiet) : m_quiet(quiet) {}

    void OnScanProgress(const CScanProgress& p) override {
        if (m_quiet) return;
        const auto now = std::chrono::steady_clock::now();
        const bool statusChanged = p.status != m_lastStatus;
        if (!statusChanged && now - m_lastPrint < std::chrono::milliseconds(500)) {
            // Kept for FlushPending: while every worker waits on a slow server no further
            // update comes, and the line shown would stay behind the figures.
            m_pending = p;
            return;
        }
        Print(p, now);
    }
    // Prints the last update that came too soon after the line before it, once its time is up.
    void FlushPending() {
        if (!m_pending) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastPrint < std::chrono::milliseconds(500)) return;
        const CScanProgress pending = *m_pending;
        Print(pending, now);
    }
    void Print(const CScanProgress& p, std::chrono::steady_clock::time_point now) {
        m_pending.reset();
        const auto figures = std::make_tuple(p.checked, p.found, p.bad, p.keyPhrases);
        if (figures == m_lastFigures && p.status == m_lastStatus) return;
        m_lastFigures = figures;
        m_lastPrint = now;
        m_lastStatus = p.status;
        const std::string status = MaskUrlPasswords(m_lastStatus);
        std::printf("checked %d of %d, bad %d, key phrases %d%s%s\n", static_cast<int>(p.checked),
                    static_cast<int>(p.found), static_cast<int>(p.bad), static_cast<int>(p.keyPhrases),
                    status.empty() ? "" : " - ", status.c_str());
        std::fflush(stdout);
    }
    void OnScanStarted() override { m_started = std::chrono::steady_clock::now(); }
    void OnScanEnded(const CScanFigures& figures) override { m_figures = figures; }
    std::chrono::steady_clock::time_point StartedAt() const { return m_started; }

    const CScanFigures& Figures() const { return m_figures; }
    void PrintFigures() const {
        const CScanFigures& f = m_figures;
        std::printf("found %d, checked %d, bad %d, warnings %d, untitled %d, too long %d, time %s\n", f.found,
                    f.checked, f.bad, f.warned, f.untitled, f.tooLong, CQScan::FormatDuration(f.seconds).c_str());
        std::fflush(stdout);
    }

private:
    bool m_quiet;
    std::chrono::steady_clock::time_point m_lastPrint = std::chrono::steady_clock::now();
    std::string m_lastStatus;
    std::optional<CScanProgress> m_pending;  // an update not printed yet
    std::tuple<uint32_t, uint32_t, uint32_t, uint32_t> m_lastFigures{~0u, ~0u, ~0u, ~0u};
    CScanFigures m_figures;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
};

// Ctrl-C and SIGTERM are the user's Stop. They are blocked in every thread and taken by one
// thread of their own, which only posts the Stop to the message loop: the progress dialog's
// Stop runs there, where the document may end its scan at any moment.
class CStopSignals : public CNotifyTarget {
public:
    static constexpr uint32_t kStop = WM_APP + 100;

    CStopSignals() : m_state(std::make_shared<State>()) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGINT);
        sigaddset(&signals, SIGTERM);
        // Before any other thread exists, so that each inherits the mask.
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        // The thread outlives this object; it shares only the state.
        std::thread([state = m_state, handle = Handle(), signals] { Wait(*state, handle, signals); }).detach();
    }
    ~CStopSignals() override {
        Detach();
        SetDocument(nullptr);
    }
    // While a document scans, Ctrl-C presses its progress dialog's Stop.
    void SetDocument(CTavrellDoc* document) {
        std::lock_guard<std::mutex> hold(m_state->lock);
        m_state->document = document;
    }
    // A stop before the document scans ends at once, and takes what was made of a new
    // document in this folder with it.
    void SetNewDocumentFolder(const std::string& folder) {
        std::lock_guard<std::mutex> hold(m_state->lock);
        m_state->newDocumentFolder = folder;
    }
    bool Interrupted() const {
        std::lock_guard<std::mutex> hold(m_state->lock);
        return m_state->interrupted;
    }
    // Never returns while a stop ends the process at once (which then says why), so that a
    // failure the stop caused is not told as the run's own.
    void AwaitStopUnderWay() const { std::lock_guard<std::mutex> hold(m_state->lock); }
    intptr_t OnMessage(uint32_t message, uintptr_t, intptr_t) override {
        if (message != kStop) return 0;
        CTavrellDoc* document;
        {
            std::lock_guard<std::mutex> hold(m_state->lock);
            document = m_state->document;
        }
        if (document && document->GetBusyDlg()) document->GetBusyDlg()->OnCancel();
        return 0;
    }

private:
    struct State {
        std::mutex lock;
        CTavrellDoc* document = nullptr;
        bool interrupted = false;
        std::string newDocumentFolder;
    };

    static void Wait(State& state, HNOTIFY handle, sigset_t signals) {
        // Once a stop is asked the wait ticks: the work after the crawl runs on the thread that
        // heeds the stop, and a database server that leaves it waiting must not hold the stop.
        const timespec tick{0, 100'000'000};
        bool asked = false;
        for (;;) {
            if (sigtimedwait(&signals, nullptr, asked ? &tick : nullptr) < 0) {
                if (asked) CutUnansweredServer(state);
                continue;
            }
            // Held to the exit, should it come now: the main thread's failures wait on it.
            std::lock_guard<std::mutex> hold(state.lock);
            if (!state.document && !state.newDocumentFolder.empty()) {
                // The main thread, going on meanwhile, finds the files gone and the name not
                // taken: that is this stop's doing, told in one line.
                SilenceMessagesForExit();
                const std::string made = AbandonOwnNewDocuments(state.newDocumentFolder);
                if (made.empty())
                    std::fprintf(stderr,
                                 "scan_site: the scan was stopped before its site document was whole; no "
                                 "document was made\n");
                else
                    std::fprintf(stderr,
                                 "scan_site: the scan was stopped as it began; the site document is %s\n",
                                 made.c_str());
            }
            if (state.interrupted || !state.document) _exit(kExitInterrupted);
            state.interrupted = asked = true;
            std::fprintf(stderr, "scan_site: stopping; the statistics are being saved (again to end at once)\n");
            PostNotify(handle, kStop, 0, 0);
        }
    }

    // The calls that wait then return as on a lost connection, and the run ends without outputs.
    static void CutUnansweredServer(State& state) {
        std::lock_guard<std::mutex> hold(state.lock);
        if (CQDB* db = state.document ? state.document->GetDatabase() : nullptr)
            db->GetBaseServices()->CutUnansweredServer(CQScan::kUnansweredStop);
    }

    std::shared_ptr<State> m_state;
};

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    EchoToStandardError("scan_site");
    if (const std::string refusal = OlderSqliteRefusal(); !refusal.empty()) return Fail(refusal);
    std::string dataDir;
    std::string odbc;
    bool quiet = false;
    std::vector<std::string> urls;
    std::vector<char*> urlArguments;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
        if (a == "--version") return Version();
        if ((a == "--data" || a == "--odbc") && i + 1 < argc) {
            // An unset variable gives an empty value: never read as "the default".
            if (!*argv[i + 1]) return Usage(a + " needs a value; it was given an empty one");
            (a == "--data" ? dataDir : odbc) = argv[++i];
            // A connect string's password leaves the process list as a URL's does.
            if (a == "--odbc")
                for (const auto& [begin, end] : FindConnectPasswords(odbc))
                    std::memset(argv[i] + begin, '*', end - begin);
        } else if (a == "--quiet") {
            quiet = true;
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else {
            urls.push_back(a);
            urlArguments.push_back(argv[i]);
        }
    }
    if (urls.empty()) return Usage();
    // A document path alone is a rescan of that document; a URL is never one, whatever it ends in.
    const bool rescan = urls.size() == 1 && EndsWith(urls[0], ".qdb") && !StartsWithScheme(urls[0]);
    // The passwords leave the process list as soon as they are read, before any thread or
    // request starts: every argument, a document path too.
    for (char* argument : urlArguments) HidePasswordsInArgument(argument);
    for (const std::string& url : urls)
        if (!rescan && !IsOneUrlArgument(url))
            return Usage(MaskedUrlArgument(url) +
                         " is not one URL (a blank in its user, password or host, or a second URL): pass each "
                         "URL as its own argument");
    CStopSignals stopSignals;
    if (rescan && !odbc.empty()) return Usage();
    // The program options are read, never written back.
    GetGlobalOptions().LoadFromRegistry();
    CScanRequest request;
    if (rescan) {
        request = RescanRequest(CScanTarget::Document(GetFullPath(urls[0])));
    } else {
        // A new site with the user's settings; a user part typed in a URL serves this scan only.
        request = NewSiteRequest(urls);
        if (!odbc.empty()) request.target = CScanTarget::DataSource(odbc);
    }
    if (!dataDir.empty()) {
        // Made by the run for its checks, and removed again should it be refused.
        if (FileExists(dataDir) && !IsDirectory(dataDir)) return Fail("cannot create the folder " + dataDir);
        request.dataFolder = GetFullPath(dataDir);
    }

    if (!rescan && odbc.empty()) stopSignals.SetNewDocumentFolder(request.dataFolder);
    CTavrellDoc document;
    CTerminalProgress progress(quiet);
    CMessageLoop& loop = CMessageLoop::Current();
    if (!document.Scan(request, &progress)) {
        stopSignals.AwaitStopUnderWay();
        if (rescan) {
            const std::string why = document.GetTaskError();
            return Fail("the site document " + urls[0] + " could not be scanned" + (why.empty() ? "" : ": " + why));
        }
        // A document that never scanned is not kept.
        document.DeleteContents();
        return Fail("Problem");
    }
    if (rescan || odbc.empty()) std::printf("site document: %s\n", document.GetDatabasePath().c_str());
    // The scan's own time, through its post-processing: what a spider's run compares with.
    const auto scanStart = progress.StartedAt();

    stopSignals.SetDocument(&document);
    while (document.GetScan()) {
        if (loop.RunUntil([&] { return document.GetScan() == nullptr; }, 500)) break;
        if (CQScan* scan = document.GetScan()) scan->RefreshProgress();
        progress.FlushPending();
    }
    stopSignals.SetDocument(nullptr);

    progress.PrintFigures();
    const CScanFigures& figures = progress.Figures();
    CQDB& db = *document.GetDatabase();
    // A database whose connection is gone has nothing more to tell or to take.
    const bool reachable = !db.GetBaseServices()->IsConnectionLost();
    if (reachable) {
        PrintBadUrls(db);
        // The start check fetched it, the crawl could not: a failure all the same.
        if (!figures.aborted && !stopSignals.Interrupted() && !document.StartPageChecked())
            PrintUnfetchedStartUrls(db);
        CPhaseTimer timer("rows count");
        std::printf("rows written: %lld\n", static_cast<long long>(RowsWritten(db)));
    }
    std::printf("scan seconds: %.2f\n",
                std::chrono::duration<double>(document.ScanProcessedAt() - scanStart).count());
    bool saved = true;
    if (!rescan && odbc.empty()) {
        // A new site's document is kept where it was made.
        CPhaseTimer timer("save");
        saved = document.OnSaveDocument(document.GetDatabasePath());
    } else if (!odbc.empty() && reachable) {
        // A data source has no file to save: its site records are stored in it.
        document.SaveOptionsToDatabase();
    }
    // Each phase's wall time and where it began, from the scan's start: phases that run side by
    // side overlap.
    for (const PhaseSpan& phase : TakePhases())
        std::printf("phase seconds: %s %.3f from %.3f\n", phase.name.c_str(),
                    std::chrono::duration<double>(phase.end - phase.start).count(),
                    std::chrono::duration<double>(phase.start - scanStart).count());
    if (!document.GetGeneratedOutputs().empty()) std::printf("outputs:\n");
    for (const auto& [kind, output] : document.GetGeneratedOutputs()) {
        const std::string shown =
            !output.ok ? "failed" : output.file.empty() ? "not written: " + output.notWritten : output.file;
        std::printf("  %s: %s\n", OutputKindName(kind), shown.c_str());
    }
    // The document closes its database and keeps its file.
    if (figures.aborted) std::fprintf(stderr, "scan_site: the scan was aborted: %s\n", FirstEchoedError().c_str());
    if (stopSignals.Interrupted()) return kExitInterrupted;
    const bool failed = figures.aborted || figures.failures > 0 || document.FailedOutputs() > 0 || !saved;
    return failed || EchoedErrorCount() > 0 ? kExitFailed : 0;
}
