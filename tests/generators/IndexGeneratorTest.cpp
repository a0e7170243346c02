/*
 * Generates the Java index page and its keys data file from a seeded database, then reads both
 * back from disk and compares them with exact expectations. The page is checked byte for byte
 * against the template text around an applet block, and the data file is parsed into keyword
 * entries that hold zero-based numbers into a list of URL records. Seeding has to come before
 * Generate, Publish or BuildUploadMap, since these take their rows from the database. The last
 * test replaces fixed expectations with direct queries and runs once per database engine.
 */
#include "generators/IndexGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/GeneratorSite.h"
#include "tests/support/DataFileReaders.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

// A parse error is recorded as a non-fatal failure and the partly filled struct is still returned,
// so callers that index into it check the sizes with ASSERT first.
test::Index1File ReadI1(const std::string& path) {
    test::Index1File file;
    std::string error;
    EXPECT_TRUE(test::ReadIndex1(ReadFile(path), file, error)) << error;
    return file;
}

// The applet block as the page carries it, for the default colours.
std::string AppletBlock(const std::string& dataFile, const std::string& target) {
    // The comparison is exact, so the CRLF line ends, the quoting and the mixed upper and lower
    // case all count. dataFile is a bare name with no folder, as the page refers to a file beside
    // itself.
    return "\r\n<APPLET CODE=\"IndexApplet.class\" WIDTH=345 HEIGHT=324>\r\n"
           "<PARAM NAME=DataFile VALUE=\"" + dataFile + "\">\r\n"
           "<PARAM NAME=BACKGRND VALUE=192,192,192>\r\n"
           "<PARAM NAME=LABEL_TEXT VALUE=0,0,0>\r\n"
           "<PARAM NAME=LIST_TEXT VALUE=0,0,0>\r\n"
           "<PARAM NAME=LIST_BGRND VALUE=255,255,255>\r\n"
           "<PARAM NAME=\"TARGET\" VALUE=\"" + target + "\">\r\n\r\n"
           "<B>\r\n"
           "<P>To use this page you must enable Java in your Browser. To enable Java in\r\n"
           "Netscape select Network Preferences from the Options menu. To enable Java in\r\n"
           "Internet Explorer, select Options from the View menu.\r\n"
           "</B>\r\n"
           "</applet>";
}

class IndexGeneratorTest : public test::GeneratorSiteTest {
protected:
    // Page 1 carries apple, banana and cherry; page 2 (titled NULL) carries apple.
    void SeedTwoPages() {
        // A failing ASSERT here leaves only this helper, not the test that called it; the test
        // then goes on with a partly seeded database.
        ASSERT_TRUE(AddKeywordPage(Db(), {.id = 1, .url = "http://x/one", .userTitle = "One"}));
        ASSERT_TRUE(AddKeywordPage(Db(), {.id = 2, .url = "http://x/two", .userTitle = nullptr}));
        const char* phrases[] = {"apple", "banana", "cherry"};
        for (int i = 0; i < 3; ++i) {
            // Phrase ids are i + 1, so apple is 1, banana 2 and cherry 3; the link of page 2 below
            // relies on apple being 1.
            ASSERT_TRUE(AddPhrase(Db(), i + 1, phrases[i]));
            ASSERT_TRUE(AddLink(Db(), 1, i + 1, 1, 0));
        }
        ASSERT_TRUE(AddLink(Db(), 2, 1, 0, 1));
    }
};

