// Ten threads extract at once over one shared StopMemory and get what one thread gets.
#include <gtest/gtest.h>

#include <thread>

#include "extractor/Extractor.h"
#include "tests/extractor/KxTestUtil.h"

namespace pernoly {
namespace {

// Feeds the page in pieces of 300 bytes, the last one shorter: 700 bytes go in as 300, 300 and
// 100. The cuts ignore character borders. The caller owns the document and deletes it.
std::vector<std::string> Extract(CExtractor& extractor, const std::string& page) {
    CExtractorDoc* doc = extractor.CreateDocument();
    doc->SetPhraseCount(1.0);
    doc->BeginHtml();
    for (std::size_t at = 0; at < page.size(); at += 300)
        doc->AddText(page.data() + at, static_cast<int>(std::min<std::size_t>(300, page.size() - at)));
    doc->Extract();
    std::vector<std::string> phrases;
    // Each phrase is copied into a string, so the result does not depend on the document deleted
    // below.
    for (int i = 0; i < doc->GetPhraseCount(); ++i) phrases.push_back(doc->GetPhrase(i));
    delete doc;
    return phrases;
}

TEST(ExtractorConcurrencyTest, TenThreadsShareOneStopMemory) {
    std::vector<std::string> pages;
    for (const char* file : {"corpus-en.txt", "corpus-fr.txt", "corpus-de.txt"})
        for (std::string& page : kxtest::CorpusPages(file)) pages.push_back(std::move(page));
    CExtractor extractor;
    std::vector<std::vector<std::string>> expected;
    // The answers to compare with are made on one thread before any other starts.
    for (const std::string& page : pages) expected.push_back(Extract(extractor, page));
    // One counter for each thread: no two threads write the same element, so no lock is needed.
    std::vector<int> mismatches(10, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 10; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (std::size_t i = 0; i < pages.size(); ++i) {
                    // Each thread starts at a different page, so different texts are in work at
                    // once. With 18 pages, thread 9 begins at page 9 and reaches page 1 at i = 10.
                    std::size_t page = (i + static_cast<std::size_t>(t)) % pages.size();
                    if (Extract(extractor, pages[page]) != expected[page])
                        ++mismatches[static_cast<std::size_t>(t)];
                }
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 10; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
    EXPECT_EQ(extractor.GetDocumentCount(), 0);
}

}  // namespace
}  // namespace pernoly
