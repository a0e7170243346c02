// German counting and selection: hyphenated words joined across line ends, umlauts folded,
// compound words feeding the stems found inside them, and German phrase tests.
#include <cstring>
#include <new>
#include <unordered_map>

#include "extractor/KxLatin.h"

namespace pernoly {

// Scans and tests the word in a local buffer, then folds umlauts and ß into out, so "straße" ends
// up as "strasse". The folded spelling is the one hashed and looked up, which means the German
// stop words must be stored folded as well. An empty out[0] marks a refused word. The byte values
// are those of Latin-1.
void KxNormaliseGermanWord(const StopMemory* stop, const char* raw, char* out, KxHashedKey* key) {
    char word[kKxWordBuffer];
    int removed = KxNormaliseScan(raw, kKxEnglishPunctuation, word);
    if (removed < 0 || removed > 2 || !KxPassesShapeTests(word)) {
        out[0] = 0;
        return;
    }
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(word); *p && n < kKxWordMax; ++p) {
        switch (*p) {
            case 0xE4:
                out[n++] = 'a';
                break;  // ä (Ä is lowered already)
            case 0xF6:
                out[n++] = 'o';
                break;  // ö
            case 0xFC:
                out[n++] = 'u';
                break;  // ü
            case 0xDF:  // ß
                // ß is the one byte that grows into two, so the second s needs its own bound
                // check. The limit kKxWordMax leaves room for the closing zero, and out must hold
                // kKxWordMax + 1 bytes.
                out[n++] = 's';
                if (n < kKxWordMax) out[n++] = 's';
                break;
            default:
                out[n++] = static_cast<char>(*p);
        }
    }
    out[n] = 0;
    // The key is made afresh from out because folding has changed the text since the scan. A
    // failed preparation is tested first, so the look-up never sees an unfilled key.
    if (KxHashPrepareKeyFor(out, kKxCandidateSlots, key) != 0 || KxHashContainsKey(&stop->GermanStopWords, *key) == 0)
        out[0] = 0;
}

void KxNormaliseGermanWord(const StopMemory* stop, const char* raw, char* out) {
    KxHashedKey key;
    KxNormaliseGermanWord(stop, raw, out, &key);
}

bool KxGermanBreakBetween(const char* previous, const char* current) {
    return KxLatinBreakBetween(previous, current, kKxEnglishPunctuation);
}

// Keeps the first stemLength bytes: with 5, "spielen" gives "spiel", while "haus" stays whole.
std::string KxGermanCut(const std::string& word, int stemLength) {
    return static_cast<int>(word.size()) > stemLength ? word.substr(0, static_cast<std::size_t>(stemLength))
                                                      : word;
}

std::string KxGermanStemKey(const std::string& candidate, int stemLength) {
    std::string key;
    for (const std::string& w : KxSplitWords(candidate)) KxAppendWord(key, KxGermanCut(w, stemLength));
    return key;
}

// The window at n; `last` tells whether it is the word's last window.
std::string KxGermanWindow(const std::string& word, std::size_t n, int stemLength, bool* last) {
    // Windows are stemLength bytes wide and move by one byte. With length 4, "haustuer" gives
    // "haus", "aust", "ustu", "stue" and "tuer", and the last is flagged at n = 4 because 4 + 4 is
    // no longer below 8. A word no longer than the window is returned whole at n = 0, just as
    // KxGermanCut returns it.
    std::size_t length = static_cast<std::size_t>(stemLength);
    *last = !(n + length < word.size());
    return *last ? word.substr(n) : word.substr(n, length);
}

std::string KxGermanSurfaceForm(const DocumentMemory* doc, const std::string& candidate) {
    std::string form;
    for (const std::string& w : KxSplitWords(candidate)) KxAppendWord(form, KxPreferredForm(doc, w));
    return form;
}

