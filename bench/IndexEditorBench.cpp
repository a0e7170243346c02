// The index editor's model on a benchmark site document: the time to load it, the time to list
// the pages of the most linked keyword and the keywords of one page, and the peak RSS, three
// runs apiece. Each run is a child process, so its peak RSS is its own.
//
//   IndexEditorBench DOCUMENT [RUNS]
//   IndexEditorBench --make PAGES DOCUMENT [RUNS]   (writes the benchmark site document first)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Database/QDB.h"
#include "bench/site/SiteDocument.h"
#include "platform/RunState.h"
#include "settings/IndexUrlInfo.h"

namespace {

using namespace pernoly;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Runs in the forked child, and its return value becomes the child's exit status. The counts start
// at -1, so a printed -1 means that step had no keyword or page to work on, while 0 is a real
// empty result.
int RunOnce(const std::string& document) {
    CQDB db;
    if (!db.Open(document, false)) {
        std::fprintf(stderr, "cannot open %s\n", document.c_str());
        return 1;
    }
    int32_t keyId = 0, links = 0;
    {
        // Picked before t0, so the cost of this query stays out of the load time. Equal counts are
        // settled by the id, which makes each run measure the same keyword.
        auto set = db.Select(
            "SELECT ZOL_KeyId, Count(*) FROM ZOL_URL_KEYPHRASE_RAW_203 GROUP BY ZOL_KeyId ORDER BY Count(*) "
            "DESC, "
            "ZOL_KeyId");
        if (!set->IsEOF()) {
            set->GetInt(1, keyId);
            set->GetInt(2, links);
        }
    }
    const auto t0 = Clock::now();
    CIndexUrlInfo model(db);
    const auto t1 = Clock::now();
    CKeyword* keyword = model.FindKeyword(keyId);
    const int pages = keyword ? model.LoadUrlsOfKeyword(*keyword, 0) : -1;
    const auto t2 = Clock::now();
    const int filtered = keyword ? model.LoadUrlsOfKeyword(*keyword, kSourceMeta | kSourceUser) : -1;
    const auto t3 = Clock::now();
    int keywordsOfPage = -1;
    // Takes whichever page comes first in the model's own order, not the page with the most
    // keywords.
    if (!model.Urls().empty()) keywordsOfPage = model.LoadKeywordsOfUrl(*model.Urls().begin()->second, 0);
    const auto t4 = Clock::now();
    std::printf(
        "  load %.3f s (%zu keywords, %zu pages); most linked keyword (%d links): %d pages in %.3f s, "
        "%d with a source clause in %.3f s; one page's %d keywords in %.4f s\n",
        Seconds(t0, t1), model.Keywords().size(), model.Urls().size(), links, pages, Seconds(t1, t2),
        filtered, Seconds(t2, t3), keywordsOfPage, Seconds(t3, t4));
    db.Close();
    std::fflush(stdout);  // the child ends with _exit
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    int makePages = 0;
    if (argc > 3 && std::strcmp(argv[1], "--make") == 0) {
        makePages = std::atoi(argv[2]);
        arg = 3;
    }
    if (argc <= arg) {
        std::fprintf(stderr, "usage: %s [--make PAGES] DOCUMENT [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string source = argv[arg];
    // With "--make 500 site.qdb 5", arg is 3 and argc is 5, so the run count is read from argv[4];
    // without the last word it is 3.
    const int runs = argc > arg + 1 ? std::atoi(argv[arg + 1]) : 3;
    // Goes two levels up from the path the program was started with: build/bench/IndexEditorBench
    // gives build/bin.
    const fs::path bin = fs::path(argv[0]).parent_path().parent_path() / "bin";
    const std::string scratch =
        fs::temp_directory_path() / ("index-editor-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    fs::copy_file(bin / "database.ini", scratch + "/database.ini");
    // Set before the fork, so each child inherits the scratch folder as its program folder.
    RunState().programFolder = scratch;
    if (makePages > 0) {
        bench::SiteDocumentCounts counts;
        std::string error;
        if (!bench::MakeSiteDocument(source, makePages, counts, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        std::printf("made %s: %lld pages, %lld phrases, %lld links\n", source.c_str(),
                    static_cast<long long>(counts.pages), static_cast<long long>(counts.phrases),
                    static_cast<long long>(counts.phraseLinks));
    }
    const std::string document = scratch + "/site.qdb";
    // The children open this copy, one after another, and leave the source document alone.
    fs::copy_file(source, document);
    int status = 0;
    for (int run = 1; run <= runs; ++run) {
        std::printf("run %d\n", run);
        // Text still buffered at the fork would be copied into the child and printed a second time
        // by its own flush.
        std::fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) _exit(RunOnce(document));
        int wstatus = 0;
        struct rusage usage {};
        // Returns the usage of this one child, where RUSAGE_CHILDREN would give the largest of
        // those so far. Linux counts ru_maxrss in kilobytes, so 204800 prints as 200.0 MB.
        wait4(pid, &wstatus, 0, &usage);
        std::printf("  peak RSS %.1f MB\n", usage.ru_maxrss / 1024.0);
        // A child ended by a signal counts as failed too; the remaining runs still go ahead.
        if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) status = 1;
    }
    fs::remove_all(scratch);
    return status;
}
