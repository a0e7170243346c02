// What the site document does before a scan, for the programs that run one without it: the
// scan scope written into the site database and the crawl settings of a new site.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "backend/ConnectOptions.h"
#include "backend/ScanOptions.h"

namespace pernoly {

class CQDB;

// The settings a new site starts with (the search and connection records' defaults).
struct ScanSetupDefaults {
    int connections = 10;
    int timeoutSeconds = 60;
    int linkDepth = 5;
    std::string indexFile = "index.htm";
    std::string agent = "Pernoly";
};

// Start URLs in canonical form without a user part, each root as an include prefix with its
// index file name, no exclude prefix. Credentials typed in a start URL go to credentials
// (stored text -> text with them) for this scan only. False with the reason on a bad URL.
bool StoreScanScope(CQDB& database, const std::vector<std::string>& urls, const ScanSetupDefaults& defaults,
                    std::map<std::string, std::string>& credentials, std::string& errorText);

// The crawl settings the document gives a scan (direct access, no HTTP login).
CConnectOptions ScanConnectOptions(const ScanSetupDefaults& defaults);
CScanOptions ScanScanOptions(const ScanSetupDefaults& defaults);

}  // namespace pernoly
