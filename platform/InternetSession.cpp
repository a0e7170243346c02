/*
 * Gives each session one libcurl share handle, guarded by the session's own mutexes, and puts the
 * session's settings on every transfer. The proxy is decided in two stages: ChooseProxy works from
 * the settings alone, and when these leave the choice to the environment, libcurl makes it while
 * GoesThroughProxy predicts the outcome from the same variables. ApplyCommonOptions hands that
 * choice to an easy handle, and OpenUrl builds a complete one-shot transfer on top of it. The free
 * functions at the end need no session.
 */
#include "platform/InternetSession.h"

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdlib>
#include <vector>

#include "platform/InternetTransfer.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == ';' || IsAsciiSpace(static_cast<unsigned char>(c))) {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

// '*' matches any run of characters; the comparison ignores ASCII case.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
    // On a mismatch the last '*' swallows one more character and matching resumes behind it.
    // Pattern "*ab" on "aab" first matches 'a', fails on the second 'a', then restarts with mark 1
    // and succeeds. Only the latest star needs remembering, so there is no recursion.
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && AsciiLower(pattern.substr(p, 1)) == AsciiLower(text.substr(t, 1))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The user pointer is the session's array of eight mutexes, and the mask keeps the index inside
// it. The access mode is ignored, so shared readers exclude each other too.
void CurlLock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<std::mutex*>(user)[static_cast<int>(data) & 7].lock();
}

// Must compute the same index as CurlLock, or a different mutex would be released than the one
// taken.
void CurlUnlock(CURL*, curl_lock_data data, void* user) {
    static_cast<std::mutex*>(user)[static_cast<int>(data) & 7].unlock();
}

std::once_flag g_curlInit;

// A variable that is set but empty counts as unset and falls through to all_proxy. Returns null
// when no proxy is configured.
const char* EnvProxyFor(std::string_view scheme) {
    auto get = [](const char* a, const char* b) -> const char* {
        const char* v = std::getenv(a);
        if (!v || !*v) v = std::getenv(b);
        return v && *v ? v : nullptr;
    };
    const char* v = nullptr;
    if (scheme == "http")
        v = std::getenv("http_proxy");  // libcurl reads only the lower-case name
    else if (scheme == "https")
        v = get("https_proxy", "HTTPS_PROXY");
    else if (scheme == "ftp")
        v = get("ftp_proxy", "FTP_PROXY");
    if (!v || !*v) v = get("all_proxy", "ALL_PROXY");
    return v && *v ? v : nullptr;
}

bool EnvNoProxy(std::string_view host) {
    const char* list = std::getenv("no_proxy");
    if (!list || !*list) list = std::getenv("NO_PROXY");
    if (!list) return false;
    std::string entries = list;
    for (char& c : entries)
        if (c == ',') c = ' ';
    std::string h = AsciiLower(host);
    for (std::string e : SplitList(entries)) {
        if (e == "*") return true;
        e = AsciiLower(e);
        if (!e.empty() && e[0] == '.') e.erase(0, 1);
        if (h == e) return true;
        if (h.size() > e.size() && h.compare(h.size() - e.size(), e.size(), e) == 0 &&
            h[h.size() - e.size() - 1] == '.')
            return true;
    }
    return false;
}

}  // namespace

bool IsProxyBypassed(std::string_view bypassList, std::string_view host) {
    for (const std::string& entry : SplitList(bypassList)) {
        if (EqualsNoCase(entry, "<local>")) {
            // An empty host is not local, though a "*" entry still matches it.
            if (!host.empty() && host.find('.') == std::string_view::npos) return true;
        } else if (WildcardMatch(entry, host)) {
            return true;
        }
    }
    return false;
}

// The scheme must come in lower case: keys from the list are lowered and then compared with it
// exactly.
std::optional<std::string> ChooseProxy(const InternetSessionSettings& settings, std::string_view scheme,
                                       std::string_view host) {
    if (settings.accessType == INTERNET_OPEN_TYPE_PRECONFIG) return std::nullopt;
    if (settings.accessType != INTERNET_OPEN_TYPE_PROXY) return std::string();
    if (IsProxyBypassed(settings.proxyBypass, host)) return std::string();
    std::string own, generic, socks;
    bool ownFound = false;
    for (const std::string& entry : SplitList(settings.proxyList)) {
        size_t eq = entry.find('=');
        size_t sep = entry.find("://");
        std::string key, value = entry;
        if (eq != std::string::npos && (sep == std::string::npos || eq < sep)) {
            key = AsciiLower(entry.substr(0, eq));
            value = entry.substr(eq + 1);
        }
        std::string lowerValue = AsciiLower(value);
        if (key == "socks") {
            // The last socks entry wins, whereas the first one wins for scheme and generic
            // entries.
            socks = "socks4://" + value;
            continue;
        }
        if (lowerValue.rfind("ftp://", 0) == 0 || lowerValue.rfind("gopher://", 0) == 0) {
            // A native FTP or gopher gateway has no libcurl counterpart: such a scheme goes
            // direct.
            value.clear();
        } else if (lowerValue.find("://") == std::string::npos) {
            value = "http://" + value;
        }
        if (key.empty()) {
            if (generic.empty()) generic = value;
        } else if (key == scheme && !ownFound) {
            own = value;
            ownFound = true;
        }
    }
    // Tests the flag, not the text: an entry for this scheme whose gateway was cleared above must
    // return empty and go direct instead of falling back to the generic proxy.
    if (ownFound) return own;
    if (!generic.empty()) return generic;
    return socks;
}

