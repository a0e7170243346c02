/*
 * Reads and writes the application's settings under the current user's registry key. Outside a
 * batch each call goes straight to the registry store; inside RunProfileBatch the thread-local
 * t_batch points to a hive in memory, and the same calls work on that instead. The maker name is
 * shared by all threads and guarded by a mutex, while a batch belongs to the thread that began it.
 */
#include "platform/AppProfile.h"

#include <mutex>
#include <optional>

#include "platform/Registry.h"

namespace pernoly {

namespace {
std::mutex g_makerMutex;
std::string g_maker = "Hallowix";

// The copy of the profile a batch of this thread works on.
thread_local CRegistryHive* t_batch = nullptr;

std::optional<RegistryValue> ReadValue(const std::string& section, const std::string& key) {
    // Both branches build the key with ProfileSectionKey, so a value has the same place in the
    // store and in a batch's hive.
    if (!t_batch) return CRegistryStore::Read(RegistryRoot::CurrentUser, ProfileSectionKey(section), key);
    const CRegistryHive::Values* values = t_batch->FindKey(ProfileSectionKey(section));
    if (!values) return std::nullopt;
    auto it = values->find(key);
    if (it == values->end()) return std::nullopt;
    return it->second;
}
}  // namespace

void SetRegistryKey(const std::string& maker) {
    std::lock_guard<std::mutex> lock(g_makerMutex);
    g_maker = maker;
}

std::string ProfileSectionKey(const std::string& section) {
    std::lock_guard<std::mutex> lock(g_makerMutex);
    return "Software\\" + g_maker + "\\Pernoly\\" + section;
}

std::string GetProfileString(const std::string& section, const std::string& key, const std::string& defaultValue) {
    auto value = ReadValue(section, key);
    if (!value || value->type != RegistryType::String) return defaultValue;
    return value->text;
}

bool WriteProfileString(const std::string& section, const std::string& key, const std::string* value) {
    if (t_batch) {
        if (!value) {
            // CreateKey gives the writable key, but would add a section that does not exist; the
            // FindKey test keeps a removal from leaving an empty one behind.
            if (t_batch->FindKey(ProfileSectionKey(section))) t_batch->CreateKey(ProfileSectionKey(section)).erase(key);
        } else {
            RegistryValue v;
            v.type = RegistryType::String;
            v.text = *value;
            t_batch->CreateKey(ProfileSectionKey(section))[key] = v;
        }
        return true;
    }
    if (!value) {
        CRegistryStore::DeleteValue(RegistryRoot::CurrentUser, ProfileSectionKey(section), key);
        return true;
    }
    return CRegistryStore::WriteString(RegistryRoot::CurrentUser, ProfileSectionKey(section), key, *value);
}

int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) {
    auto value = ReadValue(section, key);
    if (!value || value->type != RegistryType::Dword) return defaultValue;
    // The cast undoes the one in WriteProfileInt: -1 is stored as 0xFFFFFFFF and comes back as -1.
    return static_cast<int>(value->dword);
}

bool WriteProfileInt(const std::string& section, const std::string& key, int value) {
    if (t_batch) {
        RegistryValue v;
        v.type = RegistryType::Dword;
        v.dword = static_cast<uint32_t>(value);
        t_batch->CreateKey(ProfileSectionKey(section))[key] = v;
        return true;
    }
    return CRegistryStore::WriteDword(RegistryRoot::CurrentUser, ProfileSectionKey(section), key,
                                      static_cast<uint32_t>(value));
}

bool RunProfileBatch(bool write, const std::function<void()>& body) {
    // A batch inside a batch joins the outer one.
    if (t_batch) {
        // The inner write flag has no effect here; the outer batch decides whether the changes are
        // stored.
        body();
        return true;
    }
    // Clears t_batch also when body throws, so later calls of this thread do not reach a hive that
    // is gone.
    struct Reset {
        ~Reset() { t_batch = nullptr; }
    } reset;
    if (!write) {
        // Changes made in a read batch touch only this snapshot and vanish with it.
        CRegistryHive snapshot = CRegistryStore::Load(RegistryRoot::CurrentUser);
        t_batch = &snapshot;
        body();
        return true;
    }
    return CRegistryStore::Update(RegistryRoot::CurrentUser, [&](CRegistryHive& hive) {
        t_batch = &hive;
        body();
        // The hive belongs to Update, so the pointer must not outlive this callback.
        t_batch = nullptr;
        return true;
    });
}

}  // namespace pernoly
