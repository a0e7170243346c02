// Files written so that nobody who may write in a folder can aim them elsewhere: the bytes go to
// a new file made beside the target (O_CREAT | O_EXCL, which no link passes) and that file is
// renamed over the target once whole. A symbolic link found at a target is replaced, never
// followed, and the log says so. Files that must be written in place (lock files) are opened
// with OpenNoFollow.
//
// A tree that others may write in (the Data folder) is written through a CFolderHandle: its top
// is opened without following a link, each folder below it is stepped into with openat without
// following one, and files are made, renamed and removed relative to the open folder, so a
// folder swapped for a link while a run writes is never followed.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pernoly {

// An open folder, or the reason it could not be opened (Fd() < 0, Error()). A folder stepped
// into from another one keeps its parent, so InPlace can tell whether the path from the top
// still names the folders that were opened. Shared between threads as a const object.
class CFolderHandle : public std::enable_shared_from_this<CFolderHandle> {
public:
    ~CFolderHandle();
    CFolderHandle(const CFolderHandle&) = delete;
    CFolderHandle& operator=(const CFolderHandle&) = delete;

    // The folder at path with its links followed, as any path the user names is.
    static std::shared_ptr<const CFolderHandle> Open(const std::string& path);
    // The top of a guarded tree: the folder at path, made when missing and create is set, and
    // refused (ELOOP) when path itself is a symbolic link.
    static std::shared_ptr<const CFolderHandle> OpenTop(const std::string& path, bool create);
    // The folder name in this one, made when missing and create is set; a link there is
    // refused (ELOOP), or, with replaceLink, removed (and logged) and the folder made.
    std::shared_ptr<const CFolderHandle> Child(const std::string& name, bool create,
                                               bool replaceLink = false) const;
    // For a path in this folder or below it: the folder that holds it, every step opened as by
    // Child, and the file's name in it. Null with errno set when that folder cannot be opened
    // (or this one could not); null with errno 0 when path does not lie below this folder.
    std::shared_ptr<const CFolderHandle> FolderOf(const std::string& path, std::string& name) const;
    // True while each step from the top still names the folder opened; else false, errno
    // ESTALE, and the error logged once for this folder.
    bool InPlace() const;

    int Fd() const { return m_fd; }
    int Error() const { return m_error; }
    const std::string& Path() const { return m_path; }
    std::string PathOf(const std::string& name) const { return (m_path == "/" ? "" : m_path) + "/" + name; }
    // Removes the file name of this folder (a link there itself, never what it names); true when
    // it is gone, false with errno set.
    bool Remove(const std::string& name) const;
    // Opens the file name of this folder for reading, refusing a link (ELOOP); -1 with errno.
    int OpenForReading(const std::string& name) const;

private:
    CFolderHandle() = default;
    static std::shared_ptr<CFolderHandle> Failed(std::string path, int error);
    bool Record();
    bool StillNamed(struct stat& now) const;

    int m_fd = -1;
    int m_error = 0;
    std::string m_path;
    // Checked by InPlace: the step's name in its parent, or the top's own path.
    std::shared_ptr<const CFolderHandle> m_parent;
    std::string m_name;
    bool m_checked = false;
    friend class CCommitHold;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    mutable std::atomic<bool> m_reported{false};
};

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
    // below: a guarded tree; a path in it is made through the tree's handles (see
    // CFolderHandle::FolderOf), a path outside it as any other.
    bool Create(const std::string& path, mode_t mode = 0666, bool exactMode = false,
                const CFolderHandle* below = nullptr);
    // The same for the file name in an open folder; the commit is refused (ESTALE) when the
    // folder was swapped out of its place meanwhile.
    bool Create(std::shared_ptr<const CFolderHandle> folder, const std::string& name, mode_t mode = 0666,
                bool exactMode = false);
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
    friend class CCommitHold;

    int m_fd = -1;
    std::string m_path;
    std::shared_ptr<const CFolderHandle> m_folder;
    std::string m_name;
    std::string m_temp;
};

