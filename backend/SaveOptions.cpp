/*
 * Carries option records between their fields and the profile, an ini file or a parameter store. A
 * record's Exchange calls the typed steps below one after another, and the mode it passes on picks
 * both direction and place. Numbers, flags and list counts end in ExchangeInt, texts and passwords
 * in ExchangeString, so the store access sits in those two. Three adapters stand in for the
 * database in the store modes: one notes failed writes, one layers the database over the profile
 * on loading, one sends writes back to the profile.
 */
#include "backend/SaveOptions.h"

#include "backend/ParameterStore.h"
#include "platform/AppProfile.h"
#include "platform/Profile.h"

namespace pernoly {

namespace {

// The ini reads use the buffers the records always used: 255 bytes for texts, 32 for numbers.
constexpr size_t kTextBuffer = 255;
// The longest int32_t text, "-2147483648", has 11 characters, so the buffer does not cut a number.
constexpr size_t kNumberBuffer = 32;

// Forwards to the database and remembers whether any write failed.
class CTrackingStore : public IParameterStore {
public:
    explicit CTrackingStore(IParameterStore& inner) : m_inner(inner) {}
    bool SetParameter(const std::string& s, const std::string& k, const char* v) override {
        bool ok = m_inner.SetParameter(s, k, v);
        // The flag stays set once a write has failed: the Exchange steps drop SetParameter's
        // result, so this is how SaveToDatabase learns of it.
        m_failed = m_failed || !ok;
        return ok;
    }
    bool SetParameterInt(const std::string& s, const std::string& k, int32_t v) override {
        bool ok = m_inner.SetParameterInt(s, k, v);
        m_failed = m_failed || !ok;
        return ok;
    }
    // Reads are needed during a save too, since ExchangeSecret looks up the stored password before
    // it writes.
    std::optional<std::string> GetParameter(const std::string& s, const std::string& k, const char* d) override {
        return m_inner.GetParameter(s, k, d);
    }
    bool BeginParameterBatch() override { return m_inner.BeginParameterBatch(); }
    bool EndParameterBatch(bool commit) override { return m_inner.EndParameterBatch(commit); }
    bool Failed() const { return m_failed; }

private:
    IParameterStore& m_inner;
    bool m_failed = false;
};

// The database's value of each key it holds, the user store's of the others; reads only.
class CDatabaseOverProfile : public IParameterStore {
public:
    explicit CDatabaseOverProfile(IParameterStore& database) : m_db(database) {}
    bool SetParameter(const std::string&, const std::string&, const char*) override { return false; }
    bool SetParameterInt(const std::string&, const std::string&, int32_t) override { return false; }
    std::optional<std::string> GetParameter(const std::string& s, const std::string& k, const char* d) override {
        // The choice is made per key and not per value: a key the database holds with an empty
        // text stays empty and does not fall back to the user's.
        if (m_db.HoldsParameter(s, k)) return m_db.GetParameter(s, k, d);
        return GetProfileString(s, k, d ? d : "");
    }
    int32_t GetParameterInt(const std::string& s, const std::string& k, int32_t d) override {
        if (m_db.HoldsParameter(s, k)) return m_db.GetParameterInt(s, k, d);
        return GetProfileInt(s, k, d);
    }
    bool BeginParameterBatch() override { return true; }
    bool EndParameterBatch(bool) override { return true; }

private:
    IParameterStore& m_db;
};

// Writes into the user store the keys the database holds and nothing else; reads answer what
// the user store holds now (a password's stored form, which a save compares with).
class CHeldKeysToProfile : public IParameterStore {
public:
    explicit CHeldKeysToProfile(IParameterStore& database) : m_db(database) {}
    bool SetParameter(const std::string& s, const std::string& k, const char* v) override {
        // A key that is not held counts as written, so skipping it is no failure.
        if (!m_db.HoldsParameter(s, k)) return true;
        // Null and empty are refused just for a sealed value; an ordinary entry of the user is
        // still emptied or removed.
        if ((!v || !*v) && IsProtectedSecret(GetProfileString(s, k, ""))) return true;
        const std::string text = v ? v : "";
        return WriteProfileString(s, k, v ? &text : nullptr);
    }
    bool SetParameterInt(const std::string& s, const std::string& k, int32_t v) override {
        return !m_db.HoldsParameter(s, k) || WriteProfileInt(s, k, v);
    }
    std::optional<std::string> GetParameter(const std::string& s, const std::string& k, const char* d) override {
        std::string value = GetProfileString(s, k, d ? d : "");
        if (value.empty() && !d) return std::nullopt;
        return value;
    }
    int32_t GetParameterInt(const std::string& s, const std::string& k, int32_t d) override {
        return GetProfileInt(s, k, d);
    }
    bool BeginParameterBatch() override { return true; }
    bool EndParameterBatch(bool) override { return true; }

private:
    IParameterStore& m_db;
};

}  // namespace

OptionText DuplicateString(const char* text) { return text ? OptionText(text) : std::nullopt; }

const char* AssignString(const char* text, OptionText& field) {
    OptionText copy = DuplicateString(text);
    field = std::move(copy);
    // The pointer leads into the field's own string and is good until that field is changed or
    // destroyed.
    return TextOf(field);
}

void CopyStringList(std::vector<std::string>& destination, const std::vector<std::string>& source) {
    // Clearing the destination first would empty the source too if both were one list.
    if (&destination == &source) return;
    destination.clear();
    destination.insert(destination.end(), source.begin(), source.end());
}

// Runs one write pass between BeginParameterBatch and EndParameterBatch. The batch calls go to the
// database itself, the writes through the tracking adapter.
bool CSaveOptions::SaveToDatabase(IParameterStore& database) {
    CTrackingStore tracking(database);
    if (!database.BeginParameterBatch()) return false;
    Exchange(kSaveDatabase, std::string(), &tracking);
    // A failed write does not stop the pass; the remaining keys are still tried, and the batch is
    // then ended without commit.
    if (tracking.Failed()) {
        database.EndParameterBatch(false);
        return false;
    }
    // The commit can fail as well, so its result is the method's.
    return database.EndParameterBatch(true);
}

void CSaveOptions::SaveToFile(const std::string& iniFile) { Exchange(kSaveFile, iniFile, nullptr); }
void CSaveOptions::LoadFromDatabase(IParameterStore& database) { Exchange(kLoadDatabase, std::string(), &database); }
void CSaveOptions::LoadFromFile(const std::string& iniFile) { Exchange(kLoadFile, iniFile, nullptr); }
void CSaveOptions::SaveToRegistry() {
    RunProfileBatch(true, [this] { Exchange(kSaveRegistry, std::string(), nullptr); });
}

void CSaveOptions::LoadFromRegistry() {
    RunProfileBatch(false, [this] { Exchange(kLoadRegistry, std::string(), nullptr); });
}

// Uses the database mode although values may come from the profile: the steps then ask the store
// they are given, and the adapter picks the source. The lambda holds the adapter by reference, so
// RunProfileBatch must run it before returning.
void CSaveOptions::LoadFromDatabaseOverRegistry(IParameterStore& database) {
    CDatabaseOverProfile layered(database);
    RunProfileBatch(false, [&] { Exchange(kLoadDatabase, std::string(), &layered); });
}

// The save mode for databases makes the steps call SetParameter on the adapter, which writes to
// the profile. ExchangeSecret's look at the current password goes the same way and so sees the
// user's one.
void CSaveOptions::SaveHeldToRegistry(IParameterStore& database) {
    CHeldKeysToProfile copy(database);
    RunProfileBatch(true, [&] { Exchange(kSaveDatabase, std::string(), &copy); });
}

void CSaveOptions::ExchangeString(const std::string& section, const std::string& key, OptionText& field,
                                  const char* defaultText, int mode, const std::string& iniFile,
                                  IParameterStore* db) {
    if (IsWriteMode(mode)) {
        const std::string* value = field ? &*field : nullptr;
        switch (mode) {
            case kSaveRegistry:
                WriteProfileString(section, key, value);
                break;
            case kSaveFile:
                WritePrivateProfileString(section, &key, value, iniFile);
                break;
            case kSaveDatabase:
                if (db) db->SetParameter(section, key, TextOf(field));
                break;
            default:
                break;
        }
        return;
    }
    // The default is set first, so a database mode without a store, or a mode not listed, still
    // yields it.
    OptionText read = DuplicateString(defaultText);
    switch (mode) {
        case kLoadRegistry:
            read = GetProfileString(section, key, defaultText ? defaultText : "");
            break;
        case kLoadFile:
            read = GetPrivateProfileString(section, key, defaultText ? defaultText : "", kTextBuffer, iniFile);
            break;
        case kLoadDatabase:
            if (db) read = db->GetParameter(section, key, defaultText);
            break;
        default:
            break;
    }
    // A key stored empty therefore loads as no text and not as the default, even where the default
    // has text.
    if (read && read->empty()) read.reset();
    field = std::move(read);
}

void CSaveOptions::ExchangeCString(const std::string& section, const std::string& key, std::string& field,
                                   const char* defaultText, int mode, const std::string& iniFile,
                                   IParameterStore* db) {
    if (IsWriteMode(mode)) {
        // The copy is an engaged optional even for an empty string, so "" is written as a value
        // and the key is kept.
        OptionText value = field;
        ExchangeString(section, key, value, defaultText, mode, iniFile, db);
        return;
    }
    OptionText read;
    ExchangeString(section, key, read, defaultText, mode, iniFile, db);
    field = read ? *read : std::string();
}

void CSaveOptions::ExchangeInt(const std::string& section, const std::string& key, int32_t& field,
                               int32_t defaultValue, int mode, const std::string& iniFile, IParameterStore* db) {
    if (IsWriteMode(mode)) {
        const std::string text = std::to_string(field);
        switch (mode) {
            case kSaveRegistry:
                WriteProfileInt(section, key, field);
                break;
            case kSaveFile:
                WritePrivateProfileString(section, &key, &text, iniFile);
                break;
            case kSaveDatabase:
                if (db) db->SetParameterInt(section, key, field);
                break;
            default:
                break;
        }
        return;
    }
    // Set before the read, so an ini text that ScanInt32 rejects or a missing store leaves the
    // default.
    field = defaultValue;
    switch (mode) {
        case kLoadRegistry:
            field = GetProfileInt(section, key, defaultValue);
            break;
        case kLoadFile: {
            std::string text =
                GetPrivateProfileString(section, key, std::to_string(defaultValue), kNumberBuffer, iniFile);
            int32_t value = 0;
            if (ScanInt32(text, value)) field = value;
            break;
        }
        case kLoadDatabase:
            if (db) field = db->GetParameterInt(section, key, defaultValue);
            break;
        default:
            break;
    }
}

void CSaveOptions::ExchangeDword(const std::string& section, const std::string& key, uint32_t& field,
                                 uint32_t defaultValue, int mode, const std::string& iniFile, IParameterStore* db) {
    // Values above 2147483647 travel as negative numbers: 4294967295 is stored as -1, and the cast
    // back after loading gives 4294967295 again.
    int32_t value = static_cast<int32_t>(field);
    ExchangeInt(section, key, value, static_cast<int32_t>(defaultValue), mode, iniFile, db);
    field = static_cast<uint32_t>(value);
}

void CSaveOptions::ExchangeShort(const std::string& section, const std::string& key, uint16_t& field,
                                 uint16_t defaultValue, int mode, const std::string& iniFile, IParameterStore* db) {
    int32_t value = field;
    ExchangeInt(section, key, value, defaultValue, mode, iniFile, db);
    // Keeps the low 16 bits of what was stored: 65537 loads as 1, and -1 as 65535.
    field = static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF);
}

