/*
 * Checks one FTP URL at a time for a group that shares host, login and port. BeginCheck turns the
 * URL into a server path or replays a recorded failure; Check then goes either through the proxy
 * with CheckByUrl or to the server with CheckByFtp. CheckByFtp keeps m_connection open between
 * URLs after a listing, but drops it after a file read. Errors go through ReportExceptionCode,
 * which reads m_connection to tell a refused login from a failed request and fills the m_failure
 * fields that BeginCheck replays.
 */
#include "backend/FtpRefChecker.h"

#include "backend/ConnectOptions.h"
#include "backend/LinkStatus.h"
#include "backend/FtpRequest.h"
#include "platform/InternetError.h"
#include "platform/InternetSession.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace pernoly {

namespace {

bool IsConnectionLoss(uint32_t error) {
    return error == ERROR_INTERNET_CONNECTION_ABORTED || error == ERROR_INTERNET_CONNECTION_RESET ||
           error == ERROR_FTP_DROPPED || error == ERROR_INTERNET_TIMEOUT;
}

}  // namespace

// Each mark is tested on its own and without regard to case. A found name "550: no such file" is
// rejected for "readme.txt", while a request for "notes: old.txt" may find a name with ": " in it
// because the request has it too.
bool ValidateFtpFind(const std::string& requested, const FtpFindData& found) {
    if (found.name.empty()) return false;
    std::string name = AsciiLower(found.name), request = AsciiLower(requested);
    for (const char* mark : {": ", "550:", "error:"})
        if (name.find(mark) != std::string::npos && request.find(mark) == std::string::npos) return false;
    return true;
}

CFtpRefChecker::CFtpRefChecker(IRefCheckDriver& driver, ITaskManager* sink, IRefCheckGroup& group)
    : CRefChecker(driver, sink, group),
      m_host(group.GetHostName()),
      m_user(group.GetUser()),
      m_password(group.GetPassword()),
      m_port(group.GetPort()) {
    // The configured login is used only when the URL gives neither part; a user name without a
    // password is kept as it is.
    if (m_user.empty() && m_password.empty())
        driver.GetConnectOptions().GetFtpUserPassword(m_user, m_password);
}

// In a destructor the virtual call runs this class's CloseConnection, not an override in a derived
// class.
CFtpRefChecker::~CFtpRefChecker() {
    CloseConnection();
}

bool CFtpRefChecker::BeginCheck(IRefCheckUrl* url) {
    if (!CRefChecker::BeginCheck(url)) return false;
    if (m_failed) {
        ReportStatus(m_failureStatus, m_failureText, m_failureValue);
        return false;
    }
    // The URL's path is percent-encoded; the server names its files as written.
    m_path = PercentDecode(url->GetPath());
    // One slash is taken off each end, so "/pub/docs/" becomes "pub/docs" and "/" becomes ".", the
    // login folder. Decoding comes first, so "/%2Fetc" turns into "//etc" and keeps one leading
    // slash. CheckByFtp relies on this when it puts its own "/" in front.
    if (!m_path.empty() && m_path.front() == '/') m_path.erase(0, 1);
    if (!m_path.empty() && m_path.back() == '/') m_path.pop_back();
    if (m_path.empty()) m_path = ".";
    return true;
}

void CFtpRefChecker::Check() {
    if (m_driver.GetConnectOptions().IsFtpCernProxy())
        CheckByUrl();
    else
        CheckByFtp();
}

// CloseFile does nothing in this class; an override gets its turn before the base class ends the
// check.
void CFtpRefChecker::EndCheck() {
    CloseFile();
    CRefChecker::EndCheck();
}

void CFtpRefChecker::CloseConnection() {
    m_connection.reset();
}

void CFtpRefChecker::Connect() {
    CInternetSession* session = GetSession();
    if (!session) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, "no internet session");
    // The member is assigned only once the constructor has succeeded, so after a failed first
    // connection it is still null, which ReportExceptionCode tests. SetHostReached then lifts the
    // limit of one task that CHost::GetAllowedTasks puts on an unreached host.
    m_connection = std::make_unique<CFtpConnection>(*session, m_host, m_user, m_password, m_port,
                                                    m_driver.GetConnectOptions().GetFtpPasvMode());
    m_group.SetHostReached();
}

