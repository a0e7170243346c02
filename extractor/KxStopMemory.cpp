// The StopMemory: every word list of the engine, built once per crawl and then only read.
#include <cstdio>
#include <cstring>
#include <utility>

#include "extractor/KxAlloc.h"
#include "extractor/KxInternal.h"

namespace pernoly {

namespace {

// Calls entry(line, length) for every entry of a UTF-8 list: comment lines ('#') and blank
// lines are skipped. Stops with 1 when entry answers false.
template <typename Entry>
int ForEachEntry(const char* text, Entry entry) {
    // A null text ends the loop before it starts, so an absent list counts as an empty one and
    // answers 0.
    for (const char* p = text; p && *p;) {
        const char* end = std::strchr(p, '\n');
        int n = end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p));
        int len = n;
        // Lists with CRLF line ends work too: for "le\r\n" n is 3 and len is 2, so the entry is
        // "le" while n still carries p past the carriage return.
        if (len > 0 && p[len - 1] == '\r') --len;
        // The length is tested before the first byte, and '#' marks a comment only in the first
        // column. The entry is a slice of the text without a terminator, so callbacks must go by
        // the length.
        if (len > 0 && p[0] != '#' && !entry(p, len)) return 1;
        p += n;
        if (*p == '\n') ++p;
    }
    return 0;
}

// Enters every entry of a list, in Windows-1252, with the value 1.
int LoadAnsiList(KxHashTable* table, const char* text) {
    return ForEachEntry(text, [&](const char* p, int len) {
        // Each UTF-8 byte yields at most one Windows-1252 byte, so 508 input bytes fit the
        // 510-byte buffer with the terminator. Twice the word limit is let in because an accented
        // letter takes two bytes: C3 A9 becomes the single byte E9. The result is cut to 254
        // afterwards.
        if (len > kKxWordMax * 2) len = kKxWordMax * 2;
        char entry[kKxWordMax * 2 + 2];
        unsigned char pending[4];
        int pendingLength = 0;
        int m = KxUtf8ToAnsi(p, len, pending, &pendingLength, entry);
        // A sequence left unfinished at the end of the line becomes one '?'. The pending state is
        // local to the entry, so nothing leaks into the next line.
        m += KxUtf8Flush(pending, &pendingLength, entry + m);
        if (m > kKxWordMax) m = kKxWordMax;
        entry[m] = 0;
        return KxHashAddWord(table, entry, 1) == 0;
    });
}

// Enters every entry of a UTF-8 list as UCS-2 with the value 1 and reports the longest entry in
// units, not bytes; an empty list reports 0. The cap of 254 applies to the input bytes, and since
// no byte yields more than one unit, the entry and its terminator fit the buffer.
int LoadUcs2List(KxHashTableUcs2* table, const char* text, int* longest) {
    if (longest) *longest = 0;
    return ForEachEntry(text, [&](const char* p, int len) {
        if (len > kKxWordMax) len = kKxWordMax;
        char16_t entry[kKxWordMax + 2];
        int m = KxUtf8ToUcs2(p, len, entry);
        if (longest && m > *longest) *longest = m;
        return KxHashAddWordUcs2(table, entry, 1) == 0;
    });
}

// Answers 0 for success. After a failure the table may hold part of the list; it is left as it is
// and released later by FreeTables.
int CreateAndLoad(KxHashTable* table, int slots, const char* text) {
    if (KxHashCreate(table, slots) != 0) return 1;
    return LoadAnsiList(table, text);
}

// Entered byte for byte, so spellings that differ in case, such as "MIME-" and "Mime-", each have
// their own line. The null pointer ends the loop in KxLoadMailHeaders and must stay last.
const char* const kMailHeaders[] = {"(SMI-",    "A1-",         "Alternate-",    "Announce:", "Apparently-",
                                    "CC:",      "Cc:",         "Content-",      "Date:",     "Disclose-",
                                    "From:",    "Hop-",        "Importance:",   "MIME-",     "Mail*",
                                    "Message-", "Mime-",       "Organization:", "Original-", "P2-",
                                    "Posting-", "Precedence:", "Priority:",     "Received:", "Reply ",
                                    "Reply-",   "Reply:",      "Return-",       "Sender:",   "Status:",
                                    "Subject:", "To:",         "Transport-",    "X-",        "X400-",
                                    nullptr};

