/*
 * Stores registry-like trees of keys and values as text files, one per root, that several
 * processes can share. A hive is parsed whole into memory; the store takes a lock file around each
 * load, and a change is loaded, applied and written back under one exclusive lock. Product
 * settings sit on top, in the machine hive, and go through a per-thread batch: calls inside a
 * batch share one loaded hive and at most one write, while a call outside makes a batch of its
 * own. The hive locks are not recursive, so code running inside an update must not use the store
 * on the same root.
 */
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/MessageBox.h"
#include "platform/SafeFile.h"

namespace pernoly {

namespace {

char Fold(char c) {
    // Folds ASCII letters alone and ignores the locale, so the order of the maps is the same in
    // every process. Bytes of UTF-8 sequences pass unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Brings the spellings of a path to one form: slashes become backslashes, and leading, trailing
// and repeated separators go. "/A//B/" becomes "A\B"; an empty result stands for the root. Case is
// kept, since the comparisons deal with it.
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

// Parse works line by line and stops at an unescaped ']' or quote, so line breaks and both
// terminators must not appear raw in a key, name or text.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case ']':
                out += "\\]";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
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
        // A backslash that ends the line has nothing to escape; it is taken as it stands and the
        // text then counts as unterminated.
        if (c == '\\' && pos < line.size()) {
            char e = line[pos++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case '0':
                    out += '\0';
                    break;
                default:
                    // Covers the backslash, quote and ']' that Escape writes, and lets an unknown
                    // escape stand for its own character.
                    out += e;
            }
        } else {
            out += c;
        }
    }
    return false;
}

// Indexed by the root's numeric value. An empty entry means that the folder comes from the
// environment, so setting an empty folder returns to that.
std::string g_folders[2];
std::mutex g_folderMutex;
// Taken before the lock file, so threads of one process use a hive one at a time, even readers
// that could share the file lock.
std::mutex g_hiveMutex[2];

// The machine hive is shared by the service account and the desktop users of its group: its
// folder is group-writable with the group inherited (setgid), its files group read-write. The
// current user's hive stays private.
mode_t FolderMode(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? 02770 : 0700;
}
mode_t FileMode(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? 0660 : 0600;
}

// Creates the missing parts of the path one by one. Parents are made private, and leafMode goes to
// the last folder when this call made it; an existing folder keeps its mode.
bool MakeFolders(const std::string& path, mode_t leafMode) {
    std::string partial;
    std::stringstream ss(path);
    std::string part;
    if (!path.empty() && path[0] == '/') partial = "/";
    bool createdLeaf = false;
    while (std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        partial += part;
        createdLeaf = mkdir(partial.c_str(), 0700) == 0;
        // EEXIST also covers another process making the same folder at the same moment.
        if (!createdLeaf && errno != EEXIST) return false;
        partial += '/';
    }
    // mkdir masks the mode with the umask and ignores the setgid bit, so set it afterwards.
    if (createdLeaf) chmod(path.c_str(), leafMode);
    return true;
}

// Holds the hive's lock file for the life of the object.
class HiveLock {
public:
    // Waits for the other threads first, then for the other processes. A failure does not throw:
    // the object is built all the same, so the caller must ask Held before writing or Readable
    // before reading.
    HiveLock(RegistryRoot root, bool exclusive) : m_guard(g_hiveMutex[static_cast<int>(root)]) {
        std::string folder = CRegistryStore::HiveFolder(root);
        if (exclusive && !MakeFolders(folder, FolderMode(root))) return;
        // The lock sits on a file of its own because a write replaces the hive by rename; a lock
        // on the hive itself would stay with the replaced file.
        std::string lockPath = CRegistryStore::HiveFile(root) + ".lock";
        if (exclusive) {
            m_fd = OpenNoFollow(lockPath, O_RDWR | O_CREAT, FileMode(root));
            // Whoever makes the lock file sets its mode, whatever the umask; fchmod fails
            // harmlessly on a lock file another account owns.
            if (m_fd >= 0) fchmod(m_fd, FileMode(root));
        } else {
            // A reader needs no write right: flock works on a read-only descriptor. With no
            // lock file nobody has written yet, and the rename on write keeps reads whole.
            m_fd = OpenNoFollow(lockPath, O_RDONLY);
            m_readable = m_fd >= 0 || errno == ENOENT;
        }
        if (m_fd < 0) return;
        // Waits without a time limit; a wait broken by a signal is started again.
        while (flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno != EINTR) {
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
        m_readable = true;
    }
    ~HiveLock() {
        // The file lock is given up here, and m_guard follows as the members are destroyed, so the
        // next thread finds the file lock already released.
        if (m_fd >= 0) {
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    bool Held() const { return m_fd >= 0; }
    // The hive may be read: the lock is held, or there is no lock file yet.
    bool Readable() const { return m_readable; }

private:
    std::lock_guard<std::mutex> m_guard;
    int m_fd = -1;
    bool m_readable = false;
};

// False when the hive exists but cannot be read; a missing hive reads as empty.
bool ReadHiveFile(RegistryRoot root, CRegistryHive& hive) {
    hive = CRegistryHive();
    int fd = open(CRegistryStore::HiveFile(root).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A partly read hive must count as a failure: Update would otherwise write the part back
        // as the whole.
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    hive = CRegistryHive::Parse(text);
    return true;
}

bool WriteHiveFile(RegistryRoot root, const CRegistryHive& hive) {
    // The mode is exact, so the writer's umask cannot narrow it.
    return WriteFileSafely(CRegistryStore::HiveFile(root), hive.Serialize(), FileMode(root), true, true);
}

}  // namespace

std::string CRegistryStore::HiveFile(RegistryRoot root) {
    return HiveFolder(root) +
           (root == RegistryRoot::CurrentUser ? "/registry-user.reg" : "/registry-machine.reg");
}

// Orders by folded bytes, compared as unsigned so that UTF-8 bytes sort after ASCII on any
// platform. Names that differ just in ASCII case are equal here, while a name that is the start of
// a longer one comes first.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = Fold(a[i]), y = Fold(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}

// The pointer leads into this hive, so it must not be used after the key is deleted or the hive is
// replaced or destroyed.
const CRegistryHive::Values* CRegistryHive::FindKey(const std::string& key) const {
    auto it = m_keys.find(NormalizeKey(key));
    return it == m_keys.end() ? nullptr : &it->second;
}

// Finds or makes a key: "A\B\C" also makes "A" and "A\B". Keys already there keep their values, so
// writers call it without checking first.
CRegistryHive::Values& CRegistryHive::CreateKey(const std::string& key) {
    std::string norm = NormalizeKey(key);
    // Parents exist whenever a child does, as on the platform.
    for (size_t pos = norm.find('\\'); pos != std::string::npos; pos = norm.find('\\', pos + 1))
        m_keys.try_emplace(norm.substr(0, pos));
    return m_keys[norm];
}

bool CRegistryHive::DeleteKey(const std::string& key) {
    std::string norm = NormalizeKey(key);
    // An empty path would mean the whole hive, and that is refused.
    if (norm.empty()) return false;
    bool removed = false;
    // Scans the whole map because a key and those below it need not be neighbours: "A B" sorts
    // between "A" and "A\B", as a space comes before a backslash.
    for (auto it = m_keys.begin(); it != m_keys.end();) {
        const std::string& k = it->first;
        // The separator must follow the prefix, so deleting "A" takes "A\B" and leaves "AB" alone.
        bool below =
            k.size() > norm.size() && k[norm.size()] == '\\' && EqualsNoCase(k.substr(0, norm.size()), norm);
        if (EqualsNoCase(k, norm) || below) {
            it = m_keys.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed;
}

bool CRegistryHive::KeyExists(const std::string& key) const {
    return FindKey(key) != nullptr;
}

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
        // Direct children have no separator left. For "A", the key "A\B" gives "B", while "A\B\C"
        // leaves "B\C" and is passed over; its parent has an entry of its own through CreateKey.
        if (rest.find('\\') == std::string::npos) out.push_back(rest);
    }
    return out;
}

std::string CRegistryHive::Serialize() const {
    std::string out = "PERNOLY-REGISTRY 1\n";
    // Keys without values still get their header line, so empty keys survive a save and load.
    for (const auto& [key, values] : m_keys) {
        out += "[" + Escape(key) + "]\n";
        for (const auto& [name, value] : values) {
            out += "\"" + Escape(name) + "\"=";
            if (value.type == RegistryType::Dword) {
                // "dword:", eight hex digits and the final null take 15 bytes. The number 255 is
                // written as dword:000000ff.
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

namespace {

// Once per process and line: the hive is read again at every access.
void LogMalformedKeyLine(int lineNumber, const std::string& line) {
    static std::mutex mutex;
    static std::set<std::string> logged;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The line number is part of the entry, so the same text on another line is logged again.
        // The mutex is released before the log call.
        if (!logged.insert(std::to_string(lineNumber) + "\n" + line).second) return;
    }
    SystemLog(LOG_WARNING, "Registry: the malformed key line " + std::to_string(lineNumber) +
                               " and the values under it were skipped");
}

}  // namespace

// Reads what Serialize writes and is lenient about the rest: a line that starts with neither '['
// nor a quote is skipped, which includes the title line, whose version is not checked. Values
// before the first key are ignored, and a name repeated under one key keeps its last value.
CRegistryHive CRegistryHive::Parse(const std::string& text) {
    CRegistryHive hive;
    Values* current = nullptr;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty()) continue;
        // Steps over the opening bracket or quote.
        size_t pos = 1;
        if (line[0] == '[') {
            std::string key;
            // Blanks and a CR may follow the closing bracket; other text there makes the header
            // malformed.
            if (Unescape(line, pos, ']', key) && line.find_first_not_of(" \t\r", pos) == std::string::npos) {
                current = &hive.CreateKey(key);
            } else {
                // Its values belong to no key we know; filed under the key before, they would
                // overwrite that key's own.
                current = nullptr;
                LogMalformedKeyLine(lineNumber, line);
            }
        } else if (line[0] == '"' && current) {
            std::string name;
            // After Unescape, pos is just past the closing quote, where the '=' must stand without
            // a gap.
            if (!Unescape(line, pos, '"', name) || pos >= line.size() || line[pos] != '=') continue;
            ++pos;
            RegistryValue value;
            if (line.compare(pos, 6, "dword:") == 0) {
                value.type = RegistryType::Dword;
                // Stops at the first character that is not a hex digit, so a trailing CR does no
                // harm; with no digits at all the value is 0.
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

// A folder set by SetHiveFolder wins over the environment. For the user hive PERNOLY_USER_DIR
// comes next, then XDG_CONFIG_HOME, then HOME; the last two get the product's subfolder. A
// variable set to empty counts as unset.
std::string CRegistryStore::HiveFolder(RegistryRoot root) {
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        const std::string& set = g_folders[static_cast<int>(root)];
        // The returned copy is made while the lock is still held, so a concurrent SetHiveFolder
        // cannot change the string midway.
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
    CRegistryHive hive;
    // The result is dropped, so an unreadable hive looks the same as an empty one. Callers that
    // must tell them apart use TryLoad.
    TryLoad(root, hive);
    return hive;
}

bool CRegistryStore::TryLoad(RegistryRoot root, CRegistryHive& hive) {
    HiveLock lock(root, false);
    if (!lock.Readable()) {
        hive = CRegistryHive();
        return false;
    }
    return ReadHiveFile(root, hive);
}

// Loading, changing and writing happen under one exclusive lock, so a change by another process
// that uses this lock cannot be lost in between. When change returns false nothing is written and
// Update returns false too, so false alone does not mean an error.
bool CRegistryStore::Update(RegistryRoot root, const std::function<bool(CRegistryHive&)>& change) {
    HiveLock lock(root, true);
    if (!lock.Held()) return false;
    CRegistryHive hive;
    // Stopping here keeps an unreadable hive from being replaced by one that holds just the new
    // change.
    if (!ReadHiveFile(root, hive)) return false;
    if (!change(hive)) return false;
    return WriteHiveFile(root, hive);
}

// Loads and parses the whole hive for one value; a batch is cheaper for reading several machine
// settings.
std::optional<RegistryValue> CRegistryStore::Read(RegistryRoot root, const std::string& key,
                                                  const std::string& name) {
    CRegistryHive hive = Load(root);
    const auto* values = hive.FindKey(key);
    if (!values) return std::nullopt;
    auto it = values->find(name);
    if (it == values->end()) return std::nullopt;
    return it->second;
}

bool CRegistryStore::ReadDword(RegistryRoot root, const std::string& key, const std::string& name,
                               uint32_t& out) {
    auto v = Read(root, key, name);
    // A value of the other type counts as missing, and out stays as it was.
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
        // Replaces an earlier value of either type under that name, and makes the key when needed.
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
        // Asked first because CreateKey would add the missing key. Returning false here, or when
        // no value was erased, spares a rewrite of the file.
        if (!hive.KeyExists(key)) return false;
        found = hive.CreateKey(key).erase(name) > 0;
        return found;
    });
    return found;
}

bool CRegistryStore::DeleteKey(RegistryRoot root, const std::string& key) {
    bool found = false;
    // The assignment is also the callback's answer, so nothing is written when no key matched.
    Update(root, [&](CRegistryHive& hive) { return found = hive.DeleteKey(key); });
    return found;
}

bool CRegistryStore::KeyExists(RegistryRoot root, const std::string& key) {
    return Load(root).KeyExists(key);
}

std::vector<std::string> CRegistryStore::EnumSubKeys(RegistryRoot root, const std::string& key) {
    return Load(root).SubKeys(key);
}

std::vector<std::string> CRegistryStore::EnumValueNames(RegistryRoot root, const std::string& key) {
    CRegistryHive hive = Load(root);
    std::vector<std::string> out;
    // An unknown key gives an empty list, just like a key without values.
    if (const auto* values = hive.FindKey(key))
        for (const auto& [name, v] : *values) out.push_back(name);
    return out;
}

}  // namespace pernoly

namespace pernoly {

namespace {

// The state of one running batch. It lives on the stack of RunBatch and points to a hive owned
// there or by Update, so it is good just while the body runs.
struct MachineBatch {
    CRegistryHive* hive = nullptr;  // null: the store could not be opened
    bool writable = false;
    bool changed = false;
};

// Non-null while a batch runs on this thread. Other threads do not see it and open batches of
// their own.
thread_local MachineBatch* t_machineBatch = nullptr;

std::string SectionKey(const std::string& section) {
    // An empty section name means the product key itself.
    return section.empty() ? std::string(CRegistry::kProductKey)
                           : std::string(CRegistry::kProductKey) + "\\" + section;
}

// The result points into the batch's hive, so callers copy the value out before their operation
// returns.
const RegistryValue* FindValue(const std::string& section, const std::string& name) {
    if (!t_machineBatch || !t_machineBatch->hive) return nullptr;
    const CRegistryHive::Values* values = t_machineBatch->hive->FindKey(SectionKey(section));
    if (!values) return nullptr;
    auto it = values->find(name);
    return it == values->end() ? nullptr : &it->second;
}

bool PutValue(const std::string& section, const std::string& name, const RegistryValue& value) {
    // A read batch is not upgraded: a write inside one fails and leaves the snapshot as it is.
    if (!t_machineBatch || !t_machineBatch->hive || !t_machineBatch->writable) return false;
    t_machineBatch->hive->CreateKey(SectionKey(section))[name] = value;
    t_machineBatch->changed = true;
    return true;
}

// Runs one operation inside the thread's batch, or inside a batch of its own.
template <class F>
bool InBatch(bool write, F&& op) {
    // The outermost batch decides whether writing is possible; write has no effect here.
    if (t_machineBatch) return op();
    bool result = false;
    CRegistry::RunBatch(write, [&] { result = op(); });
    return result;
}

bool ParseNumber(const std::string& text, size_t& pos, long& out) {
    size_t start = pos;
    long value = 0;
    // Takes at most six digits, which keeps the value far from overflow. A seventh digit fails the
    // parse instead of being left for the caller.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 6)
        value = value * 10 + (text[pos++] - '0');
    if (pos == start || (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')) return false;
    out = value;
    return true;
}

}  // namespace

// Checks the kind without touching the hive. Kinds other than 0 and 1 give EINVAL, and the read
// and write methods then refuse to work.
CRegistry::CRegistry(int kind) : m_openResult(kind == 0 || kind == 1 ? 0 : EINVAL) {}

int CRegistry::OpenResult() const {
    if (m_openResult != 0) return m_openResult;
    // Known just inside a batch; outside one the hive has not been tried yet, and the answer is 0.
    if (t_machineBatch && !t_machineBatch->hive) return EACCES;
    return 0;
}

// Runs body once in each case, even when the hive cannot be opened; its operations then see a null
// hive and fail. A nested call joins the running batch, and its result tells merely whether that
// batch has a hive.
bool CRegistry::RunBatch(bool write, const std::function<void()>& body) {
    if (t_machineBatch) {
        body();
        return t_machineBatch->hive != nullptr;
    }
    // Clears the thread's pointer on every way out, exceptions included, as it would otherwise
    // point to a dead stack frame. Declared after the nested return, so an inner call does not end
    // the outer batch.
    struct Reset {
        ~Reset() { t_machineBatch = nullptr; }
    } reset;
    MachineBatch batch;
    if (!write) {
        CRegistryHive snapshot;
        // The lock is released once the snapshot is loaded, so a read batch holds up no writer,
        // and its reads all come from one state of the file.
        bool ok = CRegistryStore::TryLoad(RegistryRoot::LocalMachine, snapshot);
        if (ok) batch.hive = &snapshot;
        t_machineBatch = &batch;
        body();
        return ok;
    }
    bool ran = false;
    // The exclusive lock is held while body runs, so other users of the machine hive wait until it
    // ends.
    bool written = CRegistryStore::Update(RegistryRoot::LocalMachine, [&](CRegistryHive& hive) {
        ran = true;
        batch.hive = &hive;
        batch.writable = true;
        t_machineBatch = &batch;
        body();
        // The hive belongs to Update, so the batch is closed before control goes back there.
        t_machineBatch = nullptr;
        return batch.changed;
    });
    // Update returns false for several reasons; ran singles out the case where the callback was
    // not reached.
    if (!ran) {
        // No lock or no readable hive: the body sees a closed key.
        t_machineBatch = &batch;
        body();
        return false;
    }
    // Update also returns false when the batch changed nothing, which counts as success here. With
    // changed set, false means that the write failed.
    return written || !batch.changed;
}

bool CRegistry::OpenSection(const std::string& section) {
    if (m_openResult != 0) return false;
    return InBatch(false, [&] {
        if (!t_machineBatch->hive) return false;
        // Makes the section without marking the batch as changed, so a new empty section alone
        // does not cause a write.
        if (t_machineBatch->writable) t_machineBatch->hive->CreateKey(SectionKey(section));
        return true;
    });
}

bool CRegistry::WriteInt(const std::string& section, const std::string& name, int32_t value) {
    if (m_openResult != 0) return false;
    RegistryValue v;
    v.type = RegistryType::Dword;
    // The bits are kept as they are: -1 is stored as ffffffff, and ReadInt turns it back into -1.
    v.dword = static_cast<uint32_t>(value);
    return InBatch(true, [&] { return PutValue(section, name, v); });
}

bool CRegistry::WriteString(const std::string& section, const std::string& name, const std::string& text) {
    if (m_openResult != 0) return false;
    RegistryValue v;
    v.type = RegistryType::String;
    v.text = text;
    return InBatch(true, [&] { return PutValue(section, name, v); });
}

bool CRegistry::WriteDate(const std::string& section, const std::string& name, PlatformTime time) {
    return WriteString(section, name, FormatDate(time));
}

bool CRegistry::ReadInt(const std::string& section, const std::string& name, int32_t& target) {
    if (m_openResult != 0) return false;
    return InBatch(false, [&] {
        const RegistryValue* v = FindValue(section, name);
        if (!v || v->type != RegistryType::Dword) return false;
        target = static_cast<int32_t>(v->dword);
        return true;
    });
}

bool CRegistry::ReadString(const std::string& section, const std::string& name, std::string& target) {
    // Cleared first, so a failed read leaves an empty string, whereas ReadInt leaves its target
    // alone. A text above kMaxTextBytes counts as a failed read.
    target.clear();
    if (m_openResult != 0) return false;
    return InBatch(false, [&] {
        const RegistryValue* v = FindValue(section, name);
        if (!v || v->type != RegistryType::String || v->text.size() > kMaxTextBytes) return false;
        target = v->text;
        return true;
    });
}

bool CRegistry::ReadDate(const std::string& section, const std::string& name, PlatformTime& target) {
    std::string text;
    PlatformTime t = ReadString(section, name, text) ? ParseDate(text) : kInvalidTime;
    if (t != kInvalidTime) {
        target = t;
        return true;
    }
    PlatformTime now = CurrentTime();
    // The fallback is the current time cut to the full minute, the precision of the stored form:
    // 125 gives 125 - 5 = 120. Adding 60 before the second remainder keeps it from being negative:
    // for -5 it is 55, which gives -60.
    target = now - ((now % 60) + 60) % 60;
    return false;
}

std::string CRegistry::FormatDate(PlatformTime time) {
    return FormatLocalTime(time, "%Y-%m-%d-%H-%M");
}

// Takes exactly five numbers joined by single dashes: year, month, day, hour and minute. Leading
// zeros are optional; anything before, between or after them makes the text invalid.
PlatformTime CRegistry::ParseDate(const std::string& text) {
    long parts[5];
    size_t pos = 0;
    for (int i = 0; i < 5; ++i) {
        // The test also steps over the dash, so pos stands on the next number's first digit.
        if (i > 0 && (pos >= text.size() || text[pos++] != '-')) return kInvalidTime;
        if (!ParseNumber(text, pos, parts[i])) return kInvalidTime;
    }
    if (pos != text.size()) return kInvalidTime;
    // The day has no upper limit here, since the comparison after the conversion catches it.
    if (parts[0] < 1970 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 || parts[3] > 23 || parts[4] > 59)
        return kInvalidTime;
    struct tm fields {};
    fields.tm_year = static_cast<int>(parts[0] - 1900);
    fields.tm_mon = static_cast<int>(parts[1] - 1);
    fields.tm_mday = static_cast<int>(parts[2]);
    fields.tm_hour = static_cast<int>(parts[3]);
    fields.tm_min = static_cast<int>(parts[4]);
    PlatformTime t = LocalToTime(fields);
    // A day past the month's end would roll over into the next month.
    struct tm check {};
    // For 2024-02-30 the conversion gives 1 March; day 1 differs from 30, so the text is refused.
    if (t == kInvalidTime || !TimeToLocal(t, check) || check.tm_mday != fields.tm_mday) return kInvalidTime;
    return t;
}

}  // namespace pernoly