void CSaveOptions::ExchangeBool(const std::string& section, const std::string& key, bool& field, bool defaultValue,
                                int mode, const std::string& iniFile, IParameterStore* db) {
    int32_t value = field ? 1 : 0;
    ExchangeInt(section, key, value, defaultValue ? 1 : 0, mode, iniFile, db);
    field = value != 0;
}

void CSaveOptions::ExchangeStringList(const std::string& section, const std::string& baseKey,
                                      std::vector<std::string>& list, int mode, const std::string& iniFile,
                                      IParameterStore* db) {
    const std::string countKey = baseKey + "Count";
    // Numbers start at 1 and are padded to two digits: for base "Item" the keys run "Item01",
    // "Item09", "Item10", "Item100".
    auto itemKey = [&](uint32_t n) { return baseKey + (n < 10 ? "0" : "") + std::to_string(n); };
    if (IsWriteMode(mode)) {
        uint32_t count = static_cast<uint32_t>(list.size());
        ExchangeDword(section, countKey, count, 0, mode, iniFile, db);
        for (uint32_t i = 0; i < list.size(); ++i) ExchangeCString(section, itemKey(i + 1), list[i], "", mode, iniFile, db);
        return;
    }
    list.clear();
    uint32_t count = 0;
    ExchangeDword(section, countKey, count, 0, mode, iniFile, db);
    // A count from a damaged store must not make the read run for billions of keys.
    constexpr uint32_t kMaxItems = 100000;
    // Above the limit the list loads empty; it is not cut to the first 100000.
    if (count > kMaxItems) count = 0;
    for (uint32_t n = 1; n <= count; ++n) {
        std::string item;
        ExchangeCString(section, itemKey(n), item, "", mode, iniFile, db);
        // An item missing from the store still takes its place as an empty string, so the size
        // equals the count.
        list.push_back(std::move(item));
    }
}

