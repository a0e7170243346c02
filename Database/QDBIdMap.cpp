/*
 * Keeps ids by text in stripes that each have their own lock. A call hashes its text once, and
 * that hash picks both the stripe and the bucket. Hashing and comparing ignore ASCII case in the
 * same way; otherwise two spellings of one text could land in different stripes. No method holds
 * two stripe locks at once.
 */
#include "Database/QDBIdMap.h"

#include <cstring>

namespace pernoly {

namespace {

unsigned char Fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

size_t CQDBIdMap::HashOf(std::string_view text) {
    // Eight bytes at a time, each ASCII capital folded to its small letter (bit 5 added where
    // a byte lies in 'A'..'Z'), then mixed so that the stripe and the bucket use different bits.
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    // With the top bits masked off, a byte's sum stays within the byte. For 'A' (0x41), adding
    // 0x3F gives 0x80 and adding 0x25 gives 0x66, so only the first test sets bit 7; shifted down
    // by two it is 0x20, and 0x41 becomes 0x61. Bytes from 0x80 up are left alone, as Fold leaves
    // them.
    auto fold = [](uint64_t w) {
        const uint64_t heptets = w & (0x7F * kOnes);
        const uint64_t atLeastA = heptets + (0x80 - 'A') * kOnes;
        const uint64_t pastZ = heptets + (0x80 - 'Z' - 1) * kOnes;
        return w | (((atLeastA & ~pastZ & ~w) & (0x80 * kOnes)) >> 2);
    };
    auto mix = [](uint64_t h) {
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 33;
        return h;
    };
    const char* bytes = text.data();
    const size_t n = text.size();
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ fold(w)) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    // The last one to seven bytes are padded with zeros; the length in the seed tells "a" from "a"
    // with a NUL after it.
    if (i < n) {
        uint64_t w = 0;
        std::memcpy(&w, bytes + i, n - i);
        h = (h ^ fold(w)) * 0x9E3779B97F4A7C15ull;
    }
    return static_cast<size_t>(mix(h));
}

bool CQDBIdMap::Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Mostly a link spells its URL as the map does.
    if (a == b) return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

int32_t CQDBIdMap::Find(std::string_view text) const {
    const Probe probe{text, HashOf(text)};
    const Stripe& stripe = StripeOf(probe);
    std::lock_guard<std::mutex> lock(stripe.lock);
    auto it = stripe.ids.find(probe);
    return it == stripe.ids.end() ? 0 : it->second;
}

// make runs with the stripe locked, so it must not call back into this map. An answer of 0 stores
// nothing.
int32_t CQDBIdMap::FindOrAdd(std::string_view text, const std::function<int32_t()>& make, bool& created) {
    created = false;
    const Probe probe{text, HashOf(text)};
    Stripe& stripe = StripeOf(probe);
    std::lock_guard<std::mutex> lock(stripe.lock);
    auto it = stripe.ids.find(probe);
    if (it != stripe.ids.end()) return it->second;
    int32_t id = make();
    if (id == 0) return 0;
    stripe.ids.emplace(Key{std::string(text), probe.hash}, id);
    created = true;
    return id;
}

// A text already in the map keeps its first id.
void CQDBIdMap::Add(std::string_view text, int32_t id) {
    const Probe probe{text, HashOf(text)};
    Stripe& stripe = StripeOf(probe);
    std::lock_guard<std::mutex> lock(stripe.lock);
    stripe.ids.emplace(Key{std::string(text), probe.hash}, id);
}

void CQDBIdMap::Clear() {
    for (Stripe& stripe : m_stripes) {
        std::lock_guard<std::mutex> lock(stripe.lock);
        // The swap also frees the buckets, which clear() may keep.
        std::unordered_map<Key, int32_t, Hash, Equal>().swap(stripe.ids);
    }
}

size_t CQDBIdMap::Size() const {
    size_t n = 0;
    for (const Stripe& stripe : m_stripes) {
        std::lock_guard<std::mutex> lock(stripe.lock);
        n += stripe.ids.size();
    }
    return n;
}

}  // namespace pernoly
