// The modal pickers the editors open (the colour dialog, the image-file dialog, the new-keyword
// box). Each can be replaced, so that window tests drive the editors without a modal loop of a
// native dialog; by default each shows its dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class wxWindow;

namespace pernoly {

// True with the chosen colour (0x00BBGGRR) after OK; no colour is preselected.
using ColourPicker = std::function<bool(wxWindow* parent, uint32_t& colour)>;
// True with the chosen path after OK; the file must exist.
using ImageFilePicker = std::function<bool(wxWindow* parent, const std::string& current, std::string& path)>;
// True with the typed keyword after OK.
using KeywordPicker = std::function<bool(wxWindow* parent, std::string& text)>;

void SetColourPicker(ColourPicker picker);
void SetImageFilePicker(ImageFilePicker picker);
void SetKeywordPicker(KeywordPicker picker);

bool PickColour(wxWindow* parent, uint32_t& colour);
bool PickImageFile(wxWindow* parent, const std::string& current, std::string& path);
bool PickKeyword(wxWindow* parent, std::string& text);

// The image dialog's file types; GTK patterns are case-sensitive, so both cases are named.
extern const char* const kGifFileWildcard;

}  // namespace pernoly
