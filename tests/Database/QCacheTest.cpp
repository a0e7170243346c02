/*
 * Checks two bounded caches, one from text to id and one from id to text, whose entries sit in
 * sets of five. Texts chosen to share a set make evictions predictable, and the counters and pool
 * size show what happened inside. A lookup in the text cache returns 0 for a miss, so ids in use
 * start at 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Database/QCache.h"

namespace pernoly {
namespace {

// Texts that land in one set of a cache with the given number of sets.
std::vector<std::string> SameSetTexts(int sets, size_t count, size_t length) {
    std::vector<std::string> out;
    // The target set is that of a run of 'a'; candidates are numbers padded with 'x' to equal
    // length, such as xxxxxxxxx0 for length 10. The length must leave room for the digits. Hashing
    // is case-sensitive, so the cache under test must be too.
    uint32_t target = HashText(std::string(length, 'a'), true) % static_cast<uint32_t>(sets);
    for (int i = 0; out.size() < count; ++i) {
        std::string t = std::to_string(i);
        t = std::string(length - t.size(), 'x') + t;
        if (HashText(t, true) % static_cast<uint32_t>(sets) == target) out.push_back(t);
    }
    return out;
}

TEST(QCacheTest, GeometryRoundsToFiveWaySets) {
    // 98 entries are rounded up to 100, which makes 20 sets of five.
    CQValIdCache cache(98, 16, true, 255);
    EXPECT_EQ(cache.EntryCount(), 100);
    EXPECT_EQ(cache.SetCount(), 20);
    CQIdValCache ids(100, 16, 255);
    EXPECT_EQ(ids.SetCount(), 20);
}

TEST(QCacheTest, SixthTextEvictsTheLeastRecentAndItsBlockIsReused) {
    CQValIdCache cache(100, 16, true, 255);
    auto texts = SameSetTexts(cache.SetCount(), 7, 10);
    for (int i = 0; i < 5; ++i) cache.Insert(texts[i], i + 1);
    EXPECT_EQ(cache.Lookup(texts[0]), 1);  // now the most recent; texts[1] is the oldest
    size_t used = cache.PoolUsed();
    // texts[1] drops out and its block, of the same size class, takes the new text.
    cache.Insert(texts[5], 6);
    EXPECT_EQ(cache.PoolUsed(), used);
    EXPECT_EQ(cache.Lookup(texts[1]), 0);
    EXPECT_EQ(cache.Lookup(texts[0]), 1);
    EXPECT_EQ(cache.Lookup(texts[5]), 6);
    // The set is full again, so another of the first five texts has to go.
    cache.Insert(texts[6], 7);
    EXPECT_EQ(cache.Lookup(texts[6]), 7);
    cache.Insert(texts[6], 99);
    EXPECT_EQ(cache.Lookup(texts[6]), 7);  // a known text keeps its first id
}

TEST(QCacheTest, LimitsCaseAndClearing) {
    CQValIdCache cache(50, 5, true, 255);
    std::string longText(256, 'a');
    cache.Insert(longText, 3);
    // At 256 characters the text exceeds the limit of 255: the lookup counts as a miss, the
    // refused insert is not counted.
    EXPECT_EQ(cache.Lookup(longText), 0);
    EXPECT_EQ(cache.Counters().misses.load(), 1u);
    EXPECT_EQ(cache.Counters().inserts.load(), 0u);
    cache.Insert("Web", 4);
    EXPECT_EQ(cache.Lookup("web"), 0);
    CQValIdCache blind(50, 5, false, 255);
    blind.Insert("Web", 4);
    EXPECT_EQ(blind.Lookup("WEB"), 4);
    EXPECT_EQ(HashText("WeB", false), HashText("web", true));
    cache.Clear();
    EXPECT_EQ(cache.Lookup("Web"), 0);
    // Clearing does not bring the figure down to 0.
    EXPECT_EQ(cache.PoolUsed(), 4u);
    CQIdValCache ids(100, 30, 1);
    std::string text;
    EXPECT_FALSE(ids.Lookup(0, text));
    ids.Insert("ab", 5);  // longer than the maximum of 1: not kept
    EXPECT_FALSE(ids.Lookup(5, text));
    ids.Insert("a", 5);
    EXPECT_TRUE(ids.Lookup(5, text));
    EXPECT_EQ(text, "a");
}

TEST(QCacheConcurrencyTest, CountersAddUpUnderEightThreads) {
    CQValIdCache cache(200, 10, true, 255);
    CQIdValCache ids(200, 10, 255);
    constexpr int kThreads = 8, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // 500 texts compete for 200 entries, so evictions go on throughout. Threads also
                // meet on the same text: thread 0 in round 1 and thread 7 in round 0 both use
                // url-7.
                std::string text = "url-" + std::to_string((i * 7 + t) % 500);
                int32_t id = (i * 7 + t) % 500 + 1;
                if (cache.Lookup(text) == 0) cache.Insert(text, id);
                std::string back;
                if (!ids.Lookup(id, back)) ids.Insert(text, id);
            }
        });
    }
    for (auto& th : threads) th.join();
    const auto& c = cache.Counters();
    EXPECT_EQ(c.hits.load() + c.misses.load(), static_cast<uint32_t>(kThreads * kRounds));
    // Two threads can miss the same text before either inserts it, so the insert that finds it
    // present has to count as well.
    EXPECT_EQ(c.inserts.load(), c.misses.load());
    // Runs after the counter checks because these lookups change the counters.
    for (int i = 0; i < 500; ++i) {
        int32_t id = cache.Lookup("url-" + std::to_string(i));
        EXPECT_TRUE(id == 0 || id == i + 1);
    }
}

}  // namespace
}  // namespace pernoly
