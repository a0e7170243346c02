// The wrapper classes: the UTF-8 boundary, phrase counts, failed creates and a small corpus.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "extractor/Extractor.h"
#include "tests/extractor/KxTestUtil.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

// Runs one page through a new document and returns its phrases in the engine's order. piece is the
// block size in bytes and must not be 0, or the loop would never advance. Without html the call to
// BeginHtml is left out.
std::vector<std::string> PhrasesOf(CExtractor& extractor, const std::string& page, std::size_t piece,
                                   bool html = true, double count = 1.0) {
    CExtractorDoc* doc = extractor.CreateDocument();
    doc->SetPhraseCount(count);
    if (html) doc->BeginHtml();
    for (std::size_t at = 0; at < page.size(); at += piece)
        doc->AddText(page.data() + at, static_cast<int>(std::min(piece, page.size() - at)));
    doc->Extract();
    std::vector<std::string> phrases;
    for (int i = 0; i < doc->GetPhraseCount(); ++i) phrases.push_back(doc->GetPhrase(i));
    // Asking one past the last phrase must give nullptr; this is checked for each page that passes
    // through here, also when there are no phrases at all.
    EXPECT_EQ(doc->GetPhrase(doc->GetPhraseCount()), nullptr);
    delete doc;
    return phrases;
}

class ExtractorTest : public ::testing::Test {
protected:
    // One extractor serves the whole suite. Tests that change phrase counts or stop words, or make
    // allocations fail, build their own, because such a change to Shared would reach the tests
    // that run later.
    static void SetUpTestSuite() { Shared = new CExtractor(); }
    static void TearDownTestSuite() {
        delete Shared;
        Shared = nullptr;
    }
    static CExtractor* Shared;
};
CExtractor* ExtractorTest::Shared = nullptr;

// A character cut by the end of a block reaches the engine whole, at every offset.
TEST_F(ExtractorTest, Utf8SplitAtEveryOffset) {
    // Holds characters of one, two, three and four bytes and a lone 0xFF, which is not valid in
    // UTF-8 at all.
    const std::string text =
        "caf\xC3\xA9 l\xE2\x80\x99"
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC 5 \xE6\x9D\xB1 x\xF0\x9F\x98\x80y \xFF!";
    auto convert = [](const std::string& in, std::size_t at) {
        // Carries the first bytes of a cut character from one call to the next, with pendingLength
        // counting them. Both calls and the flush must get the same pair, or the rest of the
        // character would arrive without its start.
        unsigned char pending[4];
        int pendingLength = 0;
        std::vector<char> out(in.size() + 4);
        int n = KxUtf8ToAnsi(in.data(), static_cast<int>(at), pending, &pendingLength, out.data());
        n += KxUtf8ToAnsi(in.data() + at, static_cast<int>(in.size() - at), pending, &pendingLength,
                          out.data() + n);
        // Writes out whatever is still pending once no more text will come.
        n += KxUtf8Flush(pending, &pendingLength, out.data() + n);
        return std::string(out.data(), static_cast<std::size_t>(n));
    };
    // Characters found in the Windows-1252 code page become one byte: the euro sign is 0x80, the
    // curly apostrophe 0x92. The Chinese character, the four-byte emoji and the stray 0xFF become
    // one question mark each.
    const std::string expected = "caf\xE9 l\x92\xE9t\xE9 \x80 5 ? x?y ?!";
    // The first and last offsets leave one of the two blocks empty, which must change nothing.
    for (std::size_t at = 0; at <= text.size(); ++at) EXPECT_EQ(convert(text, at), expected) << at;
    // The cut lies at the full length, so the second call gets no bytes. The two bytes kept from
    // the first call come out of the flush as a single question mark.
    EXPECT_EQ(convert("ab\xE2\x82", 4), "ab?") << "an unfinished sequence at the end";
}

TEST_F(ExtractorTest, PhrasesComeBackInUtf8) {
    const std::string page =
        "<p>Les for\xC3\xAAts de montagne sont belles en \xC3\xA9t\xC3\xA9. Nous marchons dans les "
        "for\xC3\xAAts avec la "
        "famille. Les for\xC3\xAAts sont grandes et les lacs de la montagne sont froids. Les lacs et les "
        "for\xC3\xAAts "
        "nous plaisent.</p>";
    auto whole = PhrasesOf(*Shared, page, page.size());
    EXPECT_NE(std::find(whole.begin(), whole.end(), "for\xC3\xAAts"), whole.end());
    // Pieces of one byte cut every accented letter in half, so this fails if the document loses
    // the start of a character between two AddText calls.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}})
        EXPECT_EQ(PhrasesOf(*Shared, page, piece), whole);
}

