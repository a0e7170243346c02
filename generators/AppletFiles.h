// CAppletFiles: the base of every output generator. It holds what they share (the site database,
// the site's name and URLs, the Data and Helpers folders, the staging folder of a publish, the
// HTML template, the support files that must sit beside an output and the files the last
// generation wrote) and fixes the contract through which the document and the view drive any
// generator.
//
// Beside each generator's own answer (a path, or an empty text) the base records the generate
// status: ok, or failed with a reason, for a query that failed, a file that could not be created
// or written, or a regeneration that failed. An output that is empty because the site has no
// rows is ok; one that writes no file at all then says why. A failure is logged once; no box is added to those the generators already show.
// Generators are exception-safe: the scopes below close the data files, the streams and the
// progress box when a database abort unwinds them, and the status is failed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend/Exception.h"
#include "platform/SafeFile.h"
#include "platform/StagingFolder.h"

namespace pernoly {

class CFolderHandle;
class CQDB;
class CQSet;
class CPleaseWaitBox;
class CTextOutput;
class CAppletDataFile;

// Local path to remote path of one FTP upload.
using UploadMap = std::map<std::string, std::string>;

enum class EGenerateStatus { ok, failed };

// A local publish target, opened once: the folder of the path as typed, opened as the kernel
// resolves it (its links and ".." followed by the kernel, never read from the text), and the
// file's name in it. Every file a publish writes is judged by refusal and written through that
// folder, so the check and the write reach the same files.
struct CPublishPlace {
    std::string typed;        // the target as the user typed it
    std::string typedFolder;  // its text up to and with its last "/"; empty when it has none
    std::shared_ptr<const CFolderHandle> folder;  // Fd() < 0 when it could not be opened
    std::string name;                             // empty when the target ends with "/"
    // Why the file name of folder may not be written, as a clause that starts with "it";
    // empty when it may. Null: no file is refused.
    std::function<std::string(const std::string& name)> refusal;
    // Told the name of each file of the publish's own once all are in place (not the support
    // files every output of that kind writes alike). Null: nobody is told.
    std::function<void(const std::string& name)> placed;

    static CPublishPlace Open(const std::string& destination);
    // A file of the publish as the user reads it: beside the target as typed.
    std::string PathOf(const std::string& file) const { return typedFolder + file; }
    // Why nothing can be published there, as a clause naming what was typed: the folder does
    // not exist or is not one, or the target is a folder; empty when it can be.
    std::string Failure() const;
};

// One file of a local publish: the file copied and its name in the target's folder.
struct CPublishedFile {
    std::string source;
    std::string name;
    bool staged = false;  // made in the publish's staging folder, which no message names
    bool counted = true;  // false for a form of another file (a data file's script form)
    bool shared = false;  // a support file, the same bytes beside every output that writes it
};

class CAppletFiles {
public:
    explicit CAppletFiles(CQDB* db);
    virtual ~CAppletFiles();
    CAppletFiles(const CAppletFiles&) = delete;
    CAppletFiles& operator=(const CAppletFiles&) = delete;

    // Set-up, in this order where the generator needs them. SetSiteName opens the site's folder
    // below the Data folder, or takes the one a run has opened for all its generators
    // (OpenOutputFolder). Where they are missing, the Data folder and the site's folder are made
    // when the first file is written in them (a folder that cannot be made is logged; the
    // generations then fail on their files), so a document that is only opened or shown leaves
    // no empty folder behind. Every file of the site's folder is written, read back and removed
    // through that handle.
    void SetSiteName(const std::string& name, std::shared_ptr<const CFolderHandle> outputFolder = nullptr);
    // The folder of a site's outputs, dataFolder/name, as one run writes it: the Data folder is
    // opened without following a link, the site's folder below it is made when missing (a link
    // planted there beforehand is replaced) and never followed. A folder that cannot be opened
    // fails every write into it, with the reason of OutputFolderFailure. Without make, nothing
    // is made or replaced: a missing folder (or a link) answers a failed handle.
    static std::shared_ptr<const CFolderHandle> OpenOutputFolder(const std::string& dataFolder,
                                                                 const std::string& name, bool make = true);
    // Empty, or the folder of OpenOutputFolder that could not be made or opened and why.
    static std::string OutputFolderFailure(const CFolderHandle& folder);
    // Whether a run can write its outputs into dataFolder/name, told before the run starts:
    // the folder is opened as OpenOutputFolder opens it, a file is created in it and removed; a
    // missing one is not made, the Data folder takes the file instead. Empty, or the folder and
    // why it cannot be written, as OutputFolderFailure says it.
    static std::string CheckOutputFolder(const std::string& dataFolder, const std::string& name);
    const CFolderHandle* GetOutputFolder() const;
    void SetBaseUrl(const std::string& url);
    void SetStartUrl(const std::string& url);

