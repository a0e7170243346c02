/*
 * Sends each pick to a replacement function when one is set, otherwise to the built-in modal
 * dialog; either way the caller gets a bool and a value by reference.
 */
#include "desktop/EditorPickers.h"

#include <wx/colordlg.h>

#include "desktop/SiteDialogs.h"

namespace pernoly {

const char* const kGifFileWildcard = "Gif Files (*.gif)|*.gif;*.GIF|All Files (*)|*";

namespace {

ColourPicker g_colour;
KeywordPicker g_keyword;

bool ShowColourDialog(wxWindow* parent, uint32_t& colour) {
    wxColourDialog dialog(parent);
    if (dialog.ShowModal() != wxID_OK) return false;
    // GetRGB puts red in the lowest byte: red 255, green 128, blue 0 gives 0x000080FF.
    colour = dialog.GetColourData().GetColour().GetRGB();
    return true;
}

bool ShowKeywordDialog(wxWindow*, std::string& text) {
    CNewKeywordDlg dialog;
    if (dialog.ShowModal() != wxID_OK) return false;
    text = dialog.GetKeyword();
    return true;
}

}  // namespace

// Passing an empty function brings the built-in dialog back.
void SetColourPicker(ColourPicker picker) {
    g_colour = std::move(picker);
}
void SetKeywordPicker(KeywordPicker picker) {
    g_keyword = std::move(picker);
}

bool PickColour(wxWindow* parent, uint32_t& colour) {
    return g_colour ? g_colour(parent, colour) : ShowColourDialog(parent, colour);
}

bool PickKeyword(wxWindow* parent, std::string& text) {
    return g_keyword ? g_keyword(parent, text) : ShowKeywordDialog(parent, text);
}

}  // namespace pernoly
