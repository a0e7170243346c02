// The awkward-words site (tests/fixtures/unicode-site) on a bare IP address, scanned once by the
// scan tool with every output on. One row of the table is one thing that must (or must not) be in
// one output; then every HTML output is parsed as a browser parses it.
#include <gtest/gtest.h>

#include <string>

#include "Database/QDB.h"
#include "tests/app/ScannedSite.h"

namespace pernoly {
namespace {

using test::Engine;
using test::kHas;
using test::kInOrder;
using test::kLacks;
using test::kOnce;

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

    // Spellings that differ by case only, in any script, and ß/ss are one phrase in the
    // database and one entry in every output.
    {"phrases", kOnce, "\n\xC3\xA9l\xC3\xA8ve\n"},                          // élève
    {"phrases", kOnce, "\n\xC3\xA4pfel\n"},                                  // äpfel
    {"phrases", kOnce, "\n\xC5\x93uvre\n"},                                  // œuvre
    {"phrases", kOnce, "\n\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82\n"},         // λόγος
    {"phrases", kOnce, "\n\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1\n"},         // σοφία
    {"phrases", kOnce, "\n\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\n"},  // москва
    {"phrases", kOnce, "\nstrasse\n"},
    {kHtmlIndex, kOnce, "<strong>\xC3\xA9l\xC3\xA8ve<br>"},
    {kHtmlIndex, kOnce, "<strong>\xC3\xA4pfel<br>"},
    {kHtmlIndex, kOnce, "<strong>\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0<br>"},
    {kHtmlIndex, kOnce, "<strong>strasse<br>"},
    {"keys", kOnce, "\n\xC3\xA9l\xC3\xA8ve\n"},
    {"keys", kOnce, "\n\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82\n"},
    {"keys", kOnce, "\nstrasse\n"},
    {"cgi-phrases", kOnce, "\n\xC3\xA9l\xC3\xA8ve\n"},
    {"cgi-phrases", kOnce, "\n\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1\n"},
    {"cgi-phrases", kOnce, "\nstrasse\n"},

    // Each is shown as most of its occurrences spell it: élève on three pages, ÉLÈVE and Élève
    // on one each; Strasse on three, straße on two.
    {"phrases", kHas, "\n\xC3\xA9l\xC3\xA8ve\n"},
    {"phrases", kHas, "\nStrasse\n"},
    {"{site}_E.htm", kHas, "<p><strong>\xC3\xA9l\xC3\xA8ve<br></strong>"},
    {"{site}_S.htm", kHas, "<p><strong>Strasse<br></strong>"},
    {"keys", kHas, "\n\xC3\xA9l\xC3\xA8ve\n"},
    {"cgi-phrases", kHas, "\nStrasse\n"},

    // Alphabetical order (accents second), where byte order puts accented words last; the
    // letter pages keep their initials, other scripts after the Latin letters.
    {"{site}_E.htm", kInOrder, "\xC3\x89" "clair<br>|\xC3\xA9" "critures<br>|\xC3\xA9" "diteur<br>|\xC3\xA9l\xC3\xA8ve<br>|"
                                "\xC3\xA9l\xC3\xA8ves<br>|espace<br>|expression<br>"},
    {"{site}_B.htm", kInOrder, "B\xC3\xA4" "ckerei<br>|Br\xC3\xBC" "der<br>"},
    {"{site}_O.htm", kInOrder, "Obst<br>|\xC5\x93uvre<br>|\xC3\x96" "ffnungszeiten<br>|orphelin<br>"},
    {"{site}_W.htm", kInOrder, "Wasser<br>|\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82<br>|"
                                "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1<br>|\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0<br>"},
    {"keys", kInOrder, "\nB\xC3\xA4" "ckerei\n|\nBr\xC3\xBC" "der\n|\n\xC3\xA9" "diteur\n|\n\xC3\xA9l\xC3\xA8ve\n|\nespace\n|"
                        "\nObst\n|\n\xC3\x96" "ffnungszeiten\n|\nWasser\n|\n\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\n"},
    // The CGI file's letter entries: the phrases of no Latin initial first.
    {"cgi-phrases", kInOrder, "\n\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82\n|\n\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\n|\naccueil\n|"
                               "\n\xC3\xA9" "diteur\n|\n\xC3\xA9l\xC3\xA8ve\n|\nespace\n|\nObst\n|\n\xC3\x96" "ffnungszeiten\n|\nWasser\n"},