TEST_F(ExtractorTest, PhraseCounts) {
    std::string page = "<p>";
    const char* topics[] = {"garden", "kitchen", "library",  "mountain", "coffee",  "bicycle",
                            "museum", "harbour", "festival", "orchard",  "railway", "bakery"};
    // Twelve topics, each named three times in a sentence and repeated over three rounds, give far
    // more candidates than the small setting lets through.
    for (int round = 0; round < 3; ++round)
        for (const char* t : topics)
            page += std::string("The ") + t + " is near the " + t + " road and the " + t + " tower. ";
    // The count works as a scale rather than as a number of phrases: 1.0 gives at most 8 for this
    // page, while 5.0 gives more than 8.
    EXPECT_LE(PhrasesOf(*Shared, page, page.size(), true, 1.0).size(), 8u);
    EXPECT_GT(PhrasesOf(*Shared, page, page.size(), true, 5.0).size(), 8u);
    CExtractor extractor;
    EXPECT_EQ(extractor.GetDefaultPhraseCount(), 7.0);
    extractor.SetPhraseCount(1.0);
    // The getter does not echo what was set: after 1.0 it answers 7.5, where an untouched
    // extractor answers 7.0.
    EXPECT_EQ(extractor.GetDefaultPhraseCount(), 7.5);
    CExtractorDoc* doc = extractor.CreateDocument();
    EXPECT_EQ(extractor.GetDocumentCount(), 1);
    // Deleting the document is what takes it off the extractor's count.
    delete doc;
    EXPECT_EQ(extractor.GetDocumentCount(), 0);
}

// A create that runs out of memory leaves no half-built handle: the pages just have no phrases.
TEST_F(ExtractorTest, FailedCreatesYieldNoPhrases) {
    KxFailAllocationAfter(5);
    CExtractor broken;
    // Switched off again at once, so that only the constructor meets the failure and the calls
    // below run with normal allocation.
    KxFailAllocationAfter(-1);
    EXPECT_EQ(broken.GetStopHandle(), nullptr);
    // All the document calls have to get through without a stop handle and end with an empty list.
    EXPECT_TRUE(PhrasesOf(broken, "<p>The garden and the garden stone.</p>", 8).empty());
    broken.AddStopWordToAll("garden");
    // Different values of k let the failure strike at different depths of the create, from the
    // very first allocation onwards.
    for (long k : {0L, 3L, 9L}) {
        CExtractor fresh;  // no kept records: its create has to allocate
        KxFailAllocationAfter(k);
        CExtractorDoc* doc = fresh.CreateDocument();
        KxFailAllocationAfter(-1);
        doc->BeginHtml();
        // 17 is the length of the text without its closing zero: 3 for the opening tag, 10 for the
        // words and 4 for the closing tag.
        doc->AddText("<p>The garden</p>", 17);
        doc->Extract();
        EXPECT_EQ(doc->GetPhraseCount(), 0);
        // With no phrases, index 0 is already out of range, and the score for it must be 0.
        EXPECT_EQ(doc->GetScore(0), 0.0);
        delete doc;
    }
}

TEST_F(ExtractorTest, UserStopWords) {
    CExtractor extractor;
    const std::string page =
        "<p>The garden stone is in the garden. The garden stone is old. Stone walls and the garden.</p>";
    auto before = PhrasesOf(extractor, page, page.size());
    // Makes sure that the page yields phrases before the stop word is added.
    ASSERT_FALSE(before.empty());
    extractor.AddStopWordToAll("garden");
    auto after = PhrasesOf(extractor, page, page.size());
    // Searches inside each phrase, so that a longer one containing the word counts as well.
    for (const std::string& p : after) EXPECT_EQ(p.find("garden"), std::string::npos) << p;
    // The literal is split because c and e are hex digits and would otherwise be read as part of
    // the escape before them.
    extractor.AddStopPhrase(
        "pi\xC3\xA8"
        "ce",
        kKxFrench, kKxAnsi);
    EXPECT_EQ(KxHashContains(&extractor.GetStopHandle()->FrenchStopPhrases,
                             "pi\xE8"
                             "ce"),
              0);
}

