/*
 * Encodes numbers, strings and records into a 64 KB buffer and writes it out when it is full.
 * Three figures are kept in step: m_flushed bytes are in the file, m_used bytes follow them in the
 * buffer, and m_position is where the next write goes. A write at the end appends, and one before
 * the end patches bytes already there, which is how WriteHeader fills in the header before Close.
 * After Fail, writes do nothing until OpenForWrite starts another file.
 */
#include "generators/AppletDataFile.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "platform/Text.h"

namespace pernoly {

void StoreU32BigEndian(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

uint32_t LoadU32BigEndian(const uint8_t* in) {
    return (static_cast<uint32_t>(in[0]) << 24) | (static_cast<uint32_t>(in[1]) << 16) |
           (static_cast<uint32_t>(in[2]) << 8) | static_cast<uint32_t>(in[3]);
}

void ReportFileException(const CFileException& error) {
    std::string text = error.GetReport();
    // A scheduled run has nobody to answer a box, which would hold it up.
    if (RunState().scheduledRun.load()) {
        SystemLog(LOG_ERR, text);
        return;
    }
    PlatformMessageBox(text, "Pernoly", MB_OK | MB_ICONEXCLAMATION);
}

// Clears the whole record, so it has to run before InitIndex1, InitTree1 or InitCgi1. Bytes 7 to
// 11 and 20 to 31 stay zero.
void CDataFileHeader::Init(const char type[2], uint32_t fileLength, uint32_t closeTime) {
    std::memset(bytes, 0, sizeof bytes);
    std::memcpy(bytes, "Vemo", 4);
    bytes[4] = static_cast<uint8_t>(type[0]);
    bytes[5] = static_cast<uint8_t>(type[1]);
    bytes[6] = 2;
    StoreU32BigEndian(bytes + 12, fileLength);
    StoreU32BigEndian(bytes + 16, closeTime);
}

// Five counts at offsets 32 to 51, which makes the 52 bytes of kIndex1Size.
void CDataFileHeader::InitIndex1(uint32_t keywords, uint32_t urls, uint32_t keywordChars, uint32_t urlChars,
                                 uint32_t titleChars) {
    StoreU32BigEndian(bytes + 32, keywords);
    StoreU32BigEndian(bytes + 36, urls);
    StoreU32BigEndian(bytes + 40, keywordChars);
    StoreU32BigEndian(bytes + 44, urlChars);
    StoreU32BigEndian(bytes + 48, titleChars);
}

void CDataFileHeader::InitTree1(uint32_t nodes, uint32_t urlChars, uint32_t titleChars, uint32_t maxDepth) {
    StoreU32BigEndian(bytes + 32, nodes);
    StoreU32BigEndian(bytes + 36, urlChars);
    StoreU32BigEndian(bytes + 40, titleChars);
    // The depth has a single byte, so it must stay within 255. Bytes 45 to 47 stay zero and fill
    // the record to kTree1Size.
    bytes[44] = static_cast<uint8_t>(maxDepth);
}

void CDataFileHeader::InitCgi1(uint32_t headerLength, uint32_t phraseArea, uint32_t offsetTable,
                               uint32_t phrases) {
    static const uint8_t kByteOrderMark[4] = {0x12, 0x34, 0x56, 0x78};
    std::memcpy(bytes + 32, kByteOrderMark, 4);
    StoreU32BigEndian(bytes + 36, headerLength);
    StoreU32BigEndian(bytes + 40, phraseArea);
    StoreU32BigEndian(bytes + 44, offsetTable);
    StoreU32BigEndian(bytes + 48, phrases);
}

CAppletDataFile::CAppletDataFile() = default;

// A subclass closes a still-open file; if none did, the unfinished file is discarded.
CAppletDataFile::~CAppletDataFile() = default;

bool CAppletDataFile::OpenForWrite(const std::string& path, CFileException* error,
                                   const CFolderHandle* below) {
    // The object can be used again: a file still being written is dropped and its counters and
    // error are cleared before the next one starts.
    m_file.Discard();
    m_bytesWritten = 0;
    m_flushed = 0;
    m_position = 0;
    m_failed = false;
    m_commitLater = false;
    m_error = CFileException();
    m_used = 0;
    m_path = path;
    if (!m_file.Create(path, 0666, false, below)) {
        // errno is read straight after Create, before another call can change it.
        if (error) *error = CFileException::ForFile(errno, path);
        m_open = false;
        return false;
    }
    if (!m_buffer) m_buffer = std::make_unique<uint8_t[]>(kBufferSize);
    if (error) *error = CFileException();
    m_open = true;
    return true;
}

void CAppletDataFile::Fail(int osError) {
    // The first error is the one kept and shown. Later ones are mostly its consequences.
    if (m_failed) return;
    m_failed = true;
    m_error = CFileException::ForFile(osError, m_path);
    // Shown once; every later write of this file is skipped.
    ReportFileException(m_error);
}

// Writes the buffer out after the m_flushed bytes already in the file. On failure the buffered
// bytes are dropped, as the file will be discarded anyway.
bool CAppletDataFile::Flush() {
    if (m_used == 0) return !m_failed;
    if (m_failed || m_file.Fd() < 0) {
        m_used = 0;
        return false;
    }
    const uint8_t* p = m_buffer.get();
    size_t left = m_used;
    while (left > 0) {
        // The offset is given explicitly, so the patches made with pwrite elsewhere in the file
        // cannot disturb where the buffer goes. A short write moves all three figures and the loop
        // carries on with the rest.
        ssize_t n = ::pwrite(m_file.Fd(), p, left, static_cast<off_t>(m_flushed));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as EIO instead of looping for
            // ever.
            int err = n < 0 ? errno : EIO;
            m_used = 0;
            Fail(err);
            return false;
        }
        m_flushed += static_cast<uint64_t>(n);
        p += n;
        left -= static_cast<size_t>(n);
    }
    m_used = 0;
    return true;
}

void CAppletDataFile::Append(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        // A full buffer is flushed only when another byte needs room, so a file that ends exactly
        // on the boundary leaves its last block for Close.
        if (m_used == kBufferSize && !Flush()) return;
        size_t n = std::min(count, kBufferSize - m_used);
        std::memcpy(m_buffer.get() + m_used, bytes, n);
        m_used += n;
        bytes += n;
        count -= n;
    }
}

