// The crawl's connection settings: access type and proxies, credentials, user agent, local-file
// root, time-outs, checker threads and the frontier's per-host task limits.
#pragma once

#include <cstdint>
#include <string>

#include "backend/SaveOptions.h"

namespace pernoly {

inline constexpr uint32_t kAccessPreconfig = 0;
inline constexpr uint32_t kAccessDirect = 1;
inline constexpr uint32_t kAccessProxy = 3;

class CConnectOptions : public CSaveOptions {
public:
    CConnectOptions() = default;
    // Texts are deep copies; the cached proxy texts start empty.
    CConnectOptions(const CConnectOptions& other) = default;
    CConnectOptions& operator=(const CConnectOptions& other) = default;

    void SetAccessType(uint32_t type) { m_accessType = type; }
    void SetProxyHttp(const char* host, uint16_t port);
    void SetProxyHttps(const char* host, uint16_t port, bool cern = false);
    void SetProxyFtp(const char* host, uint16_t port, bool cern = false);
    void SetProxyGopher(const char* host, uint16_t port, bool cern = false);
    void SetProxySocks(const char* host, uint16_t port);
    // True also sets the three CERN flags; false leaves them.
    void SetProxyAllSame(bool same);
    void SetProxyBypassList(const char* list) { AssignString(list, m_proxyBypassList); }
    void SetProxyBypassLocal(bool local) { m_proxyBypassLocal = local; }
    void SetProxyUserPassword(const char* user, const char* password);
    void SetAgentName(const char* agent) { AssignString(agent, m_agentName); }
    void SetFtpUserPassword(const char* user, const char* password);
    void SetFtpPasvMode(bool passive) { m_ftpPasvMode = passive; }
    void SetHttpUserPassword(const char* user, const char* password);
    void SetHttpAcceptCookies(bool accept) { m_httpAcceptCookies = accept; }
    void SetHttpsIgnoreCertErrors(bool ignore) { m_httpsIgnoreCertErrors = ignore; }
    void SetFileRoot(const char* root) { AssignString(root, m_fileRoot); }
    void SetJYIndexFilename(const char* name) { AssignString(name, m_jyIndexFilename); }
    void SetConnectRetries(int n) { m_connectRetries = static_cast<uint32_t>(n); }
    void SetConnectTimeout(int seconds) { m_connectTimeout = static_cast<uint32_t>(seconds); }
    void SetDataTimeout(int seconds) { m_dataTimeout = static_cast<uint32_t>(seconds); }
    void SetControlTimeout(int seconds) { m_controlTimeout = static_cast<uint32_t>(seconds); }
    void SetNumThreads(int n) { m_numThreads = static_cast<uint32_t>(n); }
    void SetMaxHttpTasksPerHost(int n) { m_maxHttpTasksPerHost = static_cast<uint32_t>(n); }
    void SetMaxHttpsTasksPerHost(int n) { m_maxHttpsTasksPerHost = static_cast<uint32_t>(n); }
    void SetUrlsPerExtraHttpsTask(int n) { m_urlsPerExtraHttpsTask = static_cast<uint32_t>(n); }
    void SetMaxFileTasksPerHost(int n) { m_maxFileTasksPerHost = static_cast<uint32_t>(n); }
    void SetMaxFtpTasksPerHost(int n) { m_maxFtpTasksPerHost = static_cast<uint32_t>(n); }
    void SetUrlsPerExtraFtpTask(int n) { m_urlsPerExtraFtpTask = static_cast<uint32_t>(n); }
    void SetMaxOtherTasksPerHost(int n) { m_maxOtherTasksPerHost = static_cast<uint32_t>(n); }
    void SetMaxTotalTasksPerHost(int n) { m_maxTotalTasksPerHost = static_cast<uint32_t>(n); }
    void SetMaxTotalTasks(int n) { m_maxTotalTasks = static_cast<uint32_t>(n); }