TEST_F(IndexGeneratorTest, APageWithThreeLinksGivesThreeRecordsAndItsKeywordsReferToTheLast) {
    SeedTwoPages();
    CIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    EXPECT_TRUE(Ok(gen));
    // With an empty path the page name comes from the site name, and the list holds the page
    // before its data file.
    EXPECT_EQ(gen.GetGeneratedFiles(), (std::vector<std::string>{DataFolder() + "site_IndexApplet.htm",
                                                              DataFolder() + "site_IndexApplet_keys.dat"}));
    test::Index1File file = ReadI1(DataFolder() + "site_IndexApplet_keys.dat");
    // There is one record per link, not per page: three links of page 1 and one of page 2 give
    // four. Records 0 to 2 therefore repeat the same URL.
    ASSERT_EQ(file.urls.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(file.urls[i].url, "http://x/one");
    EXPECT_EQ(file.urls[3].url, "http://x/two");
    EXPECT_EQ(file.urls[3].title, "");  // a NULL user title is the zero byte alone
    ASSERT_EQ(file.keywords.size(), 3u);
    // apple: the untitled page first (NULLs first), then page one's last record.
    EXPECT_EQ(file.keywords[0].keyword, "apple");
    EXPECT_EQ(file.keywords[0].urls, (std::vector<uint32_t>{3, 2}));
    EXPECT_EQ(file.keywords[1].urls, std::vector<uint32_t>{2});
    EXPECT_EQ(file.keywords[2].urls, std::vector<uint32_t>{2});
}

TEST_F(IndexGeneratorTest, KeywordsStandInTheOrderOfTheIndexPages) {
    // Alphabetical order gives 1st, egg, élan, zoo, 日本; the file holds them as the HTML index's
    // pages do: élan with egg on the main page (E is the first letter), zoo on its own page
    // with the Japanese phrase after it; each keyword keeps its page.
    const std::vector<std::string> phrases = {"zoo", "\xC3\xA9lan", "egg", "1st", "\xE6\x97\xA5\xE6\x9C\xAC"};
    ASSERT_TRUE(test::AddPagePerPhrase(Db(), phrases));
    CIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    ASSERT_TRUE(Ok(gen));
    test::Index1File file = ReadI1(DataFolder() + "site_IndexApplet_keys.dat");
    std::vector<std::string> keywords;
    for (const auto& k : file.keywords) {
        keywords.push_back(k.keyword);
        ASSERT_EQ(k.urls.size(), 1u) << k.keyword;
        EXPECT_EQ(file.urls[k.urls[0]].url, "http://x/" + std::to_string(std::find(phrases.begin(), phrases.end(),
                                                                                   k.keyword) - phrases.begin() + 1));
    }
    EXPECT_EQ(keywords, (std::vector<std::string>{"1st", "egg", "\xC3\xA9lan", "zoo", "\xE6\x97\xA5\xE6\x9C\xAC"}));
}

TEST_F(IndexGeneratorTest, PageCarriesTheAppletBlockWithTheStoredTarget) {
    SeedTwoPages();
    CIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    EXPECT_EQ(ReadFile(result), test::TemplateHead("java") + AppletBlock("site_IndexApplet_keys.dat", "") +
                                    test::TemplateRest("java"));
    // The generator already exists and has run once, so the second Generate must read the stored
    // options again rather than keep the earlier empty target.
    ASSERT_TRUE(test::SetParameterText(Db(), "IndexAppletOptions", "TargetFrame", "main"));
    gen.Generate(result, DataFolder() + "my index.htm", true);
    EXPECT_EQ(ReadFile(result),
              test::TemplateHead("java") + AppletBlock("my index_keys.dat", "main") + test::TemplateRest("java"));
    EXPECT_TRUE(fs::exists(DataFolder() + "my index_keys.dat"));
}

TEST_F(IndexGeneratorTest, PublishCopiesPageDataFileAndClasses) {
    SeedTwoPages();
    CIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    test::TempDir dest;
    // No generation ran before: the Data folder's data file is written for the publish.
    ASSERT_TRUE(gen.Publish("", dest.File("kw.htm")));
    // The published data file is named after the destination page, kw.htm giving kw_keys.dat, and
    // the page has to name that file or the applet would look for one that is not there.
    EXPECT_NE(ReadFile(dest.File("kw.htm")).find("<PARAM NAME=DataFile VALUE=\"kw_keys.dat\">"), std::string::npos);
    EXPECT_EQ(ReadI1(dest.File("kw_keys.dat")).keywords.size(), 3u);
    for (const char* file : CIndexGenerator::kClassFiles) EXPECT_TRUE(fs::exists(dest.File(file))) << file;
}

TEST_F(IndexGeneratorTest, UploadMapSendsTheDataFileUnderThePagesName) {
    SeedTwoPages();
    CIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::map<std::string, std::string> map;
    std::string temp;
    // The map goes from local path to remote path. The data file keeps its site name locally and
    // takes the page's name only on the remote side.
    gen.BuildUploadMap(temp, "/x/kw.htm", map, true, true);
    EXPECT_EQ(map[gen.GetPublishFolder() + "/kw.htm"], "/x/kw.htm");
    std::string data = DataFolder() + "site_IndexApplet_keys.dat";
    // Counted before the lookup because operator[] on a missing key would insert an empty entry
    // and so also change the size checked at the end.
    ASSERT_EQ(map.count(data), 1u);
    EXPECT_EQ(map[data], "/x/kw_keys.dat");
    EXPECT_TRUE(fs::exists(data)) << "the page names a data file that must be uploaded";
    EXPECT_EQ(map[DataFolder() + "IndexApplet$1.class"], "/x/IndexApplet$1.class");
    // The page and the data file leave ten further entries, IndexApplet$1.class among them.
    EXPECT_EQ(map.size(), 12u);
}

TEST_F(IndexGeneratorTest, NoKeyPhraseGivesAnEmptyDataFile) {
    CIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    EXPECT_TRUE(Ok(gen));
    test::Index1File file = ReadI1(DataFolder() + "site_IndexApplet_keys.dat");
    EXPECT_EQ(file.keywordCount, 0u);
    EXPECT_EQ(file.urlCount, 0u);
    // With no keywords and no URLs the file is still written and parses; 52 bytes is what remains
    // without any records.
    EXPECT_EQ(file.fileLength, 52u);
}

TEST_F(IndexGeneratorTest, ADataFileThatCannotBeCreatedFailsButThePageIsWritten) {
    SeedTwoPages();
    CIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    // A directory of the same name makes opening the file for writing fail even for a user whom
    // file permissions would not stop.
    fs::create_directories(DataFolder() + "site_IndexApplet_keys.dat");  // a folder in the way
    std::string result;
    gen.Generate(result, "", true);
    EXPECT_FALSE(Ok(gen));
    EXPECT_TRUE(fs::exists(result));
}

// The file parsed back equals a direct query of the visible text pages' links, on both engines.
class IndexCrossCheckTest : public test::GeneratorSiteTestP {};

TEST_P(IndexCrossCheckTest, DataFileMatchesTheDatabase) {
    test::SeedMixedSite(Db());
    CIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string result;
    gen.Generate(result, "", true);
    ASSERT_TRUE(Ok(gen));
    test::Index1File file = ReadI1(DataFolder() + "site_IndexApplet_keys.dat");

    // Sets ignore order and repeats, so this test compares only which pages belong to which
    // keyword; the order is covered by the tests above.
    std::map<std::string, std::set<std::string>> expected;
    // The two flag conditions differ: the one on r drops a single link, the one on k drops a
    // phrase from all pages. The count query further down leaves out the second.
    auto set = Db().Select(
        "SELECT k.ZOL_Phrase, c.ZOL_Canonical FROM ZOL_KEYPHRASE_203 k, ZOL_URL_KEYPHRASE_RAW_203 r, ZOL_URL_INFO u, "
        "ZOL_URL_CANONICAL_203 c, ZOL_MIME m WHERE k.ZOL_Id = r.ZOL_KeyId AND r.ZOL_UrlId = u.Id AND u.Id = c.ZOL_Id "
        "AND u.MimeId = m.Id AND m.Major = 'text' AND u.UserHidden = 0 AND r.ZOL_Keyphrase_flag <> 2 AND "
        "k.ZOL_Keyphrase_flag <> 1");
    for (; !set->IsEOF(); set->MoveNext()) {
        std::string phrase, url;
        set->GetString(1, phrase);
        set->GetString(2, url);
        expected[phrase].insert(url);
    }
    std::map<std::string, std::set<std::string>> got;
    // at() throws on a record number past the end of the list, so a bad reference fails the test
    // instead of reading stray memory.
    for (const auto& k : file.keywords)
        for (uint32_t n : k.urls) got[k.keyword].insert(file.urls.at(n).url);
    EXPECT_EQ(got, expected);
    // One URL record per link of a visible text page, links to phrases hidden everywhere included.
    auto links = Db().Select(
        "SELECT Count(*) FROM ZOL_URL_KEYPHRASE_RAW_203 r, ZOL_URL_INFO u, ZOL_URL_CANONICAL_203 c, ZOL_MIME m "
        "WHERE r.ZOL_UrlId = u.Id AND u.Id = c.ZOL_Id AND u.MimeId = m.Id AND m.Major = 'text' AND "
        "u.UserHidden = 0 AND r.ZOL_Keyphrase_flag <> 2");
    int32_t rows = 0;
    links->GetInt(1, rows);
    EXPECT_EQ(file.urls.size(), static_cast<size_t>(rows));
}

INSTANTIATE_TEST_SUITE_P(Engines, IndexCrossCheckTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
