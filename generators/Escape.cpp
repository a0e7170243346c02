#include "generators/Escape.h"

#include "platform/Text.h"

namespace pernoly {

namespace {

void AppendEscaped(std::string& out, char c) {
    switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
            break;
    }
}

// C0 controls other than tab, line feed and carriage return have no place in an HTML or XML
// text (a browser shows them as boxes); a crawled title may still carry them.
bool IsDroppedControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text)
        if (!IsDroppedControl(static_cast<unsigned char>(c))) AppendEscaped(out, c);
    return out;
}

std::string EscapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsDroppedControl(c)) continue;
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
            i += 2;
            continue;
        }
        AppendEscaped(out, static_cast<char>(c));
    }
    return out;
}

std::string EncodePathSegment(std::string_view name) {
    return PercentEncode(name);
}

}  // namespace pernoly
