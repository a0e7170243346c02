// The site database as the document holds it: the GUI thread's connection, owner of the
// shared services. CQDB is the document file (an SQLite file through the SQLite ODBC driver);
// CQODBC a site database in any ODBC data source, guarded by a busy flag.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Database/QDBConnectoid.h"

namespace pernoly {

class CPleaseWaitBox;

// The library path of the SQLite ODBC driver; empty when it is not installed.
std::string SqliteDriverPath();
// The connect string of a document file.
std::string DocumentConnectString(const std::string& path, bool create);
// The value of a connect string's attribute (its name in lower case); empty when it has none.
std::string ConnectAttribute(const std::string& connect, const char* name);
// The SQLite file a connect string opens through the SQLite driver; empty for any other source.
std::string DocumentFileOfConnectString(const std::string& connect);
// How long a connection of a connect string waits for another's lock, in milliseconds: its
// Timeout, or the 30 s a document's connect string names.
int ConnectBusyMilliseconds(const std::string& connect);
// Reads an existing SQLite file read-only before a driver connects to it, waiting up to waitMs
// for another program's lock: the message that refuses the file while another program holds
// it, empty when it can be read. holdsVersionTable: the read found a site database's version
// table, which the driver's table list then must show.
std::string DocumentLockRefusal(const std::string& path, int waitMs, bool& holdsVersionTable);
// Whether the file at path (its links followed) is an SQLite file that holds a site database's
// tables or whose tables could not be read; it is read without a byte of it or beside it
// changed.
bool MayBeSiteDocument(const std::string& path);
// The private name a new document file is made under, hidden beside the path it takes once
// whole: ".site.qdb.new-PID".
std::string PrivatePathOfNewDocument(const std::string& path);
// Removes the files a new document was being made in by a program that no longer runs (killed
// before the document was whole), with the engine's logs beside them; and those of the process
// `own` (not 0), whose run ends before its document is whole.
void RemoveStaleNewDocuments(const std::string& folder, pid_t own = 0);
// A stop that ends this process at once: what it was making of a new document in folder is
// removed and none takes its name after. The path of the new document that took its name
// already, if one did (it is whole); empty when none did.
std::string AbandonOwnNewDocuments(const std::string& folder);
// The maximum text length a driver's maximum literal length allows: 0 or above 254 gives 255.
int MaxTextFromLiteralLength(long length);

class CQDB : public CQDBConnectoid {
public:
    CQDB();
    ~CQDB() override;

    virtual bool Open(const std::string& path, bool create);
    virtual bool Compact();
    virtual bool CreateDatabase(const std::string& path);
    virtual bool GetDBInfo();
    virtual void Close();
    virtual void ClearScanTables(CPleaseWaitBox& box);
    virtual bool IsFileDatabase() const { return true; }

    // A connection of its own to this open site database, for work on another thread: it
    // shares the services and the data source, sees what has been committed, and its Close lets
    // only its own connection go. The thread that uses it calls its Init first. Null when no
    // connection could be made.
    std::unique_ptr<CQDB> OpenCompanion();

    bool IsConnected() const { return m_connected; }
    // Our own read of the file found its version table before the driver connected: the
    // driver's table list must show the tables, and a failed read of the version is a failure.
    bool HoldsSiteTables() const { return m_holdsSiteTables; }
    const std::string& Path() const { return m_path; }
    void ClearPreviousScan();
    // A rescan of a document file works on the document itself and keeps a copy of it as it
    // was: a rescan that fails puts the copy back, one that ends (a user's Stop included) drops
    // it, and one that never ended (killed) is undone by the next opening. Data sources and a
    // closed database have no copy (true, nothing done).
    virtual bool KeepCopyForRescan();
    virtual void DropRescanCopy();
    // Closes the database, makes the copy the document again and reopens it; false when it
    // could not be reopened.
    virtual bool PutBackRescanCopy();
    // A new document made under its private name takes the path once its tables, version row
    // and start URLs are in: closed, given the path (never over a file that has it meanwhile)
    // and opened there. False, with the reason said, when it could not.
    bool PublishNewDocument(const std::string& path);
    bool SeedRepository();
    bool SeedTables();
    bool ResetHighWaterMarks();
    bool LoadHighWaterMarks();
    bool SaveHighWaterMarks();
    int GetMaxId(const char* table, const char* column);
    bool SeedSchemes();
    bool SeedMimeTypes();
    int GetMaxUrlId() const { return GetBaseServices()->Mark(kMarkUrl); }
    int GetMaxKeyPhraseId() const { return GetBaseServices()->Mark(kMarkKeyPhrase); }
    bool BeginTrans();
    bool CommitTrans();
    bool Rollback();
    void DumpStatistics(std::ostream* out);
    std::string GetVersionString() const;

