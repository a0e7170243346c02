// CHttpRefChecker: http and https URLs. One connection serves the URLs of a group run; each
// URL gets one request (HEAD for links whose content is not wanted while the server accepts
// HEAD, POST with post data, else GET). Challenges are answered once per run with the
// configured credentials, statuses are classified through the status table, redirects are
// reported (their target becomes a link) and never followed, transient network failures are
// re-queued, and HTML, script and plain-text responses are read by the page readers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backend/HttpRequest.h"
#include "backend/RefChecker.h"
#include "platform/InternetHttp.h"

namespace pernoly {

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
    // Done with the server for this URL: the connection goes back to the driver.
    void ReleaseConnection();
    // Reads the page that the check left in memory for another worker.
    void FinishRead() override;
    bool IsReadPending() const override { return m_readPending; }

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
    // The page being read: its body (read ahead) and how to read it.
    void ReadBody();
    // The page's bytes go, and with them what the driver reserved for a large one.
    void DropBody();
    std::unique_ptr<CFile> m_source;
    std::unique_ptr<CBufferedBodyFile> m_body;
    size_t m_reservedBody = 0;
    uint32_t m_readStatus = 0;
    std::string m_readCharset;
    ContentKind m_readKind = ContentKind::kHtml;
    bool m_readPending = false;
    std::string m_requestPath;
    bool m_contentWanted = false;
    bool m_pathRepaired = false;
    int m_continueCount = 0;
    int m_redirectCount = 0;
    std::string m_statusText;
};

}  // namespace pernoly