// Cuts endings again and again, longest first, and keeps at least three letters. "organisationen"
// loses "n", then "e", then "isation", then the "n" of "organ", and ends as "orga". The result is
// a key for comparing words, not a readable stem.
std::string KxStripGermanSuffix(std::string word) {
    // The row number is the length of its suffixes, which is also the number of letters cut, so a
    // new suffix must go into the row of its own length. Null entries are padding; row 3 is full,
    // which is why "ung" is added separately.
    static const char* const kSuffixes[8][3] = {{nullptr},
                                                {"e", "n", "s"},
                                                {"em", "er", nullptr},
                                                {"ier", "ing", "sch"},
                                                {"itat", "tion", nullptr},
                                                {"ation", "ismus", nullptr},
                                                {nullptr},
                                                {"isation", nullptr}};
    static const char* const kUng = "ung";
    while (word.size() > 3) {
        bool cut = false;
        // The loop condition word.size() > 3 keeps the unsigned subtraction from wrapping and
        // makes the first length at least 1.
        for (std::size_t length = std::min<std::size_t>(7, word.size() - 3); length >= 1 && !cut; --length) {
            // Length 2 is tried before length 1, so this stops "fluss" from losing its final "s"
            // to the one-letter suffixes.
            if (length == 2 && KxEndsWith(word, "ss")) return word;
            std::vector<const char*> suffixes;
            for (const char* s : kSuffixes[length])
                if (s) suffixes.push_back(s);
            if (length == 3) suffixes.push_back(kUng);
            for (const char* s : suffixes)
                if (KxEndsWith(word, s)) {
                    word.resize(word.size() - length);
                    cut = true;
                    break;
                }
        }
        if (!cut) break;
    }
    return word;
}

std::string KxGermanStrippedKey(const std::string& candidate) {
    std::string key;
    for (const std::string& w : KxSplitWords(candidate)) KxAppendWord(key, KxStripGermanSuffix(w));
    return key;
}

bool KxGermanIsAllTitleCase(const std::string& text) {
    return KxIsAllTitleCase(text.c_str());
}

// Needs the surface form, since a capital on the last word marks it as a noun or an abbreviation
// and ends the test. Otherwise its last 2 to 7 letters are looked up: for "schnelle" these run
// from "le" to "chnelle". Single words are never refused here.
bool KxEndsInGermanAdjective(const StopMemory* stop, const std::string& phrase) {
    std::vector<std::string> words = KxSplitWords(phrase);
    if (words.size() < 2) return false;
    const std::string& last = words.back();
    if (KxIsTitleCase(last.c_str()) || KxStartsWithTwoCapitals(last.c_str())) return false;
    for (std::size_t n = 2; n <= 7 && n <= last.size(); ++n)
        if (KxHashContains(&stop->GermanAdjectiveEndings, last.substr(last.size() - n).c_str()) == 0)
            return true;
    return false;
}

// The loop variable must be unsigned: as a signed char, the Latin-1 bytes of Ä, Ö and Ü would be
// negative and never equal these constants.
bool KxHasGermanCapital(const std::string& text) {
    for (unsigned char c : text)
        if ((c >= 'A' && c <= 'Z') || c == 0xC4 || c == 0xD6 || c == 0xDC) return true;
    return false;
}

bool KxHasCapitalAlternate(const DocumentMemory* doc, const std::string& phrase) {
    for (const std::string& w : KxSplitWords(phrase))
        if (KxHasGermanCapital(KxAlternateForm(doc, w))) return true;
    return false;
}

// The minimum lengths keep short words out: "den" ends in "en" but has only three letters, while
// "lernen" passes.
bool KxHasGermanEnEnding(const std::string& phrase) {
    for (const std::string& w : KxSplitWords(phrase))
        if ((w.size() >= 4 && KxEndsWith(w, "en")) ||
            (w.size() >= 5 && (KxEndsWith(w, "eln") || KxEndsWith(w, "ern"))))
            return true;
    return false;
}

