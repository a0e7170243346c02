// The Java index applet's keyword file (type "I1"): a 52-byte header, the keyword records (short
// front-coded keyword, a count byte and up to 255 URL numbers as variable-length integers), then
// the URL records (long front-coded URL and a zero-terminated title).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generators/AppletDataFile.h"

namespace pernoly {

class CAppletIndex1DataFile : public CAppletDataFile {
public:
    static constexpr size_t kMaxKeywordUrls = 255;

    CAppletIndex1DataFile() = default;
    ~CAppletIndex1DataFile() override;

    // Opens the file and writes the placeholder header; false when it cannot be created.
    bool Create(const std::string& path, CFileException* error = nullptr,
                const CFolderHandle* below = nullptr);
    void ResetCounters();
    // Control bytes in a keyword become blanks: a keyword sharing no prefix and starting with
    // 0x01-0x19 would otherwise read back as a count byte.
    void AddKeyword(std::string_view keyword);
    void AddKeywordUrl(uint32_t urlNumber);
    void FlushKeywordUrls();
    void AddUrl(std::string_view url, std::string_view title);
    // Writes the real header over the placeholder and closes; false when a write failed.
    bool Close() override;

private:
    uint32_t m_keywordCount = 0;
    uint32_t m_urlCount = 0;
    uint32_t m_keywordChars = 0;
    uint32_t m_urlChars = 0;
    uint32_t m_titleChars = 0;
    std::string m_previousKeyword;
    std::string m_previousUrl;
    std::vector<uint32_t> m_keywordUrls;
    std::string m_scratch;
};

}  // namespace pernoly
