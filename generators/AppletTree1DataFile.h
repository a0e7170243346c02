// The Java tree applet's site-map file (type "T1"): a 48-byte header and one node record per
// site-map row in pre-order (depth byte, long front-coded URL, zero-terminated title).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "generators/AppletDataFile.h"

namespace pernoly {

class CAppletTree1DataFile : public CAppletDataFile {
public:
    CAppletTree1DataFile() = default;
    ~CAppletTree1DataFile() override;

    bool Create(const std::string& path, CFileException* error = nullptr,
                const CFolderHandle* below = nullptr);
    void AddNode(uint32_t depth, std::string_view url, std::string_view title);
    bool Close() override;

private:
    uint32_t m_maxDepth = 0;
    uint32_t m_nodeCount = 0;
    uint32_t m_urlChars = 0;
    uint32_t m_titleChars = 0;
    std::string m_previousUrl;
};

}  // namespace pernoly
