// CWhatsnewWarning, dialog 270 "Warning": tells the user that no new page was found, with a
// check box that switches the warning off for good. The What's New and channel generators reach
// it through the hook of generators/NoNewPagesWarning.h, which InstallWhatsnewWarning sets.
#pragma once

#include <wx/dialog.h>

class wxCheckBox;

namespace pernoly {

class CWhatsnewWarning : public wxDialog {
public:
    static constexpr int kDialogId = 270;
    static constexpr int kDontShowId = 1136;
    static constexpr int kOkId = 1;
    // The help command's own number (57670) lies above wx's window-id range.
    static constexpr int kHelpId = wxID_HELP;
    static constexpr uint32_t kHelpContext = 65624;

    explicit CWhatsnewWarning(wxWindow* parent);

    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    // The do-not-show-again box as OK took it: 1 when ticked.
    int m_dontShowAgain = 0;

private:
    wxCheckBox* m_check;
};

// Shows the dialog (no parent) whenever a generator asks for the warning.
void InstallWhatsnewWarning();
void RemoveWhatsnewWarning();

}  // namespace pernoly