// Overwrites bytes already written and never lengthens the file. With 65536 bytes flushed, 4 bytes
// at position 65534 go half to the file and half to the start of the buffer.
void CAppletDataFile::Patch(uint64_t position, const uint8_t* bytes, size_t count) {
    // The part already on disk goes there; the rest is still in the buffer.
    if (position < m_flushed) {
        size_t onDisk = static_cast<size_t>(std::min<uint64_t>(count, m_flushed - position));
        size_t done = 0;
        while (done < onDisk) {
            ssize_t n = ::pwrite(m_file.Fd(), bytes + done, onDisk - done, static_cast<off_t>(position + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                Fail(n < 0 ? errno : EIO);
                return;
            }
            done += static_cast<size_t>(n);
        }
        position += onDisk;
        bytes += onDisk;
        count -= onDisk;
    }
    if (count == 0) return;
    size_t at = static_cast<size_t>(position - m_flushed);
    if (at >= m_used) return;
    std::memcpy(m_buffer.get() + at, bytes, std::min(count, m_used - at));
}

// Reached when WriteBytes cannot simply copy: the buffer lacks room, the position was moved, or
// the file is closed or failed. A position past the end leaves no gap, since the bytes are
// appended and m_position is set to the new end.
void CAppletDataFile::WriteBytesSlow(const void* bytes, size_t count, bool countInLength) {
    if (!m_open || m_failed || count == 0) return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint64_t end = m_flushed + m_used;
    if (m_position < end) {
        Patch(m_position, p, count);
        m_position += count;
        return;
    }
    Append(p, count);
    if (m_failed) return;
    m_position = m_flushed + m_used;
    if (countInLength) m_bytesWritten += static_cast<int32_t>(count);
}

void CAppletDataFile::WriteString(std::string_view text) {
    WriteBytes(text.data(), text.size(), true);
    static const uint8_t zero = 0;
    WriteBytes(&zero, 1, true);
}

size_t CAppletDataFile::SharedPrefix(std::string_view previous, std::string_view text, size_t limit) {
    size_t n = 0;
    const size_t most = std::min({previous.size(), text.size(), limit});
    // Eight bytes at a time: URLs of one site share long prefixes.
    if constexpr (std::endian::native == std::endian::little) {
        while (n + 8 <= most) {
            uint64_t a, b;
            std::memcpy(&a, previous.data() + n, 8);
            std::memcpy(&b, text.data() + n, 8);
            // In little-endian order the lowest set bit of the difference lies in the first byte
            // that differs. If that is byte 3, countr_zero gives 24 to 31, and the shift by 3
            // gives 3.
            if (uint64_t diff = a ^ b) return n + static_cast<size_t>(std::countr_zero(diff) >> 3);
            n += 8;
        }
    }
    while (n < most && previous[n] == text[n]) ++n;
    return n;
}

// After "abcde", the text "abcxy" is written as the byte 3, then "xy" and a zero. The limit of 255
// keeps the count in one byte. previous takes the full text, as the next call compares with it.
void CAppletDataFile::WritePrefixString(std::string& previous, std::string_view text) {
    size_t n = SharedPrefix(previous, text, 255);
    uint8_t count = static_cast<uint8_t>(n);
    WriteBytes(&count, 1, true);
    WriteString(text.substr(n));
    previous.assign(text);
}

// With nothing shared no count is written, so a reader tells a count from text by its value alone.
// Texts must therefore not begin with a byte from 1 to 25.
void CAppletDataFile::WriteShortPrefixString(std::string& previous, std::string_view text) {
    size_t n = SharedPrefix(previous, text, 25);
    if (n != 0) {
        uint8_t count = static_cast<uint8_t>(n);
        WriteBytes(&count, 1, true);
    }
    WriteString(text.substr(n));
    previous.assign(text);
}

// Seven bits to a byte, highest group first, the top bit set on all but the last. 300 is 2 * 128 +
// 44 and becomes 0x82 0x2C; zero still takes one byte. Testing groups before the shift keeps it
// below 32 bits.
void CAppletDataFile::WriteVarInt(uint32_t value) {
    uint8_t out[5];
    int groups = 1;
    while (groups < 5 && (value >> (7 * groups)) != 0) ++groups;
    for (int i = 0; i < groups; ++i) {
        uint8_t b = static_cast<uint8_t>((value >> (7 * (groups - 1 - i))) & 0x7F);
        if (i + 1 < groups) b |= 0x80;
        out[i] = b;
    }
    WriteBytes(out, static_cast<size_t>(groups), true);
}

void CAppletDataFile::WriteLength24(uint32_t length) {
    uint8_t out[3] = {static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8),
                      static_cast<uint8_t>(length)};
    WriteBytes(out, 3, true);
}

