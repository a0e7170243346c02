// CFtpRefChecker: ftp: URLs, checked by a directory listing of the path (from the login folder,
// then from the server's root) or, when nothing is listed, by reading the start of the file.
// One FTP connection serves the URLs of a group run. A login the server refuses, or a host
// that does not exist, is recorded once and replayed for the group's later URLs; a temporary
// refusal (4xx) is retried later instead. Through a CERN-type proxy the URL is fetched whole.
#pragma once

#include <memory>
#include <string>

#include "backend/RefChecker.h"
#include "platform/InternetFtp.h"

namespace pernoly {

class CFtpRefChecker : public CRefChecker {
public:
    CFtpRefChecker(IRefCheckDriver& driver, ITaskManager* sink, IRefCheckGroup& group);
    ~CFtpRefChecker() override;

    bool BeginCheck(IRefCheckUrl* url) override;
    void Check() override;
    void EndCheck() override;
    void ReportExceptionCode(uint32_t code, const std::exception& e) override;

    virtual void CheckByFtp();
    virtual void CheckByUrl();
    virtual void CloseFile() {}
    virtual void CloseConnection();

    const std::string& GetRequestPath() const { return m_path; }

private:
    void Connect();

    std::string m_host, m_user, m_password;
    uint16_t m_port;
    std::unique_ptr<CFtpConnection> m_connection;
    bool m_failed = false;
    uint32_t m_failureStatus = 0;
    uint32_t m_failureValue = 0;
    std::string m_failureText;
    std::string m_path;
};

// Whether a listing found for the requested path is a real entry: a server's error reply passed
// off as a file name (": ", "550:" or "error:" in the name but not in the request) is not.
bool ValidateFtpFind(const std::string& requested, const FtpFindData& found);

}  // namespace pernoly
