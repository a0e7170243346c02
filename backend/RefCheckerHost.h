// What a link checker needs of the crawl around it: the URL in hand and its frontier group
// (host, port, scheme and credentials), the crawl driver's settings, session and stop state,
// the key-phrase document of a page and the readers of HTML and script content. The frontier
// and the crawl driver implement these; tests give small fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "backend/PageStream.h"

namespace pernoly {

class CConnectOptions;
class CHttpConnection;
class CScanOptions;
class CInternetSession;
class CUrlInfo;
class Matcher;

// The URL taken from the frontier.
class IRefCheckUrl {
public:
    virtual ~IRefCheckUrl() = default;
    virtual uint32_t GetUrlId() const = 0;
    // The whole URL without user part.
    virtual std::string GetUrl() const = 0;
    virtual std::string GetPath() const = 0;
    virtual std::string GetParams() const = 0;
    virtual std::string GetQuery() const = 0;
    virtual std::string GetFragment() const = 0;
    virtual int GetLinkKind() const = 0;
    virtual int GetRedirectCount() const = 0;
    virtual bool WantsContent() const = 0;
    virtual bool HasPostData() const = 0;
    virtual std::string GetPostData() const = 0;
    virtual int GetAttemptCount() const = 0;
    // Queues a copy at the end of the group for a later attempt and marks this one retried.
    virtual void Requeue() = 0;
    virtual void MarkRetried() = 0;
    virtual bool IsRetried() const = 0;
};

// The frontier group of the URLs a checker run takes, with what is learned about its host and
// server.
class IRefCheckGroup {
public:
    virtual ~IRefCheckGroup() = default;
    virtual int GetSchemeCode() const = 0;
    virtual std::string GetHostName() const = 0;
    virtual uint16_t GetPort() const = 0;
    virtual std::string GetUser() const = 0;
    virtual std::string GetPassword() const = 0;
    // "scheme://host[:port]" without user part.
    virtual std::string GetUrlPrefix() const = 0;

    virtual bool IsHostBad() const = 0;
    virtual void SetHostBad() = 0;
    virtual bool IsHostReached() const = 0;
    virtual void SetHostReached() = 0;
    virtual bool IgnoresCertificateProblems() const = 0;
    virtual void SetIgnoreCertificateProblems() = 0;

    // The server's HTTP version: 0 unknown, 1 unreadable or below 1.0, 2 HTTP/1.0, 3 HTTP/1.1.
    virtual int GetHttpVersion() const = 0;
    virtual void SetHttpVersion(int version) = 0;
    // "HTTP/1.1" or "HTTP/1.0" for requests to the server.
    virtual std::string GetHttpVersionString() const = 0;
    // True once the server refused HEAD twice and never accepted it.
    virtual bool PreferGet() const = 0;
    virtual void CountHeadAccepted() = 0;
    virtual void CountHeadRefused() = 0;
};

// The key-phrase document of one piece of content.
class IRefExtractDoc {
public:
    virtual ~IRefExtractDoc() = default;
    virtual void BeginHtml() = 0;
    virtual void AddText(const char* bytes, int count) = 0;
    virtual void Extract() = 0;
    virtual int GetPhraseCount() const = 0;
    virtual const char* GetPhrase(int i) const = 0;
};

// The crawl driver as its checkers see it.
class IRefCheckDriver {
public:
    virtual ~IRefCheckDriver() = default;
    virtual const CConnectOptions& GetConnectOptions() const = 0;
    virtual const CScanOptions& GetScanOptions() const = 0;
    virtual CInternetSession* GetSession() const = 0;
    virtual bool IsStopping() const = 0;
    // Waits seconds (plus up to 99 ms) or until the crawl stops.
    virtual void IdleWait(int seconds) = 0;
    virtual const Matcher* GetIncludeMatcher() const = 0;
    virtual const Matcher* GetExcludeMatcher() const = 0;
    // Tasks running in the whole frontier.
    virtual int GetActiveTaskCount() const = 0;
    // A new key-phrase document (none when the crawl has no extractor).
    virtual std::unique_ptr<IRefExtractDoc> NewExtractorDoc() = 0;
    // The internet error dialog for a request's error, one at a time; its answer (ERROR_CANCELLED
    // when no window can show it).
    virtual uint32_t ErrorDialog(uint32_t error, uint32_t flags) = 0;
    // The owner receives each finished result on the worker thread (nothing without owner).
    virtual void OnUrlChecked(CUrlInfo& result) = 0;

    // A check of the group is done with its server: a driver that keeps idle connections takes
    // the connection (null when the check has none) for the group's next check and ends the
    // check's host task, so that the page is read while another check uses the server. It
    // answers what the checker keeps: the connection itself when the driver keeps none.
    virtual std::unique_ptr<CHttpConnection> ReleaseConnection(IRefCheckGroup& group,
                                                               std::unique_ptr<CHttpConnection> connection);
    // An idle connection of the group that an earlier check handed back; null when none.
    virtual std::unique_ptr<CHttpConnection> TakeIdleConnection(IRefCheckGroup& group);
    // The check's page is in memory and its server is done with: a driver that reads pages on
    // other workers takes the connection for the group's next check, keeps the check's host
    // task for that check, and answers true; the checker then leaves the read pending. False:
    // the checker reads the page itself.
    virtual bool DeferRead(IRefCheckGroup& group, std::unique_ptr<CHttpConnection>& connection);
    // True when a page in memory is read after the check's connection is handed back (then
    // DeferRead, else ReleaseConnection, comes before the read); false: it is read while the
    // check keeps its connection and task.
    virtual bool ReadsAfterRelease(IRefCheckGroup& group);
    // A page larger than the usual read-ahead may be read whole, so that its connection is not
    // held while it is parsed, while the pages so read and not yet parsed leave room for it:
    // true reserves its bytes until ReleaseBody. False: it is parsed as it arrives.
    virtual bool ReserveBody(size_t bytes);
    virtual void ReleaseBody(size_t bytes);
};

}  // namespace pernoly