struct NamedEntity {
    const char* Name;
    // The loader knows a further marker, -2, which stores a period followed by five spaces; "deg"
    // uses it.
    int Value;  // a Latin-1 byte, or -1 for ". "
};

// Names differ by case: "AElig" is 198 and "aelig" is 230. Accented letters keep their Latin-1
// byte, while most signs become ". ". The named and the numeric form of a character can therefore
// give different text: "nbsp" gives a plain space but "#160" gives byte 160. The entry with the
// null name ends the list.
const NamedEntity kEntities[] = {
    {"AElig", 198},  {"Aacute", 193}, {"Acirc", 194},  {"Agrave", 192}, {"Aring", 197},  {"Atilde", 195},
    {"Auml", 196},   {"Ccedil", 199}, {"ETH", 208},    {"Eacute", 201}, {"Ecirc", 202},  {"Egrave", 200},
    {"Euml", 203},   {"Iacute", 205}, {"Icirc", 206},  {"Igrave", 204}, {"Iuml", 207},   {"Ntilde", 209},
    {"Oacute", 211}, {"Ocirc", 212},  {"Ograve", 210}, {"Otilde", 213}, {"Ouml", 214},   {"Oslash", 216},
    {"THORN", 222},  {"Uacute", 218}, {"Ucirc", 219},  {"Ugrave", 217}, {"Uuml", 220},   {"Yacute", 221},
    {"aacute", 225}, {"acirc", 226},  {"aelig", 230},  {"agrave", 224}, {"aring", 229},  {"atilde", 227},
    {"auml", 228},   {"ccedil", 231}, {"eacute", 233}, {"ecirc", 234},  {"egrave", 232}, {"eth", 240},
    {"euml", 235},   {"iacute", 237}, {"icirc", 238},  {"igrave", 236}, {"iuml", 239},   {"ntilde", 241},
    {"oacute", 243}, {"ocirc", 244},  {"ograve", 242}, {"otilde", 245}, {"ouml", 246},   {"oslash", 248},
    {"szlig", 223},  {"thorn", 254},  {"uacute", 250}, {"ucirc", 251},  {"ugrave", 249}, {"uuml", 252},
    {"yacute", 253}, {"yuml", 255},   {"acute", -1},   {"amp", '&'},    {"brvbar", -1},  {"copy", -1},
    {"cedil", -1},   {"cent", -1},    {"curren", -1},  {"deg", -2},     {"divide", -1},  {"frac14", -1},
    {"frac12", -1},  {"frac34", -1},  {"gt", -1},      {"iexcl", -1},   {"iquest", -1},  {"laquo", -1},
    {"lt", -1},      {"macr", -1},    {"micro", -1},   {"middot", -1},  {"nbsp", ' '},   {"not", -1},
    {"ordf", -1},    {"ordm", -1},    {"para", -1},    {"plusmn", -1},  {"pound", -1},   {"quot", -1},
    {"raquo", -1},   {"sect", -1},    {"shy", '-'},    {"sup1", -1},    {"sup2", -1},    {"sup3", -1},
    {"times", -1},   {"uml", -1},     {"yen", -1},     {nullptr, 0}};

// KxLoadJapaneseLists enters each unit as a word of its own, so a character added here must fit in
// one UCS-2 unit; a surrogate pair would be split into two entries.
const char16_t kJapaneseNumerals[] =
    u"0123456789\uFF10\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19\u3007"
    u"零一二三四五六七八九十百千万億兆.\uFF0E数何";

