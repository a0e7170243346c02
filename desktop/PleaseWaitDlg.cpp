/*
 * Puts a wx window behind the platform's progress box, which drives it through IPleaseWaitView.
 * InstallPleaseWaitWindows registers the factory; a view made by it builds its dialog in Create
 * and passes texts and positions on to it until Destroy. Cancel, Escape and a close that can be
 * vetoed only set one flag in the dialog, which the owner reads through CancelPressed, so ending
 * the work is left to the owner.
 */
#include "desktop/PleaseWaitDlg.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

#include "desktop/DesktopIds.h"
#include "desktop/DialogResources.h"
#include "desktop/ShellWindows.h"
#include "platform/PleaseWaitBox.h"
#include "platform/WaitCursor.h"

namespace pernoly {

void FitToResourceSize(wxTopLevelWindow* window, const wxSize& dialogUnits) {
    // The resource's size in dialog units, grown when the shown controls need more room.
    wxSize size = window->ConvertDialogToPixels(dialogUnits);
    if (wxSizer* sizer = window->GetSizer()) {
        // A sizer leaves hidden controls out of its minimum, so controls have to be shown or
        // hidden before this call, as ShowControls does.
        wxSize need = window->ClientToWindowSize(sizer->GetMinSize());
        // Width and height grow separately: 300x80 with a need of 280x95 becomes 300x95.
        size.IncTo(need);
    }
    // An earlier minimum size would stop SetSize from making the window smaller.
    window->SetMinSize(wxDefaultSize);
    window->SetSize(size);
    window->Layout();
    window->CentreOnScreen();
}

// When the load fails the control pointers stay null, which is what IsOk() tests. m_cancel is not
// part of that test, so ShowControls checks it by itself.
CPleaseWaitDlg::CPleaseWaitDlg(wxWindow* parent) {
    if (!wxXmlResource::Get()->LoadDialog(this, parent, IDD_PLEASE_WAIT)) return;
    KeepOffTaskBar(this);
    m_text = XRCCTRL(*this, "IDC_1056", wxStaticText);
    m_gauge = XRCCTRL(*this, "IDC_1061", wxGauge);
    m_cancel = XRCCTRL(*this, "wxID_CANCEL", wxButton);
    Bind(wxEVT_CHAR_HOOK, &CPleaseWaitDlg::OnCharHook, this);
    Bind(wxEVT_BUTTON, &CPleaseWaitDlg::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, &CPleaseWaitDlg::OnClose, this);
}

void CPleaseWaitDlg::ShowControls(bool showProgress, bool showCancel) {
    if (m_gauge) m_gauge->Show(showProgress);
    if (m_cancel) m_cancel->Show(showCancel);
    FitToResourceSize(this, wxSize(241, 50));
    KeepClearOfScanProgress();
}

void CPleaseWaitDlg::KeepClearOfScanProgress() {
    // After a scan its progress dialog still shows the counters: the post-scan box goes below it
    // (above it when the screen has no room there), never over it.
    for (CBusyDlgWx* progress : CBusyDlgWx::Windows()) {
        if (!progress->IsShown()) continue;
        const wxRect busy = progress->GetScreenRect();
        // A progress dialog that lies on no display gives wxNOT_FOUND, which is no valid index;
        // display 0 stands in for it.
        const wxRect area = wxDisplay(wxDisplay::GetFromWindow(progress) == wxNOT_FOUND
                                          ? 0u
                                          : static_cast<unsigned>(wxDisplay::GetFromWindow(progress)))
                                .GetClientArea();
        const wxSize size = GetSize();
        const int x = busy.x + (busy.width - size.x) / 2;
        // A progress dialog at y 400, 200 high, has its bottom at 599, so y is 607. A box 100 high
        // then ends at 707: it stays there if the area's bottom is 767, but with 699 it moves up
        // to 400 - 8 - 100 = 292.
        int y = busy.GetBottom() + 8;
        if (y + size.y > area.GetBottom()) y = busy.y - 8 - size.y;
        if (GetScreenRect().Intersects(busy)) SetPosition(wxPoint(std::max(area.x, x), std::max(area.y, y)));
        return;
    }
}

void CPleaseWaitDlg::ShowText(const std::string& text) {
    // The resource's "Please wait ..." stays until the owner gives a text.
    if (!m_text || text.empty()) return;
    m_text->SetLabel(wxString::FromUTF8(text.c_str()));
    Layout();
    m_yield.Run(true);
}

void CPleaseWaitDlg::ShowPosition(int position, int maximum) {
    if (!m_gauge) return;
    // The gauge takes the full maximum; a value outside 0..range would fail wx's check.
    int range = std::max(maximum, 1);
    // The range goes first, because SetValue is checked against it. Position 120 of 100 shows as
    // 100, and a maximum of 0 gives a range of 1.
    if (m_gauge->GetRange() != range) m_gauge->SetRange(range);
    m_gauge->SetValue(std::clamp(position, 0, range));
    m_yield.Run(false);
}

// Escape is not skipped, so wxDialog's own handling cannot close the box. It counts as a cancel
// even while the Cancel button is hidden.
void CPleaseWaitDlg::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        m_cancelPressed = true;
        return;
    }
    event.Skip();
}

