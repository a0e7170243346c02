/*
 * Cuts Latin text into words, counts words, pairs and triples as phrase candidates, and later
 * ranks them and writes the chosen phrases. KxCountLatin runs once per buffer: a reader fills
 * CarryWord, and ProcessWord normalises the word, joins it with the two before it and stores the
 * counts and spellings in the DocumentMemory. An unfinished word, the gap before it and the word
 * window stay there between buffers, so buffers must come in text order. A word counts only once
 * white space or the length limit ends it, so the last word of a text needs white space after it.
 * KxCollectCandidates, KxRankKeys and KxLatinSurfaceForm then work from the finished counts and
 * spellings.
 */
#include "extractor/KxLatin.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "extractor/KxAlloc.h"

namespace pernoly {

namespace {
// Byte classes as tables: these tests run for every byte of every word.
struct ByteTables {
    KxByteClass French = {};
    KxByteClass English = {};
    KxByteClass EnglishSpace = {};
    KxByteClass FrenchSpace = {};
    KxByteClass Letter = {};
    ByteTables() {
        // The two languages differ in the apostrophe and 0x92: English treats them as punctuation
        // inside a word, French as white space. So the French reader splits "l'eau" into "l" and
        // "eau".
        for (const char* p = "().,;:[]{}!?<>~\"`*&^%#$@|+=_\xAB\xBB\x91\x93\x94"; *p; ++p)
            French[static_cast<unsigned char>(*p)] = English[static_cast<unsigned char>(*p)] = true;
        English[static_cast<unsigned char>('\'')] = English[0x92] = true;
        for (int c = 8; c <= 13; ++c) EnglishSpace[c] = FrenchSpace[c] = true;
        EnglishSpace[32] = FrenchSpace[32] = FrenchSpace[static_cast<unsigned char>('\'')] =
            FrenchSpace[0x92] = true;
        // Only lower-case letters are in this table, so a byte must be lowered before it is
        // tested. 0xF7, 0xF8, 0xFE and 0xFF are left out.
        for (int c = 0; c < 256; ++c)
            Letter[c] =
                (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xF6) || (c >= 0xF9 && c <= 0xFD) || c == 0xDF;
    }
};
// Filled by a constructor at program start. A static initialiser in another source file that runs
// earlier would see tables that are all false.
const ByteTables kTables;
}  // namespace

const KxByteClass& kKxFrenchPunctuation = kTables.French;
const KxByteClass& kKxEnglishPunctuation = kTables.English;
const KxByteClass& kKxEnglishSpaces = kTables.EnglishSpace;
const KxByteClass& kKxFrenchSpaces = kTables.FrenchSpace;

bool KxIsLatinLetter(unsigned char c) {
    return kTables.Letter[c];
}
bool KxIsEnglishSpace(unsigned char c) {
    return kTables.EnglishSpace[c];
}
bool KxIsFrenchSpace(unsigned char c) {
    return kTables.FrenchSpace[c];
}

namespace {
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

// Returns how many punctuation bytes were removed, or -1 for a rejected word; after -1, out is
// unterminated and hash and length are not set. "(Word)," gives "word" and 3. A word of nothing
// but punctuation gives an empty string, not -1.
int KxNormaliseScan(const char* raw, const bool* punctuation, char* out, unsigned* hash, int* length) {
    // One pass: lower case, the scan, the removal of punctuation and the hash together.
    int digits = 0, n = 0, removed = 0;
    unsigned h = 0;
    bool started = false, ended = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(raw);
         *p && p - reinterpret_cast<const unsigned char*>(raw) < kKxWordMax; ++p) {
        unsigned char c = KxLowerChar(*p);
        bool digit = c >= '0' && c <= '9';
        // Two digits are allowed, the third rejects the word: "ab12" passes and "a123" does not.
        if (digit && ++digits > 2) return -1;
        // The apostrophe is part of a word only before the word has started.
        bool wordChar = kTables.Letter[c] || digit || c == '-' || c == '/' || (c == '\'' && !started);
        if (wordChar) {
            // Once punctuation has followed the word, another word character rejects it. With the
            // English table "don't" fails at the t, while "'tis" passes as "tis".
            if (ended) return -1;
            started = true;
        } else if (!punctuation[c]) {
            return -1;
        } else if (started) {
            ended = true;
        }
        // A leading apostrophe is both a word character and punctuation, so it starts the word and
        // is still removed. The hash takes in just the kept characters and so belongs to out, not
        // to raw.
        if (punctuation[c]) {
            ++removed;
        } else {
            out[n++] = static_cast<char>(c);
            h = KxHashStep(h, static_cast<char>(c));
        }
    }
    out[n] = 0;
    if (hash) *hash = h;
    if (length) *length = n;
    return removed;
}

// Expects a normalised word. It must start with a letter, have at least three characters that are
// not all the same, contain no "--" and not end in '-' or '/'. Three characters of the form
// letter, digit, letter, such as "a1b", fail too. The first test also stops an empty string before
// w[1] is read.
bool KxPassesShapeTests(const char* w) {
    if (!KxIsLatinLetter(static_cast<unsigned char>(w[0]))) return false;
    // One pass: the length, a "--" and whether every character is the first one.
    std::size_t n = 1;
    bool same = true;
    for (; w[n]; ++n) {
        if (w[n] == '-' && w[n - 1] == '-') return false;
        same = same && w[n] == w[0];
    }
    if (n < 3 || same) return false;
    if (w[n - 1] == '-' || w[n - 1] == '/') return false;
    return !(n == 3 && IsDigit(static_cast<unsigned char>(w[1])) &&
             KxIsLatinLetter(static_cast<unsigned char>(w[2])));
}

// Takes raw words, since normalising removes the punctuation looked for here. In the previous word
// the first two bytes are ignored, in the current one the last two: "end." before "next" is a
// break, as is "(the" after any word, but "a," before "b" is not.
bool KxLatinBreakBetween(const char* previous, const char* current, const bool* punctuation) {
    if (previous[0] && previous[1])
        for (const char* p = previous + 2; *p; ++p)
            if (punctuation[static_cast<unsigned char>(*p)]) return true;
    std::size_t nc = std::strlen(current);
    for (std::size_t i = 0; i + 2 < nc; ++i)
        if (punctuation[static_cast<unsigned char>(current[i])]) return true;
    return false;
}

int KxCountCapitals(const char* text) {
    int n = 0;
    for (; *text; ++text) n += KxIsUpper(static_cast<unsigned char>(*text));
    return n;
}

// Needs a capital followed by a small letter, so "Word" passes while "NATO" does not.
bool KxIsTitleCase(const char* w) {
    return KxIsUpper(static_cast<unsigned char>(w[0])) && w[0] && KxIsLower(static_cast<unsigned char>(w[1]));
}

bool KxStartsWithTwoCapitals(const char* t) {
    return t[0] && KxIsUpper(static_cast<unsigned char>(t[0])) && KxIsUpper(static_cast<unsigned char>(t[1]));
}

// A text without words gives true, as there is nothing to fail the test.
bool KxIsAllTitleCase(const char* text) {
    for (const std::string& w : KxSplitWords(text))
        if (!KxIsTitleCase(w.c_str())) return false;
    return true;
}

// Splits at blanks only, not at other white space. Runs of blanks and blanks at either end give no
// empty words.
std::vector<std::string> KxSplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t blank = text.find(' ', start);
        if (blank == std::string::npos) blank = text.size();
        if (blank > start) words.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    return words;
}