// Must name every table the loaders create. The tables are members of StopMemory, so releasing the
// structure alone would leave their contents behind.
void FreeTables(StopMemory* s) {
    KxHashFree(&s->EntityTable);
    KxHashFree(&s->MailHeaderTable);
    KxHashFree(&s->EnglishStopPhrases);
    KxHashFree(&s->EnglishStopWords);
    KxHashFree(&s->EnglishVerbs);
    KxHashFree(&s->FrenchStopPhrases);
    KxHashFree(&s->FrenchStopWords);
    KxHashFree(&s->FrenchArticles);
    KxHashFree(&s->FrenchPronouns);
    KxHashFree(&s->FrenchVerbs);
    KxHashFreeUcs2(&s->JapaneseStopPhrases);
    KxHashFreeUcs2(&s->JapaneseTimeWords);
    KxHashFreeUcs2(&s->JapaneseNumerals);
    KxHashFreeUcs2(&s->JapaneseCounters);
    KxHashFree(&s->GermanStopWords);
    KxHashFree(&s->GermanStopPhrases);
    KxHashFree(&s->GermanVerbs);
    KxHashFree(&s->GermanAdjectiveEndings);
}

}  // namespace

// Expects MailHeaderTable to be created already, unlike the language loaders below, which create
// their own tables.
int KxLoadMailHeaders(StopMemory* stop) {
    for (int i = 0; kMailHeaders[i]; ++i)
        if (KxHashAddWord(&stop->MailHeaderTable, kMailHeaders[i], 1) != 0) return 1;
    return 0;
}

// Fills the created EntityTable with numeric and named keys, written without '&' and ';'. The
// numeric keys cover 32 to 255 and map to the byte of that number; control codes below 32 get no
// entry.
int KxLoadHtmlEntities(StopMemory* stop) {
    for (int i = 32; i <= 255; ++i) {
        char value[2] = {static_cast<char>(i), 0};
        char key[8];
        std::snprintf(key, sizeof key, "#%.3d", i);  // 032 ... 255
        if (KxHashSetString(&stop->EntityTable, key, value) != 0) return 1;
        // Numbers below 100 are entered in two spellings, so 65 is found as "#065" and as "#65".
        // From 100 on both formats print the same key.
        if (i < 100) {
            std::snprintf(key, sizeof key, "#%.2d", i);
            if (KxHashSetString(&stop->EntityTable, key, value) != 0) return 1;
        }
    }
    for (int i = 0; kEntities[i].Name; ++i) {
        // The zero fill terminates the one-byte case, and eight bytes hold the longest
        // replacement, six characters and a terminator.
        char value[8] = {0};
        if (kEntities[i].Value == -1)
            std::strcpy(value, ". ");
        else if (kEntities[i].Value == -2)
            std::strcpy(value, ".     ");
        else
            value[0] = static_cast<char>(kEntities[i].Value);
        if (KxHashSetString(&stop->EntityTable, kEntities[i].Name, value) != 0) return 1;
    }
    return 0;
}

// Stops at the first table that fails; the tables after it are then not created.
int KxLoadEnglishLists(StopMemory* stop, const KxStopLists& lists) {
    if (CreateAndLoad(&stop->EnglishStopWords, 2003, lists.EnglishStopWords)) return 1;
    if (CreateAndLoad(&stop->EnglishStopPhrases, 2003, lists.EnglishStopPhrases)) return 1;
    return CreateAndLoad(&stop->EnglishVerbs, 2003, lists.EnglishVerbs);
}

