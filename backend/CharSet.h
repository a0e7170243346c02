// 256-entry byte sets built from small range texts, and the sets the URL code and the
// parsers share.
#pragma once

#include <array>
#include <string_view>

namespace pernoly {

class CCharSet {
public:
    // Ranges: characters are set one by one; "%" takes the next character literally;
    // "a-b" sets every byte from one above the last character set up to b ("%" may escape b).
    constexpr explicit CCharSet(std::string_view ranges) {
        unsigned last = 0;
        for (size_t i = 0; i < ranges.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(ranges[i]);
            if (c == '%' && i + 1 < ranges.size()) {
                c = static_cast<unsigned char>(ranges[++i]);
            } else if (c == '-' && i + 1 < ranges.size()) {
                unsigned char end = static_cast<unsigned char>(ranges[++i]);
                if (end == '%' && i + 1 < ranges.size()) end = static_cast<unsigned char>(ranges[++i]);
                for (unsigned v = last + 1; v <= end; ++v) m_members[v] = true;
                continue;
            }
            m_members[c] = true;
            last = c;
        }
    }

    bool Contains(unsigned char c) const { return m_members[c]; }
    // True when every byte of the text is a member; an empty text gives true. Every member but
    // one is ASCII, so a byte test gives the answers a walk by whole UTF-8 characters would.
    constexpr bool ContainsAll(std::string_view text) const {
        for (char c : text)
            if (!m_members[static_cast<unsigned char>(c)]) return false;
        return true;
    }

private:
    std::array<bool, 256> m_members{};
};

// Built at compile time, so they are ready before any code of the program runs.
inline constexpr CCharSet ControlCharSet("\x01-\x20");  // 0x01 to 0x20
inline constexpr CCharSet UrlCharSet("A-Za-z0-9!$%%&'()*+,%-./:;=?@_\"");
inline constexpr CCharSet UrlTildeCharSet("A-Za-z0-9!$%%&'()*+,%-./:;=?@_\"~");
inline constexpr CCharSet UrlTildeBlankCharSet("A-Za-z0-9!$%%&'()*+,%-./:;=?@_\"~ ");
inline constexpr CCharSet UrlPipeCharSet("A-Za-z0-9!$%%&'()*+,%-./:;=?@_\"|");
inline constexpr CCharSet IpCharSet("0-9.");
inline constexpr CCharSet HostCharSet("a-zA-Z0-9%-.");
inline constexpr CCharSet FileHostCharSet("a-zA-Z0-9!#$%%&()%-.@^_{}~\x91");

}  // namespace pernoly
