// Inserts per second through CQDBConnectoid into an SQLite document (WAL, synchronous NORMAL):
// each insert committed on its own, and a batch inside one transaction.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Database/QDB.h"
#include "platform/RunState.h"

namespace {

using namespace pernoly;

struct Document {
    Document() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pernoly-bench-XXXXXX").string();
        folder = mkdtemp(tmpl.data());
        RunState().programFolder = folder;
        ok = db.Open(folder + "/bench.qdb", true);
    }
    ~Document() {
        db.Close();
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    CQDB db;
    bool ok = false;
};

const char* const kInsert =
    "INSERT INTO ZOL_REFERENCE_203 (ZOL_FromUrlId,ZOL_ToUrlId,ZOL_Fragment,ZOL_ContextType,"
    "ZOL_Context,ZOL_Position) VALUES (?,?,?,?,?,?)";

void Insert(CQDB& db, int i) {
    int to = i * 7, kind = 0;
    db.Execute(kInsert, "iisisi", &i, &to, "fragment", &kind, "link text of a page", &i);
}

void BM_InsertAutocommit(benchmark::State& state) {
    Document doc;
    if (!doc.ok) {
        state.SkipWithError("cannot create the document");
        return;
    }
    int i = 0;
    for (auto _ : state) Insert(doc.db, ++i);
    state.counters["inserts/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}

void BM_InsertInTransaction(benchmark::State& state) {
    Document doc;
    if (!doc.ok) {
        state.SkipWithError("cannot create the document");
        return;
    }
    const int batch = static_cast<int>(state.range(0));
    int i = 0;
    for (auto _ : state) {
        doc.db.BeginTrans();
        for (int k = 0; k < batch; ++k) Insert(doc.db, ++i);
        doc.db.CommitTrans();
    }
    state.counters["inserts/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InsertAutocommit)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_InsertInTransaction)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
