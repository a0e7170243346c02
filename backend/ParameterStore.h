// The option table of a site database as the option records see it: one text value per
// (section, key). The site database implements it; the records reach the database only here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pernoly {

// Decimal text to a 32-bit integer the way the C library's atoi and "%d" scans behave on the
// platform, without depending on it: leading white space, an optional sign, the digits up to
// the first other character, the value kept to its low 32 bits. False when there are no digits.
bool ScanInt32(const std::string& text, int32_t& out);
// As ScanInt32, 0 when there are no digits.
int32_t AtoiInt32(const std::string& text);

class IParameterStore {
public:
    virtual ~IParameterStore() = default;

    // Replaces the row of (section, key); a null value is stored as NULL. False when a
    // statement failed.
    virtual bool SetParameter(const std::string& section, const std::string& key, const char* value) = 0;
    // The row's value; the default (nullopt for a null default) when there is no row or its
    // value is NULL.
    virtual std::optional<std::string> GetParameter(const std::string& section, const std::string& key,
                                                    const char* defaultText) = 0;
    // A batch of writes that lands as a whole: End with commit false, or any failed write
    // inside the batch, leaves the table as it was before Begin.
    // True when the table has a row for (section, key), a NULL one included: the key is the
    // store's own, not the reader's default. This default cannot see NULL rows.
    virtual bool HoldsParameter(const std::string& section, const std::string& key) {
        return GetParameter(section, key, nullptr).has_value();
    }
    virtual bool BeginParameterBatch() = 0;
    virtual bool EndParameterBatch(bool commit) = 0;

    // The "%d" text through SetParameter.
    virtual bool SetParameterInt(const std::string& section, const std::string& key, int32_t value);
    // The stored text read as AtoiInt32 does; the default when there is no row or it is NULL.
    virtual int32_t GetParameterInt(const std::string& section, const std::string& key, int32_t defaultValue);
};

}  // namespace pernoly
