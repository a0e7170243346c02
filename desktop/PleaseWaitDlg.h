// The window of CPleaseWaitBox (dialog 205): a popup centred on the screen with a thin frame and
// no caption, the text line 1056 ("Please wait ..." until a text comes), gauge 1061 and the
// Cancel button 2, hidden unless asked for. Cancel and Escape only record the request; the box
// stays open until its owner closes it.
#pragma once

#include <wx/dialog.h>

#include "desktop/GuardedYield.h"

class wxGauge;
class wxStaticText;
class wxButton;

namespace pernoly {

// Sizes a window loaded from a resource to the resource's size (dialog units) or the room its
// shown controls need, whichever is larger, and centres it on the screen.
void FitToResourceSize(wxTopLevelWindow* window, const wxSize& dialogUnits);

class CPleaseWaitDlg : public wxDialog {
public:
    // Loads dialog 205; IsOk() is false when the resource is missing.
    explicit CPleaseWaitDlg(wxWindow* parent);
    bool IsOk() const { return m_text != nullptr && m_gauge != nullptr; }

    void ShowControls(bool showProgress, bool showCancel);
    void ShowText(const std::string& text);
    void ShowPosition(int position, int maximum);
    bool CancelPressed() const { return m_cancelPressed; }

private:
    void KeepClearOfScanProgress();
    void OnCharHook(wxKeyEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxStaticText* m_text = nullptr;
    wxGauge* m_gauge = nullptr;
    wxButton* m_cancel = nullptr;
    bool m_cancelPressed = false;
    CGuardedYield m_yield;
};

// Installs the progress-box windows (SetPleaseWaitViewFactory) and the busy cursor of
// CWaitCursor; the dialog resources must be loaded.
void InstallPleaseWaitWindows();
void RemovePleaseWaitWindows();

}  // namespace pernoly
