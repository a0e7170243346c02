// The scan controller's database side alone: scripted pages of 30 links each handed to
// CQScan::OnUrlChecked from ten worker threads, through the id server and the info updater
// into an SQLite document (WAL, synchronous NORMAL), and into an empty ODBC data source when
// PERNOLY_BENCH_ODBC holds its connect string (bench/scan_database_pg.sh runs it on a private
// PostgreSQL server). Pages/s and rows/s written show whether the site database limits the
// crawl.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Database/QDB.h"
#include "Database/QDBInfoUpdater.h"
#include "Database/QScanSite.h"
#include "Database/QScanUrls.h"
#include "backend/LinkStatus.h"
#include "backend/UrlInfo.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"

namespace {

using namespace pernoly;

// A crawl driver that takes every queued URL and never runs a check.
class NoCrawl : public IScanCrawl {
public:
    bool OpenSession() override { return true; }
    void CloseSession() override {}
    bool QueueUrl(const std::string&, int, bool, int) override { return true; }
    bool GetUrlContent(const std::string&, std::string&) override { return true; }
    void StartThreads() override {}
    void Stop() override {}
    void WaitForThreads() override {}
    int32_t MaxSubDirDepth() const override { return 5; }
};

std::string PageUrl(int i) { return "http://127.0.0.1/d" + std::to_string(i / 100) + "/p" + std::to_string(i) + ".html"; }

// Opens the document of one run; null when it cannot.
using OpenDocument = std::function<std::unique_ptr<CQDB>(const std::string& folder)>;

void RunScan(benchmark::State& state, const OpenDocument& open) {
    const int pages = static_cast<int>(state.range(0));
    const int kWorkers = 10, kLinks = 30;
    std::string tmpl = (std::filesystem::temp_directory_path() / "pernoly-bench-XXXXXX").string();
    std::string folder = mkdtemp(tmpl.data());
    // The engines' settings of a fresh installation (PostgreSQL's bit columns among them), and
    // no user's own: a user section of the server's name replaces the shipped one whole, and
    // one without the column types had every page row refused on PostgreSQL.
    std::filesystem::copy_file(PERNOLY_BIN_DIR "/database.ini", folder + "/database.ini");
    std::filesystem::create_directories(folder + "/config");
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    RunState().programFolder = folder;
    double rows = 0;
    for (auto _ : state) {
        std::unique_ptr<CQDB> document = open(folder);
        if (!document) {
            state.SkipWithError("cannot open the document");
            break;
        }
        CQDB& db = *document;
        db.AddStartUrl(PageUrl(0));
        db.AddIncludePrefix("http://127.0.0.1/");
        CTaskManager options(nullptr, nullptr, nullptr);
        auto scan = std::make_unique<CQScan>(std::make_unique<CQScanSiteDatabase>(db, options),
                                             std::make_unique<NoCrawl>(), std::make_shared<CScanUrls>(), &options);
        scan->Start(kNoTarget, false);
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&, w] {
                std::mt19937 random(static_cast<unsigned>(w));
                for (int i = w; i < pages; i += kWorkers) {
                    CUrlInfo info(PageUrl(i));
                    info.SetTitle(0, "Page " + std::to_string(i));
                    info.SetContentType(0, "text/html");
                    info.SetSize(0, 4000);
                    for (int l = 0; l < kLinks; ++l) {
                        // Targets beyond the scripted pages keep found above checked, so the end
                        // test does not stop the scan before the last page.
                        int to = l < 2 ? i + 1 + l : static_cast<int>(random() % (3 * pages));
                        info.AddLink(0, PageUrl(to), "link", 0, 0, -1, -1);
                    }
                    for (int k = 0; k < 8; ++k) info.AddKeyPhrase(0, "phrase " + std::to_string((i * 8 + k) % 5000), false);
                    info.ReportStatus(0, 3, kStatusHttpOk, 901, nullptr, 200);
                    CUrlInfoPage page(info);
                    scan->OnUrlChecked(page);
                }
            });
        for (auto& t : workers) t.join();
        // Handed over is not written: the run ends when the updater has written every page, and
        // only then are the rows counted (before, the count depended on how many pages were still
        // queued, so it differed between runs and engines).
        if (CQDBInfoUpdater* updater = db.GetBaseServices()->InfoUpdater()) updater->Flush();
        state.counters["id failures"] = scan->Failures();
        rows = 0;
        for (const char* table : {"ZOL_URL_INFO", "ZOL_REFERENCE_203", "ZOL_URL_CANONICAL_203", "ZOL_URL_KEYPHRASE_RAW_203"}) {
            const int n = db.CountRows(table);
            state.counters[table] = n;
            rows += n;
        }
        state.counters["rows"] = rows;
        scan.reset();
        db.Close();
    }
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(pages) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rows/s"] = benchmark::Counter(rows * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove_all(folder);
}

void BM_OnUrlCheckedIntoSqlite(benchmark::State& state) {
    RunScan(state, [](const std::string& folder) -> std::unique_ptr<CQDB> {
        auto db = std::make_unique<CQDB>();
        if (!db->Open(folder + "/scan.qdb", true)) return nullptr;
        return db;
    });
}
BENCHMARK(BM_OnUrlCheckedIntoSqlite)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OnUrlCheckedIntoOdbc(benchmark::State& state, const std::string& connect) {
    RunScan(state, [&](const std::string&) -> std::unique_ptr<CQDB> {
        auto db = std::make_unique<CQODBC>();
        if (!db->OpenDSN(connect, false)) return nullptr;
        return db;
    });
}

}  // namespace

int main(int argc, char** argv) {
    // A failed write is printed, so that a run with missing rows says why.
    EchoToStandardError("ScanDatabaseBench");
    // One run only: the data source starts empty and the run fills it.
    if (const char* connect = getenv("PERNOLY_BENCH_ODBC"); connect && *connect)
        benchmark::RegisterBenchmark("BM_OnUrlCheckedIntoOdbc", BM_OnUrlCheckedIntoOdbc, std::string(connect))
            ->Arg(10000)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
