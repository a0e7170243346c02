/*
 * Checks one link over HTTP or HTTPS: it sends the request, sorts the answer by status category
 * and, when content is wanted, passes the body to the content reader. BeginCheck resets the state
 * for each check, Check loops over Send until there is a result, and EndCheck offers the
 * connection back to the driver. A page already in memory may be handed over instead, and
 * FinishRead then completes it. The request, the connection object and m_connected are shared by
 * nearly all steps. Send returns false once it has reported the outcome itself or requeued the
 * URL, so its caller just stops.
 */
#include "backend/HttpRefChecker.h"

#include <algorithm>
#include <cstdio>

#include "backend/ConnectOptions.h"
#include "backend/Exception.h"
#include "backend/HtmlLexer.h"
#include "backend/ITaskManager.h"
#include "backend/LinkStatus.h"
#include "backend/ScanOptions.h"
#include "backend/UrlString.h"
#include "backend/Utf8PageFile.h"
#include "platform/InternetError.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

const char* const kAcceptTypes[] = {
    "application/octet-stream", "application/*", "audio/*",    "image/gif", "image/jpeg", "image/pjpeg",
    "image/x-xbitmap",          "image/*",       "video/mpeg", "video/*",   "*/*"};

// The common base of the flags for each request; Send adds the cookie and secure flags to a copy,
// according to the options and the scheme.
constexpr uint32_t kRequestFlags = 0x8460c000u;
// A page up to this size is read whole before it is parsed, so that its connection serves the
// next check meanwhile; a larger one is parsed as it arrives, on its connection, unless the
// driver has room for it and it is no larger than the second bound.
constexpr size_t kBodyReadAhead = 1u << 20;
// Upper bound for reading a page whole. Between the two bounds the driver must also grant the
// memory through ReserveBody.
constexpr size_t kLargeBodyReadAhead = 8u << 20;

// Send relies on this in two places: to give up a strict resend before credentials are set, and to
// end a check without any retry. A request for a client certificate is not in the set, as Send
// handles it separately.
bool IsCertificateError(uint32_t error) {
    return error == ERROR_INTERNET_SEC_CERT_DATE_INVALID || error == ERROR_INTERNET_SEC_CERT_CN_INVALID ||
           error == ERROR_INTERNET_INVALID_CA || error == ERROR_INTERNET_SEC_INVALID_CERT ||
           error == ERROR_INTERNET_SEC_CERT_REVOKED;
}

bool AllDigitsAndDots(const std::string& host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string::npos;
}

std::vector<std::string> AcceptTypes() {
    return {std::begin(kAcceptTypes), std::end(kAcceptTypes)};
}

}  // namespace

// ---- the driver's idle connections: a driver that keeps none leaves the checker its own

std::unique_ptr<CHttpConnection> IRefCheckDriver::ReleaseConnection(IRefCheckGroup&,
                                                                    std::unique_ptr<CHttpConnection> connection) {
    // Handing the same pointer back makes the checker keep its connection, and its connected state
    // with it, for the next check.
    return connection;
}

// Null makes Connect create a connection of its own.
std::unique_ptr<CHttpConnection> IRefCheckDriver::TakeIdleConnection(IRefCheckGroup&) { return nullptr; }

bool IRefCheckDriver::DeferRead(IRefCheckGroup&, std::unique_ptr<CHttpConnection>&) { return false; }

// With false, ReadContent never gets as far as DeferRead, and the page is parsed while the checker
// still holds its connection.
bool IRefCheckDriver::ReadsAfterRelease(IRefCheckGroup&) { return false; }

// A refusal leaves m_reservedBody at 0, so ReleaseBody is not called for it and the read-ahead
// stays at the smaller bound.
bool IRefCheckDriver::ReserveBody(size_t) { return false; }

void IRefCheckDriver::ReleaseBody(size_t) {}

// ---- the checker

CHttpRefChecker::CHttpRefChecker(IRefCheckDriver& driver, ITaskManager* sink, IRefCheckGroup& group)
    : CRefChecker(driver, sink, group) {}