// The files of one run that stand or fall together (every output of a scan's end). While a
// scope of the hold lives on a thread, each file that thread commits into the hold's folder or
// below it (Commit, CommitTogether; not a commit that keeps an existing file) is closed and
// waits whole beside its target instead; Commit then puts all of them in place, or none. What
// is not committed is removed when the hold goes, every target staying as it was.
class CCommitHold {
public:
    explicit CCommitHold(std::shared_ptr<const CFolderHandle> folder) : m_folder(std::move(folder)) {}
    ~CCommitHold() { Discard(); }
    CCommitHold(const CCommitHold&) = delete;
    CCommitHold& operator=(const CCommitHold&) = delete;

    class CScope {
    public:
        explicit CScope(CCommitHold* hold);
        ~CScope();
        CScope(const CScope&) = delete;
        CScope& operator=(const CScope&) = delete;

    private:
        CCommitHold* m_was;
    };

    // Every held file in place (as CSafeFile::CommitTogether); false with errno set, every
    // held file removed and every target as it was. Once they are in place, the new files of
    // their targets that a killed run left beside them (its hidden names) are removed, and so
    // are the files RemoveFileAfterCommit left to the hold (none that a held file put back).
    bool Commit();
    // Takes the files and removals other holds, to be committed with this hold's.
    void Adopt(CCommitHold& other);
    void Discard();
    size_t Count() const;

private:
    friend class CSafeFile;
    // Takes the closed files when the calling thread's hold takes all of them; false when they
    // are to be committed now.
    static bool Take(std::span<CSafeFile* const> files);
    // Takes the removal of the file name of folder the same way.
    static bool TakeRemoval(const std::shared_ptr<const CFolderHandle>& folder, const std::string& name);
    friend bool RemoveFileAfterCommit(const std::string& path, const CFolderHandle* below);
    bool Holds(const CFolderHandle& folder) const;

    std::shared_ptr<const CFolderHandle> m_folder;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<CSafeFile>> m_files;
    std::vector<std::pair<std::shared_ptr<const CFolderHandle>, std::string>> m_removals;
};

// The whole text as the file at path, through CSafeFile; false with errno set.
bool WriteFileSafely(const std::string& path, std::string_view text, mode_t mode = 0666, bool exactMode = false,
                     bool sync = false);
// A copy of the regular file source as target, through CSafeFile: 0, or the errno of the
// failure (ENOENT when source is missing, EEXIST when keepExisting found a file there).
// sourceMode: the copy gets the source's permissions instead of a new file's.
// below: as for CSafeFile::Create.
int CopyFileSafely(const std::string& source, const std::string& target, bool keepExisting, bool sync = false,
                   bool sourceMode = false, const CFolderHandle* below = nullptr);
// The same copy left whole beside target in out, for the caller to commit with the files that
// belong with it; 0 or the errno of the failure (out then holds nothing).
int CopyFileBeside(const std::string& source, const std::string& target, CSafeFile& out,
                   bool keepExisting = false, bool sourceMode = false, const CFolderHandle* below = nullptr);
// The same as the file name of an open folder.
int CopyFileBeside(const std::string& source, std::shared_ptr<const CFolderHandle> folder,
                   const std::string& name, CSafeFile& out);
// Removes the file at path (a link there itself), through the tree's handles when it lies
// below; true when nothing is left there, false with errno set.
bool RemoveFile(const std::string& path, const CFolderHandle* below = nullptr);
// The same for a file that the files being committed no longer need: while the calling
// thread's hold takes its folder, it goes only once the hold has put its files in place, and
// stays when they are not.
bool RemoveFileAfterCommit(const std::string& path, const CFolderHandle* below);
// Opens a file written in place (a lock file) without following a link at path: a link found
// there is removed (and logged) and, with O_CREAT in flags, a new file made. -1 with errno set.
int OpenNoFollow(const std::string& path, int flags, mode_t mode = 0666);
// Removes a symbolic link at path, which this program never makes where it keeps its own
// files, and logs it; true when one was removed.
bool RemovePlantedLink(const std::string& path);
// True when path itself (not what a link there names) is a symbolic link.
bool IsSymbolicLink(const std::string& path);

}  // namespace pernoly