void KxAppendWord(std::string& text, const std::string& word) {
    if (!text.empty()) text += ' ';
    text += word;
}

bool KxEndsWith(const std::string& text, const char* ending) {
    std::size_t n = std::strlen(ending);
    return text.size() >= n && text.compare(text.size() - n, n, ending) == 0;
}

namespace {

// One word read from the buffer into `word` (at most `limit` bytes): 0 a space ended it (the
// space is consumed), 1 the buffer ended first, 2 the limit was reached.
int ReadWord(DocumentMemory* d, const char* buf, int len, int* pos, char* word, int limit,
             const bool* isSpace) {
    int p = *pos;
    while (p < len && isSpace[static_cast<unsigned char>(buf[p])]) {
        unsigned char c = static_cast<unsigned char>(buf[p++]);
        // Measures the gap before the next word, with a tab as 8 and any other space as 1. More
        // than 12 ends the phrase: a tab and five blanks make 13. The space that ended the
        // previous word was consumed with it and is not in the sum.
        d->GapWidth += c == '\t' ? 8 : 1;
        if (d->GapWidth > 12) {
            d->PhraseBreak = 1;
            d->AfterLineFeed = 0;
        }
        if (c == '\n') {
            // A second line feed with nothing but white space between is an empty line and ends
            // the phrase. The first may be the one that ended the previous word, since that sets
            // the flag as well.
            if (d->AfterLineFeed) {
                d->PhraseBreak = 1;
                d->AfterLineFeed = 0;
            } else if (!d->PhraseBreak) {
                d->AfterLineFeed = 1;
            }
        }
    }
    // The gap counters are cleared only when a word byte is in sight, so a gap split over two
    // buffers is measured as one. PhraseBreak stays set until ProcessWord has used it.
    if (p < len) {
        d->GapWidth = 0;
        d->AfterLineFeed = 0;
    }
    if (limit < 0) limit = 0;
    const int start = p;
    // Comparing the remaining length keeps p + limit from overflowing when limit is very large.
    const int end = len - p > limit ? p + limit : len;
    while (p < end && !isSpace[static_cast<unsigned char>(buf[p])]) ++p;
    const int n = p - start;
    std::memcpy(word, buf + start, static_cast<std::size_t>(n));
    word[n] = 0;
    if (p < len && isSpace[static_cast<unsigned char>(buf[p])]) {
        if (buf[p] == '\n') d->AfterLineFeed = 1;
        *pos = p + 1;
        return 0;
    }
    *pos = p;
    // After 2 the rest of the long word is still in the buffer and is read as the next word.
    return p >= len ? 1 : 2;
}

// The German reader: a word ending in '-' before white space waits for its continuation; after
// a line feed the next word is joined to it (with the hyphen kept before a capital), else the
// hyphen is put back. GermanState 1: waiting, no line feed yet; 2: waiting after a line feed.
// The wait carries over buffer ends, so a split buffer reads as the whole one.
int ReadGermanWord(DocumentMemory* d, const char* buf, int len, int* pos, bool fresh) {
    char* word = d->CarryWord;
    if (d->GermanState == 0) {
        // When not fresh, CarryWord holds the start of a word cut by the buffer end, and reading
        // goes on behind it.
        int have = fresh ? 0 : static_cast<int>(std::strlen(word));
        int r = 0;
        if (!fresh && have > 0 && len > 0 && KxIsEnglishSpace(static_cast<unsigned char>(buf[0]))) {
            // The carried word is complete; its ending space is consumed as the reader would have.
            if (buf[0] == '\n') d->AfterLineFeed = 1;
            *pos = 1;
        } else {
            r = ReadWord(d, buf, len, pos, word + have, kKxWordMax - have, kKxEnglishSpaces);
            if (r != 0) return r;
        }
        std::size_t n = std::strlen(word);
        if (n == 0 || word[n - 1] != '-') return 0;
        word[n - 1] = 0;
        // The line feed that ended the word belongs to the hyphenation. Its flag is cleared so
        // that it does not count as the first half of an empty line.
        d->GermanState = d->AfterLineFeed ? 2 : 1;
        d->AfterLineFeed = 0;
    }
    int p = *pos;
    while (p < len && KxIsEnglishSpace(static_cast<unsigned char>(buf[p]))) {
        if (buf[p] == '\n') {
            d->GermanState = 2;
            d->AfterLineFeed = 1;
        }
        ++p;
    }
    *pos = p;
    if (p >= len) return 1;  // still waiting; the word stays carried
    std::size_t n = std::strlen(word);
    // The next word stands on the same line, so the hyphen was part of the word: "Vor- und" gives
    // "Vor-", and "und" is left for the next call.
    if (d->GermanState == 1) {
        d->GermanState = 0;
        if (n < kKxWordMax) {
            word[n] = '-';
            word[n + 1] = 0;
        }
        return 0;
    }
    d->GermanState = 0;
    d->AfterLineFeed = 0;
    // "Wort-" and "ende" on the next line give "Wortende", but "Nord-" and "See" give "Nord-See".
    if (KxIsUpper(static_cast<unsigned char>(buf[p])) && n < kKxWordMax) {
        word[n++] = '-';
        word[n] = 0;
    }
    // The join is cut at the word limit like any other word.
    return ReadWord(d, buf, len, pos, word + n, kKxWordMax - static_cast<int>(n), kKxEnglishSpaces);
}

// The candidate tables have one slot count, so a candidate's hash serves all of them.
// A node of the candidate list holds the text, then (8-aligned) where the candidate's count lives
// and its first position, so the selection need not look either up again.
struct CandidateTail {
    const int* Count;
    int First;
};
// Rounds the text and its terminator up to the record's alignment. With an alignment of 8, a text
// of 4 bytes puts the record at 8 and one of 8 bytes puts it at 16. Writer and reader of the node
// must both use this function.
std::size_t CandidateTailAt(std::size_t textLength) {
    return (textLength + 1 + alignof(CandidateTail) - 1) & ~(alignof(CandidateTail) - 1);
}

// Returns 1 when memory runs out. A candidate seen before only has its count raised; the position,
// the list node and the totals are added at its first sight. A pair's or triple's first position
// is that of its last word.
int CountCandidate(DocumentMemory* d, const KxHashedKey& key) {
    int* count = nullptr;
    bool added = false;
    if (KxHashCountWordKey(&d->CandidateCounts, key, &count, &added)) return 1;
    if (!added) return 0;
    if (KxHashAddWordKey(&d->CandidateFirstPositions, key, d->WordCount)) return 1;
    // The zero fill supplies the terminator of the text and the padding before the record.
    alignas(CandidateTail) char node[kKxWordBuffer + 2 * sizeof(CandidateTail)] = {};
    const std::size_t length = static_cast<std::size_t>(key.Length);
    const std::size_t tail = CandidateTailAt(length);
    std::memcpy(node, key.Text, length);
    // The node keeps a pointer into CandidateCounts, so a count must not move or be freed before
    // KxCollectCandidates has read it.
    const CandidateTail record{count, d->WordCount};
    std::memcpy(node + tail, &record, sizeof record);
    if (KxListAppendBytes(&d->CandidateList, node, static_cast<int>(tail + sizeof record))) return 1;
    ++d->CandidateCount;
    d->CandidateBytes += key.Length;
    return 0;
}

// Keeps two spellings of each normalised word, without punctuation: CandidateForms has the one
// with the fewest capitals, CandidateForms2 the next fewest. After "NATO", "Nato" and "nato" they
// hold "nato" and "Nato". Among spellings with equally many capitals the first one seen stays.
int RecordForm(DocumentMemory* d, const KxHashedKey& word, const char* raw, const bool* punctuation) {
    char form[kKxWordBuffer];
    int n = 0, caps = 0;
    for (const char* p = raw; *p && n < kKxWordMax; ++p)
        if (!punctuation[static_cast<unsigned char>(*p)]) {
            caps += KxIsUpper(static_cast<unsigned char>(*p));
            form[n++] = *p;
        }
    form[n] = 0;
    void* block = nullptr;
    if (KxHashFindKey(&d->CandidateForms, word, &block) != 0)
        return KxHashSetStringKey(&d->CandidateForms, word, form) ? 1 : 0;
    const char* preferred = static_cast<const char*>(block);
    int have = KxCountCapitals(preferred);
    char offered[kKxWordBuffer];
    offered[0] = 0;
    if (caps < have) {
        // The old spelling is copied before the new one replaces it, because preferred points into
        // the table's own block.
        KxCopyBounded(offered, sizeof offered, preferred);
        if (KxHashSetStringKey(&d->CandidateForms, word, form)) return 1;
    } else if (caps > have) {
        KxCopyBounded(offered, sizeof offered, form);
    }
    // Nothing is on offer when the new spelling has as many capitals as the preferred one.
    if (!offered[0]) return 0;
    void* alternate = nullptr;
    if (KxHashFindKey(&d->CandidateForms2, word, &alternate) != 0 ||
        KxCountCapitals(offered) < KxCountCapitals(static_cast<const char*>(alternate)))
        return KxHashSetStringKey(&d->CandidateForms2, word, offered) ? 1 : 0;
    return 0;
}

// Words joined by single blanks into a 256-byte buffer; the callers keep the total below 255.
void JoinWords(char* out, std::initializer_list<std::pair<const char*, std::size_t>> words) {
    std::size_t n = 0;
    for (auto [w, length] : words) {
        if (n) out[n++] = ' ';
        std::memcpy(out + n, w, length);
        n += length;
    }
    out[n] = 0;
}

// The hash lookups return 0 for found. A profile without an article table has no articles.
bool IsArticle(const KxLatinProfile& profile, const char* word) {
    return profile.Articles && word[0] && KxHashContains(profile.Articles, word) == 0;
}

// One word read: positions, candidates and the word windows. 1 memory, 2 the cap is reached.
int ProcessWord(const KxLatinProfile& profile, DocumentMemory* d, const StopMemory* stop) {
    if (d->CountedWords > 30000) return 2;
    const char* raw = d->CarryWord;
    // WordCount is the position in the text and also counts words that normalising rejects, apart
    // from a lone "." or "?". CountedWords takes only those that survive.
    if (raw[0] && std::strcmp(raw, ".") != 0 && std::strcmp(raw, "?") != 0) ++d->WordCount;
    char w[kKxWordBuffer];
    KxHashedKey key;
    profile.Normalise(stop, raw, w, &key);
    if (w[0]) ++d->CountedWords;
    // The break was found in the gap before this word, so the window is emptied before the word is
    // joined to anything. The hashes can stay, as they are read only beside a non-empty word.
    if (d->PhraseBreak) {
        for (auto& window : d->WordWindow) window[0] = 0;
        d->PhraseBreak = 0;
    }
    // Raw two back, raw previous, normalised two back, normalised previous.
    const int older = d->WindowTurn, newer = 1 - older;
    char* win[4] = {d->WordWindow[older], d->WordWindow[newer], d->WordWindow[2 + older], d->WordWindow[2 + newer]};
    const std::size_t lw = w[0] ? static_cast<std::size_t>(key.Length) : 0, lp = std::strlen(win[3]);
    if (w[0]) {
        bool article = IsArticle(profile, w);
        // The word, the pair and the triple it ends are worked out first, so that their slots
        // are fetched together: each is a cache miss in the large candidate tables. The pair's
        // and the triple's hashes come from the words' own.
        KxHashedKey pairKey, tripleKey;
        // Joining the two hashes saves hashing the pair's text again; the length passed is that of
        // the second word.
        const unsigned pairHash = KxHashJoin(d->WindowHash[newer], key.Hash, static_cast<int>(lw));
        char pair[kKxWordBuffer], triple[kKxWordBuffer];
        bool countPair = false, countTriple = false;
        if (win[3][0] && !article) {
            bool breaks = KxLatinBreakBetween(win[1], raw, profile.Punctuation);
            // A pair may neither start nor end with an article. The length test keeps the joined
            // text within the buffer.
            if (!breaks && lp + 1 + lw < 255 && !IsArticle(profile, win[3])) {
                JoinWords(pair, {{win[3], lp}, {w, lw}});
                KxHashKeyWithHash(pair, static_cast<int>(lp + 1 + lw), pairHash, kKxCandidateSlots, &pairKey);
                countPair = true;
                KxHashPrefetch(&d->CandidateCounts, pairKey);
            }
            std::size_t lt = win[2][0] ? std::strlen(win[2]) : 0;
            // A triple may have an article in the middle but not at either end. The punctuation
            // between its first two words is tested here, since breaks covers just the last two.
            if (!breaks && lt && lt + lp + lw + 2 < 255 &&
                !KxLatinBreakBetween(win[0], win[1], profile.Punctuation) && !IsArticle(profile, win[2])) {
                JoinWords(triple, {{win[2], lt}, {win[3], lp}, {w, lw}});
                const unsigned tripleHash =
                    KxHashJoin(KxHashJoin(d->WindowHash[older], d->WindowHash[newer], static_cast<int>(lp)), key.Hash,
                               static_cast<int>(lw));
                KxHashKeyWithHash(triple, static_cast<int>(lt + lp + lw + 2), tripleHash, kKxCandidateSlots,
                                  &tripleKey);
                countTriple = true;
                KxHashPrefetch(&d->CandidateCounts, tripleKey);
            }
        }
        if (!article && CountCandidate(d, key)) return 1;
        // Articles are recorded too, as they can be the middle word of a triple whose spelling is
        // looked up later.
        if (RecordForm(d, key, raw, profile.Punctuation)) return 1;
        if (countPair && CountCandidate(d, pairKey)) return 1;
        if (countTriple && CountCandidate(d, tripleKey)) return 1;
    }
    // The previous words become the words two back where they lie; the new ones take the slots
    // of the old.
    std::memcpy(win[0], raw, std::strlen(raw) + 1);  // a word holds at most 254 bytes
    // A rejected word is stored as an empty string, and that keeps the words on either side of it
    // from forming a pair.
    std::memcpy(win[2], w, lw + 1);
    d->WindowHash[older] = w[0] ? key.Hash : 0;
    d->WindowTurn = newer;
    return 0;
}

}  // namespace