// The body readers go before the request they draw on. DropBody also returns reserved memory
// through m_driver, so the driver has to outlive the checker.
CHttpRefChecker::~CHttpRefChecker() {
    DropBody();
    CloseConnection();
}

bool CHttpRefChecker::BeginCheck(IRefCheckUrl* url) {
    if (!CRefChecker::BeginCheck(url)) return false;
    m_redirectCount = url->GetRedirectCount();
    // The count comes with the URL, so it spans the whole redirect chain and not just this check:
    // a URL with 5 redirects behind it is still checked, one with 6 is reported and refused.
    if (m_redirectCount > 5) {
        ReportStatus(kStatusHttpTooManyRedirects);
        return false;
    }
    m_contentWanted = url->WantsContent();
    m_pathRepaired = false;
    m_continueCount = 0;
    return true;
}

void CHttpRefChecker::Check() {
    // Content is fetched only for link kinds that get parsed. Clearing the wish here also lets
    // Send try HEAD instead of GET.
    if (!IsReadLinkKind(m_url->GetLinkKind())) m_contentWanted = false;
    m_requestPath = m_url->GetPath();
    if (m_requestPath.rfind("../", 0) == 0 || m_requestPath.rfind("/../", 0) == 0) {
        // Each pass removes one leading parent step and leaves the slash: "../../a" becomes
        // "/../a", then "/a". Parent steps further inside the path are left alone.
        while (m_requestPath.rfind("../", 0) == 0 || m_requestPath.rfind("/../", 0) == 0)
            m_requestPath.erase(0, m_requestPath[0] == '/' ? 3 : 2);
        ReportStatus(kStatusHttpIllegalRef, m_requestPath);
        m_pathRepaired = true;
    }
    // Added after the repair, so the reported path has no query, while GetRequestUrl later returns
    // the complete URL that was requested.
    m_requestPath += m_url->GetParams() + m_url->GetQuery();
    for (;;) {
        uint32_t status = 0;
        if (!Send(m_requestPath, m_contentWanted, status)) return;
        // Any HTTP answer, even an error status, proves that the host exists. Connect then skips
        // the name lookup for the rest of the group.
        m_group.SetHostReached();
        uint32_t category = 0;
        GetHttpStatusCategory(status, category, m_statusText);
        switch (category) {
            case 0:
                ReadContent(status);
                return;
            case 4:
                ReportRedirect(status);
                return;
            case 5:
                // The only category that goes round the loop again; RetryContinue limits how
                // often.
                if (RetryContinue(status)) continue;
                return;
            case 6:
                ReportStatus(kStatusHttpProxyRedirect, nullptr, status);
                return;
            case 7:
                ReportStatus(kStatusWarningText, m_statusText, status);
                return;
            default:
                ReportHttpError(status);
                return;
        }
    }
}

void CHttpRefChecker::EndCheck() {
    ReleaseConnection();
    CRefChecker::EndCheck();
}

// Lets the driver take the connection between checks. The request has to be closed first, since it
// was opened on that connection. If the driver returns the connection, m_connected keeps its value
// and the next Send can go on without calling Connect.
void CHttpRefChecker::ReleaseConnection() {
    CloseRequest();
    // Only an established connection object goes back; the next check connects as it would.
    m_connection = m_driver.ReleaseConnection(m_group, std::move(m_connection));
    if (!m_connection) m_connected = false;
}

void CHttpRefChecker::CloseRequest() {
    m_request.reset();
}

// Used after failures and before a new connect. It may be called with no connection at all, for
// instance when reading fails after the driver has taken it. Clearing m_connected is what makes
// the next round of Send call Connect again.
void CHttpRefChecker::CloseConnection() {
    CloseRequest();
    // The connection object stays for its credentials; its network connection goes.
    if (m_connection) m_connection->Disconnect();
    m_connected = false;
}

std::string CHttpRefChecker::GetRequestUrl() const {
    return m_group.GetUrlPrefix() + m_requestPath;
}

