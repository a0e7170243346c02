// A scan as its client asks for it: what to scan, with which settings, into what. File New, a
// scheduled task's rescan and scan_site each fill one and hand it to the site document
// (CTavrellDoc::Scan); the document stores what a site keeps (its start URLs and scope, its
// records) from it, once.
#pragma once

#include <string>
#include <vector>

#include "Database/QScanSetup.h"
#include "settings/CategoryOption.h"
#include "settings/Options.h"

namespace pernoly {

class COptions;

// One start URL as typed. A user part in it answers its server's log-in requests during this
// scan only: it lives in memory, and what is stored is the URL without it.
struct CScanStartUrl {
    std::string typed;

    // Whether the URL, as the scan reads it, holds a user or password.
    bool HasCredentials() const;
};

// Where the scan's rows go.
struct CScanTarget {
    enum class EKind {
        newDocument,  // a new document file in the data folder, named after the site
        document,     // the document file at path
        dataSource,   // the ODBC data source of connect (empty: the driver manager's dialog)
    };
    EKind kind = EKind::newDocument;
    std::string path;
    std::string connect;  // may hold a password: never part of a message

    bool IsDataSource() const { return kind == EKind::dataSource; }
    static CScanTarget Document(std::string path) { return {EKind::document, std::move(path), {}}; }
    static CScanTarget DataSource(std::string connect) { return {EKind::dataSource, {}, std::move(connect)}; }
    // The program options' database mode: 0 the document file at path (a new one when path is
    // empty), 1 the data source chosen in the driver manager's dialog, 2 the one named by Dsn.
    static CScanTarget OfProgramOptions(const COptions& options, const std::string& path = std::string());
};

// The seven site records, in the order they travel as a group.
struct CSiteRecords {
    CSearchOption search;
    CProxyOption proxy;
    CConnectionOption connection;
    CFtpOption ftp;
    CFilterOption filter;
    CCategoryOption category;
    CExtractorOption extractor;

    std::vector<CSaveOptions*> All();
    void LoadFromRegistry();
};

struct CScanRequest {
    // A new site's start URLs; a rescan scans the ones its target has stored.
    std::vector<CScanStartUrl> startUrls;
    // A new site's settings; a rescan takes the ones its target has stored.
    CSiteRecords records;
    CScanTarget target;
    // Where a new document and the generated outputs go. A rescan's outputs go below it for
    // this run only; left empty, to the Data folder the document keeps (see RescanRequest).
    std::string dataFolder;
    // Scan the target's stored site again rather than a new one.
    bool rescan = false;

    // The scope the start URLs and the records make: what a new site stores.
    ScanScope Scope() const;
};

// The scope of start URLs under a site's search and filter records.
ScanScope ScopeOf(const std::vector<std::string>& startUrls, const CSearchOption& search,
                  const CFilterOption& filter);

// The program's Data folder.
std::string DefaultDataFolder();
// A new site as the user's settings make it (what "Search new URL" scans): the records from the
// user store, its NewSearchList as the start URLs, a new document in the Data folder.
CScanRequest NewSiteRequest();
// A new site of the given start URLs with the user's settings.
CScanRequest NewSiteRequest(const std::vector<std::string>& typedUrls);
// The site stored at the target, scanned again, its outputs going where the document keeps
// them.
CScanRequest RescanRequest(CScanTarget target);

}  // namespace pernoly
