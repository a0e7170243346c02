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
    // the folder is opened as OpenOutputFolder opens it (made when missing), a file is created
    // in it and removed, and a folder made only for the check is removed again. Empty, or the
    // folder and why it cannot be written, as OutputFolderFailure says it.
    static std::string CheckOutputFolder(const std::string& dataFolder, const std::string& name);
    const CFolderHandle* GetOutputFolder() const;
    void SetBaseUrl(const std::string& url);
    void SetStartUrl(const std::string& url);

    // Copies one output to a local publish target; false when the copy failed, with the reason
    // (GetLastReason). GetPublishedCount tells how many files it put in place.
    virtual bool Publish(const std::string& source, const std::string& destination);
    int GetPublishedCount() const { return m_publishedCount; }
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
    // One copy of a local publish: counted when made; a failure becomes the publish's reason,
    // with the system's text (naming the file shownAs when one is given).
    bool CopyPublished(const std::string& existing, const std::string& newPath,
                       const std::string& shownAs = {});
    // The same for a file staged for this publish: a failure names the file by its name and its
    // target, never by the staging folder, which is gone when the user reads it.
    bool CopyStaged(const std::string& staged, const std::string& newPath);
    int m_publishedCount = 0;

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
    // The side pages that the top page at topPage records, as paths beside it, of the names
    // ownName takes for its own side pages (a copy of a top page under another name names none
    // of its own); none when no top page of ours is there. Nothing found at the path is
    // followed or waited for. below: as for RemoveFile.
    static std::vector<std::string> RecordedSidePages(const std::string& topPage, const CFolderHandle* below,
                                                      const std::function<bool(const std::string&)>& ownName);
    // Removes each of recorded that written does not hold.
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
    // A local publish of a data file with its script form beside it: both or neither.
    bool PublishDataFile(const std::string& existing, const std::string& newPath);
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
    bool m_publishing = false;
    EGenerateStatus m_status = EGenerateStatus::ok;
    std::string m_reason;
    std::string m_notWritten;
};

}  // namespace pernoly
