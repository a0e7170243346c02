// Fuzz target: a robots.txt and a path (split at the first zero byte) through the rules; then
// the first line's text as one Disallow pattern, checked against a plain dynamic-programming
// match of "*" and a final "$" (on octets the normalising leaves alone, so the two compare).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "backend/RobotsTxt.h"

namespace {

// Whether pattern (with "*" for any run, a final "$" for the end) matches a prefix of path.
bool ReferenceMatch(std::string_view pattern, std::string_view path) {
    bool anchored = !pattern.empty() && pattern.back() == '$';
    if (anchored) pattern.remove_suffix(1);
    // reach[j]: the pattern read so far can end just before path[j].
    std::vector<char> reach(path.size() + 1, 0);
    reach[0] = 1;
    for (char p : pattern) {
        std::vector<char> next(path.size() + 1, 0);
        for (size_t j = 0; j <= path.size(); ++j) {
            if (!reach[j]) continue;
            if (p == '*') {
                for (size_t k = j; k <= path.size(); ++k) next[k] = 1;
                break;
            }
            if (j < path.size() && path[j] == p) next[j + 1] = 1;
        }
        reach.swap(next);
    }
    if (anchored) return reach[path.size()] != 0;
    for (char r : reach)
        if (r) return true;
    return false;
}

bool Plain(std::string_view text) {
    for (char c : text)
        if (c <= 0x20 || c >= 0x7F || c == '%' || c == '#') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view file = input.substr(0, split);
    const std::string_view path =
        split == std::string_view::npos ? std::string_view("/") : input.substr(split + 1);
    const pernoly::CRobotsRules rules = pernoly::CRobotsRules::Parse(file, "fuzzbot");
    rules.IsAllowed(path);

    const std::string_view pattern = file.substr(0, file.find('\n'));
    if (pattern.empty() || pattern.front() != '/' || !Plain(pattern) || !Plain(path) || path.empty() ||
        path.front() != '/' || path == "/robots.txt")
        return 0;
    const std::string robots = "User-agent: *\nDisallow: " + std::string(pattern) + "\n";
    const bool allowed = pernoly::CRobotsRules::Parse(robots, "fuzzbot").IsAllowed(path);
    if (allowed == ReferenceMatch(pattern, path)) std::abort();
    return 0;
}
