// The shell's small windows: the scan progress dialog over the core CBusyDlg (dialog 188), the
// browser warning (210), Database Source (147) and the one-line wait message over the core
// CWaitMsgDlg (258).
#pragma once

#include <wx/dialog.h>

#include <atomic>

#include "desktop/GuardedYield.h"
#include "settings/Options.h"

class wxAnimationCtrl;
class wxGauge;
class wxListCtrl;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;

namespace pernoly {

class CBusyDlg;
class CTavrellDoc;

// Makes the window of every document's progress dialog and of every wait message from here on.
void InstallShellWindows();
void RemoveShellWindows();

// The progress dialog's window: modeless, no caption, no parent, centred over the active document
// window. It draws the core dialog's values, coalescing the repaints of a burst of messages, and
// destroys itself when the core dialog goes.
class CBusyDlgWx : public wxDialog {
public:
    static constexpr int kBarRange = 25;
    explicit CBusyDlgWx(CBusyDlg& core);
    ~CBusyDlgWx() override;
    bool IsOk() const { return m_gauge != nullptr; }

    // Draws the core's values now.
    void Apply();
    CBusyDlg* Core() const { return m_core; }
    wxStaticBox* StatusBox() const { return m_status; }
    wxStaticText* Value(int id) const;
    wxGauge* Gauge() const { return m_gauge; }
    wxAnimationCtrl* Animation() const { return m_animation; }
    int Repaints() const { return m_repaints; }

    // The live windows, newest last (tests find the dialog of a scan here).
    static const std::vector<CBusyDlgWx*>& Windows();

private:
    void OnStop(wxCommandEvent& event);
    void CentreOverActiveFrame();

    CBusyDlg* m_core;
    wxStaticBox* m_status = nullptr;
    wxTextCtrl* m_start = nullptr;
    wxGauge* m_gauge = nullptr;
    wxAnimationCtrl* m_animation = nullptr;
    bool m_pending = false;
    int m_repaints = 0;
};

// Modal; the check box counts only after OK.
class CBrowserWarningBox : public wxDialog {
public:
    static constexpr int kDontShowId = 1059;
    explicit CBrowserWarningBox(wxWindow* parent);
    bool IsOk() const { return m_ok; }
    int ShowModal() override;
    // The check box's state as OK took it; 0 after Escape or the close box.
    int m_dontShow = 0;

private:
    bool m_ok = false;
};

// Shows the warning box, answers its check-box state (read and used for nothing else: the
// warning shows at every start).
int ShowBrowserWarning(wxWindow* parent);

// Database Source: the start URLs of earlier scans; OK stores the site's filter record in the
// site database. Its editing buttons do nothing.
class CSourceDlg : public wxDialog {
public:
    CSourceDlg(wxWindow* parent, CTavrellDoc& document);
    bool IsOk() const { return m_list != nullptr; }
    wxListCtrl* List() const { return m_list; }
    CFilterOption& Filter() { return m_filter; }

private:
    void OnOK(wxCommandEvent& event);

    wxListCtrl* m_list = nullptr;
    std::string m_edit;
    CTavrellDoc& m_document;
    CFilterOption m_filter;
};

// The wait message's window; SetMessage repaints at once, since GTK draws nothing while an FTP
// transfer holds the GUI thread.
class CWaitMsgDlgWx : public wxDialog {
public:
    explicit CWaitMsgDlgWx(wxWindow* parent);
    bool IsOk() const { return m_text != nullptr; }
    void SetMessage(const std::string& text);
    std::string Message() const;
    // A Cancel button below the message that sets cancel.
    void OfferCancel(std::atomic<bool>& cancel);
    // The work shown is over: the modal loop ends, or does not start.
    void EndWork();
    int ShowModal() override;

private:
    bool m_done = false;
    wxStaticText* m_text = nullptr;
    CGuardedYield m_yield;
};

}  // namespace pernoly
