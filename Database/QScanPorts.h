// What the scan controller needs of its neighbours, as small interfaces: the crawl driver,
// the site database with its two server threads, the URL parser and the checked page. The
// real implementations join CTaskManager, CQDB and CUrlInfo; tests use fakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Database/QDBPageRecord.h"
#include "backend/UrlString.h"

namespace pernoly {

class CQDBConnectoid;


// One link of a page as the scan controller walks them.
struct ScanLink {
    std::string& url;  // the text; the scan replaces it with the canonical form
    int kind = 0;
    // The link as the page parsed it against its base (with fragment, maybe with a user part);
    // null when the page keeps none and the text must be parsed.
    const CUrlString* parsed = nullptr;
    int32_t id = 0;  // the URL id the scan found for it; 0 when it looked none up
};

// A checked page as the scan controller reads it.
class IScanPage {
public:
    virtual ~IScanPage() = default;
    virtual std::string Url() const = 0;
    // The base against which the page's links resolve (the page's own URL unless it set one).
    virtual std::string BaseUrl() const = 0;
    virtual std::string Title() const = 0;
    // The content type the page answered with; empty when it gave none.
    virtual std::string ContentType() const { return std::string(); }
    virtual uint32_t Severity() const = 0;
    virtual bool IsRetryPending() const = 0;
    // The stop cut the check short: nothing is known of the URL.
    virtual bool WasCancelled() const { return false; }
    // Visits the links in page order; the visitor may replace the link's URL text and sets the
    // id of each link it looked up.
    virtual void ForEachLink(const std::function<void(ScanLink& link)>& visit) = 0;
    // A redirect's target (its one kind-8 link), empty for any other answer.
    virtual std::string RedirectTarget() const { return std::string(); }
    // The redirects the frontier had followed to reach this URL.
    virtual int RedirectCount() const { return 0; }
    // The check read the URL for its links; false when it only asked whether the URL exists.
    virtual bool IsRead() const { return true; }
    // Moves out what the site database stores of the page, with the links as the visits left
    // them; false when the page has no such record.
    virtual bool TakeRecord(CQDBPageRecord&) { return false; }
};

// A URL as parsed for the scan: the canonical text and the parts the filters read.
struct ScanUrl {
    bool ok = false;
    std::string errorText;
    std::string canonical;  // full text with fragment, without user part
    std::string scheme;
    int32_t schemeCode = -1;
    std::string path;
    // What canonical was composed from, when the parser keeps it (in error otherwise).
    CUrlString parsed;
};

class IScanUrls {
public:
    virtual ~IScanUrls() = default;
    // Parses text (resolved against base when base is not empty).
    virtual ScanUrl Parse(const std::string& text, const std::string& base) const = 0;
    // The same for a link the page has parsed already: fills out as Parse would from the link's
    // text without its fragment and user part, without parsing again. False when this parser
    // cannot take a parsed form; the caller then parses the text.
    virtual bool FromParsed(const CUrlString& /*parsed*/, ScanUrl& /*out*/) const { return false; }
    virtual void MakePathLower(ScanUrl& url) const = 0;
    // Removes a last segment of this name (the folder stands for its index file).
    virtual bool RemoveLastSegment(ScanUrl& url, const std::string& name) const = 0;
};

// The crawl driver of one scan.
class IScanCrawl {
public:
    virtual ~IScanCrawl() = default;
    virtual bool OpenSession() = 0;
    virtual void CloseSession() = 0;
    // False when the URL does not parse; it is then not queued. A URL not `read` is checked for
    // existence only, whatever its kind. A redirect target carries the redirect count of its
    // chain, so that the checker can end a chain that never ends.
    virtual bool QueueUrl(const std::string& url, int linkKind, bool read, int redirectCount) = 0;
    // The same for a URL the scan has parsed: the frontier takes its parts as they are.
    virtual bool QueueParsedUrl(const ScanUrl& url, int linkKind, bool read, int redirectCount) {
        return QueueUrl(url.canonical, linkKind, read, redirectCount);
    }
    // Whether the URL can be reached; errorText says why not.
    virtual bool GetUrlContent(const std::string& url, std::string& errorText) = 0;
    // A GET of an http or https URL with its body read up to maxBytes: true for a status 200
    // to 204; status is the last answer's, 0 when none came.
    virtual bool FetchLimited(const std::string& url, size_t maxBytes, std::string& content, uint32_t& status,
                              std::string& errorText) {
        (void)url, (void)maxBytes, (void)content;
        status = 0;
        errorText = "no connection";
        return false;
    }
    virtual void StartThreads() = 0;
    // Sets the stop event; returns at once.
    virtual void Stop() = 0;
    // Returns when every worker has finished its page and ended.
    virtual void WaitForThreads() = 0;
    virtual int32_t MaxSubDirDepth() const = 0;
};

using ScanAbortRoutine = void (*)(void* context);

// The site database as one scan uses it.
class IScanDatabase {
public:
    virtual ~IScanDatabase() = default;
    // The longest text (bytes) a column holds.
    virtual int32_t MaxText() const = 0;
    // The URL's id from the caches or the id server; 0 when the lookup failed. Any thread.
    virtual int32_t GetUrlId(const std::string& canonical) = 0;
    // From now until the servers stop, ids come from the id server's maps of the document's
    // URLs and phrases (the scan's start); nothing when they cannot be loaded.
    virtual void UseIdMaps() {}
    // Hands the page to the info updater, which writes it in its next group.
    virtual bool Submit(int32_t pageId, IScanPage& page) = 0;
    // Records a URL the crawl driver refused as a bad row.
    virtual void AddRefusedUrl(int32_t urlId) = 0;

