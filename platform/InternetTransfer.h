// Pieces the internet layer's connections share: an owned libcurl easy handle, URL splitting
// and a transfer run to its end on the calling thread (FTP commands, whole-URL opens).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/InternetSession.h"

namespace pernoly {

class CCurlEasy {
public:
    CCurlEasy();  // throws CInternetException
    ~CCurlEasy();
    CCurlEasy(const CCurlEasy&) = delete;
    CCurlEasy& operator=(const CCurlEasy&) = delete;
    CURL* Get() const { return m_easy; }

private:
    CURL* m_easy;
};

// What libcurl tells about the failed transfer of a handle.
CurlFailure DescribeFailure(CURL* easy, int curlCode, const char* errorBuffer, bool ftp);

// The lower-case scheme and the host of a URL; both empty when it does not parse.
void SplitUrlSchemeHost(const std::string& url, std::string& scheme, std::string& host);

// One transfer performed with curl_easy_perform: the session's cancel check is asked while it
// runs, a stall longer than the data time-out ends it, and a failure is thrown as the mapped
// CInternetException.
class CBlockingTransfer {
public:
    CBlockingTransfer(const CInternetSession& session, CURL* easy, bool ftp);
    // Keeps at most maxBytes of the body (in out when given); reaching the limit ends the
    // transfer as a success.
    void CaptureBody(size_t maxBytes, std::string* out);
    // The body to upload.
    void UploadFrom(FILE* file);
    void Perform();
    // The server's last reply line (FTP), without its line end.
    const std::string& LastReply() const { return m_lastReply; }
    size_t BytesCaptured() const { return m_captured; }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnWrite(char* data, size_t size, size_t count, void* self);
    static size_t OnRead(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, int64_t, int64_t, int64_t, int64_t);

    const CInternetSession& m_session;
    CURL* m_easy;
    bool m_ftp;
    size_t m_limit = 0;
    size_t m_captured = 0;
    bool m_limitReached = false;
    std::string* m_body = nullptr;
    FILE* m_upload = nullptr;
    std::string m_lastReply;
    char m_errorBuffer[256] = {};
};

}  // namespace pernoly
