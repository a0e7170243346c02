/*
 * Writes a phrase index that is read by offset, so earlier parts are patched once later positions
 * are known. Create zeroes the header and letter table; AddPhrase appends the phrases, EndPhrases
 * reserves a table of offsets, and AddUrlRecord appends the page records and fills that table.
 * Calls must come in that order, with Close last to write the header.
 */
#include "generators/CgiIndex1DataFile.h"

#include "platform/Time.h"
#include "platform/Unicode.h"

namespace pernoly {

CCgiIndex1DataFile::~CCgiIndex1DataFile() {
    if (IsOpen()) Close();
}

int CCgiIndex1DataFile::LetterIndex(std::string_view phrase) {
    const char letter = IndexLetterOf(phrase);
    // A gives 1 and C gives 3; 0 gathers phrases for which no letter is found.
    return letter ? letter - 'A' + 1 : 0;
}

void CCgiIndex1DataFile::Init() {
    m_headerLength = kHeaderLength;
    m_phraseAreaOffset = kPhraseArea;
    m_offsetTable = 0;
    m_headerPhraseCount = 0;
    // Means no phrase yet; 0 is already a real group.
    m_letter = -1;
    m_runOffset = 0;
    m_runCount = 0;
    m_nextPhrase = 0;
    m_newPhrase = false;
}

bool CCgiIndex1DataFile::Create(const std::string& path, CFileException* error, const CFolderHandle* below) {
    if (!OpenForWrite(path, error, below)) return false;
    Init();
    uint8_t zeros[kPhraseArea] = {};
    WriteBytes(zeros, sizeof zeros, true);
    return true;
}

void CCgiIndex1DataFile::WriteLetterEntry() {
    // The position is restored at the end, so the next record is appended rather than written over
    // the letter table.
    uint64_t back = GetPosition();
    uint8_t entry[8];
    StoreU32BigEndian(entry, m_runCount);
    StoreU32BigEndian(entry + 4, m_runOffset);
    // Entries are 8 bytes, count then offset: letter 3 lies 24 bytes past the header. A letter
    // without phrases keeps its zeros.
    Seek(kHeaderLength + 8u * static_cast<uint32_t>(m_letter));
    WriteBytes(entry, sizeof entry, false);
    Seek(back);
}

void CCgiIndex1DataFile::AddPhrase(std::string_view phrase) {
    int letter = LetterIndex(phrase);
    if (m_letter < 0) {
        m_letter = letter;
        m_runOffset = kPhraseArea;
    } else if (letter != m_letter) {
        // A letter whose phrases come in two runs keeps the entry of its last run.
        WriteLetterEntry();
        m_runCount = 0;
        m_runOffset = static_cast<uint32_t>(GetPosition());
        m_letter = letter;
    }
    // Phrases are numbered from 0 in call order; AddUrlRecord needs the same number to find the
    // phrase's slot.
    WriteU32(m_nextPhrase);
    WriteString(phrase);
    ++m_nextPhrase;
    ++m_runCount;
}

void CCgiIndex1DataFile::EndPhrases() {
    // Without a phrase there is no run to enter.
    if (m_letter >= 0) WriteLetterEntry();
    uint32_t p = static_cast<uint32_t>(GetPosition());
    // With 3 phrases ending at 1000, the table starts at 1004, after a zero word, and the page
    // records at 1016.
    m_offsetTable = p + 4;
    m_headerPhraseCount = m_nextPhrase;
    WriteU32(0);
    static const uint8_t kZeros[4096] = {};
    uint64_t left = 4ull * m_nextPhrase;
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, sizeof kZeros));
        WriteBytes(kZeros, n, true);
        left -= n;
    }
    m_newPhrase = true;
}

void CCgiIndex1DataFile::AddUrlRecord(uint32_t phraseNumber, std::string_view phrase, const CUrlData& page,
                                      bool moreFollow) {
    // Set by EndPhrases or by a previous call without moreFollow, so the offset and the phrase are
    // written once, before its first page. Phrase 2 fills the slot 8 bytes into the table.
    if (m_newPhrase) {
        uint64_t q = GetPosition();
        StoreU32BigEndian(m_scratch, static_cast<uint32_t>(q));
        Seek(m_offsetTable + 4ull * phraseNumber);
        WriteBytes(m_scratch, 4, false);
        Seek(q);
        WriteRecord('P', phrase);
    }
    WriteRecord('U', page.Url());
    WriteRecord('T', page.Title());
    if (page.LastModified() > 0) WriteModifiedRecord(page.LastModified());
    if (!page.Author().empty()) WriteRecord('A', page.Author());
    if (!page.Description().empty()) WriteRecord('D', page.Description());
    for (const CNamePosition& related : page.RelatedPhrases()) WriteRelatedPhrase(related);
    // A tag with a zero 24-bit length: a comma when another page of this phrase follows, a full
    // stop after the last.
    uint8_t end[4] = {static_cast<uint8_t>(moreFollow ? ',' : '.'), 0, 0, 0};
    WriteBytes(end, 4, true);
    m_newPhrase = !moreFollow;
}

void CCgiIndex1DataFile::WriteRelatedPhrase(const CNamePosition& related) {
    char tag = 'R';
    WriteBytes(&tag, 1, true);
    // The length covers the position alone; the name follows as its own record.
    WriteLength24(4);
    WriteU32(related.Position());
    WriteRecord('K', related.Name());
}

bool CCgiIndex1DataFile::Close() {
    if (!IsOpen()) return CAppletDataFile::Close();
    CDataFileHeader header;
    header.Init("S1", static_cast<uint32_t>(GetTotalBytes()), static_cast<uint32_t>(CurrentTime()));
    header.InitCgi1(m_headerLength, m_phraseAreaOffset, m_offsetTable, m_headerPhraseCount);
    WriteHeader(header.bytes, CDataFileHeader::kCgi1Size);
    return CAppletDataFile::Close();
}

}  // namespace pernoly
