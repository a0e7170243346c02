/*
 * Makes a site's pages and data files in its output folder and publishes them elsewhere. A
 * generation runs inside a CGenerationScope, opens files with CreateOutput and ends them with
 * FinishOutput, or holds pages with FinishPage until CommitPages puts them in place together.
 * Publish gathers a list of files, copies them beside their targets, commits the copies as one
 * group and then removes side pages the old top page recorded but the new set lacks. Failures meet
 * in RecordFailure, which keeps the first reason. SetDataFolder must come before SetSiteName,
 * which appends to its path.
 */
#include "generators/AppletFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <unordered_set>

#include "Database/QDB.h"
#include "generators/AppletDataFile.h"
#include "generators/Escape.h"
#include "generators/TextOutput.h"
#include "platform/MessageBox.h"
#include "platform/PleaseWaitBox.h"
#include "platform/RunState.h"
#include "platform/SafeFile.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/WaitCursor.h"

namespace pernoly {

namespace fs = std::filesystem;

namespace {

// SidePageRecord writes these two texts and ReadSidePageRecord searches for them, so a change to
// either would hide the records in pages already written.
constexpr std::string_view kSidePageRecord = "<!-- Pernoly side pages: ";
constexpr std::string_view kSidePageRecordEnd = " -->";
// Where the record is looked for: it follows the template's head.
constexpr size_t kRecordReadLimit = 1 << 20;

// Message texts with three inserts in this order: the source, the target and the system's error.
constexpr uint32_t kCopyFailed = 182;
constexpr uint32_t kCopyFailedSourceMissing = 183;

// A support file of the site's folder to stage: missing, or a link that is not ours, which the
// copy replaces.
bool NeedsStaging(const CFolderHandle* folder, const std::string& name) {
    struct stat st {};
    // Without an open folder the answer is yes, which leaves it to the copy to fail and give the
    // reason.
    if (!folder || folder->Fd() < 0) return true;
    // The link itself is examined, not what it points to, so a link is replaced even when its
    // target exists. A file already there is kept and not refreshed.
    return fstatat(folder->Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode);
}

// "/srv/data//" becomes "/srv/data". The last character is never removed, so "/" stays the root.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The text of a failed copy; only a source that is missing or cannot be read is the
// installation's fault (a target folder that is not there gives ENOENT too).
std::string CopyFailureText(int err, const std::string& existing, const std::string& newPath) {
    const uint32_t id = access(existing.c_str(), R_OK) != 0 ? kCopyFailedSourceMissing : kCopyFailed;
    return FormatMessageId(id, {existing, newPath, SystemErrorText(err)});
}

}  // namespace

// Both paths end in a slash, because file names are appended to them directly.
CAppletFiles::CAppletFiles(CQDB* db) : m_pDB(db) {
    m_dataFolder = DataFolder() + "/";
    m_helpersFolder = ProgramFolder() + "/Helpers/";
}

CAppletFiles::~CAppletFiles() {
    // A box a generator left open is closed here; it deletes itself.
    if (m_pProgress) m_pProgress->Close();
}

std::string CAppletFiles::ProgramFolder() {
    const std::string& folder = RunState().programFolder;
    return folder.empty() ? GetProgramFolder() : folder;
}

std::string CAppletFiles::DataFolder() { return ProgramFolder() + "/Data"; }

// Replaces the whole path, a site's name included, so SetSiteName has to follow it. "/srv/data"
// becomes "/srv/data/", while the root stays a single slash.
void CAppletFiles::SetDataFolder(const std::string& folder) {
    // The generators' paths start with this text, and the site folder's handle is named by it.
    const std::string top = WithoutTrailingSlashes(folder);
    m_dataFolder = top == "/" ? top : top + "/";
}

// Appends the name to the data folder: "/srv/Data/" and "a" give "/srv/Data/a/". A second call
// without SetDataFolder between would nest one site in the other. A folder handed in is used as it
// is, and otherwise the site's folder is opened if it exists but not made.
void CAppletFiles::SetSiteName(const std::string& name, std::shared_ptr<const CFolderHandle> outputFolder) {
    m_siteName = name;
    // The path without its last slash, which is empty for the root. That is why "/" is put back
    // below.
    const std::string data = m_dataFolder.substr(0, m_dataFolder.size() - 1);
    m_outputFolder = std::move(outputFolder);
    m_folderToMake.clear();
    if (!m_outputFolder) {
        // An empty folder would take the site's name from the next new document.
        m_outputFolder = OpenOutputFolder(data.empty() ? "/" : data, name, false);
        // The handle that did not open is kept, so that its error can still be told. A filled
        // m_folderToMake means the folder is still to be made, by the first write into it.
        if (m_outputFolder->Fd() < 0) m_folderToMake = data.empty() ? "/" : data;
    }
    if (!name.empty()) m_dataFolder += name + "/";
}

// For reading and removing: it never makes the folder. While the folder is missing each call tries
// to open it again, and the handle is replaced only once that works.
const CFolderHandle* CAppletFiles::GetOutputFolder() const {
    // Made since by a scan, or by another program's run.
    if (!m_folderToMake.empty()) {
        std::shared_ptr<const CFolderHandle> opened = OpenOutputFolder(m_folderToMake, m_siteName, false);
        if (opened->Fd() >= 0) {
            m_outputFolder = std::move(opened);
            m_folderToMake.clear();
        }
    }
    return m_outputFolder.get();
}

// For writing: makes the site's folder on the first path that lies in it. A page written elsewhere
// makes nothing. m_dataFolder ends in a slash, so "/srv/Data/ab/x" does not count as lying in
// "/srv/Data/a/".
const CFolderHandle* CAppletFiles::FolderForWriting(const std::string& path) {
    if (!m_folderToMake.empty() && path.compare(0, m_dataFolder.size(), m_dataFolder) == 0) {
        m_outputFolder = OpenOutputFolder(m_folderToMake, m_siteName);
        // Cleared even when the folder could not be made, so the attempt and its log entry come
        // once. Later writes then get the failed handle.
        m_folderToMake.clear();
        const std::string failure = OutputFolderFailure(*m_outputFolder);
        if (!failure.empty()) SystemLog(LOG_ERR, "Cannot create the output folder " + failure);
    }
    return m_outputFolder.get();
}

// An empty name gives the Data folder itself. A failed open still returns a handle, holding its
// error, so callers test Fd() and not the pointer.
std::shared_ptr<const CFolderHandle> CAppletFiles::OpenOutputFolder(const std::string& dataFolder,
                                                                    const std::string& name, bool make) {
    // A fresh install has no Data folder yet: it is made first, then the site's folder. Others
    // may write in the Data folder (a service's group): no step below it is followed.
    std::shared_ptr<const CFolderHandle> top =
        CFolderHandle::OpenTop(WithoutTrailingSlashes(dataFolder), make);
    // A Data folder that failed is the one cause: every path below it fails with its reason.
    if (top->Fd() < 0 || name.empty()) return top;
    // The site's folder is the program's own: a link planted there is replaced, not followed.
    return top->Child(name, make, make);
}

// Gives an empty text when the folder is open, which callers take as success. ELOOP has its own
// words because the system's text speaks of too many links, not of one that was refused.
std::string CAppletFiles::OutputFolderFailure(const CFolderHandle& folder) {
    if (folder.Fd() >= 0) return std::string();
    return folder.Path() + ": " +
           (folder.Error() == ELOOP ? std::string("it is a symbolic link, which is not followed")
                                    : SystemErrorText(folder.Error()));
}

// Tries out whether the outputs can be written and returns an empty text if so, otherwise the
// folder with the reason.
std::string CAppletFiles::CheckOutputFolder(const std::string& dataFolder, const std::string& name) {
    std::shared_ptr<const CFolderHandle> top = OpenOutputFolder(dataFolder, std::string());
    if (top->Fd() < 0) return OutputFolderFailure(*top);
    struct stat st {};
    // An empty name means the Data folder itself, which has just been opened and so exists.
    const bool exists = name.empty() || fstatat(top->Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // A missing folder is not made for the check: one left by a run killed in mid-check would
    // take the site's name from the next new document. A Data folder that takes a file takes
    // the folder the outputs make.
    std::shared_ptr<const CFolderHandle> folder = exists ? OpenOutputFolder(dataFolder, name) : top;
    std::string failure = OutputFolderFailure(*folder);
    if (failure.empty()) {
        // A folder may be opened, even made, where no file can be created (a read-only mount,
        // a folder of another user's).
        CSafeFile probe;
        if (!probe.Create(folder, ".write-check"))
            failure = (exists ? folder->Path() : top->PathOf(name)) + ": " + SystemErrorText(errno);
        probe.Discard();
    }
    return failure;
}

void CAppletFiles::SetBaseUrl(const std::string& url) {
    m_baseUrl = url;
    // Stored beside the URL, so the two stay in step only if the URL is changed through here.
    m_baseUrlLength = static_cast<int32_t>(url.size());
}

void CAppletFiles::SetStartUrl(const std::string& url) {
    m_startUrl = url;
}

// "out/site.htm" gives the folder "out/" and the name "site.htm"; a bare "site.htm" gives an empty
// typed folder and opens the current one. The folder is opened once and its handle used from then
// on, so the checks, the copies and the removals meet the same folder even if its path is renamed
// meanwhile.
CPublishPlace CPublishPlace::Open(const std::string& destination) {
    CPublishPlace place;
    place.typed = destination;
    const size_t slash = destination.rfind('/');
    place.typedFolder = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    place.name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    const std::string folder = WithoutTrailingSlashes(place.typedFolder);
    place.folder = CFolderHandle::Open(folder.empty() ? std::string(".") : folder);
    return place;
}

// An empty text means the place can take the file. A folder that did not open is told of first,
// because the name can only be looked up inside an open one.
std::string CPublishPlace::Failure() const {
    if (folder->Fd() < 0) {
        // For a bare file name the current folder's path is shown, which says more than a dot.
        const std::string shown =
            typedFolder.empty() ? GetCurrentFolder() : WithoutTrailingSlashes(typedFolder);
        if (folder->Error() == ENOENT) return "the folder " + shown + " does not exist";
        if (folder->Error() == ENOTDIR) return shown + " is not a folder";
        return "the folder " + shown + " cannot be opened: " + SystemErrorText(folder->Error());
    }
    struct stat st {};
    // A destination ending in a slash has an empty name. The lookup follows links here, so a link
    // to a folder is refused like the folder itself.
    if (name.empty() || name == "." || name == ".." ||
        (fstatat(folder->Fd(), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)))
        return typed + " is a folder: give the name of the file to write in it";
    return std::string();
}

// Publishes the source from where it lies, under the given name, with nothing copied to the
// staging folder.
bool CAppletFiles::StagePublish(const std::string& source, const std::string& name,
                                std::vector<CPublishedFile>& files) {
    files.push_back({source, name});
    return true;
}

// The order matters: the old record is read while the old top page is still there, old side pages
// go only after the new files are in place, and the staging folder goes last because the copies
// are made from it.
bool CAppletFiles::Publish(const std::string& source, const CPublishPlace& place) {
    m_publishedCount = 0;
    m_refusal.clear();
    ResetStatus();
    if (const std::string failure = place.Failure(); !failure.empty()) {
        RecordFailure(failure);
        return false;
    }
    // The record of the top page there now, before the new one takes its place.
    const std::vector<std::string> recorded = RecordedSidePages(place);
    std::vector<CPublishedFile> files;
    // Staging may return true and still have recorded a failure on the way, so the status is asked
    // as well.
    bool ok = StagePublish(source, place.name, files) && GetLastStatus() == EGenerateStatus::ok;
    if (ok) ok = PlacePublished(files, place);
    if (ok) RemoveUnpublishedSidePages(recorded, files, place);
    // RemoveStaging stands first in the expression so that it runs after a failure too. With the
    // operands swapped, a failed publish would leave its staging folder behind.
    ok = RemoveStaging() && ok;
    if (!ok && GetLastStatus() == EGenerateStatus::ok)
        RecordFailure("the output could not be published to " + place.typed);
    if (!ok) m_publishedCount = 0;
    return ok;
}

// Works in passes over the list: duplicate names, refusals, copies beside the targets, then one
// commit. Nothing at the destination is replaced before the last pass, so an early return leaves
// the old files as they were.
bool CAppletFiles::PlacePublished(const std::vector<CPublishedFile>& files, const CPublishPlace& place) {
    // Every file is judged before any is written: one refused refuses the publish. Two of one
    // name would replace each other, and the first could not be put back.
    std::unordered_set<std::string_view> names;
    for (const CPublishedFile& file : files)
        if (!names.insert(file.name).second) {
            m_refusal = "it would write " + place.PathOf(file.name) + " twice, as two of its files";
            RecordFailure(m_refusal);
            return false;
        }
    for (const CPublishedFile& file : files) {
        const std::string why = place.refusal ? place.refusal(file.name) : std::string();
        if (why.empty()) continue;
        // The refusal's text must begin with "it", which substr(2) cuts off: "it is a site
        // document" turns into "it would also write x, which is a site document". For the top page
        // itself the text is used whole.
        m_refusal = file.name == place.name
                        ? why
                        : "it would also write " + place.PathOf(file.name) + ", which" + why.substr(2);
        RecordFailure(m_refusal);
        return false;
    }
    std::vector<CSafeFile> copies(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        const CPublishedFile& file = files[i];
        const int err = CopyFileBeside(file.source, place.folder, file.name, copies[i]);
        if (err == 0) continue;
        const std::string shown = place.PathOf(file.name);
        // A staged file lies in a temporary folder whose path would mean nothing to the reader, so
        // it is named by its file name alone.
        RecordFailure(file.staged
                          ? file.name + " could not be copied to " + shown + ": " + SystemErrorText(err)
                          : TrimAscii(CopyFailureText(err, file.source, shown)));
        return false;
    }
    std::vector<CSafeFile*> all;
    // These pointers go into copies, which must not grow or shrink until the commit is done.
    for (CSafeFile& copy : copies) all.push_back(&copy);
    if (!CSafeFile::CommitTogether(all)) {
        RecordFailure("the files of " + place.typed +
                      " could not be put in place: " + SystemErrorText(errno));
        return false;
    }
    m_publishedCount = static_cast<int>(
        std::count_if(files.begin(), files.end(), [](const CPublishedFile& file) { return file.counted; }));
    // Told of the files only once the commit has succeeded. Shared files, such as the support
    // files, are left out, since they do not belong to this output alone.
    if (place.placed)
        for (const CPublishedFile& file : files)
            if (!file.shared) place.placed(file.name);
    return true;
}

bool CAppletFiles::MakeStagingFolder() {
    if (m_staging.Make()) return true;
    RecordFailure("no staging folder could be made in " + CStagingFolder::Parent() + ": " +
                  SystemErrorText(errno));
    return false;
}

// Runs a generation into the staging folder without disturbing the list of files the site's own
// last generation made. The paths it made come back in written.
bool CAppletFiles::StageGeneration(const std::string& name, std::vector<std::string>& written) {
    written.clear();
    const std::vector<std::string> previous = m_generatedFiles;
    if (!MakeStagingFolder()) return false;
    std::string result;
    // Not interactive, so an applet page refers to the data file already made instead of writing
    // one.
    Generate(result, m_staging.Path() + "/" + name, false);
    // The new list is taken out first and the saved one put back after. In the other order the new
    // list would be lost.
    written.swap(m_generatedFiles);
    m_generatedFiles = previous;
    if (m_status == EGenerateStatus::ok) return true;
    // A failed generation may answer files it did not write (the pages it kept): only what
    // was staged may go out.
    std::erase_if(written, [this](const std::string& path) { return !m_staging.Holds(path); });
    return false;
}

// The data file is copied to staging under its published name and its script form is made from
// that copy. The script form holds the file's name inside it, so renaming a finished one on the
// way out would leave the old name in it.
bool CAppletFiles::StageDataFile(const std::string& existing, const std::string& name,
                                 std::vector<CPublishedFile>& files) {
    const std::string staged = m_staging.Path() + "/" + name;
    CSafeFile copy;
    if (const int err = CopyFileBeside(existing, staged, copy); err != 0) {
        RecordFailure(TrimAscii(CopyFailureText(err, existing, name)));
        return false;
    }
    if (!CommitWithScriptForm(copy, staged)) return false;
    files.push_back({staged, name, true});
    files.push_back({ScriptFormOf(staged), ScriptFormOf(name), true, false});
    return true;
}

// The list gets the page, then the data file with its script form, then the support files. A
// failure on the way returns false with the list partly filled, and Publish then places none of
// it.
bool CAppletFiles::StageAppletPage(const std::string& name, const std::string& dataFile,
                                   const std::string& dataName, std::vector<CPublishedFile>& files) {
    std::vector<std::string> written;
    if (!StageGeneration(name, written)) return false;
    files.push_back({m_staging.Path() + "/" + name, name, true});
    if (!StageDataFile(dataFile, dataName, files)) return false;
    AddSupportFiles(files);
    return true;
}

// A generation may list pages it kept outside the staging folder. Those are published from where
// they are and marked as not staged.
void CAppletFiles::AddStagedGeneration(const std::vector<std::string>& written,
                                       std::vector<CPublishedFile>& files) const {
    for (const std::string& file : written)
        files.push_back({file, GetFileNamePart(file), m_staging.Holds(file)});
    AddSupportFiles(files);
}

void CAppletFiles::AddSupportFiles(std::vector<CPublishedFile>& files) const {
    // Taken from the site's output folder, not from the Helpers folder, so they must have been
    // staged there already.
    for (const std::string& support : m_supportFiles)
        files.push_back({m_dataFolder + support, support, false, true, true});
}

// Maps local paths to remote ones: with "docs/site.htm", a local "site_1.htm" goes to
// "docs/site_1.htm", and a path without a slash goes to the root. With regenerate the map points
// into the staging folder, so RemoveStaging must wait until the upload is over. A failed
// generation returns false but still fills the map with what was staged.
bool CAppletFiles::BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                                  bool includeSupportFiles, bool regenerate) {
    tempFile.clear();
    std::string remoteFolder = "/";
    std::string remoteName = remotePath;
    size_t slash = remotePath.rfind('/');
    if (slash != std::string::npos) {
        remoteFolder = remotePath.substr(0, slash + 1);
        remoteName = remotePath.substr(slash + 1);
    }
    bool ok = true;
    // Without regenerate the last generation's files are sent under their own names, and only the
    // folder of remotePath counts.
    std::vector<std::string> files = m_generatedFiles;
    if (regenerate) {
        ResetStatus();
        ok = StageGeneration(remoteName, files);
    }
    for (const std::string& entry : files) map[entry] = remoteFolder + GetFileNamePart(entry);
    if (includeSupportFiles) {
        for (const std::string& s : m_supportFiles) map[m_dataFolder + s] = remoteFolder + s;
    }
    return ok;
}

void CAppletFiles::GetOutputPath(std::string& path) {
    GetDefaultFileName(path);
    if (FileExists(path)) return;
    // Generate writes its first argument while it may still read the second, so the two must not
    // be the same string.
    std::string defaultFile = path;
    Generate(path, defaultFile, true);
}

std::string CAppletFiles::StripExtension(const std::string& path) {
    return pernoly::StripExtension(path);
}

// A path that ends in a slash gives an empty name.
std::string CAppletFiles::GetFileNamePart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Works on the full path, so a bare name gives the current folder. "/a" gives "/" and not an empty
// text.
std::string CAppletFiles::GetDirectoryPart(const std::string& path) {
    std::string full = GetFullPath(path);
    size_t slash = full.rfind('/');
    if (slash == std::string::npos) return GetCurrentDir();
    return slash == 0 ? std::string("/") : full.substr(0, slash);
}

std::string CAppletFiles::SidePageStem(const std::string& topPage) {
    static const std::string kPageExtension = ".htm";
    // rfind gives npos when there is no slash, and adding 1 wraps it to 0.
    const size_t name = topPage.rfind('/') + 1;  // 0 without a folder
    // "a/site.htm" gives "a/site", while "site.html" stays whole. A file named just ".htm" is kept
    // too, as its stem would be empty.
    if (topPage.size() - name > kPageExtension.size() &&
        topPage.compare(topPage.size() - kPageExtension.size(), kPageExtension.size(), kPageExtension) == 0)
        return topPage.substr(0, topPage.size() - kPageExtension.size());
    return topPage;
}

std::string CAppletFiles::GetFullPath(const std::string& path) {
    return pernoly::GetFullPath(path);
}

std::string CAppletFiles::GetCurrentDir() {
    return GetCurrentFolder();
}

bool CAppletFiles::FileExists(const std::string& path) {
    return pernoly::FileExists(path);
}

bool CAppletFiles::IsDirectory(const std::string& path) {
    return pernoly::IsDirectory(path);
}

bool CAppletFiles::MakeDirectory(const std::string& path) {
    return MakeFolder(path);
}

// Returns 1 for a copy made and 0 for a failure. How a failure is told depends on the call: a
// warning in the log when overwriting was allowed, otherwise a log error in a scheduled run or a
// box for the user.
int CAppletFiles::CopyOneFile(const std::string& existing, const std::string& newPath, bool failIfExists,
                              const CFolderHandle* below) {
    int err = CopyFileSafely(existing, newPath, failIfExists, false, false, below);
    if (err == 0) return 1;
    // The folder's own failure has been told of once (it could not be opened, or was swapped).
    if (below && !below->InPlace()) return 0;
    std::string text = CopyFailureText(err, existing, newPath);
    if (!failIfExists) {
        SystemLog(LOG_WARNING, text);
    } else if (RunState().scheduledRun.load()) {
        SystemLog(LOG_ERR, text);
    } else {
        PlatformMessageBox(text, "Pernoly", MB_OK | MB_ICONSTOP);
    }
    return 0;
}

// Clears what the last generation left, so m_generatedFiles must be copied beforehand by whoever
// compares old and new pages. The number of exceptions in flight is noted for the destructor.
CAppletFiles::CGenerationScope::CGenerationScope(CAppletFiles& generator)
    : m_generator(generator), m_exceptions(std::uncaught_exceptions()) {
    m_generator.ResetStatus();
    m_generator.m_generatedFiles.clear();
    m_generator.m_heldPages.clear();
    m_generator.m_pagesFailed = false;
}

CAppletFiles::CGenerationScope::~CGenerationScope() {
    // More exceptions than at the start mean the scope is being left by a throw. Comparing with
    // the noted count instead of zero keeps this right when a generation runs while another
    // exception is already unwinding. The held pages are dropped, so a half-made set never takes
    // its place.
    if (std::uncaught_exceptions() > m_exceptions) {
        m_generator.RecordFailure("the generation was interrupted");
        m_generator.m_heldPages.clear();
    }
}

CAppletFiles::CProgressScope::CProgressScope(CAppletFiles& generator, const std::string& text)
    : m_generator(generator), m_box(new CPleaseWaitBox(nullptr, true, false)) {
    // Only one box is tracked at a time, so one left open by an earlier step is closed before the
    // new one is shown.
    if (m_generator.m_pProgress) m_generator.m_pProgress->Close();
    m_generator.m_pProgress = m_box;
    m_box->Create();
    m_box->SetText(text);
}

CAppletFiles::CProgressScope::~CProgressScope() {
    if (m_box) {
        m_box->Close();
        // The box may delete itself in Close, so from here on its address is compared but not
        // followed. The generator's pointer is cleared only if no later scope has put its own box
        // there.
        if (m_generator.m_pProgress == m_box) m_generator.m_pProgress = nullptr;
    }
}

// The regular end: the box is marked complete before it closes, which the destructor does not do
// when a scope is left early. Clearing m_box leaves the destructor nothing to do.
void CAppletFiles::CProgressScope::Close() {
    if (!m_box) return;
    m_box->Complete();
    m_box->Close();
    if (m_generator.m_pProgress == m_box) m_generator.m_pProgress = nullptr;
    m_box = nullptr;
}

void CAppletFiles::ResetStatus() {
    m_status = EGenerateStatus::ok;
    m_reason.clear();
    m_notWritten.clear();
}

// The first reason stays until ResetStatus, as later failures usually follow from it. While
// m_publishing is set the reason is kept but not logged here.
void CAppletFiles::RecordFailure(const std::string& reason) {
    if (m_status == EGenerateStatus::failed) return;
    m_status = EGenerateStatus::failed;
    m_reason = reason;
    if (m_publishing) return;
    SystemLog(LOG_ERR, "Generation failed" + (m_siteName.empty() ? std::string() : " for " + m_siteName) + ": " +
                           reason);
}

bool CAppletFiles::QueryFailed(const CQSet& set, const char* what) { return QueryFailed(set.Failed(), what); }

// True means the query failed and the reason is recorded, so a caller can simply return on it.
bool CAppletFiles::QueryFailed(bool failed, const char* what) {
    if (!failed) return false;
    RecordFailure(std::string("the query for ") + what + " failed");
    return true;
}

bool CAppletFiles::CreateOutput(CTextOutput& out, const std::string& path) {
    CFileException error;
    // FolderForWriting is what makes a missing site folder, so the first output created there
    // brings it into being.
    if (out.Open(path, &error, FolderForWriting(path))) return true;
    RecordFailure("cannot create " + path + ": " + error.GetErrorMessage());
    return false;
}

bool CAppletFiles::FinishOutput(CTextOutput& out) {
    // Copied before Close, so the message can name the file whatever Close does to the writer.
    std::string path = out.Path();
    if (out.Close()) return true;
    RecordFailure("cannot write " + path + ": " + out.Error().GetErrorMessage());
    return false;
}

// Closes the page without putting it in place and keeps its file in m_heldPages. One page that
// fails sets m_pagesFailed, and CommitPages then places none of the set.
bool CAppletFiles::FinishPage(CTextOutput& out) {
    out.CommitLater();
    if (!FinishOutput(out)) {
        m_pagesFailed = true;
        return false;
    }
    m_heldPages.push_back(std::move(out.File()));
    return true;
}

bool CAppletFiles::CommitPages(bool whole) {
    // The pages and the failure mark are taken out of the generator first, so whichever way this
    // returns, the next set starts empty.
    std::vector<CSafeFile> pages = std::move(m_heldPages);
    m_heldPages.clear();
    const bool failed = m_pagesFailed || !whole;
    m_pagesFailed = false;
    if (failed) return false;  // the failure is recorded; the pages go with `pages`
    std::vector<CSafeFile*> files;
    for (CSafeFile& page : pages) files.push_back(&page);
    if (CSafeFile::CommitTogether(files)) return true;
    RecordFailure("cannot put the pages of " + pages.front().Path() + " in place: " + SystemErrorText(errno));
    return false;
}

std::string CAppletFiles::SidePageRecord(const std::vector<std::string>& sidePages) {
    std::string record(kSidePageRecord);
    // Encoded, so that no name ends the comment or holds the blank between names.
    for (size_t i = 0; i < sidePages.size(); ++i)
        record += (i ? " " : "") + EncodePathSegment(GetFileNamePart(sidePages[i]));
    return record + std::string(kSidePageRecordEnd);
}

namespace {

// A link is not followed, and O_NONBLOCK keeps the open from waiting for a writer when the name
// belongs to a pipe. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
constexpr int kRecordOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Whether the page open as fd (closed here) holds a record of its side pages, and the pages it
// records, by their names, into pages (when given); none when it is no regular file.
bool ReadSidePageRecord(int fd, std::vector<std::string>* pages) {
    if (fd < 0) return false;
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Memory is bounded by kRecordReadLimit, so a record further into a large page is not
        // found.
        text.resize(std::min<size_t>(kRecordReadLimit, static_cast<size_t>(st.st_size)));
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // The end of the file or an error ends the reading, and whatever arrived until then is
            // searched.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
    }
    close(fd);
    const size_t at = text.find(kSidePageRecord);
    const size_t end = at == std::string::npos ? at : text.find(kSidePageRecordEnd, at);
    // A record without its end is treated as no record, so a page cut short gives no names. A
    // record that lists no pages still counts as one.
    if (end == std::string::npos) return false;
    if (!pages) return true;
    std::istringstream names(text.substr(at + kSidePageRecord.size(), end - at - kSidePageRecord.size()));
    for (std::string encoded; names >> encoded;) {
        std::string page = PercentDecode(encoded);
        // Decoding can bring a slash back, so the test comes after it. Dropping such names keeps a
        // record to pages of its own folder.
        if (page.find('/') == std::string::npos) pages->push_back(std::move(page));
    }
    return true;
}

// The side pages that the page open as fd (closed here) records, by their names.
std::vector<std::string> RecordedNames(int fd) {
    std::vector<std::string> pages;
    ReadSidePageRecord(fd, &pages);
    return pages;
}

}  // namespace

