#include "desktop/CopyDlg.h"

#include <wx/animate.h>
#include <wx/dialog.h>
#include <wx/xrc/xmlres.h>

#include "desktop/DesktopIds.h"
#include "desktop/DialogResources.h"
#include "desktop/PleaseWaitDlg.h"

namespace pernoly {

CCopyDlg::CCopyDlg(wxWindow* parent) {
    m_dialog = wxXmlResource::Get()->LoadDialog(parent, IDD_COPY_PROGRESS);
    if (!m_dialog) return;
    KeepOffTaskBar(m_dialog);
    m_animation = XRCCTRL(*m_dialog, "IDC_1193", wxAnimationCtrl);
    m_dialog->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    m_dialog->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE) {
            OnCancel();
            return;
        }
        event.Skip();
    });
    // Closing the window asks to stop; the owner deletes the dialog when it has.
    m_dialog->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (event.CanVeto()) {
            OnCancel();
            event.Veto();
            return;
        }
        event.Skip();
    });
    FitToResourceSize(m_dialog, wxSize(221, 79));
    m_dialog->Show();
    // The clip loops without end (its loop count is 0).
    if (m_animation) m_animation->Play();
    m_yield.Run(true);
}

CCopyDlg::~CCopyDlg() {
    if (m_animation) m_animation->Stop();
    if (m_dialog) m_dialog->Destroy();
}

void CCopyDlg::OnCancel() {
    cancelled = 1;
}

void CCopyDlg::Pump() {
    // No timers: a timer of the main window (the schedule poll) must not start work inside the copy.
    if (m_dialog) m_yield.Run(false, wxEVT_CATEGORY_UI | wxEVT_CATEGORY_USER_INPUT, m_dialog);
}

}  // namespace pernoly
