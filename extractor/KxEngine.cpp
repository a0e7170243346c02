// Entry points of the key-phrase engine: handles, phrase counts, feeding and results.
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "extractor/KxAlloc.h"
#include "extractor/KxInternal.h"

namespace pernoly {

// Carries a document record from creation through feeding and extraction to the reading of
// results, then to reset or release. KxFeedBuffer sends each buffer through KxPrepareBuffer, then
// stores the text while the language is undecided or counts it under the decided one.
// KxExtractPhrases feeds a closing line feed, settles the language and runs that language's
// selection, after which the getters read phrases and scores by index. The HTML and mail modes
// must be switched on before the buffers they are meant to filter. The language and character code
// are checked on each feed, not when they are set.
int KxValidateIds(int languageId, int charCodeId) {
    switch (languageId) {
        case kKxAutomatic:
        case kKxEnglish:
        case kKxFrench:
        case kKxGerman:
            return charCodeId >= 0 && charCodeId <= 2 ? kKxOk : kKxBadCharCode;
        case kKxJapanese:
            return charCodeId >= 2 && charCodeId <= 5 ? kKxOk : kKxBadCharCode;
        default:
            return kKxBadLanguage;
    }
}

// The texts are string constants, so the caller neither copies nor releases them. A code without a
// case of its own, such as 14 or a negative number, gives the UNKNOWN text.
void KxGetErrorMessage(int code, const char** text) {
    static const char* const kPhraseCase =
        "ERROR: The stop phrase is not entirely lower case. \nIt might contain a capital letter or a "
        "non-alphabetic character. \n";
    static const char* const kWordCase =
        "ERROR: The stop word is not entirely lower case. \nIt might contain a capital, a space, or a "
        "non-alphabetic character. \n";
    const char* message = "ERROR: Error Code is UNKNOWN. \n";
    switch (code) {
        case 0:
            message = "ERROR: All is OK. No errors were detected. \n";
            break;
        case 1:
            message = "ERROR: Memory allocation error. Out of RAM. \n";
            break;
        case 2:
            message = "ERROR: DocumentMemory pointer is NULL. \n";
            break;
        case 3:
            message = "ERROR: StopMemory pointer is NULL. \n";
            break;
        case 4:
            message = "ERROR: CharCodeID is out of range. \n";
            break;
        case 5:
            message = "ERROR: LanguageID is out of range. \n";
            break;
        case 6:
        case 11:
            message = kPhraseCase;
            break;
        case 7:
        case 12:
            message = kWordCase;
            break;
        case 8:
            message =
                "ERROR: The stop phrase is not entirely lower case. \nIt might contain a capital letter or a "
                "non-alphabetic character. \n"
                "Words in two- and three-word phrases should be separated by a single space. \nNote that "
                "(for example) \"j'ai\" is "
                "considered to be a two-word phrase, \nso it would be entered as \"j ai\". \n";
            break;
        case 9:
            message =
                "ERROR: The stop word is not entirely lower case. \nIt might contain a capital, a space, or "
                "a non-alphabetic character. \n"
                "Note that (for example) \"j'ai\" is considered to be a two-word phrase. \n";
            break;
        case 10:
            message = "ERROR: The stop phrase is empty. \n";
            break;
        case 13:
            message = "ERROR: PhraseIndex is out of range. \n";
            break;
        case 15:
            message =
                "ERROR: When the input character code is Unicode UCS2, the buffer length, \nmeasured in "
                "bytes, must be a multiple of two.\n";
            break;
        default:
            break;
    }
    if (text) *text = message;
}

namespace {

// The fields a fresh record starts with besides zero.
void SetDefaults(DocumentMemory* doc) {
    // The count is set before the next line, which derives the Japanese parameters from it.
    doc->PhraseCount = 7.0;
    KxJapaneseParameters(doc->PhraseCount, &doc->JapaneseParams);
    KxJisStateClear(&doc->JisState);
    doc->LastRowIndex = -1;
}

// Creation, reset and release all reach the lists through this one array. A list missing here
// would be zeroed by a reset without having been cleared first.
template <typename Each>
void ForEachList(DocumentMemory* doc, Each each) {
    for (KxList* list : {&doc->CandidateList, &doc->PhraseList, &doc->ScoreList, &doc->ReplayList,
                         &doc->JapaneseCandidates, &doc->GermanList})
        each(list);
}

// The four candidate tables of the Latin languages, asked the same candidates: their chains lie
// side by side in one array.
std::array<KxHashTable*, 4> LatinTables(DocumentMemory* doc) {
    return {&doc->CandidateCounts, &doc->CandidateFirstPositions, &doc->CandidateForms, &doc->CandidateForms2};
}

// The order of visiting is fixed, and KxResetDocumentMemory relies on it: it saves and restores
// the tables by position in two separate passes.
template <typename Each>
void ForEachLatinTable(DocumentMemory* doc, Each each) {
    for (KxHashTable* table : LatinTables(doc)) each(table);
}

// Reset and release visit these five tables even if KxEnsureJapaneseTables has not made them yet,
// so they may still be all zero.
template <typename Each>
void ForEachJapaneseTable(DocumentMemory* doc, Each each) {
    for (KxHashTableUcs2* table : {&doc->JapaneseCounts, &doc->JapaneseFirstPositions, &doc->JapaneseVerbBalance,
                                   &doc->JapaneseMarked, &doc->JapaneseForms})
        each(table);
}

// Hands out the address of the arena inside the record, so a record must not be copied or moved as
// bytes. The Japanese tables are absent here because KxEnsureJapaneseTables attaches them when it
// makes them.
void UseArena(DocumentMemory* doc) {
    ForEachLatinTable(doc, [doc](KxHashTable* table) { KxHashUseArena(table, &doc->Arena); });
    ForEachList(doc, [doc](KxList* list) { KxListUseArena(list, &doc->Arena); });
}

}  // namespace

// The record is stored in *out before its tables are made. If making them fails, the caller still
// holds the record and owns it; if the record itself could not be allocated, *out is null.
int KxCreateDocumentMemory(DocumentMemory** out) {
    if (!out) return kKxNoMemory;
    auto* doc = static_cast<DocumentMemory*>(KxAllocZero(1, sizeof(DocumentMemory)));
    *out = doc;
    if (!doc) return kKxNoMemory;
    // The record is zeroed: every counter, flag, identifier, window and row starts at 0.
    // The five Japanese tables are made when a document first takes the Japanese path
    // (KxEnsureJapaneseTables): the crawl never does, and they would double the cost of a page.
    if (KxHashCreateGroup(LatinTables(doc).data(), 4, kKxCandidateSlots)) return kKxNoMemory;
    UseArena(doc);
    SetDefaults(doc);
    return kKxOk;
}

// Readies the record for another document without giving back its table memory. Phrase pointers
// obtained earlier must not be used afterwards.
int KxResetDocumentMemory(DocumentMemory* doc) {
    if (!doc) return kKxNullDocument;
    // Lists and tables are emptied before the arena is reset, because their nodes live in it.
    ForEachList(doc, [](KxList* list) { KxListClear(list); });
    ForEachLatinTable(doc, [](KxHashTable* table) { KxHashClear(table); });
    ForEachJapaneseTable(doc, [](KxHashTableUcs2* table) { KxHashClearUcs2(table); });
    KxArenaReset(&doc->Arena);
    // Everything else as a fresh record has it; the emptied tables, their slot arrays and the
    // arena's chunks stay.
    KxHashTable latin[4];
    KxHashTableUcs2 japanese[5];
    int i = 0, j = 0;
    // The table headers are set aside by value so that the memset below does not lose their slot
    // arrays.
    ForEachLatinTable(doc, [&](KxHashTable* table) { latin[i++] = *table; });
    ForEachJapaneseTable(doc, [&](KxHashTableUcs2* table) { japanese[j++] = *table; });
    const KxArena arena = doc->Arena;
    // This wipes the language, character code, HTML and mail modes too, so a caller reusing the
    // record must set them again. The phrase count returns to the default of 7.
    std::memset(static_cast<void*>(doc), 0, sizeof(DocumentMemory));
    i = j = 0;
    ForEachLatinTable(doc, [&](KxHashTable* table) { *table = latin[i++]; });
    ForEachJapaneseTable(doc, [&](KxHashTableUcs2* table) { *table = japanese[j++]; });
    doc->Arena = arena;
    // The memset also wiped the lists' link to the arena, so it has to be made again.
    UseArena(doc);
    SetDefaults(doc);
    return kKxOk;
}

// Cheap to call repeatedly: the slots of the first table stand for all five, since a failed
// attempt frees every one of them. The slots survive a reset, so a reused record does not build
// the tables again.
int KxEnsureJapaneseTables(DocumentMemory* doc) {
    if (doc->JapaneseCounts.Slots) return kKxOk;
    if (KxHashCreateUcs2(&doc->JapaneseCounts, kKxCandidateSlots) ||
        KxHashCreateUcs2(&doc->JapaneseFirstPositions, kKxCandidateSlots) ||
        KxHashCreateUcs2(&doc->JapaneseVerbBalance, kKxCandidateSlots) ||
        KxHashCreateUcs2(&doc->JapaneseMarked, kKxCandidateSlots) ||
        KxHashCreateUcs2(&doc->JapaneseForms, kKxCandidateSlots)) {
        // All five or none, so that the next attempt starts clean.
        ForEachJapaneseTable(doc, [](KxHashTableUcs2* table) { KxHashFreeUcs2(table); });
        return kKxNoMemory;
    }
    ForEachJapaneseTable(doc, [doc](KxHashTableUcs2* table) { KxHashUseArenaUcs2(table, &doc->Arena); });
    return kKxOk;
}

int KxFreeDocumentMemory(DocumentMemory* doc) {
    if (!doc) return kKxNullDocument;
    // The lists first: the caller's blocks they hold are found through nodes in the arena.
    ForEachList(doc, [](KxList* list) { KxListClear(list); });
    KxHashFreeGroup(LatinTables(doc).data(), 4);
    ForEachJapaneseTable(doc, [](KxHashTableUcs2* table) { KxHashFreeUcs2(table); });
    KxArenaFree(&doc->Arena);
    // The record goes last, because the lists, table headers and arena released above are all part
    // of it.
    KxRelease(doc);
    return kKxOk;
}

// Holds the count within 3 to 30: 1 becomes 3, 50 becomes 30, and a fraction such as 7.5 is kept.
int KxSetNumberOfPhrases(DocumentMemory* doc, double count) {
    if (!doc) return kKxNullDocument;
    if (!(count >= 3.0)) count = 3.0;  // also catches NaN
    if (count > 30.0) count = 30.0;
    doc->PhraseCount = count;
    // The Japanese parameters follow the new count only while Keep is 0; otherwise they stay as
    // they are.
    if (doc->JapaneseParams.Keep == 0) KxJapaneseParameters(count, &doc->JapaneseParams);
    return kKxOk;
}

// Starting again drops a tag or entity left open by an earlier buffer. The record keeps the stop
// pointer for entity lookups, so stop must outlive the feeding.
int KxBeginHtmlDocument(DocumentMemory* doc, const StopMemory* stop) {
    if (!doc) return kKxNullDocument;
    if (!stop) return kKxNullStop;
    KxResetHtmlState(doc, stop);
    doc->HtmlMode = 1;
    return kKxOk;
}

// Clears the partial line carried between buffers and points the record at the header table inside
// stop, which must therefore outlive the feeding. If HTML mode is on as well, the mail filter
// receives the HTML filter's output.
int KxSetEmailMode(DocumentMemory* doc, const StopMemory* stop) {
    if (!doc) return kKxNullDocument;
    if (!stop) return kKxNullStop;
    doc->MailLine[0] = 0;
    doc->MailInHeader = 0;
    doc->MailLineCount = 0;
    doc->MailHeaders = &stop->MailHeaderTable;
    doc->MailQuotedPrintable = 0;
    doc->MailMode = 1;
    return kKxOk;
}

namespace {
int CountBuffer(int language, DocumentMemory* doc, const StopMemory* stop, const char* text, int length) {
    switch (language) {
        case kKxEnglish:
            return KxCountEnglish(length, doc, text, stop);
        case kKxFrench:
            return KxCountFrench(length, doc, text, stop);
        case kKxJapanese:
            // The first Japanese buffer makes the tables; later calls return at once.
            if (KxEnsureJapaneseTables(doc) != kKxOk) return kKxNoMemory;
            return KxCountJapanese(doc, stop, text, length);
        case kKxGerman:
            return KxCountGerman(length, doc, text, stop);
        default:
            return kKxOk;
    }
}
}  // namespace

int KxFeedBuffer(DocumentMemory* doc, const StopMemory* stop, const void* bytes, int length) {
    if (!doc) return kKxNullDocument;
    if (!stop) return kKxNullStop;
    // A null or empty buffer still runs the steps below, so text waiting to be replayed is counted
    // even then.
    if (length < 0 || !bytes) length = 0;  // nothing to count
    const char* input = static_cast<const char*>(bytes ? bytes : "");
    char* text = nullptr;
    int textLength = 0;
    int code = KxPrepareBuffer(doc, input, length, &text, &textLength);
    // Nothing needs releasing here: KxPrepareBuffer hands over a copy only on success and drops
    // its own intermediate copies when it fails.
    if (code != kKxOk) return code;
    // With no conversion or filter to apply, text is the caller's own buffer, which must not be
    // released.
    auto release = [&] {
        if (text != input) KxRelease(text);
    };
    int language = KxCurrentLanguage(doc);
    // While the language is open, the text is examined and stored, not counted. That holds even
    // for the buffer on which detection settles, so no text is counted twice.
    if (language == kKxAutomatic) {
        KxDetectLanguage(doc, stop, text, textLength);
        code = KxBufferText(doc, stop, text, textLength);
        release();
        return code;
    }
    // Stored text comes earlier in the document, so it is counted before the new buffer.
    if (doc->ReplayPending == 1) {
        code = KxReplayText(stop, doc);
        if (code != kKxOk) {
            release();
            return code;
        }
    }
    code = CountBuffer(KxCurrentLanguage(doc), doc, stop, text, textLength);
    release();
    return code;
}

int KxExtractPhrases(DocumentMemory* doc, const StopMemory* stop) {
    if (!doc) return kKxNullDocument;
    if (!stop) return kKxNullStop;
    // The closing line feed is a single byte, while UCS2 input for a language other than Japanese
    // must have an even length and would be refused. The character code is therefore switched to a
    // byte-based one for this feed.
    int saved = doc->CharCodeID;
    if (saved == kKxAnsi || saved == kKxCp437)
        doc->CharCodeID = kKxAnsi;
    else if (saved == kKxUcs2)
        doc->CharCodeID = doc->LanguageID == kKxJapanese ? kKxShiftJis : kKxAnsi;
    else
        doc->CharCodeID = kKxShiftJis;
    int code = KxFeedBuffer(doc, stop, "\n", 1);
    // Restored before the result is checked, so the caller's setting survives a failure too.
    doc->CharCodeID = saved;
    if (code != kKxOk) return code;
    code = KxDecideLanguage(stop, doc);
    if (code != kKxOk) return code;
    if (KxCurrentLanguage(doc) == kKxJapanese) {
        // A line feed does not end a Japanese word: the last one is counted here, as the closing
        // line feed completes the word carried by the other languages.
        if (KxEnsureJapaneseTables(doc) != kKxOk) return kKxNoMemory;
        code = KxEndJapanese(doc, stop);
        if (code != kKxOk) return code;
    }
    // Besides saving work, this keeps KxSelectLatin from dividing by a zero candidate count. With
    // SelectedCount at 0 the getters refuse every index.
    if (doc->CandidateCount == 0) {
        doc->SelectedCount = 0;
        return kKxOk;
    }
    switch (KxCurrentLanguage(doc)) {
        case kKxEnglish:
            return KxSelectEnglish(doc, stop);
        case kKxFrench:
            return KxSelectFrench(doc, stop);
        case kKxJapanese:
            if (KxEnsureJapaneseTables(doc) != kKxOk) return kKxNoMemory;
            return KxSelectJapanese(doc, stop);
        case kKxGerman:
            return KxSelectGerman(doc, stop);
        default:
            return kKxOk;
    }
}

int KxGetNumberOfPhrases(const DocumentMemory* doc, int* count) {
    if (!doc) return kKxNullDocument;
    if (count) *count = doc->SelectedCount;
    return kKxOk;
}

namespace {
// Walks from the head, so the cost grows with the index. An empty list gives null, and a list that
// is too short gives its last node: index 5 in a list of three returns the third.
const KxListNode* NodeAt(const KxList& list, int index) {
    const KxListNode* node = list.Head;
    for (int i = 0; i < index && node && node->Next; ++i) node = node->Next;
    return node;
}
}  // namespace

// Valid indices run from 0 to SelectedCount - 1. The pointer is the list's own data, not a copy,
// so it must not be used once the record is reset or freed.
int KxGetPhrase(const DocumentMemory* doc, int index, const char** phrase) {
    if (!doc) return kKxNullDocument;
    if (index < 0 || index >= doc->SelectedCount) return kKxBadPhraseIndex;
    const KxListNode* node = NodeAt(doc->PhraseList, index);
    if (phrase) *phrase = node ? static_cast<const char*>(node->Data) : nullptr;
    return kKxOk;
}

int KxGetScore(const DocumentMemory* doc, int index, double* score) {
    if (!doc) return kKxNullDocument;
    if (index < 0 || index >= doc->SelectedCount) return kKxBadPhraseIndex;
    const KxListNode* node = NodeAt(doc->ScoreList, index);
    // The score is copied as bytes, so the node's data need not be aligned for a double. If there
    // is no node, the caller's variable keeps its old value.
    if (node && score) std::memcpy(score, node->Data, sizeof(double));
    return kKxOk;
}

}  // namespace pernoly
