/*
 * Answers text-to-id and id-to-text questions from memory. The hash of the key picks a set of five
 * neighbouring entries, which is searched from the front; a hit moves to the front, and a new key
 * pushes out the fifth entry, the one unused longest. Entries hold only an offset into the text
 * pool, so an entry and its block must be dropped together. Used entries stay packed at the front
 * of a set and id 0 marks an empty one, which lets a search stop at the first empty entry. One
 * mutex per cache guards entries and pool.
 */
#include "Database/QCache.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace pernoly {

namespace {

// Set() in the header multiplies by a literal 5, so the two must change together.
constexpr int kWays = 5;

// Rounds up to whole sets: 12 entries become 15, and anything below 5 becomes 5.
int RoundEntries(int entries) {
    if (entries < kWays) entries = kWays;
    return (entries + kWays - 1) / kWays * kWays;
}

// Average text plus terminator, rounded up to four bytes: length 10 gives 12. It only sizes the
// pool's first allocation.
size_t SlotSize(int averageLength) {
    return (static_cast<size_t>(std::max(averageLength, 0)) + 1 + 3) & ~size_t(3);
}

unsigned char LowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

}  // namespace

// Folds ASCII letters only, so without case sensitivity "A" and "a" both give 192504. Unsigned
// overflow simply wraps.
uint32_t HashText(std::string_view text, bool caseSensitive) {
    uint32_t h = 42;
    for (unsigned char c : text) {
        if (!caseSensitive) c = LowerAscii(c);
        h = h * 3877u + c + 29573u;
    }
    return h;
}

uint32_t HashId(int32_t id) {
    uint32_t v = static_cast<uint32_t>(id);
    return (v * 3877u + 29573u) * 3877u + 29573u;
}

CQTextPool::CQTextPool(size_t capacity, size_t maxLength)
    : m_bytes(std::max<size_t>(capacity, 8)), m_freeHeads(((maxLength + 2 + 3) / 4 * 4 - 1) / 4 + 1, 0) {}

// Reuses a freed block of the same size class if there is one, otherwise takes fresh bytes at the
// end. The text must not point into this pool, because growing can move the bytes.
uint32_t CQTextPool::Add(std::string_view text) {
    size_t size = BlockSize(text.size());
    size_t cls = size / 4;
    uint32_t offset = 0;
    if (cls < m_freeHeads.size() && m_freeHeads[cls] != 0) {
        offset = m_freeHeads[cls];
        // A free block keeps the offset of the next free one in its first four bytes; this makes
        // that one the new head, 0 ending the list.
        std::memcpy(&m_freeHeads[cls], m_bytes.data() + offset, sizeof(uint32_t));
    } else {
        if (m_used + size > m_bytes.size())
            m_bytes.resize(std::max(m_used + size, static_cast<size_t>(m_bytes.size() * 1.2)));
        offset = static_cast<uint32_t>(m_used);
        m_used += size;
    }
    std::memcpy(m_bytes.data() + offset, text.data(), text.size());
    m_bytes[offset + text.size()] = '\0';
    return offset;
}

void CQTextPool::Free(uint32_t offset) {
    if (offset == 0) return;
    // The length comes from the terminator, so it must be read before the link overwrites the
    // text. A text of 5 characters has an 8-byte block and goes to list 2.
    size_t cls = BlockSize(std::strlen(m_bytes.data() + offset)) / 4;
    if (cls >= m_freeHeads.size()) return;
    std::memcpy(m_bytes.data() + offset, &m_freeHeads[cls], sizeof(uint32_t));
    m_freeHeads[cls] = offset;
}

void CQTextPool::Clear() {
    std::fill(m_freeHeads.begin(), m_freeHeads.end(), 0);
    // Starts at 4 so that no block gets offset 0, which means "none" in entries and free lists.
    // Offsets handed out earlier are void from here on.
    m_used = 4;
}

template <class Entry>
CQSetCache<Entry>::CQSetCache(int entries, int averageLength, int maxLength)
    : m_entryCount(RoundEntries(entries)),
      m_setCount(m_entryCount / kWays),
      m_maxLength(static_cast<size_t>(std::max(maxLength, 0))),
      m_entries(static_cast<size_t>(m_entryCount)),
      m_pool(static_cast<size_t>(m_entryCount) * SlotSize(averageLength), m_maxLength) {}

// Takes the lock itself, so it must not be called with the mutex held. Freed blocks still count as
// used.
template <class Entry>
size_t CQSetCache<Entry>::PoolUsed() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pool.Used();
}

template <class Entry>
void CQSetCache<Entry>::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::fill(m_entries.begin(), m_entries.end(), Entry{});
    m_pool.Clear();
}

template <class Entry>
void CQSetCache<Entry>::MoveToFront(Entry* set, size_t index) {
    Entry e = set[index];
    for (size_t i = index; i > 0; --i) set[i] = set[i - 1];
    set[0] = e;
}

// Overwrites the fifth entry without freeing its block, hence DropLast has to come first.
template <class Entry>
void CQSetCache<Entry>::PushFront(Entry* set, Entry entry) {
    for (size_t i = kWays - 1; i > 0; --i) set[i] = set[i - 1];
    set[0] = entry;
}

