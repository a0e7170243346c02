// The rules of CHtmlLexer (see HtmlLexer.h); rule numbers in the comments order the ties.
#include <climits>
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "backend/HtmlLexer.h"

namespace pernoly {

namespace {

constexpr size_t kNone = SIZE_MAX;
constexpr size_t kFirstBuffer = 2048;
// A run of one class of bytes (text, white space, a value) is handed on in pieces of at most
// this much: the pieces of a run mean what the whole does, and the scan buffer never has to
// hold a page that is one endless run.
constexpr size_t kMaxRun = 65536;
constexpr size_t kScanPad = 16;
enum SearchKind { kSearchGreater, kSearchDoubleQuote, kSearchSingleQuote, kSearchDashes };

enum : uint16_t {
    kLetter = 1,
    kDigit = 2,
    kNamePunct = 4,       // . and -
    kSpace = 8,           // blank, TAB, CR, LF
    kOther = 16,          // may follow < inside a text run
    kPlain = 32,          // a text-run byte by itself: not W, & or <
    kDoubleQuoted = 64,   // rule 28: not LF, CR, " or &
    kSingleQuoted = 128,  // rule 33: not TAB, LF, CR, & or '
    kValue = 256,         // rule 36: not W, ", ' or >
    kNotLess = 512,
    kNotGreater = 1024,
    kName = kLetter | kDigit | kNamePunct,
};

struct ClassTable {
    uint16_t flags[256];
    constexpr ClassTable() : flags() {
        for (int c = 'A'; c <= 'Z'; ++c) flags[c] |= kLetter;
        for (int c = 'a'; c <= 'z'; ++c) flags[c] |= kLetter;
        for (int c = '0'; c <= '9'; ++c) flags[c] |= kDigit;
        flags[static_cast<int>('.')] |= kNamePunct;
        flags[static_cast<int>('-')] |= kNamePunct;
        for (int c : {' ', '\t', '\r', '\n'}) flags[c] |= kSpace;
        for (int c = 0; c <= 31; ++c) {
            if (c != 9 && c != 10 && c != 13) flags[c] |= kOther;
        }
        for (int c : {'@', '[', '\\', ']', '^', '_', '{', '|', '}', '~', '`'}) flags[c] |= kOther;
        for (int c = 127; c <= 255; ++c) flags[c] |= kOther;
        for (int c = 0; c <= 255; ++c) {
            const bool space = (flags[c] & kSpace) != 0;
            if (!space && c != '&' && c != '<') flags[c] |= kPlain;
            if (c != '\n' && c != '\r' && c != '"' && c != '&') flags[c] |= kDoubleQuoted;
            if (c != '\t' && c != '\n' && c != '\r' && c != '&' && c != '\'') flags[c] |= kSingleQuoted;
            if (!space && c != '"' && c != '\'' && c != '>') flags[c] |= kValue;
            if (c != '<') flags[c] |= kNotLess;
            if (c != '>') flags[c] |= kNotGreater;
        }
    }
};
constexpr ClassTable kClasses;

inline bool Has(int c, uint16_t flag) { return c >= 0 && (kClasses.flags[c] & flag) != 0; }
inline bool IsLetter(int c) { return Has(c, kLetter); }
inline bool IsDigit(int c) { return Has(c, kDigit); }
inline bool IsNameChar(int c) { return Has(c, kName); }
inline bool IsSpace(int c) { return Has(c, kSpace); }
inline int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

int CHtmlLexer::MoreAt(size_t k) {
    while (m_pos + k >= m_end) {
        if (m_atEnd) return -1;
        if (m_end == m_size) {
            // No room behind the data: move the current token to the front, and grow the
            // buffer when the token alone fills it.
            if (m_pos > 0) {
                std::memmove(m_buffer.get(), m_buffer.get() + m_pos, m_end - m_pos);
                m_base += m_pos;
                m_end -= m_pos;
                m_pos = 0;
            }
            if (m_end == m_size) {
                const size_t size = m_size == 0 ? kFirstBuffer : m_size * 2;
                if (size < m_size || size > static_cast<size_t>(INT_MAX)) LexerError("input buffer overflow");
                // Two terminating bytes, and room for the text scan to load 16 bytes at the
                // last one held.
                std::unique_ptr<char[]> bigger(new char[size + 2 + kScanPad]());
                if (m_end > 0) std::memcpy(bigger.get(), m_buffer.get(), m_end);
                m_buffer = std::move(bigger);
                m_size = size;
            }
        }
        // Reads are at most 8192 bytes while the buffer is small; once a long token has grown
        // it, reads grow with it, so that a long token costs time linear in its length.
        const size_t cap = m_size > 16384 ? m_size / 2 : 8192;
        const size_t room = std::min(m_size - m_end, cap);
        const int count = LexerInput(m_buffer.get() + m_end, static_cast<int>(room));
        if (count < 0) LexerError("input in scanner failed");
        if (count == 0) {
            m_atEnd = true;
            return -1;
        }
        m_end += static_cast<size_t>(count);
    }
    return static_cast<unsigned char>(m_buffer[m_pos + k]);
}

int CHtmlLexer::yylex() {
    for (;;) {
        // Content text and white space make most tokens of a page: taken here directly.
        if (m_condition == kHtmlInitial && m_pos < m_end) {
            const int c = static_cast<unsigned char>(m_buffer[m_pos]);
            const uint16_t flags = kClasses.flags[c];
            if (flags & kSpace) {  // 22
                // Mostly a single blank between words.
                const bool single = m_pos + 1 < m_end &&
                                    (kClasses.flags[static_cast<unsigned char>(m_buffer[m_pos + 1])] & kSpace) == 0;
                const size_t n = single ? 1 : SpaceRun(0);
                OnLayout(Token(), static_cast<int>(n));
                Consume(n);
                continue;
            }
            if ((flags & kPlain) && c != '#') {  // 21
                const size_t n = QuickTextRun();
                OnData(Token(), static_cast<int>(n));
                Consume(n);
                continue;
            }
        }
        if (!Step()) return 0;
    }
}

bool CHtmlLexer::Step() {
    const int c = At(0);
    if (c < 0) return false;
    switch (m_condition) {
        case kHtmlInitial: return StepInitial(c);
        case kHtmlTag: return StepTag(c);
        case kHtmlValue: return StepValue(c);
        case kHtmlDecl: return StepDecl(c);
        case kHtmlComment: return StepComment(c);
        case kHtmlDqValue: return StepQuoted(c, false);
        case kHtmlSqValue: return StepQuoted(c, true);
        case kHtmlPlaintext: return StepRaw(c, "PLAINTEXT", 9);
        case kHtmlScript: return StepRaw(c, "SCRIPT", 6);
        case kHtmlTitle: return StepTitle(c);
        case kHtmlPi: {
            if (c == '>') {  // 18
                Consume(1);
                m_condition = kHtmlInitial;
                return true;
            }
            size_t n = 1;  // 17
            while (n < 50 && Has(At(n), kNotGreater)) ++n;
            Consume(n);
            return true;
        }
        case kHtmlSkip: {  // 51
            size_t n = 1;
            while (n < 64 && At(n) >= 0) ++n;
            Consume(n);
            return true;
        }
        default:  // 53: a condition without rules of its own
            LexerOutput(Token(), 1);
            Consume(1);
            return true;
    }
}

size_t CHtmlLexer::RunOf(size_t k, unsigned mask) {
    size_t n = 0;
    for (;;) {
        if (n >= kMaxRun) return n;
        // Bytes already held are scanned directly; At refills at the end of them.
        // Locals, so that the byte loads (which may alias anything) do not reload them.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_buffer.get());
        const uint16_t* flags = kClasses.flags;
        const size_t end = std::min(m_end, m_pos + k + kMaxRun);
        size_t i = m_pos + k + n;
        while (i < end && (flags[bytes[i]] & mask)) ++i;
        n = i - m_pos - k;
        if (i < end) return n;  // ended at a byte of another class
        if (n >= kMaxRun || !Has(At(k + n), static_cast<uint16_t>(mask))) return n;
        ++n;
    }
}

size_t CHtmlLexer::NameLength(size_t k) { return IsLetter(At(k)) ? 1 + RunOf(k + 1, kName) : 0; }

size_t CHtmlLexer::SpaceRun(size_t k) { return RunOf(k, kSpace); }

// Rule 21: pieces of a character other than W, & and <; an & before a character that is
// not a letter, #, &, < or W; a < before an other character.
size_t CHtmlLexer::TextRun(size_t k) {
    const size_t start = k;
    for (;;) {
        k += RunOf(k, kPlain);
        if (k - start >= kMaxRun) break;
        const int c = At(k);
        if (c < 0 || IsSpace(c)) break;
        if (c == '&') {
            const int d = At(k + 1);
            if (d < 0 || IsLetter(d) || IsSpace(d) || d == '#' || d == '&' || d == '<') break;
            k += 2;
        } else {  // <
            if (!Has(At(k + 1), kOther)) break;
            k += 2;
        }
    }
    return k - start;
}

// TextRun(0) for the common case of a run that ends, inside the held bytes, at white
// space or at a < or & that begins markup or a reference.
size_t CHtmlLexer::QuickTextRun() {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_buffer.get());
    const uint16_t* flags = kClasses.flags;
    const size_t end = m_end;
    size_t i = m_pos + 1;
#if defined(__SSE2__)
    // Sixteen bytes at a time: words end at unpredictable places, and a byte loop pays a
    // mispredicted branch for each.
    for (;;) {
        if (i >= end) break;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                         _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))),
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')), _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) {
            i += static_cast<size_t>(__builtin_ctz(mask));
            break;
        }
        i += 16;
    }
    if (i > end) i = end;
