/*
 * Turns a page's bytes, in whatever encoding they came, into UTF-8 while they are being read. The
 * first Read with a non-zero count takes one block from the inner file, settles the encoding from
 * it once, and then has that block read again as ordinary input. From there bytes pass through the
 * replay source, for three Japanese codes also through a CTranslatingFile, into m_carry, where
 * unfinished sequences wait, and from there converted into m_out, from which Read copies. Bytes
 * that do not fit the encoding are replaced or read as Windows-1252, so bad input does not stop
 * the text.
 */
#include "backend/Utf8PageFile.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Text.h"

namespace pernoly {

namespace {

constexpr size_t kChunk = 8192;

// Writes one code point as one to four bytes: U+20AC becomes E2 82 AC. There is no check for
// surrogates or the upper limit, since callers here pass only U+FFFD or a result of
// Cp1252ToUnicode.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 0x80-0x9F; the five unassigned bytes keep their C1 code points, as browsers do.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80-0x9F the byte value already is the code point. Inside, the table decides: 0x93
// takes entry 19, U+201C.
char32_t Cp1252ToUnicode(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c;
}

// Labels (lower case) that name the codes handled here; others go to iconv by name.
struct LabelRow {
    const char* label;
    CUtf8PageFile::Encoding encoding;
};
// UseLabel compares these exactly against a lower-cased label, so a new row must be in lower case
// or it will not match.
constexpr LabelRow kLabels[] = {
    {"utf-8", CUtf8PageFile::Encoding::kUtf8},
    {"utf8", CUtf8PageFile::Encoding::kUtf8},
    {"unicode-1-1-utf-8", CUtf8PageFile::Encoding::kUtf8},
    // Browsers read these as Windows-1252, and so do pages written for them.
    {"windows-1252", CUtf8PageFile::Encoding::kWindows1252},
    {"cp1252", CUtf8PageFile::Encoding::kWindows1252},
    {"x-cp1252", CUtf8PageFile::Encoding::kWindows1252},
    {"iso-8859-1", CUtf8PageFile::Encoding::kWindows1252},
    {"iso8859-1", CUtf8PageFile::Encoding::kWindows1252},
    {"iso_8859-1", CUtf8PageFile::Encoding::kWindows1252},
    {"latin1", CUtf8PageFile::Encoding::kWindows1252},
    {"l1", CUtf8PageFile::Encoding::kWindows1252},
    {"us-ascii", CUtf8PageFile::Encoding::kWindows1252},
    {"ascii", CUtf8PageFile::Encoding::kWindows1252},
    {"iso-2022-jp", CUtf8PageFile::Encoding::kJis},
    {"csiso2022jp", CUtf8PageFile::Encoding::kJis},
    {"shift_jis", CUtf8PageFile::Encoding::kShiftJis},
    {"shift-jis", CUtf8PageFile::Encoding::kShiftJis},
    {"sjis", CUtf8PageFile::Encoding::kShiftJis},
    {"x-sjis", CUtf8PageFile::Encoding::kShiftJis},
    {"ms_kanji", CUtf8PageFile::Encoding::kShiftJis},
    {"csshiftjis", CUtf8PageFile::Encoding::kShiftJis},
    {"windows-31j", CUtf8PageFile::Encoding::kShiftJis},
    {"cp932", CUtf8PageFile::Encoding::kShiftJis},
    {"ms932", CUtf8PageFile::Encoding::kShiftJis},
    {"euc-jp", CUtf8PageFile::Encoding::kEucJp},
    {"x-euc-jp", CUtf8PageFile::Encoding::kEucJp},
    {"eucjp", CUtf8PageFile::Encoding::kEucJp},
    {"cseucpkdfmtjapanese", CUtf8PageFile::Encoding::kEucJp},
};

// Also decides where a label in a META tag ends: a quote, blank or ';' stops it. '/' is not
// accepted either, so an iconv suffix such as "//TRANSLIT" does not pass IsPlainLabel.
bool IsLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

// Page text names the code, so only a plain label of modest length reaches iconv.
bool IsPlainLabel(std::string_view label) {
    return !label.empty() && label.size() <= 40 && std::all_of(label.begin(), label.end(), IsLabelChar);
}

// A word longer than the remaining text, or a start beyond the end, gives npos without a
// comparison.
size_t FindNoCase(std::string_view text, std::string_view word, size_t from) {
    for (size_t i = from; i + word.size() <= text.size(); ++i) {
        if (EqualsNoCase(text.substr(i, word.size()), word)) return i;
    }
    return std::string_view::npos;
}

}  // namespace

// Walks the parameters behind the first ';', so the media type itself is not looked at. From
// text/html; charset="Shift_JIS" it returns Shift_JIS, its letter case kept because UseLabel
// lowers it. The first charset parameter decides, even when its value is empty.
std::string CharsetOfContentType(std::string_view contentType) {
    size_t pos = contentType.find(';');
    while (pos != std::string_view::npos) {
        const size_t next = contentType.find(';', pos + 1);
        const std::string_view param = contentType.substr(
            pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
        const size_t eq = param.find('=');
        if (eq != std::string_view::npos && EqualsNoCase(TrimAscii(param.substr(0, eq)), "charset")) {
            std::string value = TrimAscii(param.substr(eq + 1));
            // Quotes come off only as a matching pair; the size test keeps a single quote
            // character from counting as both ends.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return TrimAscii(value);
        }
        pos = next;
    }
    return {};
}

// Looks for "charset" followed by "=" anywhere inside a META tag, which finds both <meta
// charset=x> and the older content="text/html; charset=x" form. The first non-empty label wins; an
// empty result means none was found.
std::string FindMetaCharset(std::string_view block) {
    size_t pos = 0;
    while ((pos = FindNoCase(block, "<meta", pos)) != std::string_view::npos) {
        // A tag cut off by the end of the block has no '>'; the minimum turns npos into the
        // block's end.
        const size_t end = std::min(block.find('>', pos), block.size());
        const std::string_view tag = block.substr(pos, end - pos);
        size_t at = 0;
        while ((at = FindNoCase(tag, "charset", at)) != std::string_view::npos) {
            at += 7;
            size_t i = at;
            while (i < tag.size() && IsAsciiSpace(static_cast<unsigned char>(tag[i]))) ++i;
            // The word without "=" is only a value or a name, as in name="charset", so the search
            // goes on behind it.
            if (i >= tag.size() || tag[i] != '=') continue;
            ++i;
            while (i < tag.size() &&
                   (IsAsciiSpace(static_cast<unsigned char>(tag[i])) || tag[i] == '"' || tag[i] == '\''))
                ++i;
            size_t j = i;
            while (j < tag.size() && IsLabelChar(tag[j])) ++j;
            if (j > i) return std::string(tag.substr(i, j - i));
        }
        pos = end;
    }
    return {};
}

// The block may end in the middle of a character, so a sequence that is merely cut there still
// counts as valid; E3 81 as the last two bytes passes. An empty block is valid too.
bool IsValidUtf8Prefix(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    while (i < bytes.size()) {
        bool cut;
        const size_t n = Utf8SequenceAt(p + i, bytes.size() - i, &cut);
        if (n == 0) return cut;
        i += n;
    }
    return true;
}

// The inner file seen again from its start after the first block was taken for the choice;
// it counts every byte taken from the inner file.
class CUtf8PageFile::CReplaySource : public CFile {
public:
    // Holds only a reference, so the inner file must outlive this object.
    explicit CReplaySource(CFile& inner) : m_inner(inner) {}

    // Reads the first block, as many reads as it takes to fill it.
    const std::string& TakeFirstBlock() {
        m_first.resize(CTranslatingFile::kBlockSize);
        size_t have = 0;
        while (have < m_first.size()) {
            const size_t n = m_inner.Read(m_first.data() + have, m_first.size() - have);
            // A short read is not the end of the file; only a read of 0 bytes is.
            if (n == 0) break;
            have += n;
        }
        m_first.resize(have);
        m_raw = have;
        return m_first;
    }
    // Skipped bytes stay in the raw count, since they were taken from the inner file.
    void SkipFirst(size_t n) { m_firstPos = std::min(n, m_first.size()); }

    // Serves the rest of the first block before touching the inner file and does not join the two
    // in one call. A result smaller than count is therefore normal, and only 0 means the end.
    size_t Read(void* buffer, size_t count) override {
        if (m_firstPos < m_first.size()) {
            const size_t n = std::min(count, m_first.size() - m_firstPos);
            std::memcpy(buffer, m_first.data() + m_firstPos, n);
            m_firstPos += n;
            return n;
        }
        const size_t n = m_inner.Read(buffer, count);
        // Replayed bytes are not added here, because TakeFirstBlock has counted them already.
        m_raw += n;
        return n;
    }
    uint64_t GetLength() const override { return m_inner.GetLength(); }
    uint64_t Raw() const { return m_raw; }

private:
    CFile& m_inner;
    std::string m_first;
    size_t m_firstPos = 0;
    uint64_t m_raw = 0;
};

// One iconv conversion to UTF-8; a byte it cannot take becomes U+FFFD.
class CUtf8PageFile::CIconv {
public:
    // iconv_open reports an unknown name by returning -1 as the descriptor, so Ok must be asked
    // before Convert is called.
    explicit CIconv(const std::string& from) : m_cd(iconv_open("UTF-8", from.c_str())) {}
    ~CIconv() {
        if (Ok()) iconv_close(m_cd);
    }
    // A copy would close the same descriptor a second time.
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts what it can of input and erases it; a sequence cut at the end waits unless final.
    void Convert(std::string& input, std::string& out, bool final) {
        char* in = input.data();
        size_t inLeft = input.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* o = buffer;
            size_t oLeft = sizeof buffer;
            const size_t r = iconv(m_cd, &in, &inLeft, &o, &oLeft);
            out.append(buffer, o - buffer);
            if (r != static_cast<size_t>(-1)) continue;
            // The output buffer was full. Its content is already in out, so the next round goes on
            // with an empty buffer.
            if (errno == E2BIG) continue;
            // EINVAL means that the input ends inside a character. Before the end of the file the
            // missing bytes can still come, so the tail stays in input.
            if (errno == EINVAL && !final) break;
            // Reached for an invalid sequence, or for one still incomplete at the end. Only one
            // byte is given up before iconv tries again, so a damaged character costs as little of
            // the following text as possible.
            AppendUtf8(out, kReplacement);
            ++in;
            --inLeft;
        }
        if (final) {
            // A call without input makes iconv write whatever it still holds and return to its
            // initial state.
            char* o = buffer;
            size_t oLeft = sizeof buffer;
            iconv(m_cd, nullptr, nullptr, &o, &oLeft);
            out.append(buffer, o - buffer);
        }
        // Leaves just the unconverted tail at the front, where the caller appends the next bytes.
        input.erase(0, input.size() - inLeft);
    }

private:
    iconv_t m_cd;
};

// Reads nothing yet and keeps only a pointer, so the inner file must live as long as this object
// is read from.
CUtf8PageFile::CUtf8PageFile(CFile& inner, std::string declaredCharset)
    : m_inner(&inner), m_declared(std::move(declaredCharset)) {}

// Defined here because CReplaySource and CIconv are complete types only in this file, and deleting
// them needs that.
CUtf8PageFile::~CUtf8PageFile() = default;

// Counts bytes taken from the inner file, not bytes handed out: after the first Read it includes
// the whole first block.
uint64_t CUtf8PageFile::GetRawCount() const {
    return m_source ? m_source->Raw() : 0;
}

std::string CUtf8PageFile::GetEncodingName() const {
    switch (m_encoding) {
        case Encoding::kUtf8:
            return "UTF-8";
        case Encoding::kWindows1252:
            return "WINDOWS-1252";
        case Encoding::kJis:
            return "ISO-2022-JP";
        case Encoding::kShiftJis:
            return "SHIFT_JIS";
        case Encoding::kEucJp:
            return "EUC-JP";
        case Encoding::kOther:
            return m_otherName;
        case Encoding::kUnset:
            break;
    }
    return {};
}

// Returns false with the members unchanged when the label is of no use, so that Choose can try its
// next source. The table comes before iconv, which is why "iso-8859-1" is read as Windows-1252
// rather than by iconv's own converter of that name.
bool CUtf8PageFile::UseLabel(const std::string& label, bool fromMeta) {
    std::string lower = AsciiLower(TrimAscii(label));
    // A page readable enough to show its META cannot be in UTF-16.
    if (fromMeta && lower.rfind("utf-16", 0) == 0) lower = "utf-8";
    for (const LabelRow& row : kLabels) {
        if (lower == row.label) {
            m_encoding = row.encoding;
            return true;
        }
    }
    if (!IsPlainLabel(lower)) return false;
    auto converter = std::make_unique<CIconv>(lower);
    if (!converter->Ok()) return false;
    m_iconv = std::move(converter);
    m_otherName = AsciiUpper(lower);
    m_encoding = Encoding::kOther;
    return true;
}

// Asks in falling order of weight: byte order mark, declared charset, META tag, then the bytes
// themselves. A label that UseLabel refuses falls through to the next step, and every path ends
// with an encoding set.
void CUtf8PageFile::Choose(const std::string& block) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const int length = static_cast<int>(block.size());
    if (block.rfind("\xEF\xBB\xBF", 0) == 0) {
        m_encoding = Encoding::kUtf8;
        // The mark is not page text, so its three bytes are left out of the replay.
        m_source->SkipFirst(3);
        return;
    }
    if (!m_declared.empty() && UseLabel(m_declared, false)) return;
    const std::string meta = FindMetaCharset(block);
    if (!meta.empty() && UseLabel(meta, true)) return;
    // Seven-bit text without an escape scores for none of the Japanese codes and is valid
    // UTF-8: the common case skips the three scoring passes.
    if (std::none_of(block.begin(), block.end(), [](char c) { return (c & 0x80) != 0 || c == '\x1B'; })) {
        m_encoding = Encoding::kUtf8;
        return;
    }
    const int code = CTranslatingFile::DetectCode(bytes, length, kSystemAnsiCodePage);
    if (code == CTranslatingFile::kCodeJis) {
        // Must come before the UTF-8 test: ISO-2022-JP consists of seven-bit bytes and would pass
        // as valid UTF-8.
        m_encoding = Encoding::kJis;
    } else if (IsValidUtf8Prefix(block)) {
        // Checked before the Shift-JIS score: UTF-8 Japanese can pass as Shift-JIS.
        m_encoding = Encoding::kUtf8;
    } else if (code == CTranslatingFile::kCodeShiftJis) {
        m_encoding = Encoding::kShiftJis;
    } else if (code == CTranslatingFile::kCodeEuc) {
        m_encoding = Encoding::kEucJp;
    } else {
        // The last resort cannot fail, as every byte maps to some character.
        m_encoding = Encoding::kWindows1252;
    }
}