    // The search finds a phrase's pages in every spelling a person may type, and refuses a bad
    // start with its reason.
    {"cgi:q=stra%C3%9Fe", kHas, "&quot;: 5</p>"},
    {"cgi:q=strasse", kHas, "&quot;: 5</p>"},
    {"cgi:q=STRASSE", kHas, "&quot;: 5</p>"},
    {"cgi:q=%C3%A9l%C3%A8ve", kHas, "&quot;: 5</p>"},
    {"cgi:q=%C3%89L%C3%88VE", kHas, "&quot;: 5</p>"},
    {"cgi:q=%C3%A9l%C3%A8ve", kOnce, "<small>{root}eleve.html</small>"},
    {"cgi:q=strasse&start=x", kHas, "Status: 400 Bad Request"},
    {"cgi:q=strasse&start=-1", kHas, "must be a page number"},
    {"cgi:q=strasse&start=5", kHas, "past its last page (5 pages found)"},
    {"cgi:q=strasse&start=4", kHas, "(5 to 5 shown)"},
};

class UnicodeSiteOutputs : public testing::TestWithParam<Engine> {};

TEST_P(UnicodeSiteOutputs, EveryOutputAsItsOwnerReadsIt) {
    REQUIRE_ENGINE(GetParam());
    test::ScannedSite site("unicode-site", GetParam());
    ASSERT_TRUE(site.Ok()) << "exit code " << site.Scan().exitCode << "\n" << site.Scan().output;
    ASSERT_EQ(site.Site(), "127_0_0_1");

    site.ExpectRows(kRows);
    // The outputs are made alike on both engines: they are parsed once.
    if (GetParam() != Engine::SQLite) return;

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

// A document stored before phrases were folded holds ÉLÈVE beside élève: a rescan makes them
// one row again.
TEST(UnicodeSiteDocument, RowsThatDifferByCaseAreOneRowAfterARescan) {
    test::ScannedSite site("unicode-site");
    ASSERT_TRUE(site.Ok()) << site.Scan().output;
    {
        CQDB& db = site.Reopen();
        ASSERT_TRUE(db.Execute("INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase,ZOL_Keyphrase_flag,ZOL_Origin_code) "
                               "VALUES (9000,'\xC3\x89L\xC3\x88VE',0,0)"));
        ASSERT_TRUE(db.Execute("INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 (ZOL_UrlId,ZOL_KeyId,ZOL_FromMeta,ZOL_FromScan,"
                               "ZOL_Keyphrase_flag) SELECT MIN(ZOL_Id),9000,1,0,0 FROM ZOL_URL_CANONICAL_203"));
        db.Close();
    }
    EXPECT_NE(site.StoredPhrases().find("\n\xC3\x89L\xC3\x88VE\n"), std::string::npos);
    const test::ProcessResult rescan = site.Rescan();
    ASSERT_EQ(rescan.exitCode, 0) << rescan.output;
    const test::SiteRow rows[] = {{"phrases", kOnce, "\n\xC3\xA9l\xC3\xA8ve\n"},
                                  {"phrases", kHas, "\n\xC3\xA9l\xC3\xA8ve\n"},
                                  {"{site}_E.htm", kOnce, "<strong>\xC3\xA9l\xC3\xA8ve<br>"}};
    site.ExpectRows(rows);
}

INSTANTIATE_TEST_SUITE_P(Engines, UnicodeSiteOutputs, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
