/*
 * Holds the connection settings, builds the proxy texts from them, maps file: URL paths to local
 * names and passes the persisted fields to the base class's exchange helpers. A proxy's host and
 * port, with a CERN flag for three of the protocols, are set and read together in one call.
 * GetProxyList and GetProxyBypass rebuild their text on each call in a buffer of the record, which
 * is why they are not const and why a later call changes what an earlier pointer shows. Nothing
 * here takes a lock, so callers that share a record between threads must arrange that themselves.
 */
#include "backend/ConnectOptions.h"

#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

// Exchange files the task limits and the URLs-per-extra-task figures under TuningOptions and the
// rest, NumThreads included, under ConnectOptions. A key moved between the two would no longer
// match settings stored under the old section.
const char* const kConnectSection = "ConnectOptions";
const char* const kTuningSection = "TuningOptions";

// Turns an unset text into an empty one, so the code below can test and join texts without first
// asking whether they exist. A new record has both kinds: m_fileRoot starts unset, the proxy hosts
// start as "".
std::string TextOrEmpty(const OptionText& text) { return text ? *text : std::string(); }

}  // namespace

void CConnectOptions::SetProxyHttp(const char* host, uint16_t port) {
    AssignString(host, m_proxyHttp);
    m_proxyHttpPort = port;
}

// The declaration defaults cern to false, so a call with just a host and port clears a flag set
// earlier, also one set by SetProxyAllSame. Call SetProxyAllSame(true) after the single proxies
// when both are used.
void CConnectOptions::SetProxyHttps(const char* host, uint16_t port, bool cern) {
    AssignString(host, m_proxyHttps);
    m_proxyHttpsPort = port;
    m_proxyHttpsCern = cern;
}

void CConnectOptions::SetProxyFtp(const char* host, uint16_t port, bool cern) {
    AssignString(host, m_proxyFtp);
    m_proxyFtpPort = port;
    m_proxyFtpCern = cern;
}

void CConnectOptions::SetProxyGopher(const char* host, uint16_t port, bool cern) {
    AssignString(host, m_proxyGopher);
    m_proxyGopherPort = port;
    m_proxyGopherCern = cern;
}

void CConnectOptions::SetProxySocks(const char* host, uint16_t port) {
    AssignString(host, m_proxySocks);
    m_proxySocksPort = port;
}

// Going from true back to false does not bring the earlier flags back: all three stay true until
// their own setters or Exchange change them. The hosts and ports of the other protocols are left
// as they were, so they count again once same is false.
void CConnectOptions::SetProxyAllSame(bool same) {
    m_proxyAllSame = same;
    if (same) m_proxyHttpsCern = m_proxyFtpCern = m_proxyGopherCern = true;
}

void CConnectOptions::SetProxyUserPassword(const char* user, const char* password) {
    AssignString(user, m_proxyUser);
    AssignString(password, m_proxyPassword);
}

void CConnectOptions::SetFtpUserPassword(const char* user, const char* password) {
    AssignString(user, m_ftpUser);
    AssignString(password, m_ftpPassword);
}

void CConnectOptions::SetHttpUserPassword(const char* user, const char* password) {
    AssignString(user, m_httpUser);
    AssignString(password, m_httpPassword);
}

uint16_t CConnectOptions::GetProxyHttp(std::string& host) const {
    host = TextOrEmpty(m_proxyHttp);
    return m_proxyHttpPort;
}

// The port comes back even when no proxy is named: a new record gives an empty host with 8081.
// Callers must therefore test the host, not the port, to learn whether there is a proxy. A null
// cern skips the flag.
uint16_t CConnectOptions::GetProxyHttps(std::string& host, bool* cern) const {
    host = TextOrEmpty(m_proxyHttps);
    if (cern) *cern = m_proxyHttpsCern;
    return m_proxyHttpsPort;
}

uint16_t CConnectOptions::GetProxyFtp(std::string& host, bool* cern) const {
    host = TextOrEmpty(m_proxyFtp);
    if (cern) *cern = m_proxyFtpCern;
    return m_proxyFtpPort;
}

