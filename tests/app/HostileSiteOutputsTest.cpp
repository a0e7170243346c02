// A hostile, multilingual site (tests/fixtures/multilingual-site: accented, German and Japanese
// titles and phrases, blanks and "#" in names, "../" at the root, pages without a title, autoindex
// pages) scanned once by the scan tool as a user runs it, with every output on; then each output
// is read as the site's owner reads it. One row of the table is one thing that must (or must
// not) be in one output.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/app/ScannedSite.h"

namespace pernoly {
namespace {

using namespace std::string_view_literals;
using test::kHas;
using test::kLacks;

// The HTML site map: its top page and its folder pages.
constexpr const char* kHtmlSiteMap = "{site}_TreeHtm.htm {site}_[0-9]*_[0-9]*.htm";

const test::SiteRow kRows[] = {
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

    // An accented initial is filed under its base letter, on that letter's page, after the
    // plain words of the letter.
    {"{site}_E.htm", kHas, "<p><strong>élan<br></strong>"},
    {"{site}_E.htm", kHas, "<p><strong>école<br></strong>"},
    {"{site}_U.htm", kHas, "<p><strong>Ünïcödé<br></strong>"},
    {"{site}_U.htm", kHas, "<p><strong>Übergänge<br></strong>"},
    {"{site}_Index.htm {site}_[A-DF-TV-Z].htm", kLacks, "<strong>élan<br>"},
    {"{site}_Index.htm {site}_[A-TV-Z].htm", kLacks, "<strong>Ünïcödé<br>"},
    {"{site}_Index.htm", kHas, "HREF=\"{site}_E.htm\""},
    {"{site}_Index.htm", kHas, "HREF=\"{site}_U.htm\""},

    // The search program finds an accented word in any case, each page once.
    {"cgi:q=%C3%BCn%C3%AF", kHas, "&quot;: 2</p>"},
    {"cgi:q=%C3%9CN%C3%8F", kHas, "&quot;: 2</p>"},
    {"cgi:q=%C3%9Cn%C3%AFc%C3%B6d%C3%A9", kHas, "&quot;: 2</p>"},
    {"cgi:q=%C3%BCN%C3%AF", kHas, "<small>{root}francais.html</small>"},
    {"cgi:q=%C3%BCN%C3%AF", kHas, "<small>{root}deutsch.html</small>"},
    {"cgi:q=%C3%89LAN", kHas, "<small>{root}francais.html</small>"},
    {"cgi:q=%C3%BCn%C3%AF", kLacks, "No Author"},

    // One count of the pages without a title (no-title and empty-title) everywhere, and the
    // statistics page counts the pages the site maps list.
    {"scan", kHas, ", untitled 2, "},
    {"{site}_Database.htm", kHas, "without a title</font></td>\r\n<td><font face=\"Arial\">2<"},
    {"{site}_Database.htm", kHas, "HTML pages</font></td>\r\n<td><font face=\"Arial\">13<"},
    {"{site}.rdf", kHas, "name=\"(Untitled)\""},
    {kHtmlSiteMap, kHas, "<b>(Untitled)</b>"},

    // The channel page links its channel file beside it.
    {"{site}_Channel.htm", kHas, "<a href=\"{site}.cdf\">"},
    {"{site}_Channel.htm", kLacks, "file:"},
};

// Occurrences of part in text.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(HostileSiteOutputs, EveryOutputAsItsOwnerReadsIt) {
    test::ScannedSite site("multilingual-site");
    ASSERT_TRUE(site.Ok()) << site.Scan().output;
    site.ExpectRows(kRows);
    // The two untitled pages are the site maps' two "(Untitled)" pages.
    EXPECT_EQ(CountOf(site.Outputs("{site}.rdf"), "name=\"(Untitled)\""), 2u);
}

}  // namespace
}  // namespace pernoly
