// Character classes, width and case of UCS-2 units for the Japanese path.
#include "extractor/KxJapanese.h"

namespace pernoly {

namespace {

bool In(char16_t u, char16_t low, char16_t high) {
    return u >= low && u <= high;
}

// Full-width forms of the half-width katakana and signs U+FF61-U+FF9F, by the standard
// correspondence of the two sets (the sound marks as their spacing forms).
constexpr char16_t kFullKana[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

constexpr char16_t kVoicedMark = 0xFF9E, kSemiVoicedMark = 0xFF9F;

// The kana a half-width sound mark joins, and the result; 0 when it does not join.
char16_t Voiced(char16_t kana) {
    // Takes a full-width kana, because KxUcs2WidenJoin widens a unit before it tests the mark that
    // follows.
    if (kana == 0x30A6) return 0x30F4;  // ウ to ヴ
    // カ to ト: the voiced form follows each (ッ and ツ lie two apart).
    if (In(kana, 0x30AB, 0x30C2) && (kana - 0x30AB) % 2 == 0) return static_cast<char16_t>(kana + 1);
    // ツ, テ and ト break the alternation above, since the small ッ shifts them to odd distances from
    // カ: U+30C4 lies 25 away.
    if (kana == 0x30C4 || kana == 0x30C6 || kana == 0x30C8) return static_cast<char16_t>(kana + 1);
    // The ハ row runs in threes of plain, voiced and semi-voiced forms, so only multiples of three
    // from U+30CF are plain kana. An already voiced kana yields 0, which keeps a second mark from
    // joining.
    if (In(kana, 0x30CF, 0x30DB) && (kana - 0x30CF) % 3 == 0) return static_cast<char16_t>(kana + 1);
    return 0;
}

char16_t SemiVoiced(char16_t kana) {
    // ハ U+30CF gives パ U+30D1.
    if (In(kana, 0x30CF, 0x30DB) && (kana - 0x30CF) % 3 == 0) return static_cast<char16_t>(kana + 2);
    return 0;
}

}  // namespace

bool KxIsHiragana(char16_t u) {
    // The second range takes in the spacing sound marks U+309B and U+309C, which KxIsKatakana
    // accepts too.
    return In(u, 0x3041, 0x3093) || In(u, 0x309B, 0x309E);
}

bool KxIsKatakana(char16_t u) {
    // The long-vowel marks U+30FC and U+FF70 are left out here and count as dashes in KxIsDash.
    return u == 0x309B || u == 0x309C || In(u, 0x30A1, 0x30F6) || u == 0x30FB || u == 0x30FD || u == 0x30FE ||
           In(u, 0xFF65, 0xFF6F) || In(u, 0xFF71, 0xFF9F);
}

bool KxIsKana(char16_t u) {
    return KxIsHiragana(u) || KxIsKatakana(u);
}

bool KxIsDash(char16_t u) {
    return u == '-' || u == 0x2010 || u == 0x30FC || u == 0xFF0D || u == 0xFF70;
}

bool KxIsKanji(char16_t u) {
    return In(u, 0x4E00, 0x9FA0);
}

bool KxIsLatin(char16_t u) {
    return In(u, 'A', 'Z') || In(u, 'a', 'z') || In(u, 0xFF21, 0xFF3A) || In(u, 0xFF41, 0xFF5A);
}

bool KxIsCapital(char16_t u) {
    return In(u, 'A', 'Z') || In(u, 0xFF21, 0xFF3A);
}

bool KxIsDigit(char16_t u) {
    return In(u, '0', '9') || In(u, 0xFF10, 0xFF19);
}

bool KxIsJapaneseSpace(char16_t u) {
    return u == 0x20 || u == 0x3000;
}

bool KxIsFullWidth(char16_t u) {
    return !KxIsHalfWidth(u);
}

bool KxIsJapaneseSymbol(char16_t u) {
    if (KxIsHiragana(u) || KxIsKanji(u) || KxIsLatin(u) || KxIsKatakana(u) || KxIsDigit(u) ||
        KxIsJapaneseSpace(u) || KxIsDash(u))
        return false;
    // These signs fit none of the classes above, yet still don't count as symbols. Whatever
    // remains does, including a tab and the zero terminator.
    switch (u) {
        case '\n':
        case '\r':
        case '\'':
        case '(':
        case ')':
        case '.':
        case '/':
        case '@':
        case '_':
        case 0x300C:
        case 0x300D:
        case 0xFF08:
        case 0xFF09:
        case 0xFF62:
        case 0xFF63:
            return false;
        default:
            return true;
    }
}

// Digits, dashes and symbols add no bit, so the result can be 0. A word of kanji and Latin letters
// gives 1 + 4 = 5. Katakana is tested before hiragana, so the sound marks both classes share count
// as katakana.
int KxJapaneseClasses(const char16_t* word) {
    int classes = 0;
    for (; *word; ++word) {
        if (KxIsKanji(*word))
            classes |= kKxClassKanji;
        else if (KxIsKatakana(*word))
            classes |= kKxClassKatakana;
        else if (KxIsLatin(*word))
            classes |= kKxClassLatin;
        else if (KxIsHiragana(*word))
            classes |= kKxClassHiragana;
    }
    return classes;
}

char16_t KxLowerUnit(char16_t u) {
    // Capitals and small letters lie 32 apart in both widths: U+FF21 becomes U+FF41.
    return In(u, 'A', 'Z') || In(u, 0xFF21, 0xFF3A) ? static_cast<char16_t>(u + 32) : u;
}

char16_t KxWidenUnit(char16_t u) {
    // The space needs its own case because U+3000 lies outside the run that the offset below maps
    // to.
    if (u == ' ') return 0x3000;
    if (In(u, 0x21, 0x7E)) return static_cast<char16_t>(u - 0x21 + 0xFF01);
    // U+FF71 indexes entry 16, ア U+30A2.
    if (In(u, 0xFF61, 0xFF9F)) return kFullKana[u - 0xFF61];
    return u;
}

char16_t KxNarrowUnit(char16_t u) {
    if (u == 0x3000) return ' ';
    if (In(u, 0xFF01, 0xFF5E)) return static_cast<char16_t>(u - 0xFF01 + 0x21);
    // Searches the widening table backwards. Voiced kana such as ガ U+30AC are not in it and come
    // back unchanged, so narrowing does not undo a join made by KxUcs2WidenJoin.
    for (int i = 0; i < 63; ++i) {
        if (kFullKana[i] == u) return static_cast<char16_t>(0xFF61 + i);
    }
    return u;
}

// Rewrites the text in place. Each unit read writes at most one, so the output never overtakes the
// input, and the text can only keep its length or shrink. Half-width カ and its voiced mark, U+FF76
// U+FF9E, first give U+30AB, which the mark then turns into U+30AC.
void KxUcs2WidenJoin(char16_t* text) {
    if (!text) return;
    char16_t* out = text;
    for (const char16_t* in = text; *in; ++in) {
        // A mark at the very start has nothing to join, so it is widened to its spacing form, as
        // is one that the preceding kana refuses.
        if ((*in == kVoicedMark || *in == kSemiVoicedMark) && out > text) {
            const char16_t joined = *in == kVoicedMark ? Voiced(out[-1]) : SemiVoiced(out[-1]);
            if (joined) {
                out[-1] = joined;
                continue;
            }
        }
        *out++ = KxWidenUnit(*in);
    }
    *out = 0;
}

int KxCountCapitalsUcs2(const char16_t* word) {
    int n = 0;
    for (; *word; ++word) n += KxIsCapital(*word);
    return n;
}

bool KxStartsWithTwoCapitalsUcs2(const char16_t* word) {
    // The second unit is read only when the first is a capital, so an empty word is not read past
    // its terminator.
    return KxIsCapital(word[0]) && KxIsCapital(word[1]);
}

bool KxHasLatin(const char16_t* word) {
    for (; *word; ++word) {
        if (KxIsLatin(*word)) return true;
    }
    return false;
}

}  // namespace pernoly
