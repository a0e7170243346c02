/*
 * Holds what a publish-target dialog edits and turns its one location text into the fields of a
 * CPublishOption. Open fills the state and comes first; SwitchMode then swaps the text between
 * local path and FTP location, keeping the other form in members. Ok checks the entry and fills
 * the option object in memory, without saving it.
 */
#include "settings/PublishLocation.h"

#include "platform/InternetFtp.h"
#include "platform/StringTable.h"

namespace pernoly {

namespace {

// GetString answers null for a field without text, and a std::string must not be built from null.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

std::string PublishDefaultName(int kind) {
    static const char* const kNames[] = {"index.htm",   "sitemap.htm", "channel.cdf", "new.htm",
                                         "sitemap.rdf", "index.htm",   "treehtm.htm", "index_cgi.dat"};
    return kind >= 0 && kind < 8 ? kNames[kind] : std::string();
}

std::string PublishLocalExample() { return LoadStringId(61503).value_or("Example: "); }
std::string PublishFtpExample() { return LoadStringId(61504).value_or("Example: "); }

void SplitFtpLocation(const std::string& location, const std::string& defaultName, std::string& host,
                      std::string& uploadPath) {
    size_t cut = location.find('/');
    if (cut == std::string::npos) cut = location.find('\\');
    if (cut == std::string::npos) {
        // A bare host name: publishing must go to it, not to the host stored before.
        host = location;
        uploadPath = "/" + defaultName;
        return;
    }
    // "ftp.example.com/site/new.htm" gives "ftp.example.com" and "/site/new.htm". The host is
    // written first, so location must not be the same string as host.
    host = location.substr(0, cut);
    uploadPath = location.substr(cut);
}

// The option is kept by reference and must outlive this object.
CPublishLocation::CPublishLocation(CPublishOption& option, std::string defaultLocation)
    : m_option(option), m_defaultLocation(std::move(defaultLocation)) {}

void CPublishLocation::Open() {
    m_mode = m_option.GetType();
    const std::string localFile = Text(m_option.GetString(CPublishOption::kLocalFile));
    const std::string uploadFile = Text(m_option.GetString(CPublishOption::kUploadFile));
    m_localFile = localFile.empty() ? m_defaultLocation : localFile;
    m_uploadPath = uploadFile.empty() ? m_defaultLocation : uploadFile;
    m_host = Text(m_option.GetString(CPublishOption::kHost));
    user = Text(m_option.GetString(CPublishOption::kUser));
    password = Text(m_option.GetString(CPublishOption::kPassword));
    m_defaultName = PublishDefaultName(m_option.GetKind());
    location = m_mode == kLocal ? m_localFile : m_host + m_uploadPath;
    ShowMode();
}

void CPublishLocation::ShowMode() { m_example = (m_mode == kLocal ? PublishLocalExample() : PublishFtpExample()) + m_defaultName; }

void CPublishLocation::SplitLocation() {
    if (!location.empty()) SplitFtpLocation(location, m_defaultName, m_host, m_uploadPath);
}

void CPublishLocation::SwitchMode(int index) {
    if (index == m_mode) return;
    m_mode = index;
    if (m_mode == kLocal) {
        // The FTP text is split before it is replaced: "h/b.htm" survives as host "h" and path
        // "/b.htm" and is joined again on the way back.
        SplitLocation();
        location = m_localFile;
    } else {
        m_localFile = location;
        if (!m_host.empty()) location = m_host + m_uploadPath;
    }
    ShowMode();
}

void CPublishLocation::TakeBrowsedPath(const std::string& path) {
    location = path;
    m_defaultLocation = path;
}

std::string CPublishLocation::Ok() {
    if (location.empty()) return "No page location is specified.";
    if (m_mode != kLocal) {
        SplitLocation();
        std::string name;
        uint16_t port = 21;
        // Only the verdict counts: name and port are dropped and m_host is stored whole. Testing
        // before the first setter keeps a refused entry out of the option.
        if (!SplitFtpHost(m_host, name, port)) return FtpHostError(m_host);
    }
    m_option.SetType(m_mode);
    if (m_mode == kLocal) {
        m_localFile = location;
        m_option.SetString(CPublishOption::kLocalFile, location.c_str());
        // The option's FTP fields keep their earlier values, as its local file does in FTP mode.
        return std::string();
    }
    m_option.SetString(CPublishOption::kUploadFile, m_uploadPath.c_str());
    m_option.SetString(CPublishOption::kHost, m_host.c_str());
    m_option.SetString(CPublishOption::kUser, user.c_str());
    m_option.SetString(CPublishOption::kPassword, password.c_str());
    return std::string();
}

}  // namespace pernoly
