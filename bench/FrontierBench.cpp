// Frontier throughput: one AddUrl + NextUrl + ReleaseUrl + Release cycle per iteration, on
// one thread and on sixteen threads sharing one table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "backend/ConnectOptions.h"
#include "backend/HPSTable.h"
#include "tests/support/FakeFrontierOwner.h"

using namespace pernoly;

namespace {

test::FakeFrontierOwner g_owner;
CHPSTable* g_table = nullptr;

CHPSTable& Table() {
    static bool once = [] {
        // Keep the bench away from the user's own internet settings.
        setenv("PERNOLY_USER_DIR", "/tmp/pernoly-bench-profile", 1);
        return true;
    }();
    (void)once;
    static CConnectOptions options = [] {
        CConnectOptions o;
        o.SetMaxTotalTasks(1000);
        o.SetMaxTotalTasksPerHost(1000);
        o.SetMaxFileTasksPerHost(1000);
        return o;
    }();
    if (!g_table) g_table = new CHPSTable(&g_owner, options);
    return *g_table;
}

void BM_AddNextRelease(benchmark::State& state) {
    CHPSTable& table = Table();
    const std::string host = "host" + std::to_string(state.thread_index() % 500);
    const std::string path = "/dir/page.html";
    // Each thread reaches its hosts once, so file groups run up to their limits.
    table.GetGroup(host, 0, 5, "file", nullptr, nullptr)->GetHost()->SetReached();
    for (auto _ : state) {
        table.AddUrl(1, 0, true, host, 0, 5, nullptr, nullptr, path, "", "", "", "", 0);
        // Another thread may hold the group this URL joined; then take whatever is free.
        CURLToCheck* url = table.NextUrl();
        while (!url) url = table.NextUrl();
        CHPSUP* group = url->GetGroup();
        table.ReleaseUrl(url);
        group->Release();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_AddNextRelease)->Threads(1)->Threads(16)->UseRealTime();

BENCHMARK_MAIN();
