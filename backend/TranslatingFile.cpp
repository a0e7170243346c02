/*
 * Converts Japanese text in JIS or EUC to Shift-JIS while it is being read, and passes other text
 * through unchanged. The first read fills one block and, unless a code was set beforehand, scores
 * that block against the three encodings to pick one for the whole stream. Plain and Shift-JIS
 * text is then copied straight from the block, while JIS and EUC go byte by byte through a state
 * machine. Its steps push bytes into a small ring queue and may take the newest ones back once a
 * sequence proves complete. The state outlives each read, so a character or escape may straddle
 * blocks or caller buffers.
 */
#include "backend/TranslatingFile.h"

#include <algorithm>
#include <cstring>

#include "extractor/KxJapaneseCodes.h"

namespace pernoly {

namespace {

constexpr int kEsc = 0x1B;

bool InRange(int c, int low, int high) {
    return c >= low && c <= high;
}

}  // namespace

// A short count means the end is near, and 0 means it is reached; m_pos never passes the size, so
// the subtraction cannot wrap.
size_t CMemoryFile::Read(void* buffer, size_t count) {
    const size_t n = std::min(count, m_bytes.size() - m_pos);
    std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    return n;
}

// ---- CPendingQueue

bool CPendingQueue::Push(unsigned char byte) {
    if (IsFull()) return false;
    m_bytes[m_tail] = byte;
    m_tail = (m_tail + 1) % kSize;
    ++m_count;
    return true;
}

// Takes back the newest n bytes, as if they had not been pushed; the clamp keeps a larger n from
// moving the tail past the head.
void CPendingQueue::Unpush(int n) {
    n = std::clamp(n, 0, m_count);
    m_tail = (m_tail - n + kSize) % kSize;
    m_count -= n;
}

int CPendingQueue::Pop() {
    if (IsEmpty()) return -1;
    const int byte = m_bytes[m_head];
    m_head = (m_head + 1) % kSize;
    --m_count;
    return byte;
}

// Removes the newest byte, not the oldest as Pop does: a decoder uses it to fetch the lead byte it
// queued one step earlier.
int CPendingQueue::PopBack() {
    if (IsEmpty()) return -1;
    m_tail = (m_tail - 1 + kSize) % kSize;
    --m_count;
    return m_bytes[m_tail];
}

// Index 0 is the newest byte. Adding a multiple of kSize keeps the left side of % from going
// negative when the tail has wrapped.
int CPendingQueue::PeekBack(int i) const {
    if (i < 0 || i >= m_count) return -1;
    return m_bytes[(m_tail - 1 - i + 2 * kSize) % kSize];
}

int CPendingQueue::Drain(unsigned char* buffer, int n) {
    int moved = 0;
    while (moved < n && !IsEmpty()) buffer[moved++] = static_cast<unsigned char>(Pop());
    return moved;
}

// ---- Scores

int ScoreJis(const unsigned char* block, int length) {
    int sequences = 0;
    for (int i = 0; i < length; ++i) {
        // JIS is a seven-bit code, so a single byte with the high bit set rules it out.
        if (block[i] & 0x80) return 0;
    }
    for (int i = 0; i + 2 < length; ++i) {
        if (block[i] != kEsc) continue;
        const int a = block[i + 1], b = block[i + 2];
        if ((a == '$' && (b == '@' || b == 'B')) ||
            (a == '(' && (b == '@' || b == 'B' || b == 'I' || b == 'J')))
            ++sequences;
    }
    if (sequences > 4) return 4;
    if (sequences >= 3) return 3;
    if (sequences >= 1) return 1;
    return 0;
}

// Returns 0 as soon as a byte breaks the EUC pattern. Pure ASCII scores 1, which is below the
// score for leaving text alone, so it is not taken for EUC.
int ScoreEuc(const unsigned char* block, int length) {
    int characters = 0;
    int i = 0;
    while (i < length) {
        const int c = block[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // A character cut off by the end of the block is neither counted nor held against the text.
        int size, low, high;
        if (c == 0x8E) {
            size = 2, low = 0xA1, high = 0xDF;
        } else if (c == 0x8F) {
            size = 3, low = 0xA1, high = 0xFE;
        } else if (InRange(c, 0xA1, 0xFE)) {
            size = 2, low = 0xA1, high = 0xFE;
        } else {
            return 0;
        }
        for (int k = 1; k < size && i + k < length; ++k) {
            if (!InRange(block[i + k], low, high)) return 0;
        }
        // With length 10, a two-byte character starting at index 9 gives 11 and is not counted,
        // though it does not lower the score either.
        if (i + size <= length) ++characters;
        i += size;
    }
    if (characters > 9) return 4;
    if (characters >= 3) return 3;
    return 1;
}

int ScoreShiftJis(const unsigned char* block, int length) {
    int single = 0, twoByte = 0, bad = 0;
    for (int i = 0; i < length; ++i) {
        const int c = block[i];
        const bool lead = InRange(c, 129, 159) || c == 224 || c == 239 || InRange(c, 240, 252);
        if (lead) {
            if (i + 1 >= length) break;  // cut off by the end of the block
            const int t = block[++i];
            // An impossible trail byte rejects the whole block, while the doubtful single bytes
            // below are only counted.
            if (!InRange(t, 0x40, 0x7E) && !InRange(t, 0x80, 0xFC)) return 0;
            ++twoByte;
        } else if (c == 127 || c == 160 || InRange(c, 225, 238)) {
            ++bad;
        } else {
            ++single;
        }
    }
    // One doubtful byte is forgiven for every 50 units read: 12 two-byte characters, 88 single
    // bytes and 2 doubtful ones give 2 - 100 / 50 = 0, which still scores 4.
    bad -= (single + twoByte) / 50;
    if (twoByte > 10 && bad <= 0) return 4;
    if (twoByte > 4 && single > 4 && std::max(bad, 0) <= 5) return 3;
    if (bad <= 0 && twoByte > 0) return 1;
    return 0;
}

// ---- CTranslatingFile

CTranslatingFile::CTranslatingFile(CFile& inner) : m_inner(&inner) {}

CTranslatingFile::CTranslatingFile() = default;

// Has an effect only before the first non-empty read; after that, bytes may already have been
// decoded under the earlier choice.
void CTranslatingFile::SetCode(Code code) {
    if (m_firstRead) m_code = code;
}

int CTranslatingFile::DetectCode(const unsigned char* block, int length) const {
    return DetectCode(block, length, m_ansiCodePage);
}

int CTranslatingFile::DetectCode(const unsigned char* block, int length, unsigned ansiCodePage) {
    // The score an encoding has to beat. With the Japanese code page a score of 3 is enough; with
    // another one only a 4 leads to a conversion.
    const int unchanged = ansiCodePage == kJapaneseAnsiCodePage ? 2 : 3;
    const int jis = ScoreJis(block, length);
    const int euc = ScoreEuc(block, length);
    const int shiftJis = ScoreShiftJis(block, length);
    const int best = std::max({unchanged, jis, euc, shiftJis});
    // Ties go to the first in this order, so leaving the text alone wins them.
    if (unchanged == best) return kCodeNone;
    // Shift-JIS is what the decoders produce, so this answer leads to the same plain copy as
    // kCodeNone.
    if (shiftJis == best) return kCodeShiftJis;
    if (jis == best) return kCodeJis;
    return kCodeEuc;
}

size_t CTranslatingFile::Read(void* buffer, size_t count) {
    if (count == 0 || !m_inner) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    if (m_firstRead) {
        m_firstRead = 0;
        m_blockPos = 0;
        // The whole first block decides the code, however few bytes a read of the source gives.
        size_t n = 0;
        while (n < static_cast<size_t>(kBlockSize)) {
            const size_t got = m_inner->Read(m_block + n, kBlockSize - n);
            if (got == 0) break;
            // The min keeps n within the block even if the source reports more bytes than it was
            // asked for.
            n += std::min(got, kBlockSize - n);
        }
        m_blockLength = static_cast<int>(n);
        if (m_blockLength <= 0) {
            // Nothing at all: every later Read answers 0 as well.
            m_atEnd = 1;
            m_code = kCodeNone;
            m_state = -1;
            return 0;
        }
        if (m_code == kCodeUnset) m_code = DetectCode(m_block, m_blockLength);
    }
    switch (m_code) {
        case kCodeJis:
            return ReadJis(out, count);
        case kCodeEuc:
            return ReadEuc(out, count);
        default:
            return ReadPlain(out, count);
    }
}

// Next source byte, or -1 at the end. The callers put the end into m_state, so the source is not
// asked again after it has answered 0.
int CTranslatingFile::ReadByte() {
    if (m_atEnd) return -1;
    if (m_blockPos >= m_blockLength) {
        if (!m_inner) return -1;
        m_blockLength = static_cast<int>(std::min<size_t>(m_inner->Read(m_block, kBlockSize), kBlockSize));
        m_blockPos = 0;
        if (m_blockLength <= 0) {
            m_blockLength = 0;
            return -1;
        }
    }
    return m_block[m_blockPos++];
}

size_t CTranslatingFile::ReadPlain(unsigned char* out, size_t count) {
    size_t done = 0;
    while (done < count && m_state != -1) {
        if (m_blockPos >= m_blockLength) {
            // Only the first byte of a fresh block comes this way; the next pass copies the rest
            // in one piece.
            const int c = ReadByte();  // refills the block
            if (c < 0) {
                m_state = -1;
                break;
            }
            out[done++] = static_cast<unsigned char>(c);
            continue;
        }
        const size_t n = std::min<size_t>(count - done, m_blockLength - m_blockPos);
        std::memcpy(out + done, m_block + m_blockPos, n);
        m_blockPos += static_cast<int>(n);
        done += n;
    }
    return done;
}

// Bytes at the back of the queue that wait for the rest of their sequence, by state.
int CTranslatingFile::HeldBytes() const {
    // Held bytes must stay queued because a later step may still remove or replace them. At the
    // end the state is -1, so nothing is held and an unfinished sequence comes out as it was read.
    // JIS and EUC states share only 0, which lets one table serve both.
    switch (m_state) {
        case 2:
        case 5:
        case 6:
        case 12:
        case 13:
        case 14:
            return 1;
        case 3:
        case 7:
        case 15:
            return 2;
        default:
            return 0;
    }
}

// Hands out the queued bytes that are complete; at the end that is every byte.
size_t CTranslatingFile::DrainReady(unsigned char* out, size_t room) {
    const int ready = m_queue.GetCount() - HeldBytes();
    const int n = static_cast<int>(std::min<size_t>(room, static_cast<size_t>(std::max(ready, 0))));
    return static_cast<size_t>(m_queue.Drain(out, n));
}

// The read loop of both decoders: hand out what is complete, then decode one more byte.
size_t CTranslatingFile::Decode(unsigned char* out, size_t count, void (CTranslatingFile::*step)(int)) {
    size_t done = 0;
    while (true) {
        // Draining before each step leaves only held bytes, two at most, so a step never brings
        // the queue above three bytes. If the caller's buffer ends between the two bytes of a
        // converted character, the second stays queued and opens the next read.
        done += DrainReady(out + done, count - done);
        if (done >= count || m_state == -1) return done;
        const int c = ReadByte();
        if (c < 0)
            m_state = -1;
        else
            (this->*step)(c);
    }
}

size_t CTranslatingFile::ReadJis(unsigned char* out, size_t count) {
    return Decode(out, count, &CTranslatingFile::StepJis);
}

size_t CTranslatingFile::ReadEuc(unsigned char* out, size_t count) {
    return Decode(out, count, &CTranslatingFile::StepEuc);
}

// States 1 to 3 belong to ASCII mode and 4 to 7 to two-byte mode. Bytes are queued as they arrive,
// so a sequence that turns out not to be one has already been passed on in order.
void CTranslatingFile::StepJis(int c) {
    const auto byte = static_cast<unsigned char>(c);
    switch (m_state) {
        case 0:
        case 1:  // ASCII
            m_queue.Push(byte);
            m_state = c == kEsc ? 2 : 1;
            break;
        case 4:  // two-byte mode
            m_queue.Push(byte);
            // Spaces, line ends and other bytes outside 0x21..0x7E pass through without leaving
            // two-byte mode.
            m_state = c == kEsc ? 6 : InRange(c, 0x21, 0x7E) ? 5 : 4;
            break;
        case 2:  // ESC seen
        case 6:
            m_queue.Push(byte);
            if (c == '$' || c == '(' || c == '&')
                m_state = m_state == 2 ? 3 : 7;
            else
                m_state = m_state == 2 ? 1 : 4;
            break;
        case 3:  // ESC and an intermediate seen
        case 7: {
            const int mode = m_state == 3 ? 1 : 4;  // the mode the escape interrupted
            const int intermediate = m_queue.PeekBack(0);
            if (intermediate == '$' && (c == 'B' || c == '@')) {
                // Drops the ESC and the intermediate, and the final byte is never queued, so a
                // recognised escape leaves no trace in the output.
                m_queue.Unpush(2);
                m_state = 4;
            } else if (intermediate == '(' && (c == 'B' || c == 'J')) {
                m_queue.Unpush(2);
                m_state = 1;
            } else if (intermediate == '&' && c == '@') {
                // The announcer of a newer JIS edition changes nothing here.
                m_queue.Unpush(2);
                m_state = mode;
            } else {
                // An unrecognised escape stays in the text whole, and the mode it interrupted goes
                // on.
                m_queue.Push(byte);
                m_state = mode;
            }
            break;
        }
        case 5:  // second byte of a character
            if (InRange(c, 0x21, 0x7E)) {
                unsigned char lead, trail;
                KxJisPairToShiftJis(m_queue.PopBack(), c, &lead, &trail);
                m_queue.Push(lead);
                m_queue.Push(trail);
            } else {
                // Not a valid pair: the lead byte is still queued, so both bytes come out
                // unchanged.
                m_queue.Push(byte);
            }
            m_state = 4;
            break;
    }
}

void CTranslatingFile::StepEuc(int c) {
    const auto byte = static_cast<unsigned char>(c);
    switch (m_state) {
        case 0:
        case 11:  // between characters
            m_queue.Push(byte);
            m_state = c == 0x8E ? 13 : c == 0x8F ? 14 : InRange(c, 0xA1, 0xFE) ? 12 : 11;
            break;
        case 12:  // second byte of a two-byte character
            if (InRange(c, 0xA1, 0xFE)) {
                unsigned char lead, trail;
                // EUC is the JIS pair with both high bits set: A4 A2 becomes 24 22, which converts
                // to 82 A0 in Shift-JIS.
                KxJisPairToShiftJis(m_queue.PopBack() - 0x80, c - 0x80, &lead, &trail);
                m_queue.Push(lead);
                m_queue.Push(trail);
            } else {
                m_queue.Push(byte);
            }
            m_state = 11;
            break;
        case 13:  // after 0x8E: half-width katakana keeps its code in Shift-JIS
            // Removes the queued 0x8E, so 8E B1 comes out as B1; with a byte out of range both are
            // kept.
            if (InRange(c, 0xA1, 0xDF)) m_queue.Unpush(1);
            m_queue.Push(byte);
            m_state = 11;
            break;
        case 14:  // after 0x8F
            m_queue.Push(byte);
            m_state = InRange(c, 0xA1, 0xFE) ? 15 : 11;
            break;
        case 15:  // third byte: JIS X 0212 has no Shift-JIS code
            if (InRange(c, 0xA1, 0xFE)) {
                // The two held bytes and the current one become a single dot, so one unmappable
                // character shrinks from three bytes to one.
                m_queue.Unpush(2);
                m_queue.Push('.');
            } else {
                m_queue.Push(byte);
            }
            m_state = 11;
            break;
    }
}

}  // namespace pernoly
