// The shell's shared functions that the core uses: program folder, module versions, registry
// numbers, system-time conversion, error boxes and the service log, and Base64.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Registry.h"
#include "platform/Time.h"

namespace pernoly {

// The folder of the executable, without a trailing '/'; the current folder when the module
// path has no separator.
std::string GetProgramFolder();
std::string GetCurrentFolder();

// Module names understood by GetModuleVersion: null or empty is the program itself.
inline constexpr const char* kInternetModule = "WININET.DLL";

// The fixed file version of a module; false, with every output untouched, for a module whose
// version cannot be read. Each output may be null.
bool GetModuleVersion(const char* module, uint16_t* major, uint16_t* minor, uint16_t* build, uint16_t* revision);

// The product version of a module (null or empty: the program itself): the product name, major
// and minor, the release letter ('a' for 1, 'b' for 2, ..., a blank for 0), the build and the
// special-build text. Each output may be null. False for a module without a version.
bool GetProductVersion(const char* module, std::string* productName, uint16_t* major, uint16_t* minor,
                       char* releaseLetter, uint16_t* build, std::string* specialBuild);

// A 32-bit number value of a registry key, or the default when the key or value is missing or
// the value is not a number. 0xFFFFFFFF reads as -1.
int ReadRegistryDword(RegistryRoot root, const std::string& subkey, const std::string& valueName, int defaultValue);

// Seconds since 1970 of the record's fields as they are (no time zone). Accepts 1970..2037,
// months 1..12, days of the month (February 29 in years divisible by 4), 0..23 hours, 0..59
// minutes and seconds; anything else answers false and leaves out unchanged.
bool SystemTimeToTime(const SYSTEMTIME& time, PlatformTime& out);

// In a scheduled run: the text goes to the service log and the answer is -1 at once. Else a
// box titled "Error" with the flags, answering the button chosen.
int ErrorMessageBox(const std::string& text, unsigned flags);
int ErrorMessageBoxId(uint32_t stringId, unsigned flags);
// Only in a scheduled run with a service object: event 107 with the text (and, when asked,
// three blanks and the local date "%B %d, %Y").
void ServiceLog(const std::string& text, bool withDate);

// RFC 2045 Base64 with a line feed after every 72 characters, as earlier versions stored
// passwords; decoding skips characters outside the alphabet and stops at the first '='.
std::string Base64Encode(const std::string& text);
std::string Base64Decode(const std::string& text);

}  // namespace pernoly
