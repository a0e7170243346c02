// Conversions between the Japanese character codes and UCS-2. Text arrives in buffers of any
// size, so every converter keeps what a buffer cut in half (a lead byte, an escape) in the
// document's KxJisState and finishes it with the next buffer.
#include <cstring>

#include "extractor/KxAlloc.h"
#include "extractor/KxJapanese.h"

namespace pernoly {

namespace {

constexpr unsigned char kEsc = 0x1B;

// The two lead ranges leave out 0xA1-0xDF, the half-width katakana, so a single byte is enough to
// tell a pair from a one-byte character.
bool IsShiftJisLead(int c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}
bool IsJisByte(int c) {
    return c >= 0x21 && c <= 0x7E;
}
bool IsEucByte(int c) {
    return c >= 0xA1 && c <= 0xFE;
}

// The held bytes of the state followed by the new input, as one working buffer.
struct Joined {
    unsigned char* bytes;
    int length;
    // True when bytes is a fresh allocation that OverHeld must release; false when it is the
    // caller's own input, which must be neither written nor released.
    bool owned;
};

// With nothing held, the input itself is handed back uncopied. Otherwise the result starts with
// the held bytes; at most two are held (an escape and the byte after it), which the extra 2 in the
// allocation covers. If memory runs out, bytes is null and the held bytes stay in the state.
Joined JoinHeld(KxJisState* state, const unsigned char* in, int length) {
    if (state->BytesHeld == 0) return {const_cast<unsigned char*>(in), length, false};
    auto* bytes = static_cast<unsigned char*>(KxAlloc(static_cast<size_t>(length) + 2));
    if (!bytes) return {nullptr, 0, false};
    std::memcpy(bytes, state->Held, static_cast<size_t>(state->BytesHeld));
    if (length > 0) std::memcpy(bytes + state->BytesHeld, in, static_cast<size_t>(length));
    Joined joined{bytes, length + state->BytesHeld, true};
    // This must be zero before the conversion runs: the converter sets it again through Hold only
    // when the new buffer is cut too, so an old count would replay bytes already used.
    state->BytesHeld = 0;
    return joined;
}

// Runs convert(bytes, length) over the held bytes and the input as one buffer.
template <typename Convert>
int OverHeld(KxJisState* state, const unsigned char* input, int inputLength, Convert convert) {
    const Joined j = JoinHeld(state, input, inputLength);
    if (!j.bytes) return -1;
    const int n = convert(j.bytes, j.length);
    // Hold has already copied any cut end into the state, so nothing is lost with the joined
    // buffer.
    if (j.owned) KxRelease(j.bytes);
    return n;
}

void Hold(KxJisState* state, const unsigned char* from, int n) {
    for (int k = 0; k < n; ++k) state->Held[k] = from[k];
    state->BytesHeld = n;
}

}  // namespace

// Zero is the starting state of the converters: nothing held, no two-byte or katakana mode, and
// UCS-2 units read low byte first.
void KxJisStateClear(KxJisState* state) {
    std::memset(state, 0, sizeof *state);
}

// Gives at most one unit for each input byte and writes no terminator; the caller adds one if it
// needs it. An empty buffer leaves a held lead byte waiting.
int KxShiftJisToUcs2(KxJisState* state, const unsigned char* in, int length, char16_t* out) {
    int n = 0, i = 0;
    if (state->LeadHeld && length > 0) {
        // The table is indexed by the whole code: 0x82 held and 0xA0 arriving reads entry 0x82A0.
        // Single bytes use their own value as index.
        out[n++] = kKxShiftJisToUcs2[state->LeadByte * 256 + in[0]];
        state->LeadHeld = 0;
        i = 1;
    }
    for (; i < length; ++i) {
        const int c = in[i];
        if (c < 0x20) {
            out[n++] = static_cast<char16_t>(c);
        } else if (c <= 0x7E || (c >= 0xA1 && c <= 0xDF)) {
            out[n++] = kKxShiftJisToUcs2[c];
        } else if (IsShiftJisLead(c)) {
            if (i + 1 == length) {
                state->LeadHeld = 1;
                state->LeadByte = static_cast<unsigned char>(c);
            } else {
                out[n++] = kKxShiftJisToUcs2[c * 256 + in[++i]];
            }
        }
        // 0x7F, 0x80, 0xA0 and 0xF0-0xFF have no character and are dropped.
    }
    return n;
}

int KxUcs2BytesToUnits(KxJisState* state, const unsigned char* in, int length, char16_t* out) {
    int n = 0;
    // A byte-order mark anywhere in the stream sets the order for the units after it, also in
    // later buffers, and gives no output. With BigEndian 0 the bytes 0x42 0x30 make 0x3042.
    auto unit = [&](int a, int b) {
        if (a == 0xFF && b == 0xFE) {
            state->BigEndian = 0;
        } else if (a == 0xFE && b == 0xFF) {
            state->BigEndian = 1;
        } else {
            out[n++] = static_cast<char16_t>(state->BigEndian ? (a << 8 | b) : (b << 8 | a));
        }
    };
    int i = 0;
    if (state->BytesHeld == 1 && length > 0) {  // a unit cut by the end of the last buffer
        unit(state->Held[0], in[0]);
        state->BytesHeld = 0;
        i = 1;
    }
    for (; i + 1 < length; i += 2) unit(in[i], in[i + 1]);
    // An odd byte left over waits for its partner. With a held byte and a three-byte buffer, the
    // first byte completes the old unit, the other two make a new one and nothing is held.
    if (i < length) Hold(state, in + i, 1);
    return n;
}

// The output is never longer than the held bytes plus the input, since escapes vanish and other
// bytes map one to one. The modes live in the state, so text after a buffer end is read in the
// mode the last escape set.
int KxJisToShiftJis(KxJisState* state, const unsigned char* input, int inputLength, unsigned char* out) {
    return OverHeld(state, input, inputLength, [&](const unsigned char* in, int length) {
        int n = 0, i = 0;
        while (i < length) {
            const int c = in[i];
            // A line end leaves two-byte mode even without an escape, so a lost escape spoils one
            // line at most.
            if (c == '\n' || c == '\r') {
                out[n++] = static_cast<unsigned char>(c);
                state->TwoByteMode = 0;
                ++i;
            } else if (c == kEsc) {
                // An escape is acted on only when it is complete. Until then its bytes are held
                // and the loop stops, and the next buffer starts again from the escape byte.
                if (i + 1 >= length) {
                    Hold(state, in + i, 1);
                    break;
                }
                const int a = in[i + 1];
                if (a == '(' || a == '$') {
                    if (i + 2 >= length) {
                        Hold(state, in + i, 2);
                        break;
                    }
                    if (a == '(') {
                        state->KatakanaMode = in[i + 2] == 'I';
                        state->TwoByteMode = 0;
                    } else {
                        state->TwoByteMode = 1;
                    }
                    i += 3;
                } else {
                    // Two-byte escapes: ESC K turns two-byte mode on, and any other second byte
                    // turns it off.
                    state->TwoByteMode = a == 'K';
                    i += 2;
                }
            } else if (state->TwoByteMode && IsJisByte(c)) {
                if (i + 1 >= length) {
                    Hold(state, in + i, 1);
                    break;
                }
                // When the second byte does not fit, just one byte is consumed, so a line end or
                // an escape in that place is still seen by the next turn of the loop.
                if (IsJisByte(in[i + 1])) {
                    KxJisPairToShiftJis(c, in[i + 1], &out[n], &out[n + 1]);
                    n += 2;
                    i += 2;
                } else {
                    out[n++] = static_cast<unsigned char>(c);  // a broken pair passes unchanged
                    ++i;
                }
            } else if (state->KatakanaMode && c >= 0x21 && c <= 0x5F) {
                // Seven-bit katakana gets its high bit back, for example 0x31 becomes 0xB1, the
                // Shift-JIS single-byte code.
                out[n++] = static_cast<unsigned char>(c | 0x80);
                ++i;
            } else {
                out[n++] = static_cast<unsigned char>(c);
                ++i;
            }
        }
        return n;
    });
}

int KxEucToShiftJis(KxJisState* state, const unsigned char* input, int inputLength, unsigned char* out) {
    return OverHeld(state, input, inputLength, [&](const unsigned char* in, int length) {
        int n = 0, i = 0;
        while (i < length) {
            const int c = in[i];
            // Both 0x8E and a high byte need a second byte to be judged, so either is held when it
            // is the last one.
            if (c == 0x8E || IsEucByte(c)) {
                if (i + 1 >= length) {
                    Hold(state, in + i, 1);
                    break;
                }
                const int d = in[i + 1];
                if (c == 0x8E && d >= 0xA1 && d <= 0xDF) {
                    out[n++] = static_cast<unsigned char>(d);  // half-width katakana keeps its code
                    i += 2;
                    continue;
                }
                if (c != 0x8E && IsEucByte(d)) {
                    // EUC is the JIS pair with both high bits set: 0xA4 0xA2 goes on as 0x24 0x22.
                    KxJisPairToShiftJis(c - 0x80, d - 0x80, &out[n], &out[n + 1]);
                    n += 2;
                    i += 2;
                    continue;
                }
            }
            out[n++] = static_cast<unsigned char>(c);
            ++i;
        }
        return n;
    });
}

namespace {

using ToShiftJis = int (*)(KxJisState*, const unsigned char*, int, unsigned char*);

// Another code through Shift-JIS to UCS-2; -1 when memory runs out.
int ThroughShiftJis(ToShiftJis convert, KxJisState* state, const unsigned char* in, int length,
                    char16_t* out) {
    // The converters can put out up to two bytes more than length, because bytes held from the
    // last buffer come first.
    auto* sjis = static_cast<unsigned char*>(KxAlloc(static_cast<size_t>(length) + 4));
    if (!sjis) return -1;
    const int n = convert(state, in, length, sjis);
    // Both stages share one state without clashing: the first keeps its cut bytes in Held, the
    // second keeps a lead byte in LeadByte with its own flag.
    const int units = n < 0 ? -1 : KxShiftJisToUcs2(state, sjis, n, out);
    KxRelease(sjis);
    return units;
}

}  // namespace

int KxJisToUcs2(KxJisState* state, const unsigned char* in, int length, char16_t* out) {
    return ThroughShiftJis(KxJisToShiftJis, state, in, length, out);
}

int KxEucToUcs2(KxJisState* state, const unsigned char* in, int length, char16_t* out) {
    return ThroughShiftJis(KxEucToShiftJis, state, in, length, out);
}

// Reads up to the zero unit and needs room for two bytes per unit plus the terminator, which the
// returned count leaves out.
int KxUcs2ToShiftJis(const char16_t* text, unsigned char* out) {
    int n = 0;
    for (; *text; ++text) {
        char16_t u = *text;
        if (u == 0xFEFF || u == 0xFFFE) continue;  // byte-order marks
        // These two full-width quotes are replaced before the lookup, so they take the table
        // entries of the curly quotes.
        if (u == 0xFF02) u = 0x201D;
        if (u == 0xFF07) u = 0x2019;
        const unsigned code = kKxUcs2ToShiftJis[u];
        if (code == 0xFFFF || code == 0) {
            out[n++] = '?';
        } else if (code < 0x100) {
            out[n++] = static_cast<unsigned char>(code);
        } else {
            out[n++] = static_cast<unsigned char>(code >> 8);
            out[n++] = static_cast<unsigned char>(code & 0xFF);
        }
    }
    out[n] = 0;
    return n;
}

// Converts in place, which works because all units are copied out first. A byte held from the last
// buffer can add one output byte and the terminator another, so the buffer needs two bytes beyond
// length.
int KxUcs2BytesToShiftJis(KxJisState* state, unsigned char* buffer, int length) {
    // A unit takes two bytes and gives at most two, so the output never overtakes the input.
    auto* units = static_cast<char16_t*>(KxAlloc((static_cast<size_t>(length) / 2 + 1) * sizeof(char16_t)));
    if (!units) return -1;
    const int count = KxUcs2BytesToUnits(state, buffer, length, units);
    int n = 0;
    for (int i = 0; i < count; ++i) {
        // A zero unit would end the one-unit string below before anything was written, so it is
        // stored directly.
        if (units[i] == 0) {
            buffer[n++] = 0;
            continue;
        }
        const char16_t one[2] = {units[i], 0};
        n += KxUcs2ToShiftJis(one, buffer + n);
    }
    KxRelease(units);
    return n;
}

// An escape is written just when the character set changes. The worst case is four bytes for one,
// so out needs 4 * length + 4 bytes: a lone katakana byte gives an escape, the byte, the closing
// escape and the terminator, 8 in all.
int KxShiftJisToJis(const unsigned char* in, int length, unsigned char* out) {
    enum { kAscii, kTwoByte, kKatakana } mode = kAscii;
    int n = 0;
    auto escape = [&](const char* seq) {
        out[n++] = kEsc;
        out[n++] = static_cast<unsigned char>(seq[0]);
        out[n++] = static_cast<unsigned char>(seq[1]);
    };
    for (int i = 0; i < length; ++i) {
        const int c = in[i];
        if (IsShiftJisLead(c) && i + 1 < length) {
            if (mode != kTwoByte) escape("$B");
            mode = kTwoByte;
            KxShiftJisPairToJis(c, in[++i], &out[n], &out[n + 1]);
            n += 2;
        } else if (c >= 0xA1 && c <= 0xDF) {
            if (mode != kKatakana) escape("(I");
            mode = kKatakana;
            out[n++] = static_cast<unsigned char>(c - 0x80);
        } else {
            if (mode != kAscii) escape("(B");
            mode = kAscii;
            out[n++] = static_cast<unsigned char>(c);
        }
    }
    // The text must end in ASCII, so that whatever is appended to it is not read as pairs or
    // katakana.
    if (mode != kAscii) escape("(B");
    out[n] = 0;
    return n;
}

// Needs up to 2 * length + 1 bytes, because each half-width katakana byte grows by its 0x8E prefix
// while pairs keep their size.
int KxShiftJisToEuc(const unsigned char* in, int length, unsigned char* out) {
    int n = 0;
    for (int i = 0; i < length; ++i) {
        const int c = in[i];
        if (IsShiftJisLead(c) && i + 1 < length) {
            KxShiftJisPairToJis(c, in[++i], &out[n], &out[n + 1]);
            out[n++] |= 0x80;
            out[n++] |= 0x80;
        } else if (c >= 0xA1 && c <= 0xDF) {
            out[n++] = 0x8E;
            out[n++] = static_cast<unsigned char>(c);
        } else {
            out[n++] = static_cast<unsigned char>(c);
        }
    }
    out[n] = 0;
    return n;
}

namespace {

using FromShiftJis = int (*)(const unsigned char*, int, unsigned char*);

// When memory runs out the result is an empty string and 0, the same as for an empty text. The
// size covers two Shift-JIS bytes per unit and the terminator.
int UcsThrough(FromShiftJis convert, const char16_t* text, unsigned char* out) {
    const int units = KxUcs2Length(text);
    auto* sjis = static_cast<unsigned char*>(KxAlloc(static_cast<size_t>(units) * 2 + 1));
    if (!sjis) {
        out[0] = 0;
        return 0;
    }
    const int n = KxUcs2ToShiftJis(text, sjis);
    const int written = convert(sjis, n, out);
    KxRelease(sjis);
    return written;
}

}  // namespace

int KxUcs2ToJis(const char16_t* text, unsigned char* out) {
    return UcsThrough(KxShiftJisToJis, text, out);
}

int KxUcs2ToEuc(const char16_t* text, unsigned char* out) {
    return UcsThrough(KxShiftJisToEuc, text, out);
}

int KxJapaneseToShiftJis(DocumentMemory* doc, const char* buffer, int length, char** out, int* outLength) {
    *out = const_cast<char*>(buffer);
    *outLength = length;
    // For other codes *out stays the caller's own buffer. The caller must release *out only when
    // it differs from buffer.
    if (doc->CharCodeID != kKxUcs2 && doc->CharCodeID != kKxJis) return kKxOk;
    auto* converted = static_cast<unsigned char*>(KxAlloc(static_cast<size_t>(length) + 4));
    if (!converted) return kKxNoMemory;
    int n;
    if (doc->CharCodeID == kKxUcs2) {
        // The UCS-2 converter overwrites its buffer, and the caller's is const, so it works on a
        // copy.
        std::memcpy(converted, buffer, static_cast<size_t>(length));
        n = KxUcs2BytesToShiftJis(&doc->JisState, converted, length);
    } else {
        n = KxJisToShiftJis(&doc->JisState, reinterpret_cast<const unsigned char*>(buffer), length,
                            converted);
    }
    if (n < 0) {
        KxRelease(converted);
        return kKxNoMemory;
    }
    converted[n] = 0;
    *out = reinterpret_cast<char*>(converted);
    *outLength = n;
    return kKxOk;
}

// Returns a zero-terminated string that the caller releases, or null when memory runs out. The
// converters give at most one unit per byte here, so length + 2 leaves room for the terminator.
char16_t* KxJapanesePhraseToUcs2(int charCodeId, const char* bytes) {
    const int length = static_cast<int>(std::strlen(bytes));
    auto* units = static_cast<char16_t*>(KxAlloc((static_cast<size_t>(length) + 2) * sizeof(char16_t)));
    if (!units) return nullptr;
    // A state of its own keeps the phrase from disturbing a document's held bytes; a lead byte cut
    // off at the phrase's end is dropped with it.
    KxJisState state;
    KxJisStateClear(&state);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    int n;
    if (charCodeId == kKxJis)
        n = KxJisToUcs2(&state, in, length, units);
    else if (charCodeId == kKxEuc)
        n = KxEucToUcs2(&state, in, length, units);
    else
        n = KxShiftJisToUcs2(&state, in, length, units);
    if (n < 0) {
        KxRelease(units);
        return nullptr;
    }
    units[n] = 0;
    return units;
}

}  // namespace pernoly