    uint32_t GetAccessType() const { return m_accessType; }
    uint16_t GetProxyHttp(std::string& host) const;
    uint16_t GetProxyHttps(std::string& host, bool* cern = nullptr) const;
    uint16_t GetProxyFtp(std::string& host, bool* cern = nullptr) const;
    uint16_t GetProxyGopher(std::string& host, bool* cern = nullptr) const;
    uint16_t GetProxySocks(std::string& host) const;
    bool GetProxyAllSame() const { return m_proxyAllSame; }
    // The CERN flags count only when named proxies are in use.
    bool IsHttpsCernProxy() const { return m_accessType == kAccessProxy && m_proxyHttpsCern; }
    bool IsFtpCernProxy() const { return m_accessType == kAccessProxy && m_proxyFtpCern; }
    bool IsGopherCernProxy() const { return m_accessType == kAccessProxy && m_proxyGopherCern; }
    const char* GetProxyBypassList() const { return TextOf(m_proxyBypassList); }
    bool GetProxyBypassLocal() const { return m_proxyBypassLocal; }
    void GetProxyUserPassword(std::string& user, std::string& password) const;
    const char* GetAgentName() const { return TextOf(m_agentName); }
    void GetFtpUserPassword(std::string& user, std::string& password) const;
    bool GetFtpPasvMode() const { return m_ftpPasvMode; }
    void GetHttpUserPassword(std::string& user, std::string& password) const;
    // The log-in of an HTTP request: the URL's own user and password as given, else these
    // settings' when the URL has neither. True when there is one to send: a password without a
    // user name is one, for every request alike.
    bool HttpLogInFor(std::string& user, std::string& password) const;
    bool GetHttpAcceptCookies() const { return m_httpAcceptCookies; }
    bool GetHttpsIgnoreCertErrors() const { return m_httpsIgnoreCertErrors; }
    const char* GetFileRoot() const { return TextOf(m_fileRoot); }
    const char* GetJYIndexFilename() const { return TextOf(m_jyIndexFilename); }
    int GetConnectRetries() const { return static_cast<int>(m_connectRetries); }
    int GetConnectTimeout() const { return static_cast<int>(m_connectTimeout); }
    int GetDataTimeout() const { return static_cast<int>(m_dataTimeout); }
    int GetControlTimeout() const { return static_cast<int>(m_controlTimeout); }
    int GetNumThreads() const { return static_cast<int>(m_numThreads); }
    int GetMaxHttpTasksPerHost() const { return static_cast<int>(m_maxHttpTasksPerHost); }
    int GetMaxHttpsTasksPerHost() const { return static_cast<int>(m_maxHttpsTasksPerHost); }
    int GetUrlsPerExtraHttpsTask() const { return static_cast<int>(m_urlsPerExtraHttpsTask); }
    int GetMaxFileTasksPerHost() const { return static_cast<int>(m_maxFileTasksPerHost); }
    int GetMaxFtpTasksPerHost() const { return static_cast<int>(m_maxFtpTasksPerHost); }
    int GetUrlsPerExtraFtpTask() const { return static_cast<int>(m_urlsPerExtraFtpTask); }
    int GetMaxOtherTasksPerHost() const { return static_cast<int>(m_maxOtherTasksPerHost); }
    int GetMaxTotalTasksPerHost() const { return static_cast<int>(m_maxTotalTasksPerHost); }
    int GetMaxTotalTasks() const { return static_cast<int>(m_maxTotalTasks); }

    // The proxy list and bypass texts for the internet session; empty unless the access type
    // is 3. The pointer stays valid until the next call on this record.
    const char* GetProxyList();
    const char* GetProxyBypass();

    // The local file of a file: URL: the decoded path under FileRoot (or "/"), "//host/path"
    // for another host. Empty when the decoded path holds a NUL or a ".." segment, so that a
    // URL never names a file outside the one it spells.
    std::string UrlPathToLocalPath(const std::string& host, const std::string& urlPath) const;

    void Exchange(int mode, const std::string& iniFile, IParameterStore* database) override;

private:
    uint32_t m_accessType = kAccessPreconfig;
    OptionText m_proxyHttp{""};
    OptionText m_proxyHttps{""};
    OptionText m_proxyFtp{""};
    OptionText m_proxyGopher{""};
    OptionText m_proxySocks{""};
    uint16_t m_proxyHttpPort = 8080;
    uint16_t m_proxyHttpsPort = 8081;
    uint16_t m_proxyFtpPort = 8082;
    uint16_t m_proxyGopherPort = 8083;
    uint16_t m_proxySocksPort = 1080;
    bool m_proxyHttpsCern = false;
    bool m_proxyFtpCern = false;
    bool m_proxyGopherCern = false;
    bool m_proxyAllSame = false;
    OptionText m_proxyBypassList{""};
    bool m_proxyBypassLocal = false;
    OptionText m_proxyUser{""};
    OptionText m_proxyPassword{""};
    OptionText m_agentName{""};
    OptionText m_ftpUser{""};
    OptionText m_ftpPassword{""};
    bool m_ftpPasvMode = false;
    OptionText m_httpUser{""};
    OptionText m_httpPassword{""};
    bool m_httpAcceptCookies = true;
    bool m_httpsIgnoreCertErrors = false;
    OptionText m_jyIndexFilename;
    OptionText m_fileRoot;
    uint32_t m_connectRetries = 1;
    uint32_t m_connectTimeout = 30;
    uint32_t m_dataTimeout = 30;
    uint32_t m_controlTimeout = 30;
    uint32_t m_numThreads = 6;
    uint32_t m_maxHttpTasksPerHost = 6;
    uint32_t m_maxHttpsTasksPerHost = 4;
    uint32_t m_urlsPerExtraHttpsTask = 10;
    uint32_t m_maxFileTasksPerHost = 6;
    uint32_t m_maxFtpTasksPerHost = 2;
    uint32_t m_urlsPerExtraFtpTask = 20;
    uint32_t m_maxOtherTasksPerHost = 1;
    uint32_t m_maxTotalTasksPerHost = 10;
    uint32_t m_maxTotalTasks = 30;

    // A text that a copy of the record does not take over.
    struct CachedText {
        std::string text;
        CachedText() = default;
        CachedText(const CachedText&) {}
        CachedText& operator=(const CachedText&) { return *this; }
    };
    // The last proxy texts built; neither persisted nor copied.
    CachedText m_proxyListCache;
    CachedText m_proxyBypassCache;
};

}  // namespace pernoly
