// One scan of the given start URLs into a site document, through the scan controller, the crawl
// driver and the site database, as the document runs it: the scope is stored, the crawl gets
// the settings the document gives it, the scan runs in the core's message loop with the
// progress dialog as its notify target, and at its end the id marks are saved and post-scan
// processing runs. The output generators are not run.
//
// Usage: scan_site [--data DIR] [--odbc CONNECT] [--quiet] URL...
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Database/QDB.h"
#include "Database/QScanSetup.h"
#include "Database/QScanSite.h"
#include "app/BusyDlg.h"
#include "app/TavrellDoc.h"
#include "backend/UrlString.h"
#include "platform/Notify.h"
#include "platform/Shell.h"
#include "platform/Text.h"

using namespace pernoly;

namespace {

int Usage() {
    std::fprintf(stderr, "usage: scan_site [--data DIR] [--odbc CONNECT] [--quiet] URL...\n");
    return 2;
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

void PrintStatistics(const CQScan& scan) {
    std::printf("found %d, checked %d, bad %d, warnings %d, untitled %d, too long %d, time %s\n", scan.Found(),
                scan.Checked(), scan.Bad(), scan.Warned(), scan.Untitled(), scan.TooLong(),
                CQScan::FormatDuration(scan.GetDuration()).c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string dataDir = GetProgramFolder() + "/Data";
    std::string odbc;
    bool quiet = false;
    std::vector<std::string> urls;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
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

    std::unique_ptr<CQDB> db;
    if (!odbc.empty()) {
        auto source = std::make_unique<CQODBC>();
        if (!source->OpenDSN(odbc, true)) {
            std::fprintf(stderr, "scan_site: the ODBC data source could not be opened\n");
            return 1;
        }
        db = std::move(source);
    } else {
        if (!MakeFolders(dataDir)) {
            std::fprintf(stderr, "scan_site: cannot create the folder %s\n", dataDir.c_str());
            return 1;
        }
        std::string path = MakeUniqueFileName(dataDir, SiteNameFromUrl(urls[0]), "qdb");
        db = std::make_unique<CQDB>();
        if (!db->Open(path, true)) {
            std::fprintf(stderr, "scan_site: the site document %s could not be created\n", path.c_str());
            return 1;
        }
        std::printf("site document: %s\n", path.c_str());
    }

    ScanSetupDefaults defaults;
    std::map<std::string, std::string> credentials;
    std::string errorText;
    if (!StoreScanScope(*db, urls, defaults, credentials, errorText)) {
        std::fprintf(stderr, "scan_site: %s\n", errorText.c_str());
        return 1;
    }
    std::unique_ptr<CQScan> scan = CreateScan(*db);
    scan->SetConnectOptions(ScanConnectOptions(defaults));
    scan->SetScanOptions(ScanScanOptions(defaults));
    scan->SetStartUrlCredentials(credentials);
    if (!scan->SanityCheck(errorText)) {
        std::fprintf(stderr, "scan_site: %s\n", errorText.c_str());
        return 1;
    }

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
    if (!scan->Start(dialog->Handle(), false)) {
        dialog->Destroy();
        std::fprintf(stderr, "scan_site: Problem\n");
        return 1;
    }
    while (!finished) loop.RunUntil([&] { return finished; }, 60000);

    PrintStatistics(*scan);
    scan.reset();
    std::printf("rows written: %lld\n", static_cast<long long>(RowsWritten(*db)));
    db->Close();
    return 0;
}