int KxReadEnglishWord(DocumentMemory* doc, const char* buffer, int length, int* position, char* word,
                      int limit) {
    return ReadWord(doc, buffer, length, position, word, limit, kKxEnglishSpaces);
}

int KxReadFrenchWord(DocumentMemory* doc, const char* buffer, int length, int* position, char* word,
                     int limit) {
    return ReadWord(doc, buffer, length, position, word, limit, kKxFrenchSpaces);
}

int KxReadGermanWord(DocumentMemory* doc, const char* buffer, int length, int* position) {
    // An empty CarryWord alone does not mean a fresh start: a lone "-" is stored as an empty word
    // with GermanState set while it waits.
    return ReadGermanWord(doc, buffer, length, position, doc->CarryWord[0] == 0 && doc->GermanState == 0);
}

int KxCountLatin(const KxLatinProfile& profile, int length, DocumentMemory* d, const char* buf,
                 const StopMemory* stop) {
    if (d->CountedWords > 30000) return kKxOk;
    int pos = 0;
    int code = 0;
    int carried = static_cast<int>(std::strlen(d->CarryWord));
    if (profile.GermanReader) {
        code = ReadGermanWord(d, buf, length, &pos, carried == 0 && d->GermanState == 0);
    } else if (carried > 0 && length > 0 && profile.Space[static_cast<unsigned char>(buf[0])]) {
        // The carried word is complete; its ending space is consumed as the reader would have.
        if (buf[0] == '\n') d->AfterLineFeed = 1;
        pos = 1;
    } else {
        code = ReadWord(d, buf, length, &pos, d->CarryWord + carried, kKxWordMax - carried, profile.Space);
    }
    // Code 1 means that the buffer is used up and CarryWord holds whatever was cut, possibly
    // nothing. Code 0 or 2 means a word is ready.
    while (code != 1) {
        int r = ProcessWord(profile, d, stop);
        if (r == 1) return kKxNoMemory;
        // Reaching the cap is not an error. The carried word is dropped, and later calls return at
        // once.
        if (r == 2) {
            d->CarryWord[0] = 0;
            return kKxOk;
        }
        // The word in CarryWord has been processed, so the next one is read over it from the start
        // instead of being appended.
        code = profile.GermanReader ? ReadGermanWord(d, buf, length, &pos, true)
                                    : ReadWord(d, buf, length, &pos, d->CarryWord, kKxWordMax, profile.Space);
    }
    return kKxOk;
}

