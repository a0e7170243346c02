// The Java applet form of the keyword index: a page poured into "java_index_template.htm" that
// embeds the index applet (and the template's JavaScript viewer, which reads the same data),
// and the keys data file (type "I1") beside it: <page without extension>_keys.dat.
#pragma once

#include <cstdint>
#include <string>

#include "generators/AppletDataFile.h"
#include "generators/AppletFiles.h"
#include "settings/Options.h"

namespace pernoly {

class CTextOutput;

class CIndexGenerator : public CAppletFiles {
public:
    // The applet's class files, in the order they are staged and published.
    static const char* const kClassFiles[10];

    explicit CIndexGenerator(CQDB* db);

    void Generate(std::string& result, const std::string& outputPath, bool interactive) override;
    void GetDefaultFileName(std::string& path) override;

protected:
    // The page generated into the staging folder, its own copy of the Data folder's data file
    // and the class files.
    bool StagePublish(const std::string& source, const std::string& name,
                      std::vector<CPublishedFile>& files) override;

public:
    // The base map, with the data file sent under the remote page's name + "_keys.dat", which
    // is the name the regenerated page gives it.
    bool BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                        bool includeSupportFiles, bool regenerate) override;

    // 1 when written; 0 when the file cannot be created or a write error ended it.
    int WriteKeysDataFile(const std::string& path, CFileException* error = nullptr);

    // The data file named by a page.
    static std::string DataFileOf(const std::string& pagePath);
    const CIndexAppletColors& Colors() const { return m_colors; }

private:
    // The APPLET block, in the colours the document holds now.
    void WriteAppletBlock(CTextOutput& out, const std::string& baseName);
    // Writes the Data folder's data file when an earlier generation did not.
    bool EnsureDefaultDataFile();

    CIndexAppletColors m_colors;
};

}  // namespace pernoly
