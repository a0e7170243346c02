#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace pernoly {

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

std::string NormalizeKey(const std::string& key) {
    std::string out;
    for (char c : key) {
        char ch = c == '/' ? '\\' : c;
        if (ch == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += ch;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case ']': out += "\\]"; break;
            case '\0': out += "\\0"; break;
            default: out += c;
        }
    }
    return out;
}

// Reads an escaped text up to the unescaped terminator; pos ends after the terminator.
bool Unescape(const std::string& line, size_t& pos, char terminator, std::string& out) {
    out.clear();
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == terminator) return true;
        if (c == '\\' && pos < line.size()) {
            char e = line[pos++];
            switch (e) {
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case '0': out += '\0'; break;
                default: out += e;
            }
        } else {
            out += c;
        }
    }
    return false;
}

std::string g_folders[2];
std::mutex g_folderMutex;
std::mutex g_hiveMutex[2];

std::string HiveFile(RegistryRoot root) {
    return CRegistryStore::HiveFolder(root) +
           (root == RegistryRoot::CurrentUser ? "/registry-user.reg" : "/registry-machine.reg");
}

bool MakeFolders(const std::string& path) {
    std::string partial;
    std::stringstream ss(path);
    std::string part;
    if (!path.empty() && path[0] == '/') partial = "/";
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        partial += part;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        partial += '/';
    }
    return true;
}

