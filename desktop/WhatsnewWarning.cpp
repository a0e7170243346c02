/*
 * Shows the warning that no new pages were found and reports the answer to the generators.
 * InstallWhatsnewWarning registers a handler that runs the dialog modally and returns two flags:
 * whether OK was pressed, and whether the message is to be suppressed.
 */
#include "desktop/WhatsnewWarning.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/DesktopShell.h"
#include "generators/NoNewPagesWarning.h"

namespace pernoly {

CWhatsnewWarning::CWhatsnewWarning(wxWindow* parent)
    : wxDialog(parent, kDialogId, "Warning", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    auto* text = new wxStaticText(this, wxID_ANY,
                                  "Pernoly can't find any new pages to display.\nPress the help button for more "
                                  "information on \nhow to solve the problem");
    m_check = new wxCheckBox(this, kDontShowId, "Don't display this message again");
    auto* ok = new wxButton(this, kOkId, "OK");
    auto* help = new wxButton(this, kHelpId, "Help");
    ok->SetDefault();
    SetAffirmativeId(kOkId);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(help);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(text, 0, wxALL, 12);
    top->Add(m_check, 0, wxLEFT | wxRIGHT | wxBOTTOM, 12);
    top->Add(buttons, 0, wxALIGN_CENTER | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    CentreOnScreen();

    Bind(wxEVT_BUTTON, &CWhatsnewWarning::OnOK, this, kOkId);
    Bind(wxEVT_BUTTON, &CWhatsnewWarning::OnHelp, this, kHelpId);
    // Escape and the close box leave the switch alone.
    EndModalAsCancelOnEscape(*this);
}

void CWhatsnewWarning::OnOK(wxCommandEvent&) {
    // The check box is read only on OK, so leaving by Escape or the close box never stores a
    // ticked box.
    m_dontShowAgain = m_check->GetValue() ? 1 : 0;
    EndModal(wxID_OK);
}

// Help leaves the dialog open, so the user can still answer it.
void CWhatsnewWarning::OnHelp(wxCommandEvent&) { ShowHelpContext(kHelpContext); }

void InstallWhatsnewWarning() {
    SetWhatsnewWarningHandler([] {
        CWhatsnewWarning dialog(nullptr);
        const bool ok = dialog.ShowModal() == wxID_OK;
        // Suppression requires OK as well.
        return WhatsnewWarningAnswer{ok, ok && dialog.m_dontShowAgain != 0};
    });
}

// Installs an empty handler in place of the dialog.
void RemoveWhatsnewWarning() { SetWhatsnewWarningHandler({}); }

}  // namespace pernoly
