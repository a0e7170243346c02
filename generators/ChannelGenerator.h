// CChannelGenerator writes the site's channel: the channel definition file "<site>.cdf" with one
// item per recently changed page, newest first, and the instructions page "<site>_Channel.htm"
// whose link adds the channel. An upload sends the channel file alone, its SELF naming the
// published file's URL.
#pragma once

#include <string>

#include "generators/AppletFiles.h"
#include "generators/ChannelOption.h"

namespace pernoly {

class CChannelGenerator : public CAppletFiles {
public:
    explicit CChannelGenerator(CQDB* db);

    // Writes the channel file and the instructions page (an empty output path: the default
    // page); result is the instructions page's path.
    void Generate(std::string& result, const std::string& outputPath, bool interactive) override;
    // Data folder + site name + "_Channel.htm".
    void GetDefaultFileName(std::string& path) override;
    // Data folder + site name + ".cdf".
    void GetChannelFileName(std::string& path);
    // Writes the channel file alone into the Publish folder under the remote name and maps it to
    // the remote path; the caller's two flags are not used. tempFile is left empty.
    bool BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                        bool includeSupportFiles, bool regenerate) override;

    // Writes the channel file at path and adds it to the generated files; false on failure.
    bool WriteChannelFile(const std::string& path);
    void WriteItem(std::string& out, const std::string& title, const std::string& url);
    // The URL of page 1 and the channel title derived from it (both empty without such a page).
    std::string GetStartPageUrl(std::string& title);

    const CChannelOption& GetOption() const { return m_option; }

private:
    // SELF of the next channel file: the URL it will be published at, or the file's own URL.
    std::string SelfUrl(const std::string& path);
    // The link from the page to the file: its path relative to the page's folder, each segment
    // percent-encoded.
    static std::string RelativeLink(const std::string& file, const std::string& page);

    CChannelOption m_option;
    std::string m_self;  // the remote path while an upload writes the channel file
    bool m_interactive = false;
};

}  // namespace pernoly
