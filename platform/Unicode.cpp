#include "platform/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <vector>

namespace pernoly {

namespace {

void AppendUtf8(std::string& out, UChar32 c) {
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    out.append(buffer, static_cast<size_t>(length));
}

// Letters that no decomposition takes to a base letter, each with the letter it is filed under.
char WrittenForLetter(UChar32 c) {
    switch (u_tolower(c)) {
        case 0x00DF:  // sharp s (its capital folds to it)
            return 'S';
        case 0x00E6:  // ae
            return 'A';
        case 0x0153:  // oe
        case 0x00F8:  // o with stroke
            return 'O';
        case 0x0111:  // d with stroke
        case 0x00F0:  // eth
            return 'D';
        case 0x0142:  // l with stroke
            return 'L';
        case 0x0127:  // h with stroke
            return 'H';
        case 0x0131:  // dotless i
            return 'I';
        case 0x0167:  // t with stroke
        case 0x00FE:  // thorn
            return 'T';
        case 0x014B:  // eng
            return 'N';
        case 0x0138:  // kra
            return 'K';
        default:
            return 0;
    }
}

}  // namespace

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out.append(text.data() + start, static_cast<size_t>(i - start));
            continue;
        }
        AppendUtf8(out, u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }
    return out;
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    const std::string t = FoldCase(text), p = FoldCase(prefix);
    return t.compare(0, p.size(), p) == 0 && t.size() >= p.size();
}

char IndexLetterOf(std::string_view text) {
    if (text.empty()) return 0;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
    if (c < 0) return 0;
    auto ascii = [](UChar32 letter) -> char {
        if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
        if (letter >= 'A' && letter <= 'Z') return static_cast<char>(letter);
        return 0;
    };
    if (char a = ascii(c)) return a;
    UErrorCode status = U_ZERO_ERROR;
    if (!u_isalpha(c) || uscript_getScript(c, &status) != USCRIPT_LATIN || U_FAILURE(status)) return 0;
    if (char written = WrittenForLetter(c)) return written;
    // The compatibility decomposition starts with the base letter (fullwidth and ligature forms
    // included); the marks follow it.
    const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
    if (U_FAILURE(status)) return 0;
    UChar buffer[32];
    int32_t n = unorm2_getDecomposition(nfkd, c, buffer, 32, &status);
    if (U_FAILURE(status) || n <= 0) return 0;
    UChar32 first;
    int32_t at = 0;
    U16_NEXT(buffer, at, n, first);
    if (char a = ascii(first)) return a;
    return WrittenForLetter(first);
}

std::string CaseFoldScript() {
    // Runs of code points that fold by the same offset, one or two apart: start, count, offset,
    // step. The whole table is a few hundred runs.
    struct Run {
        UChar32 start;
        int32_t count, delta, step;
    };
    std::vector<Run> runs;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        const UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        if (f == c) continue;
        const int32_t delta = f - c;
        if (!runs.empty()) {
            Run& r = runs.back();
            const UChar32 last = r.start + (r.count - 1) * r.step;
            if (r.delta == delta && r.count == 1 && (c - last == 1 || c - last == 2)) {
                r.step = c - last;
                ++r.count;
                continue;
            }
            if (r.delta == delta && r.count > 1 && c - last == r.step) {
                ++r.count;
                continue;
            }
        }
        runs.push_back({c, 1, delta, 1});
    }
    std::string out =
        "<script id=\"pernoly-case-fold\">\n"
        "// Simple case folding as the search program folds (generated from ICU by\n"
        "// tools/make_case_fold_table; do not edit): runs of start, count, offset, step.\n"
        "var pernolyFoldRuns = [";
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i) out += i % 8 == 0 ? ",\n  " : ",";
        out += std::to_string(runs[i].start) + "," + std::to_string(runs[i].count) + "," +
               std::to_string(runs[i].delta) + "," + std::to_string(runs[i].step);
    }
    out +=
        "];\n"
        "var pernolyFoldMap = null;\n"
        "function foldCase(text) {\n"
        "  if (!pernolyFoldMap) {\n"
        "    pernolyFoldMap = new Map();\n"
        "    for (var r = 0; r < pernolyFoldRuns.length; r += 4)\n"
        "      for (var k = 0; k < pernolyFoldRuns[r + 1]; k++) {\n"
        "        var from = pernolyFoldRuns[r] + k * pernolyFoldRuns[r + 3];\n"
        "        pernolyFoldMap.set(from, from + pernolyFoldRuns[r + 2]);\n"
        "      }\n"
        "  }\n"
        "  var out = \"\";\n"
        "  for (var ch of String(text)) {\n"
        "    var c = ch.codePointAt(0), f = pernolyFoldMap.get(c);\n"
        "    out += f === undefined ? ch : String.fromCodePoint(f);\n"
        "  }\n"
        "  return out;\n"
        "}\n"
        "</script>\n";
    return out;
}

}  // namespace pernoly