#else
    while (i < end && (flags[bytes[i]] & kPlain)) ++i;
#endif
    size_t n = 0;
    if (i + 1 < end) {
        const int stop = bytes[i];
        const int next = bytes[i + 1];
        const bool ends = (flags[stop] & kSpace) != 0 ||
                          (stop == '<' && (flags[next] & kOther) == 0) ||
                          (stop == '&' && ((flags[next] & (kLetter | kSpace)) != 0 || next == '#' ||
                                           next == '&' || next == '<'));
        if (ends) n = i - m_pos;
    }
    return n != 0 ? n : TextRun(0);
}

// Rules 2 to 5 at an &: the token's length and rule, or 0.
size_t CHtmlLexer::ReferenceLength(int& rule) {
    const int d = At(1);
    size_t k;
    if (d == '#') {
        const int e = At(2);
        if (IsDigit(e)) {
            bool digitsOnly = true;
            for (k = 3;; ++k) {
                const int x = At(k);
                if (!IsNameChar(x)) break;
                if (!IsDigit(x)) digitsOnly = false;
            }
            rule = digitsOnly ? 2 : 3;
        } else if (IsLetter(e)) {
            k = 3 + RunOf(3, kName);
            rule = 4;
        } else {
            return 0;
        }
    } else if (IsLetter(d)) {
        k = 2 + RunOf(2, kName);
        rule = 5;
    } else {
        return 0;
    }
    const int term = At(k);
    if (term == ';' || term == '\n') ++k;
    return k;
}

