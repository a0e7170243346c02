/*
 * Gives internet failures one set of error codes and readable texts. MapCurlError turns what
 * libcurl reported into a code and, for some failures, a text of its own; CInternetException
 * carries both and falls back to the fixed text of InternetErrorText when the given text is empty.
 * The mapping therefore leaves its text empty wherever the fixed sentence says enough.
 */
#include "platform/InternetError.h"

#include <curl/curl.h>

#include <cerrno>
#include <utility>

#include "platform/Text.h"

namespace pernoly {

CInternetException::CInternetException(uint32_t code, std::string text)
    : m_code(code), m_text(std::move(text)) {
    // For a code that InternetErrorText does not list, the text stays empty.
    if (m_text.empty()) m_text = InternetErrorText(code);
}

std::string CInternetException::GetErrorMessage(size_t maxBytes) const {
    // The cut comes first and the replacement below swaps one byte for one byte, so the result
    // keeps the length Utf8Cut gave it.
    std::string text = Utf8Cut(m_text, maxBytes);
    // Line ends and other control characters become blanks, which keeps a server reply of several
    // lines on one line. Without the unsigned cast, a signed char would make the bytes of
    // non-ASCII UTF-8 characters negative, and they would be blanked too.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return text;
}

// An unlisted code gives an empty string rather than a general sentence, so a caller can tell that
// there is no fixed text. A new code needs its case here, or its exceptions show no message unless
// they bring one.
std::string InternetErrorText(uint32_t code) {
    switch (code) {
        case ERROR_CANCELLED:
            return "The operation was cancelled by the user.";
        case ERROR_INTERNET_TIMEOUT:
            return "The operation timed out.";
        case ERROR_INTERNET_EXTENDED_ERROR:
            return "The server returned extended information.";
        case ERROR_INTERNET_INTERNAL_ERROR:
            return "An internal error occurred in the internet layer.";
        case ERROR_INTERNET_INVALID_URL:
            return "The URL is invalid.";
        case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
            return "The URL scheme could not be recognized or is not supported.";
        case ERROR_INTERNET_NAME_NOT_RESOLVED:
            return "The server name or address could not be resolved.";
        case ERROR_INTERNET_PROTOCOL_NOT_FOUND:
            return "A protocol with the required capabilities was not found.";
        case ERROR_INTERNET_INCORRECT_USER_NAME:
            return "The request to connect and log on to an FTP server could not be completed because the "
                   "supplied user name is incorrect.";
        case ERROR_INTERNET_INCORRECT_PASSWORD:
            return "The request to connect and log on to an FTP server could not be completed because the "
                   "supplied password is incorrect.";
        case ERROR_INTERNET_LOGIN_FAILURE:
            return "The request to connect to and log on to an FTP server failed.";
        case ERROR_INTERNET_OPERATION_CANCELLED:
            return "The operation was canceled.";
        case ERROR_INTERNET_CANNOT_CONNECT:
            return "A connection with the server could not be established.";
        case ERROR_INTERNET_CONNECTION_ABORTED:
            return "The connection with the server was terminated abnormally.";
        case ERROR_INTERNET_CONNECTION_RESET:
            return "The connection with the server was reset.";
        case ERROR_INTERNET_FORCE_RETRY:
            return "The request must be sent again.";
        case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
            return "The date in the certificate is invalid or has expired.";
        case ERROR_INTERNET_SEC_CERT_CN_INVALID:
            return "The host name in the certificate is invalid or does not match.";
        case ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED:
            return "The server requests client authentication.";
        case ERROR_INTERNET_INVALID_CA:
            return "The certificate authority is invalid or incorrect.";
        case ERROR_FTP_DROPPED:
            return "The FTP operation was not completed because the session was aborted.";
        case ERROR_HTTP_INVALID_SERVER_RESPONSE:
            return "The server response could not be parsed.";
        case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
            return "An error occurred in the secure channel support.";
        case ERROR_INTERNET_SEC_INVALID_CERT:
            return "The certificate is invalid.";
        case ERROR_INTERNET_SEC_CERT_REVOKED:
            return "The certificate has been revoked.";
        default:
            return {};
    }
}

namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// TLS 1.3 servers report a missing client certificate as an alert after the handshake.
bool NamesCertificateRequired(const std::string& text) {
    return Contains(AsciiLower(text), "certificate required");
}

uint32_t VerifyFailure(const CurlFailure& f) {
    // Lowered once because the search is case-sensitive; the parts looked for must be written in
    // lower case.
    std::string lower = AsciiLower(f.errorBuffer);
    // OpenSSL verifies the chain first; a name mismatch comes back with the chain's result.
    if (Contains(lower, "subject name") || Contains(lower, "does not match target host"))
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    // Reached only when the message names no host mismatch. Several verify results share the
    // answer about the certificate authority, and a result not listed still counts as an invalid
    // certificate, never as success.
    switch (f.verifyResult) {
        case 9:   // not yet valid
        case 10:  // expired
            return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
        case 2:
        case 18:
        case 19:
        case 20:
        case 21:
            return ERROR_INTERNET_INVALID_CA;
        case 23:
            return ERROR_INTERNET_SEC_CERT_REVOKED;
        default:
            return ERROR_INTERNET_SEC_INVALID_CERT;
    }
}

}  // namespace