void CAppletDataFile::WriteU32(uint32_t value) {
    uint8_t out[4];
    StoreU32BigEndian(out, value);
    WriteBytes(out, 4, true);
}

void CAppletDataFile::WriteRecord(char tag, std::string_view text) {
    // Declared out here because text may become a view of it and is used until the end.
    std::string cut;
    if (text.size() > kMaxRecordLength) {
        cut = Utf8Cut(text, kMaxRecordLength);
        text = cut;
    }
    WriteBytes(&tag, 1, true);
    WriteLength24(static_cast<uint32_t>(text.size()));
    WriteBytes(text.data(), text.size(), true);
}

void CAppletDataFile::WriteModifiedRecord(uint32_t time) {
    char tag = 'M';
    WriteBytes(&tag, 1, true);
    WriteLength24(4);
    WriteU32(time);
}

// Moves the position to 0 and back, so the bytes patch the placeholder and later writes still go
// to the end. The placeholder must have been written first, or the header would be appended like
// any other bytes.
void CAppletDataFile::WriteHeader(const uint8_t* header, size_t size) {
    if (m_failed) return;  // the file is discarded on Close
    uint64_t back = m_position;
    m_position = 0;
    WriteBytes(header, size, false);
    m_position = back;
}

// Sets the byte count back to 0, so GetTotalBytes has to be read before. A second call finds no
// open file and only repeats whether the first one failed.
bool CAppletDataFile::Close() {
    if (m_file.Fd() < 0) {
        m_open = false;
        m_bytesWritten = 0;
        return !m_failed;
    }
    Flush();
    // A file that could not be written whole is removed: the previous one stays in its place.
    if (m_failed)
        m_file.Discard();
    else if (m_commitLater ? !m_file.Close() : !m_file.Commit())
        Fail(errno);
    m_bytesWritten = 0;
    m_open = false;
    m_used = 0;
    m_buffer.reset();
    return !m_failed;
}

}  // namespace pernoly
