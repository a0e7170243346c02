// The binary data files that the published applets and the search program read instead of the
// site database: a common 32-byte header, then the records of the file type. This header holds
// what every type shares: the big-endian and variable-length encoders, front-coded strings,
// tagged records, the header record and the writer base with its error handling.
//
// Writing is buffered; the in-place patches (header, letter and offset tables) go to the buffer
// or, when those bytes are already on disk, to the file with pwrite. A failing write is kept as
// the writer's first error and shown once through the box layer; later writes are skipped, and
// Close answers false. The file is written beside its path and takes its place on Close (or with
// its script form); a file that could not be written whole is removed, the previous one kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/Exception.h"
#include "platform/SafeFile.h"

namespace pernoly {

// Stores value at out[0..3], most significant byte first.
void StoreU32BigEndian(uint8_t* out, uint32_t value);
uint32_t LoadU32BigEndian(const uint8_t* in);

// Shows a file error through the box layer; a scheduled run logs it and goes on.
void ReportFileException(const CFileException& error);

// The header record: 64 bytes, zeroed, then the common part and the type's own fields.
struct CDataFileHeader {
    static constexpr size_t kCommonSize = 32;
    static constexpr size_t kIndex1Size = 52;
    static constexpr size_t kTree1Size = 48;
    static constexpr size_t kCgi1Size = 64;

    uint8_t bytes[64] = {};

    // Magic "Vemo", the two-letter type, version 2, the file length and the close time.
    void Init(const char type[2], uint32_t fileLength, uint32_t closeTime);
    void InitIndex1(uint32_t keywords, uint32_t urls, uint32_t keywordChars, uint32_t urlChars,
                    uint32_t titleChars);
    void InitTree1(uint32_t nodes, uint32_t urlChars, uint32_t titleChars, uint32_t maxDepth);
    void InitCgi1(uint32_t headerLength, uint32_t phraseArea, uint32_t offsetTable, uint32_t phrases);
};

// The S1 letter table: entry 0 for non-letters, 1..26 for A..Z; count and run offset each.
struct CDataFileLetterTable {
    static constexpr int kEntries = 27;
    struct Entry {
        uint32_t count = 0;
        uint32_t offset = 0;
    };
    Entry entries[kEntries];
};

class CAppletDataFile {
public:
    static constexpr size_t kMaxRecordLength = (1u << 24) - 1;

    CAppletDataFile();
    // Does not close: each type's destructor closes through its own Close.
    virtual ~CAppletDataFile();
    CAppletDataFile(const CAppletDataFile&) = delete;
    CAppletDataFile& operator=(const CAppletDataFile&) = delete;

    // Starts the file that replaces path on Close; false (with the reason in error when given)
    // when it cannot.
    // below: the guarded tree the path may lie in (CSafeFile::Create).
    bool OpenForWrite(const std::string& path, CFileException* error = nullptr,
                      const CFolderHandle* below = nullptr);
    // Flushes and closes; false when any write of this file failed.
    virtual bool Close();
    // After OpenForWrite: Close then leaves the whole file beside its path, for File() to be put
    // in place with the file made from it (CSafeFile::CommitTogether).
    void CommitLater() { m_commitLater = true; }
    CSafeFile& File() { return m_file; }

    // Appends bytes at the write position (or patches when the position was moved back).
    // Counted bytes add to the running file length; in-place patches are not counted.
    void WriteBytes(const void* bytes, size_t count, bool countInLength) {
        if (m_position == m_flushed + m_used && kBufferSize - m_used >= count && m_open && !m_failed) {
            std::memcpy(m_buffer.get() + m_used, bytes, count);
            m_used += count;
            m_position += count;
            if (countInLength) m_bytesWritten += static_cast<int32_t>(count);
            return;
        }
        WriteBytesSlow(bytes, count, countInLength);
    }
    void WriteString(std::string_view text);
    // Long form: shared-prefix count (0-255), the rest, a zero byte.
    void WritePrefixString(std::string& previous, std::string_view text);
    // Short form: count byte only when 1-25, the rest, a zero byte.
    void WriteShortPrefixString(std::string& previous, std::string_view text);
    void WriteVarInt(uint32_t value);
    void WriteLength24(uint32_t length);
    void WriteU32(uint32_t value);
    // Tag, 24-bit length, body; a body past 2^24-1 bytes is cut on a UTF-8 boundary.
    void WriteRecord(char tag, std::string_view text);
    void WriteModifiedRecord(uint32_t time);

    int32_t GetTotalBytes() const { return m_bytesWritten; }
    bool IsOpen() const { return m_open; }
    bool Failed() const { return m_failed; }
    const CFileException& Error() const { return m_error; }
    const std::string& Path() const { return m_path; }

    // File positions for the in-place patches.
    uint64_t GetPosition() const { return m_position; }
    void Seek(uint64_t position) { m_position = position; }

    // Bytes a prefix shares with the previous text, up to the limit.
    static size_t SharedPrefix(std::string_view previous, std::string_view text, size_t limit);

protected:
    // Writes the header bytes over the placeholder at offset 0.
    void WriteHeader(const uint8_t* header, size_t size);

private:
    static constexpr size_t kBufferSize = 1 << 16;

    void WriteBytesSlow(const void* bytes, size_t count, bool countInLength);
    void Append(const uint8_t* bytes, size_t count);
    void Patch(uint64_t position, const uint8_t* bytes, size_t count);
    bool Flush();
    void Fail(int osError);

    int32_t m_bytesWritten = 0;
    bool m_open = false;
    bool m_failed = false;
    bool m_commitLater = false;
    CSafeFile m_file;
    uint64_t m_flushed = 0;   // bytes already in the file
    uint64_t m_position = 0;  // where the next write goes
    std::unique_ptr<uint8_t[]> m_buffer;  // the bytes after m_flushed
    size_t m_used = 0;
    std::string m_path;
    CFileException m_error;
};

}  // namespace pernoly
