/*
 * Sends HTTP requests with the configured log-ins, reads bodies ahead and turns status codes into
 * categories, result codes and texts. HttpFetch, HttpGet, HttpPost and HttpGetLimited end in
 * FetchWithStatus, which opens one connection per redirect hop, has SendWithCredentials answer the
 * challenges there and translates the body to UTF-8. The status functions share one sorted table
 * and one fallback text for codes without a row. CBufferedBodyFile takes its buffer from a pool
 * under a lock and gives it back when destroyed, so pages finished on different threads can share
 * the buffers.
 */
#include "backend/HttpRequest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "backend/ConnectOptions.h"
#include "backend/LinkStatus.h"
#include "backend/RefChecker.h"
#include "backend/UrlString.h"
#include "backend/Utf8PageFile.h"
#include "platform/InternetError.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// Rows must stay in ascending status order, because FindHttpStatus searches them by halving. The
// rows 100, 200 and 400 must stay too: GetHttpStatusCategory uses them for codes without a row and
// does not check that they were found.
const HttpStatusRow kStatusRows[] = {
    {100, 5, 2100, kStatusHttpStatusText},
    {101, 5, 2101, kStatusHttpStatusText},
    {200, 0, 2200, kStatusHttpOk},
    {201, 1, 2201, kStatusHttpStatusText},
    {202, 1, 2202, kStatusHttpStatusText},
    {203, 0, 2203, kStatusHttpStatusText},
    {204, 7, 2204, kStatusWarningText},
    {205, 1, 2205, kStatusHttpStatusText},
    {206, 1, 2206, kStatusHttpStatusText},
    {300, 4, 2300, kStatusHttpStatusText},
    {301, 4, 2301, kStatusHttpStatusText},
    {302, 4, 2302, kStatusHttpStatusText},
    {303, 4, 2303, kStatusHttpStatusText},
    {304, 1, 2304, kStatusHttpStatusText},
    {305, 6, 2305, kStatusHttpStatusText},
    // 307 and 308 move a page just as 302 and 301 do.
    {307, 4, 2307, kStatusHttpStatusText},
    {308, 4, 2308, kStatusHttpStatusText},
    {400, 1, 2400, kStatusHttpStatusText},
    {401, 2, 2401, kStatusHttpStatusText},
    {402, 1, 2402, kStatusHttpStatusText},
    {403, 1, 2403, kStatusHttpStatusText},
    {404, 1, 2404, kStatusHttp404},
    {405, 1, 2405, kStatusHttpStatusText},
    {406, 1, 2406, kStatusHttpStatusText},
    {407, 3, 2407, kStatusHttpStatusText},
    {408, 1, 2408, kStatusHttpStatusText},
    {409, 1, 2409, kStatusHttpStatusText},
    {410, 1, 2410, kStatusHttpStatusText},
    {411, 1, 2411, kStatusHttpStatusText},
    {412, 1, 2412, kStatusHttpStatusText},
    {413, 1, 2413, kStatusHttpStatusText},
    {414, 1, 2414, kStatusHttpStatusText},
    {415, 1, 2415, kStatusHttpStatusText},
    {500, 1, 2500, kStatusHttpStatusText},
    {501, 1, 2501, kStatusHttpStatusText},
    {502, 1, 2502, kStatusHttpStatusText},
    {503, 1, 2503, kStatusHttpStatusText},
    {504, 1, 2504, kStatusHttpStatusText},
    {505, 1, 2505, kStatusHttpStatusText},
};

// String 2999 takes the number as its argument, so a code without a row still shows which status
// the server sent.
std::string UnknownStatusText(uint32_t status) {
    return FormatMessageId(2999, {MsgArg(status)});
}

}  // namespace

