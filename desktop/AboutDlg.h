// CAboutDlg: dialog 100 with the program icon and the long version string in control 1027.
#pragma once

#include <wx/dialog.h>

namespace pernoly {

class CAboutDlg : public wxDialog {
public:
    static constexpr int kVersionId = 1027;
    explicit CAboutDlg(wxWindow* parent);
    bool IsOk() const { return m_ok; }

private:
    bool m_ok = false;
};

}  // namespace pernoly