// Prepares m_connection for Send. An object already held is reused, then one the driver has idle,
// and only then is a new one built. On false the reason has been reported and m_connected is
// false.
bool CHttpRefChecker::Connect(const std::string& host, uint16_t port) {
    if (host.empty()) {
        ReportStatus(kStatusHttpMissingHost);
        return false;
    }
    CloseConnection();
    CInternetSession* session = GetSession();
    try {
        if (!session) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, "no internet session");
        // A proxy resolves the names itself: a machine that reaches the web only through it
        // may know no outside names at all.
        const char* scheme = m_group.GetSchemeCode() == kSchemeHttps ? "https" : "http";
        // The lookup is made only for a name that has not answered yet and that this machine must
        // resolve itself. A failure marks the host bad for the whole group.
        if (!m_group.IsHostReached() && !AllDigitsAndDots(host) && !session->GoesThroughProxy(scheme, host) &&
            HostNameNotFound(host)) {
            ReportStatus(kStatusHostNotFound);
            m_group.SetHostBad();
            return false;
        }
        if (!m_connection) m_connection = m_driver.TakeIdleConnection(m_group);
        if (!m_connection) m_connection = std::make_unique<CHttpConnection>(*session, host, port);
        m_connected = true;
        return true;
    } catch (const CInternetException& e) {
        ReportExceptionCode(kStatusHttpStatusText, e);
    } catch (const std::exception&) {
        ReportStatus(kStatusHttpUnknownConnectError);
    }
    return false;
}