    // Copies one output, with every page and file beside it, to a local publish target; false
    // when it was not published, with the reason (GetLastReason). Every file is judged by the
    // place's refusal before any is written, and all of them take their places or none does.
    // GetPublishedCount tells how many files it put in place.
    bool Publish(const std::string& source, const CPublishPlace& place);
    bool Publish(const std::string& source, const std::string& destination) {
        return Publish(source, CPublishPlace::Open(destination));
    }
    int GetPublishedCount() const { return m_publishedCount; }
    // The clause of the place's refusal that stopped the last publish; empty when none did.
    const std::string& GetLastRefusal() const { return m_refusal; }
    // Fills map (local path to remote path) for an upload; tempFile is a file that exists only
    // for this upload (empty: none). False when the folder or the regeneration failed.
    virtual bool BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                                bool includeSupportFiles, bool regenerate);
    // Writes the output (an empty output path: the default file); result is the main output's
    // path, or an empty text as each generator says.
    virtual void Generate(std::string& result, const std::string& outputPath, bool interactive) = 0;
    virtual void GetDefaultFileName(std::string& path) = 0;
    // The default file when it exists; else the result of generating it interactively.
    virtual void GetOutputPath(std::string& path);

    // Copies the support files missing from the Data folder, without a word, so that generations
    // run side by side find the files they share already there; a copy that fails here is
    // reported by the generation's own staging.
    void PrestageSupportFiles();

    // Removes the staging folder of the last publish or upload map with everything staged in
    // it (the generator's end does it too); never throws. False, logged, when something stayed.
    bool RemoveStaging();

    // While one lives, the generator is publishing: a failure is recorded for the publisher,
    // which reports it once, naming the output and its target, and is not logged here as a
    // failed generation.
    class CPublishScope {
    public:
        explicit CPublishScope(CAppletFiles& generator)
            : m_generator(generator), m_was(generator.m_publishing) {
            generator.m_publishing = true;
        }
        ~CPublishScope() { m_generator.m_publishing = m_was; }
        CPublishScope(const CPublishScope&) = delete;
        CPublishScope& operator=(const CPublishScope&) = delete;

    private:
        CAppletFiles& m_generator;
        bool m_was;
    };

    // The outcome of the last generation (or publish, upload map) beside its answer.
    EGenerateStatus GetLastStatus() const { return m_status; }
    const std::string& GetLastReason() const { return m_reason; }
    // Why the last generation, ok as it was, wrote no file (a site map without rows); empty
    // when it wrote its output.
    const std::string& GetNotWrittenReason() const { return m_notWritten; }

    const std::string& GetSiteName() const { return m_siteName; }
    const std::string& GetBaseUrl() const { return m_baseUrl; }
    int32_t GetBaseUrlLength() const { return m_baseUrlLength; }
    const std::string& GetStartUrl() const { return m_startUrl; }
    // Before SetSiteName: the folder the site's outputs go below (default: the program's Data).
    void SetDataFolder(const std::string& folder);
    const std::string& GetDataFolder() const { return m_dataFolder; }
    const std::string& GetHelpersFolder() const { return m_helpersFolder; }
    // The staging folder of the publish or upload under way; empty when none is.
    const std::string& GetPublishFolder() const { return m_staging.Path(); }
    const std::vector<std::string>& GetSupportFiles() const { return m_supportFiles; }
    const std::vector<std::string>& GetGeneratedFiles() const { return m_generatedFiles; }
    const std::vector<std::string>& GetTemplateLines() const { return m_templateLines; }
    CQDB* GetDatabase() const { return m_pDB; }

