// Language detection while the text streams in, and the replay of the text kept until the
// language was known.
#include <cstring>
#include <initializer_list>

#include "extractor/KxInternal.h"

namespace pernoly {

int KxCurrentLanguage(const DocumentMemory* doc) {
    return doc->LanguageID != 0 ? doc->LanguageID : doc->DetectedLanguage;
}

int KxNextDetectionWord(char* word, int room, const char* buffer, int length, int* position,
                        DocumentMemory* d) {
    int p = *position;
    while (p < length && KxIsWordBreak(static_cast<unsigned char>(buffer[p]))) {
        unsigned char c = static_cast<unsigned char>(buffer[p++]);
        d->GapWidth += c == '\t' ? 8 : 1;
        if (d->GapWidth > 12) {
            d->PhraseBreak = 1;
            d->AfterLineFeed = 0;
        }
        if (c == '\n') {
            if (d->AfterLineFeed == 1) {
                d->PhraseBreak = 1;
                d->AfterLineFeed = 0;
            } else if (d->PhraseBreak == 0) {
                d->AfterLineFeed = 1;
            }
        }
    }
    if (p < length) {
        d->AfterLineFeed = 0;
        d->GapWidth = 0;
    }
    int n = 0;
    while (p < length && n < room && !KxIsWordBreak(static_cast<unsigned char>(buffer[p])))
        word[n++] = buffer[p++];
    word[n] = 0;
    if (p < length && KxIsWordBreak(static_cast<unsigned char>(buffer[p]))) {
        if (buffer[p] == '\n') d->AfterLineFeed = 1;
        *position = p + 1;
        return 0;
    }
    *position = p;
    return p >= length ? 1 : 2;
}

namespace {

// The word's hash is worked out once for the ten tables.
bool InAny(const KxHashedKey& word, std::initializer_list<const KxHashTable*> tables) {
    for (const KxHashTable* t : tables)
        if (KxHashContainsKey(t, word) == 0) return true;
    return false;
}

// The punctuation a detection word is stripped of. None of it has a case, so the word can be
// lowered and stripped in one pass.
struct DetectionPunctuation {
    bool Strip[256] = {};
    DetectionPunctuation() {
        for (const char* p = "()[]{}.,;:!?<>~*&^%#$@|+=_\"`\xAB\xBB"; *p; ++p) Strip[static_cast<unsigned char>(*p)] = true;
    }
};
const DetectionPunctuation kDetectionPunctuation;

void LowerAndStrip(char* word) {
    char* out = word;
    for (const char* in = word; *in; ++in) {
        const unsigned char c = static_cast<unsigned char>(*in);
        if (!kDetectionPunctuation.Strip[c]) *out++ = static_cast<char>(KxLowerChar(c));
    }
    *out = 0;
}

// Counts the hits of one complete word; true when the language is now fixed.
bool CountWord(DocumentMemory* d, const StopMemory* s, char* word) {
    LowerAndStrip(word);
    KxHashedKey key;
    // Most of the ten tables have 2003 slots.
    if (KxHashPrepareKeyFor(word, 2003, &key) != 0) return false;  // nothing left of the word
    if (InAny(key, {&s->EnglishStopWords, &s->EnglishStopPhrases, &s->EnglishVerbs})) ++d->EnglishHits;
    if (InAny(key, {&s->FrenchStopWords, &s->FrenchArticles, &s->FrenchStopPhrases, &s->FrenchVerbs}))
        ++d->FrenchHits;
    if (InAny(key, {&s->GermanStopWords, &s->GermanStopPhrases, &s->GermanVerbs})) ++d->GermanHits;
    int e = d->EnglishHits, f = d->FrenchHits, g = d->GermanHits;
    if (e > f + 10 && e > g + 10)
        d->DetectedLanguage = kKxEnglish;
    else if (f > e + 10 && f > g + 10)
        d->DetectedLanguage = kKxFrench;
    else if (g > e + 10 && g > f + 10)
        d->DetectedLanguage = kKxGerman;
    else
        return false;
    d->ReplayPending = 1;
    d->CarryWord[0] = 0;
    return true;
}

}  // namespace

int KxDetectLanguage(DocumentMemory* d, const StopMemory* stop, const char* buffer, int length) {
    char word[kKxWordBuffer];
    KxCopyBounded(word, sizeof word, d->CarryWord);
    int position = 0;
    int code = 0;
    int carried = static_cast<int>(std::strlen(word));
    if (carried > 0) {
        if (length > 0 && KxIsWordBreak(static_cast<unsigned char>(buffer[0]))) {
            code = 0;
        } else {
            int room = kKxWordMax - carried;
            code = KxNextDetectionWord(word + carried, room < 0 ? 0 : room, buffer, length, &position, d);
        }
    } else {
        code = KxNextDetectionWord(word, kKxWordMax, buffer, length, &position, d);
    }
    while (code != 1) {
        if (CountWord(d, stop, word)) return kKxOk;
        code = KxNextDetectionWord(word, kKxWordMax, buffer, length, &position, d);
    }
    KxCopyBounded(d->CarryWord, sizeof d->CarryWord, word);
    return kKxOk;
}

int KxBufferText(DocumentMemory* d, const StopMemory*, const char* buffer, int length) {
    // Kept in the list's node (in the document's arena), up to a zero byte as a copy would be.
    // Appending leaves the cursor on the last node, so the next buffer follows it.
    return KxListAppendText(&d->ReplayList, buffer, length) == 0 ? kKxOk : kKxNoMemory;
}

namespace {
void ResetReading(DocumentMemory* d) {
    for (auto& w : d->WordWindow) w[0] = 0;
    d->CarryWord[0] = 0;
    d->GapWidth = 0;
    d->AfterLineFeed = 0;
    d->PhraseBreak = 0;
    d->GermanState = 0;
}
}  // namespace

int KxReplayText(const StopMemory* stop, DocumentMemory* d) {
    d->ReplayPending = 0;
    if (!d->ReplayList.Head) {
        KxListClear(&d->ReplayList);
        return kKxOk;
    }
    int html = d->HtmlMode, mail = d->MailMode, charCode = d->CharCodeID;
    d->HtmlMode = d->MailMode = 0;
    d->CharCodeID = kKxAnsi;  // the kept buffers are converted and filtered already
    ResetReading(d);
    int code = kKxOk;
    for (KxListNode* node = d->ReplayList.Head; node && code == kKxOk; node = node->Next) {
        const char* text = static_cast<const char*>(node->Data);
        code = KxFeedBuffer(d, stop, text, static_cast<int>(std::strlen(text)));
    }
    KxListClear(&d->ReplayList);
    d->HtmlMode = html;
    d->MailMode = mail;
    d->CharCodeID = charCode;
    return code;
}

int KxDecideLanguage(const StopMemory* stop, DocumentMemory* d) {
    if (KxCurrentLanguage(d) != 0) {
        if (d->ReplayPending) return KxReplayText(stop, d);
        return kKxOk;
    }
    // Two languages cannot both lead the third by more than 4, so the order of the tests
    // decides nothing.
    int e = d->EnglishHits, f = d->FrenchHits, g = d->GermanHits;
    if (f > e + 4 && f > g + 4)
        d->DetectedLanguage = kKxFrench;
    else if (e > f + 4 && e > g + 4)
        d->DetectedLanguage = kKxEnglish;
    else if (g > f + 4 && g > e + 4)
        d->DetectedLanguage = kKxGerman;
    if (d->DetectedLanguage == 0) {
        d->CandidateCount = 0;
        d->SelectedCount = 0;
        KxListClear(&d->ReplayList);  // nothing will be counted: the kept text can go now
        return kKxOk;
    }
    d->ReplayPending = 1;
    int charCode = d->CharCodeID;
    d->CharCodeID = kKxAnsi;
    d->CarryWord[0] = 0;
    int code = KxFeedBuffer(d, stop, "\n", 1);
    d->CharCodeID = charCode;
    return code;
}

}  // namespace pernoly
