// The RDF site map: the site-map table as an RDF outline, "<site>.rdf", shown by the support page
// "rdf.htm" (opened as rdf.htm?file=<site>.rdf).
#pragma once

#include <string>
#include <vector>

#include "generators/AppletFiles.h"
#include "generators/SiteMapRows.h"

namespace pernoly {

class CRdfGenerator : public CAppletFiles {
public:
    explicit CRdfGenerator(CQDB* db);

    // Writes the site's ".rdf" file; result is the output path given, or empty when the table
    // has no row (the status, not the answer, tells a failure).
    void Generate(std::string& result, const std::string& outputPath, bool interactive) override;
    // The support page "rdf.htm".
    void GetDefaultFileName(std::string& path) override;
    // Writes the ".rdf" file when it does not exist yet; answers the support page.
    void GetOutputPath(std::string& path) override;
    // The ".rdf" file alone, under its own name in the remote folder.
    bool BuildUploadMap(std::string& tempFile, const std::string& remotePath, UploadMap& map,
                        bool includeSupportFiles, bool regenerate) override;

    std::string GetRdfFileName() const;

    // The outline of the rows: the UTF-8 declaration, then one top-level topic per root, every
    // topic closed.
    static std::string FormatOutline(const std::vector<CSiteMapRow>& rows);
};

}  // namespace pernoly
