// What the English, French and German pipelines share: the word reader, the counting of 1-, 2-
// and 3-word candidates, written forms, and the frame of the selection (stem keys, scores, top
// words, best phrase per top word). Each language supplies its character classes and tests.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "extractor/KxInternal.h"

namespace pernoly {

struct KxLatinProfile {
    const bool* Space;  // 256-entry byte classes
    const bool* Punctuation;
    // Writes the normalised word into out (256 bytes); empty when the word is rejected. A kept
    // word's key, prepared for the candidate tables, goes into key: the stop lists and the
    // candidate tables are asked with one working-out of its hash.
    void (*Normalise)(const StopMemory* stop, const char* raw, char* out, KxHashedKey* key);
    const KxHashTable* Articles;  // French: words that only stand inside a triple
    bool GermanReader;            // words hyphenated across a line end are joined
};

using KxByteClass = bool[256];
extern const KxByteClass& kKxFrenchPunctuation;
extern const KxByteClass& kKxEnglishPunctuation;
extern const KxByteClass& kKxEnglishSpaces;
extern const KxByteClass& kKxFrenchSpaces;

bool KxIsLatinLetter(unsigned char c);
bool KxIsEnglishSpace(unsigned char c);
bool KxIsFrenchSpace(unsigned char c);
inline bool KxIsEnglishPunctuation(unsigned char c) {
    return kKxEnglishPunctuation[c];
}
inline bool KxIsFrenchPunctuation(unsigned char c) {
    return kKxFrenchPunctuation[c];
}

// The normaliser's steps 1 to 3 (lower case, scan, removal): answers the number of characters
// removed, or -1 when the word is rejected by the scan. The written word's hash and length come
// out of the same pass when asked for (not set for a rejected word).
int KxNormaliseScan(const char* raw, const bool* punctuation, char* out, unsigned* hash = nullptr,
                    int* length = nullptr);
// The shape tests of step 4: at least 3 characters, a letter first, no final '-' or '/', no
// "--", not a digit between two characters ending in a letter, not one repeated character.
bool KxPassesShapeTests(const char* word);

// The word readers. A word goes into `word` (at most `limit` bytes): 0 a space ended it, 1 the
// buffer ended first, 2 the limit was reached. The German reader reads into CarryWord, joining
// words hyphenated across a line end.
int KxReadEnglishWord(DocumentMemory* doc, const char* buffer, int length, int* position, char* word,
                      int limit);
int KxReadFrenchWord(DocumentMemory* doc, const char* buffer, int length, int* position, char* word,
                     int limit);
int KxReadGermanWord(DocumentMemory* doc, const char* buffer, int length, int* position);

int KxCountLatin(const KxLatinProfile& profile, int length, DocumentMemory* doc, const char* buffer,
                 const StopMemory* stop);
bool KxLatinBreakBetween(const char* previous, const char* current, const bool* punctuation);

int KxCountCapitals(const char* text);
bool KxIsTitleCase(const char* word);
bool KxStartsWithTwoCapitals(const char* text);
bool KxIsAllTitleCase(const char* text);

std::vector<std::string> KxSplitWords(const std::string& text);
std::string KxPreferredForm(const DocumentMemory* doc, const std::string& word);
std::string KxAlternateForm(const DocumentMemory* doc, const std::string& word);
// The English written form: preferred forms, with Title-case alternates where that makes
// every word Title-case.
std::string KxLatinSurfaceForm(const DocumentMemory* doc, const std::string& candidate);

// Candidates in order of first occurrence, with their counts and first positions.
struct KxCandidate {
    std::string Text;
    int Count;
    int First;
    int Words;
};
std::vector<KxCandidate> KxCollectCandidates(const DocumentMemory* doc);

// A merged key of the selection.
struct KxKey {
    std::string Text;
    long Count = 0;
    int First = 0;
    int Words = 1;
    double Score = 0.0;
};
struct KxListed {
    int Key;       // index into the keys
    double Score;  // the score of the top word that listed it
};
// Steps 3 to 6 of the selection: scores, top words, best phrase per top word, phrase list.
// The single-word keys, in order, are the ones that may be top words.
std::vector<KxListed> KxRankKeys(std::vector<KxKey>& keys, const KxParamRow& row);

// The candidate that stands for each listed key: of the candidates offered for it, the one with
// the highest count, the first on a tie.
class KxRepresentatives {
public:
    explicit KxRepresentatives(const std::vector<KxListed>& listed);
    // Offers candidate (an index into the candidates) with its count for key (an index into the keys).
    void Offer(int key, int candidate, int count);
    // Whether an offer for key can count: the key is listed.
    bool Wants(int key) const { return m_listedAt.count(key) != 0; }
    // The candidate standing for the listed key at listedIndex; -1 when none was offered.
    int Of(std::size_t listedIndex) const { return m_candidate[listedIndex]; }

private:
    std::unordered_map<int, std::size_t> m_listedAt;
    std::vector<int> m_candidate;
    std::vector<int> m_count;
};

// The row in use: the test override, or the language's table.
void KxLoadRow(DocumentMemory* doc, KxParamRow* row, void (*load)(KxParamRow*, int, double));
// Appends a written phrase in the document's output code with its score; 4 for a bad code.
int KxWritePhrase(DocumentMemory* doc, const std::string& phrase, double score);
bool KxEndsWith(const std::string& text, const char* ending);
// Appends a word to a blank-separated text.
void KxAppendWord(std::string& text, const std::string& word);
// A one-word candidate on the English stop list. French and German pages often carry
// untranslated English paragraphs, whose function words their own lists do not know.
bool KxIsLoneEnglishStopWord(const StopMemory* stop, const std::string& candidate);

}  // namespace pernoly

namespace pernoly {

struct KxLatinSelection {
    KxParamRow* Row;
    void (*Load)(KxParamRow*, int, double);
    bool (*Discounted)(const StopMemory*, const std::string& candidate);
    bool (*Acceptable)(const DocumentMemory*, const StopMemory*, const std::string& candidate,
                       const std::string& form);
    std::string (*Written)(const std::string& form);
};
// The English frame of the selection, shared with French.
int KxSelectLatin(DocumentMemory* doc, const StopMemory* stop, const KxLatinSelection& how);

std::string KxStemWord(const std::string& word, int stemLength);
std::string KxEnglishStemKey(const std::string& candidate, int stemLength);
// The same into a string kept by the caller (its capacity is reused).
void KxEnglishStemKeyInto(const std::string& candidate, int stemLength, std::string& key);
bool KxHasAdjectiveSuffix(const std::string& text);
bool KxContainsVerb(const KxHashTable* verbs, const std::string& candidate);
void KxNormaliseEnglishWord(const StopMemory* stop, const char* raw, char* out);
void KxNormaliseEnglishWord(const StopMemory* stop, const char* raw, char* out, KxHashedKey* key);

}  // namespace pernoly