CInternetSession::CInternetSession(const InternetSessionSettings& settings) : m_settings(settings) {
    CURLcode init = CURLE_OK;
    // libcurl's global set-up runs once per process; sessions constructed at the same time on
    // other threads wait here until it is done.
    std::call_once(g_curlInit, [&] { init = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (init != CURLE_OK) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, curl_easy_strerror(init));
    m_share = curl_share_init();
    if (!m_share) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    curl_share_setopt(m_share, CURLSHOPT_LOCKFUNC, CurlLock);
    curl_share_setopt(m_share, CURLSHOPT_UNLOCKFUNC, CurlUnlock);
    curl_share_setopt(m_share, CURLSHOPT_USERDATA, static_cast<void*>(m_locks));
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    if (m_settings.acceptCookies) curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

// libcurl refuses to free a share handle that easy handles still use, so connections must be
// destroyed before their session.
CInternetSession::~CInternetSession() {
    if (m_share) curl_share_cleanup(m_share);
}

bool CInternetSession::GoesThroughProxy(std::string_view scheme, std::string_view host) const {
    std::optional<std::string> proxy = ProxyFor(scheme, host);
    if (proxy) return !proxy->empty();
    // Reached only when the settings defer to the environment; the answer has to agree with what
    // libcurl will do by itself.
    return EnvProxyFor(scheme) != nullptr && !EnvNoProxy(host);
}

void CInternetSession::ApplyCommonOptions(CURL* easy, std::string_view scheme, std::string_view host) const {
    curl_easy_setopt(easy, CURLOPT_SHARE, m_share);
    // Without this libcurl may use signals for name-lookup time-outs, which is unsafe when several
    // threads run transfers.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,ftp,gopher");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_settings.agent.empty() ? nullptr : m_settings.agent.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_settings.connectTimeoutMs));
    // This option takes whole seconds, so the value is rounded up: 1500 ms becomes 2, and a
    // time-out under a second does not shrink to 0.
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>((m_settings.controlTimeoutMs + 999) / 1000));
    std::optional<std::string> proxy = ProxyFor(scheme, host);
    // Null leaves the choice to the environment, while an empty string switches proxies off even
    // if the variables are set. libcurl copies the text, so the local may go away.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy ? proxy->c_str() : nullptr);
    if (!m_settings.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, m_settings.caFile.c_str());
    if (!m_settings.crlFile.empty()) curl_easy_setopt(easy, CURLOPT_CRLFILE, m_settings.crlFile.c_str());
}

long CInternetSession::OpenUrl(const std::string& url, size_t maxBytes, std::string* body) const {
    CCurlEasy easy;
    std::string scheme, host;
    SplitUrlSchemeHost(url, scheme, host);
    ApplyCommonOptions(easy.Get(), scheme, host);
    if (m_settings.acceptCookies && scheme != "ftp") curl_easy_setopt(easy.Get(), CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(easy.Get(), CURLOPT_URL, url.c_str());
    if (scheme == "ftp") curl_easy_setopt(easy.Get(), CURLOPT_TRANSFERTEXT, 1L);
    CBlockingTransfer transfer(*this, easy.Get(), scheme == "ftp");
    transfer.CaptureBody(maxBytes, body);
    transfer.Perform();
    // Stays 0 when no response code was received.
    long status = 0;
    curl_easy_getinfo(easy.Get(), CURLINFO_RESPONSE_CODE, &status);
    return status;
}

int64_t RequestDeadlineMs(const InternetSessionSettings& settings) {
    if (settings.dataTimeoutMs == 0) return 0;
    // Widened before multiplying, since four large 32-bit time-outs could overflow. With 30000 for
    // both the result is 150000 ms.
    return static_cast<int64_t>(settings.connectTimeoutMs) + 4 * static_cast<int64_t>(settings.dataTimeoutMs);
}

uint32_t InternetErrorDialog(uint32_t, uint32_t) {
    return ERROR_CANCELLED;
}

bool HostNameNotFound(const std::string& host) {
    // The HTTP library answers "localhost" and every name below it with the loopback address
    // itself, without asking the system, so the system's answer would contradict its requests.
    const std::string name = AsciiLower(host);
    // 10 is the length of ".localhost"; the size test demands at least one character before it.
    if (name == "localhost" || (name.size() > 10 && name.compare(name.size() - 10, 10, ".localhost") == 0))
        return false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (result) freeaddrinfo(result);
    // Only this code means the name does not exist; a temporary failure such as EAI_AGAIN answers
    // false.
    return rc == EAI_NONAME;
}

// Expects an unescaped path: '%' is encoded as well, so "%20" would become "%2520". '?' and '#'
// are encoded too and cannot start a query or fragment.
std::string CurlPathEscape(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        // As a plain char, a byte above 127 may be negative and would index kHex out of range;
        // 0xE9 correctly gives "%E9".
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~' || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace pernoly
