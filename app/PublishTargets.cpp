#include "app/PublishTargets.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "Database/QDB.h"
#include "generators/AppletFiles.h"
#include "platform/Registry.h"
#include "platform/SafeFile.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "scheduler/RunLock.h"
#include "settings/Options.h"

namespace pernoly {

namespace {

struct CFileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool known = false;
    bool operator==(const CFileId& other) const {
        return known && other.known && dev == other.dev && ino == other.ino;
    }
};

CFileId IdOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, true};
}

CFileId IdOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? IdOf(st) : CFileId{};
}

CFileId IdOf(const CFolderHandle& folder) {
    struct stat st {};
    if (folder.Fd() >= 0) return fstat(folder.Fd(), &st) == 0 ? IdOf(st) : CFileId{};
    return IdOf(folder.Path());
}

std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return {};
    std::string text = real;
    free(real);
    return text;
}

void Split(const std::string& path, std::string& folder, std::string& name) {
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string(".")
             : slash == 0               ? std::string("/")
                                        : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    return (folder == "/" ? std::string() : folder) + "/" + name;
}

// The engine's log, shared index and journal, and a rescan's copy of the document with its own.
constexpr const char* kRescanCopy = ".before-rescan";
constexpr const char* kEngineSides[] = {"-wal", "-shm", "-journal"};

// The name of the document whose companion a file of this name is; empty for any other name.
std::string DocumentOfCompanion(const std::string& name) {
    if (const size_t copy = name.find(kRescanCopy); copy != std::string::npos && copy > 0)
        return name.substr(0, copy);
    for (const std::string side : kEngineSides)
        if (name.size() > side.size() && name.compare(name.size() - side.size(), side.size(), side) == 0)
            return name.substr(0, name.size() - side.size());
    return {};
}

// What the kernel names a descriptor (its real path); empty when it cannot tell.
std::string PathOfDescriptor(int fd) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string FolderOfPath(const std::string& path) {
    std::string folder, name;
    Split(path, folder, name);
    return folder;
}

std::string NameOfPath(const std::string& path) {
    std::string folder, name;
    Split(path, folder, name);
    return name;
}

// Why a file that is not a regular file cannot be written, naming what it is.
std::string NotARegularFile(mode_t mode) {
    const char* kind = S_ISFIFO(mode)                   ? "a named pipe"
                       : S_ISSOCK(mode)                 ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISDIR(mode)                  ? "a folder"
                                                        : nullptr;
    return kind ? std::string("it is ") + kind + ", not a regular file" : "it is not a regular file";
}

// The files the program itself keeps, which a publish would destroy: what each is, and where.
std::vector<std::pair<std::string, std::string>> ProgramFiles() {
    const std::string user = CRegistryStore::HiveFile(RegistryRoot::CurrentUser);
    const std::string machine = CRegistryStore::HiveFile(RegistryRoot::LocalMachine);
    return {{"user settings", user},
            {"lock file", user + ".lock"},
            {"machine settings", machine},
            {"lock file", machine + ".lock"},
            {"run lock", CRunLock::Path()},
            {"password key", SecretKeyPath()},
            {"password key", UserSecretKeyPath()},
            {"password key", MachineSecretKeyPath()}};
}

// The folders whose files the program runs on.
std::vector<std::string> ProgramFolders() {
    const std::string program = CAppletFiles::ProgramFolder();
    return {program, program + "/Helpers", program + "/Templates", program + "/Resources"};
}

// One file judged: name in the folder whose identity is folderId, read through readFolder (a
// path that reaches that very folder) and shown as shownFolder; targetId is the file's own
// identity, unknown when nothing is there.
std::string Judge(const std::string& readFolder, const std::string& shownFolder, const CFileId& folderId,
                  const std::string& name, const CFileId& targetId, const CPublishedSite& site) {
    if (!site.document.empty()) {
        std::string document = RealPath(site.document);
        if (document.empty()) document = GetFullPath(site.document);
        std::string documentFolder, documentName;
        Split(document, documentFolder, documentName);
        const bool sameFolder = folderId == IdOf(documentFolder);
        if (targetId == IdOf(document) || (sameFolder && name == documentName))
            return "it is the site's document " + site.document;
        bool companion = sameFolder && DocumentOfCompanion(name) == documentName;
        // Another name of a companion (a hard link) is the same file.
        for (const std::string side : kEngineSides)
            companion = companion || targetId == IdOf(document + side);
        companion = companion || targetId == IdOf(document + kRescanCopy);
        if (companion) return "it is a file the site's document " + site.document + " keeps beside it";
    }
    if (targetId.known && MayBeSiteDocument(Join(readFolder, name)))
        return "it is the site document " + Join(shownFolder, name);
    if (const std::string owner = DocumentOfCompanion(name);
        !owner.empty() && MayBeSiteDocument(Join(readFolder, owner)))
        return "it is a file the site document " + Join(shownFolder, owner) + " keeps beside it";

    for (const auto& [what, file] : ProgramFiles())
        if ((folderId == IdOf(FolderOfPath(file)) && name == NameOfPath(file)) || targetId == IdOf(file))
            return "it is the program's " + what + " " + file;
    for (const std::string& folder : ProgramFolders())
        if (folderId == IdOf(folder)) return "it is in the program's folder " + folder;

    // Every output of several files writes its pages beside its target, under the names the
    // site's own pages have: anything put in an output folder would replace or rewrite them.
    if (site.outputFolder && folderId == IdOf(*site.outputFolder))
        return "it is in the site's output folder " + site.outputFolder->Path() +
               ", whose pages the publish would replace";
    std::string above, leaf;
    Split(shownFolder, above, leaf);
    const std::string owner = Join(above, leaf + ".qdb");
    if (!leaf.empty() && MayBeSiteDocument(owner))
        return "it is in the output folder of the site document " + owner +
               ", whose pages the publish would replace";
    return {};
}

