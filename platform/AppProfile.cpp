#include "platform/AppProfile.h"

#include <mutex>

#include "platform/Registry.h"

namespace pernoly {

namespace {
std::mutex g_makerMutex;
std::string g_maker = "Hallowix";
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
    auto value = CRegistryStore::Read(RegistryRoot::CurrentUser, ProfileSectionKey(section), key);
    if (!value || value->type != RegistryType::String) return defaultValue;
    return value->text;
}

bool WriteProfileString(const std::string& section, const std::string& key, const std::string* value) {
    if (!value) {
        CRegistryStore::DeleteValue(RegistryRoot::CurrentUser, ProfileSectionKey(section), key);
        return true;
    }
    return CRegistryStore::WriteString(RegistryRoot::CurrentUser, ProfileSectionKey(section), key, *value);
}

int GetProfileInt(const std::string& section, const std::string& key, int defaultValue) {
    auto value = CRegistryStore::Read(RegistryRoot::CurrentUser, ProfileSectionKey(section), key);
    if (!value || value->type != RegistryType::Dword) return defaultValue;
    return static_cast<int>(value->dword);
}

bool WriteProfileInt(const std::string& section, const std::string& key, int value) {
    return CRegistryStore::WriteDword(RegistryRoot::CurrentUser, ProfileSectionKey(section), key,
                                      static_cast<uint32_t>(value));
}

}  // namespace pernoly
