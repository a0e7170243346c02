// The rules of the Proxies page and the proxy settings dialog that need no window.
#pragma once

#include <array>
#include <string>

namespace pernoly {

// The servers of the dialog, rows in the order HTTP, secure, FTP, Gopher.
struct CProxyServers {
    enum { kHttp = 0, kSecure, kFtp, kGopher, kRows };
    std::array<std::string, kRows> address;
    std::array<std::string, kRows> port;
    bool sameProxy = false;
};

// A port text passes when it is empty (nothing to check) or when its leading integer (after
// leading blanks and an optional sign; no digits count as 0) lies in 1..65535, so "8080x"
// passes and "0", "abc" and "70000" do not.
bool CheckPort(const std::string& text);
// The refusal of a port that does not pass.
std::string InvalidPortMessage(const std::string& text);

// With the same-proxy switch on, the secure, FTP and Gopher rows take the HTTP address and port.
void ApplySameProxy(CProxyServers& servers);
// Leaving the HTTP address or port edit: the other rows follow it while the switch is on.
void CopyHttpAddress(CProxyServers& servers);
void CopyHttpPort(CProxyServers& servers);

// OK in the dialog. The message to show (empty: the dialog may close) and, when a port is at
// fault, the row whose port edit takes the focus back (else -1); warning is true for the
// exclamation icon, false for stop.
struct CProxyOkResult {
    std::string message;
    int badPortRow = -1;
    bool warning = true;
};
CProxyOkResult CheckProxyServers(const CProxyServers& servers);

// The page refuses to be left while a proxy connection is chosen and no server text is given.
bool ProxyPageRefusesLeave(int viaProxy, const CProxyServers& servers);
inline constexpr const char* kNoProxySettingsMessage = "No proxy settings are specified.";

}  // namespace pernoly
