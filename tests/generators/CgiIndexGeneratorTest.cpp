/*
 * Generates the search index data file from small seeded databases and checks it in two ways:
 * through the reader class, and as raw records taken straight from the bytes. The fixture supplies
 * the database and the Data folder, and its Generate helper writes to the default path and hands
 * that path to the reader. The tests cover the order of phrases and pages, the merging of phrases
 * that differ by case, the letter table, and the staged search page. Tests that compare bytes fix
 * the clock first and put it back before they compare.
 */
#include "generators/CgiIndexGenerator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "generators/CgiIndex1Reader.h"
#include "platform/Time.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/GeneratorSite.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

// The records of the file from offset on, as "tag" or "tag=body" texts, up to the end.
std::vector<std::string> Records(const std::string& bytes, size_t at) {
    std::vector<std::string> out;
    // A record is a tag byte, a three-byte length and the body. Fewer than four bytes at the end
    // cannot hold a header, so they end the loop.
    while (at + 4 <= bytes.size()) {
        char tag = bytes[at];
        // The length is big-endian: bytes 00 01 02 give 258. The casts to uint8_t keep a byte of
        // 0x80 or more from turning negative before the shift.
        size_t n = (static_cast<uint8_t>(bytes[at + 1]) << 16) | (static_cast<uint8_t>(bytes[at + 2]) << 8) |
                   static_cast<uint8_t>(bytes[at + 3]);
        std::string body = bytes.substr(at + 4, n);
        // The bodies of M and R are four-byte big-endian numbers, turned into decimal text so that
        // the expected lists stay readable.
        if (tag == 'M' || tag == 'R') body = std::to_string(LoadU32BigEndian(reinterpret_cast<const uint8_t*>(body.data())));
        // A record without a body becomes its bare tag, such as "," or ".". T keeps its equals
        // sign even when empty, so an empty title still looks like a title.
        out.push_back(n || tag == 'T' ? std::string(1, tag) + "=" + body : std::string(1, tag));
        at += 4 + n;
    }
    return out;
}

class CgiIndexTest : public test::GeneratorSiteTest {
protected:
    // The empty output path selects the default file. The answer is that file's path, or an empty
    // string when the generation failed.
    std::string Generate(CCgiIndexGenerator& gen) {
        std::string result;
        gen.Generate(result, "", true);
        return result;
    }
};

TEST_F(CgiIndexTest, GroupsTerminatorsAndRelatedPhrases) {
    // Three pages on "pear" (titles b, a, empty), and page 4 carrying apple and pear.
    PlatformTime t = 1700000000;
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 1, .url = "http://x/1", .userTitle = "b", .author = "Ann", .lastModified = t}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 2, .url = "http://x/2", .userTitle = "a", .description = "Two"}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 3, .url = "http://x/3", .userTitle = ""}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 4, .url = "http://x/4", .userTitle = "c"}));
    ASSERT_TRUE(AddPhrase(Db(), 10, "pear"));
    // Added after pear and with a higher id, yet expected as phrase 0: the file is ordered by the
    // phrase text.
    ASSERT_TRUE(AddPhrase(Db(), 11, "apple"));
    for (int id : {1, 2, 3, 4}) ASSERT_TRUE(AddLink(Db(), id, 10, 1, 0));
    ASSERT_TRUE(AddLink(Db(), 4, 11, 0, 1));

    CCgiIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string path = Generate(gen);
    ASSERT_EQ(path, DataFolder() + "site_cgi.dat");
    ASSERT_TRUE(Ok(gen));
    CCgiIndex1Reader reader;
    ASSERT_TRUE(reader.Open(path)) << reader.Error();
    ASSERT_EQ(reader.PhraseCount(), 2u);
    EXPECT_EQ(reader.Phrase(0), "apple");
    EXPECT_EQ(reader.Phrase(1), "pear");
    std::string bytes = ReadFile(path);
    std::vector<std::string> pear = Records(bytes, reader.GroupOffset(1));
    // The records run on to the end of the file, so the list is cut to the 20 compared below. The
    // minimum matters because resize would pad a shorter list with empty texts.
    pear.resize(std::min<size_t>(pear.size(), 20));
    // Untitled first (empty sorts first), then a, b, c; "P" only in the first group.
    const std::vector<std::string> expected = {
        "P=pear", "U=http://x/3", "T=Untitled", "R=1", "K=pear", ",",
        "U=http://x/2", "T=a", "D=Two", "R=1", "K=pear", ",",
        "U=http://x/1", "T=b", "M=1700000000", "A=Ann", "R=1", "K=pear", ",",
        "U=http://x/4"};
    EXPECT_EQ(pear, expected);
    std::vector<CCgiPage> pages;
    ASSERT_TRUE(reader.ReadPages(1, pages));
    ASSERT_EQ(pages.size(), 4u);
    // Page 4 lists both of its phrases, including the one whose group it stands in.
    ASSERT_EQ(pages[3].related.size(), 2u);
    EXPECT_EQ(pages[3].related[0].phrase, "apple");
    EXPECT_EQ(pages[3].related[0].number, 0u);
    EXPECT_EQ(pages[3].related[1].phrase, "pear");
    ASSERT_TRUE(reader.ReadPages(0, pages));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].url, "http://x/4");
    // The group of apple has one page: P, U, T, then R and K twice, which makes seven records. The
    // eighth, at index 7, is the full stop that ends a group in place of the comma.
    EXPECT_EQ(Records(bytes, reader.GroupOffset(0)).at(7), ".");
}

