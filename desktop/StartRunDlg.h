// The start-up countdown: a small captionless window that counts five seconds down before the
// start-up run begins; Cancel or Escape calls the run off until the next start. The schedule
// creates it through its countdown factory and deletes it at its next poll.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include "scheduler/RunScheduleValues.h"

namespace pernoly {

class CStartRunDlg : public wxDialog {
public:
    enum { IDD = 260, kTimerId = 60, kTextId = 1148 };

    // Creates and shows the window at once, without parent.
    explicit CStartRunDlg(wxWindow* parent = nullptr);
    ~CStartRunDlg() override;

    void OnInitDialog();
    void OnTimer();
    void OnCancel();

    const CStartRunCount& Count() const { return m_count; }
    wxTimer& Timer() { return m_timer; }

private:
    void Finish();

    CStartRunCount m_count;
    wxTimer m_timer;
};

// Makes the schedule show the countdown when a start-up run is due.
void InstallStartRunCountdown();

}  // namespace pernoly
