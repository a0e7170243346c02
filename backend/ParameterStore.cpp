/*
 * Reads decimal text into 32-bit integers and builds the store's integer access on its text
 * access, so both share the same rows.
 */
#include "backend/ParameterStore.h"

#include "platform/Text.h"

namespace pernoly {

bool ScanInt32(const std::string& text, int32_t& out) {
    size_t i = 0;
    while (i < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    // Unsigned arithmetic wraps, which keeps exactly the low bits of the value.
    uint64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + static_cast<uint64_t>(text[i++] - '0');
    // Two's complement negation without signed overflow: "-1" becomes all one bits, which the
    // casts below turn into -1.
    if (negative) value = ~value + 1;
    out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

int32_t AtoiInt32(const std::string& text) {
    int32_t value = 0;
    return ScanInt32(text, value) ? value : 0;
}

bool IParameterStore::SetParameterInt(const std::string& section, const std::string& key, int32_t value) {
    const std::string text = std::to_string(value);
    return SetParameter(section, key, text.c_str());
}

int32_t IParameterStore::GetParameterInt(const std::string& section, const std::string& key, int32_t defaultValue) {
    // The null default makes a missing or NULL row come back as nullopt; stored text without
    // digits therefore gives 0, not defaultValue.
    std::optional<std::string> text = GetParameter(section, key, nullptr);
    return text ? AtoiInt32(*text) : defaultValue;
}

}  // namespace pernoly