// Holds the hive's lock file for the life of the object.
class HiveLock {
public:
    HiveLock(RegistryRoot root, bool exclusive) : m_guard(g_hiveMutex[static_cast<int>(root)]) {
        std::string folder = CRegistryStore::HiveFolder(root);
        if (exclusive && !MakeFolders(folder)) return;
        std::string lockPath = HiveFile(root) + ".lock";
        m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        while (flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~HiveLock() {
        if (m_fd >= 0) {
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    bool Held() const { return m_fd >= 0; }

private:
    std::lock_guard<std::mutex> m_guard;
    int m_fd = -1;
};

CRegistryHive ReadHiveFile(RegistryRoot root) {
    std::ifstream in(HiveFile(root), std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return CRegistryHive::Parse(ss.str());
}

bool WriteHiveFile(RegistryRoot root, const CRegistryHive& hive) {
    std::string path = HiveFile(root);
    std::string temp = path + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << hive.Serialize();
        out.flush();
        if (!out) {
            std::remove(temp.c_str());
            return false;
        }
    }
    chmod(temp.c_str(), 0600);
    if (rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

const CRegistryHive::Values* CRegistryHive::FindKey(const std::string& key) const {
    auto it = m_keys.find(NormalizeKey(key));
    return it == m_keys.end() ? nullptr : &it->second;
}

CRegistryHive::Values& CRegistryHive::CreateKey(const std::string& key) {
    std::string norm = NormalizeKey(key);
    // Parents exist whenever a child does, as on the platform.
    for (size_t pos = norm.find('\\'); pos != std::string::npos; pos = norm.find('\\', pos + 1))
        m_keys.try_emplace(norm.substr(0, pos));
    return m_keys[norm];
}

bool CRegistryHive::DeleteKey(const std::string& key) {
    std::string norm = NormalizeKey(key);
    if (norm.empty()) return false;
    bool removed = false;
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        const std::string& k = it->first;
        bool below = k.size() > norm.size() && k[norm.size()] == '\\' && EqualsNoCase(k.substr(0, norm.size()), norm);
        if (EqualsNoCase(k, norm) || below) {
            it = m_keys.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

bool CRegistryHive::KeyExists(const std::string& key) const { return FindKey(key) != nullptr; }

std::vector<std::string> CRegistryHive::SubKeys(const std::string& key) const {
    std::string norm = NormalizeKey(key);
    std::vector<std::string> out;
    for (const auto& [k, v] : m_keys) {
        std::string rest;
        if (norm.empty()) {
            rest = k;
        } else if (k.size() > norm.size() + 1 && k[norm.size()] == '\\' &&
                   EqualsNoCase(k.substr(0, norm.size()), norm)) {
            rest = k.substr(norm.size() + 1);
        } else {
            continue;
        }
        if (rest.find('\\') == std::string::npos) out.push_back(rest);
    }
    return out;
}

std::string CRegistryHive::Serialize() const {
    std::string out = "PERNOLY-REGISTRY 1\n";
    for (const auto& [key, values] : m_keys) {
        out += "[" + Escape(key) + "]\n";
        for (const auto& [name, value] : values) {
            out += "\"" + Escape(name) + "\"=";
            if (value.type == RegistryType::Dword) {
                char buf[16];
                snprintf(buf, sizeof buf, "dword:%08x", value.dword);
                out += buf;
            } else {
                out += "\"" + Escape(value.text) + "\"";
            }
            out += "\n";
        }
    }
    return out;
}

CRegistryHive CRegistryHive::Parse(const std::string& text) {
    CRegistryHive hive;
    Values* current = nullptr;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        size_t pos = 1;
        if (line[0] == '[') {
            std::string key;
            if (Unescape(line, pos, ']', key)) current = &hive.CreateKey(key);
        } else if (line[0] == '"' && current) {
            std::string name;
            if (!Unescape(line, pos, '"', name) || pos >= line.size() || line[pos] != '=') continue;
            ++pos;
            RegistryValue value;
            if (line.compare(pos, 6, "dword:") == 0) {
                value.type = RegistryType::Dword;
                value.dword = static_cast<uint32_t>(strtoul(line.c_str() + pos + 6, nullptr, 16));
            } else if (pos < line.size() && line[pos] == '"') {
                ++pos;
                if (!Unescape(line, pos, '"', value.text)) continue;
            } else {
                continue;
            }
            (*current)[name] = value;
        }
    }
    return hive;
}

std::string CRegistryStore::HiveFolder(RegistryRoot root) {
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        const std::string& set = g_folders[static_cast<int>(root)];
        if (!set.empty()) return set;
    }
    if (root == RegistryRoot::CurrentUser) {
        if (const char* dir = getenv("PERNOLY_USER_DIR"); dir && *dir) return dir;
        if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/pernoly";
        const char* home = getenv("HOME");
        return std::string(home && *home ? home : "/tmp") + "/.config/pernoly";
    }
    if (const char* dir = getenv("PERNOLY_MACHINE_DIR"); dir && *dir) return dir;
    return "/var/lib/pernoly";
}

void CRegistryStore::SetHiveFolder(RegistryRoot root, const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_folders[static_cast<int>(root)] = folder;
}

CRegistryHive CRegistryStore::Load(RegistryRoot root) {
    HiveLock lock(root, false);
    return ReadHiveFile(root);
}

bool CRegistryStore::Update(RegistryRoot root, const std::function<bool(CRegistryHive&)>& change) {
    HiveLock lock(root, true);
    if (!lock.Held()) return false;
    CRegistryHive hive = ReadHiveFile(root);
    if (!change(hive)) return false;
    return WriteHiveFile(root, hive);
}

std::optional<RegistryValue> CRegistryStore::Read(RegistryRoot root, const std::string& key,
                                                  const std::string& name) {
    CRegistryHive hive = Load(root);
    const auto* values = hive.FindKey(key);
    if (!values) return std::nullopt;
    auto it = values->find(name);
    if (it == values->end()) return std::nullopt;
    return it->second;
}

bool CRegistryStore::ReadDword(RegistryRoot root, const std::string& key, const std::string& name, uint32_t& out) {
    auto v = Read(root, key, name);
    if (!v || v->type != RegistryType::Dword) return false;
    out = v->dword;
    return true;
}

bool CRegistryStore::ReadString(RegistryRoot root, const std::string& key, const std::string& name,
                                std::string& out) {
    auto v = Read(root, key, name);
    if (!v || v->type != RegistryType::String) return false;
    out = v->text;
    return true;
}

bool CRegistryStore::WriteDword(RegistryRoot root, const std::string& key, const std::string& name,
                                uint32_t value) {
    return Update(root, [&](CRegistryHive& hive) {
        RegistryValue v;
        v.type = RegistryType::Dword;
        v.dword = value;
        hive.CreateKey(key)[name] = v;
        return true;
    });
}

bool CRegistryStore::WriteString(RegistryRoot root, const std::string& key, const std::string& name,
                                 const std::string& value) {
    return Update(root, [&](CRegistryHive& hive) {
        RegistryValue v;
        v.type = RegistryType::String;
        v.text = value;
        hive.CreateKey(key)[name] = v;
        return true;
    });
}

bool CRegistryStore::DeleteValue(RegistryRoot root, const std::string& key, const std::string& name) {
    bool found = false;
    Update(root, [&](CRegistryHive& hive) {
        if (!hive.KeyExists(key)) return false;
        found = hive.CreateKey(key).erase(name) > 0;
        return found;
    });
    return found;
}

bool CRegistryStore::DeleteKey(RegistryRoot root, const std::string& key) {
    bool found = false;
    Update(root, [&](CRegistryHive& hive) { return found = hive.DeleteKey(key); });
    return found;
}

bool CRegistryStore::KeyExists(RegistryRoot root, const std::string& key) { return Load(root).KeyExists(key); }

std::vector<std::string> CRegistryStore::EnumSubKeys(RegistryRoot root, const std::string& key) {
    return Load(root).SubKeys(key);
}

std::vector<std::string> CRegistryStore::EnumValueNames(RegistryRoot root, const std::string& key) {
    CRegistryHive hive = Load(root);
    std::vector<std::string> out;
    if (const auto* values = hive.FindKey(key))
        for (const auto& [name, v] : *values) out.push_back(name);
    return out;
}

}  // namespace pernoly