int KxLoadFrenchLists(StopMemory* stop, const KxStopLists& lists) {
    // The byte E0 is "à" in Windows-1252 but a lead byte in UTF-8, so LoadAnsiList would turn this
    // first entry into '?'.
    static const char kArticles[] = "\xE0\na\nau\naux\nd\nde\ndes\ndu\nnon\npar\n";
    // A hex escape swallows every hex digit after it. "\xEAtre" works because 't' is not one;
    // before a letter from a to f or a digit the literal has to be split.
    static const char kPronouns[] =
        "avec\nce\nci\nd\ndedans\ndessous\ndessus\ndire\nelle\nelles\nen\n\xEAtre\netre\nil\nils\nje\nla\nl"
        "\xE0\nle\nles\n"
        "leur\nleurs\nlui\nm\xEAme\nmeme\nmoi\nnous\non\ntoi\ntu\nvous\n";
    if (CreateAndLoad(&stop->FrenchStopWords, 2003, lists.FrenchStopWords)) return 1;
    if (CreateAndLoad(&stop->FrenchStopPhrases, 2003, lists.FrenchStopPhrases)) return 1;
    if (CreateAndLoad(&stop->FrenchVerbs, 18013, lists.FrenchVerbs)) return 1;
    // These two are written in Windows-1252 already; enter them byte for byte.
    for (auto [table, text] :
         {std::pair{&stop->FrenchArticles, kArticles}, std::pair{&stop->FrenchPronouns, kPronouns}}) {
        if (KxHashCreate(table, 203) != 0) return 1;
        char word[kKxWordBuffer];
        for (const char* p = text; p && *p;) {
            // KxNextToken also skips the newline after the word, so p reaches the terminator after
            // the last entry and no empty word is stored.
            p = KxNextToken(p, word, sizeof word, "\n");
            if (KxHashAddWord(table, word, 1) != 0) return 1;
        }
    }
    return 0;
}

int KxLoadGermanLists(StopMemory* stop, const KxStopLists& lists) {
    if (CreateAndLoad(&stop->GermanStopWords, 4001, lists.GermanStopWords)) return 1;
    if (CreateAndLoad(&stop->GermanStopPhrases, 4001, lists.GermanStopPhrases)) return 1;
    if (CreateAndLoad(&stop->GermanVerbs, 7417, lists.GermanVerbs)) return 1;
    return CreateAndLoad(&stop->GermanAdjectiveEndings, 307, lists.GermanAdjectiveEndings);
}

// For time words and counters the length of the longest entry is kept beside the table; stop
// phrases pass null because no such length is stored for them.
int KxLoadJapaneseLists(StopMemory* stop, const KxStopLists& lists) {
    if (KxHashCreateUcs2(&stop->JapaneseStopPhrases, 2003) != 0) return 1;
    if (LoadUcs2List(&stop->JapaneseStopPhrases, lists.JapaneseStopPhrases, nullptr)) return 1;
    if (KxHashCreateUcs2(&stop->JapaneseTimeWords, 2003) != 0) return 1;
    if (LoadUcs2List(&stop->JapaneseTimeWords, lists.JapaneseTimeWords, &stop->JapaneseTimeWordLength))
        return 1;
    if (KxHashCreateUcs2(&stop->JapaneseNumerals, 2003) != 0) return 1;
    for (const char16_t* p = kJapaneseNumerals; *p; ++p) {
        // The table takes terminated strings, so each unit is wrapped as a one-unit word, the same
        // key KxIsJapaneseNumeral builds for its lookup.
        char16_t one[2] = {*p, 0};
        if (KxHashAddWordUcs2(&stop->JapaneseNumerals, one, 1) != 0) return 1;
    }
    if (KxHashCreateUcs2(&stop->JapaneseCounters, 2003) != 0) return 1;
    return LoadUcs2List(&stop->JapaneseCounters, lists.JapaneseCounters, &stop->JapaneseCounterLength);
}

// Sets *out before the tables are filled. If a loader fails, the caller gets an error and still
// owns the partly built memory, which has to go to KxFreeStopMemory. Only when the structure
// itself cannot be allocated is *out null.
int KxCreateStopMemoryFrom(StopMemory** out, const KxStopLists& lists) {
    if (!out) return kKxNoMemory;
    auto* stop = static_cast<StopMemory*>(KxAllocZero(1, sizeof(StopMemory)));
    *out = stop;
    if (!stop) return kKxNoMemory;
    // The short circuit matters: the loader runs only after its table has been created.
    if (KxHashCreate(&stop->MailHeaderTable, 101) || KxLoadMailHeaders(stop)) return kKxNoMemory;
    if (KxHashCreate(&stop->EntityTable, 1013) || KxLoadHtmlEntities(stop)) return kKxNoMemory;
    if (KxLoadEnglishLists(stop, lists) || KxLoadFrenchLists(stop, lists) || KxLoadGermanLists(stop, lists) ||
        KxLoadJapaneseLists(stop, lists))
        return kKxNoMemory;
    return kKxOk;
}

