/*
 * Turns start URLs, option records and a target into a scan request, in two shapes. A new-site
 * request loads its records from the registry, takes its URLs from the caller or from the filter
 * record just loaded, and gets the default data folder. A rescan request sets just the target and
 * the rescan flag. Scope() reduces a request to its URLs plus what the search and filter records
 * say.
 */
#include "app/ScanRequest.h"

#include "backend/UrlString.h"
#include "generators/AppletFiles.h"

namespace pernoly {

bool CScanStartUrl::HasCredentials() const {
    const CUrlString url(typed);
    // A URL that does not parse counts as having none; otherwise a user or a password alone is
    // enough.
    return !url.HasError() && (!url.GetUser().empty() || !url.GetPassword().empty());
}

CScanTarget CScanTarget::OfProgramOptions(const COptions& options, const std::string& path) {
    switch (options.GetEnable()) {
        case 0: return path.empty() ? CScanTarget() : Document(path);
        // A null Dsn becomes an empty connect string, which leads to the driver manager's dialog
        // as the default case does.
        case 2: return DataSource(options.GetDsn() ? options.GetDsn() : "");
        default: return DataSource(std::string());
    }
}

std::vector<CSaveOptions*> CSiteRecords::All() {
    // The pointers lead into this object, so they are good only while it lives, and a copy needs
    // its own call.
    return {&search, &proxy, &connection, &ftp, &filter, &category, &extractor};
}

void CSiteRecords::LoadFromRegistry() {
    for (CSaveOptions* record : All()) record->LoadFromRegistry();
}

ScanScope ScopeOf(const std::vector<std::string>& startUrls, const CSearchOption& search,
                  const CFilterOption& filter) {
    ScanScope scope;
    scope.startUrls = startUrls;
    scope.belowStartDirectory = search.GetDir() != 0;
    scope.indexFile = search.GetIndex() ? search.GetIndex() : "";
    scope.domainList = filter.DomainList();
    scope.includeList = filter.IncludeList();
    scope.excludeList = filter.ExcludeList();
    return scope;
}

ScanScope CScanRequest::Scope() const {
    std::vector<std::string> urls;
    for (const CScanStartUrl& url : startUrls) urls.push_back(url.typed);
    return ScopeOf(urls, records.search, records.filter);
}

std::string DefaultDataFolder() { return CAppletFiles::DataFolder(); }

CScanRequest NewSiteRequest() {
    CScanRequest request;
    request.records.LoadFromRegistry();
    for (const std::string& url : request.records.filter.NewSearchList()) request.startUrls.push_back({url});
    request.dataFolder = DefaultDataFolder();
    return request;
}

CScanRequest NewSiteRequest(const std::vector<std::string>& typedUrls) {
    CScanRequest request;
    request.records.LoadFromRegistry();
    for (const std::string& url : typedUrls) request.startUrls.push_back({url});
    request.dataFolder = DefaultDataFolder();
    return request;
}

CScanRequest RescanRequest(CScanTarget target) {
    CScanRequest request;
    request.target = std::move(target);
    request.rescan = true;
    return request;
}

}  // namespace pernoly