bool KxHasGermanNounEnding(const std::string& phrase) {
    for (const std::string& w : KxSplitWords(phrase)) {
        if (KxEndsWith(w, "er") || KxEndsWith(w, "up")) return true;
        if (w.size() <= 3) return false;
        if (KxEndsWith(w, "ing") || KxEndsWith(w, "ist")) return true;
        if (w.size() == 4) return false;
        if (KxEndsWith(w, "tion")) return true;
    }
    return false;
}

// German twins of the English tests.
bool KxIsGermanSpace(unsigned char c) {
    return KxIsEnglishSpace(c);
}
int KxGermanCountCapitals(const char* text) {
    return KxCountCapitals(text);
}
bool KxGermanIsTitleCase(const char* word) {
    return KxIsTitleCase(word);
}
bool KxGermanStartsWithTwoCapitals(const char* text) {
    return KxStartsWithTwoCapitals(text);
}
bool KxContainsGermanVerb(const StopMemory* stop, const std::string& candidate) {
    return KxContainsVerb(&stop->GermanVerbs, candidate);
}

int KxCountGerman(int length, DocumentMemory* doc, const char* buffer, const StopMemory* stop) {
    // Can be static because it holds nothing that depends on the call: German has no article
    // table. The type of the profile's field picks the overload of KxNormaliseGermanWord that also
    // fills a key.
    static const KxLatinProfile kProfile = {kKxEnglishSpaces, kKxEnglishPunctuation, KxNormaliseGermanWord,
                                            nullptr, true};
    return KxCountLatin(kProfile, length, doc, buffer, stop);
}

