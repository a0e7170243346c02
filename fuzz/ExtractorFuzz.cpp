// Fuzz target: one page through the key-phrase engine twice, on a fresh record and on a record
// kept from the inputs before (emptied between them, as the crawl's extractor keeps them): both
// must answer the same codes, phrases and scores. The first byte picks the language, character
// code, mode and phrase count, the second the buffer size; the rest is the page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extractor/KxInternal.h"

namespace {

using namespace pernoly;

struct Result {
    int code = 0;
    std::vector<std::string> phrases;
    std::vector<double> scores;
    bool operator==(const Result&) const = default;
};

Result Run(DocumentMemory* doc, const StopMemory* stop, const uint8_t* data, size_t size, uint8_t options,
           size_t piece) {
    static const int kLanguages[] = {kKxAutomatic, kKxEnglish, kKxFrench, kKxGerman, kKxJapanese};
    Result result;
    doc->LanguageID = kLanguages[options % 5];
    doc->CharCodeID = doc->LanguageID == kKxJapanese ? 2 + (options / 5) % 4 : (options / 5) % 3;
    doc->OutputCharCodeID = doc->LanguageID == kKxJapanese ? kKxShiftJis : kKxAnsi;
    KxSetNumberOfPhrases(doc, 3.0 + (options >> 6) * 9.0);
    if ((options / 20) % 3 == 1) KxSetEmailMode(doc, stop);
    else if ((options / 20) % 3 == 2) KxBeginHtmlDocument(doc, stop);
    for (size_t at = 0; at < size && result.code == 0; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        if (doc->CharCodeID == kKxUcs2) n &= ~size_t{1};
        if (n > 0) result.code = KxFeedBuffer(doc, stop, data + at, static_cast<int>(n));
    }
    if (result.code == 0) result.code = KxExtractPhrases(doc, stop);
    int count = 0;
    KxGetNumberOfPhrases(doc, &count);
    for (int i = 0; i < count; ++i) {
        const char* phrase = nullptr;
        double score = 0;
        if (KxGetPhrase(doc, i, &phrase) != 0 || KxGetScore(doc, i, &score) != 0 || !phrase) std::abort();
        result.phrases.emplace_back(phrase);  // the output codes in use end at a zero byte
        result.scores.push_back(score);
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static StopMemory* stop = [] {
        StopMemory* made = nullptr;
        if (KxCreateStopMemory(&made) != 0) std::abort();
        return made;
    }();
    static DocumentMemory* kept = [] {
        DocumentMemory* made = nullptr;
        if (KxCreateDocumentMemory(&made) != 0) std::abort();
        return made;
    }();
    if (size < 2) return 0;
    const uint8_t options = data[0];
    const size_t piece = 1 + data[1] * 37u;
    DocumentMemory* fresh = nullptr;
    if (KxCreateDocumentMemory(&fresh) != 0) std::abort();
    const Result first = Run(fresh, stop, data + 2, size - 2, options, piece);
    KxFreeDocumentMemory(fresh);
    if (KxResetDocumentMemory(kept) != 0) std::abort();
    const Result again = Run(kept, stop, data + 2, size - 2, options, piece);
    if (!(first == again)) std::abort();
    return 0;
}