// Pages run on records kept from earlier pages get what fresh records get, phrase for phrase and
// score for score; documents open at once never share a record.
TEST_F(ExtractorTest, KeptRecordsAnswerAsFreshOnes) {
    std::vector<std::string> pages;
    for (const char* file : {"corpus-en.txt", "corpus-fr.txt", "corpus-de.txt"})
        for (std::string& page : kxtest::CorpusPages(file)) pages.push_back(std::move(page));
    using Result = std::vector<std::pair<std::string, double>>;
    // Returns phrases together with their scores, in order, so that comparing two results also
    // notices a changed ranking. The strings are copies and stay valid after the document is gone.
    auto run = [](CExtractorDoc* doc, const std::string& page) {
        doc->BeginHtml();
        for (std::size_t at = 0; at < page.size(); at += 700)
            doc->AddText(page.data() + at, static_cast<int>(std::min<std::size_t>(700, page.size() - at)));
        doc->Extract();
        Result result;
        for (int i = 0; i < doc->GetPhraseCount(); ++i) result.emplace_back(doc->GetPhrase(i), doc->GetScore(i));
        return result;
    };
    CExtractor extractor;
    std::vector<Result> fresh;
    std::vector<std::unique_ptr<CExtractorDoc>> open;  // held, so that every page gets a new record
    for (const std::string& page : pages) {
        open.emplace_back(extractor.CreateDocument());
        fresh.push_back(run(open.back().get(), page));
        ASSERT_FALSE(fresh.back().empty());
    }
    // Gives all the documents back at once, so the rounds below can run on used records.
    open.clear();
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // The first round goes through the pages forwards, the second backwards, so that
            // records meet pages in a different order: with 18 pages the second round starts at
            // page 17.
            const std::size_t k = round == 0 ? i : pages.size() - 1 - i;
            std::unique_ptr<CExtractorDoc> doc(extractor.CreateDocument());
            // Scores are compared exactly, without a tolerance, because the same page must go
            // through the same arithmetic whatever the record held before.
            EXPECT_EQ(run(doc.get(), pages[k]), fresh[k]) << "page " << k << ", round " << round;
        }
    EXPECT_EQ(extractor.GetDocumentCount(), 0);
}

TEST_F(ExtractorTest, CorpusSplitInvariance) {
    for (const char* file : {"corpus-en.txt", "corpus-fr.txt", "corpus-de.txt"})
        for (const std::string& page : kxtest::CorpusPages(file)) {
            auto whole = PhrasesOf(*Shared, page, page.size());
            // One byte cuts at every possible place, 7 cuts at shifting places within words and
            // tags, and 4096 is a block of a more usual size.
            for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}})
                EXPECT_EQ(PhrasesOf(*Shared, page, piece), whole) << file << " in pieces of " << piece;
        }
}

// Hand-written pages as the crawl delivers them: the right language and plausible phrases.
TEST_F(ExtractorTest, Corpus) {
    // An empty inner list, as for the fifth French and German pages, asks for no certain phrase;
    // such a page must still yield some phrase and the right language.
    struct Expect {
        const char* file;
        int language;
        std::vector<std::vector<std::string>> phrases;  // for each page, phrases that must be among its own
    } corpora[] = {
        {"corpus-en.txt",
         kKxEnglish,
         {{"bread baking"},
          {"mountain bike trails"},
          {"computer classes"},
          {"coffee beans"},
          {"ferry"},
          {"French caf\xC3\xA9"}}},
        {"corpus-fr.txt",
         kKxFrench,
         {{"cuisine proven\xC3\xA7"
           "ale"},
          {"pistes cyclables"},
          {"biblioth\xC3\xA8que municipale"},
          {"grains de caf\xC3\xA9"},
          {},
          {"office de tourisme"}}},  // "festival" ends like an adjective ("-al")
        {"corpus-de.txt",
         kKxGerman,
         {{"Brot"}, {"Radwege"}, {"Stadtbibliothek"}, {"Kaffeebohnen"}, {}, {"Musikfestival"}}},
    };
    for (const Expect& corpus : corpora) {
        std::vector<std::string> pages = kxtest::CorpusPages(corpus.file);
        // The lists are indexed by page number below, so a page added to a corpus file needs an
        // entry here too.
        ASSERT_EQ(pages.size(), corpus.phrases.size()) << corpus.file;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            std::vector<std::string> phrases = PhrasesOf(*Shared, pages[i], 511);
            ASSERT_FALSE(phrases.empty()) << corpus.file << " page " << i;
            for (const std::string& want : corpus.phrases[i])
                EXPECT_NE(std::find(phrases.begin(), phrases.end(), want), phrases.end())
                    << corpus.file << " page " << i << ": " << want;
            // The language as the engine sees it.
            DocumentMemory* doc = nullptr;
            // The page runs a second time, directly through the engine's functions, because the
            // language is read from a DocumentMemory. The order matters: create, begin, feed,
            // extract, and only then ask.
            KxCreateDocumentMemory(&doc);
            KxBeginHtmlDocument(doc, Shared->GetStopHandle());
            std::vector<char> ansi(pages[i].size() + 4);
            unsigned char pending[4];
            int pendingLength = 0;
            // The engine is fed ANSI text here, so the conversion is done by hand. The whole page
            // goes in as one block, so no character is cut and pending is not needed again.
            int n = KxUtf8ToAnsi(pages[i].data(), static_cast<int>(pages[i].size()), pending, &pendingLength,
                                 ansi.data());
            KxFeedBuffer(doc, Shared->GetStopHandle(), ansi.data(), n);
            KxExtractPhrases(doc, Shared->GetStopHandle());
            EXPECT_EQ(KxCurrentLanguage(doc), corpus.language) << corpus.file << " page " << i;
            // Freed by hand. The check before it is an EXPECT, which does not leave the function
            // on failure, so this line is still reached.
            KxFreeDocumentMemory(doc);
        }
    }
}

}  // namespace
}  // namespace pernoly
