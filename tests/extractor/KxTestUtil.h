// Helpers of the engine tests: small injected word lists and one-call extraction.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "extractor/KxAlloc.h"
#include "extractor/KxInternal.h"
#include "tests/support/TestSupport.h"

namespace pernoly::kxtest {

// A StopMemory built from the given lists (UTF-8, one entry per line); freed on destruction.
class StopFixture {
public:
    // The result is stored, not asserted, so a test can examine Code itself. Stop is already null
    // when its address is passed, because member initialisers run before this body.
    explicit StopFixture(const KxStopLists& lists) { Code = KxCreateStopMemoryFrom(&Stop, lists); }
    ~StopFixture() { KxFreeStopMemory(Stop); }
    // A copy would hold the same pointer and free it a second time.
    StopFixture(const StopFixture&) = delete;
    StopFixture& operator=(const StopFixture&) = delete;
    StopMemory* Stop = nullptr;
    int Code = 0;
};

// Holds copies of the results, so it stays usable after the document record is freed. Phrases and
// Scores run in parallel by index.
struct Extraction {
    int Code = 0;
    int Language = 0;
    int WordCount = 0;
    int RowIndex = -1;
    std::vector<std::string> Phrases;
    std::vector<double> Scores;
};

// The phrases and scores of an extraction against a golden list, in order.
inline void ExpectGolden(const Extraction& result, const std::vector<std::pair<std::string, double>>& golden) {
    // A size mismatch returns from this helper before the loop can index past either list; the
    // calling test carries on.
    ASSERT_EQ(result.Phrases.size(), golden.size());
    for (std::size_t i = 0; i < golden.size(); ++i) {
        EXPECT_EQ(result.Phrases[i], golden[i].first);
        EXPECT_NEAR(result.Scores[i], golden[i].second, 1e-9) << golden[i].first;
    }
}

struct FeedOptions {
    bool Html = false;
    bool Mail = false;
    int Language = 0;  // 0: detect
    double PhraseCount = 7.5;
    const KxParamRow* Row = nullptr;
    // With {3, 5}, a text of 10 bytes is fed as 3, 5 and 2. At least one length must be above
    // zero, or the feeding loop never advances.
    std::vector<int> Cuts = {};  // buffer lengths, repeated; empty: one buffer
    int CharCode = kKxAnsi;
    int OutputCode = kKxAnsi;
    DocumentMemory* Reuse = nullptr;  // a record to reset and use in place of a fresh one
};

// Runs one document through the engine: create or reset the record, apply the options, feed the
// text, extract, then copy the results out. The modes are set before the first buffer so that they
// cover the whole text.
inline Extraction Extract(const StopMemory* stop, const std::string& text, const FeedOptions& options = {}) {
    Extraction result;
    DocumentMemory* doc = options.Reuse;
    result.Code = doc ? KxResetDocumentMemory(doc) : KxCreateDocumentMemory(&doc);
    if (result.Code != 0) {
        // A record given through Reuse belongs to the caller and is not freed here, even when its
        // reset fails.
        if (!options.Reuse) KxFreeDocumentMemory(doc);
        return result;
    }
    doc->LanguageID = options.Language;
    doc->CharCodeID = options.CharCode;
    doc->OutputCharCodeID = options.OutputCode;
    KxSetNumberOfPhrases(doc, options.PhraseCount);
    if (options.Row) KxSetParamRowOverride(doc, options.Row);
    if (options.Html) KxBeginHtmlDocument(doc, stop);
    if (options.Mail) KxSetEmailMode(doc, stop);
    std::size_t at = 0, cut = 0;
    while (at < text.size()) {
        std::size_t n = options.Cuts.empty()
                            ? text.size()
                            : static_cast<std::size_t>(options.Cuts[cut++ % options.Cuts.size()]);
        n = std::min(n, text.size() - at);
        int code = KxFeedBuffer(doc, stop, text.data() + at, static_cast<int>(n));
        // Only the first error is kept; feeding and extraction continue after it.
        if (code != 0 && result.Code == 0) result.Code = code;
        at += n;
    }
    int code = KxExtractPhrases(doc, stop);
    if (code != 0 && result.Code == 0) result.Code = code;
    result.Language = KxCurrentLanguage(doc);
    result.WordCount = doc->WordCount;
    result.RowIndex = doc->LastRowIndex;
    int count = 0;
    KxGetNumberOfPhrases(doc, &count);
    for (int i = 0; i < count; ++i) {
        const char* phrase = nullptr;
        double score = 0;
        KxGetPhrase(doc, i, &phrase);
        KxGetScore(doc, i, &score);
        // A null phrase is stored as an empty string, which keeps the two vectors the same length.
        result.Phrases.push_back(phrase ? phrase : "");
        result.Scores.push_back(score);
    }
    if (!options.Reuse) KxFreeDocumentMemory(doc);
    return result;
}

// The filtered text of a document fed in the given pieces.
inline std::string Filtered(const StopMemory* stop, const std::string& text, bool html, bool mail,
                            std::size_t piece) {
    DocumentMemory* doc = nullptr;
    KxCreateDocumentMemory(&doc);
    if (html) KxBeginHtmlDocument(doc, stop);
    if (mail) KxSetEmailMode(doc, stop);
    std::string out;
    // The piece size must be above zero for the loop to advance; the last piece may be shorter.
    for (std::size_t at = 0; at < text.size(); at += piece) {
        int n = static_cast<int>(std::min(piece, text.size() - at));
        char* prepared = nullptr;
        int length = 0;
        if (KxPrepareBuffer(doc, text.data() + at, n, &prepared, &length) == 0) {
            out.append(prepared, static_cast<std::size_t>(length));
            // The prepared text may be the input itself or a separate buffer, and only the latter
            // is released.
            if (prepared != text.data() + at) KxRelease(prepared);
        }
    }
    // One more line feed is sent through the filter after the text, and whatever it produces is
    // part of the returned string.
    static const char kLineFeed[] = "\n";
    char* prepared = nullptr;
    int length = 0;
    if (KxPrepareBuffer(doc, kLineFeed, 1, &prepared, &length) == 0) {
        out.append(prepared, static_cast<std::size_t>(length));
        if (prepared != kLineFeed) KxRelease(prepared);
    }
    KxFreeDocumentMemory(doc);
    return out;
}

// The pages of a corpus fixture (tests/fixtures/extractor), separated by lines "----".
inline std::vector<std::string> CorpusPages(const char* file) {
    std::string text = test::ReadFile(std::string(PERNOLY_SOURCE_DIR) + "/tests/fixtures/extractor/" + file);
    std::vector<std::string> pages;
    for (std::size_t at = 0;;) {
        std::size_t end = text.find("\n----\n", at);
        pages.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        // Skips the six bytes of the separator. For "a\n----\nb" the match is at 1 and the next
        // page starts at 7. A file without separators gives one page, and one that ends in a
        // separator gives a final empty page.
        at = end + 6;
    }
    return pages;
}

}  // namespace pernoly::kxtest
