/*
 * Hands out in-memory bytes in order, each read bounded by request, chunk and remaining data.
 */
#include "backend/PageStream.h"

#include <algorithm>
#include <cstring>

namespace pernoly {

size_t CMemoryPageStream::Read(void* buffer, size_t count) {
    const size_t n = std::min({count, m_chunk, m_data.size() - m_pos});
    std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

}  // namespace pernoly
