// French counting and selection: the English frame with elision, articles inside phrases,
// hyphenated pronouns and the French adjective and verb endings.
#include <cstdio>
#include <cstring>
#include <new>

#include "extractor/KxLatin.h"

namespace pernoly {

// Cleans raw into out and leaves its hashed key in key; a refused word is reported only by out[0]
// being 0. Callers must test out[0] before using key, because the first refusal leaves key unset
// and the later one leaves it filled from a word that is gone.
void KxNormaliseFrenchWord(const StopMemory* stop, const char* raw, char* out, KxHashedKey* key) {
    unsigned hash = 0;
    int length = 0;
    int removed = KxNormaliseScan(raw, kKxFrenchPunctuation, out, &hash, &length);
    if (removed < 0 || removed > 2 || length == 0) {
        out[0] = 0;
        return;
    }
    // The scan has already hashed the cleaned text, so the key is built from that hash without a
    // second pass. The key points at out and does not copy it, so out must stay unchanged for as
    // long as key is used.
    KxHashKeyWithHash(out, length, hash, kKxCandidateSlots, key);
    // Zero means found. Articles are accepted before the shape and stop word tests, which could
    // otherwise drop them, because phrases may contain them.
    if (KxHashContainsKey(&stop->FrenchArticles, *key) == 0) return;
    if (!KxPassesShapeTests(out) || KxHashContainsKey(&stop->FrenchStopWords, *key) == 0 ||
        KxHasFrenchPronounSuffix(stop, out))
        out[0] = 0;
}

bool KxFrenchBreakBetween(const char* previous, const char* current) {
    return KxLatinBreakBetween(previous, current, kKxFrenchPunctuation);
}

// One matching ending is enough, so the order of the table does not matter; "national" matches
// through "al".
bool KxHasFrenchAdjectiveSuffix(const std::string& word) {
    static const char* const kEndings[] = {"al",   "el",    "en",    "if",    "ale",   "als",   "ant",
                                           "els",  "ens",   "eux",   "ifs",   "ive",   "able",  "ales",
                                           "ante", "elle",  "enne",  "ente",  "euse",  "ible",  "ives",
                                           "uble", "ables", "elles", "ennes", "euses", "ibles", "ubles"};
    for (const char* e : kEndings)
        if (KxEndsWith(word, e)) return true;
    return false;
}

bool KxFrenchFirstWordAdjective(const std::string& candidate) {
    std::vector<std::string> words = KxSplitWords(candidate);
    return !words.empty() && KxHasFrenchAdjectiveSuffix(words[0]);
}

// A word counts as a verb form when it starts without a capital, ends in a listed ending, reaches
// that ending's minimum length and has no excluded letter just before the ending. "parlons" has 7
// letters, at least the 6 asked for "ons", and an "l" before it, so it passes; "maisons" has an
// "s" there and fails.
bool KxIsFrenchVerbForm(const std::string& word) {
    struct Ending {
        const char* Text;
        std::size_t Least;
        const char* Excluded;
    };
    // Least counts the whole word, ending included. The excluded sets of "re" and "res" are split
    // into two literals because a "b" straight after \xE9 would be read as another hex digit of
    // the escape.
    static const Ending kEndings[] = {{"ez", 4, ""},
                                      {"ra", 6, "\xE9"},
                                      {"iens", 7, "dv"},
                                      {"re", 6,
                                       "aiou\xE8\xE9"
                                       "bvpt"},
                                      {"er", 6, "iug"},
                                      {"ons", 6, "is"},
                                      {"ent", 7, "mgr"},
                                      {"res", 7,
                                       "aiou\xE8\xE9"
                                       "bvpt"},
                                      {"ont", 5, ""},
                                      {"is", 6, "otns"},
                                      {"ise", 7, "otnrmd"},
                                      {"it", 6, "ulr"},
                                      {"its", 7, "ulr"},
                                      {"ite", 7, "uacsl"},
                                      {"ites", 8, "uacsl"},
                                      {"u", 4, "eadnt"},
                                      {"ue", 5, "qgs"},
                                      {"ues", 6, "qgs"},
                                      {"ir", 4, ""},
                                      {"rt", 5, "eo"},
                                      {"rte", 6, "eo"},
                                      {"rtes", 7, "eo"},
                                      {"end", 5, ""},
                                      {"ends", 6, ""},
                                      {"and", 6, "l"},
                                      {"ands", 7, "l"},
                                      {"li", 4, ""},
                                      {"lie", 5, ""},
                                      {"lies", 6, ""}};
    if (word.empty() || KxIsUpper(static_cast<unsigned char>(word[0]))) return false;
    for (const Ending& e : kEndings) {
        std::size_t n = std::strlen(e.Text);
        if (word.size() < e.Least || !KxEndsWith(word, e.Text)) continue;
        // The letter before the ending sits at size - n - 1, so the size test must come first to
        // keep the index in range. An excluded letter only rules out this row, and the loop goes
        // on to the next.
        if (word.size() > n && e.Excluded[0] && std::strchr(e.Excluded, word[word.size() - n - 1])) continue;
        return true;
    }
    return false;
}

bool KxHasFrenchVerbEnding(const std::string& form) {
    for (const std::string& w : KxSplitWords(form))
        if (KxIsFrenchVerbForm(w)) return true;
    return false;
}

// Puts the apostrophe back when a lone d or l stands between two words: "chef d oeuvre" becomes
// "chef d'oeuvre". Phrases of another length come back unchanged.
std::string KxFormatElision(const std::string& form) {
    std::vector<std::string> words = KxSplitWords(form);
    if (words.size() == 3 && words[1].size() == 1 && std::strchr("dlDL", words[1][0]))
        return words[0] + " " + words[1] + "'" + words[2];
    return form;
}

// French twins of the English tests, on the French character classes.
bool KxFrenchIsTitleCase(const char* word) {
    return KxIsTitleCase(word);
}
bool KxFrenchIsAllTitleCase(const char* text) {
    return KxIsAllTitleCase(text);
}
bool KxFrenchStartsWithTwoCapitals(const char* text) {
    return KxStartsWithTwoCapitals(text);
}
int KxFrenchCountCapitals(const char* text) {
    return KxCountCapitals(text);
}
std::string KxFrenchStemWord(const std::string& word, int stemLength) {
    return KxStemWord(word, stemLength);
}
std::string KxFrenchStemKey(const std::string& candidate, int stemLength) {
    return KxEnglishStemKey(candidate, stemLength);
}
std::string KxFrenchSurfaceForm(const DocumentMemory* doc, const std::string& candidate) {
    return KxLatinSurfaceForm(doc, candidate);
}
bool KxContainsFrenchVerb(const StopMemory* stop, const std::string& candidate) {
    return KxContainsVerb(&stop->FrenchVerbs, candidate);
}

int KxCountFrench(int length, DocumentMemory* doc, const char* buffer, const StopMemory* stop) {
    // Built on each call because it holds the address of this stop memory's article table; a
    // static profile would keep pointing at the first one.
    KxLatinProfile profile = {kKxFrenchSpaces, kKxFrenchPunctuation, KxNormaliseFrenchWord,
                              &stop->FrenchArticles, false};
    return KxCountLatin(profile, length, doc, buffer, stop);
}

int KxSelectFrench(DocumentMemory* doc, const StopMemory* stop) {
    KxLatinSelection how = {
        &doc->FrenchRow, KxFrenchParameters,
        [](const StopMemory* s, const std::string& c) {
            return KxFrenchFirstWordAdjective(c) || KxContainsFrenchVerb(s, c);
        },
        [](const DocumentMemory*, const StopMemory* s, const std::string& c, const std::string& form) {
            // The verb ending test gets the surface form, since it depends on the case of the
            // first letter; the table look-ups get the normalised candidate. A result other than 0
            // from KxHashContains means the candidate is no stop phrase.
            return !KxFrenchFirstWordAdjective(c) && !KxContainsFrenchVerb(s, c) &&
                   !KxHasFrenchVerbEnding(form) && KxHashContains(&s->FrenchStopPhrases, c.c_str()) != 0 &&
                   !KxIsLoneEnglishStopWord(s, c);
        },
        KxFormatElision};
    try {
        return KxSelectLatin(doc, stop, how);
    } catch (const std::bad_alloc&) {
        // The strings and vectors used in selection throw when memory runs out; callers get a code
        // instead of an exception.
        return kKxNoMemory;
    }
}

}  // namespace pernoly