// A page that is missing, a link or no regular file answers false, the same as one without a
// record.
bool CAppletFiles::HoldsSidePageRecord(const CFolderHandle& folder, const std::string& name) {
    return folder.Fd() >= 0 &&
           ReadSidePageRecord(openat(folder.Fd(), name.c_str(), kRecordOpenFlags), nullptr);
}

std::string CAppletFiles::RecordingTopPage(const CFolderHandle& folder, const std::string& name,
                                           const std::string& except) {
    if (folder.Fd() < 0) return {};
    // The forms of SidePageStem and of the site map's folder pages (the HTML keyword index
    // drops a part of its name only for the Data folder's own top page, never published).
    const std::string kForms[] = {"", ".htm", std::string(kSiteMapTopSuffix),
                                  std::string(kSiteMapTopSuffix) + ".htm"};
    // Each underscore may be where the top page's stem ends. For "site_a_2.htm" the stems tried
    // are "site" and "site_a", each with the four endings. A name without an underscore has no
    // candidates and gives an empty answer.
    for (size_t cut = name.find('_'); cut != std::string::npos; cut = name.find('_', cut + 1))
        for (const std::string& form : kForms) {
            const std::string top = name.substr(0, cut) + form;
            if (top == except || top == name) continue;
            // A name that merely looks right is not enough: the candidate has to record this very
            // page.
            const std::vector<std::string> pages =
                RecordedNames(openat(folder.Fd(), top.c_str(), kRecordOpenFlags));
            if (std::find(pages.begin(), pages.end(), name) != pages.end()) return top;
        }
    return {};
}

