// English counting and selection.
#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>

#include "extractor/KxLatin.h"

namespace pernoly {

// Supplies the English word rules to the shared Latin counter and turns counted candidates into
// ranked phrases. While counting, a word that fails the shape tests or is a stop word comes back
// empty, and the hash gathered during the scan is reused for the lookup. KxSelectLatin then groups
// candidates by stem key, ranks the keys, picks one candidate to represent each and writes those
// that pass the language's tests. Table lookups answer 0 for "found", so the comparisons with 0
// read the opposite way round from a boolean.
void KxNormaliseEnglishWord(const StopMemory* stop, const char* raw, char* out, KxHashedKey* key) {
    unsigned hash = 0;
    int length = 0;
    int removed = KxNormaliseScan(raw, kKxEnglishPunctuation, out, &hash, &length);
    if (removed < 0 || removed > 2 || !KxPassesShapeTests(out)) {
        out[0] = 0;
        return;
    }
    KxHashKeyWithHash(out, length, hash, kKxCandidateSlots, key);
    if (KxHashContainsKey(&stop->EnglishStopWords, *key) == 0) out[0] = 0;
}

void KxNormaliseEnglishWord(const StopMemory* stop, const char* raw, char* out) {
    KxHashedKey key;
    KxNormaliseEnglishWord(stop, raw, out, &key);
}

bool KxEnglishBreakBetween(const char* previous, const char* current) {
    return KxLatinBreakBetween(previous, current, kKxEnglishPunctuation);
}

// Either cuts the word or drops a final "s", never both. With a stem length of 5, "markets"
// becomes "marke" and "cats" becomes "cat".
std::string KxStemWord(const std::string& word, int stemLength) {
    if (static_cast<int>(word.size()) > stemLength)
        return word.substr(0, static_cast<std::size_t>(stemLength));
    if (KxEndsWith(word, "s")) return word.substr(0, word.size() - 1);
    return word;
}

std::string KxEnglishStemKey(const std::string& candidate, int stemLength) {
    std::string key;
    KxEnglishStemKeyInto(candidate, stemLength, key);
    return key;
}

// Candidates that differ only in endings get one key: with a length of 5, both "stocks market" and
// "stock markets" give "stock marke". The caller's string is reused, so its old content is lost.
void KxEnglishStemKeyInto(const std::string& candidate, int stemLength, std::string& key) {
    // KxStemWord on each word, without splitting the candidate into strings of its own.
    key.clear();
    // A negative length would become a huge unsigned number and switch the cutting off, so it
    // counts as 0.
    std::size_t limit = static_cast<std::size_t>(stemLength < 0 ? 0 : stemLength);
    for (std::size_t start = 0; start < candidate.size();) {
        std::size_t end = candidate.find(' ', start);
        if (end == std::string::npos) end = candidate.size();
        std::size_t length = end - start;
        if (length > 0) {
            if (!key.empty()) key += ' ';
            if (length > limit)
                key.append(candidate, start, limit);
            else
                key.append(candidate, start, candidate[end - 1] == 's' ? length - 1 : length);
        }
        start = end + 1;
    }
}

std::string KxEnglishSurfaceForm(const DocumentMemory* doc, const std::string& candidate) {
    return KxLatinSurfaceForm(doc, candidate);
}

// Tests only the end of the whole text, so in a phrase the last word decides: "bank national"
// matches, "national bank" does not. The endings are broad, and a noun such as "garden" matches
// through "en".
bool KxHasAdjectiveSuffix(const std::string& text) {
    const std::string_view view = text;
    for (std::string_view e : {"al", "ic", "ly", "ous", "ive", "ary", "ist", "ed", "en", "able", "ible"})
        if (view.ends_with(e)) return true;
    return false;
}

// One verb anywhere in the candidate is enough. The words are copied because the lookup needs
// zero-terminated text.
bool KxContainsVerb(const KxHashTable* verbs, const std::string& candidate) {
    // Each blank-separated word, copied into a buffer: a candidate holds at most 254 bytes.
    char word[kKxWordBuffer];
    for (std::size_t start = 0; start < candidate.size();) {
        std::size_t end = candidate.find(' ', start);
        if (end == std::string::npos) end = candidate.size();
        const std::size_t length = std::min<std::size_t>(end - start, kKxWordMax);
        if (length > 0) {
            std::memcpy(word, candidate.data() + start, length);
            word[length] = 0;
            if (KxHashContains(verbs, word) == 0) return true;
        }
        start = end + 1;
    }
    return false;
}

int KxCountEnglish(int length, DocumentMemory* doc, const char* buffer, const StopMemory* stop) {
    // The type of the profile's field decides which overload of KxNormaliseEnglishWord is taken
    // here.
    static const KxLatinProfile kProfile = {kKxEnglishSpaces, kKxEnglishPunctuation, KxNormaliseEnglishWord,
                                            nullptr, false};
    return KxCountLatin(kProfile, length, doc, buffer, stop);
}

int KxSelectLatin(DocumentMemory* doc, const StopMemory* stop, const KxLatinSelection& how) {
    // The row must be loaded before anything below reads its limits through the reference.
    KxLoadRow(doc, how.Row, how.Load);
    const KxParamRow& row = *how.Row;
    // Whole-number division: 1000 bytes in 90 candidates give 11. CandidateCount must not be 0,
    // which KxExtractPhrases ensures by returning early.
    int average = doc->CandidateBytes / doc->CandidateCount;
    std::vector<KxCandidate> candidates = KxCollectCandidates(doc);
    std::vector<KxKey> keys;
    std::vector<int> candidateKey;
    keys.reserve(candidates.size());
    candidateKey.reserve(candidates.size());
    // Keys by their text: an open-addressed table of indices into keys, at most half full, so a
    // page's keys cost no allocation each.
    std::size_t mask = 15;
    while (mask + 1 < 2 * candidates.size()) mask = mask * 2 + 1;
    // For 100 candidates the mask grows from 15 to 255, giving 256 slots. As at least half stay at
    // -1, meaning free, the probing below always ends.
    std::vector<int> keyAt(mask + 1, -1);
    std::string key;
    for (const KxCandidate& c : candidates) {
        KxEnglishStemKeyInto(c.Text, row.StemLength, key);
        std::size_t at = std::hash<std::string_view>{}(key) & mask;
        while (keyAt[at] >= 0 && keys[static_cast<std::size_t>(keyAt[at])].Text != key) at = (at + 1) & mask;
        if (keyAt[at] < 0) {
            KxKey k;
            k.Text = key;
            k.Count = c.Count;
            k.First = c.First;
            k.Words = c.Words;
            keys.push_back(std::move(k));
            keyAt[at] = static_cast<int>(keys.size()) - 1;
        } else {
            // Another form of a known key: the counts add up and the earliest position wins.
            // Counts of 4 and 3 first seen at 20 and 9 become 7 at 9.
            KxKey& k = keys[static_cast<std::size_t>(keyAt[at])];
            k.Count += c.Count;
            if (c.First < k.First) k.First = c.First;
        }
        candidateKey.push_back(keyAt[at]);
    }
    std::vector<KxListed> listed = KxRankKeys(keys, row);

    KxRepresentatives representative(listed);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!representative.Wants(candidateKey[i])) continue;  // its key stands for no phrase
        // A discounted candidate is still offered, but with a count of 0 instead of its own.
        const int count = how.Discounted(stop, candidates[i].Text) ? 0 : candidates[i].Count;
        representative.Offer(candidateKey[i], static_cast<int>(i), count);
    }
    doc->SelectedCount = 0;
    int written = 0;
    // Only phrases actually written count towards OutputCount, so a rejected one leaves its place
    // to the next in rank.
    for (std::size_t i = 0; i < listed.size() && written < row.OutputCount; ++i) {
        if (representative.Of(i) < 0) continue;
        const std::string& c = candidates[static_cast<std::size_t>(representative.Of(i))].Text;
        std::string form = KxLatinSurfaceForm(doc, c);
        // A form that is short against the average needs an excuse: 4 bytes against an average of
        // 10 is a ratio of 0.4. The length test is waived while written is at most FreeCount, so a
        // FreeCount of 2 covers the first three phrases, and also for forms starting with two
        // capitals.
        bool ok = (row.RejectAllTitle != 1 || !KxIsAllTitleCase(form.c_str())) &&
                  how.Acceptable(doc, stop, c, form) &&
                  (static_cast<double>(form.size()) / average >= row.MinLengthRatio ||
                   written <= row.FreeCount || KxStartsWithTwoCapitals(form.c_str()));
        if (!ok) continue;
        int code = KxWritePhrase(doc, how.Written(form), listed[i].Score);
        if (code != kKxOk) return code;
        ++written;
    }
    return kKxOk;
}

