/*
 * Splits script text into tokens and reports the string literals that pass the link patterns.
 * ParseStream gathers the page and gives it to ParseText, which runs a CJSLex over it and sends
 * literals standing on their own to CheckLink. The lexer works on single bytes: its scanners read
 * ahead with Read and return what they do not use with PushBack. A literal's text and a number's
 * value are left in members, so they must be fetched before the next token of that kind is
 * scanned.
 */
#include "backend/JSParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "backend/Matcher.h"
#include "backend/PageStream.h"
#include "backend/RefReporter.h"

namespace pernoly {

CJSLex::CJSLex() = default;

// A negative length means the text ends at its zero byte, and a null text counts as empty. Without
// copy the lexer only points at the caller's bytes, which must outlive it.
CJSLex::CJSLex(const char* text, long length, bool copy) {
    const size_t size = text == nullptr ? 0 : length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (copy) {
        m_copy.assign(text ? text : "", size);
        m_text = m_copy.data();
    } else {
        m_text = text;
    }
    m_length = size;
}

// Bytes pushed back come first, the last one pushed before the others. At the end the position
// does not move, so further calls keep returning 0.
int CJSLex::Read() {
    if (m_pushedCount > 0) return m_pushed[--m_pushedCount];
    if (m_pos >= m_length) return 0;
    const unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
    if (c == 0) return 0;  // a zero byte ends the text
    ++m_pos;
    return c;
}

// The end marker 0 is not stored, since the next Read meets the end again by itself. HexDigits
// goes deepest, returning up to four bytes in a row.
void CJSLex::PushBack(int c) {
    if (c != 0 && m_pushedCount < static_cast<int>(sizeof(m_pushed))) m_pushed[m_pushedCount++] = static_cast<unsigned char>(c);
}

int CJSLex::Peek() {
    const int c = Read();
    PushBack(c);
    return c;
}

std::string CJSLex::Context() const {
    if (m_text == nullptr) return "<Undefined buffer>";
    // Takes up to three bytes on each side of the position: at position 10 these are bytes 7 to
    // 12. Bytes pushed back count as already read.
    const size_t from = m_pos >= 3 ? m_pos - 3 : 0;
    const size_t to = std::min(m_length, m_pos + 3);
    return std::string(m_text + from, to - from);
}

int CJSLex::NextToken(bool keepWhiteSpace) {
    for (;;) {
        // Only white space is dropped here. Comments and errors are returned as tokens, and the
        // caller decides what to do with them.
        const int token = ScanToken();
        if (token != kJSWhiteSpace || keepWhiteSpace) return token;
    }
}

namespace {
bool IsIdentifierStart(int c) { return c == '$' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsJSSpace(int c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

int CJSLex::ScanLineComment() {
    for (;;) {
        const int c = Read();
        if (c == 0 || c == '\n') return kJSLineComment;
        // A line may end in CR LF, LF or a lone CR. The line end is consumed with the comment, and
        // the byte after a lone CR goes back.
        if (c == '\r') {
            const int next = Read();
            if (next != '\n') PushBack(next);
            return kJSLineComment;
        }
    }
}

int CJSLex::ScanNumber(int first) {
    std::string text(1, static_cast<char>(first));
    bool point = first == '.', exponent = false;
    for (;;) {
        const int c = Read();
        if (IsDigit(c)) {
            text += static_cast<char>(c);
        } else if (c == '.' && !point && !exponent) {
            point = true;
            text += '.';
        } else if ((c == 'e' || c == 'E') && !exponent) {
            exponent = true;
            text += 'e';
            // A sign belongs to the number only directly after the exponent letter; elsewhere it
            // is an operator.
            const int sign = Read();
            if (sign == '+' || sign == '-') {
                text += static_cast<char>(sign);
            } else {
                PushBack(sign);
            }
        } else {
            PushBack(c);
            break;
        }
    }
    m_number = std::strtod(text.c_str(), nullptr);
    return kJSNumber;
}

// An escape's value as UTF-8, so that a literal stays valid text.
void CJSLex::AppendCode(unsigned value) {
    // 0xE9 becomes the bytes C3 A9, and 0x20AC becomes E2 82 AC. Three bytes are enough, because
    // the escapes yield at most four hexadecimal digits.
    if (value < 0x80) {
        m_string += static_cast<char>(value);
    } else if (value < 0x800) {
        m_string += static_cast<char>(0xC0 | (value >> 6));
        m_string += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        m_string += static_cast<char>(0xE0 | (value >> 12));
        m_string += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        m_string += static_cast<char>(0x80 | (value & 0x3F));
    }
}

// Reads count hexadecimal digits; when one is not, every byte read goes back to be read
// again and the answer is false.
int CJSLex::HexDigits(int count, unsigned& value) {
    // Sized for the longest escape, so count must not exceed 4.
    int read[4];
    value = 0;
    for (int i = 0; i < count; ++i) {
        read[i] = Read();
        const int digit = HexValue(read[i]);
        if (digit < 0) {
            // The last byte read goes back first, so that they are read again in their old order.
            // A closing quote among them still ends the literal.
            for (int j = i; j >= 0; --j) PushBack(read[j]);
            return false;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// The opening quote is already read, and the closing one is not stored. Text that ends inside the
// literal still yields a string, but a bare line break yields an error, so ParseText does not take
// the partial text for a link.
int CJSLex::ScanString(int quote) {
    m_string.clear();
    for (;;) {
        int c = Read();
        if (c == 0 || c == quote) return kJSString;
        if (c == '\n' || c == '\r') {
            if (c == '\r' && Peek() == '\n') Read();
            return kJSError;
        }
        if (c != '\\') {
            m_string += static_cast<char>(c);
            continue;
        }
        c = Read();
        unsigned value = 0;
        switch (c) {
            case 0: return kJSString;
            case 'b': m_string += '\b'; break;
            case 'f': m_string += '\f'; break;
            case 'n': m_string += '\n'; break;
            case 'r': m_string += '\r'; break;
            case 't': m_string += '\t'; break;
            case '\n':
            case '\r':
                m_string += '\\';
                if (c == '\r' && Peek() == '\n') Read();
                return kJSError;
            case 'x':
                if (HexDigits(2, value)) {
                    AppendCode(value);
                } else {
                    // A malformed escape keeps its letter, and the bytes returned by HexDigits
                    // follow as ordinary text: \x4G gives x4G.
                    m_string += 'x';
                }
                break;
            case 'u':
            case 'U':
                if (HexDigits(4, value)) {
                    AppendCode(value);
                } else {
                    m_string += static_cast<char>(c);
                }
                break;
            default:
                if (c >= '0' && c <= '7') {
                    value = static_cast<unsigned>(c - '0');
                    // Three octal digits are allowed only after a first digit of 0 to 3, which
                    // keeps the value at 255 or less. \101 gives 65, the letter A; \477 gives 39
                    // followed by a plain 7.
                    const int maxDigits = c <= '3' ? 3 : 2;
                    for (int i = 1; i < maxDigits; ++i) {
                        const int d = Read();
                        if (d < '0' || d > '7') {
                            PushBack(d);
                            break;
                        }
                        value = value * 8 + static_cast<unsigned>(d - '0');
                    }
                    AppendCode(value);
                } else {
                    // Other escaped characters stand for themselves, so \/ gives a slash, and a
                    // link written with escaped slashes is matched in its plain form.
                    m_string += static_cast<char>(c);
                }
                break;
        }
    }
}

// Takes the longest operator that fits, so >>>= is one token and not four. Each branch returns the
// bytes it read beyond its token.
int CJSLex::ScanToken() {
    int c = Read();
    // Operators made of c followed by optional continuations.
    auto choose = [this](int next, int withNext, int alone) {
        const int d = Read();
        if (d == next) return withNext;
        PushBack(d);
        return alone;
    };
    switch (c) {
        case 0: return kJSEnd;
        case '\t': case '\n': case '\f': case '\r': case ' ':
            do {
                c = Read();
            } while (IsJSSpace(c));
            PushBack(c);
            return kJSWhiteSpace;
        case '"': case '\'': return ScanString(c);
        case '/': {
            const int d = Read();
            if (d == '*') {
                int prev = 0;
                for (;;) {
                    const int e = Read();
                    if (e == 0) return kJSError;
                    if (prev == '*' && e == '/') return kJSBlockComment;
                    prev = e;
                }
            }
            if (d == '/') return ScanLineComment();
            if (d == '=') return 49;
            PushBack(d);
            return 38;
        }
        case '<': {
            const int d = Read();
            if (d == '=') return 28;
            if (d == '<') return choose('=', 54, 43);
            // The HTML comment opening <!-- hides the rest of its line, as a script embedded in a
            // page may begin with it. If the match fails, the bytes go back in reverse order and
            // the < stands alone.
            if (d == '!') {
                const int e = Read();
                if (e == '-') {
                    const int f = Read();
                    if (f == '-') return ScanLineComment();
                    PushBack(f);
                }
                PushBack(e);
            }
            PushBack(d);
            return 21;
        }
        case '>': {
            const int d = Read();
            if (d == '=') return 29;
            if (d != '>') {
                PushBack(d);
                return 20;
            }
            const int e = Read();
            if (e == '=') return 55;
            if (e == '>') return choose('=', 56, 45);
            PushBack(e);
            return 44;
        }
        case '=': return choose('=', 27, 19);
        case '!': return choose('=', 30, 22);
        case '&': {
            const int d = Read();
            if (d == '&') return 31;
            if (d == '=') return 50;
            PushBack(d);
            return 39;
        }
        case '|': {
            const int d = Read();
            if (d == '|') return 32;
            if (d == '=') return 51;
            PushBack(d);
            return 40;
        }
        case '+': {
            const int d = Read();
            if (d == '+') return 33;
            if (d == '=') return 46;
            PushBack(d);
            return kJSPlus;
        }
        case '-': {
            const int d = Read();
            if (d == '-') return 34;
            if (d == '=') return 47;
            PushBack(d);
            return 36;
        }
        case '^': return choose('=', 52, 41);
        case '%': return choose('=', 53, 42);
        case '*': return choose('=', 48, 37);
        case '(': return 11;
        case ')': return 12;
        case '{': return 13;
        case '}': return 14;
        case '[': return 15;
        case ']': return 16;
        case ';': return 17;
        case ',': return 18;
        case '?': return 24;
        case ':': return 25;
        case '.':
            // A point followed by a digit begins a number such as .5; otherwise it is the member
            // operator.
            if (IsDigit(Peek())) return ScanNumber('.');
            return 26;
        default:
            if (IsIdentifierStart(c)) {
                do {
                    c = Read();
                } while (IsIdentifierStart(c) || IsDigit(c));
                PushBack(c);
                return kJSIdentifier;
            }
            if (IsDigit(c)) return ScanNumber(c);
            // The byte is consumed, so scanning goes on behind it and cannot stall on a character
            // it does not know.
            return kJSError;
    }
}

// ---- link candidates ----

CJSParser::CJSParser(CRefReporter* checker, const Matcher* include, const Matcher* exclude)
    : m_checker(checker), m_include(include), m_exclude(exclude) {}

// Without a compiled include pattern no literal could be accepted, so the text is not scanned at
// all. A negative length is passed on and means zero-terminated text.
void CJSParser::ParseText(const char* text, long length) {
    if (m_include == nullptr || !m_include->IsCompiled() || text == nullptr || length == 0) return;
    CJSLex lex(text, length, false);
    int previous = -1;
    std::string pending;
    for (;;) {
        const int token = lex.NextToken(false);
        // Skipped before previous is updated, so a comment between a literal and a plus sign does
        // not hide that they are joined.
        if (token == kJSLineComment || token == kJSBlockComment) continue;
        if (token == kJSString) {
            // A literal waits here until the next token shows whether it stands alone. In
            // open("a.htm") the bracket releases it to CheckLink; in "dir/" + name the plus
            // discards it, and in name + ".htm" it is not taken up, as both are only parts of a
            // link.
            if (previous != kJSPlus) pending = lex.GetStringText();
        } else if (token == kJSPlus) {
            pending.clear();
        } else {
            if (!pending.empty()) CheckLink(pending);
            pending.clear();
            // Tested after the check, so that a literal at the very end of the text is still
            // reported.
            if (token == kJSEnd) return;
        }
        previous = token;
    }
}

size_t CJSParser::ParseStream(CPageStream& stream) {
    constexpr size_t kBlock = 16383;
    std::string text;
    size_t total = 0;
    for (;;) {
        // The room shrinks near kMaxParsedPageBytes, so no more than that is read, and the rest of
        // a longer page is not searched.
        const size_t room = std::min(kBlock, kMaxParsedPageBytes - total);
        if (room == 0) break;
        text.resize(total + room);
        const size_t n = stream.Read(text.data() + total, room);
        total += n;
        // A block that is not full is taken as the end, so the stream must fill each request until
        // its data runs out.
        if (n < kBlock) break;
    }
    // Removes the unfilled part of the last block, which would otherwise reach the lexer as zero
    // bytes.
    text.resize(total);
    ParseText(text.data(), static_cast<long>(text.size()));
    return total;
}

void CJSParser::CheckLink(const std::string& text) {
    // A literal holding a zero byte is never a link: matched and reported text must agree.
    if (text.find('\0') != std::string::npos) return;
    if (m_include == nullptr || !m_include->Match(text)) return;
    // The exclude pattern is optional and overrides a match of the include pattern.
    if (m_exclude && m_exclude->Match(text)) return;
    // Kind 8 is kLinkNoTag, one of the kinds whose targets are read for links; the sizes of -1 go
    // with flags that announce no width or height.
    m_checker->AddLink(text, "(JavaScript)", 8, 0, -1, -1);
}

}  // namespace pernoly
