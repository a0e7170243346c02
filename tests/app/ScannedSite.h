// A fixture site (tests/fixtures/<name>) served on 127.0.0.1 and scanned once by the scan tool as
// a user runs it, with every output on; its outputs read as the site's owner reads them.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/Process.h"

namespace pernoly::test {

// kOnce: the text stands exactly once, both compared case-folded (one entry, whatever spelling
// it shows); kInOrder: the text's parts, split at "|", stand in this order.
enum Want { kHas, kLacks, kOnce, kInOrder };

// One thing that must (or must not) be in one output.
struct SiteRow {
    // "scan": the tool's standard output; "site": the site name as "[name]"; "cgi:<query>": the
    // search program's answer to that query string; "phrases": the site database's key phrases,
    // "keys": the script viewer's data file's keywords, "cgi-phrases": the CGI data file's
    // phrases, each list in its own order with every item on a line of its own ("\nitem\n");
    // else patterns of file names in the site's output folder, as ScannedSite::Outputs reads
    // them. "{site}" stands for the site name.
    const char* output;
    Want want;
    // "{root}" stands for the start URL, "{site}" for the site name.
    std::string_view text;
};

class ScannedSite {
public:
    // Serves and scans the fixture into a new document, or a PostgreSQL database; Ok() tells
    // whether the scan ran, Scan() holds the tool's output.
    explicit ScannedSite(const std::string& fixture, Engine engine = Engine::SQLite);
    bool Ok() const { return m_ok; }
    const ProcessResult& Scan() const { return m_scan; }
    const std::string& Root() const { return m_root; }      // the start URL
    const std::string& Site() const { return m_site; }      // the site name
    const std::string& Folder() const { return m_folder; }  // the site's output folder
    // "{root}" and "{site}" in text replaced by the start URL and the site name.
    std::string Replaced(std::string text) const;
    // The files of the output folder that the blank-separated shell patterns match, read as one
    // text, in name order; empty when none matches.
    std::string Outputs(const std::string& patterns, size_t* files = nullptr) const;
    // The search program's answer to a query string (data= added), run beside the data file.
    std::string Search(const std::string& query) const;
    // The document scanned again by the tool, as a user rescans it (a document file only).
    ProcessResult Rescan() const;
    // The site database, opened again (for SQLite the scanned document).
    CQDB& Reopen();
    // The lists of the "phrases", "keys" and "cgi-phrases" rows.
    std::string StoredPhrases();
    std::string ViewerKeywords() const;
    std::string CgiPhrases() const;
    // Checks each row (a test failure per row that does not hold, and per pattern that matches
    // no file).
    void ExpectRows(std::span<const SiteRow> rows);

private:
    SiteDatabase m_config;  // the user's config folder, for the tool too; the server database
    Engine m_engine;
    std::unique_ptr<CQDB> m_document;
    TempDir m_work;
    TestServer m_server;
    ProcessResult m_scan;
    bool m_ok = false;
    std::string m_root, m_site, m_folder;
};

}  // namespace pernoly::test