    // Option parameters.
    std::string GetParameter(const std::string& section, const std::string& key, const std::string& def);
    int GetParameterInt(const std::string& section, const std::string& key, int def);

    // Scope lists.
    std::unique_ptr<CQSet> GetStartUrls(bool ordered = false);
    bool AddStartUrl(const std::string& url);
    bool DeleteStartUrl(const std::string& url);
    bool ClearStartUrls();
    std::unique_ptr<CQSet> GetIndexFileNames(bool ordered = false);
    bool AddIndexFileName(const std::string& prefix, const std::string& name);
    bool DeleteIndexFileName(const std::string& prefix, const std::string& name);
    bool ClearIndexFileNames();
    std::unique_ptr<CQSet> GetExcludePrefixes(bool ordered = false);
    bool AddExcludePrefix(const std::string& prefix);
    bool DeleteExcludePrefix(const std::string& prefix);
    bool ClearExcludePrefixes();
    std::unique_ptr<CQSet> GetIncludePrefixes(bool ordered = false);
    bool AddIncludePrefix(const std::string& prefix);
    bool DeleteIncludePrefix(const std::string& prefix);
    bool ClearIncludePrefixes();
    std::unique_ptr<CQSet> GetLowercasePrefixes(bool ordered = false);
    bool AddLowercasePrefix(const std::string& prefix);
    bool DeleteLowercasePrefix(const std::string& prefix);
    bool ClearLowercasePrefixes();
    std::unique_ptr<CQSet> GetStopKeyPhrases(bool ordered, int language);
    bool AddStopKeyPhrase(const std::string& phrase, int language);
    bool DeleteStopKeyPhrase(const std::string& phrase, int language);
    bool ClearStopKeyPhrases();
    std::unique_ptr<CQSet> GetStopWords(bool ordered, int language);
    bool AddStopWord(const std::string& word, int language);
    bool DeleteStopWord(const std::string& word, int language);
    bool ClearStopWords();
    // The FTP and file enumeration lists: this schema has no tables for them, so each call is
    // logged and answers an empty set or false.
    std::unique_ptr<CQSet> GetEnumerateFtp(bool ordered = false);
    bool AddEnumerateFtp(const std::string& server, const std::string& directory,
                         const std::string& urlPrefix, const std::string& userName,
                         const std::string& password);
    bool DeleteEnumerateFtp(const std::string& server, const std::string& directory);
    bool ClearEnumerateFtp();
    std::unique_ptr<CQSet> GetEnumerateFiles(bool ordered = false);
    bool AddEnumerateFile(const std::string& directory, const std::string& urlPrefix);
    bool DeleteEnumerateFile(const std::string& directory);
    bool ClearEnumerateFiles();

