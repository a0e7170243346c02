// Japanese sample text and the system converters used as the oracle of the transcoding tests.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>

#include "backend/TranslatingFile.h"

namespace pernoly::test {

inline std::string Encode(const std::string& utf8, const char* to) {
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no converter");
    std::string in = utf8, out(utf8.size() * 4 + 16, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv(cd, nullptr, nullptr, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("text the converter cannot take");
    out.resize(out.size() - ol);
    return out;
}

// Lines that alternate ASCII and Japanese, so every code has many escapes and characters.
inline std::string JapaneseSample(int lines) {
    static const char* kLines[] = {"日本語のテキストです。", "ウェブサイトの管理者のためのロボット",
                                   "検索エンジンと索引。", "東京都港区の会社概要",
                                   "カタカナとひらがなと漢字"};
    std::string text;
    for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + ": " + kLines[i % 5] + "\n";
    return text;
}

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
