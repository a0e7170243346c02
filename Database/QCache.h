// The name and id caches of a site database: fixed-size, five-way set-associative caches with
// most-recently-used order inside a set. Texts live in one growing pool with per-size free
// lists, so a lookup costs one hash, at most five comparisons and no allocation.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace pernoly {

uint32_t HashText(std::string_view text, bool caseSensitive);
uint32_t HashId(int32_t id);

// The text pool shared by both cache kinds: offsets, never pointers, so growth keeps entries valid.
class CQTextPool {
public:
    CQTextPool(size_t capacity, size_t maxLength);
    uint32_t Add(std::string_view text);
    void Free(uint32_t offset);
    const char* At(uint32_t offset) const { return m_bytes.data() + offset; }
    void Clear();
    size_t Used() const { return m_used; }
    size_t Capacity() const { return m_bytes.size(); }

private:
    static size_t BlockSize(size_t length) { return (length + 1 + 3) & ~size_t(3); }

    std::vector<char> m_bytes;
    size_t m_used = 4;
    std::vector<uint32_t> m_freeHeads;
};

struct CacheCounters {
    std::atomic<uint32_t> hits{0};
    std::atomic<uint32_t> misses{0};
    std::atomic<uint32_t> inserts{0};
};

// The sets, pool, lock and counters both cache kinds share; Entry has an offset and an id.
template <class Entry>
class CQSetCache {
public:
    int EntryCount() const { return m_entryCount; }
    int SetCount() const { return m_setCount; }
    size_t PoolUsed() const;
    const CacheCounters& Counters() const { return m_counters; }
    void Clear();

protected:
    CQSetCache(int entries, int averageLength, int maxLength);
    Entry* Set(uint32_t hash) { return &m_entries[(hash % static_cast<uint32_t>(m_setCount)) * 5]; }
    // Moves entry index of a set to its front.
    static void MoveToFront(Entry* set, size_t index);
    // Frees the fifth entry's block and empties it.
    void DropLast(Entry* set);
    // Puts a new entry in front; the others move one place back (the fifth is empty).
    void PushFront(Entry* set, Entry entry);
    void RemoveAt(Entry* set, size_t index);
    void WriteStatistics(std::ostream& out, const std::string& name, const char* kind);

    mutable std::mutex m_mutex;
    int m_entryCount;
    int m_setCount;
    size_t m_maxLength;
    std::vector<Entry> m_entries;
    CQTextPool m_pool;
    CacheCounters m_counters;
};

struct ValIdEntry {
    uint32_t hash = 0;
    uint32_t offset = 0;
    int32_t id = 0;
};

struct IdValEntry {
    uint32_t offset = 0;
    int32_t id = 0;
};

// Text to id.
class CQValIdCache : public CQSetCache<ValIdEntry> {
public:
    CQValIdCache(int entries, int averageLength, bool caseSensitive, int maxLength);
    int32_t Lookup(std::string_view text);
    void Insert(std::string_view text, int32_t id);
    // Forgets one text (a renamed or deleted key phrase).
    void Remove(std::string_view text);
    void DumpStatistics(const std::string& name, std::ostream& out) {
        WriteStatistics(out, name, "CQValIdCache");
    }

private:
    // The index of the text in its set, or -1.
    int Find(ValIdEntry* set, uint32_t hash, std::string_view text) const;
    bool m_caseSensitive;
};

// Id to text.
class CQIdValCache : public CQSetCache<IdValEntry> {
public:
    CQIdValCache(int entries, int averageLength, int maxLength);
    bool Lookup(int32_t id, std::string& text);
    void Insert(std::string_view text, int32_t id);
    void Remove(int32_t id);
    void DumpStatistics(const std::string& name, std::ostream& out) {
        WriteStatistics(out, name, "CQIdValCache");
    }

private:
    static int Find(IdValEntry* set, int32_t id);
};

}  // namespace pernoly
