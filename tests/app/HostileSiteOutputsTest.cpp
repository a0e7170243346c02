// A hostile, multilingual site (tests/fixtures/multilingual-site: accented, German and Japanese
// titles and phrases, blanks and "#" in names, "../" at the root, pages without a title, autoindex
// pages) scanned once by the scan tool as a user runs it, with every output on; then each output
// is read as the site's owner reads it. One row of the table is one thing that must (or must
// not) be in one output.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "settings/CategoryOption.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/Process.h"

namespace pernoly {
namespace {

using namespace std::string_view_literals;

enum Want { kHas, kLacks };

struct Row {
    // "scan": the tool's standard output; "site": the site name as "[name]"; else patterns of
    // file names in the site's output folder ("*" as in a shell, blank-separated), every file
    // they match read as one text. "{site}" stands for the site name.
    const char* output;
    Want want;
    // "{root}" stands for the start URL, "{site}" for the site name.
    std::string_view text;
};

// The HTML site map: its top page and its folder pages.
constexpr const char* kHtmlSiteMap = "{site}_TreeHtm.htm {site}_[0-9]*_[0-9]*.htm";

const Row kRows[] = {
    // A site on an IP address is named by the whole address.
    {"site", kHas, "[127_0_0_1]"},
    {"scan", kHas, "/127_0_0_1/127_0_0_1_TreeHtm.htm\n"},
    {"{site}_TreeHtm.htm", kHas, "href=\"127_0_0_1_2_0.htm\""},

    // "../" at the root is the root: no ".." folder, no second root page.
    {"{site}.rdf", kLacks, "name=\"..\""},
    {"{site}.rdf", kLacks, "{root}../"},
    {kHtmlSiteMap, kLacks, "{root}../"},
    {"{site}_TreeApplet_tree.dat", kLacks, "{root}../"},

    // Links with blanks and raw letters are requested as a browser requests them.
    {"scan", kLacks, "Bad URL Syntax"},
    {"scan", kLacks, "{root}sub dir/"},
    {"{site}.rdf", kHas, "href=\"{root}sub%20dir/blank%20name.html\""},
    {"{site}.rdf", kLacks, "{root}日本/"},
    {"{site}_Database.htm", kLacks, "Bad URL Syntax"},
    {"{site}_Database.htm", kHas, "Broken Links*</font></td>\r\n<td><font face=\"Arial\">1<"},
    {"scan", kHas,
     "bad URLs:\n  {root}missing%20%3Cx%3E.html: 404: Not Found, linked from {root}links.html\n"},
    {"scan", kHas, ", bad 1, "},

    // Folder names are shown as their owner wrote them, in all three site maps; links stay encoded.
    {"{site}.rdf", kHas, " name=\"日本\">"},
    {"{site}.rdf", kHas, " name=\"sub dir\">"},
    {"{site}.rdf", kHas, " name=\"&lt;i&gt;&amp;amp;\">"},
    {"{site}.rdf", kHas, "href=\"{root}%E6%97%A5%E6%9C%AC/\""},
    {"{site}.rdf", kLacks, "name=\"%"},
    {"{site}.rdf", kLacks, "name=\"sub%20dir\""},
    {kHtmlSiteMap, kHas, "<b>日本</b>"},
    {kHtmlSiteMap, kHas, "<b>sub dir</b>"},
    {kHtmlSiteMap, kHas, "<b>&lt;i&gt;&amp;amp;</b>"},
    {kHtmlSiteMap, kLacks, "<i>&amp;"},
    {kHtmlSiteMap, kHas, "href=\"{root}sub%20dir/blank%20name.html\""},
    {kHtmlSiteMap, kLacks, ">sub%20dir<"},
    {kHtmlSiteMap, kLacks, ">%E6%97%A5%E6%9C%AC<"},
    {"{site}_TreeApplet_tree.dat", kHas, "\0sub dir\0"sv},
    {"{site}_TreeApplet_tree.dat", kHas, "\0日本\0"sv},
    {"{site}_TreeApplet_tree.dat", kHas, "\0<i>&amp;\0"sv},
    {"{site}_TreeApplet_tree.dat", kLacks, "\0sub%20dir\0"sv},
};

std::string Replaced(std::string_view pattern, const std::string& root, const std::string& site) {
    std::string text(pattern);
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{root}", root}, {"{site}", site}})
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

TEST(HostileSiteOutputs, EveryOutputAsItsOwnerReadsIt) {
    test::SiteDatabase config{test::Engine::SQLite};  // the user's config folder, for the tool too
    test::TempDir work;
    CCategoryOption everyOutput;
    everyOutput.SaveToRegistry();
    test::TestServer server;
    test::HttpServerOptions options;
    options.root = test::FixturePath("multilingual-site");
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const std::string data = work.File("data");

    const test::ProcessResult scan =
        test::RunProcess({PERNOLY_SCAN_SITE, "--quiet", "--data", data, root}, 600, true);
    ASSERT_EQ(scan.exitCode, 0) << scan.output;
    const std::string marker = "site document: " + data + "/";
    const size_t at = scan.output.find(marker);
    ASSERT_NE(at, std::string::npos) << scan.output;
    const size_t from = at + marker.size();
    const std::string site = scan.output.substr(from, scan.output.find(".qdb\n", from) - from);
    const std::string folder = data + "/" + site;

    for (const Row& row : kRows) {
        const std::string output = Replaced(row.output, root, site), text = Replaced(row.text, root, site);
        std::string content;
        if (output == "scan") {
            content = scan.output;
        } else if (output == "site") {
            content = "[" + site + "]";
        } else {
            std::vector<std::string> files;
            std::error_code error;
            std::istringstream patterns(output);
            for (std::string pattern; patterns >> pattern;)
                for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                    if (fnmatch(pattern.c_str(), entry.path().filename().c_str(), 0) == 0)
                        files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            EXPECT_FALSE(files.empty()) << "no output " << output << " in " << folder;
            for (const std::string& file : files) content += test::ReadFile(file);
        }
        const bool found = content.find(text) != std::string::npos;
        EXPECT_EQ(found, row.want == kHas) << output << (row.want == kHas ? " lacks " : " has ") << text;
    }
}

}  // namespace
}  // namespace pernoly
