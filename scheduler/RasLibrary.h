// The dial-up check: is a dial-up connection up, and which dial-up entries exist. Nothing here
// dials or hangs up. A provider answers for one way of networking; LoadRasLibrary picks the
// first that is available (NetworkManager over D-Bus, else the ppp interfaces). With none,
// dial-up counts as missing and its setting is switched off by the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pernoly {

class IRasProvider {
public:
    virtual ~IRasProvider() = default;
    virtual bool available() = 0;
    // Appends the entry names; false with the reason on failure.
    virtual bool entries(std::vector<std::string>& names, std::string& error) = 0;
    // True when any dial-up connection is up.
    virtual bool connected() = 0;
};

// Picks the provider (once per call; the last pick stays in force). False when none is there.
bool LoadRasLibrary();
bool LoadRasLibrary(std::vector<std::unique_ptr<IRasProvider>> candidates);
// True after a LoadRasLibrary that found a provider.
bool IsRasLibraryLoaded();
// Appends the entries in the provider's order; false with the reason (for the caller's box)
// when they cannot be listed or nothing is loaded.
bool EnumRasEntries(std::vector<std::string>& names, std::string* error = nullptr);
bool IsRasConnected();

// NetworkManager's view, as the NetworkManager provider needs it.
struct NmConnection {
    std::string id;
    std::string type;           // connection.type
    std::string bluetoothType;  // bluetooth.type, for type "bluetooth"
};
struct NmActiveConnection {
    NmConnection connection;  // the settings the active connection runs
    uint32_t state = 0;       // 2: activated
};
// Connections that run over PPP; a VPN or WireGuard runs over another link.
bool IsDialupConnection(const NmConnection& connection);

class INetworkManagerSource {
public:
    virtual ~INetworkManagerSource() = default;
    virtual bool Running() = 0;
    virtual bool Connections(std::vector<NmConnection>& out, std::string& error) = 0;
    virtual bool ActiveConnections(std::vector<NmActiveConnection>& out, std::string& error) = 0;
};

class CNetworkManagerRas : public IRasProvider {
public:
    explicit CNetworkManagerRas(std::unique_ptr<INetworkManagerSource> source);
    bool available() override;
    bool entries(std::vector<std::string>& names, std::string& error) override;
    bool connected() override;

private:
    std::unique_ptr<INetworkManagerSource> m_source;
};

// NetworkManager on the system bus (DBUS_SYSTEM_BUS_ADDRESS when set).
std::unique_ptr<INetworkManagerSource> MakeSystemBusNetworkManager();

// ppp without NetworkManager: entries are the files of the peers folder, connected means a
// ppp interface (ARPHRD_PPP) that is up and running.
class CPppRas : public IRasProvider {
public:
    explicit CPppRas(std::string netClassDir = "/sys/class/net", std::string peersDir = "/etc/ppp/peers");
    bool available() override;
    bool entries(std::vector<std::string>& names, std::string& error) override;
    bool connected() override;

private:
    std::string m_netDir;
    std::string m_peersDir;
};

}  // namespace pernoly
