/*
 * Sends HTTP requests through libcurl's multi interface and lets the caller pull the answer in
 * blocking reads. A CHttpConnection owns the handles and its CHttpFile objects borrow them, so
 * requests follow one another and a file must go before its connection. SendRequest runs Attempt,
 * which sets the handle up in Prepare and drives it with Pump until the headers are complete; Read
 * drives the same Pump until enough body is buffered. OnHeader and OnWrite run inside libcurl's
 * calls and fill the state Pump tests. After a broken transfer m_fresh makes the next one connect
 * anew.
 */
#include "platform/InternetHttp.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/InternetTransfer.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A paused transfer holds at most this much body ahead of the reader.
constexpr size_t kReadAhead = 16384;
// The header block of one response (interim answers included) may be this large; a larger one
// is a bad response, not something to hold in memory.
constexpr size_t kMaxHeaderBytes = 300 * 1024;

// With just one scheme offered, Basic or Digest, libcurl is told that one; a mix, another scheme
// or no challenge at all gives CURLAUTH_ANY and leaves the choice to libcurl. The scheme is the
// word before the first space: "Basic realm=x" counts as basic.
long AuthSchemeOf(const std::vector<std::string>& challenges) {
    bool basic = false, digest = false, other = false;
    for (const std::string& c : challenges) {
        std::string scheme = AsciiLower(c.substr(0, c.find(' ')));
        if (scheme == "basic")
            basic = true;
        else if (scheme == "digest")
            digest = true;
        else
            other = true;
    }
    if (basic && !digest && !other) return static_cast<long>(CURLAUTH_BASIC);
    if (digest && !basic && !other) return static_cast<long>(CURLAUTH_DIGEST);
    return static_cast<long>(CURLAUTH_ANY);
}

}  // namespace

CHttpConnection::CHttpConnection(const CInternetSession& session, std::string host, uint16_t port)
    : m_session(session), m_host(std::move(host)), m_port(port) {
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
    if (!m_easy || !m_multi) {
        if (m_easy) curl_easy_cleanup(m_easy);
        if (m_multi) curl_multi_cleanup(m_multi);
        throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    }
    // The cookie engine is switched on once per handle; the cookies live in the session.
    if (m_session.Settings().acceptCookies) curl_easy_setopt(m_easy, CURLOPT_COOKIEFILE, "");
}

CHttpConnection::~CHttpConnection() {
    curl_multi_cleanup(m_multi);
    curl_easy_cleanup(m_easy);
}

void CHttpConnection::DropCachedConnection() {
    // The old connection would otherwise stay open in the handle's cache beside the fresh one,
    // and the server would see two connections of one object.
    if (CURLM* multi = curl_multi_init()) {
        // The new multi handle is made first, so a failure leaves the old one in use. The easy
        // handle must be detached by now, which Prepare sees to with its Detach at the top.
        curl_multi_cleanup(m_multi);
        m_multi = multi;
    }
}

void CHttpConnection::SetCredentials(const std::string& user, const std::string& password) {
    m_user = user;
    m_password = password;
    m_hasCredentials = true;
}

void CHttpConnection::SetProxyCredentials(const std::string& user, const std::string& password) {
    m_proxyUser = user;
    m_proxyPassword = password;
    m_hasProxyCredentials = true;
}

std::unique_ptr<CHttpFile> CHttpConnection::OpenRequest(const std::string& verb, const std::string& object,
                                                        const std::string& version, uint32_t flags,
                                                        const std::vector<std::string>& acceptTypes) {
    std::string host = m_host.find(':') != std::string::npos ? "[" + m_host + "]" : m_host;
    std::string url = std::string((flags & INTERNET_FLAG_SECURE) ? "https://" : "http://") + host + ":" +
                      std::to_string(m_port) + (object.empty() || object[0] != '/' ? "/" : "") + object;
    return std::unique_ptr<CHttpFile>(new CHttpFile(*this, verb, url, version, flags, acceptTypes));
}

CHttpFile::CHttpFile(CHttpConnection& connection, std::string verb, std::string url, std::string version,
                     uint32_t flags, std::vector<std::string> acceptTypes)
    : m_connection(connection),
      m_verb(std::move(verb)),
      m_url(std::move(url)),
      m_requestVersion(std::move(version)),
      m_flags(flags),
      m_acceptTypes(std::move(acceptTypes)) {}

CHttpFile::~CHttpFile() {
    Close();
    if (m_headerList) curl_slist_free_all(m_headerList);
}

