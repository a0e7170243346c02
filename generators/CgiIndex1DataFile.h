// The CGI search data file (type "S1"): a 64-byte header, a 27-entry letter table, the phrase
// area (number and zero-terminated text per phrase), a zero word, the phrase offset table, and
// one run of tagged records per (phrase, page) pair. The letter and offset tables are patched in
// place once their values are known.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

#include "generators/AppletDataFile.h"
#include "generators/UrlData.h"

namespace pernoly {

class CCgiIndex1DataFile : public CAppletDataFile {
public:
    static constexpr uint32_t kHeaderLength = 64;
    static constexpr uint32_t kLetterTableSize = CDataFileLetterTable::kEntries * 8;
    static constexpr uint32_t kPhraseArea = kHeaderLength + kLetterTableSize;
    // The writer counts the file's length in 32 signed bits (CAppletDataFile::GetTotalBytes):
    // no file it writes is longer.
    static constexpr uint32_t kMaxFileLength = INT32_MAX;

    CCgiIndex1DataFile() = default;
    ~CCgiIndex1DataFile() override;

    // Letter-table entry of a phrase: 1..26 for a Latin letter initial (IndexLetterOf), else 0.
    static int LetterIndex(std::string_view phrase);

    bool Create(const std::string& path, CFileException* error = nullptr,
                const CFolderHandle* below = nullptr);
    void Init();
    // Phrases in the generator's order; the number of each is its position in the area.
    void AddPhrase(std::string_view phrase);
    void EndPhrases();
    // One page of a phrase; the first page of a phrase also writes its "P" record.
    void AddUrlRecord(uint32_t phraseNumber, std::string_view phrase, const CUrlData& page, bool moreFollow);
    void WriteRelatedPhrase(const CNamePosition& related);
    bool Close() override;

    uint32_t PhraseCount() const { return m_nextPhrase; }

private:
    void WriteLetterEntry();

    uint32_t m_headerLength = kHeaderLength;
    uint32_t m_phraseAreaOffset = kPhraseArea;
    uint32_t m_offsetTable = 0;
    uint32_t m_headerPhraseCount = 0;
    int32_t m_letter = -1;
    uint32_t m_runOffset = 0;
    uint32_t m_runCount = 0;
    uint32_t m_nextPhrase = 0;
    uint8_t m_scratch[4] = {};
    bool m_newPhrase = false;
};

}  // namespace pernoly
