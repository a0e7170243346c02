#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scheduler/RasLibrary.h"
#include "tests/scheduler/SchedulerTestSupport.h"

using namespace pernoly;

namespace {

class FakeNetworkManager : public INetworkManagerSource {
public:
    FakeNetworkManager(std::vector<NmConnection> connections, std::vector<NmActiveConnection> active)
        : m_connections(std::move(connections)), m_active(std::move(active)) {}
    bool Running() override { return true; }
    bool Connections(std::vector<NmConnection>& out, std::string&) override {
        out = m_connections;
        return true;
    }
    bool ActiveConnections(std::vector<NmActiveConnection>& out, std::string&) override {
        out = m_active;
        return true;
    }

private:
    std::vector<NmConnection> m_connections;
    std::vector<NmActiveConnection> m_active;
};

const NmConnection kEthernet{"Wired", "802-3-ethernet", ""};
const NmConnection kPppoe{"DSL", "pppoe", ""};
const NmConnection kGsm{"Mobile", "gsm", ""};
const NmConnection kDun{"Phone", "bluetooth", "dun"};
const NmConnection kPan{"PAN", "bluetooth", "panu"};
const NmConnection kVpn{"Office", "vpn", ""};

}  // namespace

TEST(RasLibraryTest, ConnectedWhenAnyDialupLinkIsUp) {
    struct Case {
        const char* name;
        bool provider;
        std::vector<NmActiveConnection> active;
        bool connected;
    } cases[] = {
        {"no provider", false, {}, false},
        {"NetworkManager, nothing active", true, {}, false},
        {"pppoe activating", true, {{kPppoe, 1}}, false},
        {"gsm activated", true, {{kGsm, 2}}, true},
        {"Ethernet, then pppoe activated", true, {{kEthernet, 2}, {kPppoe, 2}}, true},
        {"Ethernet only", true, {{kEthernet, 2}}, false},
        {"pppoe activating, then gsm activated", true, {{kPppoe, 1}, {kGsm, 2}}, true},
        {"bluetooth DUN activated", true, {{kDun, 2}}, true},
        {"bluetooth PAN and a VPN", true, {{kPan, 2}, {kVpn, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<IRasProvider>> candidates;
        if (c.provider)
            candidates.push_back(std::make_unique<CNetworkManagerRas>(std::make_unique<FakeNetworkManager>(
                std::vector<NmConnection>{kEthernet, kPppoe, kGsm, kDun, kPan, kVpn}, c.active)));
        EXPECT_EQ(LoadRasLibrary(std::move(candidates)), c.provider);
        EXPECT_EQ(IsRasConnected(), c.connected);
        std::vector<std::string> names{"kept"};
        std::string error;
        EXPECT_EQ(EnumRasEntries(names, &error), c.provider);
        if (c.provider)
            EXPECT_EQ(names, (std::vector<std::string>{"kept", "DSL", "Mobile", "Phone"}));
        else
            EXPECT_FALSE(error.empty());
    }
    LoadRasLibrary({});
}

TEST(RasLibraryTest, PppInterfacesWithoutNetworkManager) {
    test::TempDir dir;
    auto iface = [&](const std::string& name, const char* type, const char* flags, const char* oper) {
        mkdir(dir.File("net/" + name).c_str(), 0755);
        test::WriteFile(dir.File("net/" + name + "/type"), std::string(type) + "\n");
        test::WriteFile(dir.File("net/" + name + "/flags"), std::string(flags) + "\n");
        test::WriteFile(dir.File("net/" + name + "/operstate"), std::string(oper) + "\n");
    };
    mkdir(dir.File("net").c_str(), 0755);
    CPppRas ppp(dir.File("net"), dir.File("peers"));
    EXPECT_FALSE(ppp.available());
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(ppp.entries(names, error));
    EXPECT_NE(error.find("peers"), std::string::npos);

    mkdir(dir.File("peers").c_str(), 0755);
    test::WriteFile(dir.File("peers/provider"), "");
    test::WriteFile(dir.File("peers/backup"), "");
    EXPECT_TRUE(ppp.available());
    EXPECT_TRUE(ppp.entries(names, error));
    EXPECT_EQ(names, (std::vector<std::string>{"backup", "provider"}));

    iface("eth0", "1", "0x1003", "up");
    iface("tun0", "65534", "0x1091", "unknown");  // point-to-point, but no ppp
    iface("ppp0", "512", "0x1090", "unknown");    // down
    EXPECT_FALSE(ppp.connected());
    iface("ppp1", "512", "0x1091", "unknown");
    EXPECT_TRUE(ppp.connected());
}

TEST(RasLibraryTest, NetworkManagerOnAPrivateBus) {
    test::NetworkManagerMock mock(
        R"({"connections": [{"id": "Wired", "type": "802-3-ethernet"}, {"id": "DSL", "type": "pppoe"},
            {"id": "Phone", "type": "bluetooth", "bluetooth": "dun"}],
            "active": [{"connection": 0, "state": 2}, {"connection": 1, "state": 2}]})");
    ASSERT_FALSE(mock.Address().empty());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", mock.Address().c_str(), 1);
    auto source = MakeSystemBusNetworkManager();
    EXPECT_TRUE(source->Running());
    ASSERT_TRUE(LoadRasLibrary());
    std::vector<std::string> names;
    EXPECT_TRUE(EnumRasEntries(names));
    EXPECT_EQ(names, (std::vector<std::string>{"DSL", "Phone"}));
    EXPECT_TRUE(IsRasConnected());
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    LoadRasLibrary({});
}
