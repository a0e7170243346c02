/*
 * Edits proxy settings at two levels: a page that chooses between a direct and a proxied
 * connection with its login, and a modal dialog for the server rows. The dialog moves data in a
 * loop: TakeIn copies the controls into m_data, a helper changes the servers, ShowServers writes
 * them back. Both classes hold references to their caller's data, but OnSettings hands the dialog
 * a local copy and merges it into the page's data only after OK. The port checks run on focus
 * changes and the check at OK share m_checkPending, so that one message does not bring up another.
 */
#include "desktop/ProxyPage.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "desktop/DesktopIds.h"
#include "desktop/DesktopShell.h"
#include "desktop/DialogControls.h"
#include "desktop/DialogResources.h"
#include "desktop/WxText.h"
#include "platform/MessageBox.h"

namespace pernoly {

namespace {

// The edits of each server row: address, port.
constexpr int kRowIds[CProxyServers::kRows][2] = {{IDC_PROXY_HTTP, IDC_PROXY_HTTP_PORT},
                                                  {IDC_PROXY_SECURE, IDC_PROXY_SECURE_PORT},
                                                  {IDC_PROXY_FTP, IDC_PROXY_FTP_PORT},
                                                  {IDC_PROXY_GOPHER, IDC_PROXY_GOPHER_PORT}};

}  // namespace

// The dialog.

CProxyDialog::CProxyDialog(wxWindow* parent, CProxyDialogData& data) : m_data(data) {
    LoadResourceDialog(this, parent, IDD_PROXY_SETTINGS);
    FindWindow(IDC_PROXY_SAME)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnSameProxy(); });
    for (int row = 0; row < CProxyServers::kRows; ++row) {
        Address(row)->Bind(wxEVT_KILL_FOCUS, &CProxyDialog::OnFocusLost, this);
        Port(row)->Bind(wxEVT_KILL_FOCUS, &CProxyDialog::OnFocusLost, this);
    }
    // Bound on the button itself and not skipped, so the dialog's standard OK handling, with its
    // validation and transfer, is replaced by OnOK.
    FindWindow(wxID_OK)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); });
    FindWindow(wxID_HELP)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); });
    Fit();
}

wxTextCtrl* CProxyDialog::Address(int row) const { return Control<wxTextCtrl>(this, kRowIds[row][0]); }
wxTextCtrl* CProxyDialog::Port(int row) const { return Control<wxTextCtrl>(this, kRowIds[row][1]); }

// The order matters: OnSameProxy begins with TakeIn, which reads back every control, so all of
// them must be filled first or the data would be overwritten with what the unfilled controls hold.
bool CProxyDialog::TransferDataToWindow() {
    Control<wxCheckBox>(this, IDC_PROXY_NO_LOCAL)->SetValue(m_data.noProxy != 0);
    Control<wxCheckBox>(this, IDC_PROXY_SAME)->SetValue(m_data.servers.sameProxy);
    Control<wxTextCtrl>(this, IDC_PROXY_BYPASS)->ChangeValue(Wx(m_data.bypassText));
    // Another type, such as the initial -1, selects neither radio here.
    if (m_data.type == 0 || m_data.type == 1)
        Control<wxRadioButton>(this, m_data.type == 0 ? IDC_PROXY_TIS_GATEWAY : IDC_PROXY_CERN)
            ->SetValue(true);
    ShowServers();
    OnSameProxy();
    return true;
}

void CProxyDialog::ShowServers() {
    for (int row = 0; row < CProxyServers::kRows; ++row) {
        Address(row)->ChangeValue(Wx(m_data.servers.address[row]));
        Port(row)->ChangeValue(Wx(m_data.servers.port[row]));
    }
}

// Copies all controls into m_data without checking them. With neither gateway radio set, type
// keeps its former value.
void CProxyDialog::TakeIn() {
    for (int row = 0; row < CProxyServers::kRows; ++row) {
        m_data.servers.address[row] = Address(row)->GetValue().utf8_string();
        m_data.servers.port[row] = Port(row)->GetValue().utf8_string();
    }
    m_data.servers.sameProxy = Control<wxCheckBox>(this, IDC_PROXY_SAME)->GetValue();
    m_data.noProxy = Control<wxCheckBox>(this, IDC_PROXY_NO_LOCAL)->GetValue() ? 1 : 0;
    m_data.bypassText = Control<wxTextCtrl>(this, IDC_PROXY_BYPASS)->GetValue().utf8_string();
    if (Control<wxRadioButton>(this, IDC_PROXY_TIS_GATEWAY)->GetValue()) m_data.type = 0;
    if (Control<wxRadioButton>(this, IDC_PROXY_CERN)->GetValue()) m_data.type = 1;
}

