#include "desktop/PublishDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "desktop/DesktopShell.h"
#include "desktop/DialogResources.h"
#include "platform/MessageBox.h"

namespace pernoly {

namespace {

wxString Wx(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

template <class T>
T* Control(const wxWindow* owner, int id) {
    return wxDynamicCast(owner->FindWindow(id), T);
}

void LoadDialog(wxDialog* dialog, wxWindow* parent, const char* name) {
    LoadDialogResources();
    wxXmlResource::Get()->LoadDialog(dialog, parent, name);
}

}  // namespace

CPublishDialog::CPublishDialog(CPublishOption& option, wxWindow* parent, const std::string& defaultLocation)
    : m_target(option, defaultLocation) {
    LoadDialog(this, parent, "IDD_151");
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    FindWindow(1154)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeLocationType(); });
    FindWindow(1002)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(65600); });
}

bool CPublishDialog::OnInitDialog() {
    m_target.Open();
    ShowTarget();
    Fit();
    return true;
}

void CPublishDialog::ShowTarget() {
    Control<wxChoice>(this, 1154)->SetSelection(m_target.Mode() == CPublishLocation::kLocal ? 0 : 1);
    Control<wxTextCtrl>(this, 1012)->ChangeValue(Wx(m_target.location));
    Control<wxTextCtrl>(this, 1022)->ChangeValue(Wx(m_target.user));
    Control<wxTextCtrl>(this, 1023)->ChangeValue(Wx(m_target.password));
    Control<wxStaticText>(this, 1061)->SetLabel(Wx(m_target.Example()));
    if (auto* box = Control<wxStaticBox>(this, 1050)) box->SetLabel(Wx(m_target.Label()));
    FindWindow(1022)->Enable(m_target.UserEnabled());
    FindWindow(1023)->Enable(m_target.UserEnabled());
    FindWindow(1002)->Enable(m_target.BrowseEnabled());
}

void CPublishDialog::TakeIn() {
    m_target.location = Control<wxTextCtrl>(this, 1012)->GetValue().utf8_string();
    m_target.user = Control<wxTextCtrl>(this, 1022)->GetValue().utf8_string();
    m_target.password = Control<wxTextCtrl>(this, 1023)->GetValue().utf8_string();
}

void CPublishDialog::OnSelchangeLocationType() {
    TakeIn();
    m_target.SwitchMode(Control<wxChoice>(this, 1154)->GetSelection());
    ShowTarget();
}

void CPublishDialog::OnBrowse() {
    TakeIn();
    std::string path;
    if (!BrowseHtmlFile(path, m_target.DefaultLocation(), this)) return;
    m_target.TakeBrowsedPath(path);
    ShowTarget();
}

void CPublishDialog::OnOK() {
    TakeIn();
    const std::string message = m_target.Ok();
    if (!message.empty()) {
        PlatformMessageBox(message, "", MB_OK | MB_ICONSTOP);
        return;
    }
    EndModal(wxID_OK);
}

CNTLoginInfoDlg::CNTLoginInfoDlg(wxWindow* parent) {
    LoadDialog(this, parent, "IDD_281");
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(65638); });
    Fit();
}

void CNTLoginInfoDlg::SetLoginInfo(const std::string& account, const std::string& password) {
    m_account = account;
    m_password = password;
}

bool CNTLoginInfoDlg::OnInitDialog() {
    Control<wxTextCtrl>(this, 1189)->ChangeValue(Wx(m_password));
    Control<wxTextCtrl>(this, 1190)->ChangeValue(Wx(m_account));
    return true;
}

void CNTLoginInfoDlg::OnOK() {
    m_account = Control<wxTextCtrl>(this, 1190)->GetValue().utf8_string();
    m_password = Control<wxTextCtrl>(this, 1189)->GetValue().utf8_string();
    EndModal(wxID_OK);
}

}  // namespace pernoly
