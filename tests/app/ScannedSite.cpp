#include "tests/app/ScannedSite.h"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "settings/CategoryOption.h"

namespace pernoly::test {

ScannedSite::ScannedSite(const std::string& fixture) {
    CCategoryOption everyOutput;
    everyOutput.SaveToRegistry();
    HttpServerOptions options;
    options.root = FixturePath(fixture);
    if (!StartHttpServer(m_server, options, m_work)) return;
    m_root = "http://127.0.0.1:" + std::to_string(m_server.Port()) + "/";
    const std::string data = m_work.File("data");
    m_scan = RunProcess({PERNOLY_SCAN_SITE, "--quiet", "--data", data, m_root}, 600, true);
    const std::string marker = "site document: " + data + "/";
    const size_t at = m_scan.output.find(marker);
    if (m_scan.exitCode != 0 || at == std::string::npos) return;
    const size_t from = at + marker.size();
    m_site = m_scan.output.substr(from, m_scan.output.find(".qdb\n", from) - from);
    m_folder = data + "/" + m_site;
    m_ok = true;
}

std::string ScannedSite::Replaced(std::string text) const {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{root}", m_root}, {"{site}", m_site}})
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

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

void ScannedSite::ExpectRows(std::span<const SiteRow> rows) const {
    for (const SiteRow& row : rows) {
        const std::string output = Replaced(row.output), text = Replaced(std::string(row.text));
        std::string content;
        if (output == "scan") {
            content = m_scan.output;
        } else if (output.rfind("cgi:", 0) == 0) {
            content = Search(output.substr(4));
        } else if (output == "site") {
            content = "[" + m_site + "]";
        } else {
            size_t files = 0;
            content = Outputs(output, &files);
            EXPECT_NE(files, 0u) << "no output " << output << " in " << m_folder;
        }
        const bool found = content.find(text) != std::string::npos;
        EXPECT_EQ(found, row.want == kHas) << output << (row.want == kHas ? " lacks " : " has ") << text;
    }
}

}  // namespace pernoly::test
