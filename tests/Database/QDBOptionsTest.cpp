/*
 * Writes option lists, parameters, hidden titles and page rows through an open site database and
 * checks what can be read back, once on SQLite and once on PostgreSQL. The tests add rows through
 * the calls of Db(), read them back through a getter or a Select, and pass returned sets to Rows,
 * which flattens them to strings so that one comparison covers values, NULLs and order.
 * ScriptedBoxes collects the message boxes raised while it lives, so a count of zero means no call
 * reported a failure that way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Database/QDB.h"
#include "platform/MessageBox.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::ScriptedBoxes;
using test::SiteDatabase;

// Reads the set from its current row to the end and frees it on return, since it takes ownership.
// Columns are numbered from 1 and joined with a bar, so a row of "Old" and a NULL becomes
// "Old|NULL". A NULL cannot be told from the text "NULL" in the result, nor a bar inside a value
// from the joint between two columns.
std::vector<std::string> Rows(std::unique_ptr<CQSet> set) {
    std::vector<std::string> rows;
    for (; !set->IsEOF(); set->MoveNext()) {
        std::string row;
        for (int c = 1; c <= set->GetColumnCount(); ++c) {
            std::string v;
            row += (c > 1 ? "|" : "") + (set->GetString(c, v) ? v : std::string("NULL"));
        }
        rows.push_back(row);
    }
    return rows;
}

class DataApiTest : public test::OpenSiteTest {};

TEST_P(DataApiTest, AddReplacesItsKeyAndTextsRoundTripUnchanged) {
    ScriptedBoxes boxes;
    // The single quote would end an SQL literal if the text were spliced into a statement. The
    // rest adds double quotes, a statement separator, a comment start, LIKE wildcards and a
    // two-byte UTF-8 letter.
    const std::string odd = "it's \"x\"; -- |%_ caf\xC3\xA9";
    EXPECT_TRUE(Db().AddStartUrl("http://example.com/"));
    EXPECT_TRUE(Db().AddStartUrl("http://example.com/"));
    EXPECT_TRUE(Db().AddStartUrl(odd));
    EXPECT_EQ(Rows(Db().GetStartUrls(true)), (std::vector<std::string>{"http://example.com/", odd}));
    // Keys compare without regard to case: the variant replaces the row.
    EXPECT_TRUE(Db().AddExcludePrefix("http://h/"));
    EXPECT_TRUE(Db().AddExcludePrefix("HTTP://H/"));
    EXPECT_EQ(Rows(Db().GetExcludePrefixes()), (std::vector<std::string>{"HTTP://H/"}));
    EXPECT_TRUE(Db().AddIndexFileName("http://h/", "index.html"));
    EXPECT_TRUE(Db().AddIndexFileName("http://h/", "default.htm"));
    // The key is the pair of prefix and file name: default.htm stands beside index.html, while
    // this repeat of the first pair adds no third row.
    EXPECT_TRUE(Db().AddIndexFileName("http://h/", "index.html"));
    EXPECT_EQ(Rows(Db().GetIndexFileNames(true)),
              (std::vector<std::string>{"http://h/|default.htm", "http://h/|index.html"}));
    EXPECT_TRUE(Db().AddUserTitle("http://h/a", "One"));
    EXPECT_TRUE(Db().AddUserTitle("http://h/a", "Two"));
    EXPECT_EQ(Rows(Db().GetUserTitles()), (std::vector<std::string>{"http://h/a|Two"}));
    EXPECT_TRUE(Db().AddStopWord("the", 1));
    EXPECT_TRUE(Db().AddStopWord("the", 2));
    EXPECT_EQ(Rows(Db().GetStopWords(true, 1)), (std::vector<std::string>{"the"}));
    // A null replacement is stored as NULL, not as an empty text.
    EXPECT_TRUE(Db().AddTitleReplacement("Old", nullptr));
    EXPECT_EQ(Rows(Db().GetTitleReplacements()), (std::vector<std::string>{"Old|NULL"}));
    EXPECT_TRUE(Db().ClearStartUrls());
    EXPECT_EQ(Db().CountRows("ZOL_OPT_ENUMERATE_HTTP"), 0);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_P(DataApiTest, HiddenPhraseWithoutUrlIsNullSortsFirstAndDeletes) {
    std::string url = "http://h/p";
    EXPECT_TRUE(Db().AddHiddenKeyPhrase(&url, "beta"));
    EXPECT_TRUE(Db().AddHiddenKeyPhrase(nullptr, "alpha"));
    // An empty URL and a null pointer both mean "no URL" and are stored as NULL. The delete below
    // must find that row too, which a plain equality test in SQL would never do for a NULL.
    std::string empty;
    EXPECT_TRUE(Db().AddHiddenKeyPhrase(&empty, "alpha"));  // the same row, not a second one
    EXPECT_EQ(Rows(Db().GetHiddenKeyPhrases(true)),
              (std::vector<std::string>{"NULL|alpha", "http://h/p|beta"}));
    EXPECT_TRUE(Db().DeleteHiddenKeyPhrase(&empty, "alpha"));
    EXPECT_EQ(Rows(Db().GetHiddenKeyPhrases()), (std::vector<std::string>{"http://h/p|beta"}));
}

// The default stands in only for a parameter that is missing. A stored empty text comes back
// empty, "12abc" reads as 12, and "abc" reads as 0 instead of the default 7.
TEST_P(DataApiTest, ParametersReadDefaultsAndLeadingDigits) {
    std::string empty, mixed = "12abc", letters = "abc";
    Db().SetParameter("S", "Empty", &empty);
    Db().SetParameter("S", "Mixed", &mixed);
    Db().SetParameter("S", "Letters", &letters);
    EXPECT_EQ(Db().GetParameter("S", "Missing", "def"), "def");
    EXPECT_EQ(Db().GetParameter("S", "Empty", "def"), "");
    EXPECT_EQ(Db().GetParameterInt("S", "Mixed", 7), 12);
    EXPECT_EQ(Db().GetParameterInt("S", "Letters", 7), 0);
    EXPECT_EQ(Db().GetParameterInt("S", "Missing", 7), 7);
}

TEST_P(DataApiTest, OverlongTextsAreRefusedBeforeAnySql) {
    ScriptedBoxes boxes;
    // The address has 19 characters and the padding 250, so the text is 269 bytes long, over the
    // limit of 255.
    EXPECT_FALSE(Db().AddStartUrl("http://example.com/" + std::string(250, 'a')));
    EXPECT_EQ(Db().CountRows("ZOL_OPT_ENUMERATE_HTTP"), 0);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Saw("longer than the 255 bytes"));
}

// The enumeration lists have no tables: each call is logged, reads nothing, stores nothing and
// raises no SQL failure box.
TEST_P(DataApiTest, EnumerationListsWithoutTablesAreLoggedAndEmpty) {
    ScriptedBoxes boxes;
    std::vector<std::string> log;
    // The sink holds a reference to the local log, so it has to be removed before this test
    // returns. The checks up to that point are EXPECTs, which do not leave the function early.
    SetLogSink([&](int, const std::string& text) { log.push_back(text); });
    EXPECT_FALSE(Db().AddEnumerateFtp("ftp.h", "/pub", "ftp://ftp.h/pub/", "anna", "secret"));
    EXPECT_TRUE(Db().GetEnumerateFtp(true)->IsEOF());
    EXPECT_FALSE(Db().DeleteEnumerateFtp("ftp.h", "/pub"));
    EXPECT_FALSE(Db().ClearEnumerateFtp());
    EXPECT_FALSE(Db().AddEnumerateFile("/srv/www", "http://h/"));
    EXPECT_TRUE(Db().GetEnumerateFiles()->IsEOF());
    EXPECT_FALSE(Db().DeleteEnumerateFile("/srv/www"));
    EXPECT_FALSE(Db().ClearEnumerateFiles());
    SetLogSink(nullptr);
    // Eight calls give one line each, in call order: entry 0 comes from AddEnumerateFtp and entry
    // 5 from GetEnumerateFiles.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_NE(log[0].find("AddEnumerateFtp: the site database has no table ZOL_OPT_ENUMERATE_FTP"),
              std::string::npos);
    EXPECT_NE(log[5].find("ZOL_OPT_ENUMERATE_FILE"), std::string::npos);
    // The password handed to AddEnumerateFtp must not turn up in any logged line.
    for (const auto& line : log) EXPECT_EQ(line.find("secret"), std::string::npos);
    EXPECT_EQ(boxes.Count(), 0u);
}

// The same statements give the same rows on both engines: case-blind equality, DISTINCT and
// ordering of ASCII text, and NULLs lowest.
TEST_P(DataApiTest, CaseBlindLookupsAndOrderingAreTheSameOnBothEngines) {
    for (const char* t : {"Web", "apple", "Zebra", "banana", "web site"}) Db().AddHiddenTitle(t);
    // A plain byte order would put "Web" and "Zebra" ahead of "apple". "Web" precedes "web site"
    // because, case aside, it is the beginning of it.
    EXPECT_EQ(Rows(Db().GetHiddenTitles(true)),
              (std::vector<std::string>{"apple", "banana", "Web", "web site", "Zebra"}));
    EXPECT_EQ(Rows(Db().Select("SELECT TitleRE FROM ZOL_USER_TITLE_HIDE WHERE TitleRE = ?", "s", "WEB")),
              (std::vector<std::string>{"Web"}));
    EXPECT_EQ(Rows(Db().Select("SELECT COUNT(*) FROM ZOL_USER_TITLE_HIDE WHERE TitleRE IN (?, ?)", "ss",
                               "APPLE", "ZEBRA")),
              (std::vector<std::string>{"2"}));
    // The second lookup differs only in case and has to find the first author's id instead of
    // making a new one.
    int32_t first = Db().GetAuthorId("Someone");
    EXPECT_EQ(Db().GetAuthorId("SOMEONE"), first);
    unsigned char z = 0;
    PlatformTime when = 1700000000;
    SQL_TIMESTAMP_STRUCT ts{};
    TimeToTimestamp(when, ts);
    for (int id = 1; id <= 3; ++id) {
        const void* modified = id == 2 ? nullptr : &ts;
        // The type string has one letter for each marker, in order: i for the int, t for the
        // timestamp, s for the text and b for each byte. Row 2 gets a NULL time and row 3 a NULL
        // title, so each ordering below has one NULL to place.
        Db().Execute(
            "INSERT INTO ZOL_URL_INFO (Id,LastModified,Title,Good,Warning,Bad,UserHidden,HasChildren) "
            "VALUES (?,?,?,?,?,?,?,?)",
            "itsbbbbb", &id, modified, id == 3 ? nullptr : "t", &z, &z, &z, &z, &z);
    }
    // Rows 1 and 3 share one time, so Id decides between them, and row 2 with its NULL time comes
    // last.
    EXPECT_EQ(Rows(Db().Select("SELECT Id FROM ZOL_URL_INFO ORDER BY LastModified DESC NULLS LAST, Id")),
              (std::vector<std::string>{"1", "3", "2"}));
    EXPECT_EQ(Rows(Db().Select("SELECT Id FROM ZOL_URL_INFO ORDER BY Title NULLS FIRST, Id")),
              (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(Rows(Db().Select("SELECT COUNT(DISTINCT TitleRE) FROM ZOL_USER_TITLE_HIDE")),
              (std::vector<std::string>{"5"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, DataApiTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
