// Where one output is published (a local file or an FTP location), and the account the
// schedule records for its runs.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <string>

#include "settings/PublishLocation.h"

namespace pernoly {

class CPublishDialog : public wxDialog {
public:
    // The option is edited, not owned; the opener saves it after OK.
    CPublishDialog(CPublishOption& option, wxWindow* parent = nullptr, const std::string& defaultLocation = "");
    void SetLocationLabel(const std::string& label) { m_target.SetLocationLabel(label); }
    // Run at OK once the option is written; false (it has told why) keeps the dialog open with
    // what was typed.
    void SetPublish(std::function<bool()> publish) { m_publish = std::move(publish); }
    bool OnInitDialog();
    void OnSelchangeLocationType();
    void OnBrowse();
    void OnOK();
    // The mode after OK (the option's Type).
    int GetMode() const { return m_target.Mode(); }
    const CPublishLocation& Target() const { return m_target; }

private:
    void TakeIn();
    void ShowTarget();
    CPublishLocation m_target;
    std::function<bool()> m_publish;
};

class CNTLoginInfoDlg : public wxDialog {
public:
    explicit CNTLoginInfoDlg(wxWindow* parent = nullptr);
    // The account and password shown when the dialog opens.
    void SetLoginInfo(const std::string& account, const std::string& password);
    bool OnInitDialog();
    void OnOK();
    // The edited texts after OK.
    std::string GetAccount() const { return m_account; }
    std::string GetPassword() const { return m_password; }

private:
    std::string m_account, m_password;
};

}  // namespace pernoly
