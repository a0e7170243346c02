#include "desktop/EditorPickers.h"

#include <wx/colordlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include "desktop/SiteDialogs.h"

namespace pernoly {

const char* const kGifFileWildcard = "Gif Files (*.gif)|*.gif;*.GIF|All Files (*)|*";

namespace {

ColourPicker g_colour;
ImageFilePicker g_image;
KeywordPicker g_keyword;

bool ShowColourDialog(wxWindow* parent, uint32_t& colour) {
    wxColourDialog dialog(parent);
    if (dialog.ShowModal() != wxID_OK) return false;
    colour = dialog.GetColourData().GetColour().GetRGB();
    return true;
}

bool ShowImageDialog(wxWindow* parent, const std::string& current, std::string& path) {
    wxFileDialog dialog(parent, "Open", wxEmptyString, wxString::FromUTF8(current.c_str()), kGifFileWildcard,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath().utf8_string();
    return wxFileName::FileExists(dialog.GetPath());
}

bool ShowKeywordDialog(wxWindow*, std::string& text) {
    CNewKeywordDlg dialog;
    if (dialog.ShowModal() != wxID_OK) return false;
    text = dialog.GetKeyword();
    return true;
}

}  // namespace

void SetColourPicker(ColourPicker picker) {
    g_colour = std::move(picker);
}
void SetImageFilePicker(ImageFilePicker picker) {
    g_image = std::move(picker);
}
void SetKeywordPicker(KeywordPicker picker) {
    g_keyword = std::move(picker);
}

bool PickColour(wxWindow* parent, uint32_t& colour) {
    return g_colour ? g_colour(parent, colour) : ShowColourDialog(parent, colour);
}

bool PickImageFile(wxWindow* parent, const std::string& current, std::string& path) {
    return g_image ? g_image(parent, current, path) : ShowImageDialog(parent, current, path);
}

bool PickKeyword(wxWindow* parent, std::string& text) {
    return g_keyword ? g_keyword(parent, text) : ShowKeywordDialog(parent, text);
}

}  // namespace pernoly