namespace {

// Body buffers come back here once their page is read. A page is often read on another worker
// than the one that fetched it, and freeing its bytes there would contend for the fetching
// thread's allocator arena; kept buffers also start the next body with room.
std::mutex g_bodyBufferLock;
// Guarded by g_bodyBufferLock. The buffers in it are empty and keep their capacity.
std::vector<std::string> g_bodyBuffers;
constexpr size_t kKeptBodyBuffers = 64;
// Together with the count above this bounds the idle memory: 64 buffers of 256 KiB are 16 MiB.
constexpr size_t kKeptBodyBufferBytes = 256u << 10;

// Hands out the buffer returned last, or a new empty string when none is kept. Buffers are cleared
// on their way in, so the caller can append at once.
std::string TakeBodyBuffer() {
    std::lock_guard<std::mutex> lock(g_bodyBufferLock);
    if (g_bodyBuffers.empty()) return {};
    std::string buffer = std::move(g_bodyBuffers.back());
    g_bodyBuffers.pop_back();
    return buffer;
}

void KeepBodyBuffer(std::string&& buffer) {
    // The test is on capacity, not size, since the capacity is what would stay allocated. A buffer
    // refused here, or below because the pool is full, is not moved from and is freed by its
    // owner.
    if (buffer.capacity() > kKeptBodyBufferBytes) return;
    buffer.clear();
    std::lock_guard<std::mutex> lock(g_bodyBufferLock);
    if (g_bodyBuffers.size() < kKeptBodyBuffers) g_bodyBuffers.push_back(std::move(buffer));
}

}  // namespace

size_t ReleaseKeptBodyBuffers() {
    std::vector<std::string> kept;
    {
        std::lock_guard<std::mutex> lock(g_bodyBufferLock);
        // Swapping under the lock and freeing after it keeps other threads from waiting while up
        // to 64 buffers are released.
        kept.swap(g_bodyBuffers);
    }
    return kept.size();
}

CBufferedBodyFile::CBufferedBodyFile(CFile& source, size_t limit, size_t expected)
    : m_source(source), m_bytes(TakeBodyBuffer()) {
    // The announced length comes from the server, so the limit caps it: with a limit of 1 MiB, an
    // announced 3 GiB reserves 1 MiB.
    if (expected > m_bytes.capacity()) m_bytes.reserve(std::min(expected, limit));
    char block[16384];
    try {
        // When the body reaches the limit the loop ends with m_whole still false, even if the body
        // is exactly that long. Only a read that returns 0 proves the end, and Read then asks the
        // source for it.
        while (m_bytes.size() < limit) {
            const size_t n = m_source.Read(block, std::min(sizeof block, limit - m_bytes.size()));
            if (n == 0) {
                m_whole = true;
                break;
            }
            m_bytes.append(block, n);
        }
    } catch (...) {
        m_failure = std::current_exception();
        // After a failure the source must not be read again, so the body counts as whole. Read
        // delivers the bytes that came before it and then throws the kept exception.
        m_whole = true;
    }
}

CBufferedBodyFile::~CBufferedBodyFile() { KeepBodyBuffer(std::move(m_bytes)); }

