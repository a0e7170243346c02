/*
 * Copies, trims, splits, converts and compares terminated strings, in one family for 8-bit text
 * and one for UCS-2. Functions that return a new copy allocate it with KxAlloc and hand it to the
 * caller, with null for failed memory; the trimming, removing, case and width functions work in
 * place and never lengthen the text. The bounded copies count the terminator in the size, whereas
 * the conversions between bytes and UCS-2 take a count without it and need one element more in the
 * destination.
 */
#include "extractor/KxString.h"

#include <cstring>

#include "extractor/KxAlloc.h"

namespace pernoly {

char* KxCopyString(const char* text) {
    if (!text) return nullptr;
    std::size_t n = std::strlen(text);
    char* copy = static_cast<char*>(KxAlloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

char* KxCopyBytes(const char* bytes, int n) {
    // A negative count is treated as 0 and null bytes give an empty string, so null comes back
    // only when the allocation fails.
    if (n < 0) n = 0;
    char* copy = static_cast<char*>(KxAlloc(static_cast<std::size_t>(n) + 1));
    if (!copy) return nullptr;
    int i = 0;
    for (; i < n && bytes && bytes[i] != 0; ++i) copy[i] = bytes[i];
    copy[i] = 0;
    return copy;
}

void KxLowerString(char* text) {
    if (!text) return;
    for (; *text; ++text) *text = static_cast<char>(KxLowerChar(static_cast<unsigned char>(*text)));
}

bool KxInSet(unsigned char c, const char* set) {
    for (; *set; ++set)
        if (static_cast<unsigned char>(*set) == c) return true;
    return false;
}

char* KxRemoveChars(char* text, const char* set) {
    // Empty text answers null as well, unlike the trim functions, which return it unchanged.
    if (!text || !*text) return nullptr;
    char* out = text;
    for (char* in = text; *in; ++in)
        if (!KxInSet(static_cast<unsigned char>(*in), set)) *out++ = *in;
    *out = 0;
    return text;
}

char* KxTrimLeft(char* text, const char* set) {
    if (!text) return nullptr;
    char* start = text;
    while (*start && KxInSet(static_cast<unsigned char>(*start), set)) ++start;
    // The two ranges overlap, so memcpy would not do; the extra byte moves the terminator along.
    if (start != text) std::memmove(text, start, std::strlen(start) + 1);
    return text;
}

char* KxTrimRight(char* text, const char* set) {
    if (!text) return nullptr;
    std::size_t n = std::strlen(text);
    while (n > 0 && KxInSet(static_cast<unsigned char>(text[n - 1]), set)) --n;
    text[n] = 0;
    return text;
}

// Copies up to the next delimiter, then skips the whole run of delimiters, so "a\n\nb" gives "a"
// and "b". A token too long for the buffer is split, not dropped: with size 4, "avec\nce" gives
// "ave", "c" and "ce". Text that begins with a delimiter gives an empty first token.
const char* KxNextToken(const char* text, char* buffer, int size, const char* delimiters) {
    if (!text || !*text || !buffer || size <= 0) return nullptr;
    int n = 0;
    const char* p = text;
    while (*p && n < size - 1 && !KxInSet(static_cast<unsigned char>(*p), delimiters)) buffer[n++] = *p++;
    buffer[n] = 0;
    if (*p && KxInSet(static_cast<unsigned char>(*p), delimiters)) {
        while (*p && KxInSet(static_cast<unsigned char>(*p), delimiters)) ++p;
    }
    return p;
}

void KxCp437ToAnsi(char* text) {
    if (!text) return;
    // The cast keeps the index in 0 to 255; a signed char from 0x80 up would index before the
    // table.
    for (; *text; ++text) *text = static_cast<char>(kCp437ToAnsiTable[static_cast<unsigned char>(*text)]);
}

void KxAnsiToCp437(char* text) {
    if (!text) return;
    for (; *text; ++text) *text = static_cast<char>(kAnsiToCp437Table[static_cast<unsigned char>(*text)]);
}

// Answers the units converted, which is less than n when the source ends early.
int KxUcs2ToBytes(const char16_t* source, char* destination, int n) {
    int i = 0;
    for (; i < n; ++i) {
        char16_t u = source[i];
        if (u == 0) {
            destination[i] = 0;
            return i;
        }
        destination[i] = u < 256 ? static_cast<char>(u) : '?';
    }
    destination[n < 0 ? 0 : n] = 0;
    return i;
}

int KxBytesToUcs2(const char* source, char16_t* destination, int n) {
    int i = 0;
    for (; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(source[i]);
        if (c == 0) {
            destination[i] = 0;
            return i;
        }
        // Widened by value, not through the code page: byte 0x80 becomes U+0080, not the euro
        // sign.
        destination[i] = c;
    }
    destination[n < 0 ? 0 : n] = 0;
    return i;
}

int KxCopyBounded(char* destination, int size, const char* text) {
    if (size <= 0) return 0;
    int n = 0;
    if (text)
        while (n < size - 1 && text[n]) {
            destination[n] = text[n];
            ++n;
        }
    destination[n] = 0;
    return n;
}

int KxAppendBounded(char* destination, int size, const char* text) {
    int have = static_cast<int>(std::strlen(destination));
    // A 10-byte buffer holding "abcdef" passes on a size of 4, room for three more characters and
    // the terminator.
    return have + KxCopyBounded(destination + have, size - have, text);
}

int KxUcs2Length(const char16_t* text) {
    if (!text) return 0;
    int n = 0;
    while (text[n]) ++n;
    return n;
}

bool KxIsHalfWidth(char16_t unit) {
    return (unit >= 0x20 && unit <= 0x7F) || (unit >= 0xFF61 && unit <= 0xFF9F);
}

int KxUcs2ShiftJisLength(const char16_t* text) {
    int n = 0;
    // Half-width units count one byte and others two, so a full-width letter followed by an ASCII
    // one gives 3.
    if (text)
        for (; *text; ++text) n += KxIsHalfWidth(*text) ? 1 : 2;
    return n;
}

char16_t* KxUcs2Dup(const char16_t* text) {
    if (!text) return nullptr;
    return KxUcs2DupN(text, KxUcs2Length(text));
}

char16_t* KxUcs2DupN(const char16_t* text, int n) {
    if (n < 0) n = 0;
    char16_t* copy = static_cast<char16_t*>(KxAlloc((static_cast<std::size_t>(n) + 1) * sizeof(char16_t)));
    if (!copy) return nullptr;
    int i = 0;
    for (; i < n && text && text[i]; ++i) copy[i] = text[i];
    copy[i] = 0;
    return copy;
}

void KxUcs2Copy(char16_t* destination, int size, const char16_t* text) {
    if (size <= 0) return;
    int i = 0;
    for (; text && text[i] && i < size - 1; ++i) destination[i] = text[i];
    destination[i] = 0;
}

// Writes exactly n units, padding with zeros after the end of text. Text of n or more units leaves
// the destination without a terminator.
void KxUcs2CopyN(char16_t* destination, const char16_t* text, int n) {
    bool ended = false;
    for (int i = 0; i < n; ++i) {
        if (!ended && text[i] == 0) ended = true;
        destination[i] = ended ? 0 : text[i];
    }
}

int KxUcs2CompareN(const char16_t* a, const char16_t* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;  // char16_t compares unsigned
        if (a[i] == 0) return 0;
    }
    return 0;
}

int KxUcs2Compare(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

const char16_t* KxUcs2FindChar(const char16_t* text, char16_t unit) {
    if (!text) return nullptr;
    for (; *text; ++text)
        if (*text == unit) return text;
    return nullptr;
}

const char16_t* KxUcs2FindString(const char16_t* text, const char16_t* part) {
    if (!text || !part) return nullptr;
    int n = KxUcs2Length(part);
    if (n == 0) return text;
    for (; *text; ++text)
        if (KxUcs2CompareN(text, part, n) == 0) return text;
    return nullptr;
}

void KxUcs2RemoveChars(char16_t* text, const char16_t* set) {
    if (!text) return;
    char16_t* out = text;
    for (char16_t* in = text; *in; ++in)
        if (!KxUcs2FindChar(set, *in)) *out++ = *in;
    *out = 0;
}

void KxUcs2Lower(char16_t* text) {
    if (!text) return;
    for (; *text; ++text)
        if ((*text >= u'A' && *text <= u'Z') || (*text >= 0xFF21 && *text <= 0xFF3A))
            *text = static_cast<char16_t>(*text + 32);
}

void KxUcs2Widen(char16_t* text) {
    if (!text) return;
    for (; *text; ++text) *text = KxWidenUnit(*text);
}

void KxUcs2Narrow(char16_t* text) {
    if (!text) return;
    for (; *text; ++text) *text = KxNarrowUnit(*text);
}

}  // namespace pernoly