    virtual std::vector<std::string> GetStartUrls() = 0;
    virtual std::vector<std::string> GetIncludePrefixes() = 0;
    virtual std::vector<std::string> GetExcludePrefixes() = 0;
    virtual std::vector<std::string> GetLowercasePrefixes() = 0;
    // (URL prefix, index file name) rows.
    virtual std::vector<std::pair<std::string, std::string>> GetIndexFileNames() = 0;

    // Stores the crawl's scan settings, then its connection settings, and gives the info
    // updater its copy of the scan settings. False when a write failed.
    virtual bool StoreCrawlSettings() = 0;
    virtual int32_t GetMaxKeyPhraseId() = 0;

    // The abort routine: called on the thread that hits a cancelled SQL failure. A null
    // routine removes it. ClearAbort lets a new scan report failures again.
    virtual void SetAbortCallback(ScanAbortRoutine routine, void* context) = 0;
    virtual void ClearAbort() = 0;

    // Stops the info updater, then the id server, each waiting for its thread.
    virtual void StopServers() = 0;
    // Any thread, while a stop someone asked for waits: a database server that has left a call
    // unanswered for `grace` has its connections cut, so that every call waiting on it returns
    // as on a lost connection; true when it did.
    virtual bool CutUnansweredServer(std::chrono::milliseconds grace) {
        (void)grace;
        return false;
    }
    // Makes the indexes the scan wrote without, once the servers have stopped, on the given
    // connection of the calling thread (connected on the thread that owns the database, as the
    // drivers' connects are not safe side by side); nothing when none was left out or they are
    // made already. The owner calls it beside the work after the crawl that does not read by
    // them.
    virtual void MakeDeferredIndexes(CQDBConnectoid& connection) { (void)connection; }
    // Writes (key, value) rows of the section "Statistics" in order, on a connection of the
    // calling thread's own.
    virtual void SaveStatistics(const std::vector<std::pair<std::string, std::string>>& values) = 0;
    virtual void SaveHighWaterMarks() = 0;
    // Empties the previous scan's tables and restarts both server threads.
    virtual void ClearPreviousScan() = 0;
};

}  // namespace pernoly
