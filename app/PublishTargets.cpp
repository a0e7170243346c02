#include "app/PublishTargets.h"

#include <sys/stat.h>

#include <cstdlib>

#include "Database/QDB.h"
#include "platform/SafeFile.h"
#include "platform/Shell.h"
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

}  // namespace

std::string ProtectedTargetReason(const std::string& destination, const CPublishedSite& site) {
    // What the publish would write: the file the path names once every link and ".." is
    // followed, or, where nothing (or a link to nothing) is yet, that name in its real folder.
    if (destination.empty()) return {};
    const std::string full = GetFullPath(destination);
    std::string folder, name;
    Split(full, folder, name);
    struct stat there {};
    const bool exists = lstat(full.c_str(), &there) == 0;
    std::string target = exists ? RealPath(full) : std::string();
    if (target.empty()) {
        const std::string realFolder = RealPath(folder);
        // A folder that is not there is the publish's own refusal.
        if (realFolder.empty() || name.empty()) return {};
        target = Join(realFolder, name);
    }
    Split(target, folder, name);
    const CFileId targetId = IdOf(target), folderId = IdOf(folder);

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
    if (exists && MayBeSiteDocument(target)) return "it is a site document";
    if (const std::string owner = DocumentOfCompanion(name);
        !owner.empty() && MayBeSiteDocument(Join(folder, owner)))
        return "it is a file the site document " + Join(folder, owner) + " keeps beside it";

    // Every output of several files writes its pages beside its target, under the names the
    // site's own pages have: anything put in an output folder would replace or rewrite them.
    if (site.outputFolder && folderId == IdOf(*site.outputFolder))
        return "it is in the site's output folder " + site.outputFolder->Path() +
               ", whose pages the publish would replace";
    std::string above, leaf;
    Split(folder, above, leaf);
    const std::string owner = Join(above, leaf + ".qdb");
    if (!leaf.empty() && MayBeSiteDocument(owner))
        return "it is in the output folder of the site document " + owner +
               ", whose pages the publish would replace";
    return {};
}

std::string FolderTargetReason(const std::string& destination) {
    struct stat st {};
    if (destination.empty() || stat(GetFullPath(destination).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return destination + " is a folder: give the name of the file to write in it";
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
