// The scan controller's link path alone, on one thread: pages of 20 links and 3 images reported
// to a CUrlInfo as the HTML parser reports them, handed to CQScan::OnUrlChecked (the URL
// adapter, the scope filters, the scan-status table, the frontier of a real crawl driver) and
// made into the info updater's page record. No network, no database thread: URL ids come from
// a plain map. Prints the time and the heap allocations (operator new) per page.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Database/QScan.h"
#include "Database/QScanUrls.h"
#include "backend/LinkStatus.h"
#include "backend/TaskManager.h"
#include "backend/UrlInfo.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Counted, then the C heap as the default does; the pairing with free is the default's own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace pernoly;

// Queues into the frontier of a crawl driver whose workers never start.
class FrontierOnly : public IScanCrawl {
public:
    bool OpenSession() override { return true; }
    void CloseSession() override {}
    bool QueueUrl(const std::string& url, int linkKind, bool read, int redirectCount) override {
        return m_driver.QueueUrl(0, url, linkKind, read, nullptr, redirectCount);
    }
    bool QueueParsedUrl(const ScanUrl& url, int linkKind, bool read, int redirectCount) override {
        return m_driver.QueueUrl(0, url.parsed, linkKind, read, nullptr, redirectCount);
    }
    bool GetUrlContent(const std::string&, std::string&) override { return true; }
    void StartThreads() override {}
    void Stop() override {}
    void WaitForThreads() override {}
    int32_t MaxSubDirDepth() const override { return 100; }

private:
    CTaskManager m_driver{nullptr, nullptr, nullptr};
};

// Ids from a map; each page's record is made and dropped.
class MapDatabase : public IScanDatabase {
public:
    int32_t MaxText() const override { return 1024; }
    int32_t GetUrlId(const std::string& canonical) override {
        auto [it, added] = m_ids.emplace(canonical, static_cast<int32_t>(m_ids.size() + 1));
        return it->second;
    }
    bool Submit(int32_t, IScanPage& page) override {
        CQDBPageRecord record;
        return page.TakeRecord(record);
    }
    void AddRefusedUrl(int32_t) override {}
    std::vector<std::string> GetStartUrls() override { return {"http://127.0.0.1/"}; }
    std::vector<std::string> GetIncludePrefixes() override { return {"http://127.0.0.1/"}; }
    std::vector<std::string> GetExcludePrefixes() override { return {"http://127.0.0.1/private/"}; }
    std::vector<std::string> GetLowercasePrefixes() override { return {}; }
    std::vector<std::pair<std::string, std::string>> GetIndexFileNames() override {
        return {{"http://127.0.0.1/", "index.html"}};
    }
    bool StoreCrawlSettings() override { return true; }
    int32_t GetMaxKeyPhraseId() override { return 0; }
    void SetAbortCallback(ScanAbortRoutine, void*) override {}
    void ClearAbort() override {}
    void StopServers() override {}
    void SaveStatistics(const std::vector<std::pair<std::string, std::string>>&) override {}
    void SaveHighWaterMarks() override {}
    void ClearPreviousScan() override {}

private:
    std::unordered_map<std::string, int32_t> m_ids;
};

std::string PagePath(unsigned i) {
    char text[32];
    std::snprintf(text, sizeof text, "/d%04u/p%06u.html", i / 100, i);
    return text;
}

void BM_LinkPath(benchmark::State& state) {
    auto scan = std::make_unique<CQScan>(std::make_unique<MapDatabase>(), std::make_unique<FrontierOnly>(),
                                         std::make_shared<CScanUrls>(), nullptr);
    scan->Start(kNoTarget, false);
    std::mt19937 random(7);
    unsigned page = 0;
    uint64_t allocations = 0;
    // The link texts of a page are made before its count starts: the parser's own strings are
    // not the link path's.
    std::vector<std::string> images(3), links(20);
    for (auto _ : state) {
        const std::string url = "http://127.0.0.1" + PagePath(page);
        for (auto& image : images) image = "/img/i" + std::to_string(random() % 50) + ".gif";
        // Targets beyond the pages made keep found above checked, so the scan never ends.
        for (size_t l = 0; l < links.size(); ++l)
            links[l] = l % 4 ? PagePath(static_cast<unsigned>(random() % 300000)) : "p" + std::to_string(l) + ".html";
        const uint64_t before = g_allocations.load(std::memory_order_relaxed);
        CUrlInfo info(url);
        info.SetTitle(0, "Spring Rule Coast Autumn");
        info.SetContentType(0, "text/html");
        info.ReportStatus(0, 3, kStatusHttpOk, 901, nullptr, 200);
        for (const auto& image : images) info.AddLink(0, image, "x", kLinkImage, 0, 1, 1);
        for (const auto& link : links) info.AddLink(0, link, "mast", kLinkHyperlink, 0, -1, -1);
        CUrlInfoPage checked(info);
        scan->OnUrlChecked(checked);
        allocations += g_allocations.load(std::memory_order_relaxed) - before;
        ++page;
    }
    state.counters["allocations/page"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LinkPath)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