// A call that reaches the end of the buffer returns just the bytes left there, and the next call
// goes on to the failure, the end or the source. A short count is therefore not the end; 0 is.
size_t CBufferedBodyFile::Read(void* buffer, size_t count) {
    if (m_pos < m_bytes.size()) {
        const size_t n = std::min(count, m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    if (m_failure) std::rethrow_exception(m_failure);
    return m_whole ? 0 : m_source.Read(buffer, count);
}

const HttpStatusRow* FindHttpStatus(uint32_t status) {
    auto end = std::end(kStatusRows);
    auto it = std::lower_bound(std::begin(kStatusRows), end, status,
                               [](const HttpStatusRow& row, uint32_t s) { return row.status < s; });
    // The search yields the first row not below the status, which may be another code: 306 lands
    // on the row of 307, and 999 runs off the end. Both give null.
    return it != end && it->status == status ? it : nullptr;
}

void GetHttpStatusCategory(uint32_t status, uint32_t& category, std::string& text) {
    if (const HttpStatusRow* row = FindHttpStatus(status)) {
        category = row->category;
        text = StringOf(row->stringId);
        return;
    }
    // Codes without a row behave like the general code of their class: 150 like 100, 226 like 200.
    // The rest, 3xx included, count as errors like 400, so 306 is not taken for a redirect.
    uint32_t like = status >= 100 && status <= 199 ? 100 : status >= 200 && status <= 299 ? 200 : 400;
    category = FindHttpStatus(like)->category;
    text = UnknownStatusText(status);
}

void GetHttpStatusResult(uint32_t status, uint32_t& resultCode, std::string& text) {
    if (const HttpStatusRow* row = FindHttpStatus(status)) {
        resultCode = row->resultCode;
        // The other result codes leave the text empty: 404 gives kStatusHttp404 and no text, while
        // 403 gives kStatusHttpStatusText with string 2403.
        text = row->resultCode == kStatusHttpStatusText ? StringOf(row->stringId) : std::string();
        return;
    }
    resultCode = kStatusHttpStatusText;
    text = UnknownStatusText(status);
}

std::string GetHttpStatusText(uint32_t status) {
    const HttpStatusRow* row = FindHttpStatus(status);
    return row ? StringOf(row->stringId) : UnknownStatusText(status);
}

const char* Http11VersionString() {
    return "HTTP/1.1";
}
const char* Http10VersionString() {
    return "HTTP/1.0";
}

// Both numbers must be read, otherwise the answer is 1. HTTP/0.9 gives 1, HTTP/1.0 gives 2,
// HTTP/1.1 and HTTP/2.0 give 3.
int GetResponseHttpVersion(const CHttpFile& request) {
    int major = 0, minor = 0;
    if (std::sscanf(request.QueryVersion().c_str(), "HTTP/%d.%d", &major, &minor) != 2) return 1;
    if (major == 1) return minor == 0 ? 2 : 3;
    return major == 0 ? 1 : 3;
}

void DrainResponse(CHttpFile& request) {
    char block[128];
    try {
        while (request.Read(block, sizeof block) > 0) {
        }
    } catch (const std::exception&) {
    }
}

InternetSessionSettings InternetSessionSettingsOf(CConnectOptions& options) {
    InternetSessionSettings s;
    s.agent = options.GetAgentName();
    s.accessType = static_cast<int>(options.GetAccessType());
    s.proxyList = options.GetProxyList();
    s.proxyBypass = options.GetProxyBypass();
    // The options hold seconds and the session wants milliseconds, so 30 becomes 30000. Negative
    // values are raised to 0 first, as the cast to unsigned would turn -1 into a huge time-out.
    s.connectTimeoutMs = static_cast<uint32_t>(std::max(options.GetConnectTimeout(), 0)) * 1000u;
    s.dataTimeoutMs = static_cast<uint32_t>(std::max(options.GetDataTimeout(), 0)) * 1000u;
    s.controlTimeoutMs = static_cast<uint32_t>(std::max(options.GetControlTimeout(), 0)) * 1000u;
    s.connectRetries = options.GetConnectRetries();
    s.acceptCookies = options.GetHttpAcceptCookies();
    return s;
}

uint32_t SendWithCredentials(CHttpConnection& connection, CHttpFile& request, const std::string& body,
                             const std::string& user, const std::string& password, const CConnectOptions& options) {
    // One flag per kind of challenge bounds the loop to three sends, as in 407, 401, 200. A second
    // challenge of the same kind means the log-in was refused, and its status is returned.
    bool sent = false, proxySent = false;
    for (;;) {
        request.SendRequest(body);
        const uint32_t status = request.GetStatusCode();
        if (status == 401 && !sent && !(user.empty() && password.empty())) {
            connection.SetCredentials(user, password);
            sent = true;
        } else if (status == 407 && !proxySent) {
            std::string proxyUser, proxyPassword;
            options.GetProxyUserPassword(proxyUser, proxyPassword);
            if (proxyUser.empty()) return status;
            connection.SetProxyCredentials(proxyUser, proxyPassword);
            proxySent = true;
        } else {
            return status;
        }
        // The challenge's body has to be read out before the same request is sent again on the
        // kept connection.
        DrainResponse(request);
    }
}

namespace {

// HttpFetch with the body cut after maxBytes (0: whole) and the last answer's status (0 when
// none came) in finalStatus.
bool FetchWithStatus(bool get, CInternetSession& session, const CConnectOptions& options, const std::string& url,
                     const std::string* postData, std::string* content, size_t maxBytes, uint32_t& finalStatus,
                     std::string& errorText) {
    finalStatus = 0;
    if (content) content->clear();
    // The URL as given stays parsed for the whole fetch: each hop is compared with it to decide
    // about the credentials.
    CUrlString first(url);
    if (first.HasError()) {
        errorText = FormatMessageId(693, {MsgArg(url)});
        return false;
    }
    std::string current = url;
    try {
        // Redirects 0 to 4 are followed, so at most six requests are made, not counting resends
        // for challenges. A sixth answer that redirects again ends as an error with its own status
        // text.
        for (int redirects = 0;; ++redirects) {
            CUrlString u(current);
            if (u.HasError() || (u.GetSchemeCode() != kSchemeHttp && u.GetSchemeCode() != kSchemeHttps)) {
                errorText = StringOf(703);
                return false;
            }
            // The credentials belong to the URL's own server only.
            const bool sameServer = u.GetSchemeCode() == first.GetSchemeCode() &&
                                    EqualsNoCase(u.GetHost(), first.GetHost()) &&
                                    u.GetPort() == first.GetPort();
            // Both stay empty once a redirect leads to another scheme, host or port.
            // SendWithCredentials then returns a 401 from that server unanswered.
            std::string user, password;
            if (sameServer) {
                user = first.GetUser();
                password = first.GetPassword();
                options.HttpLogInFor(user, password);
            }
            uint32_t flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION;
            if (u.GetSchemeCode() == kSchemeHttps && !options.IsHttpsCernProxy()) flags |= INTERNET_FLAG_SECURE;
            if (!options.GetHttpAcceptCookies()) flags |= INTERNET_FLAG_NO_COOKIES;
            CHttpConnection connection(session, u.GetHost(), u.GetPort());
            auto request =
                connection.OpenRequest(get ? "GET" : "POST", u.GetPath() + u.GetParams() + u.GetQuery(),
                                       Http11VersionString(), flags);
            if (options.GetHttpsIgnoreCertErrors()) request->SetSecurityFlags(kHttpLenientSecurityFlags);
            const std::string body = !get && postData ? *postData : std::string();
            if (!body.empty()) request->AddRequestHeader("Content-Type: application/x-www-form-urlencoded");
            // Cleared again for each hop, so that a send that throws reports 0 and not the status
            // of the redirect before it.
            finalStatus = 0;
            const uint32_t status = SendWithCredentials(connection, *request, body, user, password, options);
            finalStatus = status;
            std::string location;
            const bool moved =
                status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
            if (moved && redirects < 5 && request->QueryLocation(location)) {
                std::string next;
                // A relative Location is resolved against the URL of this hop, not the first one.
                // If it cannot be resolved, the redirect falls through to the status test below
                // and becomes an error.
                if (CUrlString::ResolveUrl(u.GetUrl(false), location, next)) {
                    current = next;
                    // A 303 asks for the target with GET, and the post data is dropped for this
                    // and later hops. The other redirects repeat the method and body.
                    if (status == 303) get = true;
                    continue;
                }
            }
            // Accepts 200 to 204. 205, 206 and redirects that were not followed are failures here.
            if (status < 200 || status > 204) {
                errorText = GetHttpStatusText(status);
                return false;
            }
            // Without a content string only the status matters, and the body stays unread.
            if (content) {
                CHttpBodyFile file(*request);
                std::string charset;
                request->QueryContentType(charset);
                CRefContentStream stream(file, CharsetOfContentType(charset));
                char block[4096];
                for (;;) {
                    // The limit counts translated bytes, those already in content. With maxBytes
                    // 5000 and full reads the rooms are 4096, 904 and 0, and a room of 0 ends the
                    // loop without another read.
                    const size_t room = maxBytes ? std::min(sizeof block, maxBytes - content->size()) : sizeof block;
                    const size_t n = room ? stream.Read(block, room) : 0;
                    if (n == 0) break;
                    content->append(block, n);
                }
            }
            return true;
        }
    } catch (const CInternetException& e) {
        errorText = e.GetErrorMessage(512);
        BlankControlChars(errorText);
        return false;
    }
}

}  // namespace

bool HttpFetch(bool get, CInternetSession& session, const CConnectOptions& options, const std::string& url,
               const std::string* postData, std::string* content, std::string& errorText) {
    uint32_t status = 0;
    // A limit of 0 reads the whole body. The status is dropped here; callers that need it use
    // HttpGetLimited.
    return FetchWithStatus(get, session, options, url, postData, content, 0, status, errorText);
}

bool HttpGetLimited(CInternetSession& session, const CConnectOptions& options, const std::string& url,
                    size_t maxBytes, std::string& content, uint32_t& status, std::string& errorText) {
    return FetchWithStatus(true, session, options, url, nullptr, &content, maxBytes, status, errorText);
}

bool HttpGet(CInternetSession& session, const CConnectOptions& options, const std::string& url,
             std::string* content, std::string& errorText) {
    return HttpFetch(true, session, options, url, nullptr, content, errorText);
}

bool HttpPost(CInternetSession& session, const CConnectOptions& options, const std::string& url,
              const std::string& postData, std::string* content, std::string& errorText) {
    return HttpFetch(false, session, options, url, &postData, content, errorText);
}

}  // namespace pernoly
