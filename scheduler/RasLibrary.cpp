/*
 * Keeps one process-wide dial-up provider and answers the free functions from it. LoadRasLibrary
 * has to run first; until it finds a provider, listing fails and the connected check is false. The
 * mutex is held for the whole of a provider call, so a reload cannot destroy the provider in use,
 * and callers wait for one another. The NetworkManager provider filters what its source reports
 * through IsDialupConnection, while the ppp one reads folders on disk and keeps no results between
 * calls.
 */
#include "scheduler/RasLibrary.h"

#include <dirent.h>
#include <net/if.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace pernoly {

namespace {

std::mutex g_rasMutex;
std::unique_ptr<IRasProvider> g_provider;

// A file that is missing or cannot be read gives an empty string, which the callers take as no
// match.
std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

bool LoadRasLibrary(std::vector<std::unique_ptr<IRasProvider>> candidates) {
    std::unique_ptr<IRasProvider> chosen;
    for (auto& candidate : candidates)
        if (candidate && candidate->available()) {
            chosen = std::move(candidate);
            break;
        }
    // The candidates were probed before the lock, so a slow probe does not block other callers.
    // Storing a null pick drops the earlier provider too.
    std::lock_guard<std::mutex> lock(g_rasMutex);
    g_provider = std::move(chosen);
    return g_provider != nullptr;
}

bool LoadRasLibrary() {
    std::vector<std::unique_ptr<IRasProvider>> candidates;
    candidates.push_back(std::make_unique<CNetworkManagerRas>(MakeSystemBusNetworkManager()));
    candidates.push_back(std::make_unique<CPppRas>());
    return LoadRasLibrary(std::move(candidates));
}

bool IsRasLibraryLoaded() {
    std::lock_guard<std::mutex> lock(g_rasMutex);
    return g_provider != nullptr;
}

bool EnumRasEntries(std::vector<std::string>& names, std::string* error) {
    std::lock_guard<std::mutex> lock(g_rasMutex);
    std::string reason;
    bool ok = false;
    if (!g_provider) {
        reason = "No dial-up support is available";
    } else {
        // Collected apart, so that names stays as it was when the provider fails.
        std::vector<std::string> found;
        ok = g_provider->entries(found, reason);
        if (ok) names.insert(names.end(), found.begin(), found.end());
    }
    if (!ok && error) *error = reason;
    return ok;
}

bool IsRasConnected() {
    std::lock_guard<std::mutex> lock(g_rasMutex);
    return g_provider && g_provider->connected();
}

bool IsDialupConnection(const NmConnection& c) {
    static const char* const kPpp[] = {"pppoe", "adsl", "gsm", "cdma"};
    for (const char* t : kPpp)
        if (c.type == t) return true;
    return c.type == "bluetooth" && c.bluetoothType == "dun";
}

CNetworkManagerRas::CNetworkManagerRas(std::unique_ptr<INetworkManagerSource> source)
    : m_source(std::move(source)) {}

bool CNetworkManagerRas::available() {
    return m_source && m_source->Running();
}

bool CNetworkManagerRas::entries(std::vector<std::string>& names, std::string& error) {
    // m_source is used unchecked here and in connected(): available() must have answered true
    // first, as LoadRasLibrary sees to.
    std::vector<NmConnection> all;
    if (!m_source->Connections(all, error)) return false;
    for (const auto& c : all)
        if (IsDialupConnection(c)) names.push_back(c.id);
    return true;
}

bool CNetworkManagerRas::connected() {
    std::vector<NmActiveConnection> active;
    std::string error;
    if (!m_source->ActiveConnections(active, error)) return false;
    // Any dial-up link counts: the first listed is usually Ethernet or Wi-Fi.
    return std::any_of(active.begin(), active.end(), [](const NmActiveConnection& a) {
        return a.state == 2 && IsDialupConnection(a.connection);
    });
}

CPppRas::CPppRas(std::string netClassDir, std::string peersDir)
    : m_netDir(std::move(netClassDir)), m_peersDir(std::move(peersDir)) {}

bool CPppRas::available() {
    struct stat st {};
    // Without a peers folder a live link is enough; entries() then fails though connected() works.
    if (stat(m_peersDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    return connected();
}

bool CPppRas::entries(std::vector<std::string>& names, std::string& error) {
    DIR* dir = opendir(m_peersDir.c_str());
    if (!dir) {
        error = m_peersDir + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> found;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat st {};
        // stat follows links, so a link to a regular file is an entry and a folder is not.
        if (stat((m_peersDir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(name);
    }
    closedir(dir);
    // readdir gives no defined order; sorting keeps the list the same from call to call.
    std::sort(found.begin(), found.end());
    names.insert(names.end(), found.begin(), found.end());
    return true;
}

bool CPppRas::connected() {
    DIR* dir = opendir(m_netDir.c_str());
    if (!dir) return false;
    bool up = false;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        std::string base = m_netDir + "/" + name;
        // ARPHRD_PPP only: a point-to-point test would also take tun and WireGuard.
        if (ReadLine(base + "/type") != "512") continue;
        // The file holds hex text such as 0x10d1; base 16 accepts the prefix, and the lowest bit
        // is IFF_UP. An empty line gives 0, so an interface that vanished meanwhile counts as
        // down.
        unsigned long flags = std::strtoul(ReadLine(base + "/flags").c_str(), nullptr, 16);
        // The kernel reports a ppp link as running while it is up with operstate up or unknown.
        std::string oper = ReadLine(base + "/operstate");
        if ((flags & IFF_UP) && (oper == "up" || oper == "unknown")) {
            up = true;
            break;
        }
    }
    closedir(dir);
    return up;
}

}  // namespace pernoly
