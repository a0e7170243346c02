#include "platform/Text.h"

#include <algorithm>
#include <cctype>

namespace pernoly {

std::string Utf8Cut(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t cut = maxBytes;
    // Back up over continuation bytes to the lead byte, then drop the lead when its whole
    // sequence does not fit.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
}

size_t Utf8SequenceAt(const unsigned char* p, size_t available, bool* cut) {
    *cut = false;
    const unsigned c = p[0];
    size_t length;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (c < 0x80) return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        if (k >= available) {
            *cut = true;
            return 0;
        }
        const unsigned b = p[k];
        if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return 0;
    }
    return length;
}

std::string Utf8Repair(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        bool cut;
        const size_t n = Utf8SequenceAt(p + i, text.size() - i, &cut);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int CompareNoCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsAsciiSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string TrimAscii(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsAsciiSpace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && IsAsciiSpace(static_cast<unsigned char>(text[e - 1]))) --e;
    return std::string(text.substr(b, e - b));
}

std::string PercentEncode(std::string_view text, std::string_view keep) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved || (c != 0 && keep.find(static_cast<char>(c)) != std::string_view::npos)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

namespace {

// Where the authority of a URL in the text begins: after "scheme://", or after "http:",
// "https:" or "ftp:" with any other run of slashes and backslashes, since the URL parser reads
// "http:host" and "http:\\host" as a host and a person may type one slash too few or too many.
// special: the scheme is one of those, whose authority a backslash ends as "/" does.
size_t AuthorityStart(std::string_view text, size_t at, bool& special) {
    special = true;
    for (std::string_view scheme : {"http", "https", "ftp"}) {
        if (at < scheme.size() || !StartsWithNoCase(text.substr(at - scheme.size()), scheme)) continue;
        const size_t begin = at - scheme.size();
        if (begin > 0) {
            // Not the end of a longer scheme ("xhttp:").
            const char before = text[begin - 1];
            if ((before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') || (before >= '0' && before <= '9') ||
                before == '+' || before == '-' || before == '.')
                continue;
        }
        size_t start = at + 1;
        while (start < text.size() && (text[start] == '/' || text[start] == '\\')) ++start;
        return start;
    }
    special = false;
    return text.compare(at, 3, "://") == 0 ? at + 3 : std::string_view::npos;
}

// A host a URL may name, with a port of digits or none: "h.example", "127.0.0.1:8080", "[::1]:80".
bool IsPlainHostAndPort(std::string_view authority) {
    size_t i = 0;
    if (!authority.empty() && authority[0] == '[') {
        i = authority.find(']');
        if (i == std::string_view::npos) return false;
        ++i;
    } else {
        while (i < authority.size() && authority[i] != ':') {
            const char c = authority[i++];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '.' || c == '_' || c == '~' || c == '%'))
                return false;
        }
    }
    if (i == authority.size()) return true;
    if (authority[i] != ':') return false;
    for (++i; i < authority.size(); ++i)
        if (authority[i] < '0' || authority[i] > '9') return false;
    return true;
}

// Finds the user parts of the URLs in a text. A URL ends where the text does (wholeText: the
// text is one URL, and its first scheme decides) or where the surrounding text takes over again
// (a blank, a quote, a bracket). The user part ends at the last "@" before the path, query or
// fragment, or before a backslash in a URL of http, https or ftp, which a browser reads as "/".
// A password may hold a "/", "?", "#" or backslash that a person typed as it is, which ends the
// authority early; so when what comes before the first of them is no host and port but has a
// ":", the user part runs to the last "@" of the URL. The ends found are kept for the URLs that
// start inside one already read (a URL in another's query), so a text costs time in its length.
class CUserPartScanner {
public:
    CUserPartScanner(std::string_view text, bool wholeText) : m_text(text), m_wholeText(wholeText) {}