// A reference reports its replacement, or the token as written when there is none, as
// content or as part of a quoted value.
void CHtmlLexer::Reference(size_t length, int rule, bool inValue) {
    const char* text = Token();
    const char last = text[length - 1];
    const int terminator = (last == ';' || last == '\n') ? 1 : 0;
    const int lead = rule == 5 ? 1 : 2;
    const int body = static_cast<int>(length) - lead - terminator;
    CEntityText found{{}, 0};
    if (rule == 2) {
        found = LookupEntityCode(text + 2, body);
    } else if (rule == 4 && body >= 2 && (text[2] == 'x' || text[2] == 'X')) {
        found = LookupEntityHexCode(text + 3, body - 1);
    } else if (rule == 5) {
        found = LookupEntityName(text + 1, body);
    }
    const char* out = found.length ? found.text : text;
    const int outLength = found.length ? found.length : static_cast<int>(length);
    if (inValue) {
        AppendValue(out, outLength);
    } else {
        OnData(out, outLength);
    }
    Consume(length);
}

void CHtmlLexer::CloseTag() {
    OnTagClosed();
    m_condition = GetRawMode();
}

bool CHtmlLexer::StepInitial(int c) {
    if ((kClasses.flags[c] & kPlain) && c != '#') {  // 21, the common case first
        const size_t n = TextRun(0);
        OnData(Token(), static_cast<int>(n));
        Consume(n);
        return true;
    }
    if (c == '&') {
        int rule = 0;
        if (const size_t n = ReferenceLength(rule)) {  // 2-5
            Reference(n, rule, false);
            return true;
        }
    } else if (c == '<') {
        const int d = At(1);
        if (d == '/') {
            const int e = At(2);
            if (e == '>') {  // 12
                OnError(Token(), 3);
                Consume(3);
                return true;
            }
            if (IsLetter(e)) {  // 6
                const size_t name = NameLength(2);
                const size_t k = 2 + name + SpaceRun(2 + name);
                if (At(k) == '>') {
                    char* t = Token();
                    ToUpper(t + 2, static_cast<int>(name));
                    OnEndTag(t + 2, static_cast<int>(name));
                    Consume(k + 1);
                    return true;
                }
            }
        } else if (d == '!') {
            const int e = At(2);
            if (e == '-' && At(3) == '-') {  // 15
                Consume(4);
                m_condition = kHtmlComment;
                return true;
            }
            if (IsLetter(e)) {  // 13
                const size_t k = 2 + NameLength(2);
                Consume(k + SpaceRun(k));
                m_condition = kHtmlDecl;
                return true;
            }
            if (e == '>') {  // 14
                Consume(3);
                return true;
            }
        } else if (d == '?') {  // 16
            Consume(2);
            m_condition = kHtmlPi;
            return true;
        } else if (IsLetter(d)) {  // 19
            const int name = static_cast<int>(NameLength(1));
            char* t = Token();
            ToUpper(t + 1, name);
            SetRawMode(t + 1, name);
            OnTag(t + 1, name);
            Consume(1 + static_cast<size_t>(name));
            m_condition = kHtmlTag;
            return true;
        } else if (d == '>') {  // 20
            Consume(2);
            return true;
        }
    } else if (IsSpace(c)) {  // 22
        const size_t n = SpaceRun(0);
        OnLayout(Token(), static_cast<int>(n));
        Consume(n);
        return true;
    }
    const size_t run = TextRun(0);
    if (run == 7 && c == '#' && std::memcmp(Token(), "#define", 7) == 0) {  // 1 ties with 21
        Consume(7);
        return true;
    }
    const size_t n = run > 0 ? run : 1;  // 21, else 52
    OnData(Token(), static_cast<int>(n));
    Consume(n);
    return true;
}

