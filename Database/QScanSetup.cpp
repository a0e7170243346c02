/*
 * Writes a scan's scope into the site database's option tables and turns a set of defaults into
 * connection and crawl settings. The shorter StoreScanScope wraps its URLs in a ScanScope and
 * calls the full one, which clears the tables, fills them from one start URL after another and
 * adds the filter lists last. A false result leaves the tables partly written, with the reason in
 * errorText.
 */
#include "Database/QScanSetup.h"

#include "Database/QDB.h"
#include "Database/QScanScope.h"
#include "backend/UrlString.h"
#include "platform/Text.h"

namespace pernoly {

bool StoreScanScope(CQDB& db, const ScanScope& scope, std::map<std::string, std::string>& credentials,
                    std::string& errorText) {
    db.ClearStartUrls();
    db.ClearIncludePrefixes();
    db.ClearIndexFileNames();
    for (const auto& text : scope.startUrls) {
        CUrlString url(text);
        if (url.HasError()) {
            // Both halves of the message are masked, since the typed text may hold a password.
            errorText = MaskUnreadUrl(text) + ": " + MaskUrlPasswords(url.GetErrorText());
            return false;
        }
        // The requests take the log-in as a C string, which would end at a NUL and send the
        // rest of the password nowhere.
        if (url.GetUser().find('\0') != std::string::npos || url.GetPassword().find('\0') != std::string::npos) {
            errorText = MaskUnreadUrl(text) + ": a user name or password may not hold %00";
            return false;
        }
        // Stored as the canonical row the scan gives the page, so the two join.
        const std::string canonical = url.GetUrl(true, false);
        if (!db.AddStartUrl(canonical)) {
            errorText = MaskUrlPassword(text) + ": the start URL could not be stored";
            return false;
        }
        if (!url.GetUser().empty() || !url.GetPassword().empty())
            credentials[canonical] = url.GetUrl(true, true);
        const std::string directory = CQScanScope::StartFolderOf(url.GetPath());
        const std::string rootWithSlash = url.GetRoot(true);
        const std::string directoryPrefix = url.GetRoot(false) + directory;
        // The delete comes before the add because a start URL at the root makes both prefixes the
        // same text; the other order would remove the row just added.
        if (scope.belowStartDirectory) {
            db.DeleteIncludePrefix(rootWithSlash);
            db.AddIncludePrefix(directoryPrefix);
        } else {
            db.DeleteIncludePrefix(directoryPrefix);
            db.AddIncludePrefix(rootWithSlash);
        }
        // Registered for the root in both modes, so the index file rule reaches beyond the start
        // directory.
        db.AddIndexFileName(rootWithSlash, scope.indexFile);
    }
    // Added after the loop, so that its deletes cannot remove a prefix the user listed.
    for (const auto& prefix : scope.domainList) db.AddIncludePrefix(prefix);
    for (const auto& prefix : scope.includeList) db.AddIncludePrefix(prefix);
    db.ClearExcludePrefixes();
    for (const auto& prefix : scope.excludeList) db.AddExcludePrefix(prefix);
    return true;
}

bool StoreScanScope(CQDB& db, const std::vector<std::string>& urls, const ScanSetupDefaults& defaults,
                    std::map<std::string, std::string>& credentials, std::string& errorText) {
    ScanScope scope;
    // belowStartDirectory keeps its false, so each start URL brings in its whole root.
    scope.startUrls = urls;
    scope.indexFile = defaults.indexFile;
    return StoreScanScope(db, scope, credentials, errorText);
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