// Why the file name of the open folder may not be written.
std::string ProtectedFileReason(const CFolderHandle& folder, const std::string& name,
                                const CPublishedSite& site) {
    const int at = folder.Fd();
    if (at < 0 || name.empty()) return {};
    const std::string readFolder = "/proc/self/fd/" + std::to_string(at);
    std::string shownFolder = PathOfDescriptor(at);
    if (shownFolder.empty()) shownFolder = folder.Path();
    const CFileId folderId = IdOf(folder);
    struct stat there {};
    if (fstatat(at, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
        return Judge(readFolder, shownFolder, folderId, name, {}, site);
    // The publish would open it, or wait on it, or write into the device: none is a page.
    if (!S_ISREG(there.st_mode) && !S_ISLNK(there.st_mode)) return NotARegularFile(there.st_mode);
    // A link is judged by its place here, and by what it names below.
    const CFileId id = S_ISLNK(there.st_mode) ? CFileId{} : IdOf(there);
    if (std::string why = Judge(readFolder, shownFolder, folderId, name, id, site); !why.empty()) return why;
    if (!S_ISLNK(there.st_mode)) return {};
    // A link there is replaced, never followed; what it names is judged too, as the user who
    // typed its name may have meant that file. O_PATH opens it without reading or waiting.
    const int fd = openat(at, name.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat reached {};
    std::string why;
    if (fstat(fd, &reached) == 0 && S_ISREG(reached.st_mode)) {
        const std::string real = PathOfDescriptor(fd);
        if (!real.empty()) {
            const std::string realFolder = FolderOfPath(real);
            why = Judge(realFolder, realFolder, IdOf(realFolder), NameOfPath(real), IdOf(reached), site);
        }
    }
    close(fd);
    return why;
}

// Why writing name in the folder (shown as shownFolder) would replace a page of another output
// published there: another top page that records its side pages, or a side page that another
// top page records. top, the page the publish replaces, and its own record are its own.
std::string OtherOutputsPageReason(const CFolderHandle& folder, const std::string& shownFolder,
                                   const std::string& name, const std::string& top) {
    if (name != top && CAppletFiles::HoldsSidePageRecord(folder, name))
        return "it is the top page of another output, which records that output's side pages";
    if (const std::string owner = CAppletFiles::RecordingTopPage(folder, name, top); !owner.empty())
        return "it is a side page of another output, recorded by its top page " + shownFolder + owner;
    return {};
}

CFileId FolderId(const CPublishPlace& place) {
    return place.folder->Fd() >= 0 ? IdOf(*place.folder) : CFileId{};
}

}  // namespace

CPublishPlace OpenPublishTarget(const std::string& destination, const CPublishedSite& site) {
    CPublishPlace place = CPublishPlace::Open(destination);
    place.refusal = [folder = place.folder, shown = place.typedFolder, top = place.name,
                     site](const std::string& name) {
        if (std::string why = ProtectedFileReason(*folder, name, site); !why.empty()) return why;
        return OtherOutputsPageReason(*folder, shown, name, top);
    };
    return place;
}

void CRunPublishes::Watch(CPublishPlace& place, const std::string& output, const std::string& shown) {
    const CFileId folder = FolderId(place);
    if (!folder.known) return;
    place.refusal = [this, folder, output, earlier = std::move(place.refusal)](const std::string& name) {
        if (std::string why = earlier ? earlier(name) : std::string(); !why.empty()) return why;
        const auto it = m_files.find({folder.dev, folder.ino, name});
        if (it == m_files.end() || it->second.output == output) return std::string();
        return "it is a file of " + it->second.shown + " published earlier in this run";
    };
    place.placed = [this, folder, output, shown](const std::string& name) {
        m_files[{folder.dev, folder.ino, name}] = {output, shown};
    };
}

std::string FtpPublishTargetText(const CPublishOption& target) {
    auto text = [&](int field) {
        const char* value = target.GetString(field);
        return std::string(value ? value : "");
    };
    const std::string user = text(CPublishOption::kUser);
    const std::string path = text(CPublishOption::kUploadFile);
    return "ftp://" + (user.empty() ? std::string() : user + "@") + text(CPublishOption::kHost) +
           (path.empty() || path[0] != '/' ? "/" : "") + path;
}

}  // namespace pernoly
