// Counting and selection of Japanese key phrases. Japanese has no blanks between words, so the
// text is cut at changes of character class; each word is cleaned (numbers, counters, time
// expressions and trailing kana cut off) and folded to full width and lower case, and the folded
// keys are counted. Selection ranks sub-words of the candidates and then picks, for each of the
// best sub-words, the candidate that scores best for it.
#include "extractor/KxJapanese.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "extractor/KxAlloc.h"

namespace pernoly {

namespace {

// Limit on CountedWords, which grows for words whose folded key is not empty. Once it is reached,
// KxCountJapanese cuts no more words and KxEndJapanese leaves a carried word uncounted.
constexpr int kKxMaxCountedWords = 30001;
constexpr char16_t kMiddleDot = 0x30FB, kHalfMiddleDot = 0xFF65;

bool IsMiddleDot(char16_t u) {
    return u == kMiddleDot || u == kHalfMiddleDot;
}
bool IsOpenParen(char16_t u) {
    return u == '(' || u == 0xFF08;
}
bool IsCloseParen(char16_t u) {
    return u == ')' || u == 0xFF09;
}
bool IsOpenCorner(char16_t u) {
    return u == 0x300C || u == 0xFF62;
}
bool IsCloseCorner(char16_t u) {
    return u == 0x300D || u == 0xFF63;
}
bool IsBracket(char16_t u) {
    return IsOpenParen(u) || IsCloseParen(u) || IsOpenCorner(u) || IsCloseCorner(u);
}
bool IsJoiner(char16_t u) {
    return u == '\'' || u == '.' || u == '@' || u == '_';
}
bool IsLineEnd(char16_t u) {
    return u == '\n' || u == '\r';
}

// KxNextJapaneseWord skips units while this answers true. Opening brackets are not in the switch:
// a bracketed word has to keep its opening bracket, because KxJapaneseMarking looks for the pair
// in the raw word.
bool CannotBeginWord(char16_t u) {
    if (KxIsJapaneseSymbol(u) || KxIsHiragana(u) || KxIsJapaneseSpace(u) || KxIsDash(u) || IsLineEnd(u))
        return true;
    switch (u) {
        case '\'':
        case ')':
        case '.':
        case '/':
        case '_':
        case 0x300D:
        case 0x30FB:
        case 0xFF09:
        case 0xFF63:
        case 0xFF65:
            return true;
        default:
            return false;
    }
}

// True when the word ends between c and b; first tells that the word has no unit yet.
bool EndsBetween(char16_t c, char16_t b, bool first) {
    // One matching test ends the word. Hiragana behind kanji matches none of them, so 検索する stays
    // whole, while 使う人 is cut before 人 because kanji follows hiragana. The kana left on a word
    // serve the verb and particle tests and are cut later by KxNormaliseJapaneseWord.
    const bool bKanji = KxIsKanji(b), bKata = KxIsKatakana(b), bLatin = KxIsLatin(b);
    const bool cLatin = KxIsLatin(c), cHira = KxIsHiragana(c);
    if (KxIsJapaneseSymbol(b)) return true;
    // A closing bracket ends the word after itself, an opening one before itself. When the word
    // has no unit yet, the opening bracket becomes its first unit instead.
    if (IsCloseParen(c) || (IsOpenParen(b) && !first)) return true;
    if (IsCloseCorner(c) || (IsOpenCorner(b) && !first)) return true;
    if (cHira && (bKanji || bKata || bLatin || IsJoiner(b))) return true;
    // A blank may stand between Latin letters, so "key phrase" is cut as one word; after kanji or
    // kana it ends the word.
    if (KxIsJapaneseSpace(b) && !cLatin) return true;
    if (cLatin && (bKanji || bKata)) return true;
    if (KxIsJapaneseSpace(c) && !bLatin && !KxIsDigit(b)) return true;
    // A digit starts a new word unless a digit or a middle dot stands before it. The middle dot
    // also covers the start of a word, where KxNextJapaneseWord passes one as c.
    if (KxIsDigit(b) && !KxIsDigit(c) && !IsMiddleDot(c)) return true;
    if (cHira && KxIsDash(b)) return true;
    if (KxIsKatakana(c) && !IsMiddleDot(c) && bLatin) return true;
    if (IsJoiner(c) && (bKanji || bKata)) return true;
    if (!KxIsKana(c) && !cLatin && KxIsDash(b)) return true;
    if (KxIsKanji(c) && (bLatin || IsJoiner(b) || IsMiddleDot(b))) return true;
    // A slash stays inside a word when Latin letters stand on both sides of it, as in a/b.
    if ((c == '/' && !bLatin) || (b == '/' && !cLatin)) return true;
    if (KxIsDash(c) && c != '-' && c != 0xFF0D && bLatin) return true;
    return false;
}

// Length of the longest prefix of word, at most maxLength units, that is in table.
int LongestPrefixIn(const KxHashTableUcs2* table, int maxLength, const char16_t* word) {
    // Lengths are tried from the longest down, so the first hit is the longest entry; a look-up
    // answers 0 for a present key. The cap at kKxWordMax keeps the copy and its terminator within
    // prefix. A result of 0 makes CutFront leave the word as it is.
    const int n = KxUcs2Length(word);
    char16_t prefix[kKxWordBuffer];
    for (int k = std::min(n, std::min(maxLength, kKxWordMax)); k > 0; --k) {
        KxUcs2CopyN(prefix, word, k);
        prefix[k] = 0;
        if (KxHashContainsUcs2(table, prefix) == 0) return k;
    }
    return 0;
}

// n must not exceed the word's length. The extra unit moved is the terminator, and the two ranges
// overlap, which memmove allows.
void CutFront(char16_t* word, int n) {
    std::memmove(word, word + n, (KxUcs2Length(word) - n + 1) * sizeof(char16_t));
}

bool InUnits(char16_t u, const char16_t* set) {
    for (; *set; ++set) {
        if (*set == u) return true;
    }
    return false;
}

bool HoldsNumeral(const StopMemory* stop, const char16_t* word) {
    for (; *word; ++word) {
        if (KxIsJapaneseNumeral(stop, *word)) return true;
    }
    return false;
}

int GetInt(const KxHashTableUcs2* table, const char16_t* key, int fallback) {
    int value;
    return KxHashGetIntUcs2(table, key, &value) == 0 ? value : fallback;
}

}  // namespace

// ---- Segmentation

int KxNextJapaneseWord(int room, const char16_t* text, int length, bool continuing, int* position,
                       char16_t* word) {
    // Answers 0 when the word ended at a boundary, 1 when the text ran out and the word may go on
    // in the next buffer, 2 when room was used up. With continuing set, word already holds the
    // carried front part and is extended in place; room counts the added units alone.
    int n = continuing ? KxUcs2Length(word) : 0;
    word[n] = 0;
    int i = *position;
    // Stands for the unit before a new word. EndsBetween exempts the middle dot from its digit and
    // katakana tests, so a word can begin with a digit or a Latin letter. After a carried part,
    // the part's own last unit is used.
    char16_t c = kMiddleDot;
    if (n == 0) {
        while (i < length && CannotBeginWord(text[i])) ++i;
    } else {
        c = word[n - 1];
    }
    int added = 0;
    // These flags last for the whole word, so it runs over at most one line feed and one carriage
    // return. Line ends do not change c: when 検 and 索 are split by one line end, the two units are
    // still compared with each other and joined to 検索.
    bool lineFeed = false, carriageReturn = false;
    while (i < length) {
        const char16_t b = text[i];
        if (IsLineEnd(b)) {
            bool& seen = b == '\n' ? lineFeed : carriageReturn;
            if (seen) break;  // a blank line ends the word
            seen = true;
            ++i;
            continue;
        }
        if (EndsBetween(c, b, n == 0)) break;
        // Tested after the boundary, so a word that fills room exactly and then ends still answers
        // 0. The position stays on the unit that did not fit, and the next call goes on from
        // there.
        if (added == room) {
            *position = i;
            word[n] = 0;
            return 2;
        }
        word[n++] = b;
        ++added;
        c = b;
        ++i;
    }
    word[n] = 0;
    *position = i;
    // Both breaks leave i below length, so this tells a boundary from the end of the text.
    return i >= length ? 1 : 0;
}

// ---- Clean-up and folding

void KxNormaliseJapaneseWord(const StopMemory* stop, const char16_t* raw, char16_t* result) {
    // The order of the steps matters: brackets go first so that numbers and time words are found
    // at the front, and kana go before the one-kanji affixes, which are looked for at the new
    // ends. result needs room for kKxWordMax units and a terminator. An empty result tells the
    // caller not to count the word.
    int n = 0;
    for (const char16_t* p = raw; *p && n < kKxWordMax; ++p) {
        if (!IsBracket(*p)) result[n++] = *p;
    }
    result[n] = 0;

    // Numbers and what counts them: 3人, 2001年, 何回.
    static const char16_t kNumberUnits[] = {'.', 0x30FB, 0x4F55, 0x6570, 0xFF0E, 0xFF65, 0};
    int run = 0;
    while (result[run] && (KxIsJapaneseNumeral(stop, result[run]) || InUnits(result[run], kNumberUnits)))
        ++run;
    if (run > 0) {
        // A middle dot at the end of the run separates the number from what follows, so that is
        // not taken for a counter. In 3人 the run is 3, and 人 is then cut if the counter table
        // holds it.
        const bool endsInDot = IsMiddleDot(result[run - 1]);
        CutFront(result, run);
        if (!endsInDot)
            CutFront(result, LongestPrefixIn(&stop->JapaneseCounters, stop->JapaneseCounterLength, result));
    }
    CutFront(result, LongestPrefixIn(&stop->JapaneseTimeWords, stop->JapaneseTimeWordLength, result));

    n = KxUcs2Length(result);
    // The cut goes from the end towards the front, so lastCut ends up as the kana directly behind
    // the stem: な for 具体的な, に for 具体的には. The test for 的 below depends on that.
    char16_t lastCut = 0;
    while (n > 0 && KxIsHiragana(result[n - 1])) lastCut = result[--n];
    static const char16_t kTrailing[] = {' ', 0x3000, '\'',   ',',    '-',    '.', '/',
                                         '@', '_',    0x2010, 0x30FB, 0xFF65, 0};
    while (n > 0 && InUnits(result[n - 1], kTrailing)) --n;
    result[n] = 0;

    constexpr char16_t kEach = 0x5404, kThis = 0x5F53, kMain = 0x672C, kOn = 0x4E0A, kLike = 0x7684;
    // 各, 当 and 本 are cut before katakana: 各サイト becomes サイト. n is adjusted by hand because CutFront
    // changes the text alone.
    if (n >= 2 && (result[0] == kEach || result[0] == kThis || result[0] == kMain) &&
        KxIsKatakana(result[1])) {
        CutFront(result, 1);
        --n;
    }
    // Before kanji, 本 is cut if at least two units remain: 本研究 becomes 研究, but 本日 stays whole.
    if (n > 2 && result[0] == kMain && KxIsKanji(result[1])) {
        CutFront(result, 1);
        --n;
    }
    // サーバ上 becomes サーバ; behind kanji, as in 地上, the 上 is kept.
    if (n >= 2 && result[n - 1] == kOn && KxIsKatakana(result[n - 2])) result[--n] = 0;
    // 的 is dropped when な or に came directly behind it: 具体的な gives 具体. A bare 目的 keeps it, since
    // no kana was cut and lastCut is still 0.
    if (n >= 1 && result[n - 1] == kLike && (lastCut == 0x306B || lastCut == 0x306A)) result[--n] = 0;

    // A single unit is not counted as a word, nor is one unit repeated more than four times: five
    // equal units are dropped, four are kept.
    bool empty = n == 1 || (n > 4 && [&] {
                     for (int k = 1; k < n; ++k) {
                         if (result[k] != result[0]) return false;
                     }
                     return true;
                 }());
    // Rejects the shapes of mail addresses, dotted names and paths: an '@', a full stop directly
    // before a Latin letter, or a second slash. So a/b passes and a/b/c does not.
    int slashes = 0;
    for (int k = 0; k < n && !empty; ++k) {
        if (result[k] == '@') empty = true;
        if (k > 0 && (result[k - 1] == '.' || result[k - 1] == 0xFF0E) && KxIsLatin(result[k])) empty = true;
        if (result[k] == '/' && ++slashes == 2) empty = true;
    }
    // One or two units with a Latin letter among them, such as PC, are dropped as well.
    if (n <= 2 && KxHasLatin(result)) empty = true;
    if (empty) result[0] = 0;
}

void KxFoldJapaneseWord(const char16_t* word, char16_t* key) {
    // Builds the key under which the spellings of a word are counted together; key needs
    // kKxWordBuffer units. Lower case loses the capitals, which is why CountWord stores the
    // unfolded form of Latin words separately.
    KxUcs2Copy(key, kKxWordBuffer, word);
    for (char16_t* p = key; *p; ++p) *p = KxLowerUnit(*p);
    KxUcs2WidenJoin(key);
    for (char16_t* p = key; *p; ++p) {
        // The unit before a dash decides what it becomes, so サ-バ and サーバ get the same key. A dash
        // at the very front, or behind another kind of unit, is left as it is.
        if (p == key || !KxIsDash(*p)) continue;
        if (KxIsKatakana(p[-1]))
            *p = 0x30FC;
        else if (KxIsLatin(p[-1]))
            *p = 0xFF0D;
    }
    int n = KxUcs2Length(key);
    while (n > 0 && KxIsJapaneseSpace(key[n - 1])) --n;
    key[n] = 0;
}

// ---- Verb balance and marking

bool KxIsSahenUse(const char16_t* raw) {
    // Looks for a stem of kanji or katakana directly followed by さ, as in 発表された. さん and さま are
    // excluded, so 社長さん is not taken for a verb. raw[i + 1] is read after raw[i] has matched さ, so
    // it is at worst the terminator.
    int i = 0;
    while (raw[i] && (KxIsKanji(raw[i]) || KxIsKatakana(raw[i]))) ++i;
    constexpr char16_t kSa = 0x3055, kN = 0x3093, kMa = 0x307E;
    return i > 0 && raw[i] == kSa && raw[i + 1] != kN && raw[i + 1] != kMa;
}

// Keeps a balance of verb uses against other uses that passes over -1: the negative side begins at
// -2. Other, verb, verb gives -2, 0, 1; verb, other, other gives 1, 0, -2.
int KxCountVerbUse(DocumentMemory* doc, const char16_t* key, const char16_t* raw) {
    const bool verb = KxIsSahenUse(raw);
    int value;
    if (KxHashGetIntUcs2(&doc->JapaneseVerbBalance, key, &value) != 0) {
        value = verb ? 1 : -2;
    } else if (verb) {
        if (value == -2) value = -1;
        ++value;
    } else {
        if (value == 0) value = -1;
        --value;
    }
    return KxHashAddWordUcs2(&doc->JapaneseVerbBalance, key, value) == 0 ? kKxOk : kKxNoMemory;
}

// A key without a balance reads as 0 and is not a verb; neither is one with as many other uses as
// verb uses.
bool KxIsVerbJapanese(const DocumentMemory* doc, const char16_t* key) {
    return GetInt(&doc->JapaneseVerbBalance, key, 0) > 0;
}

// Answers whether one of the kinds of marking chosen in flags applies. Brackets and particles are
// looked for in raw, because key has lost both. With flags 136 (8 + 128), 検索の and 検索が mark the
// word and 検索を does not.
bool KxJapaneseMarking(int flags, const char16_t* key, const char16_t* raw) {
    auto pairInOrder = [raw](bool (*open)(char16_t), bool (*close)(char16_t)) {
        const char16_t* p = raw;
        while (*p && !open(*p)) ++p;
        if (!*p) return false;
        while (*++p) {
            if (close(*p)) return true;
        }
        return false;
    };
    if ((flags & 1) && pairInOrder(IsOpenCorner, IsCloseCorner)) return true;
    if ((flags & 2) && pairInOrder(IsOpenParen, IsCloseParen)) return true;
    if ((flags & 4) && KxJapaneseClasses(key) == kKxClassLatin) return true;
    // Steps over the stem, so a particle counts when it is the first unit behind it. Flag 256 asks
    // for the opposite case, a raw word with nothing behind the stem.
    const char16_t* p = raw;
    while (*p && (KxIsKanji(*p) || KxIsKatakana(*p) || KxIsDash(*p) || IsBracket(*p))) ++p;
    static const struct {
        int flag;
        char16_t unit;
    } kParticles[] = {{8, 0x306E}, {16, 0x3092}, {32, 0x306B}, {64, 0x3068}, {128, 0x304C}};
    for (const auto& particle : kParticles) {
        if ((flags & particle.flag) && *p == particle.unit) return true;
    }
    return (flags & 256) && *p == 0;
}

int KxMarkJapanese(DocumentMemory* doc, const char16_t* key, const char16_t* raw) {
    // One marked use is enough: the mark stays, and later uses skip the test.
    if (KxIsMarkedJapanese(doc, key) || !KxJapaneseMarking(doc->JapaneseParams.MarkFlags, key, raw))
        return kKxOk;
    return KxHashAddWordUcs2(&doc->JapaneseMarked, key, 1) == 0 ? kKxOk : kKxNoMemory;
}

bool KxIsMarkedJapanese(const DocumentMemory* doc, const char16_t* key) {
    return KxHashContainsUcs2(&doc->JapaneseMarked, key) == 0;
}

// ---- Counting

namespace {

int CountWord(DocumentMemory* doc, const StopMemory* stop, const char16_t* raw) {
    // WordCount is also the position stored in JapaneseFirstPositions, so it grows for words that
    // fold to nothing too; a word beginning with 。 is left out.
    if (raw[0] != 0x3002) ++doc->WordCount;
    char16_t normal[kKxWordBuffer], key[kKxWordBuffer];
    KxNormaliseJapaneseWord(stop, raw, normal);
    KxFoldJapaneseWord(normal, key);
    if (!key[0]) return kKxOk;
    // Both calls need raw, since normalising has removed the kana and brackets they test. They
    // come before the class check, so words that cannot be candidates are recorded as well.
    if (KxCountVerbUse(doc, key, raw) != kKxOk || KxMarkJapanese(doc, key, raw) != kKxOk) return kKxNoMemory;
    ++doc->CountedWords;
    const int classes = KxJapaneseClasses(key);
    // Candidates are kanji, katakana, both, or Latin letters: 1 to 4 exactly.
    if (classes < kKxClassKanji || classes > kKxClassLatin) return kKxOk;
    int count;
    // A present key has its count replaced by count + 1. The first position is written for a new
    // key alone and so remains the earliest.
    if (KxHashGetIntUcs2(&doc->JapaneseCounts, key, &count) == 0) {
        if (KxHashAddWordUcs2(&doc->JapaneseCounts, key, count + 1) != 0) return kKxNoMemory;
    } else {
        if (KxHashAddWordUcs2(&doc->JapaneseCounts, key, 1) != 0 ||
            KxHashAddWordUcs2(&doc->JapaneseFirstPositions, key, doc->WordCount) != 0)
            return kKxNoMemory;
        // An append needs the cursor on the last node; a walk of the list may have moved it.
        if (doc->JapaneseCandidates.Head && !doc->JapaneseCandidates.Cursor) {
            KxListFirst(&doc->JapaneseCandidates);
            while (KxListNext(&doc->JapaneseCandidates) == 0) continue;
        }
        if (KxListAppendUcs2(&doc->JapaneseCandidates, key) != 0) return kKxNoMemory;
        ++doc->CandidateCount;
    }
    // The form kept for a Latin key is the one with the most capitals so far: java, Java, JAVA
    // leaves JAVA, and a tie keeps the earlier form. Other classes store no form, and
    // KxJapaneseForm falls back to the key.
    if (classes == kKxClassLatin) {
        char16_t kept[kKxWordBuffer];
        if (KxHashGetStringUcs2(&doc->JapaneseForms, key, kept, kKxWordBuffer) != 0 ||
            KxCountCapitalsUcs2(normal) > KxCountCapitalsUcs2(kept)) {
            if (KxHashSetStringUcs2(&doc->JapaneseForms, key, normal) != 0) return kKxNoMemory;
        }
    }
    return kKxOk;
}

}  // namespace

// Counts the words that end within this buffer. The decoder state and the carried word live in
// doc, so buffers must come in text order, and KxEndJapanese has to follow the last one for the
// final word to be counted.
int KxCountJapanese(DocumentMemory* doc, const StopMemory* stop, const char* buffer, int length) {
    if (length < 0) length = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    auto* units = static_cast<char16_t*>(KxAlloc((static_cast<size_t>(length) + 4) * sizeof(char16_t)));
    if (!units) return kKxNoMemory;
    int n;
    switch (doc->CharCodeID) {
        case kKxEuc:
            n = KxEucToUcs2(&doc->JisState, bytes, length, units);
            break;
        case kKxShiftJis:
            n = KxShiftJisToUcs2(&doc->JisState, bytes, length, units);
            break;
        case kKxUcs2:
        case kKxJis:
            if (doc->HtmlMode) {  // the HTML step has made Shift-JIS of them
                n = KxShiftJisToUcs2(&doc->JisState, bytes, length, units);
            } else if (doc->CharCodeID == kKxJis) {
                n = KxJisToUcs2(&doc->JisState, bytes, length, units);
            } else {
                n = KxUcs2BytesToUnits(&doc->JisState, bytes, length, units);
            }
            break;
        default:
            KxRelease(units);
            return kKxBadCharCode;
    }
    if (n < 0) {
        KxRelease(units);
        return kKxNoMemory;
    }
    int code = kKxOk;
    int position = 0;
    bool first = true;
    while (code == kKxOk && doc->CountedWords < kKxMaxCountedWords) {
        char16_t word[kKxWordBuffer];
        int carried = 0;
        // The carried part belongs to the first word alone. Its length is taken off the room
        // passed below, so that the whole word stays within kKxWordMax units.
        if (first) {
            KxUcs2Copy(word, kKxWordBuffer, doc->JapaneseCarry);
            carried = KxUcs2Length(word);
        }
        first = false;
        const int before = position;
        const int result = KxNextJapaneseWord(kKxWordMax - carried, units, n, carried > 0, &position, word);
        // The text ran out, so whatever word holds, perhaps nothing, is carried and not counted
        // yet. Result 2 is handled like 0: an overlong word is counted in pieces.
        if (result == 1) {
            KxUcs2Copy(doc->JapaneseCarry, kKxWordBuffer, word);
            break;
        }
        doc->JapaneseCarry[0] = 0;
        // Both conditions are needed: a carried word may end before the first new unit, which
        // leaves the position unchanged but still gives a word to count.
        if (position == before && !word[0]) break;  // no progress: never loop on odd text
        code = CountWord(doc, stop, word);
    }
    KxRelease(units);
    return code;
}

// ---- Selection

double KxJapaneseWordScore(const DocumentMemory* doc, const char16_t* candidate) {
    // The count is scaled for early or late position, then by how far the length is from the
    // class's preferred one. With a base of 1, a length of 4 and a slope of 0.25, six units keep 1
    // - 2 x 0.25 = 0.5 of the score. A long candidate can fall below 0, and KxBestCandidates
    // passes over it.
    const KxJapaneseParams& p = doc->JapaneseParams;
    double s = GetInt(&doc->JapaneseCounts, candidate, 0);
    const int position = GetInt(&doc->JapaneseFirstPositions, candidate, 0);
    if (position < p.EarlyLimit) s *= p.EarlyFactor;
    if (position > p.LateLimit) s *= p.LateFactor;
    const int n = KxUcs2Length(candidate);
    switch (KxJapaneseClasses(candidate)) {
        case kKxClassKanji:
            return (p.KanjiBase - std::abs(n - p.KanjiLength) * p.KanjiSlope) * s;
        case kKxClassKatakana:
            return (p.KatakanaBase - std::abs(n - p.KatakanaLength) * p.KatakanaSlope) * s;
        case kKxClassKanji | kKxClassKatakana:
            return (p.MixedBase - std::abs(n - p.MixedLength) * p.MixedSlope) * s;
        case kKxClassLatin: {
            char16_t form[kKxWordBuffer];
            KxJapaneseForm(doc, candidate, form);
            // A form that starts with two capitals escapes the length penalty. The key is in lower
            // case, so the stored form has to be consulted.
            if (!KxStartsWithTwoCapitalsUcs2(form))
                return (1 - std::abs(n - p.LatinLength) * p.LatinSlope) * s;
            return s;
        }
        default:
            return s;
    }
}

void KxJapaneseForm(const DocumentMemory* doc, const char16_t* candidate, char16_t* form) {
    if (KxHashGetStringUcs2(&doc->JapaneseForms, candidate, form, kKxWordBuffer) == 0 && form[0]) return;
    KxUcs2Copy(form, kKxWordBuffer, candidate);
}

bool KxJapaneseAcceptable(const DocumentMemory* doc, const StopMemory* stop, const char16_t* candidate) {
    // KxOutputJapanese asks this after ranking, when the verb balance covers the text counted so
    // far. A refused candidate has still added its count to its sub-words.
    if (HoldsNumeral(stop, candidate) || KxIsVerbJapanese(doc, candidate)) return false;
    if (KxIsJapaneseTimeWord(stop, candidate) || KxIsJapaneseStopPhrase(stop, candidate)) return false;
    if (KxUcs2Length(candidate) < 3 && KxHasLatin(candidate)) return false;
    if (KxIsEnglishStopInJapanese(stop, candidate)) return false;
    static const char16_t kApostrophes[] = {0x2019, 0x2032, 0xFF07, '\'', 0};
    for (const char16_t* p = candidate; *p; ++p) {
        if (InUnits(*p, kApostrophes)) return false;
    }
    return true;
}

namespace {

using Units = std::u16string;

// The class of a run a unit belongs to, for sub-words: 1 kanji, 2 katakana, 3 Latin.
int RunClassOf(char16_t u, int current) {
    // current is the class of the run being read, 0 for none. Dashes and blanks that are none of
    // the three classes can extend a run but not open one, and a blank extends Latin runs alone.
    if (KxIsKanji(u)) return 1;
    if (KxIsKatakana(u)) return 2;
    if (KxIsLatin(u)) return 3;
    if (KxIsDash(u) && (current == 2 || current == 3)) return current;
    if (KxIsJapaneseSpace(u) && current == 3) return 3;
    return 0;
}

// text is the folded key. The best lists and Ranked point into the vector of these, so it must not
// grow once ranking has begun.
struct Candidate {
    Units text;
    bool marked;
    double score;  // KxJapaneseWordScore
};

// score starts as sum with the position factors applied; KxTopSubwords then rescales it.
struct Subword {
    Units text;
    double sum = 0;
    int firstPosition = 0;
    double score = 0;
};

struct Ranked {
    const Candidate* candidate;
    double score;
};

// The window of width units at start.
Units KxNextSubword(const Units& run, size_t start, size_t width) {
    return run.substr(start, width);
}

// Calls take(subword) for every window of every run of the candidate, in position order.
template <typename Take>
void KxSubwordRun(const KxJapaneseParams& p, const Units& text, Take take) {
    // Windows move by one unit and stay within a run of one class. With KanjiRun 2, 情報検索 gives 情報,
    // 報検 and 検索; in 検索エンジン the kanji and the katakana are cut separately.
    size_t i = 0;
    while (i < text.size()) {
        const int runClass = RunClassOf(text[i], 0);
        if (runClass == 0) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && RunClassOf(text[end], runClass) == runClass) ++end;
        const size_t length = end - i;
        const int most = runClass == 1 ? p.KanjiRun : runClass == 2 ? p.KatakanaRun : p.LatinRun;
        if (length > 1 && most > 0) {
            // A run no longer than the class's width is taken whole, once. Runs of a single unit,
            // and classes whose width is 0 or less, give nothing.
            const size_t width = std::min(length, static_cast<size_t>(most));
            for (size_t start = i; start + width <= end; ++start) take(KxNextSubword(text, start, width));
        }
        i = end;
    }
}

// Every sub-word, in the order first met, with its summed count and earliest position.
std::vector<Subword> KxSubwordCounts(const DocumentMemory* doc, const std::vector<Candidate>& candidates) {
    const KxJapaneseParams& p = doc->JapaneseParams;
    std::vector<Subword> subwords;
    // Maps a sub-word to its place in the vector rather than to its address, because push_back may
    // move the elements.
    std::unordered_map<Units, size_t> index;
    for (const Candidate& c : candidates) {
        const int count = GetInt(&doc->JapaneseCounts, c.text.c_str(), 0);
        const int position = GetInt(&doc->JapaneseFirstPositions, c.text.c_str(), 0);
        std::unordered_map<Units, bool> seenHere;  // a candidate counts once for each sub-word
        KxSubwordRun(p, c.text, [&](const Units& sub) {
            // With windows of two, ララララ yields ララ three times, but its count is added once.
            if (!seenHere.emplace(sub, true).second) return;
            auto [it, isNew] = index.emplace(sub, subwords.size());
            if (isNew) {
                subwords.push_back({sub, 0.0, position, 0.0});
            }
            Subword& s = subwords[it->second];
            // With windows of two, 情報検索 counted 3 times and 検索 counted 5 times give 検索 a sum of 8,
            // with the earlier of the two positions.
            s.sum += count;
            s.firstPosition = std::min(s.firstPosition, position);
        });
    }
    for (Subword& s : subwords) {
        s.score = s.sum;
        if (s.firstPosition < p.EarlyLimit) s.score *= p.EarlyFactor;
        if (s.firstPosition > p.LateLimit) s.score *= p.LateFactor;
    }
    return subwords;
}

// The TopCount best, best first (a later one goes before kept ones of equal score), each score
// divided by the best.
std::vector<Subword> KxTopSubwords(const DocumentMemory* doc, const std::vector<Subword>& all) {
    // A negative TopCount is read as 0, and then nothing is selected. A sub-word that ranks behind
    // keep others is passed over without being inserted.
    const size_t keep = static_cast<size_t>(std::max(doc->JapaneseParams.TopCount, 0));
    std::vector<Subword> top;
    for (const Subword& s : all) {
        size_t at = 0;
        while (at < top.size() && top[at].score > s.score) ++at;
        if (at >= keep) continue;
        top.insert(top.begin() + static_cast<std::ptrdiff_t>(at), s);
        if (top.size() > keep) top.pop_back();
    }
    // Scores of 8 and 4 become 1 and 0.5, so the bonus added in KxMergeRanked weighs the same in
    // short and long texts. The guard keeps the division away from 0.
    if (!top.empty() && top.front().score > 0) {
        const double best = top.front().score;
        for (Subword& s : top) s.score /= best;
    }
    return top;
}

// For each top sub-word, the best-scoring candidate holding it, among the marked and among the
// unmarked candidates separately.
void KxBestCandidates(const DocumentMemory* doc, const std::vector<Candidate>& candidates,
                      const std::vector<Subword>& top, std::vector<const Candidate*>& markedBest,
                      std::vector<const Candidate*>& unmarkedBest) {
    // The texts in top are all different, so each has one index. The two result lists run parallel
    // to top; null means that no candidate of that kind holds the sub-word with a score above 0.
    std::unordered_map<Units, size_t> rank;
    for (size_t i = 0; i < top.size(); ++i) rank.emplace(top[i].text, i);
    markedBest.assign(top.size(), nullptr);
    unmarkedBest.assign(top.size(), nullptr);
    for (const Candidate& c : candidates) {
        KxSubwordRun(doc->JapaneseParams, c.text, [&](const Units& sub) {
            const auto it = rank.find(sub);
            if (it == rank.end() || c.score <= 0) return;
            const Candidate*& best = (c.marked ? markedBest : unmarkedBest)[it->second];
            // At equal scores the candidate met first in the text stays.
            if (!best || c.score > best->score) best = &c;
        });
    }
}

// In top order, each recorded candidate once, with the normalised score of its first sub-word.
void KxCollectBest(const std::vector<Subword>& top, const std::vector<const Candidate*>& best,
                   std::vector<Ranked>& taken, std::unordered_map<const Candidate*, bool>& seen) {
    // top is ordered best first, so a candidate chosen for several sub-words gets the highest of
    // their scores. Its own word score is not used from here on.
    for (size_t i = 0; i < top.size(); ++i) {
        if (best[i] && seen.emplace(best[i], true).second) taken.push_back({best[i], top[i].score});
    }
}

// Best first; a new entry goes before those of equal score.
void KxInsertRanked(std::vector<Ranked>& ranked, const Ranked& entry) {
    size_t at = 0;
    while (at < ranked.size() && ranked[at].score > entry.score) ++at;
    ranked.insert(ranked.begin() + static_cast<std::ptrdiff_t>(at), entry);
}

// The class factor is applied before the bonus, which is therefore not scaled: 0.5 with a factor
// of 1.2 and a bonus of 1 becomes 1.6.
void KxMergeRanked(const DocumentMemory* doc, const std::vector<Ranked>& taken, std::vector<Ranked>& ranked) {
    const KxJapaneseParams& p = doc->JapaneseParams;
    for (Ranked entry : taken) {
        switch (KxJapaneseClasses(entry.candidate->text.c_str())) {
            case kKxClassKanji:
                entry.score *= p.KanjiFactor;
                break;
            case kKxClassKatakana:
                entry.score *= p.KatakanaFactor;
                break;
            case kKxClassKanji | kKxClassKatakana:
                entry.score *= p.MixedFactor;
                break;
            case kKxClassLatin:
                entry.score *= p.LatinFactor;
                break;
            default:
                break;
        }
        if (entry.candidate->marked) entry.score += p.MarkedBonus;
        KxInsertRanked(ranked, entry);
    }
}

// Goes from candidates to sub-words, keeps the best of these and leads back to whole candidates. A
// candidate that wins for no top sub-word is not ranked, however often it was counted.
std::vector<Ranked> KxRankJapanese(const DocumentMemory* doc, const std::vector<Candidate>& candidates) {
    const std::vector<Subword> top = KxTopSubwords(doc, KxSubwordCounts(doc, candidates));
    std::vector<const Candidate*> markedBest, unmarkedBest;
    KxBestCandidates(doc, candidates, top, markedBest, unmarkedBest);
    std::vector<Ranked> taken, ranked;
    std::unordered_map<const Candidate*, bool> seen;
    KxCollectBest(top, markedBest, taken, seen);
    KxCollectBest(top, unmarkedBest, taken, seen);
    KxMergeRanked(doc, taken, ranked);
    return ranked;
}

// Both lists are cleared and then filled in step, so the nth score belongs to the nth phrase and a
// repeated selection replaces the earlier one.
int KxOutputJapanese(DocumentMemory* doc, const StopMemory* stop, const std::vector<Ranked>& ranked) {
    doc->SelectedCount = 0;
    KxListClear(&doc->PhraseList);
    KxListClear(&doc->ScoreList);
    for (const Ranked& entry : ranked) {
        // Accepted phrases alone are counted, so a refused candidate takes no place from the next
        // one.
        if (doc->SelectedCount >= doc->PhraseCount) break;
        const char16_t* candidate = entry.candidate->text.c_str();
        if (!KxJapaneseAcceptable(doc, stop, candidate)) continue;
        char16_t form[kKxWordBuffer];
        KxJapaneseForm(doc, candidate, form);
        // JIS text has escape sequences around its two-byte runs, hence more room than two bytes a
        // unit.
        unsigned char bytes[kKxWordBuffer * 5 + 8];
        int code;
        switch (doc->OutputCharCodeID) {
            case kKxUcs2:
                code = KxListAppendUcs2(&doc->PhraseList, form);
                break;
            case kKxShiftJis:
                KxUcs2ToShiftJis(form, bytes);
                code = KxListAppendString(&doc->PhraseList, reinterpret_cast<char*>(bytes));
                break;
            case kKxJis:
                KxUcs2ToJis(form, bytes);
                code = KxListAppendString(&doc->PhraseList, reinterpret_cast<char*>(bytes));
                break;
            case kKxEuc:
                KxUcs2ToEuc(form, bytes);
                code = KxListAppendString(&doc->PhraseList, reinterpret_cast<char*>(bytes));
                break;
            default:
                return kKxBadCharCode;
        }
        const double score = entry.score;
        if (code != 0 || KxListAppendPair(&doc->ScoreList, &score) != 0) return kKxNoMemory;
        ++doc->SelectedCount;
    }
    return kKxOk;
}

}  // namespace

