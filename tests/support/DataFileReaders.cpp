/*
 * Decodes the two binary data files strictly, so that a test fails on the first thing that does
 * not add up. Both readers check the shared header, then read front-coded records through a cursor
 * and finally compare the sums they kept with the header's counters. A read error is remembered in
 * the cursor, so the loops stop by themselves and the error is reported once after them. On
 * failure the output may be partly filled and only the error text counts.
 */
#include "tests/support/DataFileReaders.h"

namespace pernoly::test {

namespace {

// Reads forward through the bytes and remembers the first failure for good: nothing sets m_ok back
// to true. It holds only a reference, so the string must outlive it.
class Cursor {
public:
    explicit Cursor(const std::string& bytes) : m_bytes(bytes) {}
    bool Ok() const { return m_ok; }
    size_t At() const { return m_at; }
    bool AtEnd() const { return m_at >= m_bytes.size(); }
    uint8_t Peek() {
        if (m_at >= m_bytes.size()) return Bad(), 0;
        return static_cast<uint8_t>(m_bytes[m_at]);
    }
    // At the end of the data this returns 0, marks the failure and does not advance.
    uint8_t Byte() {
        uint8_t b = Peek();
        if (m_ok) ++m_at;
        return b;
    }
    // Takes an absolute offset, leaves the read position alone and puts the most significant byte
    // first: 00 00 01 02 gives 258.
    uint32_t U32At(size_t at) {
        if (at + 4 > m_bytes.size()) return Bad(), 0;
        const auto* p = reinterpret_cast<const uint8_t*>(m_bytes.data()) + at;
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
    // Seven bits per byte, highest group first; a set top bit means another byte follows. The
    // bytes 81 00 give 1, then 1 * 128 + 0 = 128. Five bytes can carry 35 bits, hence the 64-bit
    // sum and the range check; a fifth byte that still asks for more is an error.
    uint32_t VarInt() {
        uint64_t v = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t b = Byte();
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                if (v > 0xFFFFFFFFu) Bad();
                return static_cast<uint32_t>(v);
            }
        }
        Bad();
        return 0;
    }
    // Text ends at a zero byte, which is consumed but not returned. Without one the position stays
    // where it is.
    std::string Text() {
        size_t zero = m_bytes.find('\0', m_at);
        if (zero == std::string::npos) return Bad(), std::string();
        std::string t = m_bytes.substr(m_at, zero - m_at);
        m_at = zero + 1;
        return t;
    }
    void Seek(size_t at) { m_at = at; }
    void Bad() { m_ok = false; }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
    bool m_ok = true;
};

bool CommonHeader(Cursor& c, const std::string& bytes, const char* type, size_t headerSize, uint32_t& length,
                  uint32_t& time, std::string& error) {
    // The size is tested first because the fixed offsets below are read without a check of their
    // own.
    if (bytes.size() < headerSize) return error = "file too short", false;
    if (bytes.compare(0, 4, "Vemo") != 0 || bytes.compare(4, 2, type) != 0) return error = "bad magic", false;
    if (bytes[6] != 2 || bytes[7] != 0) return error = "bad version", false;
    for (size_t i = 8; i < 12; ++i)
        if (bytes[i] != 0) return error = "reserved bytes not zero", false;
    for (size_t i = 20; i < 32; ++i)
        if (bytes[i] != 0) return error = "header padding not zero", false;
    length = c.U32At(12);
    time = c.U32At(16);
    if (length != bytes.size()) return error = "length field differs from the size", false;
    c.Seek(headerSize);
    return true;
}

// Rebuilds a text from the start it shares with the previous one: after "sailing club", a length
// of 8 and the text "lessons" give "sailing lessons". In the short form the length byte is present
// only when it is 1 to 25; any other byte already belongs to the text and nothing is shared.
std::string FrontCoded(Cursor& c, const std::string& previous, bool shortForm) {
    size_t n = 0;
    if (shortForm) {
        uint8_t b = c.Peek();
        if (b >= 1 && b <= 25) n = c.Byte();
    } else {
        n = c.Byte();
    }
    // Needed because substr would quietly shorten a length that is too great.
    if (n > previous.size()) c.Bad();
    if (!c.Ok()) return {};
    return previous.substr(0, n) + c.Text();
}

}  // namespace

