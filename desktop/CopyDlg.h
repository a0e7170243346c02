// The copy animation (dialog 288): shown while the site-map editor copies a branch, with clip
// 214 looping in animation 1193 and a live Cancel button (and Escape). cancelled only goes from
// 0 to 1; the window stays until the owner deletes the object.
#pragma once

#include "desktop/GuardedYield.h"

class wxDialog;
class wxAnimationCtrl;
class wxWindow;
class wxKeyEvent;
class wxCommandEvent;
class wxCloseEvent;

namespace pernoly {

class CCopyDlg {
public:
    // Creates and shows the window at once and starts the clip.
    explicit CCopyDlg(wxWindow* parent);
    // Destroys the window.
    ~CCopyDlg();
    CCopyDlg(const CCopyDlg&) = delete;
    CCopyDlg& operator=(const CCopyDlg&) = delete;

    // The Cancel button or Escape.
    void OnCancel();
    // Lets the dialog repaint and take its Cancel click while the owner works; input to other
    // windows waits. Rate-limited, so it can be called once per unit of work.
    void Pump();

    wxDialog* Window() const { return m_dialog; }
    wxAnimationCtrl* Animation() const { return m_animation; }

    int cancelled = 0;

private:
    wxDialog* m_dialog = nullptr;
    wxAnimationCtrl* m_animation = nullptr;
    CGuardedYield m_yield;
};

}  // namespace pernoly
