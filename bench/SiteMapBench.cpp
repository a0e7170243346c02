// The site map on the benchmark site document of 10,000 and 100,000 text pages: the site-map
// table (BuildDirectoryTree(5) and SaveTree in one transaction), the link tree to depth 4, and
// the three site-map outputs. Each run reports its wall time and the time per page; targets on
// 100,000 pages: the table in under 10 s, each output in under 5 s, and a per-page cost that
// does not rise from 10,000 to 100,000 pages.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Database/QDB.h"
#include "bench/site/SiteDocument.h"
#include "generators/HtmlSitemapGenerator.h"
#include "generators/RdfGenerator.h"
#include "generators/SiteMap.h"
#include "generators/TreeGenerator.h"
#include "platform/RunState.h"

namespace {

using namespace pernoly;
namespace fs = std::filesystem;

// One program folder (database.ini, Helpers and Templates from the build) with one document per
// size, made on first use and kept for the process.
class Site {
public:
    static Site& Get(int pages) {
        static std::map<int, std::unique_ptr<Site>> sites;
        auto& site = sites[pages];
        if (!site) site.reset(new Site(pages));
        return *site;
    }
    ~Site() {
        m_db.Close();
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }
    CQDB& Db() { return m_db; }
    int Pages() const { return m_pages; }

private:
    explicit Site(int pages) : m_pages(pages) {
        std::string tmpl = (fs::temp_directory_path() / "pernoly-sitemap-bench-XXXXXX").string();
        m_folder = mkdtemp(tmpl.data());
        const std::string bin = PERNOLY_BIN_DIR;
        fs::copy_file(bin + "/database.ini", m_folder + "/database.ini");
        fs::copy(bin + "/Helpers", m_folder + "/Helpers", fs::copy_options::recursive);
        fs::copy(bin + "/Templates", m_folder + "/Templates", fs::copy_options::recursive);
        RunState().programFolder = m_folder;
        bench::SiteDocumentCounts counts;
        const std::string path = m_folder + "/site.qdb";
        m_ok = bench::MakeSiteDocument(path, pages, counts, m_error) && m_db.Open(path, false) && bench::AddHomePage(m_db);
        if (!m_ok && m_error.empty()) m_error = "cannot open the site document";
    }

    int m_pages;
    std::string m_folder, m_error;
    CQDB m_db;
    bool m_ok = false;
};

void PerPage(benchmark::State& state, const Site& site, double seconds) {
    state.counters["pages"] = site.Pages();
    state.counters["us/page"] = seconds * 1e6 / site.Pages();
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The site-map table as the document rebuilds it after a scan; the seconds of the build and of
// the save.
bool BuildTable(Site& site, double* buildSeconds = nullptr, double* saveSeconds = nullptr) {
    CQDB& db = site.Db();
    if (!db.BeginTrans()) return false;
    bool ok = db.ClearAppletTree();
    {
        auto start = std::chrono::steady_clock::now();
        CSiteMap map(&db, true);
        ok = map.BuildDirectoryTree(5) == 1 && ok;
        if (buildSeconds) *buildSeconds = Since(start);
        start = std::chrono::steady_clock::now();
        int rank = 0;
        ok = map.SaveTree(rank, 0) && ok;
        if (saveSeconds) *saveSeconds = Since(start);
    }
    return ok ? db.CommitTrans() : (db.Rollback(), false);
}

template <class F>
void Timed(benchmark::State& state, Site& site, F run) {
    if (!site.Ok()) {
        state.SkipWithError(site.Error().c_str());
        return;
    }
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!run()) {
            state.SkipWithError("the run failed");
            return;
        }
        double seconds = Since(start);
        state.SetIterationTime(seconds);
        total += seconds;
    }
    PerPage(state, site, total / static_cast<double>(state.iterations()));
}

void BM_SiteMapTable(benchmark::State& state) {
    Site& site = Site::Get(static_cast<int>(state.range(0)));
    double build = 0, save = 0;
    Timed(state, site, [&] { return BuildTable(site, &build, &save); });
    state.counters["rows"] = site.Db().CountRows("ZOL_APPLET_TREE1");
    state.counters["build_s"] = build;
    state.counters["save_s"] = save;
}

void BM_LinkTree(benchmark::State& state) {
    Site& site = Site::Get(static_cast<int>(state.range(0)));
    size_t nodes = 0;
    Timed(state, site, [&] {
        CSiteMap map(&site.Db(), false);
        bool ok = map.BuildLinkTree(4) == 1;
        std::vector<CTreeNode> roots;
        map.GetRoots(roots);
        nodes = 0;
        std::vector<int> stack;
        for (const CTreeNode& r : roots) stack.push_back(r.m_id);
        while (!stack.empty()) {
            const CTreeNode* node = map.GetNode(stack.back());
            stack.pop_back();
            ++nodes;
            for (const CInteger& c : node->m_children) stack.push_back(c.Get());
        }
        return ok;
    });
    state.counters["nodes"] = static_cast<double>(nodes);
}

template <class G>
void BM_Output(benchmark::State& state) {
    Site& site = Site::Get(static_cast<int>(state.range(0)));
    if (site.Ok() && site.Db().CountRows("ZOL_APPLET_TREE1") == 0 && !BuildTable(site)) {
        state.SkipWithError("the site-map table could not be built");
        return;
    }
    G generator(&site.Db());
    generator.SetSiteName("bench");
    Timed(state, site, [&] {
        std::string result;
        generator.Generate(result, "", true);
        return generator.GetLastStatus() == EGenerateStatus::ok;
    });
}

#define SIZES ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)
BENCHMARK(BM_SiteMapTable) SIZES;
BENCHMARK(BM_LinkTree) SIZES;
BENCHMARK_TEMPLATE(BM_Output, CTreeGenerator) SIZES;
BENCHMARK_TEMPLATE(BM_Output, CRdfGenerator) SIZES;
BENCHMARK_TEMPLATE(BM_Output, CHtmlSitemapGenerator) SIZES;

}  // namespace

BENCHMARK_MAIN();