    // User-edit tables.
    std::unique_ptr<CQSet> GetKeyPhraseAdditions(bool ordered = false);
    bool AddKeyPhraseAddition(const std::string& url, const std::string& phrase);
    bool DeleteKeyPhraseAddition(const std::string& url, const std::string& phrase);
    bool ClearKeyPhraseAdditions();
    std::unique_ptr<CQSet> GetHiddenKeyPhrases(bool ordered = false);
    // A null or empty URL hides the phrase on every page.
    bool AddHiddenKeyPhrase(const std::string* url, const std::string& phrase);
    bool DeleteHiddenKeyPhrase(const std::string* url, const std::string& phrase);
    bool ClearHiddenKeyPhrases();
    std::unique_ptr<CQSet> GetKeyPhraseReplacements(bool ordered = false);
    bool AddKeyPhraseReplacement(const std::string& oldPhrase, const std::string& newPhrase);
    bool DeleteKeyPhraseReplacement(const std::string& oldPhrase);
    bool ClearKeyPhraseReplacements();
    std::unique_ptr<CQSet> GetUserTitles(bool ordered = false);
    bool AddUserTitle(const std::string& url, const std::string& title);
    bool DeleteUserTitle(const std::string& url);
    bool ClearUserTitles();
    std::unique_ptr<CQSet> GetTitleReplacements(bool ordered = false);
    bool AddTitleReplacement(const std::string& oldTitle, const std::string* newTitle);
    bool DeleteTitleReplacement(const std::string& oldTitle);
    bool ClearTitleReplacements();
    std::unique_ptr<CQSet> GetHiddenTitles(bool ordered = false);
    bool AddHiddenTitle(const std::string& title);
    bool DeleteHiddenTitle(const std::string& title);
    bool ClearHiddenTitles();
    std::unique_ptr<CQSet> GetHiddenUrls(bool ordered = false);
    bool AddHiddenUrl(const std::string& url);
    bool DeleteHiddenUrl(const std::string& url);
    bool ClearHiddenUrls();

    // Key phrases (the index editor).
    int32_t FindKeyPhrase(const std::string& phrase);
    int32_t FindOrAddKeyPhrase(const std::string& phrase, int& created);
    bool AddKeyPhraseToUrls(const int32_t* urlIds, int count, int32_t keyId);
    bool MoveKeyPhraseUrls(int32_t fromId, int32_t toId);
    bool RenameKeyPhrase(int32_t id, const std::string& phrase);
    bool DeleteKeyPhrase(const std::string& phrase);

    // Reports and counts; the table and condition are the program's own constants.
    int CountRows(const char* table, const char* condition = nullptr);
    // The same count; failed tells a count that could not be made from a table with no rows.
    int CountRows(const char* table, const char* condition, bool& failed);
    int CountUrls() { return CountRows("ZOL_URL_INFO"); }
    int CountBadUrls() { return CountRows("ZOL_URL_INFO", "BAD <> 0"); }
    // The pages the outputs list (text pages, the site maps' rule) and those of them without a
    // title: NULL or empty, the one rule of the scan's figure, the maps' "(Untitled)" and the
    // statistics page.
    static constexpr const char* kTextPageCondition =
        "MimeId IN (SELECT Id FROM ZOL_MIME WHERE " PERNOLY_TEXT_PAGE_MIME ")";
    static constexpr const char* kUntitledPageCondition =
        "MimeId IN (SELECT Id FROM ZOL_MIME WHERE " PERNOLY_TEXT_PAGE_MIME
        ") AND (Title IS NULL OR Title = '')";
    int CountPages() { return CountRows("ZOL_URL_INFO", kTextPageCondition); }
    int CountUntitledUrls() { return CountRows("ZOL_URL_INFO", kUntitledPageCondition); }
    int CountWarningUrls() { return CountRows("ZOL_URL_INFO", "WARNING <> 0"); }
    std::unique_ptr<CQSet> GetStartUrlTitles();
    // The pages with an error: (URL, status message, one page that links to it or NULL), by URL.
    std::unique_ptr<CQSet> GetBadUrls();
    std::unique_ptr<CQSet> GetNewPages();
    std::unique_ptr<CQSet> GetPageTitle(int32_t urlId);
    std::unique_ptr<CQSet> GetFirstUrl();
    std::string GetLastScanDuration();
    std::unique_ptr<CQSet> GetKeyPhrases(bool ordered = false);
    std::unique_ptr<CQSet> GetKeyPhrasePages(int32_t keyId);
    std::unique_ptr<CQSet> GetHiddenKeyPhraseIds();
    std::unique_ptr<CQSet> GetChildPages(int32_t urlId);
    std::unique_ptr<CQSet> GetStartUrlIds();
    int CountUnvisitedUrls();
    std::unique_ptr<CQSet> GetUnvisitedUrls();
    std::unique_ptr<CQSet> GetTitleReplacementPairs();
    // The DSN of the connect string (the whole string when it names none), up to its first ';'.
    std::string GetDataSourceName() const;

