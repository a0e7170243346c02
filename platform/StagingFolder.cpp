#include "platform/StagingFolder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "platform/MessageBox.h"

namespace pernoly {

namespace {

// The folders made and not yet removed, so that a run stopped by a signal can remove them.
struct CLiveFolders {
    std::mutex lock;
    std::set<std::string> paths;
    bool stopped = false;
};

CLiveFolders& LiveFolders() {
    static CLiveFolders* folders = new CLiveFolders;  // used until the process's last moment
    return *folders;
}

}  // namespace

std::string CStagingFolder::Parent() {
    const char* tmp = std::getenv("TMPDIR");
    struct stat info {};
    if (tmp && tmp[0] == '/' && stat(tmp, &info) == 0 && S_ISDIR(info.st_mode)) {
        std::string folder = tmp;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        return folder;
    }
    return "/tmp";
}

bool CStagingFolder::Make() {
    Remove();
    std::string pattern = Parent() + "/pernoly-publish-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    CLiveFolders& live = LiveFolders();
    std::lock_guard<std::mutex> hold(live.lock);
    if (live.stopped) {
        errno = ECANCELED;
        return false;
    }
    // mkdtemp makes the folder with mode 0700 under a name nobody could have taken before.
    if (!mkdtemp(name.data())) return false;
    m_path = name.data();
    live.paths.insert(m_path);
    return true;
}

void CStagingFolder::RemoveAllForStop() {
    CLiveFolders& live = LiveFolders();
    std::lock_guard<std::mutex> hold(live.lock);
    live.stopped = true;
    for (const std::string& path : live.paths) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    live.paths.clear();
}

bool CStagingFolder::Holds(const std::string& path) const {
    return !m_path.empty() && path.size() > m_path.size() + 1 &&
           path.compare(0, m_path.size(), m_path) == 0 && path[m_path.size()] == '/';
}

bool CStagingFolder::Remove() {
    if (m_path.empty()) return true;
    const int saved = errno;
    std::error_code ec;
    CLiveFolders& live = LiveFolders();
    std::lock_guard<std::mutex> hold(live.lock);
    // Links staged inside are removed, never followed.
    std::filesystem::remove_all(m_path, ec);
    live.paths.erase(m_path);
    const bool ok = !ec;
    if (!ok) SystemLog(LOG_ERR, "The staging folder " + m_path + " could not be removed: " + ec.message());
    m_path.clear();
    errno = saved;
    return ok;
}

}  // namespace pernoly