// Gets a final response into m_request and its code into status. The outer loop starts over with a
// new request after a switch of verb or a lost connection; the inner loop resends the same request
// to answer a login challenge. True means only that the server answered, whatever the status.
bool CHttpRefChecker::Send(const std::string& object, bool contentWanted, uint32_t& status) {
    const CConnectOptions& options = m_driver.GetConnectOptions();
    bool versionUnknown = m_group.GetHttpVersion() == 0;
    std::string verb = "GET";
    if (m_url->HasPostData())
        verb = "POST";
    else if (!contentWanted && !m_group.PreferGet())
        verb = "HEAD";
    bool headFailed = false, lookupRetried = false;
    for (;;) {
        try {
            uint32_t flags = kRequestFlags;
            if (!options.GetHttpAcceptCookies()) flags |= INTERNET_FLAG_NO_COOKIES;
            if (m_group.GetSchemeCode() == kSchemeHttps && !options.IsHttpsCernProxy()) flags |= INTERNET_FLAG_SECURE;
            // False is returned without a report here because Connect has already made one.
            if (!m_connected && !Connect(m_group.GetHostName(), m_group.GetPort())) return false;
            CloseRequest();
            m_request =
                m_connection->OpenRequest(verb, object, m_group.GetHttpVersionString(), flags, AcceptTypes());
            // Certificate problems are ignored only when the user asked for it.
            if (options.GetHttpsIgnoreCertErrors() || m_group.IgnoresCertificateProblems())
                m_request->SetSecurityFlags(m_request->GetSecurityFlags() | kHttpLenientSecurityFlags);
            for (;;) {
                m_request->SendRequest(verb == "POST" ? m_url->GetPostData() : std::string());
                status = m_request->GetStatusCode();
                // The version comes from the first response of the group. Later requests then ask
                // for it through GetHttpVersionString.
                if (versionUnknown) {
                    m_group.SetHttpVersion(GetResponseHttpVersion(*m_request));
                    versionUnknown = false;
                }
                // A challenge is answered only while the connection has no credentials. A 401 that
                // arrives although they are set is the result, which keeps wrong credentials from
                // looping; the 407 case below works the same way.
                if (status == 401 && !m_connection->HasCredentials()) {
                    std::string user = m_group.GetUser(), password = m_group.GetPassword();
                    if (!options.HttpLogInFor(user, password)) break;
                    if ((flags & INTERNET_FLAG_SECURE) && m_request->IsCertificateCheckRelaxed()) {
                        // Credentials never go over a connection whose certificate does not check:
                        // ask again with every check on, and answer only when that works.
                        m_request->SetSecurityFlags(0);
                        try {
                            m_request->SendRequest(verb == "POST" ? m_url->GetPostData() : std::string());
                        } catch (const CInternetException& strict) {
                            if (!IsCertificateError(strict.GetErrorCode())) throw;
                            // This leaves m_request null with status still 401. The check after
                            // the loop tests status before it touches m_request, and that order
                            // must stay.
                            CloseConnection();
                            break;
                        }
                        status = m_request->GetStatusCode();
                        // The strict request may get a different answer. Anything but 401 is taken
                        // as the result, and no credentials are set.
                        if (status != 401) break;
                    }
                    SetProtected("Page");
                    m_connection->SetCredentials(user, password);
                    // The rest of the refusal is drained before the same request object is sent
                    // again.
                    DrainResponse(*m_request);
                    continue;
                }
                if (status == 407 && !m_connection->HasProxyCredentials()) {
                    std::string user, password;
                    options.GetProxyUserPassword(user, password);
                    if (user.empty()) break;
                    m_connection->SetProxyCredentials(user, password);
                    DrainResponse(*m_request);
                    continue;
                }
                break;
            }
            // Credentials on the connection answer later challenges of the run in the layer.
            if (status != 401 && m_request->SawAuthenticationChallenge()) SetProtected("Page");
            if (verb != "HEAD") break;
            // Statuses for which the word of HEAD is not enough. A HEAD answered with 404 is
            // repeated as GET on a fresh connection, and only the status of the GET counts, so a
            // page is not called missing just because its server mishandles HEAD.
            static const uint32_t kHeadRefusals[] = {0, 400, 403, 404, 405, 409, 415, 500, 501, 502, 505};
            if (std::find(std::begin(kHeadRefusals), std::end(kHeadRefusals), status) !=
                std::end(kHeadRefusals)) {
                verb = "GET";
                headFailed = true;
                CloseConnection();
                continue;
            }
            m_group.CountHeadAccepted();
            return true;
        } catch (const CInternetException& e) {
            const uint32_t error = e.GetErrorCode();
            // Tested before any other case, so that an error during a stop is reported as
            // cancelled and neither retried nor blamed on the URL.
            if (IsStopping()) {
                ReportStatus(kStatusCancelled);
                CloseConnection();
                return false;
            }
            if (error == ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED) {
                // No window can ask for a client certificate: the dialog answers "cancelled".
                const uint32_t answer = m_driver.ErrorDialog(error, 7);
                if (answer != 0 && answer != ERROR_INTERNET_FORCE_RETRY) {
                    ReportException(kSeverityError, e);
                    CloseConnection();
                    return false;
                }
                CloseConnection();
                continue;
            }
            if (IsCertificateError(error)) {
                // A certificate that does not check is an error of the URL; its content is not
                // read and no credentials follow.
                ReportException(kSeverityError, e);
                CloseConnection();
                return false;
            }
            CloseConnection();
            // A connection dropped on HEAD may only mean that the server dislikes the verb, so GET
            // is tried at once. If GET fails in the same way, verb is no longer HEAD and the retry
            // rules below apply.
            if (verb == "HEAD" &&
                (error == ERROR_INTERNET_CONNECTION_ABORTED || error == ERROR_INTERNET_CONNECTION_RESET ||
                 error == ERROR_INTERNET_OPERATION_CANCELLED ||
                 error == ERROR_HTTP_INVALID_SERVER_RESPONSE)) {
                verb = "GET";
                headFailed = true;
                continue;
            }
            if (error == ERROR_INTERNET_NAME_NOT_RESOLVED) {
                // One failed lookup may be temporary, so it gets a single second try within this
                // call. The next failure marks the host bad for the group.
                if (!lookupRetried) {
                    lookupRetried = true;
                    ReportStatus(kStatusHttpRetryHostLookup);
                    IdleWait(10);
                    continue;
                }
                m_group.SetHostBad();
                ReportStatus(kStatusHostNotFound, nullptr, error);
                return false;
            }
            uint32_t retryStatus = 0;
            switch (error) {
                case ERROR_INTERNET_TIMEOUT:
                    retryStatus = kStatusHttpRetryConnectTimeout;
                    break;
                case ERROR_INTERNET_OPERATION_CANCELLED:
                case ERROR_INTERNET_CONNECTION_RESET:
                case ERROR_HTTP_INVALID_SERVER_RESPONSE:
                    retryStatus = kStatusHttpRetryConnectionReset;
                    break;
                case ERROR_INTERNET_CANNOT_CONNECT:
                    retryStatus = kStatusHttpRetryConnectFailure;
                    break;
                case ERROR_INTERNET_CONNECTION_ABORTED:
                    retryStatus = kStatusHttpRetryConnectionAborted;
                    break;
                default:
                    break;
            }
            // A transient error puts the URL back in the queue only below three attempts and with
            // more than three tasks active, so retries come to an end. Otherwise, and for errors
            // without a retry status, the error itself is reported.
            if (retryStatus && m_url->GetAttemptCount() < 3 && m_driver.GetActiveTaskCount() > 3) {
                ReportStatus(retryStatus, nullptr, error);
                if (m_driver.GetActiveTaskCount() > 3) IdleWait(10);
                RequeueForRetry();
                return false;
            }
            ReportExceptionCode(kStatusHttpStatusText, e);
            return false;
        } catch (const std::exception&) {
            ReportStatus(kStatusUnknownProblem);
            CloseConnection();
            return false;
        }
    }
    // Counted only when GET got an answer after HEAD had failed. If both fail, the group learns
    // nothing about HEAD.
    if (headFailed) m_group.CountHeadRefused();
    return true;
}