    // Time-based reports; the end time of the last scan is read once and kept.
    PlatformTime GetLastScanEndTime();
    // Pages last modified longer ago than the "Old File" threshold before the last scan's end,
    // with their author: (author, URL, title, last modified), and their number per author.
    std::unique_ptr<CQSet> GetOldPagesByAuthor();
    std::unique_ptr<CQSet> CountOldPagesByAuthor();

    // Removes one page's rows in one transaction on a connection of the calling thread.
    bool DeleteUrlData(int32_t urlId);
    bool PurgeUnusedMessages() { return true; }
    bool PurgeUnreferencedUrls() { return true; }
    bool PurgeOrphans() { return true; }

    // A URL the crawl refused to queue: a bad page row, written on the info updater's thread.
    bool AddRefusedUrl(int32_t urlId);

    // The site-map table.
    bool ClearAppletTree();
    bool AddAppletTreeNode(int rank, int depth, const std::string& title, const std::string* url,
                           const std::string* normalImage, const std::string* openImage);
    std::unique_ptr<CQSet> GetAppletTree();

protected:
    // A companion of an open site database (OpenCompanion).
    explicit CQDB(const CQDB& document);
    // Starts both server threads; false (logged) when either cannot run.
    bool StartServers();
    void StopServers();
    void DeleteServers();
    // Texts typed by the user longer than a column are refused before any SQL, the same on
    // every engine.
    bool FitsColumn(const std::string& text);
    void SetConnected(bool connected) { m_connected = connected; }
    // The exclusive lock that keeps a second program off a document file while this one has
    // it; false (and 3902 shown) when another holds it. A file that does not exist takes none.
    bool LockDocumentFile(const std::string& path);
    void ReleaseFileLock();
    // False (and the reason shown) while another program's lock keeps an existing document
    // file from being read for waitMs; sets HoldsSiteTables.
    bool ReadableByThisProgram(const std::string& path, int waitMs);
    // The close both kinds of database share: caches flushed, high-water marks saved while the
    // connection is open, servers stopped, then `whileOpen` (when the connection is still open)
    // and the connection let go. False when no connection was attached.
    bool CloseConnection(const std::function<void()>& whileOpen);
    void NoEnumerationTable(const char* table, const char* method) const;
    // Runs an old-page report with its cut-off time: the last scan's end less the "Old File" days.
    std::unique_ptr<CQSet> SelectOldPages(const char* sql);

private:
    PlatformTime m_lastScanEnd = 0;
    bool m_connected = false;
    bool m_companion = false;
    std::string m_path;
    std::string m_connect;
    int m_lockFd = -1;

protected:
    bool m_holdsSiteTables = false;
};

class CQODBC : public CQDB {
public:
    CQODBC() = default;
    ~CQODBC() override;

    bool OpenDSN(const std::string& connect, bool prepareScan);
    bool GetDBInfo() override;
    void Close() override;
    bool IsFileDatabase() const override { return false; }
    int GetBusyFlag();
    bool SetBusyFlag();
    void ClearBusyFlag();
    int GetScanTableCount() const { return 11; }
    const std::string& DbmsName() const { return m_dbmsName; }
    // On PostgreSQL the copy is a schema beside the site's, with a copy of each table, made and
    // put back each in one transaction; other data sources keep none.
    bool KeepCopyForRescan() override;
    void DropRescanCopy() override;
    bool PutBackRescanCopy() override;

private:
    // The quoted name of the copy's schema; empty where this source keeps no copy.
    std::string RescanCopySchema();
    bool HasRescanCopy();
    bool RestoreRescanCopy();
    // True when the stored busy flag belongs to no running program.
    bool BusyFlagIsStale(const std::string& value);
    // True when the flag's holder is a program that runs on this machine now.
    bool BusyFlagIsLive(const std::string& value);
    // True when some page of the source is counted by the marks its last scan saved at its end.
    bool HoldsAnEndedScan();
    // On PostgreSQL: the server end of this connection, which a stop cuts when the server no
    // longer answers (CQDBBaseServices::CutUnansweredServer).
    void LearnServerPeer();

    std::string m_dbmsName;
};

}  // namespace pernoly
