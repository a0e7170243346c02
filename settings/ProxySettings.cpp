/*
 * Checks and completes proxy server rows held in a CProxyServers value. While sameProxy is set,
 * the copy functions carry the HTTP row into the others; CheckProxyServers judges completeness
 * first and port numbers second. Refusals come back as texts for the caller to show.
 */
#include "settings/ProxySettings.h"

#include <cstdint>

#include "platform/Text.h"

namespace pernoly {

bool CheckPort(const std::string& text) {
    if (text.empty()) return true;
    size_t i = 0;
    while (i < text.size() && IsAsciiSpace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Testing inside the loop also bounds the value: it is at most 65535 before a step, so it
        // never exceeds 655359 and a long digit string cannot overflow.
        if (value > 65535) return false;  // no need to read on: it is out of range already
    }
    // Blanks alone or a lone sign leave 0 and are refused, unlike the empty text; "+80" passes,
    // "-80" fails.
    return !negative && value >= 1;
}

std::string InvalidPortMessage(const std::string& text) { return "Invalid Port Number: " + text; }

void ApplySameProxy(CProxyServers& servers) {
    if (!servers.sameProxy) return;
    CopyHttpAddress(servers);
    CopyHttpPort(servers);
}

void CopyHttpAddress(CProxyServers& servers) {
    if (!servers.sameProxy) return;
    // An empty HTTP address empties the other rows too.
    for (int row = CProxyServers::kSecure; row < CProxyServers::kRows; ++row)
        servers.address[row] = servers.address[CProxyServers::kHttp];
}

void CopyHttpPort(CProxyServers& servers) {
    if (!servers.sameProxy) return;
    for (int row = CProxyServers::kSecure; row < CProxyServers::kRows; ++row)
        servers.port[row] = servers.port[CProxyServers::kHttp];
}

CProxyOkResult CheckProxyServers(const CProxyServers& servers) {
    static const char* const kRowNames[] = {"HTTP", "HTTPS", "FTP", "Gopher"};
    CProxyOkResult result;
    if (servers.sameProxy) {
        if (servers.address[CProxyServers::kHttp].empty() || servers.port[CProxyServers::kHttp].empty()) {
            result.message = "Please enter HTTP proxy server address and port.";
            return result;
        }
    } else {
        for (int row = 0; row < CProxyServers::kRows; ++row) {
            if (servers.address[row].empty() != servers.port[row].empty()) {
                result.message =
                    std::string("Please enter both address and port for ") + kRowNames[row] + " server.";
                return result;
            }
        }
    }
    // A port typed and OK pressed at once never lost the focus: the check is repeated here.
    for (int row = 0; row < CProxyServers::kRows; ++row) {
        // Rows are tested in order, so a bad port copied from HTTP to the others is reported for
        // the HTTP row.
        if (!CheckPort(servers.port[row])) {
            result.message = InvalidPortMessage(servers.port[row]);
            result.badPortRow = row;
            result.warning = false;
            return result;
        }
    }
    return result;
}

// One address or port in some row is enough to leave; pairs and ranges are left to
// CheckProxyServers.
bool ProxyPageRefusesLeave(int viaProxy, const CProxyServers& servers) {
    if (viaProxy != 1) return false;
    for (int row = 0; row < CProxyServers::kRows; ++row)
        if (!servers.address[row].empty() || !servers.port[row].empty()) return false;
    return true;
}

}  // namespace pernoly
