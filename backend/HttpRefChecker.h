// CHttpRefChecker: http and https URLs. One connection serves the URLs of a group run; each
// URL gets one request (HEAD for links whose content is not wanted while the server accepts
// HEAD, POST with post data, else GET). Challenges are answered once per run with the
// configured credentials, statuses are classified through the status table, redirects are
// reported (their target becomes a link) and never followed, transient network failures are
// re-queued, and HTML, script and plain-text responses are read by the page readers.
// HttpFetch is the one-shot fetch of a start URL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backend/RefChecker.h"
#include "platform/InternetHttp.h"

namespace pernoly {

class CConnectOptions;

struct HttpStatusRow {
    uint32_t status;
    uint32_t category;  // 0 content, 1 error, 2 unauthorized, 3 proxy auth, 4 redirect, 5 continue,
                        // 6 use proxy, 7 no content
    uint32_t stringId;
    uint32_t resultCode;
};

const HttpStatusRow* FindHttpStatus(uint32_t status);
void GetHttpStatusCategory(uint32_t status, uint32_t& category, std::string& text);
// The result code, and the text only when the code is the plain "%1" status kStatusHttpStatusText.
void GetHttpStatusResult(uint32_t status, uint32_t& resultCode, std::string& text);
std::string GetHttpStatusText(uint32_t status);
const char* Http11VersionString();
const char* Http10VersionString();
// 1 unreadable or below 1.0, 2 HTTP/1.0, 3 HTTP/1.1 or later.
int GetResponseHttpVersion(const CHttpFile& request);
// Reads and drops the rest of a response; a failure ends it silently.
void DrainResponse(CHttpFile& request);

// The session settings of the crawl's connection options (caFile and crlFile stay empty).
InternetSessionSettings InternetSessionSettingsOf(CConnectOptions& options);

class CHttpRefChecker : public CRefChecker {
public:
    CHttpRefChecker(IRefCheckDriver& driver, ITaskManager* sink, IRefCheckGroup& group);
    ~CHttpRefChecker() override;

    bool BeginCheck(IRefCheckUrl* url) override;
    void Check() override;
    void EndCheck() override;

    bool Connect(const std::string& host, uint16_t port);
    bool Send(const std::string& object, bool contentWanted, uint32_t& status);
    using CRefChecker::ReadContent;
    void ReadContent(uint32_t status);
    void ReportHttpError(uint32_t status);
    bool ReportRedirect(uint32_t status);
    bool RetryContinue(uint32_t status);
    void ReportHeaders();
    std::string GetRequestUrl() const;
    void CloseRequest();
    void CloseConnection();

    bool GetContentLength(uint32_t& length) const;
    bool GetContentType(std::string& type) const;
    bool GetLastModified(PlatformTime& time) const;
    bool GetLocation(std::string& location) const;
    bool GetCustomHeader(const std::string& name, std::string& value) const;
    bool GetBaseHeader(std::string& value) const;
    // "Basic realm=..." of a header's values.
    bool GetBasicRealm(const std::string& header, std::string& realm) const;
    void DrainAndCloseRequest();

    // Diagnostics: they query the response headers and drop the answers.
    virtual void DumpHeaders();
    virtual void QueryHeader(const std::string& name);

    const std::string& GetRequestPath() const { return m_requestPath; }
    bool IsContentWanted() const { return m_contentWanted; }

private:
    std::unique_ptr<CHttpConnection> m_connection;
    bool m_connected = false;
    std::unique_ptr<CHttpFile> m_request;
    std::string m_requestPath;
    bool m_contentWanted = false;
    bool m_pathRepaired = false;
    int m_continueCount = 0;
    int m_redirectCount = 0;
    bool m_credentialsSent = false;
    bool m_proxyCredentialsSent = false;
    std::string m_statusText;
};

// Sends the request; a 401 is answered once with the user and password (when either is set),
// a 407 once with the configured proxy log-in. The final status.
uint32_t SendWithCredentials(CHttpConnection& connection, CHttpFile& request, const std::string& body,
                             const std::string& user, const std::string& password, const CConnectOptions& options);

// The one-shot fetch: true for a status 200 to 204, with the body (UTF-8) in content when one
// is given; else false with errorText. Up to 5 redirects are followed; the configured
// credentials go only to the URL's own scheme, host and port. Never throws.
bool HttpFetch(bool get, CInternetSession& session, const CConnectOptions& options, const std::string& url,
               const std::string* postData, std::string* content, std::string& errorText);
bool HttpGet(CInternetSession& session, const CConnectOptions& options, const std::string& url,
             std::string* content, std::string& errorText);
bool HttpPost(CInternetSession& session, const CConnectOptions& options, const std::string& url,
              const std::string& postData, std::string* content, std::string& errorText);

}  // namespace pernoly