int KxEndJapanese(DocumentMemory* doc, const StopMemory* stop) {
    // The closing full stop and line feed end the carried word; they are read as Shift-JIS.
    const int savedCode = doc->CharCodeID;
    doc->CharCodeID = kKxShiftJis;
    // A carried 検索 is ended by the '.' and counted in this call. A carried java takes the '.' in,
    // the text runs out, and "java." is carried again for the step below, where normalising cuts
    // the '.' off.
    int code = KxCountJapanese(doc, stop, ".\n", 2);
    // Restored before code is checked, so a failure leaves the document's character code unchanged
    // too.
    doc->CharCodeID = savedCode;
    if (code != kKxOk) return code;
    // Katakana and Latin words run on over a '.', so the closing text may leave one carried:
    // it is the document's last word all the same.
    if (doc->JapaneseCarry[0] && doc->CountedWords < kKxMaxCountedWords) {
        char16_t word[kKxWordBuffer];
        KxUcs2Copy(word, kKxWordBuffer, doc->JapaneseCarry);
        doc->JapaneseCarry[0] = 0;
        code = CountWord(doc, stop, word);
    }
    return code;
}

int KxSelectJapanese(DocumentMemory* doc, const StopMemory* stop) {
    // Ending the text again is harmless: nothing is carried any more.
    int code = KxEndJapanese(doc, stop);
    if (code != kKxOk) return code;
    doc->SelectedCount = 0;
    if (doc->CandidateCount == 0) return kKxOk;
    // The strings and containers used for ranking report lack of memory by throwing; it is turned
    // into the engine's code here.
    try {
        std::vector<Candidate> candidates;
        candidates.reserve(static_cast<size_t>(doc->CandidateCount));
        if (KxListFirst(&doc->JapaneseCandidates) == 0) {
            do {
                void* data = nullptr;
                KxListGet(&doc->JapaneseCandidates, &data);
                const auto* text = static_cast<const char16_t*>(data);
                candidates.push_back({Units(text), KxIsMarkedJapanese(doc, text), 0.0});
            } while (KxListNext(&doc->JapaneseCandidates) == 0);
        }
        // Must be done before ranking, because KxBestCandidates compares these scores.
        for (Candidate& c : candidates) c.score = KxJapaneseWordScore(doc, c.text.c_str());
        return KxOutputJapanese(doc, stop, KxRankJapanese(doc, candidates));
    } catch (const std::bad_alloc&) {
        return kKxNoMemory;
    }
}

}  // namespace pernoly
