// What the address bar makes of a typed start address, and the start-URL history it keeps.
#pragma once

#include <string>
#include <string_view>

namespace pernoly {

class CFilterOption;

// The start URL for the trimmed text; empty when the text is empty. Known schemes and any
// "name://" stay as typed; "file:" URLs (any letter case) get "|" for a drive colon and "/"
// for backslashes; a drive path becomes a "file:///" URL; an absolute Linux path becomes a
// percent-encoded file URL; anything else is taken for a web address.
std::string ClassifyStartUrl(const std::string& text);

// The URL becomes the one new start URL, and joins the history unless exactly that text is in it.
void RecordStartUrl(CFilterOption& filter, const std::string& url);

// A start URL given as a command-line argument is one URL: true unless its user part or host
// holds a raw blank or control character, a second "scheme:/" follows a blank, or
// MaskedUrlArgument hides a password past the URL's own, which is what several URLs quoted into
// one argument look like (the later ones would be read as the first one's path, passwords and
// all).
bool IsOneUrlArgument(std::string_view argument);

// A start URL argument as messages show it: every password in it as "***" (the URLs in its
// text, and each word after a blank that reads as "name:password@host"), and for one that does
// not read as a URL of a known scheme, everything between its scheme and its last "@".
std::string MaskedUrlArgument(std::string_view argument);

// An argument that starts with a scheme ("name:", as the URL parser reads one) is a URL, never
// the path of a document.
bool StartsWithScheme(std::string_view argument);

// Overwrites, in place, the bytes of the argument that MaskedUrlArgument hides with "*", so
// that the process list, which every user of the machine can read, shows no password.
void HidePasswordsInArgument(char* argument);

}  // namespace pernoly
