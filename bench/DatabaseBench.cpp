// Inserts per second through CQDBConnectoid into an SQLite document (WAL, synchronous NORMAL):
// each insert committed on its own, and a batch inside one transaction; and reference rows per
// second through the info updater's row inserter, as JSON texts through the driver and bound to
// SQLite's own statement on a connection of the file's own.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Database/QDB.h"
#include "Database/QDBFileWriter.h"
#include "Database/QDBRowInserter.h"
#include "platform/RunState.h"

namespace {

using namespace pernoly;

// Each benchmark run works on a new SQLite document in a temporary folder of its own, which goes
// away when the run ends, so no run starts with rows left by another. The insert benchmarks send
// single statements through the driver, with or without a transaction around them. The reference
// benchmark sends the same rows through one row inserter that is switched between two routes
// before the first row. Rates are counted in rows, not in iterations.
struct Document {
    Document() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "pernoly-bench-XXXXXX").string();
        folder = mkdtemp(tmpl.data());
        RunState().programFolder = folder;
        ok = db.Open(folder + "/bench.qdb", true);
    }
    ~Document() {
        // The database is closed before its folder is removed, so the files are no longer held
        // open by this connection.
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
    // The type string has one letter for each placeholder, and the arguments must follow it:
    // integers go by address, text as a plain pointer. For i = 3 the row runs from URL 3 to URL
    // 21.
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
        // One iteration is a whole batch, and i runs on across batches, so three iterations of
        // 1000 count as 3000 inserts.
        for (int k = 0; k < batch; ++k) Insert(doc.db, ++i);
        doc.db.CommitTrans();
    }
    state.counters["inserts/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}

// arg 0: JSON rows through the driver; 1: the file's own connection. 2,000 rows a transaction.
void BM_ReferenceRows(benchmark::State& state) {
    Document doc;
    if (!doc.ok) {
        state.SkipWithError("cannot create the document");
        return;
    }
    const bool native = state.range(0) == 1;
    CQDBFileWriter file(doc.db);
    // Only the native route opens this second connection, on the same file that doc.db already has
    // open.
    if (native && !file.Open(doc.folder + "/bench.qdb", 30000, 8192)) {
        state.SkipWithError("cannot open the file");
        return;
    }
    // Position comes before Context here, unlike in kInsert. The calls in the row loop must keep
    // to this column order and to the types in "iisiis".
    CQDBRowInserter rows(doc.db, "bench",
                         "INSERT INTO ZOL_REFERENCE_203 (ZOL_FromUrlId, ZOL_ToUrlId, ZOL_Fragment, ZOL_ContextType, "
                         "ZOL_Position, ZOL_Context) VALUES ",
                         "(?,?,?,?,?,?)", "iisiis");
    if (native)
        rows.UseFile(&file);
    else
        rows.UseJsonRows();
    const std::string context = "link text of a page";
    int32_t from = 0, kind = 0;
    int64_t written = 0;
    for (auto _ : state) {
        ++from;
        native ? file.Begin() : doc.db.BeginTrans();
        for (int32_t to = 1; to <= 2000; ++to) {
            rows.Int(&from);
            rows.Int(&to);
            // Text takes either a character pointer or a pointer to std::string, so a bare nullptr
            // would be ambiguous; the cast picks the first.
            rows.Text(static_cast<const char*>(nullptr));
            rows.Int(&kind);
            rows.Int(nullptr);
            rows.Text(&context);
            rows.EndRow();
        }
        // The flush comes before the commit, so that rows the inserter still holds go into this
        // transaction.
        rows.Flush();
        native ? file.Commit() : doc.db.CommitTrans();
        written += 2000;
    }
    rows.Reset();
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(written), benchmark::Counter::kIsRate);
}

// A fixed count gives both routes the same work, 250 * 2000 = 500000 rows into a table growing at
// the same pace. Real time includes the waits for the disk.
BENCHMARK(BM_ReferenceRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(250)->UseRealTime();
BENCHMARK(BM_InsertAutocommit)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_InsertInTransaction)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
