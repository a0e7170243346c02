#include "platform/StagingFolder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/MessageBox.h"

namespace pernoly {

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
    // mkdtemp makes the folder with mode 0700 under a name nobody could have taken before.
    if (!mkdtemp(name.data())) return false;
    m_path = name.data();
    return true;
}

bool CStagingFolder::Holds(const std::string& path) const {
    return !m_path.empty() && path.size() > m_path.size() + 1 &&
           path.compare(0, m_path.size(), m_path) == 0 && path[m_path.size()] == '/';
}

bool CStagingFolder::Remove() {
    if (m_path.empty()) return true;
    const int saved = errno;
    std::error_code ec;
    // Links staged inside are removed, never followed.
    std::filesystem::remove_all(m_path, ec);
    const bool ok = !ec;
    if (!ok) SystemLog(LOG_ERR, "The staging folder " + m_path + " could not be removed: " + ec.message());
    m_path.clear();
    errno = saved;
    return ok;
}

}  // namespace pernoly
