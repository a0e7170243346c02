/*
 * Writes the keyword file in one forward pass: counters grow as records go out, and Close turns
 * them into the header over the space Create reserved. Each keyword takes AddKeyword, then
 * AddKeywordUrl, then FlushKeywordUrls. The AddUrl calls follow the last keyword, since records
 * land in call order.
 */
#include "generators/AppletIndex1DataFile.h"

#include "platform/Time.h"

namespace pernoly {

CAppletIndex1DataFile::~CAppletIndex1DataFile() {
    // Within the destructor this calls this class's own Close, so the header is still written, but
    // its result is lost.
    if (IsOpen()) Close();
}

bool CAppletIndex1DataFile::Create(const std::string& path, CFileException* error,
                                   const CFolderHandle* below) {
    if (!OpenForWrite(path, error, below)) return false;
    ResetCounters();
    uint8_t placeholder[CDataFileHeader::kIndex1Size] = {};
    WriteBytes(placeholder, sizeof placeholder, true);
    return true;
}

void CAppletIndex1DataFile::ResetCounters() {
    m_keywordCount = m_urlCount = m_keywordChars = m_urlChars = m_titleChars = 0;
    // Cleared so that the first record of a new file is not front-coded against a string of the
    // previous one.
    m_previousKeyword.clear();
    m_previousUrl.clear();
    m_keywordUrls.clear();
}

void CAppletIndex1DataFile::AddKeyword(std::string_view keyword) {
    m_scratch.assign(keyword);
    for (char& c : m_scratch) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    ++m_keywordCount;
    m_keywordChars += static_cast<uint32_t>(m_scratch.size());
    WriteShortPrefixString(m_previousKeyword, m_scratch);
    // Numbers not flushed before the next keyword are dropped here.
    m_keywordUrls.clear();
}

void CAppletIndex1DataFile::AddKeywordUrl(uint32_t urlNumber) {
    // Only the first 255 are written; the rest need not be kept.
    if (m_keywordUrls.size() < kMaxKeywordUrls) m_keywordUrls.push_back(urlNumber);
}

void CAppletIndex1DataFile::FlushKeywordUrls() {
    // AddKeywordUrl's cap keeps this within a byte: 300 URLs give 255, none gives 0.
    uint8_t count = static_cast<uint8_t>(m_keywordUrls.size());
    WriteBytes(&count, 1, true);
    for (uint32_t n : m_keywordUrls) WriteVarInt(n);
    m_keywordUrls.clear();
}

void CAppletIndex1DataFile::AddUrl(std::string_view url, std::string_view title) {
    ++m_urlCount;
    m_urlChars += static_cast<uint32_t>(url.size());
    m_titleChars += static_cast<uint32_t>(title.size());
    WritePrefixString(m_previousUrl, url);
    WriteString(title);
}

bool CAppletIndex1DataFile::Close() {
    if (!IsOpen()) return CAppletDataFile::Close();
    CDataFileHeader header;
    header.Init("I1", static_cast<uint32_t>(GetTotalBytes()), static_cast<uint32_t>(CurrentTime()));
    header.InitIndex1(m_keywordCount, m_urlCount, m_keywordChars, m_urlChars, m_titleChars);
    WriteHeader(header.bytes, CDataFileHeader::kIndex1Size);
    return CAppletDataFile::Close();
}

}  // namespace pernoly
