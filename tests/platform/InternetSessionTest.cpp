// Proxy choice and error mapping of the internet layer (no network).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/InternetSession.h"

using namespace pernoly;

TEST(InternetSessionTest, ProxyChoiceFollowsListBypassAndAccessType) {
    struct Case {
        int access;
        const char* list;
        const char* bypass;
        const char* scheme;
        const char* host;
        const char* proxy;  // null: the environment decides
    } cases[] = {
        {0, "p:1", "", "http", "a.com", nullptr},
        {1, "p:1", "", "http", "a.com", ""},
        {3, "p:8080", "", "https", "a.com", "http://p:8080"},
        {3, "p:8080", "", "ftp", "a.com", "http://p:8080"},
        {3, "http://h:1 https=https://s:2 ", "", "https", "a.com", "https://s:2"},
        {3, "http://h:1 https=https://s:2 ", "", "http", "a.com", "http://h:1"},
        {3, "http://h:1 https=https://s:2 ", "", "ftp", "a.com", "http://h:1"},
        {3, "https=http://s:2 ", "", "https", "a.com", "http://s:2"},
        {3, "https=http://s:2 ", "", "http", "a.com", ""},
        {3, "ftp=ftp://f:3 ", "", "ftp", "a.com", ""},
        {3, "ftp=http://f:3 ", "", "ftp", "a.com", "http://f:3"},
        {3, "socks=k:1080 ", "", "http", "a.com", "socks4://k:1080"},
        {3, "http://h:1 socks=k:1080 ", "", "https", "a.com", "http://h:1"},
        {3, "p:1", "<local>", "http", "intranet", ""},
        {3, "p:1", "<local>", "http", "a.com", "http://p:1"},
        {3, "p:1", "*.example.com", "http", "www.EXAMPLE.com", ""},
        {3, "p:1", "*.example.com", "http", "example.org", "http://p:1"},
        {3, "p:1", "a.com;b.com <local>", "http", "b.com", ""},
        {3, "p:1", "a.com;b.com <local>", "http", "x", ""},
        {3, "p:1", "a.com;b.com <local>", "http", "c.com", "http://p:1"},
        {3, "", "", "http", "a.com", ""},
    };
    for (const Case& c : cases) {
        InternetSessionSettings s;
        s.accessType = c.access;
        s.proxyList = c.list;
        s.proxyBypass = c.bypass;
        auto got = ChooseProxy(s, c.scheme, c.host);
        SCOPED_TRACE(std::string(c.list) + " | " + c.bypass + " | " + c.scheme + "://" + c.host);
        if (!c.proxy) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, c.proxy);
        }
    }
}

