/*
 * Runs the countdown window on a one-second timer: each tick moves m_count on and redraws its text
 * until the count finishes or is cancelled. Both ends meet in Finish, which only hides the window.
 * CStartRunCountdown alone destroys it, so its pointer holds until then.
 */
#include "desktop/StartRunDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "desktop/DesktopIds.h"
#include "desktop/DialogResources.h"
#include "desktop/PropertySheet.h"
#include "scheduler/ScheduledOption.h"

namespace pernoly {

namespace {

// The schedule's handle on the window: deleting it destroys the window.
class CStartRunCountdown : public IStartRunCountdown {
public:
    CStartRunCountdown() : m_dialog(new CStartRunDlg(nullptr)) {}
    ~CStartRunCountdown() override { m_dialog->Destroy(); }

private:
    CStartRunDlg* m_dialog;
};

}  // namespace

CStartRunDlg::CStartRunDlg(wxWindow* parent) : m_timer(this, kTimerId) {
    LoadDialogResources();
    // Without the resource a bare bordered window is created, so the later calls still have a real
    // window.
    if (!wxXmlResource::Get()->LoadDialog(this, parent, IDD_START_RUN))
        Create(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE);
    ApplyResourceIds(this);
    SetWindowText(this, kTextId, m_count.Text());
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); }, kTimerId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE)
            OnCancel();
        else
            e.Skip();
    });
    // The event is not skipped, so closing counts as Cancel and the window stays alive for its
    // CStartRunCountdown.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    Fit();
    OnInitDialog();
    Show();
}

CStartRunDlg::~CStartRunDlg() { m_timer.Stop(); }

void CStartRunDlg::OnInitDialog() {
    // Centred over the main window; the window has no parent to centre on.
    wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    if (main && main != this && main->IsShown()) {
        const wxRect area = main->GetScreenRect();
        // A main window at x 100, 800 wide, and a countdown 300 wide give 100 + (800 - 300) / 2 =
        // 350.
        Move(area.x + (area.width - GetSize().x) / 2, area.y + (area.height - GetSize().y) / 2);
    } else {
        CentreOnScreen();
    }
    m_timer.Start(1000);
}

void CStartRunDlg::OnTimer() {
    // A tick already queued when the count ended changes nothing.
    if (m_count.Finished()) return;
    if (m_count.Tick()) {
        Finish();
        return;
    }
    SetWindowText(this, kTextId, m_count.Text());
}

void CStartRunDlg::OnCancel() {
    // Once the count has run out, a late Cancel must not turn it into a cancelled one.
    if (m_count.Finished()) return;
    m_count.Cancel();
    Finish();
}

void CStartRunDlg::Finish() {
    // The window goes from the screen now; the schedule deletes it at its next poll.
    m_timer.Stop();
    Hide();
}

void InstallStartRunCountdown() {
    SetStartRunCountdownFactory([] { return std::make_unique<CStartRunCountdown>(); });
}

}  // namespace pernoly
