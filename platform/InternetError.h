// The internet library's error numbers, the exception that carries them and the texts shown
// for them. The link checkers test these numbers one by one, so libcurl results are mapped
// onto them exactly (MapCurlError).
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace pernoly {

enum : uint32_t {
    ERROR_INVALID_HANDLE = 6,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_CANCELLED = 1223,
    ERROR_INTERNET_TIMEOUT = 12002,
    ERROR_INTERNET_EXTENDED_ERROR = 12003,
    ERROR_INTERNET_INTERNAL_ERROR = 12004,
    ERROR_INTERNET_INVALID_URL = 12005,
    ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006,
    ERROR_INTERNET_NAME_NOT_RESOLVED = 12007,
    ERROR_INTERNET_PROTOCOL_NOT_FOUND = 12008,
    ERROR_INTERNET_INCORRECT_USER_NAME = 12013,
    ERROR_INTERNET_INCORRECT_PASSWORD = 12014,
    ERROR_INTERNET_LOGIN_FAILURE = 12015,
    ERROR_INTERNET_OPERATION_CANCELLED = 12017,
    ERROR_INTERNET_CANNOT_CONNECT = 12029,
    ERROR_INTERNET_CONNECTION_ABORTED = 12030,
    ERROR_INTERNET_CONNECTION_RESET = 12031,
    ERROR_INTERNET_FORCE_RETRY = 12032,
    ERROR_INTERNET_SEC_CERT_DATE_INVALID = 12037,
    ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038,
    ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED = 12044,
    ERROR_INTERNET_INVALID_CA = 12045,
    ERROR_FTP_DROPPED = 12111,
    ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152,
    ERROR_INTERNET_SECURITY_CHANNEL_ERROR = 12157,
    ERROR_INTERNET_SEC_INVALID_CERT = 12169,
    ERROR_INTERNET_SEC_CERT_REVOKED = 12170,
};

// A failure of the internet layer: the error number and the text that goes with it (for
// ERROR_INTERNET_EXTENDED_ERROR the server's last reply).
class CInternetException : public std::exception {
public:
    explicit CInternetException(uint32_t code, std::string text = {});
    uint32_t GetErrorCode() const { return m_code; }
    // The text for the error, at most maxBytes bytes of UTF-8, control characters blanked.
    std::string GetErrorMessage(size_t maxBytes = 1023) const;
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    uint32_t m_code;
    std::string m_text;
};

// The layer's own text for an error number ("" for numbers it does not know).
std::string InternetErrorText(uint32_t code);

// What libcurl said about a failed transfer, as the mapping needs it.
struct CurlFailure {
    int curlCode = 0;         // CURLcode
    long verifyResult = 0;    // CURLINFO_SSL_VERIFYRESULT
    std::string errorBuffer;  // CURLOPT_ERRORBUFFER
    int osErrno = 0;          // CURLINFO_OS_ERRNO
    bool ftp = false;         // the transfer was FTP
    std::string lastReply;    // the server's last FTP reply line
};

// The platform error number of a failure; text receives the text to carry with it.
uint32_t MapCurlError(const CurlFailure& failure, std::string& text);

}  // namespace pernoly