// Without Skip() the default handler for wxID_CANCEL does not run and the dialog stays up. Nothing
// in the dialog clears the flag again.
void CPleaseWaitDlg::OnCancel(wxCommandEvent&) {
    m_cancelPressed = true;
}

void CPleaseWaitDlg::OnClose(wxCloseEvent& event) {
    // Every owner keeps using its box until it closes it.
    if (event.CanVeto()) {
        m_cancelPressed = true;
        event.Veto();
        return;
    }
    Destroy();
}

namespace {

// Calls before Create, after a failed Create or after Destroy find m_dialog null and do nothing;
// CancelPressed then answers false.
class CPleaseWaitWindow : public IPleaseWaitView {
public:
    explicit CPleaseWaitWindow(wxWindow* parent) : m_parent(parent) {}
    ~CPleaseWaitWindow() override { Destroy(); }

    bool Create(bool showProgress, bool showCancel) override {
        m_dialog = new CPleaseWaitDlg(m_parent);
        if (!m_dialog->IsOk()) {
            m_dialog->Destroy();
            m_dialog = nullptr;
            return false;
        }
        // Sized and placed before Show, so the box does not appear first and then jump.
        m_dialog->ShowControls(showProgress, showCancel);
        m_dialog->Show();
        return true;
    }
    void ShowText(const std::string& text) override {
        if (m_dialog) m_dialog->ShowText(text);
    }
    void ShowPosition(int position, int maximum) override {
        if (m_dialog) m_dialog->ShowPosition(position, maximum);
    }
    bool CancelPressed() override { return m_dialog && m_dialog->CancelPressed(); }
    void Destroy() override {
        // wx deletes the window at idle time; the box's own object goes at once.
        if (m_dialog) m_dialog->Destroy();
        m_dialog = nullptr;
    }

private:
    wxWindow* m_parent;
    CPleaseWaitDlg* m_dialog = nullptr;
};

}  // namespace

void InstallPleaseWaitWindows() {
    // The parent travels as void* and is cast straight back, so the caller must have converted it
    // from a wxWindow*, not from a pointer to some other base or derived class.
    SetPleaseWaitViewFactory([](void* parent) -> std::unique_ptr<IPleaseWaitView> {
        return std::make_unique<CPleaseWaitWindow>(static_cast<wxWindow*>(parent));
    });
    // wx counts nested busy cursors, so each true needs its own false before the normal cursor
    // returns.
    SetWaitCursorHook([](bool busy) {
        if (busy) {
            wxBeginBusyCursor();
        } else {
            wxEndBusyCursor();
        }
    });
}

void RemovePleaseWaitWindows() {
    SetPleaseWaitViewFactory(nullptr);
    SetWaitCursorHook(nullptr);
}

}  // namespace pernoly