namespace {

// Works in three passes: candidates feed their counts into stem keys, the ranked keys get a
// representative candidate each, and the representatives that pass the phrase tests are written in
// rank order. The document must have at least one candidate, since the average length divides by
// their number.
int SelectGerman(DocumentMemory* doc, const StopMemory* stop) {
    KxLoadRow(doc, &doc->GermanRow, KxGermanParameters);
    const KxParamRow& row = doc->GermanRow;
    int average = doc->CandidateBytes / doc->CandidateCount;
    std::vector<KxCandidate> candidates = KxCollectCandidates(doc);
    // Single stems: the cuts of the single-word candidates.
    std::unordered_map<std::string, bool> singleStem;
    for (const KxCandidate& c : candidates)
        if (c.Words == 1) singleStem.emplace(KxGermanCut(c.Text, row.StemLength), true);
    std::vector<KxKey> keys;
    std::unordered_map<std::string, int> keyOf;
    // Adds a candidate to the key of this text, making the key on first sight, and returns its
    // index. Counts add up and the earliest position wins. Indexes are handed out rather than
    // pointers because keys can move when the vector grows.
    auto feed = [&](const std::string& key, int words, const KxCandidate& c) {
        auto [it, fresh] = keyOf.emplace(key, static_cast<int>(keys.size()));
        if (fresh) {
            KxKey k;
            k.Text = key;
            k.Count = c.Count;
            k.First = c.First;
            k.Words = words;
            keys.push_back(k);
        } else {
            KxKey& k = keys[static_cast<std::size_t>(it->second)];
            k.Count += c.Count;
            if (c.First < k.First) k.First = c.First;
        }
        return it->second;
    };
    // Every candidate's keys: its stem key, or the single stems among its windows.
    std::vector<std::vector<int>> candidateKeys(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const KxCandidate& c = candidates[i];
        if (c.Words > 1) {
            candidateKeys[i].push_back(feed(KxGermanStemKey(c.Text, row.StemLength), c.Words, c));
            continue;
        }
        bool last = false;
        // A compound supports each known stem inside it. With a stem length of 4 and the single
        // words "haus", "tuer" and "haustuer", the count of "haustuer" goes to both "haus" and
        // "tuer". The window at 0 is the word's own cut and is in singleStem, so each single word
        // feeds at least one key.
        for (std::size_t n = 0; !last; ++n) {
            std::string window = KxGermanWindow(c.Text, n, row.StemLength, &last);
            if (singleStem.count(window)) candidateKeys[i].push_back(feed(window, 1, c));
        }
    }
    std::vector<KxListed> listed = KxRankKeys(keys, row);

    KxRepresentatives representative(listed);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const KxCandidate& c = candidates[i];
        int count = c.Count;
        if (c.Words > 1) {
            // Phrases ending in an adjective and candidates with a verb are still offered, but
            // with a count of 0 in place of their frequency.
            if (KxEndsInGermanAdjective(stop, KxGermanSurfaceForm(doc, c.Text)) ||
                KxContainsGermanVerb(stop, c.Text))
                count = 0;
        } else if (KxHashContains(&stop->GermanVerbs, c.Text.c_str()) == 0) {
            count = 0;
        }
        for (int key : candidateKeys[i]) representative.Offer(key, static_cast<int>(i), count);
    }
    doc->SelectedCount = 0;
    int written = 0;
    std::vector<std::string> strippedWritten;  // stripped forms of the single words written so far
    for (std::size_t i = 0; i < listed.size() && written < row.OutputCount; ++i) {
        // Offer takes an index into keys, while Of takes a position in listed; the two must not be
        // mixed up.
        if (representative.Of(i) < 0) continue;
        const KxCandidate& c = candidates[static_cast<std::size_t>(representative.Of(i))];
        std::string stripped;
        if (c.Words == 1) {
            // Keeps inflected variants of one word from being listed twice: "spieler" and
            // "spielen" both strip to "spiel", so the one ranked lower is skipped.
            stripped = KxStripGermanSuffix(c.Text);
            bool seen = false;
            for (const std::string& s : strippedWritten) seen = seen || s == stripped;
            if (seen) continue;
        }
        std::string form = KxGermanSurfaceForm(doc, c.Text);
        // Capitals and word endings in the surface form decide here, because the candidate text is
        // lowered and folded. The cast keeps the fraction of the length ratio: 12 bytes against an
        // average of 8 count as 1.5, not 1. A form too short for the ratio can still pass early in
        // the list or when it starts with two capitals.
        bool ok = !KxEndsInGermanAdjective(stop, form) && !KxContainsGermanVerb(stop, c.Text) &&
                  KxHashContains(&stop->GermanStopPhrases, c.Text.c_str()) != 0 &&
                  !KxIsLoneEnglishStopWord(stop, c.Text) &&
                  (static_cast<double>(form.size()) / average >= row.MinLengthRatio ||
                   written <= row.FreeCount || KxGermanStartsWithTwoCapitals(form.c_str())) &&
                  (KxHasGermanCapital(form) || KxHasGermanNounEnding(c.Text) ||
                   KxHasCapitalAlternate(doc, c.Text) || KxHasGermanEnEnding(c.Text));
        if (!ok) continue;
        // The key text goes into GermanList just before its phrase is written, so both follow the
        // same order. A failure in either ends the selection, and what was already written stays.
        if (KxListAppendString(&doc->GermanList, keys[static_cast<std::size_t>(listed[i].Key)].Text.c_str()))
            return kKxNoMemory;
        int code = KxWritePhrase(doc, form, listed[i].Score);
        if (code != kKxOk) return code;
        // Recorded only after the phrase is written, so a refused word does not block a later
        // variant with the same stripped form.
        if (c.Words == 1) strippedWritten.push_back(stripped);
        ++written;
    }
    return kKxOk;
}

}  // namespace

int KxSelectGerman(DocumentMemory* doc, const StopMemory* stop) {
    try {
        return SelectGerman(doc, stop);
    } catch (const std::bad_alloc&) {
        return kKxNoMemory;
    }
}

}  // namespace pernoly