template <class Entry>
void CQSetCache<Entry>::DropLast(Entry* set) {
    if (set[kWays - 1].id == 0) return;
    m_pool.Free(set[kWays - 1].offset);
    set[kWays - 1] = Entry{};
}

// Closes the gap, since an empty entry in the middle would hide those behind it from Find.
template <class Entry>
void CQSetCache<Entry>::RemoveAt(Entry* set, size_t index) {
    m_pool.Free(set[index].offset);
    for (size_t j = index; j + 1 < kWays; ++j) set[j] = set[j + 1];
    set[kWays - 1] = Entry{};
}

template <class Entry>
void CQSetCache<Entry>::WriteStatistics(std::ostream& out, const std::string& name, const char* kind) {
    out << "==== " << name << " " << kind << " Statistics - size " << m_entryCount << "(" << m_setCount
        << " x " << kWays << ")\n"
        << "  Hits:        " << m_counters.hits.load() << "\n"
        << "  Misses:      " << m_counters.misses.load() << "\n"
        << "  Inserts:     " << m_counters.inserts.load() << "\n"
        << "  String Pool: " << PoolUsed() << "\n\n";
}

// The template bodies live in this source file, so another entry type needs its own instantiation
// here.
template class CQSetCache<ValIdEntry>;
template class CQSetCache<IdValEntry>;

CQValIdCache::CQValIdCache(int entries, int averageLength, bool caseSensitive, int maxLength)
    : CQSetCache(entries, averageLength, maxLength), m_caseSensitive(caseSensitive) {}

int CQValIdCache::Find(ValIdEntry* set, uint32_t hash, std::string_view text) const {
    for (size_t i = 0; i < kWays && set[i].id != 0; ++i) {
        // The cheap hash comparison spares most text comparisons; the text still decides, as
        // different texts can share a hash.
        if (set[i].hash != hash) continue;
        std::string_view stored(m_pool.At(set[i].offset));
        if (m_caseSensitive ? stored == text : EqualsNoCase(stored, text)) return static_cast<int>(i);
    }
    return -1;
}

int32_t CQValIdCache::Lookup(std::string_view text) {
    // Insert refuses texts this long, so the miss is certain without hashing or locking.
    if (text.size() > m_maxLength) {
        ++m_counters.misses;
        return 0;
    }
    uint32_t h = HashText(text, m_caseSensitive);
    std::lock_guard<std::mutex> lock(m_mutex);
    ValIdEntry* set = Set(h);
    int i = Find(set, h, text);
    if (i < 0) {
        ++m_counters.misses;
        return 0;
    }
    MoveToFront(set, static_cast<size_t>(i));
    ++m_counters.hits;
    return set[0].id;
}

// A text already present keeps its old id and only moves to the front; to change the id, call
// Remove first. Id 0 is refused because it marks an empty entry.
void CQValIdCache::Insert(std::string_view text, int32_t id) {
    if (text.size() > m_maxLength || id == 0) return;
    uint32_t h = HashText(text, m_caseSensitive);
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_counters.inserts;
    ValIdEntry* set = Set(h);
    int i = Find(set, h, text);
    if (i >= 0) {
        MoveToFront(set, static_cast<size_t>(i));
        return;
    }
    DropLast(set);  // first, so that its block can take the new text
    PushFront(set, ValIdEntry{h, m_pool.Add(text), id});
}

void CQValIdCache::Remove(std::string_view text) {
    if (text.size() > m_maxLength) return;
    uint32_t h = HashText(text, m_caseSensitive);
    std::lock_guard<std::mutex> lock(m_mutex);
    ValIdEntry* set = Set(h);
    int i = Find(set, h, text);
    if (i >= 0) RemoveAt(set, static_cast<size_t>(i));
}

CQIdValCache::CQIdValCache(int entries, int averageLength, int maxLength)
    : CQSetCache(entries, averageLength, maxLength) {}

int CQIdValCache::Find(IdValEntry* set, int32_t id) {
    for (size_t i = 0; i < kWays && set[i].id != 0; ++i)
        if (set[i].id == id) return static_cast<int>(i);
    return -1;
}

bool CQIdValCache::Lookup(int32_t id, std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (id != 0) {
        IdValEntry* set = Set(HashId(id));
        int i = Find(set, id);
        if (i >= 0) {
            // Copied under the lock, and before the move, after which index i holds another entry.
            // On a miss the caller's text stays untouched.
            text = m_pool.At(set[i].offset);
            MoveToFront(set, static_cast<size_t>(i));
            ++m_counters.hits;
            return true;
        }
    }
    ++m_counters.misses;
    return false;
}

// An id already present keeps its old text, so a renamed one needs Remove before Insert.
void CQIdValCache::Insert(std::string_view text, int32_t id) {
    if (text.size() > m_maxLength || id == 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_counters.inserts;
    IdValEntry* set = Set(HashId(id));
    int i = Find(set, id);
    if (i >= 0) {
        MoveToFront(set, static_cast<size_t>(i));
        return;
    }
    DropLast(set);
    PushFront(set, IdValEntry{m_pool.Add(text), id});
}

void CQIdValCache::Remove(int32_t id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (id == 0) return;
    IdValEntry* set = Set(HashId(id));
    int i = Find(set, id);
    if (i >= 0) RemoveAt(set, static_cast<size_t>(i));
}

}  // namespace pernoly
