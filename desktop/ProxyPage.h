// The Proxies page of the options sheet and its proxy settings dialog.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <string>

#include "app/TavrellDoc.h"
#include "settings/ProxySettings.h"

class wxFocusEvent;
class wxTextCtrl;

namespace pernoly {

// What the dialog edits: the servers, the FTP proxy kind, the bypass text and the local switch.
struct CProxyDialogData {
    CProxyServers servers;
    int type = -1;
    std::string bypassText;
    int noProxy = 0;
};

class CProxyDialog : public wxDialog {
public:
    CProxyDialog(wxWindow* parent, CProxyDialogData& data);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnSameProxy();
    void OnKillFocusHttpAddress();
    void OnKillFocusHttpPort();
    // A port edit that lost the focus (rows CProxyServers::kHttp ...).
    void OnKillFocusPort(int row);
    // The port check of one row's edit: false after the message, with the focus back there.
    bool CheckPort(int row);
    void OnOK();
    void OnHelp();

private:
    void TakeIn();
    void ShowServers();
    wxTextCtrl* Address(int row) const;
    wxTextCtrl* Port(int row) const;
    void OnFocusLost(wxFocusEvent& event);

    CProxyDialogData& m_data;
    // A port's box is shown after the focus event, once: GTK would report the focus loss again.
    bool m_checkPending = false;
};

class CProxyPage : public wxPanel {
public:
    CProxyPage(wxWindow* parent, CProxyPageData& data);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnSettings();
    // The check when the page is left, or OK pressed on it: false after the message.
    bool OnKillActive();
    void OnDirect();
    void OnViaProxy();
    void OnProxyAuth();

private:
    void EnableControls();
    CProxyServers Servers() const;
    CProxyPageData& m_data;
};

}  // namespace pernoly