uint16_t CConnectOptions::GetProxyGopher(std::string& host, bool* cern) const {
    host = TextOrEmpty(m_proxyGopher);
    if (cern) *cern = m_proxyGopherCern;
    return m_proxyGopherPort;
}

uint16_t CConnectOptions::GetProxySocks(std::string& host) const {
    host = TextOrEmpty(m_proxySocks);
    return m_proxySocksPort;
}

void CConnectOptions::GetProxyUserPassword(std::string& user, std::string& password) const {
    user = TextOrEmpty(m_proxyUser);
    password = TextOrEmpty(m_proxyPassword);
}

void CConnectOptions::GetFtpUserPassword(std::string& user, std::string& password) const {
    user = TextOrEmpty(m_ftpUser);
    password = TextOrEmpty(m_ftpPassword);
}

void CConnectOptions::GetHttpUserPassword(std::string& user, std::string& password) const {
    user = TextOrEmpty(m_httpUser);
    password = TextOrEmpty(m_httpPassword);
}

// The parameters are both input and output: they arrive with the URL's own log-in and may leave
// with the one from the settings.
bool CConnectOptions::HttpLogInFor(std::string& user, std::string& password) const {
    // The pair is replaced as a whole or not at all. A URL with user "ann" and no password keeps
    // the empty password, since filling in the stored one would send it along with a different
    // user's name.
    if (user.empty() && password.empty()) GetHttpUserPassword(user, password);
    return !user.empty() || !password.empty();
}

const char* CConnectOptions::GetProxyList() {
    std::string& out = m_proxyListCache.text;
    out.clear();
    // The buffer is cleared before this test, so a list built while named proxies were in use does
    // not linger after the access type changes.
    if (m_accessType != kAccessProxy) return out.c_str();
    auto host = [](const OptionText& t) { return TextOrEmpty(t); };
    // One proxy serves all protocols here, so the text is just the HTTP host and port, such as
    // "px:8080", with no scheme or protocol prefix. The other stored hosts, SOCKS included, are
    // ignored.
    if (m_proxyAllSame) {
        out = StringPrintf("%s:%d", host(m_proxyHttp).c_str(), m_proxyHttpPort);
        return out.c_str();
    }
    if (!host(m_proxyHttp).empty()) out += StringPrintf("http://%s:%u ", host(m_proxyHttp).c_str(), m_proxyHttpPort);
    if (!host(m_proxyHttps).empty())
        out += StringPrintf("https=%s://%s:%u ", m_proxyHttpsCern ? "http" : "https", host(m_proxyHttps).c_str(),
                            m_proxyHttpsPort);
    if (!host(m_proxyFtp).empty())
        out += StringPrintf("ftp=%s://%s:%u ", m_proxyFtpCern ? "http" : "ftp", host(m_proxyFtp).c_str(),
                            m_proxyFtpPort);
    if (!host(m_proxyGopher).empty())
        out += StringPrintf("gopher=%s://%s:%u ", m_proxyGopherCern ? "http" : "gopher", host(m_proxyGopher).c_str(),
                            m_proxyGopherPort);
    if (!host(m_proxySocks).empty()) out += StringPrintf("socks=%s:%u ", host(m_proxySocks).c_str(), m_proxySocksPort);
    return out.c_str();
}

const char* CConnectOptions::GetProxyBypass() {
    std::string& out = m_proxyBypassCache.text;
    out.clear();
    if (m_accessType != kAccessProxy) return out.c_str();
    out = TextOrEmpty(m_proxyBypassList);
    // "<local>" is one more entry of the blank-separated list: "*.lan" becomes "*.lan <local>",
    // and an empty list becomes "<local>" without a leading blank.
    if (m_proxyBypassLocal) out += out.empty() ? "<local>" : " <local>";
    return out.c_str();
}

