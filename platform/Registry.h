// A file-backed stand-in for the platform registry: two hives (current user, local machine),
// keys as backslash paths, typed values (32-bit numbers and strings), names compared without
// regard to ASCII case. Each hive is one text file; writers take a lock file and replace the
// file by rename, so the desktop program, scheduled runs and the service can share it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pernoly {

enum class RegistryRoot { CurrentUser, LocalMachine };

enum class RegistryType { Dword, String };

struct RegistryValue {
    RegistryType type = RegistryType::String;
    uint32_t dword = 0;
    std::string text;
};

// Case-insensitive ordering of ASCII names, case kept as first written.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

// The contents of one hive, as loaded for a batch of changes.
class CRegistryHive {
public:
    using Values = std::map<std::string, RegistryValue, CaseInsensitiveLess>;

    const Values* FindKey(const std::string& key) const;
    Values& CreateKey(const std::string& key);
    // Removes the key and every key below it; true when anything was removed.
    bool DeleteKey(const std::string& key);
    bool KeyExists(const std::string& key) const;
    std::vector<std::string> SubKeys(const std::string& key) const;

    std::string Serialize() const;
    static CRegistryHive Parse(const std::string& text);

private:
    std::map<std::string, Values, CaseInsensitiveLess> m_keys;
};

class CRegistryStore {
public:
    // Folder holding a hive's file. Defaults: current user under $XDG_CONFIG_HOME/pernoly
    // (~/.config/pernoly), local machine under $PERNOLY_MACHINE_DIR or /var/lib/pernoly.
    // $PERNOLY_USER_DIR moves the current user's folder.
    static std::string HiveFolder(RegistryRoot root);
    static void SetHiveFolder(RegistryRoot root, const std::string& folder);

    static std::optional<RegistryValue> Read(RegistryRoot root, const std::string& key, const std::string& name);
    static bool ReadDword(RegistryRoot root, const std::string& key, const std::string& name, uint32_t& out);
    static bool ReadString(RegistryRoot root, const std::string& key, const std::string& name, std::string& out);
    static bool WriteDword(RegistryRoot root, const std::string& key, const std::string& name, uint32_t value);
    static bool WriteString(RegistryRoot root, const std::string& key, const std::string& name,
                            const std::string& value);
    static bool DeleteValue(RegistryRoot root, const std::string& key, const std::string& name);
    static bool DeleteKey(RegistryRoot root, const std::string& key);
    static bool KeyExists(RegistryRoot root, const std::string& key);
    static std::vector<std::string> EnumSubKeys(RegistryRoot root, const std::string& key);
    static std::vector<std::string> EnumValueNames(RegistryRoot root, const std::string& key);

    // Runs one read-modify-write under the hive's lock; the change is saved when the function
    // returns true. False when the hive could not be locked or written.
    static bool Update(RegistryRoot root, const std::function<bool(CRegistryHive&)>& change);
    // A consistent snapshot of the hive.
    static CRegistryHive Load(RegistryRoot root);
};

}  // namespace pernoly
