// Text between the core and the windows: the core holds UTF-8 std::string, wx holds wxString.
#pragma once

#include <wx/string.h>

#include <string>

namespace pernoly {

inline wxString Wx(const std::string& text) {
    return wxString::FromUTF8(text.c_str());
}
// Option records hand out C strings, some of them null.
inline wxString Wx(const char* text) {
    return text ? wxString::FromUTF8(text) : wxString();
}
inline std::string Utf8(const wxString& text) {
    return text.utf8_string();
}

}  // namespace pernoly
