#include "generators/CgiIndexGenerator.h"

#include <algorithm>

#include "Database/QDB.h"
#include "generators/KeywordQueries.h"
#include "generators/KeywordRows.h"
#include "platform/PleaseWaitBox.h"
#include "platform/StringTable.h"
#include "platform/Unicode.h"

namespace pernoly {

namespace {
constexpr uint32_t kNoAuthor = 729;  // "(No Author specified in META tags)"
}  // namespace

CCgiIndexGenerator::CCgiIndexGenerator(CQDB* db) : CAppletFiles(db) {
    m_supportFiles.push_back("cgi_index.htm");
    m_supportFiles.push_back("cgi_index.gif");
}

CCgiIndexGenerator::~CCgiIndexGenerator() { FreeMaps(); }

void CCgiIndexGenerator::GetDefaultFileName(std::string& path) { path = m_dataFolder + "cgi_index.htm"; }

void CCgiIndexGenerator::GetDataFileName(std::string& path) { path = m_dataFolder + m_siteName + "_cgi.dat"; }

std::string CCgiIndexGenerator::BuildSql(int mask, int query, bool count) const {
    return CgiIndexSql(*m_pDB->GetBaseServices(), mask, query, count);
}

void CCgiIndexGenerator::FreeMaps() {
    m_phrases.clear();
    m_urls.clear();
    m_phraseOrder.clear();
    m_aliases.clear();
    m_rankOfNumber.clear();
}

void CCgiIndexGenerator::Generate(std::string& result, const std::string& outputPath, bool /*interactive*/) {
    ResetStatus();
    // Staged before anything can fail, so a later run finds them; the failure counts once the
    // generation's scope has begun.
    const bool staged = StageHelperFiles();
    std::string path = outputPath;
    if (path.empty()) GetDataFileName(path);
    result.clear();
    // A file that cannot be created leaves the maps and the list of the last generation.
    CFileException error;
    if (!m_dataFile.Create(path, &error, FolderForWriting(path))) {
        DataFileNotCreated(path, error);
        return;
    }
    // A database abort unwinding the generation still leaves a closed file with its header.
    struct CloseOnUnwind {
        CCgiIndex1DataFile& file;
        ~CloseOnUnwind() {
            if (file.IsOpen()) file.Close();
        }
    } closer{m_dataFile};
    CGenerationScope generation(*this);
    if (!staged) RecordFailure("a support file could not be staged");
    FreeMaps();
    AddGeneratedFile(path);
    CProgressScope box(*this, "Processing keywords");
    LoadKeyPhrases();
    m_dataFile.EndPhrases();
    box->Reset();
    box->SetText("Processing Urls");
    LoadUrls();
    box->SetText("Writing datafile");
    box->Reset();
    box->SetRange(m_phraseCount, 1);
    // Groups in phrase-number order. A page the page query did not give is skipped, and "more
    // follow" counts only the pages present, so every phrase's last group ends with ".".
    std::vector<const CUrlData*> pages;
    for (int32_t id : m_phraseOrder) {
        const CKeyPhraseInfo& phrase = *m_phrases.at(id);
        pages.clear();
        for (int32_t urlId : phrase.UrlIds()) {
            auto it = m_urls.find(urlId);
            if (it != m_urls.end()) pages.push_back(it->second.get());
        }
        for (size_t i = 0; i < pages.size(); ++i)
            m_dataFile.AddUrlRecord(static_cast<uint32_t>(phrase.PhraseNumber()), phrase.Phrase(), *pages[i],
                                    i + 1 < pages.size());
        box->StepIt();
    }
    FinishDataFile(m_dataFile);
    box.Close();
    result = path;
}

bool CCgiIndexGenerator::LoadKeyPhrases() {
    CQDB& db = *m_pDB;
    int mask = LoadKeyPhraseSourceMask(db);
    CKeywordQueries queries(db);
    m_phraseCount = 0;
    auto count = queries.Select(BuildSql(mask, 0, true));
    bool ok = !QueryFailed(*count, "the phrase count");
    m_phraseRowCount = 0;
    if (!count->IsEOF()) count->GetInt(1, m_phraseRowCount);
    count.reset();
    if (m_phraseRowCount > 0) m_phrases.reserve(static_cast<size_t>(m_phraseRowCount + m_phraseRowCount / 5));
    if (m_pProgress) m_pProgress->SetRange(m_phraseRowCount, 1);

    // Every phrase is read first: rows that differ by case only (documents stored before
    // phrases were folded) are one phrase, and the file's letter table reaches only one run per
    // entry.
    struct ReadPhrase {
        std::string phrase;
        int32_t id = 0;
        std::vector<int32_t> urlIds;
    };
    std::vector<ReadPhrase> read;
    auto set = queries.Select(BuildSql(mask, 0, false));
    for (; !set->IsEOF(); set->MoveNext()) {
        std::string phrase;
        int32_t id = 0, urlId = 0;
        set->GetString(1, phrase);
        set->GetInt(2, id);
        set->GetInt(4, urlId);
        if (m_pProgress) m_pProgress->StepIt();
        if (phrase.empty()) continue;
        if (read.empty() || id != read.back().id) read.push_back({std::move(phrase), id, {}});
        read.back().urlIds.push_back(urlId);
    }
    if (QueryFailed(*set, "the phrases")) ok = false;
    set.reset();

    // One phrase per case folding; the others' ids lead to it.
    MergeCaseVariants(
        read, [](const ReadPhrase& p) { return p.urlIds.size(); },
        [this](ReadPhrase& into, const ReadPhrase& other) {
            m_aliases[other.id] = into.id;
            for (int32_t urlId : other.urlIds)
                if (std::find(into.urlIds.begin(), into.urlIds.end(), urlId) == into.urlIds.end())
                    into.urlIds.push_back(urlId);
        });
    std::vector<ReadPhrase> phrases = std::move(read);

    // Alphabetical order, then non-letters first and A to Z: one run per letter entry. A
    // finished record is kept as a copy whose id array holds exactly its ids.
    const std::vector<uint32_t> alphabetical =
        CollationOrder(phrases, [](const ReadPhrase& p) -> const std::string& { return p.phrase; });
    std::vector<std::unique_ptr<CKeyPhraseInfo>> records;
    std::vector<uint32_t> rankOf;
    records.reserve(phrases.size());
    for (uint32_t rank = 0; rank < alphabetical.size(); ++rank) {
        ReadPhrase& p = phrases[alphabetical[rank]];
        CKeyPhraseInfo working(p.phrase, LetterIndexOf(p.phrase), p.id, -1);
        for (int32_t urlId : p.urlIds) working.AddUrlId(urlId);
        records.push_back(std::make_unique<CKeyPhraseInfo>(working));
        rankOf.push_back(rank);
    }
    std::vector<uint32_t> order(records.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    auto entryOf = [](const CKeyPhraseInfo& p) { return IsLetterIndex(p.LetterIndex()) ? p.LetterIndex() + 1 : 0; };
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return entryOf(*records[a]) < entryOf(*records[b]); });
    m_phraseOrder.reserve(records.size());
    m_rankOfNumber.reserve(records.size());
    for (uint32_t i : order) {
        std::unique_ptr<CKeyPhraseInfo>& phrase = records[i];
        phrase->SetPhraseNumber(m_phraseCount++);
        m_dataFile.AddPhrase(phrase->Phrase());
        m_rankOfNumber.push_back(rankOf[i]);
        int32_t id = phrase->PhraseId();
        if (m_phrases.emplace(id, std::move(phrase)).second) m_phraseOrder.push_back(id);
    }
    return ok;
}