bool CProxyDialog::TransferDataFromWindow() {
    TakeIn();
    return true;
}

// Reads the same-proxy box, lets ApplySameProxy adjust the servers, and shows the result. When the
// box is ticked, the rows from kSecure on and both gateway radios are disabled, leaving the HTTP
// row as the one to edit.
void CProxyDialog::OnSameProxy() {
    TakeIn();
    ApplySameProxy(m_data.servers);
    ShowServers();
    const bool free = !m_data.servers.sameProxy;
    for (int row = CProxyServers::kSecure; row < CProxyServers::kRows; ++row) {
        Address(row)->Enable(free);
        Port(row)->Enable(free);
    }
    FindWindow(IDC_PROXY_TIS_GATEWAY)->Enable(free);
    FindWindow(IDC_PROXY_CERN)->Enable(free);
}

void CProxyDialog::OnFocusLost(wxFocusEvent& event) {
    event.Skip();
    // Copied by value, because the event no longer exists when the deferred call runs. Addresses
    // other than the HTTP one match no branch there, so leaving them does nothing.
    const int id = event.GetId();
    // A box shown inside the focus handler takes the focus and GTK reports the loss again: the
    // check runs once the event is over.
    CallAfter([this, id] {
        if (id == kRowIds[CProxyServers::kHttp][0]) return OnKillFocusHttpAddress();
        for (int row = 0; row < CProxyServers::kRows; ++row)
            if (id == kRowIds[row][1]) return row == CProxyServers::kHttp ? OnKillFocusHttpPort() : OnKillFocusPort(row);
    });
}

// TakeIn comes first, or CopyHttpAddress would work on the text from before the edit and
// ShowServers would put that back in the boxes.
void CProxyDialog::OnKillFocusHttpAddress() {
    TakeIn();
    CopyHttpAddress(m_data.servers);
    ShowServers();
}

// Checks the port held in m_data, so callers run TakeIn before it.
bool CProxyDialog::CheckPort(int row) {
    const std::string text = m_data.servers.port[row];
    // The qualifier picks the namespace's function; a bare CheckPort would find this member.
    if (pernoly::CheckPort(text)) return true;
    // The message box takes the focus from the edit, which can queue another check while the box
    // is open; that one ends here without a message.
    if (m_checkPending) return false;
    m_checkPending = true;
    PlatformMessageBox(InvalidPortMessage(text), "", MB_OK | MB_ICONSTOP);
    m_checkPending = false;
    Port(row)->SetFocus();
    Port(row)->SelectAll();
    return false;
}

void CProxyDialog::OnKillFocusHttpPort() {
    TakeIn();
    // A refused port is not passed on to CopyHttpPort.
    if (!CheckPort(CProxyServers::kHttp)) return;
    CopyHttpPort(m_data.servers);
    ShowServers();
}

void CProxyDialog::OnKillFocusPort(int row) {
    TakeIn();
    CheckPort(row);
}

void CProxyDialog::OnOK() {
    TakeIn();
    // An empty message means accepted. A warning differs from an error only in its icon: both
    // leave the dialog open, and a row of 0 or more names the port to correct.
    const CProxyOkResult result = CheckProxyServers(m_data.servers);
    if (result.message.empty()) {
        EndModal(wxID_OK);
        return;
    }
    m_checkPending = true;  // the box must not start the focus checks over again
    PlatformMessageBox(result.message, "", MB_OK | (result.warning ? MB_ICONEXCLAMATION : MB_ICONSTOP));
    m_checkPending = false;
    if (result.badPortRow >= 0) {
        Port(result.badPortRow)->SetFocus();
        Port(result.badPortRow)->SelectAll();
    }
}

void CProxyDialog::OnHelp() {
    ShowHelpContext(HID_PROXY_SETTINGS);
}

// The page.

CProxyPage::CProxyPage(wxWindow* parent, CProxyPageData& data) : m_data(data) {
    LoadDialogResources();
    wxXmlResource::Get()->LoadPanel(this, parent, IDD_PROXY_PAGE);
    FindWindow(IDC_PROXY_DIRECT)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnDirect(); });
    FindWindow(IDC_PROXY_VIA_SERVER)->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnViaProxy(); });
    FindWindow(IDC_PROXY_AUTH)->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnProxyAuth(); });
    FindWindow(IDC_PROXY_SETTINGS)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSettings(); });
}

bool CProxyPage::TransferDataToWindow() {
    Control<wxRadioButton>(this, m_data.viaProxy == 1 ? IDC_PROXY_VIA_SERVER : IDC_PROXY_DIRECT)
        ->SetValue(true);
    Control<wxCheckBox>(this, IDC_PROXY_AUTH)->SetValue(m_data.proxyAuth != 0);
    Control<wxTextCtrl>(this, IDC_PROXY_USER)->ChangeValue(Wx(m_data.userId));
    Control<wxTextCtrl>(this, IDC_PROXY_PASSWORD)->ChangeValue(Wx(m_data.password));
    // Reads the radios and the box, so it has to follow their filling.
    EnableControls();
    return true;
}