// Gives the word itself when no spelling was recorded, whereas KxAlternateForm gives an empty
// string.
std::string KxPreferredForm(const DocumentMemory* d, const std::string& word) {
    void* block = nullptr;
    if (KxHashFind(&d->CandidateForms, word.c_str(), &block) == 0) return static_cast<const char*>(block);
    return word;
}

std::string KxAlternateForm(const DocumentMemory* d, const std::string& word) {
    void* block = nullptr;
    if (KxHashFind(&d->CandidateForms2, word.c_str(), &block) == 0) return static_cast<const char*>(block);
    return std::string();
}

// Avoids mixed spellings such as "new York". If only some words are in title case, the others take
// their alternate spelling, provided each has one in title case: "new" with the alternate "New"
// gives "New York". If one word has none, all keep their preferred forms.
std::string KxLatinSurfaceForm(const DocumentMemory* d, const std::string& candidate) {
    std::vector<std::string> words = KxSplitWords(candidate);
    std::vector<std::string> forms;
    int title = 0;
    for (const std::string& w : words) {
        forms.push_back(KxPreferredForm(d, w));
        title += KxIsTitleCase(forms.back().c_str());
    }
    auto join = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const std::string& p : parts) KxAppendWord(out, p);
        return out;
    };
    // A single word, or words that are all or none in title case, need no evening out.
    if (words.size() < 2 || title == 0 || title == static_cast<int>(words.size())) return join(forms);
    std::vector<std::string> mixed = forms;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (KxIsTitleCase(forms[i].c_str())) continue;
        std::string alternate = KxAlternateForm(d, words[i]);
        if (alternate.empty() || !KxIsTitleCase(alternate.c_str())) return join(forms);
        mixed[i] = alternate;
    }
    return join(mixed);
}

