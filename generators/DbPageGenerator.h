// The "Database Statistics" page of a site: the program version, the time of writing, the last
// scan's duration and four counts of the site database, in a fixed table.
#pragma once

#include <string>

#include "generators/AppletFiles.h"

namespace pernoly {

class CDbPageGenerator : public CAppletFiles {
public:
    explicit CDbPageGenerator(CQDB* db) : CAppletFiles(db) {}

    void Generate(std::string& result, const std::string& outputPath, bool interactive) override;
    void GetDefaultFileName(std::string& path) override;
};

}  // namespace pernoly
