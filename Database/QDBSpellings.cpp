/*
 * Tallies the spellings of each phrase id under the lock of the id's stripe, then picks the most
 * frequent. Count may run on many threads; Winners and Clear lock one stripe at a time, so
 * counting should have ended for a consistent result.
 */
#include "Database/QDBSpellings.h"

#include <algorithm>

namespace pernoly {

void CQDBSpellings::Count(int32_t id, std::string_view spelling) {
    // The unsigned cast keeps a negative id in range: -1 gives stripe 63.
    Stripe& stripe = m_stripes[static_cast<uint32_t>(id) % kStripes];
    std::lock_guard<std::mutex> lock(stripe.lock);
    Tally& tally = stripe.tallies[id];
    // Zero marks a tally just created by the lookup.
    if (tally.firstCount == 0) {
        tally.first.assign(spelling);
        tally.firstCount = 1;
        return;
    }
    if (spelling == tally.first) {
        ++tally.firstCount;
        return;
    }
    for (auto& other : tally.others)
        if (other.first == spelling) {
            ++other.second;
            return;
        }
    tally.others.emplace_back(std::string(spelling), 1);
}

std::vector<std::pair<int32_t, std::string>> CQDBSpellings::Winners(int32_t storedBefore) const {
    std::vector<std::pair<int32_t, std::string>> winners;
    for (const Stripe& stripe : m_stripes) {
        std::lock_guard<std::mutex> lock(stripe.lock);
        for (const auto& [id, tally] : stripe.tallies) {
            const std::string* best = &tally.first;
            uint32_t count = tally.firstCount;
            // Strictly more: a tie keeps the spelling met first.
            for (const auto& other : tally.others)
                if (other.second > count) {
                    best = &other.first;
                    count = other.second;
                }
            // First spelling met twice, another three times: the other is listed.
            if (best != &tally.first || id <= storedBefore) winners.emplace_back(id, *best);
        }
    }
    // The maps have no order; sorting gives ascending ids.
    std::sort(winners.begin(), winners.end());
    return winners;
}

void CQDBSpellings::Clear() {
    for (Stripe& stripe : m_stripes) {
        std::lock_guard<std::mutex> lock(stripe.lock);
        // Swapping also releases the buckets, which clear() may keep.
        std::unordered_map<int32_t, Tally>().swap(stripe.tallies);
    }
}

}  // namespace pernoly