bool CHtmlLexer::StepTag(int c) {
    if (IsLetter(c)) {
        const size_t name = NameLength(0);
        const size_t k = name + SpaceRun(name);
        char* t = Token();
        ToUpper(t, static_cast<int>(name));
        if (At(k) == '=') {  // 23
            t = Token();
            OnAttrName(t, static_cast<int>(name));
            Consume(k + 1);
            m_condition = kHtmlValue;
            if (m_pos < m_end) return StepValue(static_cast<unsigned char>(m_buffer[m_pos]));
        } else {  // 24
            OnAttrFlag(t, static_cast<int>(name));
            Consume(name);
        }
        return true;
    }
    if (IsSpace(c)) {  // 25
        Consume(SpaceRun(0));
        return true;
    }
    if (c == '/') {  // 39
        Consume(1);
        return true;
    }
    if (c == '>' || c == '<') {  // 38, 40
        Consume(1);
        CloseTag();
        return true;
    }
    OnError(Token(), 1);  // 41
    Consume(1);
    return true;
}

bool CHtmlLexer::StepValue(int c) {
    if (IsSpace(c)) {  // 25
        Consume(SpaceRun(0));
        return true;
    }
    if (c == '"' || c == '\'') {  // 27, 32
        ClearValue();
        Consume(1);
        const int quoted = c == '"' ? kHtmlDqValue : kHtmlSqValue;
        m_condition = quoted;
        // The value's text follows at once: scanned without another dispatch.
        if (m_pos < m_end) return StepQuoted(static_cast<unsigned char>(m_buffer[m_pos]), quoted == kHtmlSqValue);
        return true;
    }
    if (c == '>') {  // 37
        Consume(1);
        CloseTag();
        return true;
    }
    const size_t names = RunOf(0, kName);
    const size_t n = names + RunOf(names, kValue);
    if (n == names) {  // 26 ties with 36
        OnAttrValueName(Token(), static_cast<int>(n));
    } else {
        OnAttrValue(Token(), static_cast<int>(n));
    }
    Consume(n);
    m_condition = kHtmlTag;
    return true;
}

