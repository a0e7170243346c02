// Internal routines of the key-phrase engine, shared between its source files and its tests.
#pragma once

#include "extractor/Kx.h"

namespace pernoly {

// Slot counts of the candidate tables.
constexpr int kKxCandidateSlots = 30001;

// Word lists a StopMemory is built from: each is UTF-8 text, one entry per line; lines that
// begin with '#' are comments. A null list is empty. The built-in lists come from the data
// files compiled into the engine.
struct KxStopLists {
    const char* EnglishStopWords;
    const char* EnglishStopPhrases;
    const char* EnglishVerbs;
    const char* FrenchStopWords;
    const char* FrenchStopPhrases;
    const char* FrenchVerbs;
    const char* GermanStopWords;
    const char* GermanStopPhrases;
    const char* GermanVerbs;
    const char* GermanAdjectiveEndings;
    const char* JapaneseStopPhrases;
    const char* JapaneseTimeWords;
    const char* JapaneseCounters;
};
const KxStopLists& KxBuiltinLists();
int KxCreateStopMemoryFrom(StopMemory** stop, const KxStopLists& lists);

// UTF-8 to Windows-1252: characters outside the code page, and invalid bytes, become '?'.
// `pending` (4 bytes) holds an unfinished sequence across calls, its count in pendingLength;
// out needs room for length + 2 bytes. Answers the bytes written (no terminator).
int KxUtf8ToAnsi(const char* in, int length, unsigned char* pending, int* pendingLength, char* out);
// Ends the text: a sequence still unfinished becomes one '?'. Answers the bytes written.
int KxUtf8Flush(unsigned char* pending, int* pendingLength, char* out);
// Windows-1252 to UTF-8; out needs 3 x length + 1 bytes.
int KxAnsiToUtf8(const char* in, char* out, int size);
// UTF-8 to UCS-2 (characters beyond the BMP become U+FFFD); out needs length + 1 units.
int KxUtf8ToUcs2(const char* in, int length, char16_t* out);

// Loaders (Part of KxCreateStopMemory).
int KxLoadHtmlEntities(StopMemory* stop);
int KxLoadMailHeaders(StopMemory* stop);
int KxLoadEnglishLists(StopMemory* stop, const KxStopLists& lists);
int KxLoadFrenchLists(StopMemory* stop, const KxStopLists& lists);
int KxLoadGermanLists(StopMemory* stop, const KxStopLists& lists);
int KxLoadJapaneseLists(StopMemory* stop, const KxStopLists& lists);
bool KxIsJapaneseStopPhrase(const StopMemory* stop, const char16_t* word);
bool KxIsJapaneseTimeWord(const StopMemory* stop, const char16_t* word);
bool KxIsJapaneseCounter(const StopMemory* stop, const char16_t* word);
bool KxIsJapaneseNumeral(const StopMemory* stop, char16_t unit);
bool KxIsEnglishStopInJapanese(const StopMemory* stop, const char16_t* word);
bool KxHasFrenchPronounSuffix(const StopMemory* stop, const char* word);

// Input preparation and filters.
int KxPrepareBuffer(DocumentMemory* doc, const char* buffer, int length, char** out, int* outLength);
int KxFilterHtml(const char* input, int length, DocumentMemory* doc, char* output, int* outLength);
int KxFilterMail(const char* input, int length, char* output, DocumentMemory* doc, int* outLength);
int KxReadLine(char* line, int size, const char* input, int length, int* position);
void KxDecodeQuotedPrintable(char* line);
bool KxIsSpace(unsigned char c);
bool KxIsWordBreak(unsigned char c);
bool KxIsEntityChar(unsigned char c);
void KxResetHtmlState(DocumentMemory* doc, const StopMemory* stop);

// Language detection and replay.
int KxCurrentLanguage(const DocumentMemory* doc);
int KxDetectLanguage(DocumentMemory* doc, const StopMemory* stop, const char* buffer, int length);
int KxBufferText(DocumentMemory* doc, const StopMemory* stop, const char* buffer, int length);
int KxReplayText(const StopMemory* stop, DocumentMemory* doc);
int KxDecideLanguage(const StopMemory* stop, DocumentMemory* doc);
int KxNextDetectionWord(char* word, int room, const char* buffer, int length, int* position,
                        DocumentMemory* doc);

// Parameter tables.
void KxEnglishParameters(KxParamRow* row, int wordCount, double phraseCount);
void KxFrenchParameters(KxParamRow* row, int wordCount, double phraseCount);
void KxGermanParameters(KxParamRow* row, int wordCount, double phraseCount);
void KxJapaneseParameters(double phraseCount, KxJapaneseParams* block);
int KxParamRowIndex(int wordCount, double phraseCount);
// Tests: use `row` in place of the tables for this document (null: back to the tables).
void KxSetParamRowOverride(DocumentMemory* doc, const KxParamRow* row);

// Counting and selection per language.
int KxCountEnglish(int length, DocumentMemory* doc, const char* buffer, const StopMemory* stop);
int KxSelectEnglish(DocumentMemory* doc, const StopMemory* stop);
int KxCountFrench(int length, DocumentMemory* doc, const char* buffer, const StopMemory* stop);
int KxSelectFrench(DocumentMemory* doc, const StopMemory* stop);
int KxCountGerman(int length, DocumentMemory* doc, const char* buffer, const StopMemory* stop);
int KxSelectGerman(DocumentMemory* doc, const StopMemory* stop);

// The Japanese path (its own source files). Its five candidate tables are made on first use;
// KxFeedBuffer and KxExtractPhrases make them before calling into the path.
int KxEnsureJapaneseTables(DocumentMemory* doc);
int KxCountJapanese(DocumentMemory* doc, const StopMemory* stop, const char* buffer, int length);
int KxSelectJapanese(DocumentMemory* doc, const StopMemory* stop);
// Ends the document's text: the word still carried is counted. KxExtractPhrases calls it before
// it looks at the candidate count, so a document whose only word is its last one has phrases.
int KxEndJapanese(DocumentMemory* doc, const StopMemory* stop);
void KxJisStateClear(KxJisState* state);
// HTML preparation of Japanese input: UCS-2 and JIS become Shift-JIS. Answers 0 or 1; *out is
// a new allocation or the input itself.
int KxJapaneseToShiftJis(DocumentMemory* doc, const char* buffer, int length, char** out, int* outLength);
// A user stop phrase in Shift-JIS, JIS or EUC-JP as a new UCS-2 string (null: memory).
char16_t* KxJapanesePhraseToUcs2(int charCodeId, const char* bytes);

}  // namespace pernoly