const CKeyPhraseInfo* CCgiIndexGenerator::FindPhrase(int32_t id) const {
    // Only older documents have rows merged into others: one lookup per page row otherwise.
    if (!m_aliases.empty())
        if (auto alias = m_aliases.find(id); alias != m_aliases.end()) id = alias->second;
    auto it = m_phrases.find(id);
    return it == m_phrases.end() ? nullptr : it->second.get();
}

bool CCgiIndexGenerator::LoadUrls() {
    CQDB& db = *m_pDB;
    int mask = LoadKeyPhraseSourceMask(db);
    CKeywordQueries queries(db);
    auto count = queries.Select(BuildSql(mask, 1, true));
    bool ok = !QueryFailed(*count, "the page count");
    m_urlRowCount = 0;
    if (!count->IsEOF()) count->GetInt(1, m_urlRowCount);
    count.reset();
    if (m_pProgress) m_pProgress->SetRange(m_urlRowCount, 1);

    auto set = queries.Select(BuildSql(mask, 1, false));
    std::unique_ptr<CUrlData> page;
    int32_t pageId = 0;
    // A page's related phrases in alphabetical order, each once (two rows of one phrase that
    // differ by case are one).
    std::vector<const CKeyPhraseInfo*> related;
    auto store = [&] {
        std::sort(related.begin(), related.end(), [this](const CKeyPhraseInfo* a, const CKeyPhraseInfo* b) {
            return m_rankOfNumber[static_cast<size_t>(a->PhraseNumber())] <
                   m_rankOfNumber[static_cast<size_t>(b->PhraseNumber())];
        });
        related.erase(std::unique(related.begin(), related.end()), related.end());
        for (const CKeyPhraseInfo* phrase : related)
            page->AddRelatedPhrase(phrase->Phrase(), static_cast<uint32_t>(phrase->PhraseNumber()));
        related.clear();
        m_urls[pageId] = std::move(page);
    };
    for (; !set->IsEOF(); set->MoveNext()) {
        std::string title, url, author, description, phrase;
        PlatformTime modified = kInvalidTime;
        int32_t urlId = 0, phraseId = 0;
        set->GetString(1, title);
        set->GetString(2, url);
        set->GetString(3, author);
        // The scan stores this text for an HTML page without an author: the page has none.
        if (author == StringOf(kNoAuthor)) author.clear();
        set->GetTime(4, modified);
        set->GetString(5, description);
        set->GetString(6, phrase);
        set->GetInt(7, urlId);
        set->GetInt(8, phraseId);
        if (m_pProgress) m_pProgress->StepIt();
        if (!page || urlId != pageId) {
            if (page) store();
            pageId = urlId;
            uint32_t time = modified > 0 && modified <= UINT32_MAX ? static_cast<uint32_t>(modified) : 0;
            page = std::make_unique<CUrlData>(url, title.empty() ? std::string("Untitled") : title, author,
                                              description, time);
        }
        if (const CKeyPhraseInfo* found = FindPhrase(phraseId)) related.push_back(found);
    }
    if (page) store();
    if (QueryFailed(*set, "the pages")) ok = false;
    return ok;
}

void CCgiIndexGenerator::GetOutputPath(std::string& path) {
    std::string data;
    GetDataFileName(data);
    if (!FileExists(data)) {
        std::string result;
        Generate(result, data, true);
    }
    GetDefaultFileName(path);
}

bool CCgiIndexGenerator::BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map, bool,
                                        bool) {
    std::string data;
    GetDataFileName(data);
    m_generatedFiles.assign(1, data);
    return CAppletFiles::BuildUploadMap(tempFile, remotePath, map, false, false);
}

}  // namespace pernoly
