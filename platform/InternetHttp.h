// HTTP and HTTPS over libcurl, in the shape the link checkers use: a connection to one host
// and port that keeps its network connection and its credentials across requests, and
// requests whose status and headers arrive before the body, which is then pulled by the
// caller (a body nobody reads is not downloaded). HTTP/1.x only; redirects are never
// followed; credentials go in as options, never into the URL. One connection and its requests
// belong to one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/InternetSession.h"
#include "platform/Time.h"

typedef void CURLM;
struct curl_slist;

namespace pernoly {

// Request flags (the ones that mean something here).
enum : uint32_t {
    INTERNET_FLAG_RELOAD = 0x80000000u,
    INTERNET_FLAG_KEEP_CONNECTION = 0x00400000u,
    INTERNET_FLAG_SECURE = 0x00800000u,
    INTERNET_FLAG_NO_COOKIES = 0x00080000u,
    INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000u,
};

// Security flags of a request: which certificate problems are ignored.
enum : uint32_t {
    SECURITY_FLAG_IGNORE_REVOCATION = 0x00000080u,
    SECURITY_FLAG_IGNORE_UNKNOWN_CA = 0x00000100u,
    SECURITY_FLAG_IGNORE_WRONG_USAGE = 0x00000200u,
    SECURITY_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000u,
    SECURITY_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000u,
};

class CHttpFile;

class CHttpConnection {
public:
    // No network work happens here; the first request connects.
    CHttpConnection(const CInternetSession& session, std::string host, uint16_t port);
    ~CHttpConnection();
    CHttpConnection(const CHttpConnection&) = delete;
    CHttpConnection& operator=(const CHttpConnection&) = delete;

    // Credentials answer a server's (or the proxy's) challenge on every later request of this
    // object, also after Disconnect. Server credentials are sent only after a 401 of the
    // request itself; cookies follow the session's setting.
    void SetCredentials(const std::string& user, const std::string& password);
    void SetProxyCredentials(const std::string& user, const std::string& password);
    bool HasCredentials() const { return m_hasCredentials; }
    bool HasProxyCredentials() const { return m_hasProxyCredentials; }

    // Drops the network connection; the next request opens a new one.
    void Disconnect() { m_fresh = true; }

    // verb "GET", "HEAD", "POST" or another, which sends its body as POST does; object is the
    // path with params and query; version "HTTP/1.1" or "HTTP/1.0"; flags as above. Only one request is open at a time.
    std::unique_ptr<CHttpFile> OpenRequest(const std::string& verb, const std::string& object,
                                           const std::string& version, uint32_t flags,
                                           const std::vector<std::string>& acceptTypes = {});

    const std::string& GetHost() const { return m_host; }
    uint16_t GetPort() const { return m_port; }
    const CInternetSession& GetSession() const { return m_session; }

private:
    friend class CHttpFile;

    // Closes the network connection kept between requests; no request is attached.
    void DropCachedConnection();

    const CInternetSession& m_session;
    std::string m_host;
    uint16_t m_port;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    bool m_fresh = false;
    bool m_hasCredentials = false, m_hasProxyCredentials = false;
    std::string m_user, m_password, m_proxyUser, m_proxyPassword;
};

class CHttpFile {
public:
    ~CHttpFile();
    CHttpFile(const CHttpFile&) = delete;
    CHttpFile& operator=(const CHttpFile&) = delete;

    void SetSecurityFlags(uint32_t flags) { m_security = flags; }
    uint32_t GetSecurityFlags() const { return m_security; }
    // True when some certificate check is switched off for this request.
    bool IsCertificateCheckRelaxed() const;
    // An extra request header "Name: value".
    void AddRequestHeader(const std::string& header) { m_extraHeaders.push_back(header); }

    // Sends the request, or sends it again (after new credentials or security flags), and
    // returns once the header block of the final response is complete. A POST sends the body
    // with no Content-Type unless one was added. Throws CInternetException.
    void SendRequest(const std::string& body = {});

    uint32_t GetStatusCode() const { return m_status; }
    std::string GetStatusLine() const { return m_statusLine; }
    // "HTTP/1.1" or "HTTP/1.0" of the response; empty when unreadable.
    std::string QueryVersion() const { return m_version; }
    // Every value of a header, in the order received (names ignore case); only the final
    // response's headers are kept.
    std::vector<std::string> HeaderValues(std::string_view name) const;
    // The first value of a header; false when absent or longer than maxBytes.
    bool QueryHeader(std::string_view name, std::string& value, size_t maxBytes = 1023) const;
    bool QueryContentLength(uint32_t& length) const;
    bool QueryContentType(std::string& type) const { return QueryHeader("Content-Type", type); }
    // The Last-Modified date (RFC 1123, RFC 850 or asctime) as UTC fields.
    bool QueryLastModified(SYSTEMTIME& time) const;
    // The raw Location value, not resolved.
    bool QueryLocation(std::string& location) const { return QueryHeader("Location", location); }
    // True when a 401 answer came before the final response of the last send.
    bool SawAuthenticationChallenge() const { return m_sawChallenge; }

    // Up to count bytes of the body; fewer only at its end, 0 once it is over. Throws
    // CInternetException (a stall longer than the data time-out is ERROR_INTERNET_TIMEOUT).
    size_t Read(void* buffer, size_t count);
    // Body bytes handed out so far.
    uint64_t GetBytesRead() const { return m_bytesRead; }
    // Ends the request; a body not read is not downloaded, and that network connection is
    // not reused.
    void Close();

private:
    friend class CHttpConnection;
    CHttpFile(CHttpConnection& connection, std::string verb, std::string url, std::string version,
              uint32_t flags, std::vector<std::string> acceptTypes);

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    void Prepare(const std::string& body);
    void Attempt(const std::string& body, bool withCredentials);
    // The transfer failed on a reused network connection before any byte of the answer came.
    bool DiedBeforeAnswerOnKeptConnection() const;
    void DrainQuietly();
    void Detach();
    // Drives the transfer until ready() holds or the transfer ends; throws on failure.
    template <typename Ready>
    void Pump(Ready ready, bool sending);
    [[noreturn]] void Fail(int curlCode);

    CHttpConnection& m_connection;
    std::string m_verb, m_url, m_requestVersion;
    uint32_t m_flags, m_security = 0;
    std::vector<std::string> m_acceptTypes, m_extraHeaders;
    ::curl_slist* m_headerList = nullptr;
    std::string m_body;  // the POST body (libcurl reads it in place)
    bool m_attached = false, m_done = false, m_paused = false, m_headersDone = false;
    int m_result = 0;
    uint32_t m_status = 0;
    std::string m_statusLine, m_version;
    int m_challenges = 0, m_proxyChallenges = 0;
    bool m_sawChallenge = false;
    bool m_credentialsApplied = false;
    long m_authScheme = 0;
    std::vector<std::pair<std::string, std::string>> m_headers;
    size_t m_headerBytes = 0;
    bool m_headerTooLarge = false;
    std::string m_buffer;
    size_t m_bufferPos = 0;
    size_t m_wanted = 0;  // the bytes the reader waits for
    uint64_t m_bytesRead = 0;
    int64_t m_lastActivityMs = 0;
    int64_t m_deadlineMs = 0;  // 0: none
    char m_errorBuffer[256] = {};
};

}  // namespace pernoly
