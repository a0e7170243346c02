#include "platform/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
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

// The full folding of one code point, in UTF-16 units; at most three code points.
int32_t FullFold(UChar32 c, UChar* out, int32_t capacity) {
    UChar in[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(in, n, c);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(out, capacity, in, n, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status) || length > capacity) {
        n = 0;
        U16_APPEND_UNSAFE(out, n, u_foldCase(c, U_FOLD_CASE_DEFAULT));
        return n;
    }
    return length;
}

}  // namespace

std::string FoldCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            // Most phrases are ASCII: their folding is their lower case.
            const char c = static_cast<char>(s[i++]);
            out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
            continue;
        }
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out.append(text.data() + start, static_cast<size_t>(i - start));
            continue;
        }
        UChar folded[8];
        const int32_t n = FullFold(c, folded, 8);
        for (int32_t at = 0; at < n;) {
            UChar32 f;
            U16_NEXT(folded, at, n, f);
            AppendUtf8(out, f);
        }
    }
    return out;
}

namespace {

// One root collator per thread: a collator is not to be shared by threads that use it at once.
UCollator* RootCollator() {
    struct Holder {
        UCollator* collator = nullptr;
        Holder() {
            UErrorCode status = U_ZERO_ERROR;
            collator = ucol_open("", &status);
            if (U_FAILURE(status)) collator = nullptr;
        }
        ~Holder() {
            if (collator) ucol_close(collator);
        }
    };
    thread_local Holder holder;
    return holder.collator;
}

}  // namespace

int CollationCompare(std::string_view a, std::string_view b) {
    UCollator* collator = RootCollator();
    if (!collator) return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                static_cast<int32_t>(b.size()), &status);
    if (U_FAILURE(status)) return a.compare(b);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::string CollationKey(std::string_view text) {
    std::u16string units(text.size(), u'\0');
    int32_t n = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &n, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    UCollator* collator = RootCollator();
    if (U_FAILURE(status) || !collator) return std::string(text);
    std::string key(text.size() * 3 + 16, '\0');
    for (;;) {
        const int32_t need = ucol_getSortKey(collator, units.data(), n, reinterpret_cast<uint8_t*>(key.data()),
                                             static_cast<int32_t>(key.size()));
        if (need <= static_cast<int32_t>(key.size())) {
            // The key ends with a 0 byte, which adds nothing to a comparison.
            key.resize(need > 0 ? static_cast<size_t>(need - 1) : 0);
            return key;
        }
        key.resize(static_cast<size_t>(need));
    }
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
    // Runs of code points that fold to one code point by the same offset, one or two apart:
    // start, count, offset, step. The whole table is a few hundred runs. The hundred or so
    // code points that fold to several are listed apart, each with its folded text.
    struct Run {
        UChar32 start;
        int32_t count, delta, step;
    };
    std::vector<Run> runs;
    std::string several;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (U_IS_SURROGATE(c)) continue;
        UChar units[8];
        const int32_t n = FullFold(c, units, 8);
        UChar32 f;
        int32_t at = 0;
        U16_NEXT(units, at, n, f);
        if (at < n) {
            if (!several.empty()) several += ",";
            several += std::to_string(c) + ",[";
            for (int32_t k = 0; k < n;) {
                U16_NEXT(units, k, n, f);
                several += (k == U16_LENGTH(f) ? "" : ",") + std::to_string(f);
            }
            several += "]";
            continue;
        }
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
        "// Full case folding as the search program folds (generated from ICU by\n"
        "// tools/make_case_fold_table; do not edit): runs of start, count, offset, step, then the\n"
        "// code points that fold to several, each with them.\n"
        "var pernolyFoldRuns = [";
    for (size_t i = 0; i < runs.size(); ++i) {
        if (i) out += i % 8 == 0 ? ",\n  " : ",";
        out += std::to_string(runs[i].start) + "," + std::to_string(runs[i].count) + "," +
               std::to_string(runs[i].delta) + "," + std::to_string(runs[i].step);
    }
    out += "];\nvar pernolyFoldSeveral = [" + several + "];\n";
    out +=
        "var pernolyFoldMap = null;\n"
        "function foldCase(text) {\n"
        "  if (!pernolyFoldMap) {\n"
        "    pernolyFoldMap = new Map();\n"
        "    for (var r = 0; r < pernolyFoldRuns.length; r += 4)\n"
        "      for (var k = 0; k < pernolyFoldRuns[r + 1]; k++) {\n"
        "        var from = pernolyFoldRuns[r] + k * pernolyFoldRuns[r + 3];\n"
        "        pernolyFoldMap.set(from, String.fromCodePoint(from + pernolyFoldRuns[r + 2]));\n"
        "      }\n"
        "    for (var s = 0; s < pernolyFoldSeveral.length; s += 2)\n"
        "      pernolyFoldMap.set(pernolyFoldSeveral[s], String.fromCodePoint.apply(null, pernolyFoldSeveral[s + 1]));\n"
        "  }\n"
        "  var out = \"\";\n"
        "  for (var ch of String(text)) {\n"
        "    var f = pernolyFoldMap.get(ch.codePointAt(0));\n"
        "    out += f === undefined ? ch : f;\n"
        "  }\n"
        "  return out;\n"
        "}\n"
        "</script>\n";
    return out;
}

}  // namespace pernoly
