// A minimal archive: little-endian 32-bit integers and length-prefixed strings (a byte; 0xFF
// then a 16-bit length; 0xFFFF then a 32-bit length), written to or read from a byte buffer.
// Reading past the end marks the archive failed and yields zeros and empty strings.
#pragma once

#include <cstdint>
#include <string>

namespace pernoly {

class CArchive {
public:
    // An archive that stores into an empty buffer.
    CArchive() = default;
    // An archive that loads from the bytes.
    explicit CArchive(std::string bytes) : m_buffer(std::move(bytes)), m_loading(true) {}

    bool IsStoring() const { return !m_loading; }
    bool IsLoading() const { return m_loading; }
    bool Failed() const { return m_failed; }
    const std::string& Bytes() const { return m_buffer; }

    CArchive& operator<<(uint32_t value);
    CArchive& operator<<(int32_t value) { return *this << static_cast<uint32_t>(value); }
    CArchive& operator<<(const std::string& text);
    CArchive& operator>>(uint32_t& value);
    CArchive& operator>>(int32_t& value);
    CArchive& operator>>(std::string& text);

private:
    bool Take(size_t count, std::string& out);
    uint32_t TakeUnsigned(size_t bytes);

    std::string m_buffer;
    size_t m_read = 0;
    bool m_loading = false;
    bool m_failed = false;
};

}  // namespace pernoly
