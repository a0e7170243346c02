// The site document's GUI-free side as far as a scan needs it: the owner of the scan progress
// dialog, and the progress callback of post-scan processing.
#pragma once

#include <string>

namespace pernoly {

class CBusyDlg;

class CTavrellDoc {
public:
    void SetBusyDlg(CBusyDlg* dialog) { m_busyDlg = dialog; }
    CBusyDlg* GetBusyDlg() const { return m_busyDlg; }

    // Post-scan progress: the user data is the document; the text goes to the status line of
    // its scan progress dialog while it has one, else nowhere.
    static void PostScanProgress(void* document, const std::string& text);

private:
    CBusyDlg* m_busyDlg = nullptr;
};

}  // namespace pernoly