void CHttpRefChecker::ReportHeaders() {
    PlatformTime modified;
    if (GetLastModified(modified)) {
        SetLastModified(modified);
        // The date is recorded even when it is implausible. The margin is 172800, two days in
        // seconds, so a server clock slightly ahead raises no warning.
        if (modified > CurrentTime() + 2 * 86400) ReportStatus(kStatusHttpBadDate);
    }
    uint32_t length = 0;
    if (GetContentLength(length)) SetSize(length);
    std::string type;
    if (GetContentType(type)) SetContentType(type);
}

// Needs the open request that Send left behind. It decides from the headers whether the body is
// worth reading, and then whether it is read on the connection, in memory after the connection is
// released, or later through FinishRead.
void CHttpRefChecker::ReadContent(uint32_t status) {
    ReportHeaders();
    std::vector<std::string> types = m_request->HeaderValues("Content-Type");
    // A response without a Content-Type is treated as HTML.
    bool script = false, text = false, html = types.empty(), push = false;
    for (std::string& t : types) {
        t = AsciiLower(t);
        if (ScriptLanguageOfType(t) == 1) script = true;
        if (t.rfind("text/plain", 0) == 0) text = true;
        // Parameters are cut off before the comparison: "text/html ; charset=utf-8" is reduced to
        // "text/html".
        std::string bare = t.substr(0, t.find(';'));
        while (!bare.empty() && IsAsciiSpace(static_cast<unsigned char>(bare.back()))) bare.pop_back();
        if (bare == "text/html") html = true;
        if (t.rfind("multipart/x-mixed-replace", 0) == 0) push = true;
    }
    // Several Content-Type headers may set more than one flag. Script wins over plain text, and
    // plain text over HTML.
    text = text && !script;
    html = html && !script && !text;
    // Plain text is read only for its key phrases; without that option its status is reported and
    // the body left alone.
    const bool extract = text && m_driver.GetScanOptions().GetStoreKeyPhrases();
    // A server push never ends, whatever else the response claims to be.
    if (m_contentWanted && push) {
        ReportStatus(kStatusHttpServerPush);
    } else if (!m_contentWanted || !(html || script || extract)) {
        ReportStatus(kStatusHttpOk, nullptr, status);
    } else {
        std::string base;
        // A base sent by the server comes first. Otherwise the requested URL is set as base when a
        // repair or redirect made it differ from the one in the link, so that relative links
        // resolve against the right place.
        if (GetBaseHeader(base))
            SetBase(base);
        else if (m_pathRepaired || m_redirectCount > 0)
            SetBase(GetRequestUrl());
        // Status, charset and kind are kept in members because ReadBody may run later from
        // FinishRead, when the request is gone.
        m_readStatus = status;
        m_readCharset = types.empty() ? std::string() : CharsetOfContentType(types.front());
        m_readKind = extract ? ContentKind::kText : script ? ContentKind::kScript : ContentKind::kHtml;
        m_source = std::make_unique<CHttpBodyFile>(*m_request);
        size_t readAhead = kBodyReadAhead;
        uint32_t length = 0;
        const bool lengthKnown = GetContentLength(length);
        // For a length of 3145728 (3 MiB) the driver is asked for that much, and on success
        // readAhead is 3145729. A length of 9 MiB, or an unknown one, keeps the 1 MiB read-ahead.
        if (lengthKnown && length > kBodyReadAhead && length <= kLargeBodyReadAhead && m_driver.ReserveBody(length)) {
            m_reservedBody = length;
            readAhead = length + size_t{1};  // one byte past it: the end is seen
        }
        m_body = std::make_unique<CBufferedBodyFile>(*m_source, readAhead, lengthKnown ? length : 0);
        // Only a body that is complete and did not fail can do without its source. All others are
        // parsed while the request stays open.
        if (m_body->IsWhole() && !m_body->Failed() && m_driver.ReadsAfterRelease(m_group)) {
            // The page is in memory: another worker may read it while this one goes on with
            // the server; else the connection goes back before the page is read here.
            CloseRequest();
            m_source.reset();
            // On true the driver has the connection and this check has no final status yet;
            // FinishRead must follow to report it and free the body.
            if (m_driver.DeferRead(m_group, m_connection)) {
                m_connected = false;
                m_readPending = true;
                return;
            }
            ReleaseConnection();
        }
        ReadBody();
        return;
    }
    // Reached only when no body was read, as ReadBody makes this check itself.
    if (IsStopping()) ReportStatus(kStatusCancelled);
}

