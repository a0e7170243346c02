// Base of every persisted option record. A record lists its entries once, in Exchange, as
// (section, key, field, default) steps; the same list reads and writes the registry profile,
// a private ini file and the site database's option table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Secret.h"

namespace pernoly {

class IParameterStore;

// An owned text that may be absent ("no text").
using OptionText = std::optional<std::string>;

// A copy of the text; no text for null.
OptionText DuplicateString(const char* text);
// Replaces the field by a copy of the text (null gives no text); the copy is taken first, so
// assigning a field its own text is harmless. Returns the field's text, null for none.
const char* AssignString(const char* text, OptionText& field);
// The field's text, null for none.
inline const char* TextOf(const OptionText& field) { return field ? field->c_str() : nullptr; }
void CopyStringList(std::vector<std::string>& destination, const std::vector<std::string>& source);

// The run-time class record of an option record: its name and its base's.
struct CRuntimeClassRecord {
    const char* className;
    const char* baseClassName;
};

class CSaveOptions {
public:
    static constexpr CRuntimeClassRecord kRuntimeClass{"CSaveOptions", "CObject"};
    virtual const CRuntimeClassRecord& GetRuntimeClass() const { return kRuntimeClass; }

    // Exchange modes: a write when the low four bits are set, else a read.
    static constexpr int kSaveRegistry = 1;
    static constexpr int kSaveFile = 2;
    static constexpr int kSaveDatabase = 3;
    static constexpr int kLoadRegistry = 16;
    static constexpr int kLoadFile = 32;
    static constexpr int kLoadDatabase = 48;

    virtual ~CSaveOptions() = default;

    // Every key in one batch: either the whole record lands or the table keeps its old values.
    // False when the batch failed.
    virtual bool SaveToDatabase(IParameterStore& database);
    virtual void SaveToFile(const std::string& iniFile);
    virtual void LoadFromDatabase(IParameterStore& database);
    virtual void LoadFromFile(const std::string& iniFile);
    // One read or one write of the whole profile, so a record is never seen half saved.
    virtual void SaveToRegistry();
    virtual void LoadFromRegistry();
    // A site's records: each key the database holds from it, every other from the user store.
    // A document need not hold every section (one the scan tool made holds none of them), and
    // a section it does not hold is the user's.
    void LoadFromDatabaseOverRegistry(IParameterStore& database);
    // Copies into the user store only the keys the database holds; an empty value never
    // replaces a sealed password there (only the user's own edit may clear one).
    void SaveHeldToRegistry(IParameterStore& database);
    virtual void Exchange(int mode, const std::string& iniFile, IParameterStore* database) = 0;

    static bool IsWriteMode(int mode) { return (mode & 0xF) != 0; }

    // A read that finds an empty text leaves the field with no text; writing no text removes
    // the key (NULL in the database).
    static void ExchangeString(const std::string& section, const std::string& key, OptionText& field,
                               const char* defaultText, int mode, const std::string& iniFile, IParameterStore* db);
    // An empty string is written as an empty value and loads back empty.
    static void ExchangeCString(const std::string& section, const std::string& key, std::string& field,
                                const char* defaultText, int mode, const std::string& iniFile, IParameterStore* db);
    static void ExchangeInt(const std::string& section, const std::string& key, int32_t& field, int32_t defaultValue,
                            int mode, const std::string& iniFile, IParameterStore* db);
    static void ExchangeDword(const std::string& section, const std::string& key, uint32_t& field,
                              uint32_t defaultValue, int mode, const std::string& iniFile, IParameterStore* db);
    static void ExchangeShort(const std::string& section, const std::string& key, uint16_t& field,
                              uint16_t defaultValue, int mode, const std::string& iniFile, IParameterStore* db);
    static void ExchangeBool(const std::string& section, const std::string& key, bool& field, bool defaultValue,
                             int mode, const std::string& iniFile, IParameterStore* db);
    // "<base>Count", then "<base>01", "<base>02" ... Items of an earlier, longer list stay in the
    // store unread.
    static void ExchangeStringList(const std::string& section, const std::string& baseKey,
                                   std::vector<std::string>& list, int mode, const std::string& iniFile,
                                   IParameterStore* db);
    // A password: written only in protected form; read in that form or in the record's older
    // one. Its default is no text.
    static void ExchangeSecret(const std::string& section, const std::string& key, OptionText& field,
                               LegacySecretForm legacy, int mode, const std::string& iniFile, IParameterStore* db);
    static void ExchangeSecretCString(const std::string& section, const std::string& key, std::string& field,
                                      LegacySecretForm legacy, int mode, const std::string& iniFile,
                                      IParameterStore* db);
};

}  // namespace pernoly
