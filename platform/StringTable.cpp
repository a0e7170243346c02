/*
 * Looks up program texts by id and fills their numbered inserts. The per-resource tables are
 * merged into one sorted vector on first use, which lookups then search by bisection.
 * FormatMessageId chains the two halves: it fetches the text, empty for an unknown id, and
 * FormatMessageText scans it once, asking each MsgArg to render itself. Inserted text goes
 * straight to the output and is not scanned again, so a percent sign in an argument stays literal.
 */
#include "platform/StringTable.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace pernoly {

// Defined in resources/: every string-table entry of the program.
extern const StringEntry* const kStringTables[];
extern const size_t kStringTableSizes[];
extern const size_t kStringTableCount;

const std::vector<StringEntry>& AllStrings() {
    static const std::vector<StringEntry> table = [] {
        std::vector<StringEntry> all;
        for (size_t t = 0; t < kStringTableCount; ++t)
            all.insert(all.end(), kStringTables[t], kStringTables[t] + kStringTableSizes[t]);
        // Lookup by lower_bound needs this order. Stability keeps entries that share an id in
        // table order, so the earliest one is found, while the later ones stay visible to a
        // uniqueness check.
        std::stable_sort(all.begin(), all.end(),
                         [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
        return all;
    }();
    return table;
}

std::optional<std::string> LoadStringId(uint32_t id) {
    const auto& table = AllStrings();
    auto it = std::lower_bound(table.begin(), table.end(), id,
                               [](const StringEntry& e, uint32_t key) { return e.id < key; });
    // lower_bound gives the first id not below the key, which may be a larger one or the end.
    if (it == table.end() || it->id != id) return std::nullopt;
    return std::string(it->text);
}

std::string StringOf(uint32_t id) { return LoadStringId(id).value_or(std::string()); }

std::string MsgArg::Render(const std::string& conversion) const {
    if (!m_number) return m_text;
    if (conversion.empty()) return std::to_string(m_signed);
    // Only a plain integer conversion is honoured; anything else prints the decimal value.
    char type = conversion.back();
    std::string flags = conversion.substr(0, conversion.size() - 1);
    for (char c : flags)
        if (!(c == '-' || c == '0' || c == '+' || c == ' ' || c == '#' || (c >= '1' && c <= '9') || c == 'l' ||
              c == 'h' || c == 'I'))
            return std::to_string(m_signed);
    // Length letters are dropped because the PRI macros supply the right one: "08lx" leaves "08",
    // giving "%08x", so 255 prints as 000000ff.
    std::string width;
    for (char c : flags)
        if (c != 'l' && c != 'h' && c != 'I') width += c;
    char buf[64];
    // The unsigned and hex forms print the low 32 bits, so -1 with "x" gives ffffffff; "d" and "i"
    // keep all 64.
    switch (type) {
        case 'u':
            snprintf(buf, sizeof buf, ("%" + width + PRIu32).c_str(), static_cast<uint32_t>(m_signed));
            break;
        case 'd':
        case 'i':
            snprintf(buf, sizeof buf, ("%" + width + PRId64).c_str(), m_signed);
            break;
        case 'x':
            snprintf(buf, sizeof buf, ("%" + width + PRIx32).c_str(), static_cast<uint32_t>(m_signed));
            break;
        case 'X':
            snprintf(buf, sizeof buf, ("%" + width + PRIX32).c_str(), static_cast<uint32_t>(m_signed));
            break;
        default:
            return std::to_string(m_signed);
    }
    return buf;
}

std::string FormatMessageText(const std::string& format, const std::vector<MsgArg>& args) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A percent sign that ends the format has nothing to introduce and is copied as it is.
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        char n = format[i + 1];
        if (n == '0') return out;
        if (n >= '1' && n <= '9') {
            // At most two digits are read: "%123" is insert 12 followed by a literal 3. An
            // unclosed "!" is left in place as ordinary text.
            size_t j = i + 1;
            int index = 0;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9' && index < 10) index = index * 10 + (format[j++] - '0');
            std::string conversion;
            if (j < format.size() && format[j] == '!') {
                size_t close = format.find('!', j + 1);
                if (close != std::string::npos) {
                    conversion = format.substr(j + 1, close - j - 1);
                    j = close + 1;
                }
            }
            // Inserts count from 1; a number without an argument adds nothing, yet its marker is
            // still skipped.
            if (index >= 1 && static_cast<size_t>(index) <= args.size()) out += args[index - 1].Render(conversion);
            // The loop's own increment then lands on j.
            i = j - 1;
            continue;
        }
        switch (n) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: out += n; break;  // "%%", "%.", "%!" and the like stand for the character
        }
        ++i;
    }
    return out;
}

std::string FormatMessageId(uint32_t id, const std::vector<MsgArg>& args) {
    return FormatMessageText(StringOf(id), args);
}

std::string StringPrintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list copy;
    // Measuring uses up a va_list, so it runs on a copy and ap stays fresh for the real write.
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One extra byte holds the terminating NUL that vsnprintf writes; the second resize cuts
        // it off.
        out.resize(static_cast<size_t>(n) + 1);
        vsnprintf(out.data(), out.size(), format, ap);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap);
    return out;
}

}  // namespace pernoly