bool CHttpFile::IsCertificateCheckRelaxed() const {
    return (m_security & (SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_WRONG_USAGE |
                          SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID)) !=
           0;
}

void CHttpFile::Detach() {
    if (m_attached) {
        // Removing an unfinished transfer makes libcurl close that connection.
        curl_multi_remove_handle(m_connection.m_multi, m_connection.m_easy);
        m_attached = false;
    }
}

void CHttpFile::Close() {
    // An unfinished transfer takes its connection down with it, so the next request must not count
    // on a kept one. This has to be tested before Detach clears m_attached.
    if (!m_done && m_attached) m_connection.m_fresh = true;
    Detach();
    // The easy handle outlives this object, and m_errorBuffer does not.
    curl_easy_setopt(m_connection.m_easy, CURLOPT_ERRORBUFFER, nullptr);
}

void CHttpFile::Prepare(const std::string& body) {
    // libcurl must let go of the last transfer before its body, header list and options are
    // replaced, and before DropCachedConnection frees the multi handle.
    Detach();
    // libcurl only keeps a pointer to the POST data, so the body needs a copy that lasts as long
    // as the transfer.
    m_body = body;
    m_done = m_paused = m_headersDone = m_sawChallenge = false;
    m_result = CURLE_OK;
    m_status = 0;
    m_statusLine.clear();
    m_version.clear();
    m_challenges = m_proxyChallenges = 0;
    m_headerBytes = 0;
    m_headerTooLarge = false;
    m_headers.clear();
    m_buffer.clear();
    m_bufferPos = 0;
    m_errorBuffer[0] = 0;

    CURL* easy = m_connection.m_easy;
    const bool secure = (m_flags & INTERNET_FLAG_SECURE) != 0;
    m_connection.m_session.ApplyCommonOptions(easy, secure ? "https" : "http", m_connection.m_host);
    curl_easy_setopt(easy, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     m_requestVersion == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    // The handle is shared, so a verb, HEAD or POST left by the previous request is undone first;
    // HTTPGET also switches NOBODY off again.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // POST, and another verb with a body (PUT and the like), send the body.
    const bool sendsBody = m_verb == "POST" || (m_verb != "GET" && m_verb != "HEAD" && !m_body.empty());
    if (m_verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, m_body.data());
    }
    if (m_verb != "GET" && m_verb != "HEAD" && m_verb != "POST")
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_verb.c_str());

    if (m_headerList) curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
    if (!m_acceptTypes.empty()) {
        std::string accept = "Accept: ";
        for (size_t i = 0; i < m_acceptTypes.size(); ++i) accept += (i ? ", " : "") + m_acceptTypes[i];
        m_headerList = curl_slist_append(m_headerList, accept.c_str());
    }
    bool hasType = false;
    for (const std::string& h : m_extraHeaders) {
        m_headerList = curl_slist_append(m_headerList, h.c_str());
        if (AsciiLower(h).rfind("content-type:", 0) == 0) hasType = true;
    }
    // libcurl would add a form type to every POST and ask for 100-continue.
    if (sendsBody && !hasType) m_headerList = curl_slist_append(m_headerList, "Content-Type:");
    m_headerList = curl_slist_append(m_headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList);

    const bool ignoreCa = (m_security & (SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_WRONG_USAGE |
                                         SECURITY_FLAG_IGNORE_CERT_DATE_INVALID)) != 0;
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, ignoreCa ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST,
                     (m_security & SECURITY_FLAG_IGNORE_CERT_CN_INVALID) ? 0L : 2L);
    // Otherwise a proxy's "200" to CONNECT would reach OnHeader and be taken for the server's
    // answer; a refusal is looked up in Attempt instead.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    if (m_connection.m_fresh) m_connection.DropCachedConnection();
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, m_connection.m_fresh ? 1L : 0L);
    m_connection.m_fresh = false;
    // Server credentials go out only in answer to a challenge of this request, so that every
    // protected page shows itself by its 401 and no page gets them unasked.
    if (m_credentialsApplied) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, m_connection.m_user.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, m_connection.m_password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, m_authScheme);
    } else {
        curl_easy_setopt(easy, CURLOPT_USERNAME, nullptr);
        curl_easy_setopt(easy, CURLOPT_PASSWORD, nullptr);
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
    if (m_connection.m_hasProxyCredentials) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, m_connection.m_proxyUser.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, m_connection.m_proxyPassword.c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    } else {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, nullptr);
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, nullptr);
    }

    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CHttpFile::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CHttpFile::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);

    if (curl_multi_add_handle(m_connection.m_multi, easy) != CURLM_OK)
        throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    m_attached = true;
    m_lastActivityMs = NowMs();
    // Each Prepare starts the clock again, so a repeated attempt gets the full time; 0 means no
    // deadline.
    const int64_t limit = RequestDeadlineMs(m_connection.m_session.Settings());
    m_deadlineMs = limit > 0 ? m_lastActivityMs + limit : 0;
}

