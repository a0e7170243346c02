/*
 * Writes the tree file front to back: Create reserves the header, AddNode appends one record per
 * call while tallying counts and the greatest depth, and Close fills in the header from those
 * tallies.
 */
#include "generators/AppletTree1DataFile.h"

#include "platform/Time.h"

namespace pernoly {

CAppletTree1DataFile::~CAppletTree1DataFile() {
    if (IsOpen()) Close();
}

bool CAppletTree1DataFile::Create(const std::string& path, CFileException* error,
                                  const CFolderHandle* below) {
    if (!OpenForWrite(path, error, below)) return false;
    m_maxDepth = m_nodeCount = m_urlChars = m_titleChars = 0;
    m_previousUrl.clear();
    uint8_t placeholder[CDataFileHeader::kTree1Size] = {};
    WriteBytes(placeholder, sizeof placeholder, true);
    return true;
}

void CAppletTree1DataFile::AddNode(uint32_t depth, std::string_view url, std::string_view title) {
    // Depths 0, 1, 2, 1 leave a maximum of 2 with 4 nodes.
    if (depth > m_maxDepth) m_maxDepth = depth;
    ++m_nodeCount;
    // Full URL length, though the record is front-coded against the previous URL.
    m_urlChars += static_cast<uint32_t>(url.size());
    m_titleChars += static_cast<uint32_t>(title.size());
    uint8_t d = static_cast<uint8_t>(depth);
    WriteBytes(&d, 1, true);
    WritePrefixString(m_previousUrl, url);
    WriteString(title);
}

bool CAppletTree1DataFile::Close() {
    // A file never opened or already closed has no header written.
    if (!IsOpen()) return CAppletDataFile::Close();
    CDataFileHeader header;
    header.Init("T1", static_cast<uint32_t>(GetTotalBytes()), static_cast<uint32_t>(CurrentTime()));
    header.InitTree1(m_nodeCount, m_urlChars, m_titleChars, m_maxDepth);
    WriteHeader(header.bytes, CDataFileHeader::kTree1Size);
    return CAppletDataFile::Close();
}

}  // namespace pernoly
