// The key-phrase engine: a flat set of functions on two handles. Every entry returns an int
// code (0 success) and hands results back through pointers; the engine keeps no global state,
// so documents on different threads share one StopMemory, which is only read after creation.
#pragma once

#include "extractor/KxMemory.h"

namespace pernoly {

// Codes of the entry points (KxGetErrorMessage gives their texts).
enum KxCode : int {
    kKxOk = 0,
    kKxNoMemory = 1,
    kKxNullDocument = 2,
    kKxNullStop = 3,
    kKxBadCharCode = 4,
    kKxBadLanguage = 5,
    kKxEnglishPhraseCase = 6,
    kKxEnglishWordCase = 7,
    kKxFrenchPhraseCase = 8,
    kKxFrenchWordCase = 9,
    kKxEmptyStopPhrase = 10,
    kKxGermanPhraseCase = 11,
    kKxGermanWordCase = 12,
    kKxBadPhraseIndex = 13,
    kKxOddUcs2Length = 15,
};

int KxValidateIds(int languageId, int charCodeId);

int KxCreateStopMemory(StopMemory** stop);
int KxFreeStopMemory(StopMemory* stop);
int KxAddStopWord(StopMemory* stop, int languageId, int charCodeId, const void* word);
int KxAddStopPhrase(StopMemory* stop, int languageId, int charCodeId, const void* phrase);
void KxGetErrorMessage(int code, const char** text);

int KxCreateDocumentMemory(DocumentMemory** doc);
int KxFreeDocumentMemory(DocumentMemory* doc);
// Makes the record what a fresh one is, keeping its emptied tables and the arena's chunks, so the
// next page of a crawl allocates almost nothing. Every pointer the engine gave out for the
// document (phrases) ends here, as with KxFreeDocumentMemory.
int KxResetDocumentMemory(DocumentMemory* doc);
int KxSetNumberOfPhrases(DocumentMemory* doc, double count);
int KxBeginHtmlDocument(DocumentMemory* doc, const StopMemory* stop);
int KxSetEmailMode(DocumentMemory* doc, const StopMemory* stop);
int KxFeedBuffer(DocumentMemory* doc, const StopMemory* stop, const void* bytes, int length);
int KxExtractPhrases(DocumentMemory* doc, const StopMemory* stop);
int KxGetNumberOfPhrases(const DocumentMemory* doc, int* count);
int KxGetPhrase(const DocumentMemory* doc, int index, const char** phrase);
int KxGetScore(const DocumentMemory* doc, int index, double* score);

}  // namespace pernoly
