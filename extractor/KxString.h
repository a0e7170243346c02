// String routines of the key-phrase engine: 8-bit Windows-1252 text (Latin-1 rules for case,
// never the C locale) and UCS-2 text (char16_t units). Every copy into a caller's buffer takes
// the buffer's size, since the text comes from crawled pages.
#pragma once

#include <cstddef>

namespace pernoly {

// Longest word or candidate the engine keeps, without its terminator.
constexpr int kKxWordMax = 254;
constexpr int kKxWordBuffer = 256;

// 8-bit strings.
char* KxCopyString(const char* text);
char* KxCopyBytes(const char* bytes, int n);
// The Latin-1 case rules as tables: they are asked for every byte of every word.
struct KxCaseTables {
    bool Upper[256];
    bool Lower[256];
    unsigned char ToLower[256];
};
constexpr KxCaseTables KxMakeCaseTables() {
    KxCaseTables t{};
    for (int c = 0; c < 256; ++c) {
        t.Upper[c] = (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 214) || (c >= 216 && c <= 222);
        t.Lower[c] = (c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254);
        t.ToLower[c] = static_cast<unsigned char>(t.Upper[c] ? c + 32 : c);
    }
    return t;
}
inline constexpr KxCaseTables kKxCase = KxMakeCaseTables();
inline bool KxIsUpper(unsigned char c) {
    return kKxCase.Upper[c];
}
inline bool KxIsLower(unsigned char c) {
    return kKxCase.Lower[c];
}
inline unsigned char KxLowerChar(unsigned char c) {
    return kKxCase.ToLower[c];
}
void KxLowerString(char* text);
char* KxRemoveChars(char* text, const char* set);
char* KxTrimLeft(char* text, const char* set);
char* KxTrimRight(char* text, const char* set);
const char* KxNextToken(const char* text, char* buffer, int size, const char* delimiters);
void KxCp437ToAnsi(char* text);
void KxAnsiToCp437(char* text);
int KxUcs2ToBytes(const char16_t* source, char* destination, int n);
int KxBytesToUcs2(const char* source, char16_t* destination, int n);
// Copies at most size - 1 bytes of text and terminates; answers the bytes copied.
int KxCopyBounded(char* destination, int size, const char* text);
// Appends text to a terminated buffer of the given size, cutting what does not fit.
int KxAppendBounded(char* destination, int size, const char* text);
bool KxInSet(unsigned char c, const char* set);

// Code page tables (public character sets with the engine's replacements).
extern const unsigned char kCp437ToAnsiTable[256];
extern const unsigned char kAnsiToCp437Table[256];

// UCS-2 strings.
int KxUcs2Length(const char16_t* text);
int KxUcs2ShiftJisLength(const char16_t* text);
char16_t* KxUcs2Dup(const char16_t* text);
char16_t* KxUcs2DupN(const char16_t* text, int n);
// Copies with the terminator, at most size - 1 units.
void KxUcs2Copy(char16_t* destination, int size, const char16_t* text);
void KxUcs2CopyN(char16_t* destination, const char16_t* text, int n);
int KxUcs2Compare(const char16_t* a, const char16_t* b);
int KxUcs2CompareN(const char16_t* a, const char16_t* b, int n);
const char16_t* KxUcs2FindChar(const char16_t* text, char16_t unit);
const char16_t* KxUcs2FindString(const char16_t* text, const char16_t* part);
void KxUcs2RemoveChars(char16_t* text, const char16_t* set);
void KxUcs2Lower(char16_t* text);
bool KxIsHalfWidth(char16_t unit);

// Width conversion of single units and strings; the Japanese path supplies the kana mapping.
char16_t KxWidenUnit(char16_t unit);
char16_t KxNarrowUnit(char16_t unit);
void KxUcs2Widen(char16_t* text);
void KxUcs2WidenJoin(char16_t* text);
void KxUcs2Narrow(char16_t* text);

}  // namespace pernoly