bool CProxyPage::TransferDataFromWindow() {
    m_data.viaProxy = Control<wxRadioButton>(this, IDC_PROXY_VIA_SERVER)->GetValue() ? 1 : 0;
    m_data.proxyAuth = Control<wxCheckBox>(this, IDC_PROXY_AUTH)->GetValue() ? 1 : 0;
    m_data.userId = Control<wxTextCtrl>(this, IDC_PROXY_USER)->GetValue().utf8_string();
    m_data.password = Control<wxTextCtrl>(this, IDC_PROXY_PASSWORD)->GetValue().utf8_string();
    // OK pressed while this page is shown runs its leave check.
    auto* book = wxDynamicCast(GetParent(), wxBookCtrlBase);
    // A page that is not the current one, or whose parent is no book, passes without this check.
    if (book && book->GetCurrentPage() == this) return OnKillActive();
    return true;
}

CProxyServers CProxyPage::Servers() const {
    CProxyServers s;
    // The order has to match kHttp, kSecure, kFtp and kGopher, the indices OnSettings uses to copy
    // the rows back.
    s.address = {m_data.httpIp, m_data.secureIp, m_data.ftpIp, m_data.gopherIp};
    s.port = {m_data.httpPort, m_data.securePort, m_data.ftpPort, m_data.gopherPort};
    s.sameProxy = m_data.sameProxy != 0;
    return s;
}

bool CProxyPage::OnKillActive() {
    // Read again from the radio, so the check does not depend on an earlier transfer; the servers
    // come from m_data, so only settings confirmed in the dialog count.
    m_data.viaProxy = Control<wxRadioButton>(this, IDC_PROXY_VIA_SERVER)->GetValue() ? 1 : 0;
    if (!ProxyPageRefusesLeave(m_data.viaProxy, Servers())) return true;
    PlatformMessageBox(kNoProxySettingsMessage, "", MB_OK | MB_ICONSTOP);
    return false;
}

void CProxyPage::EnableControls() {
    const bool via = Control<wxRadioButton>(this, IDC_PROXY_VIA_SERVER)->GetValue();
    // With a direct connection the login boxes are disabled even if authentication is ticked; the
    // tick itself stays and takes effect again when the proxy is chosen.
    const bool auth = via && Control<wxCheckBox>(this, IDC_PROXY_AUTH)->GetValue();
    FindWindow(IDC_PROXY_SETTINGS)->Enable(via);
    FindWindow(IDC_PROXY_AUTH)->Enable(via);
    for (int id : {IDC_PROXY_USER, IDC_PROXY_PASSWORD, IDC_PROXY_USER_LABEL, IDC_PROXY_PASSWORD_LABEL})
        FindWindow(id)->Enable(auth);
}

void CProxyPage::OnDirect() {
    m_data.viaProxy = 0;
    EnableControls();
}

void CProxyPage::OnViaProxy() {
    m_data.viaProxy = 1;
    EnableControls();
}

void CProxyPage::OnProxyAuth() {
    m_data.proxyAuth = Control<wxCheckBox>(this, IDC_PROXY_AUTH)->GetValue() ? 1 : 0;
    EnableControls();
}

void CProxyPage::OnSettings() {
    CProxyDialogData copy;
    copy.servers = Servers();
    copy.type = m_data.type;
    copy.bypassText = m_data.bypassText;
    copy.noProxy = m_data.noProxy;
    CProxyDialog dialog(this, copy);
    // Any other result drops the copy, with every change the dialog made in it while it was open.
    if (dialog.ShowModal() != wxID_OK) return;
    m_data.httpIp = copy.servers.address[CProxyServers::kHttp];
    m_data.secureIp = copy.servers.address[CProxyServers::kSecure];
    m_data.ftpIp = copy.servers.address[CProxyServers::kFtp];
    m_data.gopherIp = copy.servers.address[CProxyServers::kGopher];
    m_data.httpPort = copy.servers.port[CProxyServers::kHttp];
    m_data.securePort = copy.servers.port[CProxyServers::kSecure];
    m_data.ftpPort = copy.servers.port[CProxyServers::kFtp];
    m_data.gopherPort = copy.servers.port[CProxyServers::kGopher];
    m_data.type = copy.type;
    m_data.sameProxy = copy.servers.sameProxy ? 1 : 0;
    m_data.bypassText = copy.bypassText;
    m_data.noProxy = copy.noProxy;
}

}  // namespace pernoly
