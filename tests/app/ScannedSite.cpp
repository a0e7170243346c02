/*
 * Serves a fixture site, runs the scan tool on it as a separate process, and lets tests read what
 * the scan left behind. The constructor does the whole scan and takes the site name and output
 * folder from the tool's printed text; the other methods build their paths from these, so they
 * need a scan that succeeded. ExpectRows is the table-driven front: it picks a reader by the row's
 * output name, gets one string back, and compares text against it. The document file is shared
 * with the tool, so the phrase reader closes it again after use.
 */
#include "tests/app/ScannedSite.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "Database/QDB.h"
#include "generators/CgiIndex1Reader.h"
#include "platform/Unicode.h"
#include "settings/CategoryOption.h"
#include "tests/support/DataFileReaders.h"

namespace pernoly::test {

// Each early return leaves m_ok false, so a caller must test Ok() before relying on the site name
// or folder.
ScannedSite::ScannedSite(const std::string& fixture, Engine engine) : m_config(engine), m_engine(engine) {
    CCategoryOption everyOutput;
    everyOutput.SaveToRegistry();
    HttpServerOptions options;
    options.root = FixturePath(fixture);
    if (!StartHttpServer(m_server, options, m_work)) return;
    m_root = "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/";
    const std::string data = m_work.File("data");
    std::vector<std::string> command = {PERNOLY_SCAN_SITE, "--quiet", "--data", data};
    if (engine == Engine::PostgreSQL) {
        if (m_config.ConnectString().empty()) return;
        // The PostgreSQL driver keeps a few bytes to the end, which the leak check would count.
        command.insert(command.begin(), {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0"});
        // These options go in before the start URL, which stays the last argument.
        command.insert(command.end(), {"--odbc", m_config.ConnectString()});
    }
    command.push_back(m_root);
    m_scan = RunProcess(command, 600, true);
    // The outputs' folder is the site's: the first output path after the data folder.
    const std::string marker = ": " + data + "/";
    // Searching from "outputs:" keeps an earlier printed path, such as the document's, from being
    // taken for the folder. Without that heading the inner find gives npos, the outer one then
    // finds nothing, and m_ok stays false.
    const size_t at = m_scan.output.find(marker, m_scan.output.find("outputs:\n"));
    if (m_scan.exitCode != 0 || at == std::string::npos) return;
    const size_t from = at + marker.size();
    m_site = m_scan.output.substr(from, m_scan.output.find('/', from) - from);
    m_folder = data + "/" + m_site;
    m_ok = true;
}

std::string ScannedSite::Replaced(std::string text) const {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{root}", m_root}, {"{site}", m_site}})
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

// A missing folder counts as no match, since the error code keeps the iterator from throwing. A
// file matched by two patterns is read and counted twice.
std::string ScannedSite::Outputs(const std::string& patterns, size_t* count) const {
    std::vector<std::string> files;
    std::error_code error;
    std::istringstream list(Replaced(patterns));
    for (std::string pattern; list >> pattern;)
        for (const auto& entry : std::filesystem::directory_iterator(m_folder, error))
            if (fnmatch(pattern.c_str(), entry.path().filename().c_str(), 0) == 0) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    if (count) *count = files.size();
    std::string content;
    for (const std::string& file : files) content += ReadFile(file);
    return content;
}

// The program is copied once and stays in the output folder, where a pattern as wide as "*" will
// match it too.
std::string ScannedSite::Search(const std::string& query) const {
    // The program reads data files from its own folder only.
    const std::string program = m_folder + "/cgi_search";
    if (!std::filesystem::exists(program))
        std::filesystem::copy_file(std::filesystem::path(PERNOLY_SCAN_SITE).parent_path() / "cgi_search", program);
    return RunProcess({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "REQUEST_METHOD=GET",
                       "QUERY_STRING=data=" + m_site + "_cgi.dat&" + Replaced(query), program},
                      60, true)
        .output;
}

// The result is returned and not stored, so "scan" rows still read the first scan's output.
ProcessResult ScannedSite::Rescan() const {
    return RunProcess({PERNOLY_SCAN_SITE, "--quiet", "--data", m_work.File("data"),
                       m_work.File("data") + "/" + m_site + ".qdb"},
                      600, true);
}

// For SQLite this destroys the previous CQDB, so a reference from an earlier call must not be used
// afterwards.
CQDB& ScannedSite::Reopen() {
    m_document.reset();
    if (m_engine != Engine::SQLite) {
        m_config.Reopen();
        return m_config.Db();
    }
    m_document = std::make_unique<CQDB>();
    m_document->Open(m_work.File("data") + "/" + m_site + ".qdb", false);
    return *m_document;
}

std::string ScannedSite::StoredPhrases() {
    CQDB& db = Reopen();
    // The leading newline lets the first item match as a whole line too: "\ncat\n" is not found in
    // "\ncatalog\n".
    std::string list = "\n";
    for (auto set = db.Select("SELECT ZOL_Phrase FROM ZOL_KEYPHRASE_203 ORDER BY ZOL_Id"); !set->IsEOF(); set->MoveNext()) {
        std::string phrase;
        set->GetString(1, phrase);
        list += phrase + "\n";
    }
    // The tool opens the document next: it takes the file's lock.
    db.Close();
    m_document.reset();
    return list;
}

std::string ScannedSite::ViewerKeywords() const {
    Index1File file;
    std::string error, list = "\n";
    // On a failed read the error text stands where the keywords would.
    if (!ReadIndex1(ReadFile(m_folder + "/" + m_site + "_IndexApplet_keys.dat"), file, error)) return list + error;
    for (const auto& k : file.keywords) list += k.keyword + "\n";
    return list;
}

std::string ScannedSite::CgiPhrases() const {
    CCgiIndex1Reader reader;
    std::string list = "\n";
    if (!reader.Open(m_folder + "/" + m_site + "_cgi.dat")) return list;
    for (uint32_t n = 0; n < reader.PhraseCount(); ++n) list += reader.Phrase(n) + "\n";
    return list;
}

void ScannedSite::ExpectRows(std::span<const SiteRow> rows) {
    for (const SiteRow& row : rows) {
        const std::string output = Replaced(row.output);
        std::string text = Replaced(std::string(row.text));
        std::string content;
        if (output == "scan") {
            content = m_scan.output;
        } else if (output.rfind("cgi:", 0) == 0) {
            content = Search(output.substr(4));
        } else if (output == "site") {
            content = "[" + m_site + "]";
        } else if (output == "phrases") {
            content = StoredPhrases();
        } else if (output == "keys") {
            content = ViewerKeywords();
        } else if (output == "cgi-phrases") {
            content = CgiPhrases();
        } else {
            size_t files = 0;
            content = Outputs(output, &files);
            // Without this check a kLacks row would pass on the empty text of a pattern that
            // matches nothing.
            EXPECT_NE(files, 0u) << "no output " << output << " in " << m_folder;
        }
        if (row.want == kOnce) {
            const std::string folded = FoldCase(content), part = FoldCase(text);
            size_t n = 0;
            // Stepping by one character counts overlapping matches as well: "aa" occurs twice in
            // "aaa".
            for (size_t at = folded.find(part); at != std::string::npos; at = folded.find(part, at + 1)) ++n;
            EXPECT_EQ(n, 1u) << output << " holds " << text << " (case-folded) " << n << " times";
            continue;
        }
        if (row.want == kInOrder) {
            // Case-folded too, so a phrase whose spelling is a tie's first met still counts.
            content = FoldCase(content);
            text = FoldCase(text);
            size_t at = 0;
            // For "a|b" the parts are [0,1) and [2,3); then from is 4, past the size of 3, and the
            // loop ends.
            for (size_t from = 0, bar; from <= text.size(); from = bar + 1) {
                bar = std::min(text.find('|', from), text.size());
                const std::string part = text.substr(from, bar - from);
                at = content.find(part, at);
                if (at == std::string::npos) {
                    ADD_FAILURE() << output << " lacks " << part << " after the parts before it in " << text;
                    break;
                }
                // Moving on by one, not by the part's length, lets neighbouring list items share a
                // newline: in "\na\nb\n" the part "\na\n" is found at 0 and "\nb\n" at 2.
                at += 1;
            }
            continue;
        }
        // Only kHas and kLacks get here, and unlike the other two they compare case-sensitively.
        const bool found = content.find(text) != std::string::npos;
        EXPECT_EQ(found, row.want == kHas) << output << (row.want == kHas ? " lacks " : " has ") << text;
    }
}

}  // namespace pernoly::test