// Gives full paths, read from the record in the top page that is there now, so it must be called
// before a new one replaces it. An empty SidePageNames function means there are no side pages to
// look for.
std::vector<std::string> CAppletFiles::RecordedSidePages(const std::string& topPage,
                                                         const CFolderHandle* below) const {
    const std::function<bool(const std::string&)> own = SidePageNames(topPage);
    if (!own) return {};
    int fd = -1;
    std::string name;
    if (std::shared_ptr<const CFolderHandle> folder = below ? below->FolderOf(topPage, name) : nullptr) {
        if (folder->InPlace()) fd = openat(folder->Fd(), name.c_str(), kRecordOpenFlags);
    } else if (!below || errno == 0) {
        fd = open(topPage.c_str(), kRecordOpenFlags);
    }
    const std::string folder = topPage.substr(0, topPage.rfind('/') + 1);
    std::vector<std::string> pages;
    for (const std::string& page : RecordedNames(fd))
        if (own(page)) pages.push_back(folder + page);
    return pages;
}

// The same for a publish place, but with bare names, since the removal works inside the opened
// folder.
std::vector<std::string> CAppletFiles::RecordedSidePages(const CPublishPlace& place) const {
    const std::function<bool(const std::string&)> own = SidePageNames(place.name);
    if (!own || !place.folder->InPlace()) return {};
    std::vector<std::string> pages =
        RecordedNames(openat(place.folder->Fd(), place.name.c_str(), kRecordOpenFlags));
    std::erase_if(pages, [&](const std::string& page) { return !own(page); });
    return pages;
}