int KxCreateStopMemory(StopMemory** out) {
    return KxCreateStopMemoryFrom(out, KxBuiltinLists());
}

int KxFreeStopMemory(StopMemory* stop) {
    if (!stop) return kKxNullStop;
    // The tables live inside the structure, so their contents must go before the structure does.
    FreeTables(stop);
    KxRelease(stop);
    return kKxOk;
}

bool KxIsJapaneseStopPhrase(const StopMemory* s, const char16_t* w) {
    // The lookup answers 0 for a word it finds, the reverse of a bool; the other lookups here
    // compare the same way.
    return KxHashContainsUcs2(&s->JapaneseStopPhrases, w) == 0;
}
bool KxIsJapaneseTimeWord(const StopMemory* s, const char16_t* w) {
    return KxHashContainsUcs2(&s->JapaneseTimeWords, w) == 0;
}
bool KxIsJapaneseCounter(const StopMemory* s, const char16_t* w) {
    return KxHashContainsUcs2(&s->JapaneseCounters, w) == 0;
}
bool KxIsJapaneseNumeral(const StopMemory* s, char16_t unit) {
    char16_t one[2] = {unit, 0};
    return KxHashContainsUcs2(&s->JapaneseNumerals, one) == 0;
}

// Tells whether a word in Japanese text is an English stop phrase or stop word. It must consist of
// ASCII or full-width Latin letters alone; one digit or hyphen makes the answer false. A null or
// empty word has length 0 and is false too. Case is kept, not folded.
bool KxIsEnglishStopInJapanese(const StopMemory* stop, const char16_t* word) {
    int n = KxUcs2Length(word);
    if (n == 0 || n > kKxWordMax) return false;
    char16_t narrow[kKxWordBuffer];
    for (int i = 0; i < n; ++i) {
        char16_t u = word[i];
        bool latin = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= 0xFF21 && u <= 0xFF3A) ||
                     (u >= 0xFF41 && u <= 0xFF5A);
        if (!latin) return false;
        // One offset serves both cases because the full-width block keeps the ASCII distances:
        // U+FF34 becomes 0x54, 'T', and U+FF41 becomes 0x61, 'a'.
        narrow[i] = u >= 0xFF21 ? static_cast<char16_t>(u - 0xFF21 + u'A') : u;
    }
    narrow[n] = 0;
    char bytes[kKxWordBuffer];
    KxUcs2ToBytes(narrow, bytes, n);
    return KxHashContains(&stop->EnglishStopPhrases, bytes) == 0 ||
           KxHashContains(&stop->EnglishStopWords, bytes) == 0;
}

bool KxHasFrenchPronounSuffix(const StopMemory* stop, const char* word) {
    // Only the part after the last hyphen counts: "donne-le-moi" is looked up as "moi".
    const char* hyphen = std::strrchr(word, '-');
    return hyphen && KxHashContains(&stop->FrenchPronouns, hyphen + 1) == 0;
}

namespace {

// The user's word or phrase in Windows-1252, in `out` (256 bytes). False for memory.
void ToAnsi(int charCodeId, const void* text, char* out) {
    if (charCodeId == kKxUcs2) {
        const char16_t* units = static_cast<const char16_t*>(text);
        int n = KxUcs2Length(units);
        // Leaves room for the terminator in the caller's 256 bytes. Units above 255 come out as
        // '?', which AllOf then refuses.
        if (n > kKxWordMax) n = kKxWordMax;
        KxUcs2ToBytes(units, out, n);
    } else {
        KxCopyBounded(out, kKxWordBuffer, static_cast<const char*>(text));
        if (charCodeId == kKxCp437) KxCp437ToAnsi(out);
    }
}

// Accepts Latin-1 lower-case letters, '-' and '/', and blanks on request. Empty text passes, so
// callers must test for it themselves.
bool AllOf(const char* text, bool blankAllowed) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (!KxIsLower(*p) && *p != '-' && *p != '/' && !(blankAllowed && *p == ' ')) return false;
    return true;
}

}  // namespace

