/*
 * Runs libcurl easy transfers to their end on the calling thread and turns their failures into
 * CInternetException. CBlockingTransfer registers itself as the context pointer of its static
 * callbacks, so header, body, upload and progress events all land in one object while Perform
 * blocks. CaptureBody and UploadFrom must therefore be called before Perform. On failure the
 * result code, error text and handle details are gathered into a CurlFailure, which MapCurlError
 * turns into the code and text thrown.
 */
#include "platform/InternetTransfer.h"

#include <curl/curl.h>

#include <algorithm>

namespace pernoly {

CCurlEasy::CCurlEasy() : m_easy(curl_easy_init()) {
    if (!m_easy) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
}

CCurlEasy::~CCurlEasy() {
    curl_easy_cleanup(m_easy);
}

CurlFailure DescribeFailure(CURL* easy, int curlCode, const char* errorBuffer, bool ftp) {
    CurlFailure failure;
    failure.curlCode = curlCode;
    // libcurl may leave the buffer empty for some errors, so the generic text of the code stands
    // in.
    failure.errorBuffer =
        errorBuffer && errorBuffer[0] ? errorBuffer : curl_easy_strerror(static_cast<CURLcode>(curlCode));
    curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &failure.verifyResult);
    // curl_easy_getinfo writes a long here, so the value goes through a local before it is
    // narrowed to int.
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    failure.osErrno = static_cast<int>(osErrno);
    failure.ftp = ftp;
    return failure;
}

void SplitUrlSchemeHost(const std::string& url, std::string& scheme, std::string& host) {
    scheme.clear();
    host.clear();
    CURLU* u = curl_url();
    if (!u) return;
    // The flag lets schemes parse that libcurl itself cannot transfer, so a caller can still look
    // at them.
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) scheme = part;
        curl_free(part);
        // The scheme string has just been freed; clearing the pointer keeps the second curl_free
        // from being handed it again.
        part = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &part, 0) == CURLUE_OK) host = part;
        curl_free(part);
    }
    curl_url_cleanup(u);
}

// The handle stores raw pointers to this object and its error buffer, so the object must stay
// alive and in place for as long as the handle performs transfers.
CBlockingTransfer::CBlockingTransfer(const CInternetSession& session, CURL* easy, bool ftp)
    : m_session(session), m_easy(easy), m_ftp(ftp) {
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CBlockingTransfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CBlockingTransfer::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    // libcurl calls the progress function only with NOPROGRESS off; without this line a cancel
    // would go unnoticed.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CBlockingTransfer::OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // libcurl counts the stall time in whole seconds, so it is rounded up: 1500 ms gives (1500 +
    // 999) / 1000 = 2, and 1 ms gives 1 rather than 0, which would switch the check off. A limit
    // of 1 byte per second means that only a practically silent connection counts as stalled.
    long stall = static_cast<long>((session.Settings().dataTimeoutMs + 999) / 1000);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, stall > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(RequestDeadlineMs(session.Settings())));
}

void CBlockingTransfer::CaptureBody(size_t maxBytes, std::string* out) {
    // Without this call the limit stays 0, and the first body byte ends the transfer as a success.
    m_limit = maxBytes;
    m_body = out;
}

void CBlockingTransfer::UploadFrom(FILE* file) {
    m_upload = file;
    curl_easy_setopt(m_easy, CURLOPT_UPLOAD, 1L);
    // An upload is as long as its file; only the stall limit bounds it.
    curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, 0L);
    curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &CBlockingTransfer::OnRead);
    curl_easy_setopt(m_easy, CURLOPT_READDATA, this);
}

void CBlockingTransfer::Perform() {
    // Clears the text of an earlier run, which DescribeFailure would otherwise report for this
    // one.
    m_errorBuffer[0] = 0;
    CURLcode rc = curl_easy_perform(m_easy);
    // Stopping after the bytes wanted is how a short probe read ends.
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && m_limitReached)) return;
    CurlFailure failure = DescribeFailure(m_easy, rc, m_errorBuffer, m_ftp);
    failure.lastReply = m_lastReply;
    std::string text;
    uint32_t code = MapCurlError(failure, text);
    throw CInternetException(code, text);
}

size_t CBlockingTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CBlockingTransfer*>(self);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // The blank line that closes a header block is skipped, so the last line with text is kept.
    if (!line.empty()) t->m_lastReply = line;
    return size * count;
}

size_t CBlockingTransfer::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CBlockingTransfer*>(self);
    size_t n = size * count;
    size_t room = t->m_limit > t->m_captured ? t->m_limit - t->m_captured : 0;
    // With a limit of 100 and 60 bytes captured, a block of 64 has room for 40: 40 are appended
    // and 40 returned. Returning less than offered makes libcurl stop with CURLE_WRITE_ERROR,
    // which Perform accepts because m_limitReached is set. A body that ends exactly at the limit
    // finishes normally.
    size_t take = std::min(n, room);
    if (t->m_body) t->m_body->append(data, take);
    t->m_captured += take;
    if (take < n) {
        t->m_limitReached = true;
        return take;
    }
    return n;
}

size_t CBlockingTransfer::OnRead(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CBlockingTransfer*>(self);
    size_t n = fread(data, 1, size * count, t->m_upload);
    // Zero bytes alone would mean the end of the file to libcurl, so a read error has to abort or
    // a truncated upload would pass as complete.
    if (n == 0 && ferror(t->m_upload)) return CURL_READFUNC_ABORT;
    return n;
}

int CBlockingTransfer::OnProgress(void* self, int64_t, int64_t, int64_t, int64_t) {
    // A nonzero return makes libcurl abort, and Perform then throws the mapped failure like any
    // other.
    return static_cast<CBlockingTransfer*>(self)->m_session.IsCancelled() ? 1 : 0;
}

}  // namespace pernoly
