/*
 * Keeps the scan's URL ids in a linear-probing table whose 64-bit words hold an id and its state
 * together. MarkQueued moves an id from unknown to queued and MarkChecked moves it on to checked;
 * an id checked for existence only can return to queued once, to be read. Ids are not removed, and
 * the table grows at 85 percent full, so a probe always meets its id or an empty slot. A zero word
 * means empty, so ids must not be 0.
 */
#include "Database/QScanStatus.h"

namespace pernoly {

namespace {
// The product is made in 64 bits because slots * 85 would overflow 32 bits above some 50 million
// slots. 1000 slots give 850.
uint32_t ThresholdOf(uint32_t slots) { return static_cast<uint32_t>(static_cast<uint64_t>(slots) * 85 / 100); }
}  // namespace

// Zero arguments become 1: Probe divides by the slot count, and a growth of 0 would never make
// room.
CQScanStatus::CQScanStatus(uint32_t slotCount, uint32_t growth)
    : m_slotCount(slotCount ? slotCount : 1), m_growth(growth ? growth : 1), m_threshold(ThresholdOf(m_slotCount)),
      m_slots(m_slotCount, 0) {}

// The slot that holds the id or the first empty slot of its probe run.
uint32_t CQScanStatus::Probe(uint32_t id) const {
    // Id 5 in 1000 slots gives 1872205 % 1000, so its probe starts at index 205. The product may
    // wrap, which is harmless in unsigned arithmetic.
    uint32_t slot = static_cast<uint32_t>(id * 374441u) % m_slotCount;
    for (;;) {
        uint64_t value = m_slots[slot];
        if (value == 0 || (value & kIdBits) == id) return slot;
        slot = slot + 1 == m_slotCount ? 0 : slot + 1;
    }
}

// Growing replaces m_slots, so a caller's reference into the table is dead after this call.
void CQScanStatus::Enter(uint32_t slot, uint64_t value) {
    m_slots[slot] = value;
    ++m_used;
    if (static_cast<uint32_t>(m_used) >= m_threshold) GrowLocked();
}

CQScanStatus::Marked CQScanStatus::MarkQueued(int32_t id, bool read, Read asked) {
    const uint32_t key = static_cast<uint32_t>(id);
    {
        // A known id changes only when a reading link meets one checked for existence.
        std::shared_lock<std::shared_mutex> ask(m_lock);
        const uint64_t value = m_slots[Probe(key)];
        if (value != 0 && !(read && (value & kUnread))) return {Mark::Known, 0};
    }
    // The shared lock ended with the block above; asking for the exclusive one while still holding
    // it would deadlock.
    std::unique_lock<std::shared_mutex> hold(m_lock);
    return MarkQueuedLocked(key, read, asked);
}

CQScanStatus::Marked CQScanStatus::MarkQueuedLocked(uint32_t key, bool read, Read asked) {
    // Probed again: another thread may have changed it between the two locks.
    const uint32_t slot = Probe(key);
    uint64_t& value = m_slots[slot];
    if (value == 0) {
        Enter(slot, key | kQueued | (read ? 0 : kUnread));
        return {Mark::New, 0};
    }
    // Nothing changes for a link that only checks, for an id read or queued to be read, or for a
    // read already waiting: the first one asked wins.
    if (!read || !(value & kUnread) || (value & kReadWanted)) return {Mark::Known, 0};
    if (value & kQueued) {
        // Read after the existence check, never beside it: the check's row must not come last.
        value |= kReadWanted | static_cast<uint64_t>(asked.kind & 0xFF) << kKindShift |
                 static_cast<uint64_t>(asked.redirectCount & 0xFF) << kRedirectShift;
        return {Mark::ReadLater, 0};
    }
    // Handed back so the caller can correct its counts; 5 stands for kCountedBad plus
    // kCountedUntitled. The new word drops these bits along with kUnread.
    const auto counted = static_cast<uint8_t>(value >> kCountedShift & 0xFF);
    value = key | kQueued;
    return {Mark::Reread, counted};
}

bool CQScanStatus::MarkChecked(int32_t id, bool read, uint8_t counted, Read* wanted) {
    const uint32_t key = static_cast<uint32_t>(id);
    std::unique_lock<std::shared_mutex> hold(m_lock);
    const uint32_t slot = Probe(key);
    uint64_t& value = m_slots[slot];
    const uint64_t checked = read ? key : key | kUnread | static_cast<uint64_t>(counted) << kCountedShift;
    if (value == 0) {
        Enter(slot, checked);
        return false;
    }
    if (read || !(value & kUnread)) {
        // An existence check of an id a link asked to read leaves it as the read left it.
        if (read) value = key;
        return false;
    }
    // The waiting read is handed out and the id goes straight back to queued without kUnread, so a
    // later existence result cannot undo it.
    if (value & kReadWanted) {
        if (wanted)
            *wanted = {static_cast<int>(value >> kKindShift & 0xFF),
                       static_cast<int>(value >> kRedirectShift & 0xFF)};
        value = key | kQueued;
        return true;
    }
    value = checked;
    return false;
}

void CQScanStatus::Grow() {
    std::unique_lock<std::shared_mutex> hold(m_lock);
    GrowLocked();
}

void CQScanStatus::GrowLocked() {
    std::vector<uint64_t> old;
    old.swap(m_slots);
    m_slotCount += m_growth;
    m_threshold = ThresholdOf(m_slotCount);
    m_slots.assign(m_slotCount, 0);
    // The start index depends on the slot count, so every id is probed anew and takes its state
    // bits along. m_used stays, as the entries are the same.
    for (uint64_t value : old)
        if (value != 0) m_slots[Probe(static_cast<uint32_t>(value & kIdBits))] = value;
}

uint32_t CQScanStatus::FirstSlot() const { return NextSlot(0); }

// Slot numbers are index + 1, so passing 3 resumes at index 3, which is slot 4. The lock covers
// one call only, and growth between calls moves the ids, so a full walk needs a table that is not
// being added to.
uint32_t CQScanStatus::NextSlot(uint32_t slot) const {
    std::shared_lock<std::shared_mutex> hold(m_lock);
    for (uint32_t i = slot; i < m_slotCount; ++i)
        if (m_slots[i] != 0) return i + 1;
    return 0;
}

int32_t CQScanStatus::IdAt(uint32_t slot) const {
    std::shared_lock<std::shared_mutex> hold(m_lock);
    if (slot == 0 || slot > m_slotCount) return 0;
    return static_cast<int32_t>(m_slots[slot - 1] & kIdBits);
}

bool CQScanStatus::IsQueuedAt(uint32_t slot) const {
    std::shared_lock<std::shared_mutex> hold(m_lock);
    if (slot == 0 || slot > m_slotCount) return false;
    return (m_slots[slot - 1] & kQueued) != 0;
}

uint32_t CQScanStatus::SlotCount() const {
    std::shared_lock<std::shared_mutex> hold(m_lock);
    return m_slotCount;
}

uint32_t CQScanStatus::Threshold() const {
    std::shared_lock<std::shared_mutex> hold(m_lock);
    return m_threshold;
}

int32_t CQScanStatus::Used() const {
    std::shared_lock<std::shared_mutex> hold(m_lock);
    return m_used;
}

int CQScanStatus::StateOf(int32_t id) const {
    std::shared_lock<std::shared_mutex> hold(m_lock);
    const uint64_t value = m_slots[Probe(static_cast<uint32_t>(id))];
    if (value == 0) return 0;
    return (value & kQueued) ? 1 : 2;
}

}  // namespace pernoly
