// How often each spelling of a key phrase is met during a scan, so that a phrase is shown as
// most of its occurrences spell it (ties: the spelling met first). Shared by every thread of
// the scan; striped by phrase id.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pernoly {

class CQDBSpellings {
public:
    void Count(int32_t id, std::string_view spelling);
    // The phrases whose row may need another spelling, each with its most used one: those met
    // in several spellings whose most used is not the first met, and every phrase whose id is
    // at most storedBefore (its row was not written with a spelling of this scan).
    std::vector<std::pair<int32_t, std::string>> Winners(int32_t storedBefore) const;
    void Clear();

private:
    struct Tally {
        std::string first;
        uint32_t firstCount = 0;
        std::vector<std::pair<std::string, uint32_t>> others;  // in the order first met
    };
    struct alignas(64) Stripe {
        mutable std::mutex lock;
        std::unordered_map<int32_t, Tally> tallies;
    };
    static constexpr size_t kStripes = 64;
    std::array<Stripe, kStripes> m_stripes;
};

}  // namespace pernoly