// Completes a read that ReadContent put off. Without a pending read it does nothing, so a second
// call is harmless.
void CHttpRefChecker::FinishRead() {
    if (!m_readPending) return;
    m_readPending = false;
    ReadBody();
}

// Parses m_body and reports the result, so the OK status appears only after the content was read
// without an exception. On failure the connection is closed, since unread data may remain on it,
// and the extract is ended as unsuccessful.
void CHttpRefChecker::ReadBody() {
    try {
        CRefContentStream stream(*m_body, m_readCharset);
        ReadContent(stream, m_readKind);
        ReportStatus(kStatusHttpOk, nullptr, m_readStatus);
    } catch (const CFileException& e) {
        ReportExceptionCode(kStatusHttpStatusText, e);
        CloseConnection();
        EndExtract(false);
    } catch (const CInternetException& e) {
        // Only a read timeout is worth another attempt, under the same limits as in Send. Other
        // network errors are final.
        if (e.GetErrorCode() == ERROR_INTERNET_TIMEOUT && m_url->GetAttemptCount() < 3 &&
            m_driver.GetActiveTaskCount() > 3) {
            ReportStatus(kStatusHttpRetryReadTimeout);
            IdleWait(10);
            RequeueForRetry();
        } else {
            ReportExceptionCode(kStatusHttpStatusText, e);
        }
        CloseConnection();
        EndExtract(false);
    } catch (const std::exception&) {
        ReportStatus(kStatusHttpParseError);
        CloseConnection();
        EndExtract(false);
    }
    DropBody();
    if (IsStopping()) ReportStatus(kStatusCancelled);
}

// Frees the buffer before the source it was built on, then gives the reserved bytes back. Zeroing
// m_reservedBody makes a repeated call, such as the one from the destructor, release nothing
// twice.
void CHttpRefChecker::DropBody() {
    m_body.reset();
    m_source.reset();
    if (m_reservedBody) m_driver.ReleaseBody(m_reservedBody);
    m_reservedBody = 0;
}

void CHttpRefChecker::ReportHttpError(uint32_t status) {
    uint32_t code = 0;
    std::string text;
    GetHttpStatusResult(status, code, text);
    ReportStatus(code, text.empty() ? nullptr : text.c_str(), status);
}