void CFtpRefChecker::CheckByFtp() {
    ReportStatus(kStatusChecking);
    try {
        if (!m_connection) Connect();
        FtpFindData found;
        bool rooted = false;
        FtpFindResult result = m_connection->FindFirstFile(m_path, found);
        if (result == FtpFindResult::Found && !ValidateFtpFind(m_path, found))
            result = FtpFindResult::NotFound;
        if (result == FtpFindResult::NotFound) {
            result = m_connection->FindFirstFile("/" + m_path, found);
            if (result == FtpFindResult::Found && !ValidateFtpFind("/" + m_path, found))
                result = FtpFindResult::NotFound;
            // Only the second lookup can set this. A path found just under "/" is reported as
            // kStatusFtpRootDiffers, one found from the login folder as kStatusFtpOk.
            rooted = result != FtpFindResult::NotFound;
        }
        if (result != FtpFindResult::NotFound) {
            // An empty listing that succeeded is an empty folder.
            if (result == FtpFindResult::Found) {
                if (!found.isDirectory && (found.size & 0xFFFFFFFFu) != 0)
                    SetSize(static_cast<int64_t>(found.size & 0xFFFFFFFFu));
                if (found.lastWrite != kInvalidTime) SetLastModified(FtpListingTimeToTime(found.lastWrite));
            }
            ReportStatus(rooted ? kStatusFtpRootDiffers : kStatusFtpOk);
            // The connection stays open here for the group's next URL.
            return;
        }
    } catch (const CInternetException& e) {
        ReportExceptionCode(kStatusFtpErrorText, e);
        return;
    } catch (const std::exception&) {
        ReportStatus(kStatusUnknownProblem);
        CloseConnection();
        return;
    }

    // Nothing listed: read the file's start, from the root first, then from the login folder.
    bool fromLogin = false;
    try {
        try {
            m_connection->ReadFileStart("/" + m_path, 256);
        } catch (const CInternetException& first) {
            // Set before the retry, so that a success from the login folder is reported as
            // kStatusFtpRootDiffers.
            fromLogin = true;
            // A dropped control connection is not a missing file: connect again before the
            // second try.
            const bool lost = IsConnectionLoss(first.GetErrorCode());
            // If this connection attempt fails, its exception skips the inner handler and is
            // reported by the outer one.
            if (lost) Connect();
            try {
                m_connection->ReadFileStart(m_path, 256);
            } catch (const CInternetException& second) {
                // Only a loss on both tries counts as a connection error. If the first try lost
                // the connection and the second got another error, the file is reported as not
                // found.
                if (lost && IsConnectionLoss(second.GetErrorCode()))
                    ReportExceptionCode(kStatusFtpErrorText, second);
                else
                    ReportStatus(kStatusFtpNotFound);
                CloseFile();
                CloseConnection();
                return;
            }
        }
        ReportStatus(fromLogin ? kStatusFtpRootDiffers : kStatusFtpOk);
    } catch (const CInternetException& e) {
        ReportExceptionCode(kStatusFtpErrorText, e);
    } catch (const std::exception&) {
        ReportStatus(kStatusUnknownProblem);
    }
    CloseFile();
    CloseConnection();
}

void CFtpRefChecker::CheckByUrl() {
    ReportStatus(kStatusChecking);
    CInternetSession* session = GetSession();
    try {
        if (!session) throw CInternetException(ERROR_INTERNET_INTERNAL_ERROR, "no internet session");
        long status = session->OpenUrl(m_url->GetUrl(), 256);
        // Through an HTTP proxy the answer is the proxy's: its error pages are not the file.
        if (status >= 400 && status < 500) {
            ReportStatus(kStatusFtpNotFound, nullptr, static_cast<uint32_t>(status));
        } else if (status >= 500) {
            ReportStatus(kStatusFtpErrorText, StringPrintf("%ld", status), static_cast<uint32_t>(status));
        } else {
            // Reached only for a status below 400, so a proxy's error page does not mark the host
            // as reached.
            m_group.SetHostReached();
            ReportStatus(kStatusFtpOk);
        }
    } catch (const CInternetException& e) {
        ReportExceptionCode(kStatusFtpNotFound, e);
    } catch (const std::exception&) {
        ReportStatus(kStatusUnknownProblem);
    }
}

void CFtpRefChecker::ReportExceptionCode(uint32_t code, const std::exception& e) {
    auto* internet = dynamic_cast<const CInternetException*>(&e);
    // Nothing is recorded while the run is stopping, so the group's failure fields hold no error
    // from that time.
    if (!internet || IsStopping()) {
        CRefChecker::ReportExceptionCode(code, e);
        return;
    }
    const uint32_t error = internet->GetErrorCode();
    uint32_t status = 0;
    std::string text;
    // Without a connection the server's extended reply belongs to the login. With one, it answers
    // a request for a single path and falls through to the base class, leaving the group usable.
    if (error == ERROR_INTERNET_EXTENDED_ERROR && !m_connection) {
        text = internet->GetErrorMessage(255);
        if (!text.empty() && text[0] == '4') {
            // "421 Too many connections" and the like pass: try the URL again later.
            if (m_url && m_url->GetAttemptCount() < 3) {
                ReportStatus(kStatusHttpRetryConnectFailure, nullptr, error);
                RequeueForRetry();
                return;
            }
            // A 4xx reply that has used up its attempts fails this URL alone; m_failed stays false
            // and the next URL tries to log in again.
            ReportStatus(kStatusFtpLoginFailure, text, error);
            return;
        }
        status = kStatusFtpLoginFailure;
    } else if (error == ERROR_INTERNET_NAME_NOT_RESOLVED) {
        // The mark sits on the host, so groups with other ports, schemes or logins on that name
        // are held to one task as well.
        m_group.SetHostBad();
        status = kStatusHostNotFound;
    } else if (error == ERROR_INTERNET_INCORRECT_USER_NAME || error == ERROR_INTERNET_INCORRECT_PASSWORD) {
        status = kStatusFtpBadLogin;
    } else {
        CRefChecker::ReportExceptionCode(code, e);
        return;
    }
    // From here on BeginCheck answers the group's URLs without connecting. Timeouts and other
    // errors have returned above and are not recorded.
    m_failed = true;
    m_failureStatus = status;
    m_failureValue = error;
    m_failureText = text;
    ReportStatus(status, text.empty() ? nullptr : text.c_str(), error);
}

}  // namespace pernoly
