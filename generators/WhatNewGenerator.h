// CWhatNewGenerator writes the What's New page: the site's recently changed HTML pages, newest
// first, as a two-column table (title as a link, date of last modification) poured into the
// template "whatsnew_template.htm". When an interactive generation lists nothing, the
// no-new-pages warning may follow (switch "WhatsNew").
#pragma once

#include <string>

#include "generators/AppletFiles.h"
#include "generators/WhatNewOption.h"

namespace pernoly {

class CWhatNewGenerator : public CAppletFiles {
public:
    explicit CWhatNewGenerator(CQDB* db);

    // Writes the page (an empty output path: the default file); result is the path written, also
    // when the file could not be created (the status then says failed).
    void Generate(std::string& result, const std::string& outputPath, bool interactive) override;
    // Data folder + site name + "_WhatsNew.htm".
    void GetDefaultFileName(std::string& path) override;

    // The number of table rows the last generation wrote.
    int GetRowCount() const { return m_rowCount; }
    const CWhatNewOption& GetOption() const { return m_option; }

private:
    CWhatNewOption m_option;
    int m_rowCount = 0;
};

}  // namespace pernoly