bool CHtmlLexer::StepQuoted(int c, bool single) {
    if (c == '&') {
        int rule = 0;
        if (const size_t n = ReferenceLength(rule)) {  // 2-5
            Reference(n, rule, true);
            return true;
        }
        AppendValue(Token(), 1);  // 35
        Consume(1);
        return true;
    }
    if (c == '\r' || c == '\n') {  // 29
        Consume(1 + SpaceRun(1));
        return true;
    }
    const char quote = single ? '\'' : '"';
    if (c == quote) {  // 31, 34
        Consume(1);
        EndValue();
        m_condition = kHtmlTag;
        return true;
    }
    size_t n;
    if (single) {
        if (c == '\t') {  // 35
            AppendValue(Token(), 1);
            Consume(1);
            return true;
        }
        n = RunOf(0, kSingleQuoted);  // 33
    } else {
        n = RunOf(0, kDoubleQuoted);  // 28
    }
    AppendValue(Token(), static_cast<int>(n));
    Consume(n);
    // The closing quote usually follows the run: rule 31 or 34 without another dispatch.
    if (m_condition == (single ? kHtmlSqValue : kHtmlDqValue) && m_pos < m_end && m_buffer[m_pos] == quote) {
        Consume(1);
        EndValue();
        m_condition = kHtmlTag;
    }
    return true;
}

bool CHtmlLexer::StepComment(int c) {
    if (c == '-' && At(1) == '-' && At(2) == '>') {  // 43
        Consume(3);
        m_condition = kHtmlInitial;
        return true;
    }
    size_t k = 0;  // 42: up to 50 units, a unit being a byte other than - or - before one
    for (int units = 0; units < 50; ++units) {
        const int x = At(k);
        if (x < 0) break;
        if (x != '-') {
            k += 1;
        } else {
            const int y = At(k + 1);
            if (y < 0 || y == '-') break;
            k += 2;
        }
    }
    if (k == 0) {  // 50
        OnError(Token(), 1);
        k = 1;
    }
    Consume(k);
    return true;
}

size_t CHtmlLexer::FindAhead(size_t from, int what) {
    Search& search = m_searches[what];
    if (search.valid && from >= search.from && (search.found == kNone || search.found >= from)) return search.found;
    const size_t here = m_base + m_pos;
    size_t found = kNone;
    for (size_t k = from - here;; ++k) {
        const int x = At(k);
        if (x < 0) break;
        const bool hit = what == kSearchGreater       ? x == '>'
                         : what == kSearchDoubleQuote ? x == '"'
                         : what == kSearchSingleQuote ? x == '\''
                                                      : (x == '-' && At(k + 1) == '-');
        if (hit) {
            found = here + k;
            break;
        }
    }
    search = {from, found, true};
    return found;
}

