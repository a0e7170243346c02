// Output rate of the three data-file writers on one core, fed records of realistic sizes:
// keywords of about 15 bytes, URLs of about 60, titles of about 40, 10 phrases per page. The
// figure is bytes_per_second (the file written per second, page cache included).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "generators/AppletIndex1DataFile.h"
#include "generators/AppletTree1DataFile.h"
#include "generators/CgiIndex1DataFile.h"

namespace {

using namespace pernoly;

// Each of the three benchmarks writes one complete data file per iteration, to the same scratch
// path, from a record set built once on first use. Creating the writer, adding the records and
// closing the file are inside the timed loop, while the input is ready before it. Keywords and
// URLs go in sorted order, and the index writers refer to them by their position in the sorted
// vectors. The byte total is read before Close and summed over the iterations to give the rate.
struct Records {
    std::vector<std::string> keywords;  // sorted, ~15 bytes
    std::vector<std::string> urls;      // sorted, ~60 bytes
    std::vector<std::string> titles;    // ~40 bytes
};

std::string Word(std::mt19937& rng, size_t length) {
    std::string w;
    for (size_t i = 0; i < length; ++i) w += static_cast<char>('a' + rng() % 26);
    return w;
}

const Records& Data() {
    static const Records records = [] {
        Records r;
        std::mt19937 rng(7);
        const int pages = 20000;
        // 6 letters, a space and 8 letters make 15 bytes, and 2 * 20000 gives 40000 keywords.
        for (int i = 0; i < 2 * pages; ++i) r.keywords.push_back(Word(rng, 6) + " " + Word(rng, 8));
        for (int i = 0; i < pages; ++i) {
            // The fixed text and the words come to 60 bytes, so with the 1 to 5 digits of i a URL
            // has 61 to 65. The number also keeps the URLs distinct if the random words repeat.
            r.urls.push_back("http://www.example.com/" + Word(rng, 8) + "/" + Word(rng, 10) + "/" + Word(rng, 8) +
                             "/page" + std::to_string(i) + ".htm");
            r.titles.push_back("The " + Word(rng, 7) + " " + Word(rng, 9) + " and " + Word(rng, 8) + " page");
        }
        std::sort(r.keywords.begin(), r.keywords.end());
        // The titles are not reordered with the URLs, so titles[u] need not be the one made
        // together with urls[u]. They are random and equally long, so the output size does not
        // depend on the pairing.
        std::sort(r.urls.begin(), r.urls.end());
        return r;
    }();
    return records;
}

std::string Scratch() {
    static const std::string path = [] {
        // mkdtemp writes the folder name over the X characters in place, so it needs a writable
        // string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "pernoly-bench-XXXXXX").string();
        return std::string(mkdtemp(tmpl.data())) + "/bench.dat";
    }();
    return path;
}

void BM_Index1(benchmark::State& state) {
    const Records& r = Data();
    int64_t bytes = 0;
    for (auto _ : state) {
        CAppletIndex1DataFile file;
        file.Create(Scratch());
        for (size_t k = 0; k < r.keywords.size(); ++k) {
            // For k = 3000 the pages are 1000, 1977, 2954, 3931 and 4908, because 21000 wraps at
            // 20000 URLs. Five steps of 977 stay below 20000, so no keyword gets the same page
            // twice.
            file.AddKeyword(r.keywords[k]);
            // Each page carries 10 phrases, so a phrase has about 5 pages.
            for (size_t u = 0; u < 5; ++u) file.AddKeywordUrl(static_cast<uint32_t>((k * 7 + u * 977) % r.urls.size()));
            file.FlushKeywordUrls();
        }
        for (size_t u = 0; u < r.urls.size(); ++u) file.AddUrl(r.urls[u], r.titles[u]);
        bytes += file.GetTotalBytes();
        file.Close();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Index1)->Unit(benchmark::kMillisecond);

void BM_Tree1(benchmark::State& state) {
    const Records& r = Data();
    int64_t bytes = 0;
    for (auto _ : state) {
        CAppletTree1DataFile file;
        file.Create(Scratch());
        for (size_t u = 0; u < r.urls.size(); ++u) file.AddNode(static_cast<uint32_t>(u % 6), r.urls[u], r.titles[u]);
        bytes += file.GetTotalBytes();
        file.Close();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Tree1)->Unit(benchmark::kMillisecond);

void BM_Cgi1(benchmark::State& state) {
    const Records& r = Data();
    // Every page with its 10 related phrases; each phrase lists 5 pages.
    std::vector<CUrlData> pages;
    for (size_t u = 0; u < r.urls.size(); ++u) {
        CUrlData page(r.urls[u], r.titles[u], u % 3 ? "Ann Author" : "", "A description of " + r.titles[u],
                      1700000000u + static_cast<uint32_t>(u));
        for (size_t k = 0; k < 10; ++k) {
            // 20000 pages with 10 phrases fill 200000 places, so each of the 40000 phrases is used
            // by five pages; page 4000 starts again at phrase 0.
            size_t n = (u * 10 + k) % r.keywords.size();
            page.AddRelatedPhrase(r.keywords[n], static_cast<uint32_t>(n));
        }
        pages.push_back(std::move(page));
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        CCgiIndex1DataFile file;
        file.Create(Scratch());
        for (const std::string& k : r.keywords) file.AddPhrase(k);
        file.EndPhrases();
        for (size_t k = 0; k < r.keywords.size(); ++k) {
            // The last argument is true for the first four records of a phrase and false for the
            // fifth, which tells the writer where the list ends.
            for (size_t i = 0; i < 5; ++i)
                file.AddUrlRecord(static_cast<uint32_t>(k), r.keywords[k], pages[(k * 7 + i * 977) % pages.size()],
                                  i + 1 < 5);
        }
        bytes += file.GetTotalBytes();
        file.Close();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Cgi1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