// Works in three steps whose order matters: decode, check the decoded text, then put the host or
// root in front. Checking before decoding would miss "%2e%2e", and the root itself is not subject
// to the check.
std::string CConnectOptions::UrlPathToLocalPath(const std::string& host, const std::string& urlPath) const {
    // One leading slash is dropped because the prefixes added at the end supply their own.
    size_t start = (!urlPath.empty() && urlPath[0] == '/') ? 1 : 0;
    std::string decoded;
    for (size_t i = start; i < urlPath.size(); ++i) {
        char c = urlPath[i];
        // An escape counts only when two hex digits follow; otherwise the "%" is copied as it
        // stands, so "100%" stays "100%". For "%41" the digits give 4 * 16 + 1 = 65, the letter A,
        // and i moves past both of them.
        if (c == '%' && i + 2 < urlPath.size() && HexDigitValue(urlPath[i + 1]) >= 0 &&
            HexDigitValue(urlPath[i + 2]) >= 0) {
            decoded.push_back(
                static_cast<char>(HexDigitValue(urlPath[i + 1]) * 16 + HexDigitValue(urlPath[i + 2])));
            i += 2;
        } else if (c == '+') {
            decoded.push_back(' ');
        } else {
            decoded.push_back(c);
        }
    }
    // Decoding can make a NUL or a ".." that the URL's own dot-segment removal never saw.
    if (decoded.find('\0') != std::string::npos) return {};
    // Compares whole segments, so "a..b" and "..." pass while "a/../b" is refused. The bound
    // includes size() so that the segment after a final slash is visited as an empty one; pos then
    // becomes size() + 1 and the loop ends.
    for (size_t pos = 0; pos <= decoded.size();) {
        size_t end = decoded.find('/', pos);
        if (end == std::string::npos) end = decoded.size();
        if (decoded.compare(pos, end - pos, "..") == 0) return {};
        pos = end + 1;
    }
    // A named host takes precedence, and FileRoot plays no part in that form.
    if (!host.empty()) return "//" + host + "/" + decoded;
    const std::string root = TextOrEmpty(m_fileRoot);
    if (root.empty()) return "/" + decoded;
    // Adds the slash only if the root lacks it: "/srv" and "/srv/" both turn "a/b" into
    // "/srv/a/b". Without it the root's last folder and the first segment would run together.
    return root + (root.back() == '/' ? "" : "/") + decoded;
}

