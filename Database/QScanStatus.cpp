#include "Database/QScanStatus.h"

namespace pernoly {

namespace {
uint32_t ThresholdOf(uint32_t slots) { return static_cast<uint32_t>(static_cast<uint64_t>(slots) * 85 / 100); }
}  // namespace

CQScanStatus::CQScanStatus(uint32_t slotCount, uint32_t growth)
    : m_slotCount(slotCount ? slotCount : 1), m_growth(growth ? growth : 1), m_threshold(ThresholdOf(m_slotCount)),
      m_slots(m_slotCount, 0) {}

// The slot that holds the id (bit 31 ignored) or the first empty slot of its probe run.
uint32_t CQScanStatus::Probe(uint32_t id) const {
    uint32_t slot = static_cast<uint32_t>(id * 374441u) % m_slotCount;
    for (;;) {
        uint32_t value = m_slots[slot];
        if (value == 0 || (value & ~kQueuedBit) == id) return slot;
        slot = slot + 1 == m_slotCount ? 0 : slot + 1;
    }
}

void CQScanStatus::Enter(uint32_t slot, uint32_t value) {
    m_slots[slot] = value;
    ++m_used;
    if (static_cast<uint32_t>(m_used) >= m_threshold) GrowLocked();
}

bool CQScanStatus::MarkQueued(int32_t id) {
    const uint32_t key = static_cast<uint32_t>(id) & ~kQueuedBit;
    {
        std::shared_lock<std::shared_mutex> ask(m_lock);
        if (m_slots[Probe(key)] != 0) return false;
    }
    std::unique_lock<std::shared_mutex> hold(m_lock);
    return MarkQueuedLocked(key);
}

bool CQScanStatus::MarkQueuedLocked(uint32_t key) {
    // Probed again: another thread may have entered it between the two locks.
    uint32_t slot = Probe(key);
    if (m_slots[slot] != 0) return false;
    Enter(slot, key | kQueuedBit);
    return true;
}

void CQScanStatus::MarkChecked(int32_t id) {
    std::unique_lock<std::shared_mutex> hold(m_lock);
    MarkCheckedLocked(static_cast<uint32_t>(id) & ~kQueuedBit);
}

void CQScanStatus::MarkCheckedLocked(uint32_t key) {
    uint32_t slot = Probe(key);
    if (m_slots[slot] != 0) {
        m_slots[slot] = key;
        return;
    }
    Enter(slot, key);
}

void CQScanStatus::Grow() {
    std::unique_lock<std::shared_mutex> hold(m_lock);
    GrowLocked();
}

void CQScanStatus::GrowLocked() {
    std::vector<uint32_t> old;
    old.swap(m_slots);
    m_slotCount += m_growth;
    m_threshold = ThresholdOf(m_slotCount);
    m_slots.assign(m_slotCount, 0);
    m_used = 0;
    for (uint32_t value : old) {
        if (value == 0) continue;
        if (value & kQueuedBit)
            MarkQueuedLocked(value & ~kQueuedBit);
        else
            MarkCheckedLocked(value);
    }
}

uint32_t CQScanStatus::FirstSlot() const { return NextSlot(0); }

uint32_t CQScanStatus::NextSlot(uint32_t slot) const {
    std::shared_lock<std::shared_mutex> hold(m_lock);
    for (uint32_t i = slot; i < m_slotCount; ++i)
        if (m_slots[i] != 0) return i + 1;
    return 0;
}

int32_t CQScanStatus::IdAt(uint32_t slot) const {
    std::shared_lock<std::shared_mutex> hold(m_lock);
    if (slot == 0 || slot > m_slotCount) return 0;
    return static_cast<int32_t>(m_slots[slot - 1] & ~kQueuedBit);
}

bool CQScanStatus::IsQueuedAt(uint32_t slot) const {
    std::shared_lock<std::shared_mutex> hold(m_lock);
    if (slot == 0 || slot > m_slotCount) return false;
    return (m_slots[slot - 1] & kQueuedBit) != 0;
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
    uint32_t key = static_cast<uint32_t>(id) & ~kQueuedBit;
    uint32_t value = m_slots[Probe(key)];
    if (value == 0) return 0;
    return (value & kQueuedBit) ? 1 : 2;
}

}  // namespace pernoly
