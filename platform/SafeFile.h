// Files written so that nobody who may write in a folder can aim them elsewhere: the bytes go to
// a new file made beside the target (O_CREAT | O_EXCL, which no link passes) and that file is
// renamed over the target once whole. A symbolic link found at a target is replaced, never
// followed, and the log says so. Files that must be written in place (lock files) are opened
// with OpenNoFollow.
#pragma once

#include <sys/types.h>

#include <span>
#include <string>
#include <string_view>

namespace pernoly {

class CSafeFile {
public:
    CSafeFile() = default;
    // An uncommitted file is removed; the target stays as it was.
    ~CSafeFile();
    CSafeFile(const CSafeFile&) = delete;
    CSafeFile& operator=(const CSafeFile&) = delete;
    // The new file changes hands (it is still removed unless committed).
    CSafeFile(CSafeFile&& other) noexcept;
    CSafeFile& operator=(CSafeFile&& other) noexcept;

    // Makes the new file beside path, with mode less the umask, as a plain create would
    // (exactMode: the mode whatever the umask). False with errno set: EISDIR when path is a
    // folder, else the system's reason. A device or a pipe at path is written in place.
    bool Create(const std::string& path, mode_t mode = 0666, bool exactMode = false);
    // The descriptor of the new file, -1 when none is open.
    int Fd() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    // Writes all of text; false (errno set) on the first failure.
    bool Write(std::string_view text);
    // Closes the new file and renames it over the target. sync: the file and its folder reach
    // the disk first (for files whose loss costs more than a regeneration). keepExisting: a file
    // already at the target stays and the answer is false with EEXIST (a link there is still
    // replaced). False with errno set, the new file removed.
    bool Commit(bool sync = false, bool keepExisting = false);
    // Finishes the new file (sync: it reaches the disk first) and leaves it beside the target;
    // Commit then only puts it in place. False with errno set, the new file removed.
    bool Close(bool sync = false);
    // The new file, finished or not, opened for reading before it takes its place (a file made
    // from another one's bytes is made from these); -1 with errno set.
    int OpenWritten() const;
    // Removes the new file.
    void Discard();

    // Files that stand or fall together (a data file and its script form, the pages of one site
    // map), each written whole: each still open is closed, and only when all closed are they
    // put in place; a rename that fails puts back those already in place. False with errno set,
    // every new file removed and every target as it was.
    static bool CommitTogether(std::span<CSafeFile* const> files);

private:
    int m_fd = -1;
    std::string m_path;
    std::string m_temp;
};

// The whole text as the file at path, through CSafeFile; false with errno set.
bool WriteFileSafely(const std::string& path, std::string_view text, mode_t mode = 0666, bool exactMode = false,
                     bool sync = false);
// A copy of the regular file source as target, through CSafeFile: 0, or the errno of the
// failure (ENOENT when source is missing, EEXIST when keepExisting found a file there).
// sourceMode: the copy gets the source's permissions instead of a new file's.
int CopyFileSafely(const std::string& source, const std::string& target, bool keepExisting, bool sync = false,
                   bool sourceMode = false);
// The same copy left whole beside target in out, for the caller to commit with the files that
// belong with it; 0 or the errno of the failure (out then holds nothing).
int CopyFileBeside(const std::string& source, const std::string& target, CSafeFile& out,
                   bool keepExisting = false, bool sourceMode = false);
// Opens a file written in place (a lock file) without following a link at path: a link found
// there is removed (and logged) and, with O_CREAT in flags, a new file made. -1 with errno set.
int OpenNoFollow(const std::string& path, int flags, mode_t mode = 0666);
// Removes a symbolic link at path, which this program never makes where it keeps its own
// files, and logs it; true when one was removed.
bool RemovePlantedLink(const std::string& path);
// True when path itself (not what a link there names) is a symbolic link.
bool IsSymbolicLink(const std::string& path);

}  // namespace pernoly