    // The program folder of the run state (the executable's folder when none is set).
    static std::string ProgramFolder();
    // The program's Data folder, "Data" in the program folder; a scan may name another one.
    static std::string DataFolder();

    // Path helpers; "/" is the separator.
    static std::string StripExtension(const std::string& path);
    static std::string GetFileNamePart(const std::string& path);
    static std::string GetDirectoryPart(const std::string& path);
    static std::string GetFullPath(const std::string& path);
    // The start of the names of topPage's side pages: its folder as given and its name without
    // the ".htm" they are written with (any other extension stays: map.htm and map.html in one
    // folder share no page).
    static std::string SidePageStem(const std::string& topPage);
    // What the HTML site map's top page drops from its name in its folder pages' names beside
    // the ".htm" (map_TreeHtm.htm gives map_1_0.htm).
    static constexpr std::string_view kSiteMapTopSuffix = "_TreeHtm";
    // Whether the file name in folder is a top page that records its side pages.
    static bool HoldsSidePageRecord(const CFolderHandle& folder, const std::string& name);
    // The top page beside name in folder, other than except, whose record names name as its
    // side page; empty when none does. A side page is named after its top page, then "_": only
    // the names before each "_" in it, in the forms a top page's name takes, are read.
    static std::string RecordingTopPage(const CFolderHandle& folder, const std::string& name,
                                        const std::string& except);
    static std::string GetCurrentDir();
    static bool FileExists(const std::string& path);
    static bool IsDirectory(const std::string& path);
    static bool MakeDirectory(const std::string& path);

    // 1 when copied. On failure string 183 (the source is missing) or 182 with the system's
    // text, shown through the box layer only when failIfExists is set (logged in a scheduled
    // run), and 0. The copy goes through a temporary file, so a failed copy never leaves a
    // half-written target.
    static int CopyOneFile(const std::string& existing, const std::string& newPath, bool failIfExists,
                           const CFolderHandle* below = nullptr);

protected:
    int m_publishedCount = 0;
    std::string m_refusal;

    // The files a local publish of source under name writes in the target's folder, the top
    // page first: those made for it are made in a fresh staging folder. False, with the reason
    // recorded, when they could not all be made. The default: source alone.
    virtual bool StagePublish(const std::string& source, const std::string& name,
                              std::vector<CPublishedFile>& files);
    // StagePublish's files and the support files beside them, for a publish staged whole by
    // StageGeneration (written: its files).
    void AddStagedGeneration(const std::vector<std::string>& written,
                             std::vector<CPublishedFile>& files) const;
    // The support files, from the Data folder, for a publish.
    void AddSupportFiles(std::vector<CPublishedFile>& files) const;
    // StagePublish of a Java applet page (the keyword index, the tree): the page generated into
    // the staging folder, a copy of dataFile under dataName beside it, and the support files.
    bool StageAppletPage(const std::string& name, const std::string& dataFile, const std::string& dataName,
                         std::vector<CPublishedFile>& files);

    // A fresh staging folder for one publish or upload (the last one's is removed); false, with
    // the reason recorded, when it cannot be made.
    bool MakeStagingFolder();
    // Regenerates the output into a fresh staging folder, its main file under name, without the
    // interactive flag: a publish never deletes or changes a file of the Data folder, and the
    // list of the Data folder's pages (which the next interactive generation replaces) is kept.
    // written gets the files of the generation (on failure only those that were staged); false,
    // with the reason, when the folder could not be made or the generation failed.
    bool StageGeneration(const std::string& name, std::vector<std::string>& written);

