/*
 * Turns a 32-bit status code into its row of string id and severity, and an error number plus
 * message into a text for display. Both work from constant tables held here: the status table is
 * searched by halves and so depends on its order, while the short internet error table is walked
 * from the top and does not. A miss is not an error in either: an unknown status gets the default
 * row, and an unknown error number falls back to the caller's message, then to a numbered text.
 * Nothing here keeps state between calls.
 */
#include "backend/LinkStatus.h"

#include "backend/CharSet.h"
#include "backend/Exception.h"
#include "platform/InternetError.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// Sorted by code as signed 32-bit numbers (every code has its top bit set).
constexpr LinkStatusRow kRows[kLinkStatusRows] = {
    {kStatusBadUrlSyntax, 700, kSeverityBadSyntax},
    {kStatusUnchecked, 701, kSeverityNotChecked},
    {kStatusChecking, 702, kSeverityInProgress},
    {kStatusUnsupportedScheme, 703, kSeverityWarning},
    {kStatusServerImageMap, 704, kSeverityWarning},
    {kStatusImageMapWrongProtocol, 705, kSeverityError},
    {kStatusUnsafeChars, 706, kSeverityWarning},
    {kStatusCancelled, 707, kSeverityNotChecked},
    {kStatusBadBaseUrl, 708, kSeverityError},
    {kStatusRelativeBaseUrl, 709, kSeverityError},
    {kStatusErrorText, 710, kSeverityError},
    {kStatusUnknownProblem, 711, kSeverityError},
    {kStatusHostNotFound, 712, kSeverityError},
    {kStatusTimeout, 713, kSeverityError},
    {kStatusBadUrl, 714, kSeverityError},
    {kStatusUnknownScheme, 715, kSeverityWarning},
    {kStatusUnknownHost, 716, kSeverityError},
    {kStatusProtocolNotFound, 717, kSeverityError},
    {kStatusBadUserName, 718, kSeverityError},
    {kStatusBadPassword, 719, kSeverityError},
    {kStatusLoginFailure, 720, kSeverityError},
    {kStatusConnectionFailure, 721, kSeverityError},
    {kStatusConnectionAborted, 722, kSeverityError},
    {kStatusConnectionReset, 723, kSeverityError},
    {kStatusCertDateInvalid, 724, kSeverityError},
    {kStatusCertHostMismatch, 725, kSeverityError},
    {kStatusCertAuthorityUntrusted, 726, kSeverityError},
    {kStatusCertInvalid, 727, kSeverityError},
    {kStatusCertRevoked, 728, kSeverityError},  // a revoked certificate is as bad as any other certificate error
    {kStatusWarningText, 692, kSeverityWarning},
    {kStatusInvalidPort, 203, kSeverityError},
    {kStatusFileOk, 750, kSeverityGood},
    {kStatusFileOnRemoteHost, 751, kSeverityWarning},
    {kStatusFileMayRedirect, 752, kSeverityWarning},
    {kStatusFileMayRedirectIndex, 753, kSeverityWarning},
    {kStatusFileBadDate, 754, kSeverityWarning},
    {kStatusFileNotFound, 755, kSeverityError},
    {kStatusFileOpenFailed, 756, kSeverityError},
    {kStatusFileNotLocalHost, 757, kSeverityWarning},
    {kStatusFtpOk, 800, kSeverityGood},
    {kStatusFtpRootDiffers, 801, kSeverityWarning},
    {kStatusFtpNotFound, 802, kSeverityError},
    {kStatusFtpErrorText, 803, kSeverityError},
    {kStatusFtpBadLogin, 804, kSeverityError},
    {kStatusFtpLoginFailure, 805, kSeverityError},
    {kStatusGopherOk, 850, kSeverityGood},
    {kStatusGopherNotFound, 851, kSeverityError},
    {kStatusGopherErrorText, 852, kSeverityError},
    {kStatusHttpOk, 901, kSeverityGood},
    {kStatusHttpTooManyRedirects, 903, kSeverityError},
    {kStatusHttpStatusText, 904, kSeverityError},
    {kStatusHttpIllegalRef, 905, kSeverityWarning},
    {kStatusHttpProxyRedirect, 906, kSeverityWarning},
    {kStatusHttpMissingHost, 907, kSeverityError},
    {kStatusHttpRetryHostLookup, 908, kSeverityInProgress},
    {kStatusHttpServerPush, 909, kSeverityWarning},
    {kStatusHttpRetryReadTimeout, 910, kSeverityInProgress},
    {kStatusHttpRedirectIllegal, 911, kSeverityError},
    {kStatusHttpRedirectRelative, 912, kSeverityError},
    {kStatusHttpRedirectRelativeWarning, 913, kSeverityWarning},
    {kStatusHttpRedirect302, 914, kSeverityWarning},
    {kStatusHttpRedirect301, 915, kSeverityWarning},
    {kStatusHttpRetryServer, 916, kSeverityInProgress},
    {kStatusHttpTooManyRetries, 917, kSeverityError},
    {kStatusHttpBadDate, 918, kSeverityWarning},
    {kStatusHttpUnknownConnectError, 919, kSeverityError},
    {kStatusHttpRetryConnectFailure, 920, kSeverityInProgress},
    {kStatusHttpRetryConnectTimeout, 921, kSeverityInProgress},
    {kStatusHttpRetryConnectionReset, 922, kSeverityInProgress},
    {kStatusHttpRetryConnectionAborted, 923, kSeverityInProgress},
    {kStatusHttpRetryText, 924, kSeverityInProgress},
    {kStatusHttpParseError, 925, kSeverityError},
    {kStatusHttpRedirectUnspecified, 926, kSeverityError},
    {kStatusHttpRedirect300, 927, kSeverityInProgress},
    {kStatusHttp400, 2400, kSeverityError},
    {kStatusHttp401, 2401, kSeverityError},
    {kStatusHttp402, 2402, kSeverityError},
    {kStatusHttp403, 2403, kSeverityError},
    {kStatusHttp404, 2404, kSeverityNotFound},
    {kStatusHttp405, 2405, kSeverityError},
    {kStatusHttp406, 2406, kSeverityError},
    {kStatusHttp407, 2407, kSeverityError},
    {kStatusHttp408, 2408, kSeverityError},
    {kStatusHttp409, 2409, kSeverityError},
    {kStatusHttp410, 2410, kSeverityError},
    {kStatusHttp411, 2411, kSeverityError},
    {kStatusHttp412, 2412, kSeverityError},
    {kStatusHttp413, 2413, kSeverityError},
    {kStatusHttp414, 2414, kSeverityError},
    {kStatusHttp415, 2415, kSeverityError},
    {kStatusHttp500, 2500, kSeverityError},
    {kStatusHttp501, 2501, kSeverityError},
    {kStatusHttp502, 2502, kSeverityError},
    {kStatusHttp503, 2503, kSeverityError},
    {kStatusHttp504, 2504, kSeverityError},
    {kStatusHttp505, 2505, kSeverityError},
    {kStatusMailtoOk, 990, kSeverityGood},
    {kStatusMailtoSyntaxOnly, 991, kSeverityGood},
    {kStatusMailtoBadSyntax, 992, kSeverityError},
    {kStatusMailtoNotAlwaysSupported, 993, kSeverityWarning},
    {kStatusMailtoNotAllowed, 994, kSeverityNotAllowed},
};