// The replay source has to exist before Choose runs, because Choose may skip the byte order mark
// in it.
void CUtf8PageFile::Start() {
    m_started = true;
    m_source = std::make_unique<CReplaySource>(*m_inner);
    Choose(m_source->TakeFirstBlock());
    CTranslatingFile::Code code = CTranslatingFile::kCodeUnset;
    if (m_encoding == Encoding::kJis) code = CTranslatingFile::kCodeJis;
    if (m_encoding == Encoding::kShiftJis) code = CTranslatingFile::kCodeShiftJis;
    if (m_encoding == Encoding::kEucJp) code = CTranslatingFile::kCodeEuc;
    // These three codes take two steps: CTranslatingFile is told the code and reads the replayed
    // bytes, and its output is then converted from CP932 to UTF-8.
    if (code != CTranslatingFile::kCodeUnset) {
        m_japanese = std::make_unique<CTranslatingFile>(*m_source);
        m_japanese->SetCode(code);
        m_iconv = std::make_unique<CIconv>("CP932");
        // Without the converter the text still comes out, read as Windows-1252.
        if (!m_iconv->Ok()) m_iconv.reset();
    }
}

namespace {

// A NUL is no character of page text: an HTML5 parser reads it as U+FFFD, and every C string
// further on (a title, a link, the key-phrase engine's text) would end at it.
void ReplaceNuls(std::string& text, size_t from) {
    size_t at = text.find('\0', from);
    if (at == std::string::npos) return;
    // Only the new bytes from the first NUL on are rewritten.
    const std::string rest = text.substr(at);
    // Cuts the text at the first NUL and rebuilds the rest run by run: "a", NUL, "b" becomes "a",
    // U+FFFD, "b". The last run has no NUL behind it and gets no replacement.
    text.resize(at);
    for (size_t i = 0; i < rest.size();) {
        const size_t next = std::min(rest.find('\0', i), rest.size());
        text.append(rest, i, next - i);
        if (next < rest.size()) text += "\xEF\xBF\xBD";
        i = next + 1;
    }
}

}  // namespace

