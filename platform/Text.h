// Small text helpers shared by every layer.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pernoly {

// The longest prefix of at most maxBytes bytes that does not split a UTF-8 sequence.
std::string Utf8Cut(std::string_view text, size_t maxBytes);

// The length of the well-formed UTF-8 sequence at p (0 when there is none); when the available
// bytes are a well-formed start of a longer sequence, 0 with *cut set.
size_t Utf8SequenceAt(const unsigned char* p, size_t available, bool* cut);
// The text with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD, so
// that text from outside can go into a page declared UTF-8.
std::string Utf8Repair(std::string_view text);

// ASCII-only case folding and comparison; the locale never takes part.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// <0, 0 or >0 as a sorts before, with or after b, letters folded to lower case, then bytes.
int CompareNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Trimming on the fixed ASCII white-space set (blank, tab, CR, LF, VT, FF).
bool IsAsciiSpace(unsigned char c);
std::string TrimAscii(std::string_view text);

// Percent-encodes every byte except the unreserved ASCII letters, digits, "-", ".", "_", "~" and
// the characters of keep (upper-case hex digits).
std::string PercentEncode(std::string_view text, std::string_view keep = {});

// 0 to 15 for a hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char c);

// The code point that a numeric character reference names, from its digits (after "&#" or
// "&#x", without the ";"), read as an HTML5 parser reads it: leading zeros do not count, and 0,
// a surrogate or a value past U+10FFFF names no character and gives U+FFFD. -1 when the text is
// empty or holds a byte that is no digit of its base.
long NumericReferenceCode(std::string_view digits, bool hex);

// Every "%XX" decoded; a "%" without two hexadecimal digits stays.
std::string PercentDecode(std::string_view text);

// A percent-encoded text as a reader wants to see it: every "%XX" run decoded where its bytes
// make whole UTF-8 characters; bytes that do not, and controls, stay as written.
std::string PercentDecodeToShow(std::string_view text);

// Where the "user:password@" of a URL text lies: [begin, end) with the "@", the password from
// password on (npos when there is no ":"); begin is npos when the URL has no user part. The
// slashes after "http:", "https:" and "ftp:" may be missing, doubled or backslashes, and a
// password typed with a raw "/", "?" or "#" is found whole.
struct CUrlUserPart {
    size_t begin = std::string_view::npos;
    size_t password = std::string_view::npos;
    size_t end = std::string_view::npos;
};
// The text is one URL; its first scheme decides.
CUrlUserPart FindUrlUserPart(std::string_view url);

// The text as a person may see it: the password of every URL in it ("scheme://user:password@")
// shown as "***", the user name kept ("https://bob:***@host/"). Every message, log line and
// report that shows a URL goes through it.
std::string MaskUrlPasswords(std::string_view text);
// The same for a text that is one URL as typed, blanks and all.
std::string MaskUrlPassword(std::string_view url);
// A typed URL that did not parse, or whose scheme is not one the scan follows ("bob:pw@host/"
// typed without its "http://"): which part is its password cannot be known, so everything
// between its scheme and its last "@" is shown as "***".
std::string MaskUnreadUrl(std::string_view url);

// Where the passwords of an ODBC connect string lie ("PWD=" or "PASSWORD=", any case, with a
// value plain or in braces): each [begin, end) of a value, braces included.
std::vector<std::pair<size_t, size_t>> FindConnectPasswords(std::string_view connect);
inline bool HoldsConnectPassword(std::string_view connect) { return !FindConnectPasswords(connect).empty(); }

// The program's own "%s" formats: each "%s" takes the next insert verbatim (an insert is never
// read as a format); "%%" is a percent sign; a missing insert is empty.
std::string FormatPercentS(std::string_view format, std::initializer_list<std::string_view> inserts);

}  // namespace pernoly
