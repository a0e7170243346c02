/*
 * Runs pages through the key-phrase engine and recycles the engine's per-page records. A document
 * takes a record from its extractor, is put in HTML or mail mode if needed, receives text in
 * blocks, and after Extract holds its own UTF-8 copies of the phrases; its destructor hands the
 * record back. Documents share the stop lists, which must be filled before pages are read, and the
 * list of kept records, which KeptLock guards. Engine codes all end in CheckError, which never
 * interrupts the caller.
 */
#include "extractor/Extractor.h"

#include <cstring>
#include <new>

#include "extractor/KxInternal.h"

namespace pernoly {

CExtractor::CExtractor() {
    int code = KxCreateStopMemory(&StopHandle);
    if (code != kKxOk) {
        // A half-built record is never used: free it and work without one.
        KxFreeStopMemory(StopHandle);
        // Keeps the destructor from freeing the same record twice.
        StopHandle = nullptr;
    }
    CheckError(code);
}

// Walks Kept without the lock, so every document must be gone by now; a later one would also hand
// its record to a dead owner.
CExtractor::~CExtractor() {
    for (KeptRecord& record : Kept) KxFreeDocumentMemory(record.Memory);
    CheckError(KxFreeStopMemory(StopHandle));
}

// Reuses the record given back last, or makes one outside the lock so that other workers need not
// wait. On failure Memory is null, and the document is still built around it.
CExtractor::KeptRecord CExtractor::TakeMemory() {
    {
        std::lock_guard<std::mutex> lock(KeptLock);
        if (!Kept.empty()) {
            KeptRecord record = std::move(Kept.back());
            Kept.pop_back();
            return record;
        }
    }
    KeptRecord record;
    int code = KxCreateDocumentMemory(&record.Memory);
    if (code != kKxOk) {
        KxFreeDocumentMemory(record.Memory);
        record.Memory = nullptr;
    }
    CheckError(code);
    return record;
}

// Swaps the list out under the lock and frees it afterwards, so workers are not held up by the
// freeing.
void CExtractor::ReleaseKeptMemory() {
    std::vector<KeptRecord> kept;
    {
        std::lock_guard<std::mutex> lock(KeptLock);
        kept.swap(Kept);
    }
    for (KeptRecord& record : kept) KxFreeDocumentMemory(record.Memory);
}

std::size_t CExtractor::GetKeptCount() {
    std::lock_guard<std::mutex> lock(KeptLock);
    return Kept.size();
}

void CExtractor::GiveBackMemory(KeptRecord record) {
    if (!record.Memory) return;
    // Swapping with an empty vector really frees the block, where clear() would keep its capacity.
    // Only the buffer goes; the record itself can still be kept.
    if (record.Converted.capacity() > kKeptBufferBytes) std::vector<char>().swap(record.Converted);
    // Emptied here, so that what the page held is freed now and a kept record is always clean.
    if (KxResetDocumentMemory(record.Memory) == kKxOk) {
        std::lock_guard<std::mutex> lock(KeptLock);
        if (Kept.size() < kKeptRecords) {
            try {
                // If the list cannot grow, it is unchanged and record.Memory is still set, so
                // control falls through to the free below, as it does when 32 records are already
                // kept.
                Kept.push_back(std::move(record));
                return;
            } catch (const std::bad_alloc&) {
            }
        }
    }
    CheckError(KxFreeDocumentMemory(record.Memory));
}

namespace {
// The engine's form of a user word: Windows-1252 for code 0, UCS-2 for code 2.
template <typename Call>
int WithEngineText(const std::string& text, int charCodeId, Call call) {
    try {
        if (charCodeId == kKxAnsi) {
            // The two extra bytes are for what the flush writes and the closing zero, which the
            // engine needs because it is given no length.
            std::vector<char> ansi(text.size() + 2);
            unsigned char pending[4];
            int pendingLength = 0;
            int n = KxUtf8ToAnsi(text.data(), static_cast<int>(text.size()), pending, &pendingLength,
                                 ansi.data());
            n += KxUtf8Flush(pending, &pendingLength, ansi.data() + n);
            ansi[static_cast<std::size_t>(n)] = 0;
            return call(static_cast<const void*>(ansi.data()));
        }
        if (charCodeId == kKxUcs2) {
            // A UTF-8 byte yields at most one unit, and the vector starts zeroed, so the text
            // stays terminated: a two-byte letter fills one of three units.
            std::vector<char16_t> units(text.size() + 1);
            KxUtf8ToUcs2(text.data(), static_cast<int>(text.size()), units.data());
            return call(static_cast<const void*>(units.data()));
        }
        return call(static_cast<const void*>(text.c_str()));
    } catch (const std::bad_alloc&) {
        return kKxNoMemory;
    }
}
}  // namespace

void CExtractor::AddStopWord(const std::string& word, int languageId, int charCodeId) {
    CheckError(WithEngineText(word, charCodeId, [&](const void* t) {
        return KxAddStopWord(StopHandle, languageId, charCodeId, t);
    }));
}

void CExtractor::AddStopWordToAll(const std::string& word) {
    for (int language = 1; language <= 4; ++language) AddStopWord(word, language, kKxAnsi);
}

void CExtractor::AddStopPhrase(const std::string& phrase, int languageId, int charCodeId) {
    CheckError(WithEngineText(phrase, charCodeId, [&](const void* t) {
        return KxAddStopPhrase(StopHandle, languageId, charCodeId, t);
    }));
}

void CExtractor::AddStopPhraseToAll(const std::string& phrase) {
    for (int language = 1; language <= 4; ++language) AddStopPhrase(phrase, language, kKxAnsi);
}

// SetPhraseCount(2) stores 15, while the exact form stores 2. Documents copy the value when they
// are made, so existing ones keep theirs.
void CExtractor::SetPhraseCount(double x) {
    DefaultPhraseCount = ScalePhraseCount(x);
}
void CExtractor::SetPhraseCountExact(double x) {
    DefaultPhraseCount = x;
}

CExtractorDoc* CExtractor::CreateDocument() {
    return new CExtractorDoc(this, StopHandle);
}

// Returns normally for every code, so a caller that must stop on failure has to test the code
// itself, as Extract does.
void CExtractor::CheckError(int code) {
    if (code == kKxOk) return;
    const char* text = nullptr;
    KxGetErrorMessage(code, &text);  // engine errors are not shown anywhere
    (void)text;
}

CExtractorDoc::CExtractorDoc(CExtractor* owner, StopMemory* stop) : Owner(owner), StopHandle(stop) {
    CExtractor::KeptRecord record = owner->TakeMemory();
    Memory = record.Memory;
    Converted = std::move(record.Converted);
    Owner->DocumentCount.fetch_add(1);
    SetPhraseCountExact(Owner->DefaultPhraseCount);
}

CExtractorDoc::~CExtractorDoc() {
    if (Memory)
        Owner->GiveBackMemory({Memory, std::move(Converted)});
    else
        Owner->CheckError(kKxNullDocument);
    // Lowered last, so a document still counts while it hands its record back.
    Owner->DocumentCount.fetch_sub(1);
}

void CExtractorDoc::SetPhraseCount(double x) {
    Owner->CheckError(KxSetNumberOfPhrases(Memory, CExtractor::ScalePhraseCount(x)));
}
void CExtractorDoc::SetPhraseCountExact(double x) {
    Owner->CheckError(KxSetNumberOfPhrases(Memory, x));
}
void CExtractorDoc::BeginHtml() {
    Owner->CheckError(KxBeginHtmlDocument(Memory, StopHandle));
}
void CExtractorDoc::BeginMail() {
    Owner->CheckError(KxSetEmailMode(Memory, StopHandle));
}

void CExtractorDoc::Feed(const char* ansi, int length) {
    Owner->CheckError(KxFeedBuffer(Memory, StopHandle, ansi, length));
}

void CExtractorDoc::AddText(const char* bytes, int length) {
    if (!bytes || length <= 0) return;
    try {
        Converted.resize(static_cast<std::size_t>(length) + 2);
    } catch (const std::bad_alloc&) {
        Owner->CheckError(kKxNoMemory);
        return;
    }
    // Pending carries a cut character between calls: if one block ends in C3 and the next starts
    // with A9, the second call yields the single byte E9.
    int n = KxUtf8ToAnsi(bytes, length, Pending, &PendingLength, Converted.data());
    Converted[static_cast<std::size_t>(n)] = 0;
    if (n > 0) Feed(Converted.data(), n);
}

void CExtractorDoc::Extract() {
    char rest[2] = {0, 0};
    // Must come before the extraction, or a character left unfinished by the last block would
    // never reach the engine.
    if (KxUtf8Flush(Pending, &PendingLength, rest) > 0) Feed(rest, 1);
    Owner->CheckError(KxExtractPhrases(Memory, StopHandle));
    // Done before any early return, so a failed run leaves no old phrases. It also ends the
    // pointers GetPhrase gave out after an earlier Extract.
    Phrases.clear();
    int count = 0;
    const int code = KxGetNumberOfPhrases(Memory, &count);
    Owner->CheckError(code);
    if (code != kKxOk) return;
    try {
        for (int i = 0; i < count; ++i) {
            const char* phrase = nullptr;
            const int got = KxGetPhrase(Memory, i, &phrase);
            Owner->CheckError(got);
            // Stops rather than skips, so that index i in Phrases stays the engine's index i,
            // which GetScore relies on.
            if (got != kKxOk || !phrase) break;
            // A Windows-1252 character takes at most three bytes in UTF-8, as the euro sign does,
            // so four characters get 13 bytes with the zero; the resize then cuts to the real
            // length.
            std::string utf8(std::strlen(phrase) * 3 + 1, '\0');
            utf8.resize(
                static_cast<std::size_t>(KxAnsiToUtf8(phrase, utf8.data(), static_cast<int>(utf8.size()))));
            Phrases.push_back(std::move(utf8));
        }
    } catch (const std::bad_alloc&) {
        Owner->CheckError(kKxNoMemory);
    }
}

int CExtractorDoc::GetPhraseCount() const {
    return static_cast<int>(Phrases.size());
}

const char* CExtractorDoc::GetPhrase(int i) const {
    if (i < 0 || i >= static_cast<int>(Phrases.size())) return nullptr;
    return Phrases[static_cast<std::size_t>(i)].c_str();
}

// Asks the engine's record directly, unlike GetPhrase. A failed call gives 0.0, which a caller
// cannot tell from a true score of zero.
double CExtractorDoc::GetScore(int i) const {
    double score = 0.0;
    const int code = KxGetScore(Memory, i, &score);
    Owner->CheckError(code);
    return code == kKxOk ? score : 0.0;
}

}  // namespace pernoly
