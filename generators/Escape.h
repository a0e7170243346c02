// The one way every generated page, RDF or CDF file (and the search program) escapes text that
// came from crawled pages.
#pragma once

#include <string>
#include <string_view>

namespace pernoly {

// Line end of every text output, written explicitly.
inline constexpr std::string_view kLineEnd = "\r\n";

// & < > " as references, for text and for double-quoted attribute values.
std::string EscapeHtml(std::string_view text);
// EscapeHtml, with the control characters XML 1.0 forbids even as references dropped (all below
// 0x20 but TAB, LF and CR), and the non-characters U+FFFE and U+FFFF.
std::string EscapeXml(std::string_view text);
// A generated file's name as one path segment of an href or src ("/" encoded too); escape the
// result with EscapeHtml when it goes into markup.
std::string EncodePathSegment(std::string_view name);

}  // namespace pernoly
