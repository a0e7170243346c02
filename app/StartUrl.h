// What the address bar makes of a typed start address, and the start-URL history it keeps.
#pragma once

#include <string>

namespace pernoly {

class CFilterOption;

// The start URL for the trimmed text; empty when the text is empty. Known schemes and any
// "name://" stay as typed; "file:" URLs (any letter case) get "|" for a drive colon and "/"
// for backslashes; a drive path becomes a "file:///" URL; an absolute Linux path becomes a
// percent-encoded file URL; anything else is taken for a web address.
std::string ClassifyStartUrl(const std::string& text);

// The URL becomes the one new start URL, and joins the history unless exactly that text is in it.
void RecordStartUrl(CFilterOption& filter, const std::string& url);

}  // namespace pernoly
