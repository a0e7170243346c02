// The awkward-words site (tests/fixtures/unicode-site) on a bare IP address, scanned once by the
// scan tool with every output on. One row of the table is one thing that must (or must not) be in
// one output; then every HTML output is parsed as a browser parses it.
#include <gtest/gtest.h>

#include <string>

#include "tests/app/ScannedSite.h"

namespace pernoly {
namespace {

using test::kHas;
using test::kLacks;

constexpr const char* kHtmlIndex = "{site}_Index.htm {site}_[A-Z].htm";

const test::SiteRow kRows[] = {
    // An untitled page is a visible link: its URL is its text.
    {"{site}_O.htm", kHas, "<a href=\"{root}notitle1.html\">{root}notitle1.html</a><br>"},
    {"{site}_O.htm", kHas, "<a href=\"{root}notitle2.html\">{root}notitle2.html</a><br>"},
    {kHtmlIndex, kLacks, "\"></a><br>"},

    // A site on an IP address is its channel's title, whole and without the port.
    {"{site}.cdf", kHas, "\r\nTitle = \"127.0.0.1\"\r\nAbstract = \"127.0.0.1\"\r\n"},

    // Meta keywords keep their letters: quotes and angle brackets go from their ends only, and
    // the outputs escape what is left.
    {"{site}_Q.htm", kHas, "<p><strong>quoted<br></strong>"},
    {"{site}_S.htm", kHas, "<p><strong>script&gt;alert(2)&lt;/script<br></strong>"},
    {kHtmlIndex, kLacks, "<script>alert"},
    {"{site}_IndexApplet_keys.dat", kHas, "quoted"},
    {"cgi:q=quoted", kHas, "<small>{root}meta.html</small>"},

    // The site map's root links to the site, not to the map itself.
    {"{site}_TreeHtm.htm", kHas, "<a href=\"{root}\"><b>{root}</b></a><br>"},
    {"{site}_TreeHtm.htm {site}_[0-9]*_[0-9]*.htm", kLacks, "href=\"\""},

    // The What's New page has one body, the one in the site's colours.
    {"{site}_WhatsNew.htm", kHas, "<body bgcolor=#"},
    {"{site}_WhatsNew.htm", kLacks, "<body>"},
};

TEST(UnicodeSiteOutputs, EveryOutputAsItsOwnerReadsIt) {
    test::ScannedSite site("unicode-site");
    ASSERT_TRUE(site.Ok()) << site.Scan().output;
    ASSERT_EQ(site.Site(), "127_0_0_1");

    site.ExpectRows(kRows);

    // Every HTML output, and the support pages beside them, parse without an error in an HTML5
    // parser, except the markup some outputs must keep as it is (tests/support/html5_check.py).
    const test::ProcessResult parser = test::RunProcess({"/usr/bin/python3", "-c", "import html5lib"}, 60, true);
    if (parser.exitCode != 0) GTEST_SKIP() << "python3-html5lib is not installed; the HTML5 parse is not checked";
    const test::ProcessResult parsed = test::RunProcess(
        {"/usr/bin/python3", std::string(PERNOLY_SOURCE_DIR) + "/tests/support/html5_check.py", "--quiet",
         site.Folder()},
        300, true);
    EXPECT_EQ(parsed.exitCode, 0) << parsed.output;
    EXPECT_NE(parsed.output.find(", 0 errors, "), std::string::npos) << parsed.output;
}

}  // namespace
}  // namespace pernoly
