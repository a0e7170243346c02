// The application profile in the registry: the current user's key "Software\<maker>\Pernoly",
// one subkey per section, one value per key.
#pragma once

#include <functional>
#include <string>

namespace pernoly {

// The maker's name under "Software"; start-up sets it before any profile value is used.
void SetRegistryKey(const std::string& maker);
// "Software\<maker>\Pernoly\<section>".
std::string ProfileSectionKey(const std::string& section);

// A string value, or the default when it is missing or not a string.
std::string GetProfileString(const std::string& section, const std::string& key, const std::string& defaultValue);
// A null value removes the key's value. False when the store could not be written.
bool WriteProfileString(const std::string& section, const std::string& key, const std::string* value);
// A 32-bit number value, or the default when it is missing or not a number.
int GetProfileInt(const std::string& section, const std::string& key, int defaultValue);
bool WriteProfileInt(const std::string& section, const std::string& key, int value);

// Runs body with every profile call of this thread on one copy of the profile: reads see it as
// it was when the batch began, and with write set the changes land together when body ends,
// so another process never sees half a record. False when the profile could not be written.
bool RunProfileBatch(bool write, const std::function<void()>& body);

}  // namespace pernoly
