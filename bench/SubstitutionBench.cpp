// The substitution dialog's two lists read from the benchmark site document at 10,000 and
// 100,000 HTML pages: the key phrases as the dialog first shows them, and the titles after the
// switch. The dialog's list is virtual, so reading the rows is the whole cost of showing it;
// the target is under 2 s for each list at 100,000 pages.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Database/QDB.h"
#include "bench/site/SiteDocument.h"
#include "platform/RunState.h"
#include "settings/Substitution.h"

namespace {

using namespace pernoly;
namespace fs = std::filesystem;

struct Site {
    explicit Site(int pages) {
        std::string tmpl = (fs::temp_directory_path() / "pernoly-substitution-XXXXXX").string();
        folder = mkdtemp(tmpl.data());
        fs::copy_file(std::string(PERNOLY_SOURCE_DIR) + "/resources/database.ini", folder + "/database.ini");
        RunState().programFolder = folder;
        ok = bench::MakeSiteDocument(folder + "/bench.qdb", pages, counts, error) && db.Open(folder + "/bench.qdb", false);
    }
    ~Site() {
        db.Close();
        fs::remove_all(folder);
    }
    std::string folder, error;
    bench::SiteDocumentCounts counts;
    CQDB db;
    bool ok = false;
};

Site& SiteOf(int pages) {
    static std::map<int, std::unique_ptr<Site>> sites;
    auto& site = sites[pages];
    if (!site) site = std::make_unique<Site>(pages);
    RunState().programFolder = site->folder;
    return *site;
}

void Lists(benchmark::State& state, int mode) {
    Site& site = SiteOf(static_cast<int>(state.range(0)));
    if (!site.ok) {
        state.SkipWithError(("cannot make the site document: " + site.error).c_str());
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        CSubstitution dialog(&site.db);
        rows = dialog.Rows(mode).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["pages"] = static_cast<double>(site.counts.pages);
}

void BM_KeywordList(benchmark::State& state) { Lists(state, CSubstitution::kKeywords); }
void BM_TitleList(benchmark::State& state) { Lists(state, CSubstitution::kTitles); }

BENCHMARK(BM_KeywordList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TitleList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
