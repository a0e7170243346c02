// The ids of one scan's URLs or key phrases by their text, shared by every thread of the scan.
// Texts compare as the site database compares them (ASCII letters without case), so the map and
// the table give one text one id. Lock-striped: threads asking for different texts seldom wait
// for each other.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pernoly {

class CQDBIdMap {
public:
    // 0 for a text not in the map.
    int32_t Find(std::string_view text) const;
    // The text's id; a text not yet in the map gets the id make answers (under the text's lock,
    // so that two threads never make two ids for one text), unless that is 0.
    int32_t FindOrAdd(std::string_view text, const std::function<int32_t()>& make, bool& created);
    void Add(std::string_view text, int32_t id);
    void Clear();
    size_t Size() const;

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const;
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    struct Stripe {
        mutable std::mutex lock;
        std::unordered_map<std::string, int32_t, Hash, Equal> ids;
    };
    static constexpr size_t kStripes = 64;
    Stripe& StripeOf(std::string_view text, size_t& hash);
    const Stripe& StripeOf(std::string_view text, size_t& hash) const;

    std::array<Stripe, kStripes> m_stripes;
};

}  // namespace pernoly