// Gives the candidates in the order they were first seen. Counts are read through the pointers
// kept in the nodes, so the count table must still exist.
std::vector<KxCandidate> KxCollectCandidates(const DocumentMemory* d) {
    std::vector<KxCandidate> out;
    out.reserve(static_cast<std::size_t>(d->CandidateCount));
    for (const KxListNode* node = d->CandidateList.Head; node; node = node->Next) {
        const char* text = static_cast<const char*>(node->Data);
        KxCandidate c{text, 0, 0, 1};
        CandidateTail record;
        std::memcpy(&record, text + CandidateTailAt(c.Text.size()), sizeof record);
        c.Count = *record.Count;
        c.First = record.First;
        // Words starts at 1 and rises with each blank, as the parts of a candidate are joined by
        // single blanks.
        for (const char* p = text; *p; ++p) c.Words += *p == ' ';
        out.push_back(std::move(c));
    }
    return out;
}

bool KxIsLoneEnglishStopWord(const StopMemory* stop, const std::string& candidate) {
    return candidate.find(' ') == std::string::npos &&
           KxHashContains(&stop->EnglishStopWords, candidate.c_str()) == 0;
}

// A candidate index of -1 marks a listed key that has had no offer yet.
KxRepresentatives::KxRepresentatives(const std::vector<KxListed>& listed)
    : m_candidate(listed.size(), -1), m_count(listed.size(), 0) {
    for (std::size_t i = 0; i < listed.size(); ++i) m_listedAt.emplace(listed[i].Key, i);
}

