// The one way every generated page, RDF or CDF file (and the search program) escapes text that
// came from crawled pages.
#pragma once

#include <string>
#include <string_view>

namespace pernoly {

// Line end of every text output, written explicitly.
inline constexpr std::string_view kLineEnd = "\r\n";

// & < > " as references, for text and for double-quoted attribute values; the control
// characters below 0x20 but TAB, LF and CR are dropped (a browser shows them as boxes).
std::string EscapeHtml(std::string_view text);
// EscapeHtml, with the non-characters U+FFFE and U+FFFF dropped too (XML 1.0 forbids them even
// as references).
std::string EscapeXml(std::string_view text);
// A generated file's name as one path segment of an href or src ("/" encoded too); escape the
// result with EscapeHtml when it goes into markup.
std::string EncodePathSegment(std::string_view name);

}  // namespace pernoly
