// The crawl's way to the key-phrase engine. CExtractor owns the StopMemory (one per crawl,
// shared read-only by every worker); CExtractorDoc is one page on one thread. Page text comes
// in as UTF-8 and is converted to the engine's Windows-1252; phrases go back out as UTF-8.
// Engine errors are dropped: a page whose document failed simply has no phrases.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "extractor/Kx.h"

namespace pernoly {

class CExtractorDoc;

class CExtractor {
public:
    CExtractor();
    virtual ~CExtractor();
    CExtractor(const CExtractor&) = delete;
    CExtractor& operator=(const CExtractor&) = delete;

    // Words and phrases are UTF-8; with CharCodeID 0 they go to the engine in Windows-1252,
    // with 2 as UCS-2, with any other code byte for byte.
    void AddStopWord(const std::string& word, int languageId, int charCodeId);
    void AddStopWordToAll(const std::string& word);
    void AddStopPhrase(const std::string& phrase, int languageId, int charCodeId);
    void AddStopPhraseToAll(const std::string& phrase);
    void SetPhraseCount(double x);
    void SetPhraseCountExact(double x);
    // The caller owns the document and deletes it before the extractor.
    CExtractorDoc* CreateDocument();
    void CheckError(int code);

    static double ScalePhraseCount(double x) { return x * 7.5; }
    int GetDocumentCount() const { return DocumentCount.load(); }
    double GetDefaultPhraseCount() const { return DefaultPhraseCount; }
    const StopMemory* GetStopHandle() const { return StopHandle; }
    // Frees the records kept for the next pages, when no more pages come (the crawl is over);
    // a document made later gets a fresh one.
    void ReleaseKeptMemory();
    std::size_t GetKeptCount();

private:
    friend class CExtractorDoc;
    // Records of finished documents, emptied and kept for the next pages: a record's tables and
    // arena are its largest cost, and a crawl makes one document per page on every worker.
    // A record goes with the document's conversion buffer: a block of page size each page would
    // be a large allocation every time.
    struct KeptRecord {
        DocumentMemory* Memory = nullptr;
        std::vector<char> Converted;
    };
    KeptRecord TakeMemory();
    void GiveBackMemory(KeptRecord record);
    static constexpr std::size_t kKeptRecords = 32;
    static constexpr std::size_t kKeptBufferBytes = 64 * 1024;  // a larger buffer is not kept

    std::atomic<int> DocumentCount{0};
    StopMemory* StopHandle = nullptr;
    double DefaultPhraseCount = 7.0;
    std::mutex KeptLock;
    std::vector<KeptRecord> Kept;
};

class CExtractorDoc {
public:
    CExtractorDoc(CExtractor* owner, StopMemory* stop);
    virtual ~CExtractorDoc();
    CExtractorDoc(const CExtractorDoc&) = delete;
    CExtractorDoc& operator=(const CExtractorDoc&) = delete;

    void SetPhraseCount(double x);
    void SetPhraseCountExact(double x);
    void BeginHtml();
    void BeginMail();
    // A block of UTF-8 page text; a character cut by the end of the block is completed by the next.
    void AddText(const char* bytes, int length);
    void Extract();
    int GetPhraseCount() const;
    // The phrase in UTF-8, valid until the document is deleted; null out of range.
    const char* GetPhrase(int i) const;
    double GetScore(int i) const;

private:
    void Feed(const char* ansi, int length);

    CExtractor* Owner;
    StopMemory* StopHandle;
    DocumentMemory* Memory = nullptr;
    unsigned char Pending[4] = {0, 0, 0, 0};
    int PendingLength = 0;
    std::vector<char> Converted;
    std::vector<std::string> Phrases;
};

}  // namespace pernoly
