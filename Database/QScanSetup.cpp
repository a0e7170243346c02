#include "Database/QScanSetup.h"

#include "Database/QDB.h"
#include "backend/UrlString.h"

namespace pernoly {

bool StoreScanScope(CQDB& db, const std::vector<std::string>& urls, const ScanSetupDefaults& defaults,
                    std::map<std::string, std::string>& credentials, std::string& errorText) {
    db.ClearStartUrls();
    db.ClearIncludePrefixes();
    db.ClearIndexFileNames();
    for (const auto& text : urls) {
        CUrlString url(text);
        if (url.HasError()) {
            errorText = text + ": " + url.GetErrorText();
            return false;
        }
        // Stored as the canonical row the scan gives the page, so the two join.
        const std::string canonical = url.GetUrl(true, false);
        if (!db.AddStartUrl(canonical)) {
            errorText = text + ": the start URL could not be stored";
            return false;
        }
        if (!url.GetUser().empty()) credentials[canonical] = url.GetUrl(true, true);
        std::string directory = url.GetPath();
        size_t slash = directory.rfind('/'), dot = directory.rfind('.');
        if (slash != std::string::npos && dot != std::string::npos && slash < dot) directory.erase(slash + 1);
        db.DeleteIncludePrefix(url.GetRoot(false) + directory);
        db.AddIncludePrefix(url.GetRoot(true));
        db.AddIndexFileName(url.GetRoot(true), defaults.indexFile);
    }
    db.ClearExcludePrefixes();
    return true;
}

CConnectOptions ScanConnectOptions(const ScanSetupDefaults& defaults) {
    CConnectOptions connect;
    connect.SetAccessType(1);  // direct
    connect.SetAgentName(defaults.agent.c_str());
    connect.SetHttpUserPassword("", "");
    connect.SetJYIndexFilename(defaults.indexFile.c_str());
    connect.SetFileRoot("");
    connect.SetNumThreads(defaults.connections);
    connect.SetConnectTimeout(defaults.timeoutSeconds);
    connect.SetConnectRetries(2);
    return connect;
}

CScanOptions ScanScanOptions(const ScanSetupDefaults& defaults) {
    CScanOptions options;
    options.SetMaxSubDirDepth(defaults.linkDepth);
    return options;
}

}  // namespace pernoly