void CAppletFiles::RemoveUnwrittenSidePages(const std::vector<std::string>& recorded,
                                            const std::vector<std::string>& written) {
    // Paths are compared as text, so both lists must spell the folder the same way, or a page just
    // written would be removed.
    const std::unordered_set<std::string> kept(written.begin(), written.end());
    for (const std::string& path : recorded)
        if (!kept.contains(path)) RemoveFileAfterCommit(path, GetOutputFolder());
}

void CAppletFiles::RemoveUnpublishedSidePages(const std::vector<std::string>& recorded,
                                              const std::vector<CPublishedFile>& files,
                                              const CPublishPlace& place) {
    const int at = place.folder->Fd();
    std::unordered_set<std::string_view> published;
    for (const CPublishedFile& file : files) published.insert(file.name);
    for (const std::string& name : recorded) {
        // Still part of the new set, so it has just been written.
        if (published.contains(name)) continue;
        // Only what the publish could have written over: never a site document, a program
        // file or anything but a regular file that took a recorded name since.
        struct stat st {};
        if (fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (place.refusal && !place.refusal(name).empty()) continue;
        // A page with a record of its own is the top page of another set, even if its name fits
        // this one.
        if (HoldsSidePageRecord(*place.folder, name)) continue;
        place.folder->Remove(name);
    }
}

// previous is the list from before the generation. Pages made again are in m_generatedFiles by now
// and stay.
void CAppletFiles::RemoveStalePages(const std::vector<std::string>& previous) {
    for (const std::string& path : previous)
        if (std::find(m_generatedFiles.begin(), m_generatedFiles.end(), path) == m_generatedFiles.end()) {
            RemoveFile(path, GetOutputFolder());
        }
}

bool CAppletFiles::FinishDataFile(CAppletDataFile& file) {
    std::string path = file.Path();
    if (file.Close()) return true;
    RecordFailure("cannot write " + path + ": " + file.Error().GetErrorMessage());
    return false;
}

// Expects a data file that is written whole but not yet in its place. Reads it back, wraps it as
// base64 in a script call and commits the two together; on failure both old files stay.
bool CAppletFiles::CommitWithScriptForm(CSafeFile& data, const std::string& dataFile) {
    const std::string path = ScriptFormOf(dataFile);
    // Neither form takes its place unless both do.
    auto fail = [&](const std::string& reason) {
        RecordFailure(reason);
        data.Discard();
        return false;
    };
    const int in = data.OpenWritten();
    if (in < 0) return fail("cannot read " + dataFile + " for its script form: " + SystemErrorText(errno));
    // The name as a script string: the file name may hold quotes or backslashes.
    std::string name;
    for (unsigned char c : GetFileNamePart(dataFile)) {
        if (c == '"' || c == '\\') {
            name += '\\';
            name += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            name += "\\u00";
            name += kHex[c >> 4];
            name += kHex[c & 15];
        } else {
            name += static_cast<char>(c);
        }
    }
    CSafeFile out;
    bool written = out.Create(path, 0666, false, FolderForWriting(path)) &&
                   out.Write("pernolyDataFile(\"" + name + "\", \"");
    // The data file is encoded piece by piece: a keyword index's runs to many megabytes, and
    // several generators write theirs at once. Whole groups of 3 bytes keep the pieces' text
    // that of the whole file.
    constexpr size_t kPiece = 3 * 16384;
    std::string bytes(kPiece, '\0');
    std::string base64;
    int readError = 0;
    // A full piece of 49152 bytes encodes to 65536 characters without padding, so the pieces join
    // up. A shorter piece is the last: 49153 bytes make a full piece and one of 1 byte, which
    // alone is padded. After an exact multiple the last pass reads nothing.
    for (size_t got = kPiece; written && got == kPiece;) {
        // A read may return less than asked, so the piece is filled up before encoding. A short
        // piece in the middle would put padding inside the text.
        for (got = 0; got < kPiece;) {
            const ssize_t n = read(in, bytes.data() + got, kPiece - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) readError = errno;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (readError != 0) break;
        base64.clear();
        AppendBase64(base64, std::string_view(bytes.data(), got));
        written = out.Write(base64);
    }
    written = written && out.Write("\");\n");
    // Saved before close, which may overwrite errno.
    const int writeError = errno;
    close(in);
    if (readError != 0)
        return fail("cannot read " + dataFile + " for its script form: " + SystemErrorText(readError));
    if (!written) return fail("cannot write " + path + ": " + SystemErrorText(writeError));
    CSafeFile* pair[] = {&data, &out};
    if (!CSafeFile::CommitTogether(pair))
        return fail("cannot put " + dataFile + " and " + path + " in place: " + SystemErrorText(errno));
    return true;
}

void CAppletFiles::DataFileNotCreated(const std::string& path, const CFileException& error) {
    RecordFailure("cannot create " + path + ": " + error.GetErrorMessage());
}

// Returns 0 when the template cannot be opened, and then leaves no lines. The cursor is put back
// to kNoCursor, so OutputTemplateRest writes nothing until OutputTemplateHead has run.
int CAppletFiles::ReadTemplate(const std::string& path) {
    m_templateLines.clear();
    m_templateCursor = kNoCursor;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::string line;
    while (std::getline(in, line)) {
        // Lines of a template saved with Windows line ends lose the carriage return, so pages do
        // not mix the two forms.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_templateLines.push_back(line);
    }
    return 1;
}

// Writes the lines up to the opening Pernoly marker and leaves the cursor just after it. The
// marker's line is dropped whole. In a template without a marker the head is the entire template
// and no rest remains.
void CAppletFiles::OutputTemplateHead(CTextOutput& out) {
    m_templateCursor = 0;
    while (m_templateCursor < m_templateLines.size()) {
        const std::string& line = m_templateLines[m_templateCursor++];
        if (line.find("<Pernoly>") != std::string::npos) return;
        out.WriteLine(line);
    }
}

// Lines between the two markers are written as well; just the ones holding the closing marker are
// dropped. The cursor ends where the head left it.
void CAppletFiles::OutputTemplateRest(CTextOutput& out) {
    size_t saved = m_templateCursor;
    size_t at = m_templateCursor == kNoCursor ? m_templateLines.size() : m_templateCursor;
    for (; at < m_templateLines.size(); ++at) {
        const std::string& line = m_templateLines[at];
        if (line.find("</Pernoly>") == std::string::npos) out.WriteLine(line);
    }
    m_templateCursor = saved;
}

void CAppletFiles::GenerateAppletPage(std::string& result, const std::string& outputPath, bool interactive,
                                      const AppletPage& applet) {
    CWaitCursor wait;
    CGenerationScope scope(*this);
    std::string page = outputPath;
    if (page.empty()) GetDefaultFileName(page);
    // Set before anything can fail, so the caller learns the path in every case.
    result = page;
    AddGeneratedFile(page);
    if (!StageHelperFiles()) RecordFailure("a support file could not be staged");

    std::string data;
    if (interactive) {
        data = applet.dataFileOf(page);
        // An interactive run writes a data file that belongs to this page. Otherwise the page uses
        // the one of the site's default page, which has to exist already.
        applet.writeDataFile(data);
    } else {
        std::string defaultPage;
        GetDefaultFileName(defaultPage);
        data = applet.dataFileOf(defaultPage);
    }
    AddGeneratedFile(data);

    ReadTemplate(ProgramFolder() + "/Templates/" + applet.templateName);
    CTextOutput out;
    if (!CreateOutput(out, page)) return;
    OutputTemplateHead(out);
    // The block gets the page's name without folder or extension.
    applet.writeAppletBlock(out, StripExtension(GetFileNamePart(page)));
    OutputTemplateRest(out);
    FinishOutput(out);
}

// Text inside an applet element is shown by browsers that do not run it. The caller must have
// opened the element, and no line end follows the closing tag.
void CAppletFiles::WriteAppletEnd(CTextOutput& out) {
    out.WriteLine("<B>");
    out.WriteLine("<P>To use this page you must enable Java in your Browser. To enable Java in");
    out.WriteLine("Netscape select Network Preferences from the Options menu. To enable Java in");
    out.WriteLine("Internet Explorer, select Options from the View menu.");
    out.WriteLine("</B>");
    out.Write("</applet>");
}

// Copies ahead of time and ignores failures: StageHelperFiles looks again later, finds what is
// still missing and reports it. With no support files the folder is only looked up, so nothing is
// made for their sake.
void CAppletFiles::PrestageSupportFiles() {
    const CFolderHandle* folder = m_supportFiles.empty() ? GetOutputFolder() : FolderForWriting(m_dataFolder);
    for (const std::string& s : m_supportFiles)
        if (NeedsStaging(folder, s))
            CopyFileSafely(m_helpersFolder + s, m_dataFolder + s, true, false, false, folder);
}

bool CAppletFiles::StageHelperFiles() {
    const CFolderHandle* folder = m_supportFiles.empty() ? GetOutputFolder() : FolderForWriting(m_dataFolder);
    // A folder that is not there, or not the one opened, takes no copy: its absence is the one
    // reason to give.
    if (!m_supportFiles.empty() && (folder ? !folder->InPlace() : !IsDirectory(m_dataFolder))) {
        // Without a handle the path itself is tested, and with one the folder must still be where
        // it was opened.
        RecordFailure("the output folder " + m_dataFolder + " is missing or was replaced");
        return false;
    }
    bool ok = true;
    for (const std::string& s : m_supportFiles) {
        if (!NeedsStaging(folder, s)) continue;
        // A site folder that cannot be opened, or was swapped, has been told of once: each file
        // would only repeat it (and blame the installation).
        if (folder && !folder->InPlace()) return false;
        // A file that fails does not stop the others, so one run reports each of the missing
        // files.
        if (!CopyOneFile(m_helpersFolder + s, m_dataFolder + s, true, folder)) ok = false;
    }
    return ok;
}

void CAppletFiles::DeleteGeneratedFiles() {
    // Removal goes through the folder handle as the writing did. The list is emptied afterwards,
    // so a second call does nothing.
    for (const std::string& path : m_generatedFiles) RemoveFile(path, GetOutputFolder());
    m_generatedFiles.clear();
}

bool CAppletFiles::RemoveStaging() {
    return m_staging.Remove();
}

}  // namespace pernoly
