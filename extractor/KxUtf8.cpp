// Conversions between the page text (UTF-8) and the engine's codes. The engine's own table,
// not iconv, so that the result does not depend on the locale of the machine.
#include <cstdint>
#include <cstring>

#include "extractor/KxInternal.h"

namespace pernoly {

namespace {

// Windows-1252 bytes 0x80-0x9F; 0 where the code page has no character.
const char16_t kHighAnsi[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char AnsiOf(std::uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHighAnsi[i] != 0 && kHighAnsi[i] == cp) return static_cast<char>(0x80 + i);
    return '?';
}

int SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

std::uint32_t Decode(const unsigned char* s, int n) {
    std::uint32_t cp = s[0] & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (int i = 1; i < n; ++i) cp = (cp << 6) | (s[i] & 0x3F);
    // Overlong forms and surrogates are not characters.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

// Feeds one byte through the decoder; calls emit(code point) for each character, with
// 0xFFFFFFFF for an invalid byte or a broken sequence.
template <typename Emit>
void Step(unsigned char c, unsigned char* pending, int* pendingLength, Emit emit) {
    if (*pendingLength > 0) {
        if ((c & 0xC0) == 0x80) {
            pending[(*pendingLength)++] = c;
            if (*pendingLength == SequenceLength(pending[0])) {
                emit(Decode(pending, *pendingLength));
                *pendingLength = 0;
            }
            return;
        }
        emit(0xFFFFFFFFu);
        *pendingLength = 0;
    }
    if (c < 0x80) {
        emit(c);
    } else if (SequenceLength(c) > 0) {
        pending[0] = c;
        *pendingLength = 1;
    } else {
        emit(0xFFFFFFFFu);
    }
}

}  // namespace

int KxUtf8ToAnsi(const char* in, int length, unsigned char* pending, int* pendingLength, char* out) {
    int n = 0;
    for (int i = 0; i < length; ++i) {
        // Plain ASCII, the bulk of most pages, is copied eight bytes at a time.
        while (*pendingLength == 0 && i + 8 <= length) {
            std::uint64_t eight;
            std::memcpy(&eight, in + i, 8);
            if (eight & 0x8080808080808080ull) break;
            std::memcpy(out + n, &eight, 8);
            n += 8;
            i += 8;
        }
        if (i >= length) break;
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80 && *pendingLength == 0) {
            out[n++] = static_cast<char>(c);  // plain ASCII, the bulk of most pages
            continue;
        }
        Step(c, pending, pendingLength, [&](std::uint32_t cp) { out[n++] = AnsiOf(cp); });
    }
    return n;
}

int KxUtf8Flush(unsigned char* /*pending*/, int* pendingLength, char* out) {
    if (*pendingLength == 0) return 0;
    *pendingLength = 0;
    out[0] = '?';
    return 1;
}

int KxAnsiToUtf8(const char* in, char* out, int size) {
    int n = 0;
    for (; in && *in; ++in) {
        unsigned char c = static_cast<unsigned char>(*in);
        std::uint32_t cp = c;
        if (c >= 0x80 && c < 0xA0 && kHighAnsi[c - 0x80] != 0) cp = kHighAnsi[c - 0x80];
        char buf[3];
        int len = 0;
        if (cp < 0x80) {
            buf[len++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            buf[len++] = static_cast<char>(0xC0 | (cp >> 6));
            buf[len++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            buf[len++] = static_cast<char>(0xE0 | (cp >> 12));
            buf[len++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buf[len++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        if (n + len >= size) break;  // whole characters only
        for (int i = 0; i < len; ++i) out[n++] = buf[i];
    }
    if (size > 0) out[n] = 0;
    return n;
}

int KxUtf8ToUcs2(const char* in, int length, char16_t* out) {
    unsigned char pending[4];
    int pendingLength = 0;
    int n = 0;
    auto emit = [&](std::uint32_t cp) { out[n++] = cp > 0xFFFF ? u'\xFFFD' : static_cast<char16_t>(cp); };
    for (int i = 0; i < length; ++i) Step(static_cast<unsigned char>(in[i]), pending, &pendingLength, emit);
    if (pendingLength > 0) out[n++] = u'\xFFFD';
    out[n] = 0;
    return n;
}

}  // namespace pernoly