void CUtf8PageFile::Convert(bool final) {
    // Output before this position may still wait to be read and has had its NULs replaced already.
    const size_t from = m_out.size();
    ConvertCarry(final);
    ReplaceNuls(m_out, from);
}

// Converts as much of m_carry as possible in one of three ways: by iconv if there is a converter,
// as checked UTF-8, or byte by byte as Windows-1252. Only a sequence cut at the end stays behind,
// and with final set nothing does.
void CUtf8PageFile::ConvertCarry(bool final) {
    if (m_iconv) {
        m_iconv->Convert(m_carry, m_out, final);
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(m_carry.data());
    const size_t size = m_carry.size();
    size_t i = 0;
    if (m_encoding == Encoding::kUtf8) {
        while (i < size) {
            // A run of well-formed sequences goes out in one append.
            size_t end = i;
            bool cut = false;
            while (end < size) {
                const size_t n = p[end] < 0x80 ? 1 : Utf8SequenceAt(p + end, size - end, &cut);
                if (n == 0) break;
                end += n;
            }
            // The byte that ended the run is examined again in the next round, where it stands at
            // the front and falls into one of the other two branches.
            if (end > i) {
                m_out.append(m_carry, i, end - i);
                i = end;
            } else if (cut && !final) {
                break;  // the rest of the sequence comes with the next read
            } else {
                // A stray byte is taken for Windows-1252 and only that byte is consumed: a lone E9
                // comes out as U+00E9, written C3 A9. At the end of the file, the bytes of a cut
                // sequence go the same way one by one.
                AppendUtf8(m_out, Cp1252ToUnicode(p[i++]));
            }
        }
    } else {
        for (; i < size; ++i) AppendUtf8(m_out, Cp1252ToUnicode(p[i]));
    }
    m_carry.erase(0, i);
}

// Moves one chunk from the source into m_carry and converts it. At the end of the source it
// converts once more with final set, so that a waiting tail is not lost.
void CUtf8PageFile::Fill() {
    char buffer[kChunk];
    CFile& from = m_japanese ? static_cast<CFile&>(*m_japanese) : static_cast<CFile&>(*m_source);
    const size_t n = from.Read(buffer, sizeof buffer);
    if (n == 0) {
        m_sourceDone = true;
        Convert(true);
        return;
    }
    m_carry.append(buffer, n);
    Convert(false);
}

// Fills until count bytes are ready or the source has ended, because one Fill may yield nothing
// but a cut sequence; a short result thus means the end of the text. Count is in bytes, so a
// character can be split between two calls.
size_t CUtf8PageFile::Read(void* buffer, size_t count) {
    if (count == 0) return 0;
    if (!m_started) Start();
    while (m_out.size() - m_outPos < count && !m_sourceDone) Fill();
    const size_t n = std::min(count, m_out.size() - m_outPos);
    std::memcpy(buffer, m_out.data() + m_outPos, n);
    m_outPos += n;
    if (m_outPos == m_out.size()) {
        m_out.clear();
        m_outPos = 0;
    } else if (m_outPos > 4 * kChunk) {
        // Shifting the unread rest down costs a move, so it waits until more than 32768 bytes have
        // been consumed instead of happening at each small read.
        m_out.erase(0, m_outPos);
        m_outPos = 0;
    }
    return n;
}

}  // namespace pernoly