int KxAddStopWord(StopMemory* stop, int languageId, int charCodeId, const void* word) {
    if (!stop) return kKxNullStop;
    // Tested before KxValidateIds, so a Japanese id is answered with kKxBadLanguage whatever the
    // character code.
    if (languageId != kKxEnglish && languageId != kKxFrench && languageId != kKxGerman) return kKxBadLanguage;
    int code = KxValidateIds(languageId, charCodeId);
    if (code != kKxOk) return code;
    int refused = languageId == kKxEnglish  ? kKxEnglishWordCase
                  : languageId == kKxFrench ? kKxFrenchWordCase
                                            : kKxGermanWordCase;
    // Stays empty when word is null, so that case falls into the refusal below.
    char text[kKxWordBuffer] = {0};
    if (word) ToAnsi(charCodeId, word, text);
    // An empty word would store nothing; it is refused like any other word that is not one.
    if (!text[0] || !AllOf(text, false)) return refused;
    KxHashTable* table = languageId == kKxEnglish  ? &stop->EnglishStopWords
                         : languageId == kKxFrench ? &stop->FrenchStopWords
                                                   : &stop->GermanStopWords;
    return KxHashAddWord(table, text, 1) == 0 ? kKxOk : kKxNoMemory;
}

int KxAddStopPhrase(StopMemory* stop, int languageId, int charCodeId, const void* phrase) {
    if (!stop) return kKxNullStop;
    if (languageId < kKxEnglish || languageId > kKxGerman) return kKxBadLanguage;
    int code = KxValidateIds(languageId, charCodeId);
    if (code != kKxOk) return code;
    if (languageId == kKxJapanese) {
        if (!phrase) return kKxEmptyStopPhrase;
        char16_t* units = nullptr;
        if (charCodeId == kKxUcs2) {
            if (static_cast<const char16_t*>(phrase)[0] == 0) return kKxEmptyStopPhrase;
            // Copied even though it is UCS-2 already, so that both branches yield a buffer this
            // function owns and releases in one place.
            units = KxUcs2Dup(static_cast<const char16_t*>(phrase));
        } else {
            if (static_cast<const char*>(phrase)[0] == 0) return kKxEmptyStopPhrase;
            units = KxJapanesePhraseToUcs2(charCodeId, static_cast<const char*>(phrase));
        }
        if (!units) return kKxNoMemory;
        // Tested again after the conversion, so a phrase that converts to nothing is reported as
        // empty and not stored.
        code = units[0] ? (KxHashAddWordUcs2(&stop->JapaneseStopPhrases, units, 1) == 0 ? kKxOk : kKxNoMemory)
                        : kKxEmptyStopPhrase;
        KxRelease(units);
        return code;
    }
    int refused = languageId == kKxEnglish  ? kKxEnglishPhraseCase
                  : languageId == kKxFrench ? kKxFrenchPhraseCase
                                            : kKxGermanPhraseCase;
    if (!phrase) return refused;
    // Emptiness is judged in the caller's own unit size. Read as bytes on a little-endian machine,
    // a UCS-2 text starting with U+0100 would look empty.
    bool empty = charCodeId == kKxUcs2 ? static_cast<const char16_t*>(phrase)[0] == 0
                                       : static_cast<const char*>(phrase)[0] == 0;
    if (empty) return refused;
    char text[kKxWordBuffer] = {0};
    ToAnsi(charCodeId, phrase, text);
    // Blanks are allowed here: "in order to" passes, "In order to" is refused for its capital.
    if (!AllOf(text, true)) return refused;
    KxHashTable* table = languageId == kKxEnglish  ? &stop->EnglishStopPhrases
                         : languageId == kKxFrench ? &stop->FrenchStopPhrases
                                                   : &stop->GermanStopPhrases;
    return KxHashAddWord(table, text, 1) == 0 ? kKxOk : kKxNoMemory;
}

}  // namespace pernoly
