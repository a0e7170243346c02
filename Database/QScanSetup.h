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

// What a site's scope is made of: its start URLs, whether the scan stays below each start
// directory, the index file name, and the filter record's three lists.
struct ScanScope {
    std::vector<std::string> startUrls;
    bool belowStartDirectory = false;
    std::string indexFile = "index.htm";
    std::vector<std::string> domainList;
    std::vector<std::string> includeList;
    std::vector<std::string> excludeList;
};

// Writes the scope into the option tables. Start URLs are stored in canonical form without a
// user part (so stored texts never hold a password); credentials typed in a start URL go to
// credentials (stored text -> text with them) for this scan only. A start directory ends at
// the last '/' before a file name; with belowStartDirectory its root + directory is the include
// prefix, else the root with its '/'. False with the reason on a bad URL.
bool StoreScanScope(CQDB& database, const ScanScope& scope, std::map<std::string, std::string>& credentials,
                    std::string& errorText);
// A new site's scope: the start URLs with the defaults' index file and no lists.
bool StoreScanScope(CQDB& database, const std::vector<std::string>& urls, const ScanSetupDefaults& defaults,
                    std::map<std::string, std::string>& credentials, std::string& errorText);

// The crawl settings the document gives a scan (direct access, no HTTP login).
CConnectOptions ScanConnectOptions(const ScanSetupDefaults& defaults);
CScanOptions ScanScanOptions(const ScanSetupDefaults& defaults);

}  // namespace pernoly
