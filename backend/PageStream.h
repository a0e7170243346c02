// The byte source the HTML lexer and the script link finder read a page from.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pernoly {

// Page content read for parsing stops here, so that a huge or mislabelled file cannot
// exhaust memory; the page is still checked.
inline constexpr size_t kMaxParsedPageBytes = size_t{64} << 20;

// Read gives up to count bytes, 0 only at the end of the data; a failure throws.
class CPageStream {
public:
    virtual ~CPageStream() = default;
    virtual size_t Read(void* buffer, size_t count) = 0;
};

// A failure to read page bytes, carrying the operating system's error code (-1: none).
class CPageReadError : public std::runtime_error {
public:
    CPageReadError(const std::string& message, int osError) : std::runtime_error(message), m_osError(osError) {}
    int GetOsError() const { return m_osError; }

private:
    int m_osError;
};

// Bytes held in memory, handed out at most chunk bytes per read; the text must outlive it.
class CMemoryPageStream : public CPageStream {
public:
    explicit CMemoryPageStream(std::string_view data, size_t chunk = static_cast<size_t>(-1))
        : m_data(data), m_chunk(chunk == 0 ? 1 : chunk) {}
    size_t Read(void* buffer, size_t count) override;
    size_t Position() const { return m_pos; }

private:
    std::string_view m_data;
    size_t m_chunk;
    size_t m_pos = 0;
};

}  // namespace pernoly
