// The modal pickers the index editor and the applet dialogs open (the colour dialog, the
// new-keyword box). Each can be replaced, so that window tests drive the editors without a modal loop of a
// native dialog; by default each shows its dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class wxWindow;

namespace pernoly {

// True with the chosen colour (0x00BBGGRR) after OK; no colour is preselected.
using ColourPicker = std::function<bool(wxWindow* parent, uint32_t& colour)>;
// True with the typed keyword after OK.
using KeywordPicker = std::function<bool(wxWindow* parent, std::string& text)>;

void SetColourPicker(ColourPicker picker);
void SetKeywordPicker(KeywordPicker picker);

bool PickColour(wxWindow* parent, uint32_t& colour);
bool PickKeyword(wxWindow* parent, std::string& text);

// The file types of the applet's image files; GTK patterns are case-sensitive, so both cases
// are named.
extern const char* const kGifFileWildcard;

}  // namespace pernoly