TEST(InternetSessionTest, CurlResultsMapOntoThePlatformNumbers) {
    struct Case {
        int curl;
        long verify;
        const char* error;
        int osErrno;
        bool ftp;
        const char* reply;
        uint32_t code;
    } cases[] = {
        {CURLE_OPERATION_TIMEDOUT, 0, "", 0, false, "", ERROR_INTERNET_TIMEOUT},
        {CURLE_OPERATION_TIMEDOUT, 0, "", 0, true, "421 Too many connections.",
         ERROR_INTERNET_EXTENDED_ERROR},
        {CURLE_URL_MALFORMAT, 0, "", 0, false, "", ERROR_INTERNET_INVALID_URL},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, "Protocol \"gopher\" not supported", 0, false, "",
         ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {CURLE_UNSUPPORTED_PROTOCOL, 0, "Received HTTP/0.9 when not allowed", 0, false, "",
         ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {CURLE_COULDNT_RESOLVE_HOST, 0, "", 0, false, "", ERROR_INTERNET_NAME_NOT_RESOLVED},
        {CURLE_COULDNT_RESOLVE_PROXY, 0, "", 0, false, "", ERROR_INTERNET_NAME_NOT_RESOLVED},
        {CURLE_COULDNT_CONNECT, 0, "", 0, false, "", ERROR_INTERNET_CANNOT_CONNECT},
        {CURLE_GOT_NOTHING, 0, "", 0, false, "", ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {CURLE_WEIRD_SERVER_REPLY, 0, "", 0, false, "", ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {CURLE_WEIRD_SERVER_REPLY, 0, "", 0, true, "421 Too many connections", ERROR_INTERNET_EXTENDED_ERROR},
        {CURLE_RECV_ERROR, 0, "", ECONNRESET, false, "", ERROR_INTERNET_CONNECTION_RESET},
        {CURLE_RECV_ERROR, 0, "", 0, false, "", ERROR_INTERNET_CONNECTION_ABORTED},
        {CURLE_SEND_ERROR, 0, "", ECONNRESET, false, "", ERROR_INTERNET_CONNECTION_RESET},
        {CURLE_PARTIAL_FILE, 0, "", 0, false, "", ERROR_INTERNET_CONNECTION_ABORTED},
        {CURLE_ABORTED_BY_CALLBACK, 0, "", 0, false, "", ERROR_INTERNET_OPERATION_CANCELLED},
        {CURLE_PEER_FAILED_VERIFICATION, 10, "", 0, false, "", ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        {CURLE_PEER_FAILED_VERIFICATION, 9, "", 0, false, "", ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        {CURLE_PEER_FAILED_VERIFICATION, 18, "", 0, false, "", ERROR_INTERNET_INVALID_CA},
        {CURLE_PEER_FAILED_VERIFICATION, 20, "", 0, false, "", ERROR_INTERNET_INVALID_CA},
        {CURLE_PEER_FAILED_VERIFICATION, 23, "", 0, false, "", ERROR_INTERNET_SEC_CERT_REVOKED},
        {CURLE_PEER_FAILED_VERIFICATION, 1,
         "SSL: no alternative certificate subject name matches target host name 'x'", 0, false, "",
         ERROR_INTERNET_SEC_CERT_CN_INVALID},
        {CURLE_PEER_FAILED_VERIFICATION, 7, "", 0, false, "", ERROR_INTERNET_SEC_INVALID_CERT},
        {CURLE_SSL_CLIENTCERT, 0, "", 0, false, "", ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED},
        {CURLE_RECV_ERROR, 0, "OpenSSL SSL_read: tlsv13 alert certificate required", 0, false, "",
         ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED},
        {CURLE_SSL_CONNECT_ERROR, 0, "handshake failure", 0, false, "",
         ERROR_INTERNET_SECURITY_CHANNEL_ERROR},
        {CURLE_LOGIN_DENIED, 0, "", 0, true, "530 Authentication failed.", ERROR_INTERNET_EXTENDED_ERROR},
        {CURLE_REMOTE_FILE_NOT_FOUND, 0, "", 0, true, "550 No such file", ERROR_INTERNET_EXTENDED_ERROR},
    };
    for (const Case& c : cases) {
        CurlFailure f;
        f.curlCode = c.curl;
        f.verifyResult = c.verify;
        f.errorBuffer = c.error;
        f.osErrno = c.osErrno;
        f.ftp = c.ftp;
        f.lastReply = c.reply;
        std::string text;
        SCOPED_TRACE(std::to_string(c.curl) + " " + c.error);
        EXPECT_EQ(MapCurlError(f, text), c.code);
        if (c.code == ERROR_INTERNET_EXTENDED_ERROR) {
            EXPECT_EQ(text, c.reply);
        }
    }
    EXPECT_EQ(InternetErrorDialog(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED, 7), ERROR_CANCELLED);
    CInternetException e(ERROR_INTERNET_EXTENDED_ERROR, "550 a\r\nb");
    EXPECT_EQ(e.GetErrorMessage(), "550 a  b");
    EXPECT_FALSE(CInternetException(ERROR_INTERNET_TIMEOUT).GetErrorMessage().empty());
}
