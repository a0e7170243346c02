// The scan's set of known URL ids: an open-addressing table that marks each id as queued (not
// yet checked) or checked, and as read for its links or checked for existence only. Questions
// share the set's lock and changes hold it alone: most links of a page are known already, so
// the workers asking about them seldom wait for each other.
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

    // What an existence check added to the scan's counts, kept until a read replaces it.
    enum Counted : uint8_t { kCountedBad = 1, kCountedWarned = 2, kCountedUntitled = 4 };
    // The read a link asks of a URL: its link kind and redirect count.
    struct Read {
        int kind;
        int redirectCount;
    };
    enum class Mark {
        Known,      // queued or checked already, read or as the link asks: nothing to queue
        New,        // entered: queue it
        Reread,     // checked for existence only: queue it to be read; `counted` is that check's
        ReadLater,  // its existence check is out: the read waits for its end (MarkChecked)
    };
    struct Marked {
        Mark mark;
        uint8_t counted;
    };
    // Marks the id queued for a link that reads it (`read`) or checks it for existence. A URL
    // that any reading link leads to is read once, whichever link came first.
    Marked MarkQueued(int32_t id, bool read = true, Read asked = {});
    // Marks the id checked (read or for existence, with what that check counted), entering it
    // when it was unknown. True for an existence check that a reading link met meanwhile: the
    // read it asked is in `wanted` and the id is queued again, to be read.
    bool MarkChecked(int32_t id, bool read = true, uint8_t counted = 0, Read* wanted = nullptr);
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
    // A slot holds the id in its low 32 bits and its state above them.
    static constexpr uint64_t kIdBits = 0xFFFFFFFFu;
    static constexpr uint64_t kQueued = 1ull << 32;
    static constexpr uint64_t kUnread = 1ull << 33;      // checked for existence only
    static constexpr uint64_t kReadWanted = 1ull << 34;  // to be read once its existence check ends
    static constexpr int kCountedShift = 40;             // Counted, of a checked unread id
    static constexpr int kKindShift = 48;                // the read wanted: kind, redirect count
    static constexpr int kRedirectShift = 56;
    uint32_t Probe(uint32_t id) const;
    // With the lock held alone.
    void Enter(uint32_t slot, uint64_t value);
    Marked MarkQueuedLocked(uint32_t key, bool read, Read asked);
    void GrowLocked();

    uint32_t m_slotCount;
    uint32_t m_growth;
    int32_t m_used = 0;
    uint32_t m_threshold;
    std::vector<uint64_t> m_slots;
    mutable std::shared_mutex m_lock;
};

}  // namespace pernoly
