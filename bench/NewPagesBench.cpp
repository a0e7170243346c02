// What's New page and channel generation on the benchmark site document at 10,000 and 100,000
// HTML pages, with the day limits set so that every dated page qualifies. Reports the time of
// one generation and pages per second; the target is under 3 s at 100,000 pages.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "bench/site/SiteDocument.h"
#include "generators/ChannelGenerator.h"
#include "generators/ChannelOption.h"
#include "generators/WhatNewGenerator.h"
#include "generators/WhatNewOption.h"
#include "platform/RunState.h"

namespace {

using namespace pernoly;
namespace fs = std::filesystem;

// A program folder (database.ini, the template, the button image) and one site document per size,
// made once and kept for the whole run.
struct Site {
    explicit Site(int pages) {
        std::string tmpl = (fs::temp_directory_path() / "pernoly-newpages-XXXXXX").string();
        folder = mkdtemp(tmpl.data());
        const std::string source = PERNOLY_SOURCE_DIR, binary = PERNOLY_BINARY_DIR;
        fs::copy_file(source + "/resources/database.ini", folder + "/database.ini");
        fs::create_directories(folder + "/Templates");
        fs::copy_file(binary + "/bin/Templates/whatsnew_template.htm", folder + "/Templates/whatsnew_template.htm");
        fs::create_directories(folder + "/Helpers");
        std::error_code ec;
        fs::copy_file(binary + "/bin/Helpers/iechannel.gif", folder + "/Helpers/iechannel.gif", ec);
        RunState().programFolder = folder;
        bench::SiteDocumentCounts counts;
        ok = bench::MakeSiteDocument(folder + "/bench.qdb", pages, counts, error) && db.Open(folder + "/bench.qdb", false);
        if (!ok) return;
        CQDBParameterStore store(db);
        CWhatNewOption whatNew;
        whatNew.SetModified(1000000);
        CChannelOption channel;
        channel.SetDays(1000000);
        ok = whatNew.SaveToDatabase(store) && channel.SaveToDatabase(store);
    }
    ~Site() {
        db.Close();
        fs::remove_all(folder);
    }
    std::string folder, error;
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

template <class Generator>
void Run(benchmark::State& state) {
    Site& site = SiteOf(static_cast<int>(state.range(0)));
    if (!site.ok) {
        state.SkipWithError(("cannot make the site document: " + site.error).c_str());
        return;
    }
    Generator generator(&site.db);
    generator.SetSiteName("bench");
    generator.SetBaseUrl("http://bench.example/");
    std::string result;
    for (auto _ : state) {
        generator.Generate(result, "", false);
        if (generator.GetLastStatus() != EGenerateStatus::ok) state.SkipWithError(generator.GetLastReason().c_str());
    }
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_WhatsNewPage(benchmark::State& state) { Run<CWhatNewGenerator>(state); }
void BM_ChannelFile(benchmark::State& state) { Run<CChannelGenerator>(state); }

BENCHMARK(BM_WhatsNewPage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChannelFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