void KxRepresentatives::Offer(int key, int candidate, int count) {
    auto it = m_listedAt.find(key);
    if (it == m_listedAt.end()) return;
    const std::size_t at = it->second;
    // The first offer is taken whatever its count. Later ones need a higher count, so on a tie the
    // earlier candidate stays.
    if (m_candidate[at] < 0 || count > m_count[at]) {
        m_candidate[at] = candidate;
        m_count[at] = count;
    }
}

// Picks the best single words, lets each be replaced by the best-scoring key that contains it, and
// lists the result without duplicates. The Score fields of keys are set on the way.
std::vector<KxListed> KxRankKeys(std::vector<KxKey>& keys, const KxParamRow& row) {
    std::vector<int> single;
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k].Words == 1) single.push_back(static_cast<int>(k));
    for (KxKey& k : keys) {
        // The score is the count, weighted by where the key first appeared. Both weights apply if
        // the row's early and late ranges overlap.
        k.Score = static_cast<double>(k.Count);
        if (k.First < row.EarlyPosition) k.Score *= row.EarlyWeight;
        if (k.First > row.LatePosition) k.Score *= row.LateWeight;
    }
    // Top words by descending score; a key goes before the first one that does not score higher,
    // so among equal scores the later key comes first.
    std::vector<int> top;
    std::size_t limit = row.TopWordCount > 0 ? static_cast<std::size_t>(row.TopWordCount) : 0;
    for (int k : single) {
        double s = keys[static_cast<std::size_t>(k)].Score;
        // Once the list is full, a word that only equals the last score is dropped. With a limit
        // of 2, scores 5, 3, 3 keep the first two words. A limit of 0 keeps nothing.
        if (top.size() >= limit && (top.empty() || !(s > keys[static_cast<std::size_t>(top.back())].Score)))
            continue;
        std::size_t at = 0;
        while (at < top.size() && keys[static_cast<std::size_t>(top[at])].Score > s) ++at;
        top.insert(top.begin() + static_cast<long>(at), k);
        if (top.size() > limit) top.resize(limit);
    }
    std::unordered_map<std::string_view, std::size_t> topOf;
    for (std::size_t j = 0; j < top.size(); ++j)
        topOf.emplace(keys[static_cast<std::size_t>(top[j])].Text, j);
    // Each top word starts as its own phrase with its own score, so it stays when nothing longer
    // beats it.
    std::vector<int> phrase(top.begin(), top.end());
    std::vector<double> phraseScore;
    for (int k : top) phraseScore.push_back(keys[static_cast<std::size_t>(k)].Score);
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const KxKey& key = keys[k];
        double weighted = key.Score * (key.Words == 2   ? row.TwoWordWeight
                                       : key.Words == 3 ? row.ThreeWordWeight
                                                        : 1.0);
        std::string_view text = key.Text;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find(' ', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view w = text.substr(start, end - start);
            start = end + 1;
            auto it = topOf.find(w);
            if (it == topOf.end()) continue;
            // A key must score strictly higher to take over. With a two-word weight of 2, a pair
            // scoring 6 counts as 12 and replaces its word that scored 10. One phrase can take
            // over several top words.
            if (weighted > phraseScore[it->second]) {
                phraseScore[it->second] = weighted;
                phrase[it->second] = static_cast<int>(k);
            }
        }
    }
    std::vector<KxListed> listed;
    for (std::size_t j = 0; j < top.size(); ++j) {
        bool seen = false;
        // When several top words lead to the same phrase, the first and best-scoring word keeps
        // it. The listed score is that of the top word, not the phrase's weighted one.
        for (const KxListed& l : listed) seen = seen || l.Key == phrase[j];
        if (!seen) listed.push_back({phrase[j], keys[static_cast<std::size_t>(top[j])].Score});
    }
    return listed;
}

