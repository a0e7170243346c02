/*
 * Fits the program's product version data into a string-table format, giving an empty string when
 * that data cannot be read.
 */
#include "app/TavrellApp.h"

#include <cstdarg>
#include <cstdio>

#include "platform/Shell.h"
#include "platform/StringTable.h"

namespace pernoly {

namespace {

// The format is the program's own string-table text; only the program's values go in.
std::string FormatOwnText(const std::string& format, ...) {
    va_list ap;
    va_start(ap, format);
    char buffer[256];
    int n = vsnprintf(buffer, sizeof buffer, format.c_str(), ap);
    va_end(ap);
    // vsnprintf returns the length the full text needs, not what it wrote: for 300 the result is
    // cut to the 255 characters in the buffer.
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

}  // namespace

std::string CTavrellApp::BuildVersionStrings(uint32_t formatId) {
    std::string name, special;
    uint16_t major = 0, minor = 0, build = 0;
    char release = ' ';
    if (!GetProductVersion(nullptr, &name, &major, &minor, &release, &build, &special)) return {};
    if (!special.empty()) special = " " + special;
    // The string's placeholders must take these arguments in this order and of these types.
    return FormatOwnText(StringOf(formatId), name.c_str(), static_cast<unsigned>(major), static_cast<unsigned>(minor),
                         release, special.c_str(), static_cast<unsigned>(build));
}

}  // namespace pernoly
