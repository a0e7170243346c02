// FTP over libcurl, in the shape the FTP checker and publishing use: a connection that logs
// in when it is made and keeps its control connection for later commands, a directory search
// that lists one path, a short read of a file's start, and binary uploads. A path that begins
// with '/' is taken from the server's root, any other from the login folder. Credentials go
// in as options, never into the URL. One connection belongs to one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/InternetSession.h"
#include "platform/Time.h"

namespace pernoly {

// One entry of a directory listing. lastWrite is the listing's wall-clock time taken as local
// time (kInvalidTime when the line has none).
struct FtpFindData {
    std::string name;
    bool isDirectory = false;
    uint64_t size = 0;
    PlatformTime lastWrite = kInvalidTime;
};

// One line of a LIST answer in the Unix ("ls -l") or DOS form. A Unix date without a year
// gets currentYear. False for lines that are neither ("total 12", blank lines).
bool ParseFtpListLine(std::string_view line, FtpFindData& entry, int currentYear);

enum class FtpFindResult {
    Found,        // entry holds the first entry listed
    EmptyFolder,  // the listing succeeded and named nothing: the path is an empty folder
    NotFound,     // the server answered 550
};

// A publish target's host as typed: a name or address, optionally followed by ":port"; an
// IPv6 address is bracketed when a port follows ("[::1]:2121") and may stand bare ("::1").
// The port is left as given when none is typed. False, with nothing set, for a port that is
// not a number from 1 to 65535 or an unclosed bracket; FtpHostError says so.
bool SplitFtpHost(std::string_view typed, std::string& host, uint16_t& port);
std::string FtpHostError(std::string_view typed);

class CFtpConnection {
public:
    // Connects and logs in; an empty user logs in anonymously. Throws CInternetException: a
    // refused login is ERROR_INTERNET_EXTENDED_ERROR carrying the server's reply.
    CFtpConnection(const CInternetSession& session, const std::string& host, const std::string& user,
                   const std::string& password, uint16_t port, bool passive);
    ~CFtpConnection();
    CFtpConnection(const CFtpConnection&) = delete;
    CFtpConnection& operator=(const CFtpConnection&) = delete;

    // Lists the path (a file gives its own entry, a folder its first child). Throws
    // CInternetException for failures other than "not found".
    FtpFindResult FindFirstFile(const std::string& path, FtpFindData& entry);
    // The first maxBytes bytes of a file (fewer when it is shorter). Throws CInternetException.
    std::string ReadFileStart(const std::string& path, size_t maxBytes);
    // Uploads a local file in binary mode. Remote folders are not created. Throws
    // CInternetException; a local file that cannot be read is ERROR_INTERNET_INTERNAL_ERROR.
    void PutFile(const std::string& localPath, const std::string& remotePath);

    // Uploads a text as the remote file, in binary mode. Throws CInternetException.
    void PutText(const std::string& text, const std::string& remotePath);
    // Deletes a remote file. Throws CInternetException; a refusal is
    // ERROR_INTERNET_EXTENDED_ERROR carrying the server's reply.
    void DeleteFile(const std::string& remotePath);

    // The server's last reply line.
    const std::string& LastReply() const { return m_lastReply; }
    // The URL libcurl is given for a path (exposed for tests).
    std::string UrlOf(const std::string& path) const;

private:
    void Reset();
    void Upload(FILE* file, const std::string& remotePath);
    template <typename Setup>
    void Run(Setup setup, size_t maxBytes, std::string* body);

    const CInternetSession& m_session;
    std::string m_host, m_user, m_password;
    uint16_t m_port;
    bool m_passive;
    CURL* m_easy = nullptr;
    std::string m_lastReply;
};

}  // namespace pernoly