bool CHttpRefChecker::ReportRedirect(uint32_t status) {
    std::string location;
    if (!GetLocation(location)) {
        ReportStatus(kStatusHttpRedirectUnspecified);
        return false;
    }
    CUrlString current(GetRequestUrl());
    // Location is parsed twice, against the current URL and alone. It is illegal only if both
    // fail, and counts as relative if it fails alone or the two results differ.
    CUrlString resolved(location, &current);
    CUrlString plain(location);
    if (resolved.HasError() && plain.HasError()) {
        ReportStatus(kStatusHttpRedirectIllegal, location, status);
        return false;
    }
    std::string target;
    if (plain.HasError() || plain.GetUrl(true) != resolved.GetUrl(true)) {
        // A relative Location is valid HTTP: a warning, and the resolved URL is the target.
        ReportStatus(kStatusHttpRedirectRelativeWarning, location, status);
        target = resolved.GetUrl(true);
    } else {
        // Composed again so that no user part travels on.
        target = plain.GetUrl(true);
    }
    ReportStatus(kStatusHttpOk);
    Redirect(status, target);
    return false;
}

bool CHttpRefChecker::RetryContinue(uint32_t) {
    // The counter is tested before it is raised, so values 0 to 5 pass: six retries, and the
    // seventh request for one is refused.
    if (m_continueCount > 5) {
        ReportStatus(kStatusHttpTooManyRetries);
        return false;
    }
    ReportStatus(kStatusHttpRetryServer);
    IdleWait(10);
    ++m_continueCount;
    return true;
}

// Like the other header queries, this returns false once the request is closed, so headers must be
// read before CloseRequest.
bool CHttpRefChecker::GetContentLength(uint32_t& length) const {
    return m_request && m_request->QueryContentLength(length);
}

bool CHttpRefChecker::GetContentType(std::string& type) const {
    return m_request && m_request->QueryContentType(type);
}

bool CHttpRefChecker::GetLastModified(PlatformTime& time) const {
    SYSTEMTIME fields;
    // The order matters: fields is uninitialised until QueryLastModified succeeds.
    return m_request && m_request->QueryLastModified(fields) && SystemTimeToTime(fields, time);
}

bool CHttpRefChecker::GetLocation(std::string& location) const {
    return m_request && m_request->QueryLocation(location);
}

bool CHttpRefChecker::GetCustomHeader(const std::string& name, std::string& value) const {
    return m_request && m_request->QueryHeader(name, value, 1023);
}

bool CHttpRefChecker::GetBaseHeader(std::string& value) const {
    return GetCustomHeader("Base", value) || GetCustomHeader("Content-Base", value);
}

// Returns the realm of the first Basic challenge among the values of the given header. If there is
// none, realm is left unchanged.
bool CHttpRefChecker::GetBasicRealm(const std::string& header, std::string& realm) const {
    if (!m_request) return false;
    for (const std::string& value : m_request->HeaderValues(header)) {
        char scheme[6] = {}, attribute[6] = {}, found[1024] = {};
        // The widths are one less than the arrays, leaving room for the terminator. Basic
        // realm="Docs" fills all three and yields Docs. An empty realm fills only two, because the
        // last set needs at least one character, and is passed over.
        if (std::sscanf(value.c_str(), "%5s %5[^=]=\"%1023[^\"]", scheme, attribute, found) == 3 &&
            EqualsNoCase(scheme, "Basic") && EqualsNoCase(attribute, "realm")) {
            realm = found;
            return true;
        }
    }
    return false;
}

void CHttpRefChecker::DrainAndCloseRequest() {
    if (m_request) DrainResponse(*m_request);
    CloseRequest();
}

void CHttpRefChecker::DumpHeaders() {
    for (const char* name : {"Content-Type", "Content-Length", "Last-Modified", "Location", "Server"})
        QueryHeader(name);
}

void CHttpRefChecker::QueryHeader(const std::string& name) {
    std::string value;
    (void)GetCustomHeader(name, value);
}

}  // namespace pernoly