bool ReadIndex1(const std::string& bytes, Index1File& out, std::string& error) {
    out = Index1File{};
    Cursor c(bytes);
    if (!CommonHeader(c, bytes, "I1", 52, out.fileLength, out.closeTime, error)) return false;
    out.keywordCount = c.U32At(32);
    out.urlCount = c.U32At(36);
    out.keywordChars = c.U32At(40);
    out.urlChars = c.U32At(44);
    out.titleChars = c.U32At(48);
    std::string previous;
    uint64_t chars = 0;
    for (uint32_t k = 0; k < out.keywordCount && c.Ok(); ++k) {
        Index1Keyword kw;
        kw.keyword = FrontCoded(c, previous, true);
        previous = kw.keyword;
        chars += kw.keyword.size();
        uint8_t count = c.Byte();
        for (int i = 0; i < count && c.Ok(); ++i) kw.urls.push_back(c.VarInt());
        out.keywords.push_back(std::move(kw));
    }
    // A wrong total is reported as damaged records by the check after the URL loop, which this
    // also keeps from starting.
    if (chars != out.keywordChars) c.Bad();
    // The URLs are a sequence of their own, so the first one must not share a start with the last
    // keyword.
    previous.clear();
    uint64_t urlChars = 0, titleChars = 0;
    for (uint32_t u = 0; u < out.urlCount && c.Ok(); ++u) {
        Index1Url url;
        url.url = FrontCoded(c, previous, false);
        previous = url.url;
        url.title = c.Text();
        urlChars += url.url.size();
        titleChars += url.title.size();
        out.urls.push_back(std::move(url));
    }
    if (!c.Ok()) return error = "records damaged", false;
    if (urlChars != out.urlChars || titleChars != out.titleChars) return error = "character totals differ", false;
    // URL numbers count from 0, so with 3 URLs the greatest one allowed is 2.
    for (const auto& kw : out.keywords)
        for (uint32_t n : kw.urls)
            if (n >= out.urlCount) return error = "URL number out of range", false;
    if (!c.AtEnd()) return error = "bytes after the last record", false;
    return true;
}

bool ReadTree1(const std::string& bytes, Tree1File& out, std::string& error) {
    out = Tree1File{};
    Cursor c(bytes);
    if (!CommonHeader(c, bytes, "T1", 48, out.fileLength, out.closeTime, error)) return false;
    out.nodeCount = c.U32At(32);
    out.urlChars = c.U32At(36);
    out.titleChars = c.U32At(40);
    // Converted through an unsigned byte, or a depth above 127 could turn negative where char is
    // signed.
    out.maxDepth = static_cast<uint8_t>(bytes[44]);
    std::string previous;
    uint64_t urlChars = 0, titleChars = 0;
    uint32_t maxDepth = 0;
    for (uint32_t n = 0; n < out.nodeCount && c.Ok(); ++n) {
        Tree1Node node;
        node.depth = c.Byte();
        node.url = FrontCoded(c, previous, false);
        previous = node.url;
        node.title = c.Text();
        urlChars += node.url.size();
        titleChars += node.title.size();
        if (node.depth > maxDepth) maxDepth = node.depth;
        out.nodes.push_back(std::move(node));
    }
    if (!c.Ok()) return error = "records damaged", false;
    if (urlChars != out.urlChars || titleChars != out.titleChars) return error = "character totals differ", false;
    if (maxDepth != out.maxDepth) return error = "greatest depth differs", false;
    if (!c.AtEnd()) return error = "bytes after the last record", false;
    return true;
}

}  // namespace pernoly::test
