// Private profile (ini) files with the platform's semantics: sections and keys compared
// without regard to case, a missing file, section or key reads as the default, values are
// trimmed and lose one pair of surrounding quotes, and a value read is cut to the caller's
// buffer (size - 1 bytes, never splitting a UTF-8 sequence).
#pragma once

#include <string>
#include <vector>

namespace pernoly {

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t bufferSize, const std::string& file);
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& file);
// A null key removes the section, a null value removes the key. False when the file
// cannot be written.
bool WritePrivateProfileString(const std::string& section, const std::string* key, const std::string* value,
                               const std::string& file);
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file);
// Section names in file order; key names of one section in file order.
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file);
std::vector<std::string> GetPrivateProfileKeys(const std::string& section, const std::string& file);

}  // namespace pernoly