// Always throws. m_done and m_result stay set, so a later Pump returns at once and a Read that
// comes up short fails again. Detach closes an unfinished connection, hence m_fresh.
void CHttpFile::Fail(int curlCode) {
    CurlFailure failure = DescribeFailure(m_connection.m_easy, curlCode, m_errorBuffer, false);
    Detach();
    m_done = true;
    m_result = curlCode;
    m_connection.m_fresh = true;
    // libcurl refuses a single header line past its own limit as if memory had run out: in the
    // middle of a header block, that is what it means.
    if (m_headerTooLarge || (curlCode == CURLE_OUT_OF_MEMORY && m_status != 0 && !m_headersDone))
        throw CInternetException(ERROR_HTTP_INVALID_SERVER_RESPONSE, "The response header is too large");
    std::string text;
    uint32_t code = MapCurlError(failure, text);
    throw CInternetException(code, text);
}

// Drives the transfer until ready() holds or the transfer ends, so callers check m_done and
// m_result afterwards. A cancel or a time-out throws from here through Fail.
template <typename Ready>
void CHttpFile::Pump(Ready ready, bool sending) {
    const InternetSessionSettings& settings = m_connection.m_session.Settings();
    while (!ready() && !m_done) {
        if (m_paused) {
            // The reader caught up: let libcurl deliver again. Time spent paused is not idle.
            m_paused = false;
            m_lastActivityMs = NowMs();
            curl_easy_pause(m_connection.m_easy, CURLPAUSE_CONT);
            // curl_easy_pause may call OnWrite itself, which may fill the buffer or pause again,
            // so both are tested anew.
            continue;
        }
        int running = 0;
        curl_multi_perform(m_connection.m_multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_connection.m_multi, &left)) {
            if (msg->msg == CURLMSG_DONE) {
                m_done = true;
                m_result = msg->data.result;
            }
        }
        if (ready() || m_done) break;
        if (m_connection.m_session.IsCancelled()) Fail(CURLE_ABORTED_BY_CALLBACK);
        if (sending && m_status == 0) {
            // Until the connection stands, libcurl's connect time-out is the one that counts.
            curl_off_t connected = 0;
            curl_easy_getinfo(m_connection.m_easy, CURLINFO_CONNECT_TIME_T, &connected);
            if (connected == 0) m_lastActivityMs = NowMs();
        }
        const int64_t now = NowMs();
        // Two limits: idle time, which OnHeader and OnWrite renew, and the deadline of the whole
        // attempt. With 30000 for the first and 60000 for the second, a server sending a chunk
        // every 20 seconds passes the first and fails the second after a minute.
        if (now - m_lastActivityMs > static_cast<int64_t>(settings.dataTimeoutMs) ||
            (m_deadlineMs > 0 && now > m_deadlineMs))
            Fail(CURLE_OPERATION_TIMEDOUT);
        // The wait is at most 100 ms, so a cancel is noticed soon on a silent connection. When
        // paused, the next round resumes at once.
        if (!m_paused) curl_multi_poll(m_connection.m_multi, nullptr, 0, 100, nullptr);
    }
}

void CHttpFile::SendRequest(const std::string& body) {
    // A send after a challenge that the connection now has credentials for answers it at once.
    bool answer = m_status == 401 && m_connection.m_hasCredentials;
    // The headers are still those of the last answer; Attempt clears them, so the scheme is picked
    // first.
    if (answer) m_authScheme = AuthSchemeOf(HeaderValues("WWW-Authenticate"));
    Attempt(body, answer);
    if (!answer && m_status == 401 && m_connection.m_hasCredentials) {
        m_authScheme = AuthSchemeOf(HeaderValues("WWW-Authenticate"));
        // Reading the refused answer to its end lets the second attempt go over the same
        // connection.
        DrainQuietly();
        Attempt(body, true);
        answer = true;
    }
    // libcurl may settle a challenge within one transfer: a 401 followed by a 200 leaves
    // m_challenges at 1, and 1 > 0 sets the flag. A lone final 401 gives 1 > 1, which does not.
    m_sawChallenge = answer || m_challenges > (m_status == 401 ? 1 : 0);
}