    // One generation: resets the status and empties the generated-files list and the held
    // pages; when an exception leaves the scope the status becomes failed and no held page
    // takes its place.
    class CGenerationScope {
    public:
        explicit CGenerationScope(CAppletFiles& generator);
        ~CGenerationScope();
        CGenerationScope(const CGenerationScope&) = delete;
        CGenerationScope& operator=(const CGenerationScope&) = delete;

    private:
        CAppletFiles& m_generator;
        int m_exceptions;
    };

    // The generator's progress box for a scope: created with no parent, a bar and no Cancel,
    // with its text; closed (and the pointer cleared) when the scope ends, however it ends.
    class CProgressScope {
    public:
        CProgressScope(CAppletFiles& generator, const std::string& text);
        ~CProgressScope();
        CProgressScope(const CProgressScope&) = delete;
        CProgressScope& operator=(const CProgressScope&) = delete;
        CPleaseWaitBox* operator->() const { return m_box; }
        CPleaseWaitBox* Get() const { return m_box; }
        // Completes the bar and closes the box now.
        void Close();

    private:
        CAppletFiles& m_generator;
        CPleaseWaitBox* m_box;
    };

    // The error sink: status failed with the reason (the first of a generation is kept) and one
    // system-log line per generation.
    void RecordFailure(const std::string& reason);
    void ResetStatus();
    // The generation wrote no file, for the reason given, and has not failed.
    void RecordNotWritten(const std::string& reason) { m_notWritten = reason; }
    // True (and the failure recorded) when the set's statement failed.
    bool QueryFailed(const CQSet& set, const char* what);
    bool QueryFailed(bool failed, const char* what);
    // Opens a text output, recording the failure when it cannot be created.
    bool CreateOutput(CTextOutput& out, const std::string& path);
    // Closes a text output, recording a failed write.
    bool FinishOutput(CTextOutput& out);
    // Closes a data file (its header written), recording a failed write.
    bool FinishDataFile(CAppletDataFile& file);
    // The pages of one output link to each other, so they take their places together: a page
    // closed by FinishPage waits whole beside its path, and CommitPages puts every one of them
    // in place, or, when one could not be written (or whole is false), none, the previous
    // pages staying. False when the pages did not take their places (a failure is recorded).
    bool FinishPage(CTextOutput& out);
    bool CommitPages(bool whole = true);
    // Removes the pages of previous that the last generation did not write again.
    void RemoveStalePages(const std::vector<std::string>& previous);
    // A multi-page output's top page records the side pages written with it, so that the next
    // generation or publish of the same top page, in another run too, removes those it no
    // longer writes, and never a file the record does not name. SidePageRecord is the line for
    // the top page, right after the template's head.
    static std::string SidePageRecord(const std::vector<std::string>& sidePages);
    // Which names beside topPage are its own side pages, for the record it holds (a copy of a
    // top page under another name names none of its own); null for an output without side pages.
    virtual std::function<bool(const std::string& name)> SidePageNames(const std::string& /*topPage*/) const {
        return nullptr;
    }
    // The side pages that the top page at topPage records, as paths beside it, of the names
    // SidePageNames takes; none when no top page of ours is there. Nothing found at the path is
    // followed or waited for. below: as for RemoveFile.
    std::vector<std::string> RecordedSidePages(const std::string& topPage, const CFolderHandle* below) const;
    // Removes each of recorded that written does not hold; under a commit hold, once the hold
    // has put the new pages in place (RemoveFileAfterCommit).
    void RemoveUnwrittenSidePages(const std::vector<std::string>& recorded,
                                  const std::vector<std::string>& written);
    // The script form of a data file beside it (the file name + ".js"): a page opened from disk
    // may not read its data file but may load a script, which hands the viewer the same bytes.
    static std::string ScriptFormOf(const std::string& dataFile) { return dataFile + ".js"; }
    // Writes the script form of a data file written whole beside its path, not yet in place
    // (also of a copy published under another name, which the script names), and puts both in
    // place together; false (the failure recorded, both previous forms kept) when the file
    // cannot be read or the script written or either put in place.
    bool CommitWithScriptForm(CSafeFile& data, const std::string& dataFile);
    // Stages a copy of the data file existing under name, with its script form beside it, for
    // a local publish, and adds both to files; false with the failure recorded.
    bool StageDataFile(const std::string& existing, const std::string& name,
                       std::vector<CPublishedFile>& files);
    // Records a data file that could not be created.
    void DataFileNotCreated(const std::string& path, const CFileException& error);
    void AddGeneratedFile(const std::string& path) { m_generatedFiles.push_back(path); }

