/*
 * Generates the database statistics page for a small SQLite site and compares the whole file with
 * a text built here. Each test fills the site database with pages, phrases or parameters, then
 * runs the generator and reads the file it names. The fixture fixes the clock, the time zone and
 * the version text, since the page shows all three and they would otherwise differ from run to
 * run. These settings belong to the whole process, not to the fixture.
 */
#include "generators/DbPageGenerator.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "platform/RunState.h"
#include "platform/Time.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/GeneratorSite.h"

namespace pernoly {
namespace {

constexpr int kMimeTextPlain = 3;  // seeded with the schema


// Each row first closes the one before it and leaves its own open, so the rows can simply be
// joined; the page text opens the first and closes the last.
std::string Row(const char* label, const std::string& value) {
    return std::string("</tr><tr>\r\n<td><font face=\"Arial\">") + label + "</font></td>\r\n<td><font face=\"Arial\">" +
           value + "</font></td>\r\n";
}

// The texts go into the page unescaped, so callers pass the version as it should look in HTML.
std::string Page(const std::string& version, const std::string& date, const std::string& duration, int pages,
                 int keywords, int untitled, int bad) {
    return "\r\n<html>\r\n<head><title>Database Statistics</title></head>\r\n<BODY BGCOLOR=\"white\">\r\n"
           "<body><div align=\"left\">\r\n<table border=\"1\" cellpadding=\"5\">\r\n<tr>\r\n"
           "<td bgcolor=\"#C0C0C0\"><strong><font face=\"Arial\">Statistic</font></strong></td>\r\n"
           "<td bgcolor=\"#C0C0C0\"><strong><font face=\"Arial\">Value</font></strong></td>\r\n" +
           Row("Created with", version) + Row("Last updated", date) + Row("Time to scan", duration) +
           Row("Number of HTML pages", std::to_string(pages)) + Row("Number of keywords", std::to_string(keywords)) +
           Row("Number of pages without a title", std::to_string(untitled)) +
           Row("Broken Links*", std::to_string(bad)) + "</tr>\r\n</table></div>\r\n</body></html>";
}

class DbPageTest : public test::GeneratorSiteTest {
protected:
    void SetUp() override {
        GeneratorSiteTest::SetUp();
        // The date is shown as local time, so the zone is fixed, and tzset makes the C library
        // take over the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        SetTimeSourceForTest([] { return PlatformTime(1700000000); });  // Tuesday, November 14, 2023 22:13:20
        m_version = RunState().longVersion;
        // The brackets and the ampersand show whether the generator escapes the version.
        RunState().longVersion = "Pernoly <1.0> & co";
    }
    // The clock and the run state outlive the fixture, so they are put back for the tests that
    // follow.
    void TearDown() override {
        SetTimeSourceForTest(nullptr);
        RunState().longVersion = m_version;
    }
    std::string Generate() {
        CDbPageGenerator gen(&Db());
        gen.SetSiteName("site");
        std::string result;
        gen.Generate(result, "", false);
        // The generator returns the path through its first argument; the site name serves as both
        // the folder and the start of the file name.
        EXPECT_EQ(result, DataFolder() + "site_Database.htm");
        EXPECT_TRUE(Ok(gen));
        return ReadFile(result);
    }
    std::string m_version;
};

TEST_F(DbPageTest, CountsTheTextPagesTheSiteMapsList) {
    // Three HTML pages (one without a title, one with an empty one), a text file without one
    // (the site maps list it as a page, "(Untitled)"), an image, an external and a broken link.
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 1, .url = "http://x/", .title = "Home"}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 2, .url = "http://x/u.htm", .title = nullptr}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 6, .url = "http://x/e.htm", .title = ""}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 7, .url = "http://x/t.txt", .mime = kMimeTextPlain, .title = nullptr}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 3, .url = "http://x/i.gif", .mime = test::kMimeGif, .title = nullptr}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 4, .url = "http://elsewhere/", .mime = 0, .title = nullptr}));
    ASSERT_TRUE(AddKeywordPage(Db(), {.id = 5, .url = "http://x/gone", .mime = 0, .title = nullptr, .bad = 1}));
    ASSERT_TRUE(AddPhrase(Db(), 1, "apple"));
    ASSERT_TRUE(AddPhrase(Db(), 2, "pear"));
    ASSERT_TRUE(test::SetParameterText(Db(), "Statistics", "LastScanDurationS", "00:01:05"));
    // Ids 1, 2, 6 and 7 make four pages. Of these 2, 6 and 7 have no title, whether null or empty.
    // The two phrases are the keywords, and id 5 is the one broken link; the image and the
    // external link count nowhere.
    EXPECT_EQ(Generate(), Page("Pernoly &lt;1.0&gt; &amp; co", "Tuesday, November 14, 2023 22:13:20", "00:01:05",
                               4, 2, 3, 1));
}

TEST_F(DbPageTest, AFreshDatabaseGivesZerosAndNoDuration) {
    // The duration was never stored, so its row stays in the table with an empty value.
    EXPECT_EQ(Generate(), Page("Pernoly &lt;1.0&gt; &amp; co", "Tuesday, November 14, 2023 22:13:20", "", 0, 0, 0, 0));
}

TEST_F(DbPageTest, TheDateStaysEnglishUnderAnotherLocale) {
    // A German locale compiled into a private folder: the machine need not have one installed.
    test::TempDir locales;
    std::string command = "localedef -i de_DE -f UTF-8 " + locales.File("de_DE.UTF-8") + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8";
    // The C library looks for locales in this folder while the variable is set, so it is set just
    // around the call that loads one.
    setenv("LOCPATH", locales.Path().c_str(), 1);
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    unsetenv("LOCPATH");
    if (!set) GTEST_SKIP() << "the built locale does not load";
    char german[64];
    struct tm when = {};
    // Weekdays count from Sunday as 0, so 2 is Tuesday, and the weekday name needs no other field.
    when.tm_wday = 2;
    std::strftime(german, sizeof german, "%A", &when);
    std::string page = Generate();
    // The old locale returns before the checks, so a failed one cannot leave the German locale
    // behind for other tests.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_STREQ(german, "Dienstag");  // the locale is really in force
    EXPECT_NE(page.find("Tuesday, November 14, 2023 22:13:20"), std::string::npos);
}

}  // namespace
}  // namespace pernoly
