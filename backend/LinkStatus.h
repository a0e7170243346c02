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

// Every status of the table, by name. The table in LinkStatus.cpp gives each its text and
// severity; the area byte (0x80 general, 0x81 file, 0x82 FTP, 0x83 gopher, 0x84 HTTP, 0x85 mailto)
// tells which checker reports it.
inline constexpr uint32_t kStatusBadUrlSyntax = 0x80000001u;
inline constexpr uint32_t kStatusUnchecked = 0x80000002u;
inline constexpr uint32_t kStatusChecking = 0x80000003u;
inline constexpr uint32_t kStatusUnsupportedScheme = 0x80000004u;
inline constexpr uint32_t kStatusServerImageMap = 0x80000005u;
inline constexpr uint32_t kStatusImageMapWrongProtocol = 0x80000006u;
inline constexpr uint32_t kStatusUnsafeChars = 0x80000007u;
inline constexpr uint32_t kStatusCancelled = 0x80000008u;
inline constexpr uint32_t kStatusBadBaseUrl = 0x80000009u;
inline constexpr uint32_t kStatusRelativeBaseUrl = 0x8000000Au;
inline constexpr uint32_t kStatusErrorText = 0x8000000Bu;
inline constexpr uint32_t kStatusUnknownProblem = 0x8000000Cu;
inline constexpr uint32_t kStatusHostNotFound = 0x8000000Du;
inline constexpr uint32_t kStatusTimeout = 0x8000000Eu;
inline constexpr uint32_t kStatusBadUrl = 0x8000000Fu;
inline constexpr uint32_t kStatusUnknownScheme = 0x80000010u;
inline constexpr uint32_t kStatusUnknownHost = 0x80000011u;
inline constexpr uint32_t kStatusProtocolNotFound = 0x80000012u;
inline constexpr uint32_t kStatusBadUserName = 0x80000013u;
inline constexpr uint32_t kStatusBadPassword = 0x80000014u;
inline constexpr uint32_t kStatusLoginFailure = 0x80000015u;
inline constexpr uint32_t kStatusConnectionFailure = 0x80000016u;
inline constexpr uint32_t kStatusConnectionAborted = 0x80000017u;
inline constexpr uint32_t kStatusConnectionReset = 0x80000018u;
inline constexpr uint32_t kStatusCertDateInvalid = 0x80000019u;
inline constexpr uint32_t kStatusCertHostMismatch = 0x8000001Au;
inline constexpr uint32_t kStatusCertAuthorityUntrusted = 0x8000001Bu;
inline constexpr uint32_t kStatusCertInvalid = 0x8000001Cu;
inline constexpr uint32_t kStatusCertRevoked = 0x8000001Du;
inline constexpr uint32_t kStatusWarningText = 0x8000001Eu;
inline constexpr uint32_t kStatusInvalidPort = 0x8000001Fu;
inline constexpr uint32_t kStatusFileOk = 0x81000001u;
inline constexpr uint32_t kStatusFileOnRemoteHost = 0x81000002u;
inline constexpr uint32_t kStatusFileMayRedirect = 0x81000003u;
inline constexpr uint32_t kStatusFileMayRedirectIndex = 0x81000004u;
inline constexpr uint32_t kStatusFileBadDate = 0x81000005u;
inline constexpr uint32_t kStatusFileNotFound = 0x81000006u;
inline constexpr uint32_t kStatusFileOpenFailed = 0x81000007u;
inline constexpr uint32_t kStatusFileNotLocalHost = 0x81000008u;
inline constexpr uint32_t kStatusFtpOk = 0x82000001u;
inline constexpr uint32_t kStatusFtpRootDiffers = 0x82000002u;
inline constexpr uint32_t kStatusFtpNotFound = 0x82000003u;
inline constexpr uint32_t kStatusFtpErrorText = 0x82000004u;
inline constexpr uint32_t kStatusFtpBadLogin = 0x82000005u;
inline constexpr uint32_t kStatusFtpLoginFailure = 0x82000006u;
inline constexpr uint32_t kStatusGopherOk = 0x83000001u;
inline constexpr uint32_t kStatusGopherNotFound = 0x83000002u;
inline constexpr uint32_t kStatusGopherErrorText = 0x83000003u;
inline constexpr uint32_t kStatusHttpOk = 0x84000001u;
inline constexpr uint32_t kStatusHttpTooManyRedirects = 0x84000003u;
inline constexpr uint32_t kStatusHttpStatusText = 0x84000004u;
inline constexpr uint32_t kStatusHttpIllegalRef = 0x84000005u;
inline constexpr uint32_t kStatusHttpProxyRedirect = 0x84000006u;
inline constexpr uint32_t kStatusHttpMissingHost = 0x84000007u;
inline constexpr uint32_t kStatusHttpRetryHostLookup = 0x84000008u;
inline constexpr uint32_t kStatusHttpServerPush = 0x84000009u;
inline constexpr uint32_t kStatusHttpRetryReadTimeout = 0x8400000Au;
inline constexpr uint32_t kStatusHttpRedirectIllegal = 0x8400000Bu;
inline constexpr uint32_t kStatusHttpRedirectRelative = 0x8400000Cu;
inline constexpr uint32_t kStatusHttpRedirectRelativeWarning = 0x8400000Du;
inline constexpr uint32_t kStatusHttpRedirect302 = 0x8400000Eu;
inline constexpr uint32_t kStatusHttpRedirect301 = 0x8400000Fu;
inline constexpr uint32_t kStatusHttpRetryServer = 0x84000010u;
inline constexpr uint32_t kStatusHttpTooManyRetries = 0x84000011u;
inline constexpr uint32_t kStatusHttpBadDate = 0x84000012u;
inline constexpr uint32_t kStatusHttpUnknownConnectError = 0x84000013u;
inline constexpr uint32_t kStatusHttpRetryConnectFailure = 0x84000014u;
inline constexpr uint32_t kStatusHttpRetryConnectTimeout = 0x84000015u;
inline constexpr uint32_t kStatusHttpRetryConnectionReset = 0x84000016u;
inline constexpr uint32_t kStatusHttpRetryConnectionAborted = 0x84000017u;
inline constexpr uint32_t kStatusHttpRetryText = 0x84000018u;
inline constexpr uint32_t kStatusHttpParseError = 0x84000019u;
inline constexpr uint32_t kStatusHttpRedirectUnspecified = 0x8400001Au;
inline constexpr uint32_t kStatusHttpRedirect300 = 0x8400001Bu;
inline constexpr uint32_t kStatusHttp400 = 0x8400001Du;
inline constexpr uint32_t kStatusHttp401 = 0x8400001Eu;
inline constexpr uint32_t kStatusHttp402 = 0x8400001Fu;
inline constexpr uint32_t kStatusHttp403 = 0x84000020u;
inline constexpr uint32_t kStatusHttp404 = 0x84000021u;
inline constexpr uint32_t kStatusHttp405 = 0x84000022u;
inline constexpr uint32_t kStatusHttp406 = 0x84000023u;
inline constexpr uint32_t kStatusHttp407 = 0x84000024u;
inline constexpr uint32_t kStatusHttp408 = 0x84000025u;
inline constexpr uint32_t kStatusHttp409 = 0x84000026u;
inline constexpr uint32_t kStatusHttp410 = 0x84000027u;
inline constexpr uint32_t kStatusHttp411 = 0x84000028u;
inline constexpr uint32_t kStatusHttp412 = 0x84000029u;
inline constexpr uint32_t kStatusHttp413 = 0x8400002Au;
inline constexpr uint32_t kStatusHttp414 = 0x8400002Bu;
inline constexpr uint32_t kStatusHttp415 = 0x8400002Cu;
inline constexpr uint32_t kStatusHttp500 = 0x8400002Du;
inline constexpr uint32_t kStatusHttp501 = 0x8400002Eu;
inline constexpr uint32_t kStatusHttp502 = 0x8400002Fu;
inline constexpr uint32_t kStatusHttp503 = 0x84000030u;
inline constexpr uint32_t kStatusHttp504 = 0x84000031u;
inline constexpr uint32_t kStatusHttp505 = 0x84000032u;
inline constexpr uint32_t kStatusMailtoOk = 0x85000001u;
inline constexpr uint32_t kStatusMailtoSyntaxOnly = 0x85000002u;
inline constexpr uint32_t kStatusMailtoBadSyntax = 0x85000003u;
inline constexpr uint32_t kStatusMailtoNotAlwaysSupported = 0x85000004u;
inline constexpr uint32_t kStatusMailtoNotAllowed = 0x85000005u;
inline constexpr uint32_t kStatusProblem = 0x80000000u;  // the default row's code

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