void CSaveOptions::ExchangeSecret(const std::string& section, const std::string& key, OptionText& field,
                                  LegacySecretForm legacy, int mode, const std::string& iniFile, IParameterStore* db) {
    if (IsWriteMode(mode)) {
        // What the store holds now: a sealed value that cannot be opened stays until replaced.
        OptionText current;
        // Shifting the save mode by four bits gives the load mode of the same place: 1 becomes 16,
        // 2 becomes 32, 3 becomes 48.
        ExchangeString(section, key, current, nullptr, (mode & 0xF) << 4, iniFile, db);
        // Without a key nothing is stored rather than the clear text.
        OptionText stored = SecretToStore(field.value_or(""), true, current);
        if (stored->empty()) stored.reset();
        ExchangeString(section, key, stored, nullptr, mode, iniFile, db);
        return;
    }
    OptionText stored;
    ExchangeString(section, key, stored, nullptr, mode, iniFile, db);
    // The field ends with no text when nothing is stored or UnprotectSecret yields nothing, so an
    // earlier password does not linger.
    field.reset();
    if (stored) {
        std::string clear = UnprotectSecret(*stored, legacy);
        if (!clear.empty()) field = std::move(clear);
    }
}

void CSaveOptions::ExchangeSecretCString(const std::string& section, const std::string& key, std::string& field,
                                         LegacySecretForm legacy, int mode, const std::string& iniFile,
                                         IParameterStore* db) {
    // Unlike ExchangeCString, an empty string is handed on as no text.
    OptionText value = field.empty() ? OptionText() : OptionText(field);
    ExchangeSecret(section, key, value, legacy, mode, iniFile, db);
    // A save leaves the caller's field untouched.
    if (!IsWriteMode(mode)) field = value ? *value : std::string();
}

}  // namespace pernoly
