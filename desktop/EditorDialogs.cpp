#include "desktop/EditorDialogs.h"

#include <wx/filedlg.h>

namespace pernoly {

namespace {

bool OpenFileDialog(wxWindow* parent, const std::string& wildcard, const std::string& /*defaultExtension*/,
                    const std::string& initialFile, std::string& path) {
    wxFileDialog dialog(parent, wxFileSelectorPromptStr, wxEmptyString, wxString::FromUTF8(initialFile.c_str()),
                        wxString::FromUTF8(wildcard.c_str()), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = std::string(dialog.GetPath().utf8_str());
    return true;
}

}  // namespace

CEditorDialogs& EditorDialogs() {
    static CEditorDialogs dialogs{OpenFileDialog, {}, {}, {}, {}, {}, {}};
    return dialogs;
}

}  // namespace pernoly
