// Reads a CGI search data file (type "S1"): the header, the letter table, the phrase area and the
// URL groups of a phrase. Every offset and length is checked against the file, so a damaged or
// foreign file is refused with a reason instead of being read out of bounds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generators/AppletDataFile.h"

namespace pernoly {

struct CCgiRelated {
    uint32_t number = 0;
    std::string phrase;
};

// One URL group: the page of a phrase with its related phrases.
struct CCgiPage {
    std::string url;
    std::string title;
    uint32_t modified = 0;  // 0 when the group has no "M" record
    std::string author;
    std::string description;
    std::vector<CCgiRelated> related;
};

class CCgiIndex1Reader {
public:
    // Reads the whole file; false with the reason in Error() when it is not a valid S1 file. A
    // file that is not a regular one, or whose header or size is wrong, is refused unread.
    bool Open(const std::string& path);
    bool Load(std::string bytes);
    const std::string& Error() const { return m_error; }

    uint32_t FileLength() const { return m_fileLength; }
    uint32_t CloseTime() const { return m_closeTime; }
    uint32_t PhraseAreaOffset() const { return m_phraseArea; }
    uint32_t OffsetTableOffset() const { return m_offsetTable; }
    uint32_t PhraseCount() const { return static_cast<uint32_t>(m_phrases.size()); }
    const CDataFileLetterTable& Letters() const { return m_letters; }

    // Phrase text by number, and the offset of its first URL group (0: no pages).
    const std::string& Phrase(uint32_t number) const { return m_phrases[number].text; }
    uint32_t PhraseOffset(uint32_t number) const { return m_phrases[number].recordOffset; }
    uint32_t GroupOffset(uint32_t number) const { return m_phrases[number].groupOffset; }
    // The numbers of the phrases whose text starts with the prefix, both case-folded (FoldCase),
    // in file order.
    std::vector<uint32_t> FindPhrases(std::string_view prefix) const;

    // The URL groups of a phrase, in file order; false when they are damaged.
    bool ReadPages(uint32_t number, std::vector<CCgiPage>& pages);

private:
    struct PhraseEntry {
        std::string text;
        uint32_t recordOffset;
        uint32_t groupOffset;
    };
    bool Fail(const std::string& reason);
    bool ReadU32(size_t at, uint32_t& value) const;

    std::string m_bytes;
    std::string m_error;
    uint32_t m_fileLength = 0;
    uint32_t m_closeTime = 0;
    uint32_t m_phraseArea = 0;
    uint32_t m_offsetTable = 0;
    CDataFileLetterTable m_letters;
    std::vector<PhraseEntry> m_phrases;
};

}  // namespace pernoly
