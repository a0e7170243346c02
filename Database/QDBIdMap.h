// The ids of one scan's URLs or key phrases by their text, shared by every thread of the scan.
// Texts compare as the site database compares URLs (ASCII letters without case), so the map and
// the table give one text one id; key phrases are asked for by their case folding. Lock-striped:
// threads asking for different texts seldom wait for each other.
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
    // A text with its hash, made once per call: it picks the stripe and the bucket.
    struct Key {
        std::string text;
        size_t hash;
    };
    struct Probe {
        std::string_view text;
        size_t hash;
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(const Key& key) const { return key.hash; }
        size_t operator()(const Probe& probe) const { return probe.hash; }
    };
    struct Equal {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return Same(a.text, b.text);
        }
    };
    static size_t HashOf(std::string_view text);
    static bool Same(std::string_view a, std::string_view b);
    // A stripe to a cache line of its own: threads on neighbouring stripes do not slow each
    // other.
    struct alignas(64) Stripe {
        mutable std::mutex lock;
        std::unordered_map<Key, int32_t, Hash, Equal> ids;
    };
    static constexpr size_t kStripes = 64;
    Stripe& StripeOf(const Probe& probe) { return m_stripes[(probe.hash >> 58) % kStripes]; }
    const Stripe& StripeOf(const Probe& probe) const { return m_stripes[(probe.hash >> 58) % kStripes]; }

    std::array<Stripe, kStripes> m_stripes;
};

}  // namespace pernoly
