// The System Info dialog: the report in a read-only edit box, and "Copy To Clipboard", which
// copies the whole report and closes the dialog.
#pragma once

#include <wx/dialog.h>

#include <memory>
#include <string>

#include "app/SysInfo.h"

class wxTextCtrl;

namespace pernoly {

// This machine's facts, with the window libraries' versions after the program's and curl's.
class CDesktopSysInfoFacts : public CSystemFacts {
public:
    std::string LanguageName() override;
    std::vector<std::string> ModuleNames() override;
    CModuleVersion ModuleVersion(const std::string& name) override;

    static constexpr const char* kWx = "wxWidgets";
    static constexpr const char* kWebView = "web view";
};

class CSysInfoDlg : public wxDialog {
public:
    static constexpr int kDialogId = 304;
    static constexpr int kCopyId = wxID_OK;  // control 1, the dialog's OK
    static constexpr int kEditId = 1194;

    // The report is gathered here, before the dialog opens; the title is its first line.
    CSysInfoDlg(wxWindow* parent, const std::string& title);
    // The same over other facts (tests).
    CSysInfoDlg(wxWindow* parent, const std::string& title, ISysInfoFacts& facts);

    const CSysInfo& GetInfo() const { return *m_info; }
    wxTextCtrl* GetEdit() const { return m_edit; }

    bool TransferDataToWindow() override { return DoDataExchange(false); }
    // Binds 1194; the exchange that loads the dialog fills the edit box.
    bool DoDataExchange(bool saving);
    void OnOK(wxCommandEvent& event);

private:
    void Build();

    std::unique_ptr<CSysInfo> m_info;
    wxTextCtrl* m_edit = nullptr;
    bool m_filled = false;
};

}  // namespace pernoly