void KxLoadRow(DocumentMemory* d, KxParamRow* row, void (*load)(KxParamRow*, int, double)) {
    // The row index is recorded even when an override is in force and load is not called.
    d->LastRowIndex = KxParamRowIndex(d->WordCount, d->PhraseCount);
    if (d->RowOverrideSet)
        *row = d->RowOverride;
    else
        load(row, d->WordCount, d->PhraseCount);
}

// Adds the phrase to PhraseList in the document's output code and its score to ScoreList, in the
// same order. An output code not handled here adds nothing and returns kKxBadCharCode.
int KxWritePhrase(DocumentMemory* d, const std::string& phrase, double score) {
    int code = 0;
    if (d->OutputCharCodeID == kKxAnsi) {
        code = KxListAppendString(&d->PhraseList, phrase.c_str());
    } else if (d->OutputCharCodeID == kKxCp437) {
        char* copy = KxCopyString(phrase.c_str());
        if (!copy) return kKxNoMemory;
        KxAnsiToCp437(copy);
        code = KxListInsertAfter(&d->PhraseList, copy);
        // On success the list owns the copy; only when the insert fails is it released here.
        if (code) KxRelease(copy);
    } else if (d->OutputCharCodeID == kKxUcs2) {
        auto* units = static_cast<char16_t*>(KxAlloc((phrase.size() + 1) * sizeof(char16_t)));
        if (!units) return kKxNoMemory;
        KxBytesToUcs2(phrase.c_str(), units, static_cast<int>(phrase.size()));
        code = KxListInsertAfter(&d->PhraseList, units);
        if (code) KxRelease(units);
    } else {
        return kKxBadCharCode;
    }
    // SelectedCount rises only after both the phrase and its score have been added.
    if (code || KxListAppendPair(&d->ScoreList, &score)) return kKxNoMemory;
    ++d->SelectedCount;
    return kKxOk;
}

}  // namespace pernoly
