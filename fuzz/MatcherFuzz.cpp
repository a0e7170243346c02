// Fuzz target: a pattern and a text (split at the first zero byte) through the matcher; the
// answer must not depend on the thread's scratch state, and a failed compile matches nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/Matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view pattern = input.substr(0, split);
    const std::string_view text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    pernoly::Matcher m;
    int error = 0;
    const bool compiled = m.Compile(pattern, &error) == 0;
    const bool first = m.Match(text);
    if (!compiled && first) std::abort();
    if (m.Match(text) != first) std::abort();
    pernoly::Matcher copy(m);
    copy.Union(m);
    if (copy.Match(text) != first) std::abort();
    return 0;
}
