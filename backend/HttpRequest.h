// The HTTP request layer under the HTTP checker, the crawl driver and publishing: the status
// table, the protocol version texts, the session settings of the crawl's connection options,
// sending a request with the configured credentials, and the one-shot fetch of a URL.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "backend/TranslatingFile.h"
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

// Security flags that accept a certificate the user chose to ignore errors of.
inline constexpr uint32_t kHttpLenientSecurityFlags = 0x3380u;

// The response body as a file for the page readers.
class CHttpBodyFile : public CFile {
public:
    explicit CHttpBodyFile(CHttpFile& request) : m_request(request) {}
    size_t Read(void* buffer, size_t count) override { return m_request.Read(buffer, count); }

private:
    CHttpFile& m_request;
};

// A body read ahead, up to a limit, as soon as it is opened, so that the connection can serve
// another request while the page is read. A read failure inside the limit is kept and thrown
// once the bytes before it are read, as the source would have; past the limit the source is
// read as asked, and it must stay open until then.
// Frees the body buffers kept for the next pages, when no more pages come; returns how many.
size_t ReleaseKeptBodyBuffers();

class CBufferedBodyFile : public CFile {
public:
    // expected (the body's announced length, 0 when unknown) sizes the buffer at once: grown by
    // doubling, a large page would be copied on the way and hold up to twice its size.
    CBufferedBodyFile(CFile& source, size_t limit, size_t expected = 0);
    ~CBufferedBodyFile() override;
    // The whole body (or its failure) is in the buffer: the source is not read again.
    bool IsWhole() const { return m_whole; }
    bool Failed() const { return m_failure != nullptr; }
    size_t Read(void* buffer, size_t count) override;

private:
    CFile& m_source;
    std::string m_bytes;
    size_t m_pos = 0;
    bool m_whole = false;
    std::exception_ptr m_failure;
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
// A GET whose body is read up to maxBytes (the rest is left unread): as HttpGet, with the last
// answer's status in status, 0 when no answer came (no connection, a time-out).
bool HttpGetLimited(CInternetSession& session, const CConnectOptions& options, const std::string& url,
                    size_t maxBytes, std::string& content, uint32_t& status, std::string& errorText);
bool HttpPost(CInternetSession& session, const CConnectOptions& options, const std::string& url,
              const std::string& postData, std::string* content, std::string& errorText);

}  // namespace pernoly