    // The user part of the URL whose authority starts at start, of http, https or ftp when special.
    CUrlUserPart At(size_t start, bool special) { return UserPartOf(start, special); }
    // The user part of the first URL from `from` on that has one.
    CUrlUserPart Next(size_t from) {
        for (size_t mark = m_text.find(':', from); mark != std::string_view::npos;
             mark = m_text.find(':', mark + 1)) {
            bool special = false;
            const size_t start = AuthorityStart(m_text, mark, special);
            if (start == std::string_view::npos) continue;
            const CUrlUserPart part = UserPartOf(start, special);
            if (part.begin != std::string_view::npos || m_wholeText) return part;
        }
        return CUrlUserPart();
    }

private:
    // The end of the run from start on without a character of stops, and the last "@" in it.
    struct Run {
        size_t from = std::string_view::npos, end = 0, lastAt = std::string_view::npos;
    };
    void Extend(Run& run, size_t start, size_t limit, const char* stops) const {
        if (run.from <= start && start < run.end) return;  // the same run, from further on
        run.from = start;
        run.end = std::min(m_text.find_first_of(stops, start), limit);
        const size_t at = m_text.substr(start, run.end - start).rfind('@');
        run.lastAt = at == std::string_view::npos ? at : start + at;
    }
    static size_t AtFrom(const Run& run, size_t start) {
        return run.lastAt != std::string_view::npos && run.lastAt >= start ? run.lastAt
                                                                           : std::string_view::npos;
    }

    CUrlUserPart UserPartOf(size_t start, bool special) {
        Extend(m_url, start, m_text.size(), m_wholeText ? "" : "\"'<> \t\r\n");
        Run& authorityRun = special ? m_specialAuthority : m_authority;
        Extend(authorityRun, start, m_url.end, special ? "/?#\\" : "/?#");
        size_t at = AtFrom(authorityRun, start);
        if (at == std::string_view::npos && authorityRun.end < m_url.end) {
            const std::string_view authority = m_text.substr(start, authorityRun.end - start);
            if (authority.find(':') != std::string_view::npos && !IsPlainHostAndPort(authority))
                at = AtFrom(m_url, start);
        }
        CUrlUserPart part;
        if (at == std::string_view::npos) return part;
        part.begin = start;
        part.end = at + 1;
        const size_t colon = m_text.substr(start, at - start).find(':');
        if (colon != std::string_view::npos) part.password = start + colon + 1;
        return part;
    }

    std::string_view m_text;
    bool m_wholeText;
    Run m_url, m_authority, m_specialAuthority;
};

// The password between part.password and the "@" as "***"; the rest as it is.
void AppendMasked(std::string& out, std::string_view text, size_t& done, const CUrlUserPart& part) {
    if (part.password == std::string_view::npos || part.password + 1 >= part.end) return;
    out.append(text.substr(done, part.password - done));
    out += "***";
    done = part.end - 1;
}

// One URL with the password of its user part masked.
std::string MaskedAt(std::string_view url, const CUrlUserPart& part) {
    std::string out;
    size_t done = 0;
    AppendMasked(out, url, done, part);
    return out.append(url.substr(done));
}

}  // namespace

CUrlUserPart FindUrlUserPart(std::string_view url) {
    CUserPartScanner scanner(url, true);
    // A link without a scheme may start with its authority ("//user:password@host/", or with
    // the slashes turned round), read as a start URL and a link on a web page read it.
    size_t start = 0;
    while (start < url.size() && static_cast<unsigned char>(url[start]) <= ' ') ++start;
    const size_t run = std::min(url.find_first_not_of("/\\", start), url.size());
    if (run >= start + 2) return scanner.At(run, true);
    return scanner.Next(0);
}

std::string MaskUrlPassword(std::string_view url) {
    return MaskedAt(url, FindUrlUserPart(url));
}

std::string MaskUnreadUrl(std::string_view url) {
    const CUrlUserPart part = FindUrlUserPart(url);
    if (part.password != std::string_view::npos) return MaskedAt(url, part);
    const size_t lastAt = url.rfind('@');
    const size_t colon = url.substr(0, lastAt == std::string_view::npos ? 0 : lastAt).find(':');
    if (colon == std::string_view::npos) return std::string(url);  // no password can be in it
    // The scheme ends at the first ":" when what stands before it can be one.
    size_t begin = 0;
    const std::string_view scheme = url.substr(0, colon);
    const bool isScheme = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                          scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.") ==
                              std::string_view::npos;
    if (isScheme) {
        begin = colon + 1;
        while (begin < lastAt && (url[begin] == '/' || url[begin] == '\\')) ++begin;
    }
    std::string out(url.substr(0, begin));
    out += "***";
    out.append(url.substr(lastAt));
    return out;
}

