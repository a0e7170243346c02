/*
 * Two modal dialogs that edit a publish location and a login. The publish dialog keeps its state
 * in m_target and treats the controls as a view: each handler calls TakeIn, then lets m_target
 * change mode, take a path or accept the input, and the first two redraw through ShowTarget. The
 * login dialog only carries two strings in and out, so SetLoginInfo has to be called before it is
 * shown.
 */
#include "desktop/PublishDialog.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogControls.h"
#include "desktop/DialogResources.h"
#include "desktop/WxText.h"
#include "platform/MessageBox.h"

namespace pernoly {

CPublishDialog::CPublishDialog(CPublishOption& option, wxWindow* parent, const std::string& defaultLocation)
    : m_target(option, defaultLocation) {
    LoadResourceDialog(this, parent, IDD_PUBLISH);
    // Opened at show time rather than here, so a label set with SetLocationLabel after
    // construction is in place for the first ShowTarget.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    FindWindow(IDC_PUBLISH_MODE)->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelchangeLocationType(); });
    FindWindow(IDC_PUBLISH_BROWSE)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(HID_PUBLISH); });
}

bool CPublishDialog::OnInitDialog() {
    m_target.Open();
    ShowTarget();
    // Fitted after the texts are set, as the labels change the size needed.
    Fit();
    return true;
}

void CPublishDialog::ShowTarget() {
    // Position 0 is local, 1 the other mode; OnSelchangeLocationType passes the position straight
    // to SwitchMode, so the choice's order must agree.
    Control<wxChoice>(this, IDC_PUBLISH_MODE)
        ->SetSelection(m_target.Mode() == CPublishLocation::kLocal ? 0 : 1);
    Control<wxTextCtrl>(this, IDC_PUBLISH_LOCATION)->ChangeValue(Wx(m_target.location));
    Control<wxTextCtrl>(this, IDC_PUBLISH_USER)->ChangeValue(Wx(m_target.user));
    Control<wxTextCtrl>(this, IDC_PUBLISH_PASSWORD)->ChangeValue(Wx(m_target.password));
    Control<wxStaticText>(this, IDC_PUBLISH_EXAMPLE)->SetLabel(Wx(m_target.Example()));
    if (auto* box = Control<wxStaticBox>(this, IDC_PUBLISH_GROUP)) box->SetLabel(Wx(m_target.Label()));
    FindWindow(IDC_PUBLISH_USER)->Enable(m_target.UserEnabled());
    FindWindow(IDC_PUBLISH_PASSWORD)->Enable(m_target.UserEnabled());
    FindWindow(IDC_PUBLISH_BROWSE)->Enable(m_target.BrowseEnabled());
}

void CPublishDialog::TakeIn() {
    m_target.location = Control<wxTextCtrl>(this, IDC_PUBLISH_LOCATION)->GetValue().utf8_string();
    m_target.user = Control<wxTextCtrl>(this, IDC_PUBLISH_USER)->GetValue().utf8_string();
    m_target.password = Control<wxTextCtrl>(this, IDC_PUBLISH_PASSWORD)->GetValue().utf8_string();
}

void CPublishDialog::OnSelchangeLocationType() {
    // Typed text is taken in first, or ShowTarget would overwrite it with the older strings.
    TakeIn();
    m_target.SwitchMode(Control<wxChoice>(this, IDC_PUBLISH_MODE)->GetSelection());
    ShowTarget();
}

void CPublishDialog::OnBrowse() {
    TakeIn();
    std::string path;
    // Cancelling leaves the boxes as typed.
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
    // Without a callback, OK just closes. After a false the next OK repeats the whole sequence,
    // TakeIn and Ok() included.
    if (m_publish && !m_publish()) return;
    EndModal(wxID_OK);
}

CNTLoginInfoDlg::CNTLoginInfoDlg(wxWindow* parent) {
    LoadResourceDialog(this, parent, IDD_NT_LOGIN);
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { ShowHelpContext(HID_NT_LOGIN); });
    Fit();
}

void CNTLoginInfoDlg::SetLoginInfo(const std::string& account, const std::string& password) {
    m_account = account;
    m_password = password;
}

bool CNTLoginInfoDlg::OnInitDialog() {
    Control<wxTextCtrl>(this, IDC_LOGIN_PASSWORD)->ChangeValue(Wx(m_password));
    Control<wxTextCtrl>(this, IDC_LOGIN_ACCOUNT)->ChangeValue(Wx(m_account));
    return true;
}

void CNTLoginInfoDlg::OnOK() {
    // Taken without checks, so empty texts are accepted; Cancel never gets here, and the strings
    // from SetLoginInfo remain.
    m_account = Control<wxTextCtrl>(this, IDC_LOGIN_ACCOUNT)->GetValue().utf8_string();
    m_password = Control<wxTextCtrl>(this, IDC_LOGIN_PASSWORD)->GetValue().utf8_string();
    EndModal(wxID_OK);
}

}  // namespace pernoly
