// The scan's set of known URL ids: an open-addressing table that marks each id as queued (not
// yet checked) or checked. Questions share the set's lock and changes hold it alone: most links
// of a page are known already, so the workers asking about them seldom wait for each other.
#pragma once

#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace pernoly {

class CQScanStatus {
public:
    CQScanStatus(uint32_t slotCount, uint32_t growth);
    CQScanStatus(const CQScanStatus&) = delete;
    CQScanStatus& operator=(const CQScanStatus&) = delete;

    // False when the id is already queued or checked; otherwise marks it queued.
    bool MarkQueued(int32_t id);
    // Marks the id checked, entering it when it was unknown.
    void MarkChecked(int32_t id);
    // Adds the growth step to the table and enters every id again.
    void Grow();

    // Iteration over occupied slots: slot numbers from 1, 0 for none.
    uint32_t FirstSlot() const;
    uint32_t NextSlot(uint32_t slot) const;
    int32_t IdAt(uint32_t slot) const;
    bool IsQueuedAt(uint32_t slot) const;

    uint32_t SlotCount() const;
    uint32_t Threshold() const;
    int32_t Used() const;
    // The id's state: 0 unknown, 1 queued, 2 checked.
    int StateOf(int32_t id) const;

private:
    static constexpr uint32_t kQueuedBit = 0x80000000u;
    uint32_t Probe(uint32_t id) const;
    // With the lock held alone.
    void Enter(uint32_t slot, uint32_t value);
    bool MarkQueuedLocked(uint32_t key);
    void MarkCheckedLocked(uint32_t key);
    void GrowLocked();

    uint32_t m_slotCount;
    uint32_t m_growth;
    int32_t m_used = 0;
    uint32_t m_threshold;
    std::vector<uint32_t> m_slots;
    mutable std::shared_mutex m_lock;
};

}  // namespace pernoly
