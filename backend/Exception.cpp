#include "backend/Exception.h"

#include <cstring>

namespace pernoly {

namespace {
std::string SystemErrorText(int osError) {
    char buffer[256];
    // The GNU strerror_r answers a pointer that may or may not be the buffer.
    const char* text = strerror_r(osError, buffer, sizeof buffer);
    return text ? text : "";
}
}  // namespace

CFileException::CFileException(int osError) : CFileException(osError, SystemErrorText(osError)) {}

}  // namespace pernoly
