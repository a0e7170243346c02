#include "Database/QDBIdMap.h"

namespace pernoly {

namespace {

unsigned char Fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

}  // namespace

size_t CQDBIdMap::HashOf(std::string_view text) {
    // FNV-1a over the folded bytes, then mixed so that the stripe and the bucket use
    // different bits.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ Fold(c)) * 1099511628211ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h);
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

void CQDBIdMap::Add(std::string_view text, int32_t id) {
    const Probe probe{text, HashOf(text)};
    Stripe& stripe = StripeOf(probe);
    std::lock_guard<std::mutex> lock(stripe.lock);
    stripe.ids.emplace(Key{std::string(text), probe.hash}, id);
}

void CQDBIdMap::Clear() {
    for (Stripe& stripe : m_stripes) {
        std::lock_guard<std::mutex> lock(stripe.lock);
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
