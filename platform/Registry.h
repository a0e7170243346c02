// A file-backed stand-in for the platform registry: two hives (current user, local machine),
// keys as backslash paths, typed values (32-bit numbers and strings), names compared without
// regard to ASCII case. Each hive is one text file; writers take a lock file and replace the
// file by rename, so the desktop program, scheduled runs and the service can share it. The
// machine hive's folder is group-shared (mode 2770) and its files are mode 0660.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Time.h"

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
    // The hive's file in that folder; its lock file is this name with ".lock".
    static std::string HiveFile(RegistryRoot root);
    static void SetHiveFolder(RegistryRoot root, const std::string& folder);

    static std::optional<RegistryValue> Read(RegistryRoot root, const std::string& key,
                                             const std::string& name);
    static bool ReadDword(RegistryRoot root, const std::string& key, const std::string& name, uint32_t& out);
    static bool ReadString(RegistryRoot root, const std::string& key, const std::string& name,
                           std::string& out);
    static bool WriteDword(RegistryRoot root, const std::string& key, const std::string& name,
                           uint32_t value);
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
    // A consistent snapshot of the hive (empty when it cannot be read).
    static CRegistryHive Load(RegistryRoot root);
    // The same, false when the hive or its folder exists but cannot be read. A reader needs
    // no write right. A missing hive loads empty.
    static bool TryLoad(RegistryRoot root, CRegistryHive& hive);
};

}  // namespace pernoly

namespace pernoly {

// The product's machine-wide key "Software\Hallowix\Pernoly" on the machine hive, one subkey
// per section (a relative path such as "ScheduledOption\0\Index"), with DWORD, string and
// time values. Every value operation fails while the key is not open.
class CRegistry {
public:
    static constexpr const char* kProductKey = "Software\\Hallowix\\Pernoly";
    // Guards against a damaged file, not a format limit.
    static constexpr size_t kMaxTextBytes = 64 * 1024;

    // Kinds 0 and 1 open the product key; any other kind opens nothing.
    explicit CRegistry(int kind = 0);
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    // 0 when the key is open, else the reason (an errno value).
    int OpenResult() const;

    bool WriteInt(const std::string& section, const std::string& name, int32_t value);
    bool WriteString(const std::string& section, const std::string& name, const std::string& text);
    // The local calendar form "%Y-%m-%d-%H-%M"; the invalid time is written as empty text.
    bool WriteDate(const std::string& section, const std::string& name, PlatformTime time);
    // True only for an existing DWORD, which the target then receives; else the target keeps
    // its value.
    bool ReadInt(const std::string& section, const std::string& name, int32_t& target);
    // True only for an existing string; on any failure the target becomes empty.
    bool ReadString(const std::string& section, const std::string& name, std::string& target);
    // Five numbers joined by "-" (local year, month, day, hour, minute) that form a valid time.
    // Otherwise the target receives the current time, cut to the minute, and the answer is false.
    bool ReadDate(const std::string& section, const std::string& name, PlatformTime& target);
    // Creates or opens the section; true when the product key is open.
    bool OpenSection(const std::string& section);

    // Runs body with every CRegistry of this thread on one copy of the machine hive. A read
    // batch works on a snapshot taken under a shared lock, needs no write right and fails every
    // write; a write batch is one locked read-modify-write, so another process never sees half
    // of it. When the store cannot be read or locked the body still runs, with every value
    // operation failing, and the answer is false. A batch inside a batch joins the outer one.
    static bool RunBatch(bool write, const std::function<void()>& body);

    // The "%Y-%m-%d-%H-%M" text of a time and its reading; kInvalidTime when the text is not
    // five such numbers forming a valid local time.
    static std::string FormatDate(PlatformTime time);
    static PlatformTime ParseDate(const std::string& text);

private:
    int m_openResult;
};

}  // namespace pernoly
