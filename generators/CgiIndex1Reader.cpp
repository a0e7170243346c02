/*
 * Keeps an S1 file in memory and answers phrase and page queries from that copy. Open tests the
 * header and size before reading the rest, then hands the bytes to Load, which repeats the header
 * test, so it also holds for bytes that did not come through Open. Load builds the phrase list
 * with each phrase's group offset; ReadPages decodes the groups from there on request, so damage
 * inside them shows up only then. Queries need a Load that returned true.
 */
#include "generators/CgiIndex1Reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "generators/CgiIndex1DataFile.h"
#include "platform/Text.h"
#include "platform/Unicode.h"

namespace pernoly {

// Returns false so that a check can record its reason and leave in one statement. A successful
// ReadPages does not clear an older text.
bool CCgiIndex1Reader::Fail(const std::string& reason) {
    m_error = reason;
    return false;
}

// The room left is compared by subtraction, once at is known to be within the bytes, so a huge
// offset cannot wrap past the test. On false the value is left unchanged.
bool CCgiIndex1Reader::ReadU32(size_t at, uint32_t& value) const {
    if (at > m_bytes.size() || m_bytes.size() - at < 4) return false;
    value = LoadU32BigEndian(reinterpret_cast<const uint8_t*>(m_bytes.data()) + at);
    return true;
}

namespace {

uint32_t HeaderWord(std::string_view header, size_t at) {
    return LoadU32BigEndian(reinterpret_cast<const uint8_t*>(header.data()) + at);
}

// What is wrong with the header of a file of this size, or nullptr.
const char* HeaderProblem(std::string_view header, uint64_t size) {
    // The smallest file is 64 + 27 * 8 = 280 bytes. Testing the size first also keeps Open's
    // header buffer, which stays unfilled for a file under 64 bytes, from being examined.
    if (size < CCgiIndex1DataFile::kPhraseArea || header.size() < CCgiIndex1DataFile::kHeaderLength)
        return "file too short";
    // Sizes up to this limit fit 32 bits, which the length field and the uint32_t offsets kept by
    // Load rely on.
    if (size > CCgiIndex1DataFile::kMaxFileLength) return "larger than a data file can be";
    if (header.compare(0, 4, "Vemo") != 0) return "not a data file";
    if (header.compare(4, 2, "S1") != 0) return "not an S1 file";
    if (static_cast<uint8_t>(header[6]) != 2) return "unknown format version";
    if (HeaderWord(header, 12) != size) return "length field differs from the file size";
    if (HeaderWord(header, 32) != 0x12345678u) return "bad byte-order mark";
    if (HeaderWord(header, 36) != CCgiIndex1DataFile::kHeaderLength ||
        HeaderWord(header, 40) != CCgiIndex1DataFile::kPhraseArea)
        return "unexpected header layout";
    return nullptr;
}

// Reads count bytes at offset into out; false on an error or an early end.
bool ReadAt(int fd, uint64_t offset, char* out, size_t count) {
    // pread may deliver fewer bytes than asked, so pointer, offset and count advance together; a
    // result of 0 here means the file ended early.
    while (count > 0) {
        const ssize_t n = pread(fd, out, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool CCgiIndex1Reader::Open(const std::string& path) {
    // Only a regular file is read, and only once its header and size fit: a FIFO would block
    // the open (hence O_NONBLOCK), a device has no end, a large foreign file would all be read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fail("cannot open " + path);
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) return Fail("cannot read " + path);
    if (!S_ISREG(st.st_mode)) return Fail("not a regular file");
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    char header[CCgiIndex1DataFile::kHeaderLength];
    if (size >= sizeof header && !ReadAt(fd, 0, header, sizeof header)) return Fail("cannot read " + path);
    if (const char* problem = HeaderProblem(std::string_view(header, sizeof header), size))
        return Fail(problem);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!ReadAt(fd, 0, bytes.data(), bytes.size())) return Fail("cannot read " + path);
    return Load(std::move(bytes));
}

bool CCgiIndex1Reader::Load(std::string bytes) {
    m_bytes = std::move(bytes);
    m_error.clear();
    m_phrases.clear();
    m_letters = CDataFileLetterTable{};
    const size_t size = m_bytes.size();
    if (const char* problem = HeaderProblem(m_bytes, size)) return Fail(problem);
    uint32_t phraseCount = 0;
    ReadU32(12, m_fileLength);
    ReadU32(16, m_closeTime);
    ReadU32(40, m_phraseArea);
    ReadU32(44, m_offsetTable);
    ReadU32(48, phraseCount);
    // Four bytes before the table are needed for the zero word, so it starts at 284 or later.
    // Dividing the room by 4 avoids multiplying the count, which could wrap in 32 bits: 0x40000000
    // * 4 gives 0.
    if (m_offsetTable < m_phraseArea + 4 || m_offsetTable > size || (size - m_offsetTable) / 4 < phraseCount)
        return Fail("offset table out of bounds");
    for (int i = 0; i < CDataFileLetterTable::kEntries; ++i) {
        ReadU32(64 + 8 * i, m_letters.entries[i].count);
        ReadU32(68 + 8 * i, m_letters.entries[i].offset);
    }
    // The phrase area runs from its offset to the zero word before the offset table.
    size_t at = m_phraseArea;
    const size_t areaEnd = m_offsetTable - 4;
    m_phrases.reserve(phraseCount);
    for (uint32_t n = 0; n < phraseCount; ++n) {
        uint32_t number = 0;
        // With "cat" as phrase 0 at 280, the number fills 280 to 283, the text 284 to 286, the
        // zero byte 287, and the next record starts at 288.
        if (at + 4 > areaEnd || !ReadU32(at, number)) return Fail("phrase area too short");
        if (number != n) return Fail("phrase numbers out of order");
        size_t textStart = at + 4;
        size_t zero = m_bytes.find('\0', textStart);
        // The search is not limited to the area, so a hit at areaEnd or later means that the
        // phrase itself has no terminator.
        if (zero == std::string::npos || zero >= areaEnd) return Fail("unterminated phrase");
        uint32_t group = 0;
        ReadU32(m_offsetTable + 4ull * n, group);
        if (group != 0 && (group < m_offsetTable || group >= size)) return Fail("phrase group out of bounds");
        m_phrases.push_back({m_bytes.substr(textStart, zero - textStart), static_cast<uint32_t>(at), group});
        at = zero + 1;
    }
    // The phrases must fill the area exactly; leftover bytes mean that the header's count and the
    // area disagree.
    if (at != areaEnd) return Fail("phrase area length mismatch");
    return true;
}

std::vector<uint32_t> CCgiIndex1Reader::FindPhrases(std::string_view prefix) const {
    std::vector<uint32_t> found;
    for (uint32_t n = 0; n < m_phrases.size(); ++n) {
        if (StartsWithFolded(m_phrases[n].text, prefix)) found.push_back(n);
    }
    return found;
}

// Walks records of a tag byte, a 24-bit big-endian length and a body until "." ends the run. Each
// turn advances at least four bytes, so damaged data cannot loop forever. On false, pages holds
// the groups completed before the damage.
bool CCgiIndex1Reader::ReadPages(uint32_t number, std::vector<CCgiPage>& pages) {
    pages.clear();
    if (number >= m_phrases.size()) return Fail("no such phrase");
    size_t at = m_phrases[number].groupOffset;
    if (at == 0) return true;
    const size_t size = m_bytes.size();
    bool first = true;
    bool wantK = false;
    CCgiPage page;
    while (true) {
        if (at + 4 > size) return Fail("group runs past the end");
        char tag = m_bytes[at];
        const uint8_t* p = reinterpret_cast<const uint8_t*>(m_bytes.data()) + at + 1;
        size_t length = (static_cast<size_t>(p[0]) << 16) | (static_cast<size_t>(p[1]) << 8) | p[2];
        at += 4;
        if (length > size - at) return Fail("record runs past the end");
        std::string_view body(m_bytes.data() + at, length);
        at += length;
        // An R must be followed directly by its K, and a K may come nowhere else; this makes
        // related.back() valid in the K case.
        if (wantK != (tag == 'K')) return Fail(wantK ? "R record without its K" : "K record without its R");
        wantK = tag == 'R';
        switch (tag) {
            case 'P':
                if (!first || !page.url.empty()) return Fail("misplaced P record");
                if (body != m_phrases[number].text) return Fail("P record names another phrase");
                break;
            case 'U':
                page.url.assign(body);
                break;
            case 'T':
                page.title.assign(body);
                break;
            case 'M':
                if (length != 4) return Fail("bad M record");
                page.modified = LoadU32BigEndian(reinterpret_cast<const uint8_t*>(body.data()));
                break;
            case 'A':
                page.author.assign(body);
                break;
            case 'D':
                page.description.assign(body);
                break;
            case 'R':
                if (length != 4) return Fail("bad R record");
                page.related.push_back({LoadU32BigEndian(reinterpret_cast<const uint8_t*>(body.data())), {}});
                break;
            case 'K':
                page.related.back().phrase.assign(body);
                break;
            case ',':
            case '.':
                if (length != 0) return Fail("bad group terminator");
                pages.push_back(std::move(page));
                // Without a fresh page, the next group could inherit fields for which it has no
                // record of its own.
                page = CCgiPage{};
                if (tag == '.') return true;
                first = false;
                break;
            default:
                return Fail(std::string("unknown record tag ") + tag);
        }
    }
}

}  // namespace pernoly
