// One scan of the given start URLs into a site document, through the scan controller, the crawl
// driver and the site database, as the document runs it: the scope is stored, the crawl gets
// the settings the document gives it, the scan runs in the core's message loop with the
// progress dialog as its notify target, and at its end the id marks are saved and post-scan
// processing runs. The output generators are not run. scan_site --help tells how to run it.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Database/QDB.h"
#include "Database/QScanSetup.h"
#include "Database/QScanSite.h"
#include "app/BusyDlg.h"
#include "app/TavrellDoc.h"
#include "backend/UrlString.h"
#include "platform/MessageBox.h"
#include "platform/Notify.h"
#include "platform/Shell.h"
#include "platform/Text.h"

using namespace pernoly;

namespace {

constexpr int kExitFailed = 1, kExitUsage = 2, kExitInterrupted = 130;

const char kUsage[] =
    "usage: scan_site [--data DIR] [--odbc CONNECT] [--quiet] URL...\n"
    "       scan_site [--quiet] DOCUMENT.qdb\n";

const char kHelp[] =
    "\n"
    "Scans a web site into a site document: every start URL and the pages below it are checked,\n"
    "parsed and stored with their links, status and key phrases.\n"
    "\n"
    "  URL...          the start URLs of a new site document. A URL may carry a user and a password\n"
    "                  (http://user:password@host/): they answer that server's log-in requests\n"
    "                  during this scan only and are never stored or printed.\n"
    "                    scan_site http://www.example.com/ http://www.example.com/shop/\n"
    "                    scan_site http://editor:secret@intranet.example.com/\n"
    "  --data DIR      the folder of the new document (default: Data beside the program). The\n"
    "                  document is named after the first start URL's host: DIR/example.qdb, or\n"
    "                  DIR/example1.qdb when that name is taken.\n"
    "                    scan_site --data ~/sites http://www.example.com/\n"
    "  --odbc CONNECT  scan into an ODBC data source instead of a new document.\n"
    "                    scan_site --odbc \"DSN=pernoly\" http://www.example.com/\n"
    "  --quiet         print no progress, only the end: statistics, bad URLs, rows written.\n"
    "                    scan_site --quiet http://www.example.com/\n"
    "  DOCUMENT.qdb    scan an existing document again: its stored start URLs and scope are\n"
    "                  scanned anew and the document updated in place, as its own Update does.\n"
    "                  No connect string is needed.\n"
    "                    scan_site ~/sites/example.qdb\n"
    "  --help          this text.\n"
    "\n"
    "Ctrl-C stops the scan as the Stop button does: the pages checked so far and the statistics\n"
    "are saved. A second Ctrl-C ends at once.\n"
    "Errors and warnings go to standard error and to the system log. The exit status is 0 after a\n"
    "scan that stored every page, 1 when the scan could not start, was aborted or could not store\n"
    "a page, 2 for a usage error and 130 after Ctrl-C.\n";

int Usage() {
    std::fprintf(stderr, "%sscan_site --help says more.\n", kUsage);
    return kExitUsage;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The cause of a failure: the first error already on standard error, else the tool's own text.
int Fail(const std::string& text) {
    if (FirstEchoedError().empty()) std::fprintf(stderr, "scan_site: %s\n", text.c_str());
    return kExitFailed;
}

bool MakeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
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
        std::printf("  %s: %s%s%s\n", url.c_str(), message.empty() ? "(no status)" : message.c_str(),
                    from.empty() ? "" : ", linked from ", from.c_str());
    }
    if (n > kShown) std::printf("  and %d more\n", n - kShown);
}

void PrintStatistics(const CQScan& scan) {
    std::printf("found %d, checked %d, bad %d, warnings %d, untitled %d, too long %d, time %s\n", scan.Found(),
                scan.Checked(), scan.Bad(), scan.Warned(), scan.Untitled(), scan.TooLong(),
                CQScan::FormatDuration(scan.GetDuration()).c_str());
    std::fflush(stdout);
}

// Ctrl-C and SIGTERM are the user's Stop. They are blocked in every thread and taken by one
// thread of their own, so the stop runs as the scan's normal stop, never in a signal handler.
class CStopSignals {
public:
    CStopSignals() {
        sigemptyset(&m_signals);
        sigaddset(&m_signals, SIGINT);
        sigaddset(&m_signals, SIGTERM);
        // Before any other thread exists, so that each inherits the mask.
        pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
        std::thread([this] { Wait(); }).detach();
    }
    void SetScan(CQScan* scan) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_scan = scan;
    }
    bool Interrupted() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_interrupted;
    }