// Chooses the code from the curl result and refines it where one result covers several causes,
// using the server's last reply, curl's message or the system error number. text is emptied first,
// so a caller's old text cannot survive; only the extended and internal errors fill it.
uint32_t MapCurlError(const CurlFailure& f, std::string& text) {
    text.clear();
    auto extended = [&]() -> uint32_t {
        // The server's own words win over curl's: with the last reply "550 No such file" that line
        // becomes the text. If both are empty, the exception falls back to the fixed sentence for
        // this code.
        text = f.lastReply.empty() ? f.errorBuffer : f.lastReply;
        return ERROR_INTERNET_EXTENDED_ERROR;
    };
    switch (static_cast<CURLcode>(f.curlCode)) {
        case CURLE_OPERATION_TIMEDOUT:
            // libcurl reports an FTP server's "421 Service not available" as a time-out.
            if (f.ftp && f.lastReply.rfind("421", 0) == 0) return extended();
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_UNSUPPORTED_PROTOCOL:
            // libcurl also uses this result when it refuses a reply without HTTP headers, which it
            // takes for HTTP/0.9. The scheme was fine then, so the answer is blamed instead.
            if (Contains(f.errorBuffer, "HTTP/0.9")) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
            return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_GOT_NOTHING:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_WEIRD_SERVER_REPLY:
            // An FTP greeting such as "421 Too many connections" arrives here.
            if (f.ftp && !f.lastReply.empty()) return extended();
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            // Tested before the system error number, because the server usually closes the
            // connection after its alert and the real cause would be reported as a reset or an
            // abort.
            if (NamesCertificateRequired(f.errorBuffer)) return ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
            return f.osErrno == ECONNRESET ? ERROR_INTERNET_CONNECTION_RESET
                                           : ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_PARTIAL_FILE:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_ABORTED_BY_CALLBACK:
            return ERROR_INTERNET_OPERATION_CANCELLED;
        case CURLE_PEER_FAILED_VERIFICATION:
            return VerifyFailure(f);
        case CURLE_SSL_CLIENTCERT:
            return ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
        case CURLE_SSL_CONNECT_ERROR:
            // The same alert can also end the connection attempt itself; other handshake failures
            // get the general secure-channel code.
            if (NamesCertificateRequired(f.errorBuffer)) return ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        // These results share one code, and the reply tells them apart. A refused login ends here
        // too, so the user reads the server's reason rather than the fixed login sentence.
        case CURLE_LOGIN_DENIED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_FTP_COULDNT_RETR_FILE:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_UPLOAD_FAILED:
        case CURLE_QUOTE_ERROR:
        case CURLE_FTP_PORT_FAILED:
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_ACCEPT_FAILED:
            return extended();
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return ERROR_INTERNET_TIMEOUT;
        default:
            // Curl may leave its message buffer empty; curl_easy_strerror has a text for every
            // number, also an unknown one, so the text is not left empty here.
            text =
                f.errorBuffer.empty() ? curl_easy_strerror(static_cast<CURLcode>(f.curlCode)) : f.errorBuffer;
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

}  // namespace pernoly