// This code has no row in the table, so asking for 0x80000000 itself also ends here through a
// failed search. The code field stays 0x80000000 whatever was asked for, so a caller that still
// needs the original code has to keep it.
constexpr LinkStatusRow kDefaultRow = {kStatusProblem, 691, kSeverityError};

// Pairs an internet error number with the id of its string. Id 0 must stay unused, because
// InternetErrorStringId returns 0 for a miss.
struct InternetErrorText {
    uint32_t error;
    uint32_t stringId;
};

// Searched from first to last, so a new row may go anywhere; of two rows with the same number the
// first would win.
constexpr InternetErrorText kInternetErrors[] = {
    {12002, 235},
    {12005, 236},
    {12006, 237},
    {12007, 238},
    {12008, 239},
    {12013, 240},
    {12014, 241},
    {12015, 242},
    {12029, 243},
    {12030, 244},
    {12031, 245},
    {12037, 246},
    {12038, 247},
    {12045, 248},
    {12169, 249},
    {12170, 250},
};

// The last resort, for a number with no string of its own and no message; the number is its one
// argument.
constexpr uint32_t kIdsWindowsError = 234;

}  // namespace

// Binary search, which finds the right row only while kRows stays in ascending order. The
// reference is to constant static storage, so it stays valid for the life of the program.
const LinkStatusRow& LookupLinkStatus(uint32_t code) {
    // Codes compare as signed values, never by their difference, which can overflow.
    const int32_t key = static_cast<int32_t>(code);
    // Both bounds are inclusive, so lo == hi still leaves one row to test. For kStatusHttp404, at
    // index 78, the probes are 50, 75, 88, 81 and 78.
    int lo = 0, hi = kLinkStatusRows - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        // As signed numbers the table's codes are all negative, so zero or a small positive number
        // such as 12002 sorts after every row and misses.
        int32_t probe = static_cast<int32_t>(kRows[mid].code);
        if (probe == key) return kRows[mid];
        if (probe < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // Gaps in the numbering, such as 0x84000002 or 0x8400001C, end here too.
    return kDefaultRow;
}

// Reads the table by position instead of by code. An index out of range gives null, not the
// default row, so a walk from 0 can stop at the first null.
const LinkStatusRow* GetLinkStatusRow(int index) {
    return (index >= 0 && index < kLinkStatusRows) ? &kRows[index] : nullptr;
}

uint32_t InternetErrorStringId(uint32_t error) {
    for (const auto& e : kInternetErrors)
        if (e.error == error) return e.stringId;
    return 0;
}

void BlankControlChars(std::string& text) {
    // Replaces in place, one byte for one, so the length does not change. The cast keeps bytes
    // from 0x80 up at 128 to 255 where plain char is signed.
    for (char& c : text)
        if (ControlCharSet.Contains(static_cast<unsigned char>(c))) c = ' ';
}

// Tries the number's own string, then the message, then the numbered text. A known number hides
// the message: 12002 gives string 235 whatever the message says.
std::string FormatErrorText(uint32_t code, const std::string& message) {
    if (uint32_t id = InternetErrorStringId(code)) return StringOf(id);
    std::string text = Utf8Cut(message, 254);
    // Tested before the blanking, so a message made only of control characters does not count as
    // empty and comes back as blanks.
    if (text.empty()) return FormatMessageId(kIdsWindowsError, {MsgArg(code)});
    BlankControlChars(text);
    return text;
}

// The message is fetched before the number is looked up, even if it is then dropped, and is cut
// again to 254 bytes.
std::string FormatExceptionText(const CInternetException& exception) {
    return FormatErrorText(exception.GetErrorCode(), exception.GetErrorMessage(1023));
}

// File errors go through the same internet table. The cast turns a negative number into a large
// one that matches no row.
std::string FormatExceptionText(const CFileException& exception) {
    return FormatErrorText(static_cast<uint32_t>(exception.GetOsError()), exception.GetErrorMessage());
}

// A fixed text, not derived from the build, so it changes only when edited here.
std::string GetBackendVersion() { return "X532 (Oct 13 1999 15:19:33)"; }

}  // namespace pernoly
