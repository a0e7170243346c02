// The internet session over libcurl: the settings every request of one crawl or publishing
// step shares (user agent, proxies and bypass list, time-outs, cookies) and the share handle
// that holds the DNS cache, TLS sessions and cookies of all its requests. Connections and
// requests (InternetHttp.h, InternetFtp.h) are opened through it; each lives on one thread,
// the session itself may be used from every thread at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/InternetError.h"

typedef void CURL;
typedef void CURLSH;

namespace pernoly {

enum : int {
    INTERNET_OPEN_TYPE_PRECONFIG = 0,  // the environment's proxies (http_proxy, no_proxy, ...)
    INTERNET_OPEN_TYPE_DIRECT = 1,
    INTERNET_OPEN_TYPE_PROXY = 3,  // the proxy list and bypass list of the settings
};

struct InternetSessionSettings {
    std::string agent;  // User-Agent; none is sent when empty
    int accessType = INTERNET_OPEN_TYPE_DIRECT;
    // "h:p" for every scheme, or blank-separated entries "http://h:p", "https=https://h:p",
    // "ftp=http://h:p", "socks=h:p"; an entry without "scheme=" serves the schemes that have
    // no entry of their own.
    std::string proxyList;
    // Hosts reached without the proxy: entries separated by ';' or blanks, '*' wildcards,
    // "<local>" for host names without a dot.
    std::string proxyBypass;
    uint32_t connectTimeoutMs = 30000;
    uint32_t dataTimeoutMs = 30000;     // no byte for this long while the caller waits: time-out
    uint32_t controlTimeoutMs = 30000;  // FTP control replies
    int connectRetries = 1;             // kept for the settings; libcurl tries every address of a host once
    bool acceptCookies = true;          // cookies live in the session, in memory only
    std::string caFile;                 // certificate authorities; the system's when empty
    std::string crlFile;                // revocation list; no revocation check when empty
};

// The longest one request may take from its start to its last byte, however steadily the bytes
// come: the connect time-out plus four data time-outs; 0 (none) without a data time-out. A
// server that trickles a byte at a time must not hold a worker and its host for ever.
int64_t RequestDeadlineMs(const InternetSessionSettings& settings);

// The proxy for one request. nullopt: the environment decides; "": no proxy; else the proxy
// URL for libcurl.
std::optional<std::string> ChooseProxy(const InternetSessionSettings& settings, std::string_view scheme,
                                       std::string_view host);
// True when the host is on the bypass list.
bool IsProxyBypassed(std::string_view bypassList, std::string_view host);

class CInternetSession {
public:
    // Throws CInternetException when libcurl cannot be set up.
    explicit CInternetSession(const InternetSessionSettings& settings);
    ~CInternetSession();
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    const InternetSessionSettings& Settings() const { return m_settings; }

    // Asked while any request of the session waits; true cancels it with
    // ERROR_INTERNET_OPERATION_CANCELLED. Set before requests start.
    void SetCancelCheck(std::function<bool()> isCancelled) { m_cancel = std::move(isCancelled); }
    bool IsCancelled() const { return m_cancel && m_cancel(); }

    std::optional<std::string> ProxyFor(std::string_view scheme, std::string_view host) const {
        return ChooseProxy(m_settings, scheme, host);
    }
    // True when a request for the scheme and host goes through a proxy, which then resolves
    // the name itself.
    bool GoesThroughProxy(std::string_view scheme, std::string_view host) const;

    // Sets the options every transfer of the session shares (share handle, agent, time-outs,
    // proxy for the URL's scheme and host, certificate files, no signals). Layer use.
    void ApplyCommonOptions(CURL* easy, std::string_view scheme, std::string_view host) const;

    // Opens a whole URL in one transfer and reads at most maxBytes of its body; the answer is
    // the response status (HTTP, or the proxy's for a URL sent through an HTTP proxy) and
    // body receives the bytes. Throws CInternetException.
    long OpenUrl(const std::string& url, size_t maxBytes, std::string* body = nullptr) const;

private:
    InternetSessionSettings m_settings;
    std::function<bool()> m_cancel;
    CURLSH* m_share = nullptr;
    std::mutex m_locks[8];
};

// The internet error dialog has no window here: it shows nothing and answers ERROR_CANCELLED.
uint32_t InternetErrorDialog(uint32_t error, uint32_t flags);

// The platform's host-name lookup before a first connection: true only when the name is
// known not to exist (every other failure, a temporary one included, answers false).
// "localhost" and the names ending in ".localhost" exist, as the requests read them.
bool HostNameNotFound(const std::string& host);

// A URL text for libcurl with each byte outside the unreserved set and '/' percent-encoded.
std::string CurlPathEscape(std::string_view path);

}  // namespace pernoly