// No new connection opened and not one header byte received: only then is the failure laid on a
// kept connection that the server had closed. Starting from -1 makes a query that gives nothing
// count as no.
bool CHttpFile::DiedBeforeAnswerOnKeptConnection() const {
    if (m_result != CURLE_GOT_NOTHING && m_result != CURLE_SEND_ERROR && m_result != CURLE_RECV_ERROR) return false;
    long connects = -1, headerBytes = -1;
    curl_easy_getinfo(m_connection.m_easy, CURLINFO_NUM_CONNECTS, &connects);
    curl_easy_getinfo(m_connection.m_easy, CURLINFO_HEADER_SIZE, &headerBytes);
    return connects == 0 && headerBytes == 0 && m_status == 0;
}

void CHttpFile::Attempt(const std::string& body, bool withCredentials) {
    m_credentialsApplied = withCredentials;
    Prepare(body);
    Pump([this] { return m_headersDone; }, true);
    if (m_done && m_result != CURLE_OK && DiedBeforeAnswerOnKeptConnection()) {
        // The server closed the kept connection while the request was on its way: that says
        // nothing of the request, which goes once more on a new connection, as browsers do.
        m_connection.m_fresh = true;
        Prepare(body);
        Pump([this] { return m_headersDone; }, true);
    }
    if (m_done && m_result != CURLE_OK) {
        long connectCode = 0;
        curl_easy_getinfo(m_connection.m_easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (connectCode == 407) {
            // The proxy refused the tunnel: that is its answer, not a network failure.
            Detach();
            m_connection.m_fresh = true;
            m_status = 407;
            m_proxyChallenges = 1;
            m_headers.clear();
            m_version = "HTTP/1.1";
            return;
        }
        Fail(m_result);
    }
    if (m_status == 0) Fail(CURLE_WEIRD_SERVER_REPLY);
}

// Takes up to 64 KiB of the refused answer, in steps of 4096 bytes. A body that ends within that
// leaves the connection reusable; a longer or failing one is given up and the next request
// connects anew.
void CHttpFile::DrainQuietly() {
    char buf[4096];
    size_t total = 0;
    try {
        while (total < 65536) {
            size_t n = Read(buf, sizeof buf);
            if (n == 0) return;
            total += n;
        }
    } catch (const CInternetException&) {
    }
    m_connection.m_fresh = true;
}

// Blocks until count bytes are there or the transfer has ended, so a short result means the end of
// the body.
size_t CHttpFile::Read(void* buffer, size_t count) {
    if (count == 0) return 0;
    if (!m_attached && !m_done) return 0;
    m_wanted = count;
    Pump([&] { return m_buffer.size() - m_bufferPos >= count; }, false);
    m_wanted = 0;
    size_t available = m_buffer.size() - m_bufferPos;
    // Bytes received before a failure are still handed out as long as they fill a read. With 1000
    // buffered, reads of 400 give 400 and 400; the third finds 200 and throws.
    if (available < count && m_done && m_result != CURLE_OK) Fail(m_result);
    size_t n = std::min(count, available);
    std::memcpy(buffer, m_buffer.data() + m_bufferPos, n);
    m_bufferPos += n;
    m_bytesRead += n;
    if (m_bufferPos == m_buffer.size()) {
        m_buffer.clear();
        m_bufferPos = 0;
    }
    return n;
}

size_t CHttpFile::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* f = static_cast<CHttpFile*>(self);
    size_t n = size * count;
    f->m_headerBytes += n;
    // The limit is 307200 bytes over all answers of one attempt, as only Prepare resets the count.
    // Returning less than n makes libcurl end with an error, and m_headerTooLarge lets Fail name
    // the real cause.
    if (f->m_headerBytes > kMaxHeaderBytes) {
        f->m_headerTooLarge = true;
        return 0;  // ends the transfer
    }
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    f->m_lastActivityMs = NowMs();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line: whatever came before was an interim or challenged answer.
        f->m_headers.clear();
        f->m_buffer.clear();
        f->m_bufferPos = 0;
        f->m_headersDone = false;
        f->m_statusLine = line;
        int major = 0, minor = 0;
        unsigned status = 0;
        // "HTTP/1.1 404 Not Found" gives three fields. "HTTP/2 200" stops at the missing dot, so
        // the second form skips the version word and reads 200; m_version stays empty then.
        if (std::sscanf(line.c_str(), "HTTP/%d.%d %u", &major, &minor, &status) >= 3) {
            f->m_version = "HTTP/" + std::to_string(major) + "." + std::to_string(minor);
        } else {
            f->m_version.clear();
            std::sscanf(line.c_str(), "HTTP/%*s %u", &status);
        }
        f->m_status = status;
        if (status == 401) ++f->m_challenges;
        if (status == 407) ++f->m_proxyChallenges;
    } else if (line.empty()) {
        // An interim answer such as 100 ends with a blank line too, but the real one is still to
        // come.
        if (f->m_status >= 200) {
            // libcurl answers a first challenge itself once credentials are set.
            bool answered =
                (f->m_status == 401 && f->m_credentialsApplied && f->m_challenges == 1) ||
                (f->m_status == 407 && f->m_connection.m_hasProxyCredentials && f->m_proxyChallenges == 1);
            // If libcurl does not go on after all, as with credentials that were refused, the
            // first body bytes (OnWrite sets m_headersDone) or the end of the transfer release
            // Pump instead.
            if (!answered) f->m_headersDone = true;
        }
    } else if ((line[0] == ' ' || line[0] == '\t') && !f->m_headers.empty()) {
        f->m_headers.back().second += " " + TrimAscii(line);
    } else {
        size_t colon = line.find(':');
        if (colon != std::string::npos)
            f->m_headers.emplace_back(TrimAscii(line.substr(0, colon)), TrimAscii(line.substr(colon + 1)));
    }
    return n;
}