// A document stored before phrases were folded: ÉLÈVE, Élève and élève are three rows.
TEST_F(CgiIndexTest, RowsOfAnOlderDocumentThatDifferByCaseAreOnePhrase) {
    for (int id : {1, 2, 3, 4})
        ASSERT_TRUE(AddKeywordPage(Db(), {.id = id, .url = "http://x/" + std::to_string(id), .userTitle = "t"}));
    ASSERT_TRUE(AddPhrase(Db(), 10, "\xC3\x89L\xC3\x88VE"));
    ASSERT_TRUE(AddPhrase(Db(), 11, "\xC3\x89l\xC3\xA8ve"));
    ASSERT_TRUE(AddPhrase(Db(), 12, "\xC3\xA9l\xC3\xA8ve"));
    ASSERT_TRUE(AddPhrase(Db(), 13, "zoo"));
    ASSERT_TRUE(AddLink(Db(), 1, 10, 1, 0));
    ASSERT_TRUE(AddLink(Db(), 2, 11, 1, 0));
    // This spelling has three pages and the other two have one each, so it is the one shown. Page
    // 2 hangs on two of the rows and must still be listed once.
    for (int page : {2, 3, 4}) ASSERT_TRUE(AddLink(Db(), page, 12, 1, 0));
    ASSERT_TRUE(AddLink(Db(), 2, 13, 1, 0));
    CCgiIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    CCgiIndex1Reader reader;
    ASSERT_TRUE(reader.Open(Generate(gen))) << reader.Error();
    ASSERT_EQ(reader.PhraseCount(), 2u);
    // Shown as the row with the most pages spells it, with the pages of all three, each once.
    EXPECT_EQ(reader.Phrase(0), "\xC3\xA9l\xC3\xA8ve");
    std::vector<CCgiPage> pages;
    ASSERT_TRUE(reader.ReadPages(0, pages));
    std::set<std::string> urls;
    for (const CCgiPage& page : pages) urls.insert(page.url);
    // The vector's size is checked beside the set, because the set alone would hide a page listed
    // twice.
    EXPECT_EQ(pages.size(), 4u);
    EXPECT_EQ(urls, (std::set<std::string>{"http://x/1", "http://x/2", "http://x/3", "http://x/4"}));
    for (const CCgiPage& page : pages) {
        if (page.url != "http://x/2") continue;
        ASSERT_EQ(page.related.size(), 2u) << "the page carried two of the rows: one related phrase";
        EXPECT_EQ(page.related[0].phrase, "\xC3\xA9l\xC3\xA8ve");
        EXPECT_EQ(page.related[1].phrase, "zoo");
    }
}

TEST_F(CgiIndexTest, TwoGenerationsWithAFixedClockAreIdentical) {
    test::SeedMixedSite(Db());
    // A fixed clock keeps any time taken during the run from making the two files differ.
    SetTimeSourceForTest([] { return PlatformTime(1700000000); });
    CCgiIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    // Read into memory at once, since the second generation writes to the same path.
    std::string first = ReadFile(Generate(gen));
    std::string second = ReadFile(Generate(gen));
    SetTimeSourceForTest(nullptr);
    EXPECT_EQ(first, second);
}

TEST_F(CgiIndexTest, TheViewWritesTheDataFileOnlyWhenMissing) {
    test::SeedMixedSite(Db());
    CCgiIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string data = DataFolder() + "site_cgi.dat";
    std::string page;
    gen.GetOutputPath(page);
    EXPECT_EQ(page, DataFolder() + "cgi_index.htm");
    ASSERT_TRUE(fs::exists(data));
    // The marker text shows whether the next view wrote the file again; any generation would
    // replace it.
    test::WriteFile(data, "kept");
    gen.GetOutputPath(page);
    EXPECT_EQ(ReadFile(data), "kept");
    // The search page is a staged copy of the Helpers file, never written by the generator.
    EXPECT_EQ(ReadFile(page), ReadFile(ProgramFolder() + "/Helpers/cgi_index.htm"));
}

TEST_F(CgiIndexTest, UploadMapCarriesTheDataFileUnderItsOwnName) {
    CCgiIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::map<std::string, std::string> map;
    std::string temp;
    // Support files and regeneration are both asked for, yet the map holds the data file alone.
    // The remote path gives only its folder: the file goes up as site_cgi.dat, not as
    // index_cgi.dat.
    gen.BuildUploadMap(temp, "/pub/index_cgi.dat", map, true, true);
    EXPECT_EQ(map, (std::map<std::string, std::string>{{DataFolder() + "site_cgi.dat", "/pub/site_cgi.dat"}}));
}

