// Japanese sample text, and the system converters as the oracle of every Japanese conversion test.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>

namespace pernoly::test {

// The output buffer is sized once, four bytes for each input byte plus 16, so there is no loop
// that grows it. Bytes that are malformed in the source code, or a character the target code
// lacks, end in an exception and never in a shortened result.
inline std::string Convert(const std::string& text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no converter");
    std::string in = text, out(text.size() * 4 + 16, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    // A call without input writes what a stateful code such as ISO-2022-JP needs to return to
    // ASCII. It moves op and ol, so it must come before the resize.
    iconv(cd, nullptr, nullptr, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1)) throw std::runtime_error("text the converter cannot take");
    out.resize(out.size() - ol);
    return out;
}

inline std::string Encode(const std::string& utf8, const char* to) {
    return Convert(utf8, "UTF-8", to);
}

inline std::u16string Utf16(const std::string& utf8) {
    // Naming the byte order keeps a byte order mark out of the result.
    const std::string bytes = Encode(utf8, "UTF-16LE");
    std::u16string units;
    // The bytes 42 30 give the unit 0x3042. Without the unsigned casts a byte above 7F would be
    // sign-extended and spoil the other half.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    return units;
}

inline std::string Utf8(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return Convert(bytes, "UTF-16LE", "UTF-8");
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

}  // namespace pernoly::test