int KxSelectEnglish(DocumentMemory* doc, const StopMemory* stop) {
    // Adjective endings and verbs matter twice: they reduce a candidate's count when its key
    // chooses a representative, and rule it out if it is chosen anyway. Stop phrases are checked
    // only at that second point.
    static const KxLatinSelection kHow = {
        nullptr, KxEnglishParameters,
        [](const StopMemory* s, const std::string& c) {
            return KxHasAdjectiveSuffix(c) || KxContainsVerb(&s->EnglishVerbs, c);
        },
        [](const DocumentMemory*, const StopMemory* s, const std::string& c, const std::string&) {
            return !KxHasAdjectiveSuffix(c) && !KxContainsVerb(&s->EnglishVerbs, c) &&
                   KxHashContains(&s->EnglishStopPhrases, c.c_str()) != 0;
        },
        [](const std::string& form) { return form; }};
    // The static rules are shared by all documents, while the row belongs to one, so it is set in
    // a local copy.
    KxLatinSelection how = kHow;
    how.Row = &doc->EnglishRow;
    // The vectors and strings used in selection can throw when memory runs out; callers expect an
    // error code.
    try {
        return KxSelectLatin(doc, stop, how);
    } catch (const std::bad_alloc&) {
        return kKxNoMemory;
    }
}

}  // namespace pernoly