TEST_F(CgiIndexTest, ADataFileThatCannotBeCreatedAnswersEmptyAndFails) {
    CCgiIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    // A folder in the data file's place makes creating the file fail for any user, root included.
    fs::create_directories(DataFolder() + "site_cgi.dat");
    EXPECT_EQ(Generate(gen), "");
    EXPECT_FALSE(Ok(gen));
}

// Every letter entry holds one run that reaches all its phrases, on both engines.
class CgiLetterTableTest : public test::GeneratorSiteTestP {};

TEST_P(CgiLetterTableTest, EveryPhraseIsReachableThroughItsEntry) {
    // In byte order "[" lies between the capital and the small letters and "{" after both, so
    // "1st", "[x" and "{x" would be scattered among the words. They share one entry and must still
    // form a single run. The literal for the word with the accent is split because the c after it
    // would be read as a hex digit.
    const std::vector<std::string> phrases = {"1st", "[x", "{x", "apple", "banana", "\xC3\xA9" "cole", "Zebra", "abc"};
    ASSERT_TRUE(test::AddPagePerPhrase(Db(), phrases));
    CCgiIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string path;
    gen.Generate(path, "", true);
    CCgiIndex1Reader reader;
    ASSERT_TRUE(reader.Open(path)) << reader.Error();
    ASSERT_EQ(reader.PhraseCount(), phrases.size());
    for (const std::string& phrase : phrases) {
        int entry = CCgiIndex1DataFile::LetterIndex(phrase);
        const auto& run = reader.Letters().entries[entry];
        bool found = false;
        for (uint32_t n = 0; n < reader.PhraseCount(); ++n) {
            if (reader.Phrase(n) != phrase) continue;
            found = true;
            // Finds the phrase at which the entry's run begins by comparing offsets. If no phrase
            // has that offset, first ends at PhraseCount and the check that n is at least first
            // fails.
            uint32_t first = 0;
            while (first < reader.PhraseCount() && reader.PhraseOffset(first) != run.offset) ++first;
            EXPECT_GE(n, first) << phrase;
            EXPECT_LT(n, first + run.count) << phrase;
        }
        EXPECT_TRUE(found) << phrase;
    }
    EXPECT_EQ(reader.Letters().entries[0].count, 3u);  // 1st, [x, {x
    // These are apple and abc; entry 1 is A, and entry 5 is E.
    EXPECT_EQ(reader.Letters().entries[1].count, 2u);
    EXPECT_EQ(reader.Letters().entries[5].count, 1u);  // école under E
}

INSTANTIATE_TEST_SUITE_P(Engines, CgiLetterTableTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly

namespace pernoly {
namespace {

// The Access and "other" page joins give the same file on SQLite, and PostgreSQL gives the
// same bytes (letters, digits and blanks only: the engines order punctuation differently).
TEST(CgiIndexEngines, DialectsAndEnginesGiveTheSameBytes) {
    REQUIRE_ENGINE(Engine::PostgreSQL);
    test::ScriptedBoxes boxes;
    test::GeneratorSite lite(Engine::SQLite), pg(Engine::PostgreSQL);
    ASSERT_TRUE(lite.Open());
    ASSERT_TRUE(pg.Open());
    // Both databases get the same content, so a difference in the bytes can only come from the
    // joins or from the engine.
    test::SeedCrossEngineSite(lite.Db());
    test::SeedCrossEngineSite(pg.Db());
    SetTimeSourceForTest([] { return PlatformTime(1700000000); });
    // The two sites have different names, and the files must still be equal, so the site's name
    // may not enter the data.
    auto generate = [](CQDB& db, const char* site) {
        CCgiIndexGenerator gen(&db);
        gen.SetSiteName(site);
        std::string path;
        gen.Generate(path, "", true);
        EXPECT_TRUE(Ok(gen)) << site << ": " << gen.GetLastReason();
        return ReadFile(path);
    };
    std::string access = generate(lite.Db(), "lite");
    uint32_t flags = lite.Db().GetBaseServices()->Flags();
    // Changes the dialect alone and keeps the flags; the same SQLite data is then read through the
    // other form of the join.
    lite.Db().GetBaseServices()->SetDialect(lite.Db(), flags, kSyntaxOther);
    std::string other = generate(lite.Db(), "lite");
    std::string server = generate(pg.Db(), "pg");
    SetTimeSourceForTest(nullptr);
    // A box shown during any of the three runs fails the test with its text, even if the files
    // agree.
    for (const auto& t : boxes.Texts()) ADD_FAILURE() << t;
    // Guards against three files that agree because they are all nearly empty.
    EXPECT_GT(access.size(), 400u);
    // Compared inside EXPECT_TRUE, so that a failure prints the short message instead of two
    // binary files.
    EXPECT_TRUE(other == access) << "the Access and other joins differ";
    EXPECT_TRUE(server == access) << "PostgreSQL differs from SQLite";
}

}  // namespace
}  // namespace pernoly