// Declarations: rules 44 to 50 (and 53) compete; the searches for the next >, quote and --
// are remembered, so no byte is searched twice.
bool CHtmlLexer::StepDecl(int c) {
    const size_t here = m_base + m_pos;
    size_t best = 0;
    int rule = 0;
    auto offer = [&](size_t length, int candidate) {
        if (length > best) {
            best = length;
            rule = candidate;
        }
    };
    if (c == '-' && At(1) == '-') {  // 44
        const size_t close = FindAhead(here + 2, kSearchDashes);
        if (close != kNone) offer(close - here + 2 + SpaceRun(close - here + 2), 44);
    }
    if (c == '%' && IsLetter(At(1))) {  // 45
        size_t k = 1 + NameLength(1);
        if (At(k) == ';') ++k;
        offer(k + SpaceRun(k), 45);
    }
    if (IsDigit(c)) {  // 46
        const size_t k = RunOf(0, kDigit);
        offer(k + SpaceRun(k), 46);
    }
    if (IsLetter(c)) {  // 47
        const size_t k = NameLength(0);
        offer(k + SpaceRun(k), 47);
    }
    if (c == '"' || c == '\'') {  // 48
        const size_t close = FindAhead(here + 1, c == '"' ? kSearchDoubleQuote : kSearchSingleQuote);
        if (close != kNone) offer(close - here + 1 + SpaceRun(close - here + 1), 48);
    }
    const size_t greater = FindAhead(here, kSearchGreater);  // 49
    if (greater != kNone) offer(greater - here + 1, 49);
    offer(1, c == '\n' ? 53 : 50);
    if (rule == 49) m_condition = kHtmlInitial;
    if (rule == 50) OnError(Token(), 1);
    if (rule == 53) LexerOutput(Token(), 1);
    Consume(best);
    return true;
}

// Whole-token end tag </NAME W* > in any letter case, or 0.
size_t CHtmlLexer::EndTagLength(size_t nameStart, const char* name, size_t length, bool anyCase) {
    if (At(1) != '/') return 0;
    for (size_t i = 0; i < length; ++i) {
        const int x = At(nameStart + i);
        if ((anyCase ? Upper(x) : x) != name[i]) return 0;
    }
    const size_t k = nameStart + length + SpaceRun(nameStart + length);
    return At(k) == '>' ? k + 1 : 0;
}

bool CHtmlLexer::StepTitle(int c) {
    if (c == '<') {
        if (const size_t n = EndTagLength(2, "TITLE", 5, true)) {
            OnEndTag("TITLE", 5);
            Consume(n);
            m_condition = kHtmlInitial;
            return true;
        }
    } else if (c == '&') {
        int rule = 0;
        if (const size_t n = ReferenceLength(rule)) {
            Reference(n, rule, false);
            return true;
        }
    } else if (kClasses.flags[c] & kSpace) {
        const size_t n = SpaceRun(0);
        OnLayout(Token(), static_cast<int>(n));
        Consume(n);
        return true;
    } else {
        const size_t n = std::max<size_t>(1, RunOf(0, kPlain));
        OnData(Token(), static_cast<int>(n));
        Consume(n);
        return true;
    }
    OnData(Token(), 1);
    Consume(1);
    return true;
}

// PLAINTEXT (rules 7, 8) and SCRIPT (rules 9 to 11).
bool CHtmlLexer::StepRaw(int c, const char* endName, size_t endLength) {
    const bool script = endLength == 6;
    if (c == '<') {
        if (const size_t n = EndTagLength(2, endName, endLength, true)) {
            if (script) OnScriptEnd();
            OnEndTag(endName, static_cast<int>(endLength));
            Consume(n);
            m_condition = kHtmlInitial;
            return true;
        }
        if (script) {
            OnScript(Token(), 1);
        } else {
            OnData(Token(), 1);
        }
        Consume(1);
        return true;
    }
    size_t n = script ? 1 : RunOf(0, kNotLess);
    while (script && n < 64 && Has(At(n), kNotLess)) ++n;
    if (script) {
        OnScript(Token(), static_cast<int>(n));
    } else {
        OnData(Token(), static_cast<int>(n));
    }
    Consume(n);
    return true;
}

}  // namespace pernoly
