// The publish-target dialog's state and rules, without a window: where one output of a site is
// published, a local file or a location on an FTP server.
#pragma once

#include <string>

#include "settings/Options.h"

namespace pernoly {

// The default file name of an output kind (0..7); empty for another kind.
std::string PublishDefaultName(int kind);
// The example lines (string-table entries 61503 and 61504), before the default name.
std::string PublishLocalExample();
std::string PublishFtpExample();

// An FTP location split into host and upload path: at the first "/", or without any "/" at the
// first backslash, the separator starting the path. A location with neither is all host, and
// its path is "/" and the default name.
void SplitFtpLocation(const std::string& location, const std::string& defaultName, std::string& host,
                      std::string& uploadPath);

class CPublishLocation {
public:
    enum { kLocal = 0, kFtp = 1 };

    CPublishLocation(CPublishOption& option, std::string defaultLocation);

    void SetLocationLabel(const std::string& label) { m_label = label; }
    // Fills the state from the option (the dialog opening).
    void Open();
    // The location type combo's new index; nothing happens when it is the mode already.
    void SwitchMode(int index);
    // A path chosen with Browse becomes the location and the default location.
    void TakeBrowsedPath(const std::string& path);
    // OK: the message to show and nothing written, or empty with the option written.
    std::string Ok();

    bool UserEnabled() const { return m_mode == kFtp; }
    bool BrowseEnabled() const { return m_mode == kLocal; }

    // The texts the dialog shows and edits.
    std::string location, user, password;
    const std::string& Example() const { return m_example; }
    const std::string& Label() const { return m_label; }
    int Mode() const { return m_mode; }
    const std::string& Host() const { return m_host; }
    const std::string& UploadPath() const { return m_uploadPath; }
    const std::string& LocalFile() const { return m_localFile; }
    const std::string& DefaultLocation() const { return m_defaultLocation; }
    const std::string& DefaultName() const { return m_defaultName; }

private:
    void ShowMode();
    // Splits the location typed so far into host and upload path; an empty one keeps them.
    void SplitLocation();

    CPublishOption& m_option;
    std::string m_defaultLocation;
    std::string m_label = "Page Name and Location";
    std::string m_example;
    int m_mode = kLocal;
    std::string m_host, m_uploadPath, m_localFile, m_defaultName;
};

}  // namespace pernoly
