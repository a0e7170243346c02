// Link status codes (0x8A0000NN: area A, number NN), their table of texts and severities, and
// the message text of the exceptions a check meets.
#pragma once

#include <cstdint>
#include <string>

namespace pernoly {

class CFileException;
class CInternetException;

// Severity classes, from the lowest. 0x1000000 or more is an error; a bit in 0xFF0000 a warning.
inline constexpr uint32_t kSeverityNotChecked = 1;
inline constexpr uint32_t kSeverityInProgress = 2;
inline constexpr uint32_t kSeverityGood = 3;
inline constexpr uint32_t kSeverityWarning = 0x10000;
inline constexpr uint32_t kSeverityBadSyntax = 0x1000000;
inline constexpr uint32_t kSeverityNotAllowed = 0x2000000;
inline constexpr uint32_t kSeverityError = 0x3000000;
inline constexpr uint32_t kSeverityNotFound = 0x4000000;

inline bool IsErrorSeverity(uint32_t severity) { return severity >= kSeverityBadSyntax; }
inline bool IsWarningSeverity(uint32_t severity) { return (severity & 0xFF0000u) != 0; }

struct LinkStatusRow {
    uint32_t code;
    uint32_t stringId;
    uint32_t severity;
};

inline constexpr int kLinkStatusRows = 101;
// The row of the code, or the default row {0x80000000, 691 "Problem: %1", error}.
const LinkStatusRow& LookupLinkStatus(uint32_t code);
// Rows 0 to 100 in code order; null outside.
const LinkStatusRow* GetLinkStatusRow(int index);
// The string id of an internet error number's text; 0 when it has none.
uint32_t InternetErrorStringId(uint32_t error);

// Every character of ControlCharSet becomes a blank.
void BlankControlChars(std::string& text);
// The internet error's text when the code has one; else the exception's own message (cut to
// 254 bytes, control characters blanked), or "Windows Error N" when it has none.
std::string FormatExceptionText(const CInternetException& exception);
std::string FormatExceptionText(const CFileException& exception);
// The same for an error number and message that did not come as an exception.
std::string FormatErrorText(uint32_t code, const std::string& message);

std::string GetBackendVersion();

}  // namespace pernoly
