// The Java tree site map: a page holding the tree applet (and, inline in its template, a script
// viewer that reads the same data) and the applet's "T1" data file, both from the site-map table.
#pragma once

#include <string>

#include "generators/AppletFiles.h"
#include "generators/TreeAppletColors.h"

namespace pernoly {

class CTreeGenerator : public CAppletFiles {
public:
    explicit CTreeGenerator(CQDB* db);

    // The page at outputPath (the default page when empty); with the interactive flag its data
    // file beside it. result is the page's path.
    void Generate(std::string& result, const std::string& outputPath, bool interactive) override;
    void GetDefaultFileName(std::string& path) override;

protected:
    // The page generated into the staging folder, its own copy of the Data folder's data file
    // and the support files.
    bool StagePublish(const std::string& source, const std::string& name,
                      std::vector<CPublishedFile>& files) override;

public:
    // The base map, with the Data folder's data file sent under the name the regenerated page's
    // PARAM gives it: remote folder + remote base name + "_tree.dat".
    bool BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                        bool includeSupportFiles, bool regenerate) override;

    // 1 when the whole "T1" file was written; 0 when it could not be created, the query failed
    // or a write failed (error, when given, then says why).
    int BuildTreeDataFile(const std::string& path, CFileException* error = nullptr);

    // The data file of a page: the page's path without its extension + "_tree.dat".
    static std::string DataFileOf(const std::string& page);
    const CTreeAppletColors& GetColors() const { return m_colors; }

private:
    // The Data folder's data file, written first when it has never been written.
    bool EnsureDefaultDataFile(std::string& path);
    // The APPLET block, in the colours the document holds now.
    void WriteAppletBlock(CTextOutput& out, const std::string& baseName);

    CTreeAppletColors m_colors;
};

}  // namespace pernoly