private:
    void Wait() {
        for (;;) {
            int signal = 0;
            if (sigwait(&m_signals, &signal) != 0) continue;
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_interrupted || !m_scan) _exit(kExitInterrupted);
            m_interrupted = true;
            std::fprintf(stderr, "scan_site: stopping; the statistics are being saved (again to end at once)\n");
            m_scan->Stop();
        }
    }

    sigset_t m_signals;
    mutable std::mutex m_lock;
    CQScan* m_scan = nullptr;
    bool m_interrupted = false;
};

}  // namespace

int main(int argc, char** argv) {
    CStopSignals stopSignals;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    EchoToStandardError("scan_site");
    std::string dataDir = GetProgramFolder() + "/Data";
    std::string odbc;
    bool quiet = false;
    std::vector<std::string> urls;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
        if (a == "--data" && i + 1 < argc)
            dataDir = argv[++i];
        else if (a == "--odbc" && i + 1 < argc)
            odbc = argv[++i];
        else if (a == "--quiet")
            quiet = true;
        else if (!a.empty() && a[0] == '-')
            return Usage();
        else
            urls.push_back(a);
    }
    if (urls.empty()) return Usage();
    // A document path alone is a rescan of that document.
    const bool rescan = urls.size() == 1 && EndsWith(urls[0], ".qdb");
    if (rescan && !odbc.empty()) return Usage();

    std::unique_ptr<CQDB> db;
    if (rescan) {
        db = std::make_unique<CQDB>();
        if (!db->Open(urls[0], false)) return Fail("the site document " + urls[0] + " could not be opened");
        std::printf("site document: %s\n", urls[0].c_str());
    } else if (!odbc.empty()) {
        auto source = std::make_unique<CQODBC>();
        if (!source->OpenDSN(odbc, true)) return Fail("the ODBC data source could not be opened");
        db = std::move(source);
    } else {
        if (!MakeFolders(dataDir)) return Fail("cannot create the folder " + dataDir);
        std::string path = MakeUniqueFileName(dataDir, SiteNameFromUrl(urls[0]), "qdb");
        db = std::make_unique<CQDB>();
        if (!db->Open(path, true)) return Fail("the site document " + path + " could not be created");
        std::printf("site document: %s\n", path.c_str());
    }

    ScanSetupDefaults defaults;
    std::map<std::string, std::string> credentials;
    std::string errorText;
    if (!rescan && !StoreScanScope(*db, urls, defaults, credentials, errorText)) return Fail(errorText);
    std::unique_ptr<CQScan> scan = CreateScan(*db);
    scan->SetConnectOptions(ScanConnectOptions(defaults));
    scan->SetScanOptions(ScanScanOptions(defaults));
    scan->SetStartUrlCredentials(credentials);
    if (!rescan && !scan->SanityCheck(errorText)) return Fail(errorText);

    CMessageLoop& loop = CMessageLoop::Current();
    bool finished = false;
    CTavrellDoc document;
    CBusyDlg* dialog = CBusyDlg::Create([&] {
        // What the document does at the end of a scan, without the outputs.
        db->SaveHighWaterMarks();
        PostProcessScan(*db, &CTavrellDoc::PostScanProgress, &document);
        document.SetBusyDlg(nullptr);
        finished = true;
    });
    document.SetBusyDlg(dialog);
    auto lastPrint = std::chrono::steady_clock::now();
    std::string lastStatus;
    if (!quiet)
        dialog->SetRedrawHandler([&](const CBusyDlg& d) {
            auto now = std::chrono::steady_clock::now();
            bool statusChanged = d.StatusText() != lastStatus;
            if (!statusChanged && now - lastPrint < std::chrono::milliseconds(500)) return;
            lastPrint = now;
            lastStatus = d.StatusText();
            std::printf("checked %s of %s, bad %s, key phrases %s%s%s\n", d.CheckedText().c_str(), d.FoundText().c_str(),
                        d.BadText().c_str(), d.KeyPhrasesText().c_str(), lastStatus.empty() ? "" : " - ",
                        lastStatus.c_str());
            std::fflush(stdout);
        });
    stopSignals.SetScan(scan.get());
    const bool started = rescan ? scan->ClearAndStart(dialog->Handle(), false) : scan->Start(dialog->Handle(), false);
    if (!started) {
        stopSignals.SetScan(nullptr);
        dialog->Destroy();
        return Fail("Problem");
    }
    while (!finished) loop.RunUntil([&] { return finished; }, 60000);
    stopSignals.SetScan(nullptr);

    PrintStatistics(*scan);
    const bool aborted = scan->WasAborted(), lost = scan->Failures() > 0;
    scan.reset();
    PrintBadUrls(*db);
    std::printf("rows written: %lld\n", static_cast<long long>(RowsWritten(*db)));
    db->Close();
    if (aborted) std::fprintf(stderr, "scan_site: the scan was aborted: %s\n", FirstEchoedError().c_str());
    if (stopSignals.Interrupted()) return kExitInterrupted;
    return aborted || lost || EchoedErrorCount() > 0 ? kExitFailed : 0;
}