std::vector<std::pair<size_t, size_t>> FindConnectPasswords(std::string_view connect) {
    std::vector<std::pair<size_t, size_t>> found;
    size_t at = 0;
    while (at < connect.size()) {
        const size_t equals = connect.find('=', at);
        if (equals == std::string_view::npos) break;
        const std::string key = TrimAscii(connect.substr(at, equals - at));
        size_t end = equals + 1;
        if (end < connect.size() && connect[end] == '{') {
            // A braced value may hold ";"; "}}" is a brace of the value.
            ++end;
            while (end < connect.size() && !(connect[end] == '}' && (end + 1 >= connect.size() || connect[end + 1] != '}')))
                end += connect[end] == '}' ? 2 : 1;
            if (end < connect.size()) ++end;
        }
        end = std::min(connect.find(';', end), connect.size());
        if (EqualsNoCase(key, "PWD") || EqualsNoCase(key, "PASSWORD")) found.emplace_back(equals + 1, end);
        at = end + 1;
    }
    return found;
}

std::string MaskUrlPasswords(std::string_view text) {
    std::string out;
    size_t done = 0;
    CUserPartScanner scanner(text, false);
    for (CUrlUserPart part = scanner.Next(0); part.begin != std::string_view::npos;
         part = scanner.Next(part.end))
        AppendMasked(out, text, done, part);
    out.append(text.substr(done));
    return out;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

long NumericReferenceCode(std::string_view digits, bool hex) {
    if (digits.empty()) return -1;
    constexpr long kPastLast = 0x110000;
    long value = 0;
    for (char c : digits) {
        const int digit = hex ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) return -1;
        // Held at the first value past the last code point, so that any number of digits reads.
        value = std::min(value * (hex ? 16 : 10) + digit, kPastLast);
    }
    if (value == 0 || value >= kPastLast || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    return value;
}

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// The length of the whole UTF-8 character at the start of bytes, 0 when none is there.
size_t Utf8CharLength(std::string_view bytes) {
    const unsigned char lead = static_cast<unsigned char>(bytes[0]);
    size_t n = lead < 0x80                    ? 1
               : lead >= 0xC2 && lead <= 0xDF ? 2
               : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                              : 0;
    if (n == 0 || bytes.size() < n) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return 0;
    const unsigned char second = n > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
    // Overlong forms, surrogates and values above U+10FFFF.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return n;
}

}  // namespace

std::string PercentDecodeToShow(std::string_view text) {
    if (text.find('%') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::string run;  // the bytes of a run of "%XX"
    for (size_t i = 0; i < text.size();) {
        run.clear();
        size_t end = i;
        while (end + 2 < text.size() && text[end] == '%' && HexDigitValue(text[end + 1]) >= 0 &&
               HexDigitValue(text[end + 2]) >= 0) {
            run += static_cast<char>(HexDigitValue(text[end + 1]) * 16 + HexDigitValue(text[end + 2]));
            end += 3;
        }
        if (run.empty()) {
            out += text[i++];
            continue;
        }
        for (size_t k = 0; k < run.size();) {
            size_t n = Utf8CharLength(std::string_view(run).substr(k));
            const unsigned char c = static_cast<unsigned char>(run[k]);
            // Controls (C0, DEL, C1) would show as boxes: they stay encoded too.
            const bool control = c < 0x20 || c == 0x7F ||
                                 (c == 0xC2 && n == 2 && static_cast<unsigned char>(run[k + 1]) < 0xA0);
            if (n == 0 || control) {
                out.append(text.substr(i + 3 * k, 3));
                ++k;
            } else {
                out.append(run, k, n);
                k += n;
            }
        }
        i = end;
    }
    return out;
}

std::string FormatPercentS(std::string_view format, std::initializer_list<std::string_view> inserts) {
    std::string out;
    auto next = inserts.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 's') {
                if (next != inserts.end()) out.append(*next++);
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

}  // namespace pernoly
