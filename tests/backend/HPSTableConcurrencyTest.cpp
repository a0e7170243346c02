/*
 * Runs worker threads against one host table and counts what they are handed. Each worker takes a
 * URL from the table, checks the limits under the table's lock, plays the part of a checker, and
 * then drains the rest of that group before it lets the group go. The main thread fills in the
 * second half of the URLs meanwhile and clears a flag when it is through, which the workers need
 * to see before they may leave. The counters are atomic and are compared with the expected totals
 * after all threads have been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "backend/ConnectOptions.h"
#include "backend/HPSTable.h"
#include "platform/Registry.h"
#include "tests/support/FakeFrontierOwner.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;

// Sixteen workers run the crawl's worker loop over 200,000 URLs on 500 hosts with mixed schemes;
// a fake check learns versions and reachability as the checkers do and re-queues some URLs.
// Every URL is handed out exactly once (a re-queued one once more), and no limit is exceeded.
TEST(HPSTableConcurrencyTest, EveryUrlOnceWithinLimits) {
    test::TempDir dir;
    // The hive folder is a global setting, so it is switched before the table is built and put
    // back at the end.
    CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, dir.File("user"));
    test::FakeFrontierOwner owner;
    CConnectOptions options;
    CHPSTable table(&owner, options);
    constexpr int kUrls = 200000, kHosts = 500, kThreads = 16;
    const int32_t codes[] = {3, 4, 1, 5};
    const uint16_t ports[] = {80, 443, 21, 0};
    std::vector<std::atomic<int>> delivered(kUrls);
    std::atomic<int> violations{0}, requeued{0}, inFlight{0};

    // Half the URLs go in before the workers start, the rest while they run.
    auto addRange = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            // Each run of 500 ids visits all hosts with one scheme. Id 1234 gives 1234 / 500 = 2,
            // so FTP on port 21, at host h234.
            const int kind = (i / kHosts) % 4;
            table.AddUrl(static_cast<uint32_t>(i), 0, true, "h" + std::to_string(i % kHosts), ports[kind], codes[kind],
                         nullptr, nullptr, "/p" + std::to_string(i), "", "", "", "", 0);
        }
    };
    addRange(0, kUrls / 2);
    std::atomic<bool> adding{true};

    auto checkLimits = [&](CURLToCheck* url) {
        // The lock keeps the three counts and their limits from changing between the reads.
        std::lock_guard<std::recursive_mutex> lock(table.Lock());
        CHPSUP* g = url->GetGroup();
        CHPS* hps = g->GetHps();
        CHost* host = g->GetHost();
        int hpsLimit = 1;
        switch (hps->GetSchemeCode()) {
            case 1: hpsLimit = options.GetMaxFtpTasksPerHost(); break;
            case 5: hpsLimit = options.GetMaxFileTasksPerHost(); break;
            default: {
                int v = hps->GetHttpVersion();
                // An unknown version (0) allows one task; version 3 and the older one have
                // separate connection limits.
                hpsLimit = v == 0 ? 1 : v == 3 ? table.MaxConnectionsPerServer() : table.MaxConnectionsPer1_0Server();
            }
        }
        // The URL in hand is already counted as active, so reaching a limit is fine and only going
        // above it is a violation.
        if (table.GetActiveCount() > table.MaxTotalTasks() || host->GetActiveTasks() > table.MaxTotalTasksPerHost() ||
            hps->GetActiveTasks() > hpsLimit)
            violations.fetch_add(1);
    };

    auto worker = [&] {
        for (;;) {
            CURLToCheck* url = table.NextUrl();
            if (!url) {
                // An empty hand-out alone is no reason to leave: limits may be reached, URLs may
                // still be coming, or another worker may yet requeue one.
                if (!adding.load() && table.IsFinished() && inFlight.load() == 0) return;
                std::this_thread::yield();
                continue;
            }
            inFlight.fetch_add(1);
            // The group is fetched first because the entry must not be used after ReleaseUrl.
            CHPSUP* group = url->GetGroup();
            while (url) {
                checkLimits(url);
                delivered[url->GetUrlId()].fetch_add(1);
                CHPS* hps = group->GetHps();
                if (hps->GetHttpVersion() == 0) hps->SetHttpVersion(url->GetUrlId() % 2 ? 3 : 2);
                group->GetHost()->SetReached();
                // Requeuing raises the attempt count, so the copy fails this test and goes out
                // just once more. It has to happen before the entry is released.
                if (url->GetUrlId() % 97 == 0 && url->GetAttemptCount() < 3) {
                    url->Requeue();
                    requeued.fetch_add(1);
                }
                table.ReleaseUrl(url);
                url = table.NextUrlOfGroup(group);
            }
            // One release for the one NextUrl, however many URLs NextUrlOfGroup added in between.
            group->Release();
            inFlight.fetch_sub(1);
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(worker);
    addRange(kUrls / 2, kUrls);
    // Cleared only after the last AddUrl; earlier, workers could find the table empty and quit.
    adding.store(false);
    for (auto& t : threads) t.join();

    int missing = 0, wrong = 0;
    for (int i = 0; i < kUrls; ++i) {
        const int expected = i % 97 == 0 ? 2 : 1;
        if (delivered[i].load() == 0) ++missing;
        else if (delivered[i].load() != expected) ++wrong;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(wrong, 0);
    // Ids 0, 97, 194 and so on up to 199917 are requeued: 200096 / 97 = 2062.
    EXPECT_EQ(requeued.load(), (kUrls + 96) / 97);
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(table.GetActiveCount(), 0);
    EXPECT_TRUE(table.IsFinished());
    CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, "");
}
