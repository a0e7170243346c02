// Pages whose bytes hold raw NULs and character references to no character
// (tests/fixtures/nul-site), scanned by the scan tool as a user runs it. Each reads as U+FFFD,
// as an HTML5 parser reads it, and the text after it is kept: in the stored titles and
// descriptions, in the links (requested as a browser requests them, the U+FFFD percent-encoded)
// and in the key phrases.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "Database/QDB.h"
#include "tests/app/ScannedSite.h"

namespace pernoly {
namespace {

using test::kHas;
using test::kLacks;

TEST(HostilePageBytes, ANulAndAReferenceToNoCharacterReadAsTheReplacementCharacter) {
    test::ScannedSite site("nul-site");
    ASSERT_TRUE(site.Ok()) << site.Scan().output;
    const test::SiteRow rows[] = {
        // No link the pages never had (/ab, /t&) is requested or reported.
        {"scan", kHas, "found 4, checked 4, bad 0,"},
        {"scan", kLacks, "bad URLs"},
        // The words after a NUL reach the key phrases; a reference to no character is no word.
        {"phrases", kHas, "Zanzibar"},
        {"phrases", kLacks, "&#"},
        {"phrases", kLacks, "DC00"},
        {"phrases", kLacks, "dc00"},
        {"phrases", kLacks, "D800"},
        {"phrases", kLacks, "d800"},
    };
    site.ExpectRows(rows);

    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {site.Root(), {"Caf" + r + " title kept", "Desc" + r + "ription tail kept"}},
        {site.Root() + "refs.html", {"Refs " + r + " " + r + " " + r + " " + r + " end", ""}},
        {site.Root() + "ab%EF%BF%BDcd.html", {"NUL link target", ""}},
        {site.Root() + "t%EF%BF%BDu.html", {"Reference link target", ""}},
    };
    std::map<std::string, std::pair<std::string, std::string>> stored;
    CQDB& db = site.Reopen();
    for (auto set = db.Select("SELECT c.ZOL_Canonical, i.Title, i.Description FROM ZOL_URL_CANONICAL_203 c "
                              "LEFT OUTER JOIN ZOL_URL_INFO i ON i.Id = c.ZOL_Id");
         !set->IsEOF(); set->MoveNext()) {
        std::string url, title, description;
        set->GetString(1, url);
        set->GetString(2, title);
        set->GetString(3, description);
        stored[url] = {title, description};
    }
    // A reference read as written once made "#xDFFF;u.html" the fragment of a link.
    int fragments = -1;
    auto set = db.Select("SELECT COUNT(*) FROM ZOL_REFERENCE_203 WHERE ZOL_Fragment <> ''");
    if (!set->IsEOF()) set->GetInt(1, fragments);
    set.reset();
    db.Close();
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(fragments, 0);
}

}  // namespace
}  // namespace pernoly
