// The Japanese path of the key-phrase engine: character codes to UCS-2 and back, character
// classes and widths, the segmenter, word clean-up, counting, ranking and output. Entered from
// the engine through KxCountJapanese and KxSelectJapanese (KxInternal.h) when a document's
// language is Japanese. Units are UCS-2 (char16_t); byte buffers are Shift-JIS, JIS or EUC-JP.
#pragma once

#include "extractor/KxInternal.h"
#include "extractor/KxJapaneseCodes.h"

namespace pernoly {

// ---- Input conversions. Each carries held bytes and modes in the state across buffers and
// answers the units (or bytes) written, -1 when memory runs out; an output area of length + 4
// units (bytes) suffices.
int KxShiftJisToUcs2(KxJisState* state, const unsigned char* in, int length, char16_t* out);
int KxJisToUcs2(KxJisState* state, const unsigned char* in, int length, char16_t* out);
int KxEucToUcs2(KxJisState* state, const unsigned char* in, int length, char16_t* out);
int KxUcs2BytesToUnits(KxJisState* state, const unsigned char* in, int length, char16_t* out);
int KxJisToShiftJis(KxJisState* state, const unsigned char* in, int length, unsigned char* out);
int KxEucToShiftJis(KxJisState* state, const unsigned char* in, int length, unsigned char* out);
// UCS-2 bytes to Shift-JIS in place; answers the new length.
int KxUcs2BytesToShiftJis(KxJisState* state, unsigned char* buffer, int length);

// ---- Output conversions of a terminated UCS-2 phrase (or Shift-JIS bytes); the output is
// terminated and answers its length. A unit without a Shift-JIS code is written as '?'.
// Sizes: Shift-JIS and EUC-JP need 2 bytes a unit plus 1, JIS 5 a unit plus 4.
int KxUcs2ToShiftJis(const char16_t* text, unsigned char* out);
int KxUcs2ToJis(const char16_t* text, unsigned char* out);
int KxUcs2ToEuc(const char16_t* text, unsigned char* out);
int KxShiftJisToJis(const unsigned char* in, int length, unsigned char* out);
int KxShiftJisToEuc(const unsigned char* in, int length, unsigned char* out);

// ---- Character classes of single units.
bool KxIsHiragana(char16_t u);
bool KxIsKatakana(char16_t u);
bool KxIsKana(char16_t u);
bool KxIsDash(char16_t u);
bool KxIsKanji(char16_t u);
bool KxIsLatin(char16_t u);
bool KxIsCapital(char16_t u);
bool KxIsDigit(char16_t u);
bool KxIsJapaneseSpace(char16_t u);
bool KxIsFullWidth(char16_t u);
bool KxIsJapaneseSymbol(char16_t u);
// Of a word: 1 some kanji, 2 some katakana, 4 some Latin letter, 8 some hiragana.
int KxJapaneseClasses(const char16_t* word);
enum : int { kKxClassKanji = 1, kKxClassKatakana = 2, kKxClassLatin = 4, kKxClassHiragana = 8 };
char16_t KxLowerUnit(char16_t u);

// ---- Word tests.
int KxCountCapitalsUcs2(const char16_t* word);
bool KxStartsWithTwoCapitalsUcs2(const char16_t* word);
bool KxHasLatin(const char16_t* word);

// ---- Segmentation and clean-up. Words hold at most kKxWordMax units plus the terminator.
// The next word of text from *position into word (which, when continuing, holds a word carried
// from the previous buffer); room is the number of units that may still be added. Answers 0 for
// a complete word, 1 when the text ended inside the word (or before one began), 2 when the room
// was filled.
int KxNextJapaneseWord(int room, const char16_t* text, int length, bool continuing, int* position,
                       char16_t* word);
void KxNormaliseJapaneseWord(const StopMemory* stop, const char16_t* raw, char16_t* result);
void KxFoldJapaneseWord(const char16_t* word, char16_t* key);

// ---- Verb balance and marking of a folded key, from one raw occurrence.
bool KxIsSahenUse(const char16_t* raw);
int KxCountVerbUse(DocumentMemory* doc, const char16_t* key, const char16_t* raw);
bool KxIsVerbJapanese(const DocumentMemory* doc, const char16_t* key);
bool KxJapaneseMarking(int flags, const char16_t* key, const char16_t* raw);
int KxMarkJapanese(DocumentMemory* doc, const char16_t* key, const char16_t* raw);
bool KxIsMarkedJapanese(const DocumentMemory* doc, const char16_t* key);

// ---- Selection.
double KxJapaneseWordScore(const DocumentMemory* doc, const char16_t* candidate);
bool KxJapaneseAcceptable(const DocumentMemory* doc, const StopMemory* stop, const char16_t* candidate);
// The written form of a candidate into form (kKxWordBuffer units).
void KxJapaneseForm(const DocumentMemory* doc, const char16_t* candidate, char16_t* form);

}  // namespace pernoly