    // The generation of a Java applet page (the keyword index, the tree): the page (result, also
    // when it cannot be written), its data file, written only when interactive (else the default
    // page's is named), and the page made of the template around the applet block. A support
    // file that could not be staged fails the generation; the page is still written.
    struct AppletPage {
        const char* templateName;
        std::string (*dataFileOf)(const std::string& page);
        std::function<void(const std::string& dataFile)> writeDataFile;
        std::function<void(CTextOutput& out, const std::string& baseName)> writeAppletBlock;
    };
    void GenerateAppletPage(std::string& result, const std::string& outputPath, bool interactive,
                            const AppletPage& applet);
    // The end of an applet block: the note for browsers without Java and the closing tag.
    static void WriteAppletEnd(CTextOutput& out);
    // 1 when read, 0 when the file does not exist (the lines are then empty). A trailing CR is
    // stripped from every line; a line of any length is kept whole.
    int ReadTemplate(const std::string& path);
    void OutputTemplateHead(CTextOutput& out);
    void OutputTemplateRest(CTextOutput& out);
    // Copies each support file missing from the Data folder out of the Helpers folder; false
    // when one could not be copied (shown as string 183 or 182).
    bool StageHelperFiles();
    void DeleteGeneratedFiles();
    // The site's folder handle for writing the file at path: a folder that SetSiteName found
    // missing is made now, once a file below it is written.
    const CFolderHandle* FolderForWriting(const std::string& path);

    CQDB* m_pDB;
    std::string m_startUrl;
    std::string m_baseUrl;
    int32_t m_baseUrlLength = 0;
    std::string m_siteName;
    CPleaseWaitBox* m_pProgress = nullptr;
    CStagingFolder m_staging;
    std::vector<std::string> m_templateLines;
    std::string m_dataFolder;
    // Mutable: a folder that was missing is taken once it is there, by a read too.
    mutable std::shared_ptr<const CFolderHandle> m_outputFolder;
    // The Data folder of a site's folder that is to be made at the first write; empty when
    // there is none to make.
    mutable std::string m_folderToMake;
    std::string m_helpersFolder;
    std::vector<std::string> m_supportFiles;
    std::vector<std::string> m_generatedFiles;
    std::vector<CSafeFile> m_heldPages;  // FinishPage's pages, not yet in place
    bool m_pagesFailed = false;
    size_t m_templateCursor = kNoCursor;

    static constexpr size_t kNoCursor = static_cast<size_t>(-1);

private:
    // Judges every file of a publish, then copies them through the place's folder and puts all of
    // them in place, or none; false with the failure (or the refusal) recorded.
    bool PlacePublished(const std::vector<CPublishedFile>& files, const CPublishPlace& place);
    // The names of the side pages that the top page at place records, read through its folder.
    std::vector<std::string> RecordedSidePages(const CPublishPlace& place) const;
    // Once a publish's files are in place: removes, through the place's folder, each of
    // recorded it did not write that is a regular file the place's refusal lets it write over
    // and not the top page of another output, which took the name since.
    static void RemoveUnpublishedSidePages(const std::vector<std::string>& recorded,
                                           const std::vector<CPublishedFile>& files,
                                           const CPublishPlace& place);

    bool m_publishing = false;
    EGenerateStatus m_status = EGenerateStatus::ok;
    std::string m_reason;
    std::string m_notWritten;
};

}  // namespace pernoly
