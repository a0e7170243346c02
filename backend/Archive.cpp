/*
 * Writes integers and strings into one byte buffer and reads them back in the same order, since no
 * type tags are stored. Numbers are little-endian whatever the host, and strings carry a length
 * prefix. Reads go through Take, whose failure flag makes later reads yield 0 or empty text.
 */
#include "backend/Archive.h"

namespace pernoly {

namespace {
void PutUnsigned(std::string& out, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
}  // namespace

CArchive& CArchive::operator<<(uint32_t value) {
    PutUnsigned(m_buffer, value, 4);
    return *this;
}

CArchive& CArchive::operator<<(const std::string& text) {
    const size_t n = text.size();
    // 0xFF and 0xFFFF are markers for a wider length, so a 255-byte string already takes the
    // second form; 300 bytes gives FF 2C 01.
    if (n < 0xFF) {
        PutUnsigned(m_buffer, static_cast<uint32_t>(n), 1);
    } else if (n < 0xFFFF) {
        PutUnsigned(m_buffer, 0xFF, 1);
        PutUnsigned(m_buffer, static_cast<uint32_t>(n), 2);
    } else {
        PutUnsigned(m_buffer, 0xFF, 1);
        PutUnsigned(m_buffer, 0xFFFF, 2);
        PutUnsigned(m_buffer, static_cast<uint32_t>(n), 4);
    }
    m_buffer += text;
    return *this;
}

bool CArchive::Take(size_t count, std::string& out) {
    // Subtracting avoids the overflow m_read + count could have; m_read never passes the end.
    if (m_failed || m_buffer.size() - m_read < count) {
        m_failed = true;
        return false;
    }
    out.assign(m_buffer, m_read, count);
    m_read += count;
    return true;
}

uint32_t CArchive::TakeUnsigned(size_t bytes) {
    std::string raw;
    if (!Take(bytes, raw)) return 0;
    uint32_t value = 0;
    // Without the unsigned char step, bytes from 0x80 up could sign-extend into the higher bits.
    for (size_t i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(raw[i])) << (8 * i);
    return value;
}

CArchive& CArchive::operator>>(uint32_t& value) {
    value = TakeUnsigned(4);
    return *this;
}

CArchive& CArchive::operator>>(int32_t& value) {
    value = static_cast<int32_t>(TakeUnsigned(4));
    return *this;
}

CArchive& CArchive::operator>>(std::string& text) {
    text.clear();
    uint32_t n = TakeUnsigned(1);
    if (n == 0xFF) {
        n = TakeUnsigned(2);
        if (n == 0xFFFF) n = TakeUnsigned(4);
    }
    if (!m_failed) Take(n, text);
    return *this;
}

}  // namespace pernoly
