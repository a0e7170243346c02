// Readers and sources for the transcoding tests.
#pragma once

#include <algorithm>
#include <string>

#include "backend/TranslatingFile.h"
#include "tests/support/JapaneseText.h"

namespace pernoly::test {

inline std::string ReadAll(CFile& file, size_t step) {
    std::string out, buffer(step, '\0');
    while (size_t n = file.Read(buffer.data(), step)) out.append(buffer.data(), n);
    return out;
}

inline std::string Times(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A source that hands out at most a few bytes per read, as a slow connection does.
class CTrickleFile : public CFile {
public:
    CTrickleFile(std::string bytes, size_t most) : m_bytes(std::move(bytes)), m_most(most) {}
    size_t Read(void* buffer, size_t count) override {
        const size_t n = std::min({count, m_most, m_bytes.size() - m_pos});
        m_bytes.copy(static_cast<char*>(buffer), n, m_pos);
        m_pos += n;
        return n;
    }

private:
    std::string m_bytes;
    size_t m_most;
    size_t m_pos = 0;
};

}  // namespace pernoly::test