// One list serves whatever mode asks for, so a field added here is covered in each direction at
// once. The defaults repeat the member initializers in the header; change both together, or a new
// record and one filled from defaults will differ.
void CConnectOptions::Exchange(int mode, const std::string& ini, IParameterStore* db) {
    const std::string c = kConnectSection;
    const std::string t = kTuningSection;
    ExchangeDword(c, "AccessType", m_accessType, kAccessPreconfig, mode, ini, db);
    ExchangeString(c, "ProxyHttp", m_proxyHttp, "", mode, ini, db);
    ExchangeString(c, "ProxyHttps", m_proxyHttps, "", mode, ini, db);
    ExchangeString(c, "ProxyFtp", m_proxyFtp, "", mode, ini, db);
    ExchangeString(c, "ProxyGopher", m_proxyGopher, "", mode, ini, db);
    ExchangeString(c, "ProxySocks", m_proxySocks, "", mode, ini, db);
    ExchangeShort(c, "ProxyHttpPort", m_proxyHttpPort, 8080, mode, ini, db);
    ExchangeShort(c, "ProxyHttpsPort", m_proxyHttpsPort, 8081, mode, ini, db);
    ExchangeShort(c, "ProxyFtpPort", m_proxyFtpPort, 8082, mode, ini, db);
    ExchangeShort(c, "ProxyGopherPort", m_proxyGopherPort, 8083, mode, ini, db);
    ExchangeShort(c, "ProxySocksPort", m_proxySocksPort, 1080, mode, ini, db);
    ExchangeBool(c, "ProxyHttpsCern", m_proxyHttpsCern, false, mode, ini, db);
    ExchangeBool(c, "ProxyFtpCern", m_proxyFtpCern, false, mode, ini, db);
    ExchangeBool(c, "ProxyGopherCern", m_proxyGopherCern, false, mode, ini, db);
    // Exchanged as a plain field, without SetProxyAllSame, so the three CERN flags keep the values
    // of their own keys.
    ExchangeBool(c, "ProxyAllSame", m_proxyAllSame, false, mode, ini, db);
    ExchangeString(c, "ProxyBypassList", m_proxyBypassList, "", mode, ini, db);
    ExchangeBool(c, "ProxyBypassLocal", m_proxyBypassLocal, false, mode, ini, db);
    ExchangeString(c, "ProxyUser", m_proxyUser, "", mode, ini, db);
    // The three passwords go through ExchangeSecret, unlike the user names beside them; a new
    // credential field belongs with them.
    ExchangeSecret(c, "ProxyPassword", m_proxyPassword, LegacySecretForm::Plain, mode, ini, db);
    ExchangeString(c, "AgentName", m_agentName, "", mode, ini, db);
    ExchangeString(c, "FtpUser", m_ftpUser, "", mode, ini, db);
    ExchangeSecret(c, "FtpPassword", m_ftpPassword, LegacySecretForm::Plain, mode, ini, db);
    ExchangeBool(c, "FtpPasvMode", m_ftpPasvMode, false, mode, ini, db);
    ExchangeString(c, "HttpUser", m_httpUser, "", mode, ini, db);
    ExchangeSecret(c, "HttpPassword", m_httpPassword, LegacySecretForm::Plain, mode, ini, db);
    ExchangeBool(c, "HttpAcceptCookies", m_httpAcceptCookies, true, mode, ini, db);
    ExchangeBool(c, "HttpsIgnoreCertErrors", m_httpsIgnoreCertErrors, false, mode, ini, db);
    // The default of this text and of FileRoot is null rather than "", matching members that start
    // unset. The file checker treats a null and an empty index name alike.
    ExchangeString(c, "JYindexFilename", m_jyIndexFilename, nullptr, mode, ini, db);
    ExchangeString(c, "FileRoot", m_fileRoot, nullptr, mode, ini, db);
    ExchangeDword(c, "ConnectRetries", m_connectRetries, 1, mode, ini, db);
    ExchangeDword(c, "ConnectTimeout", m_connectTimeout, 30, mode, ini, db);
    ExchangeDword(c, "DataTimeout", m_dataTimeout, 30, mode, ini, db);
    ExchangeDword(c, "ControlTimeout", m_controlTimeout, 30, mode, ini, db);
    ExchangeDword(c, "NumThreads", m_numThreads, 6, mode, ini, db);
    ExchangeDword(t, "MaxHttpTasksPerHost", m_maxHttpTasksPerHost, 6, mode, ini, db);
    ExchangeDword(t, "MaxHttpsTasksPerHost", m_maxHttpsTasksPerHost, 4, mode, ini, db);
    ExchangeDword(t, "UrlsPerExtraHttpsTask", m_urlsPerExtraHttpsTask, 10, mode, ini, db);
    ExchangeDword(t, "MaxFileTasksPerHost", m_maxFileTasksPerHost, 6, mode, ini, db);
    ExchangeDword(t, "MaxFtpTasksPerHost", m_maxFtpTasksPerHost, 2, mode, ini, db);
    ExchangeDword(t, "UrlsPerExtraFtpTask", m_urlsPerExtraFtpTask, 20, mode, ini, db);
    ExchangeDword(t, "MaxOtherTasksPerHost", m_maxOtherTasksPerHost, 1, mode, ini, db);
    ExchangeDword(t, "MaxTotalTasksPerHost", m_maxTotalTasksPerHost, 10, mode, ini, db);
    ExchangeDword(t, "MaxTotalTasks", m_maxTotalTasks, 30, mode, ini, db);
}

}  // namespace pernoly