size_t CHttpFile::OnWrite(char* data, size_t size, size_t count, void* self) {
    auto* f = static_cast<CHttpFile*>(self);
    size_t n = size * count;
    // The limit must not lie below what Read waits for: with 100000 bytes wanted, a pause at 16384
    // would never let Pump finish. It is tested before the append, so the buffer may pass it by
    // one chunk. libcurl delivers the refused chunk again after the pause.
    if (f->m_buffer.size() - f->m_bufferPos >= std::max(kReadAhead, f->m_wanted)) {
        f->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (f->m_bufferPos > 0) {
        f->m_buffer.erase(0, f->m_bufferPos);
        f->m_bufferPos = 0;
    }
    f->m_buffer.append(data, n);
    f->m_lastActivityMs = NowMs();
    f->m_headersDone = true;
    return n;
}

std::vector<std::string> CHttpFile::HeaderValues(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : m_headers)
        if (EqualsNoCase(key, name)) values.push_back(value);
    return values;
}

// The first header of that name decides: if its value is too long the result is false, value is
// left alone and later ones are not tried.
bool CHttpFile::QueryHeader(std::string_view name, std::string& value, size_t maxBytes) const {
    for (const auto& [key, v] : m_headers) {
        if (!EqualsNoCase(key, name)) continue;
        if (v.size() > maxBytes) return false;
        value = v;
        return true;
    }
    return false;
}

bool CHttpFile::QueryContentLength(uint32_t& length) const {
    std::string text;
    if (!QueryHeader("Content-Length", text) || text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
        // Tested after each digit, so v cannot overflow 64 bits however long the text is;
        // 4294967295 passes, 4294967296 does not.
        if (v > 0xFFFFFFFFull) return false;
    }
    length = static_cast<uint32_t>(v);
    return true;
}

bool CHttpFile::QueryLastModified(SYSTEMTIME& time) const {
    std::string text;
    if (!QueryHeader("Last-Modified", text)) return false;
    // HTTP dates are in GMT, so the fields are filled as UTC and not as local time. -1 is
    // curl_getdate's sign for a text it cannot read.
    time_t t = curl_getdate(text.c_str(), nullptr);
    if (t == -1) return false;
    struct tm fields {};
    if (!gmtime_r(&t, &fields)) return false;
    time.wYear = static_cast<uint16_t>(fields.tm_year + 1900);
    time.wMonth = static_cast<uint16_t>(fields.tm_mon + 1);
    time.wDayOfWeek = static_cast<uint16_t>(fields.tm_wday);
    time.wDay = static_cast<uint16_t>(fields.tm_mday);
    time.wHour = static_cast<uint16_t>(fields.tm_hour);
    time.wMinute = static_cast<uint16_t>(fields.tm_min);
    time.wSecond = static_cast<uint16_t>(fields.tm_sec);
    time.wMilliseconds = 0;
    return true;
}

}  // namespace pernoly
