// The What's New page as written: byte for byte, escaped, in English dates, with its failures
// reported and its warning shown only when it should be.
#include "generators/WhatNewGenerator.h"

#include <clocale>
#include <filesystem>
#include <cstdlib>

#include "Database/QDBParameterStore.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/generators/GeneratorTestSupport.h"

namespace pernoly {
namespace {

using test::AddPage;
using test::LocalTime;
using test::ReadFile;

// Runs the page generator against a filled database and compares the file it writes with text
// rebuilt by hand. A test adds pages, may store options with Save, calls Generate and then reads
// the file, the last status, the warning count and the logged failures. Row and Page build the
// expected bytes, CRLF line ends included, so a change to the markup or to the small template has
// to be repeated there. The generator is built in SetUp and serves every run of a test, so options
// stored between two runs must be picked up by the second.
class WhatNewGeneratorTest : public test::NewPagesGeneratorTest {
protected:
    // The base fixture is set up first, before its Db() and program folder are used here.
    void SetUp() override {
        NewPagesGeneratorTest::SetUp();
        made = std::make_unique<CWhatNewGenerator>(&Db());
        test::WriteFile(program.File("Templates/whatsnew_template.htm"), test::kTinyTemplate);
        made->SetSiteName("site");
    }
    // The generator isn't told of the change; it has to find it in the database on its next run. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void Save(CWhatNewOption option) {
        CQDBParameterStore store(Db());
        ASSERT_TRUE(option.SaveToDatabase(store));
    }
    // Hands back the path the generator put in its out parameter. That path is filled on failure
    // too, so success has to be asked from GetLastStatus.
    std::string Generate(const std::string& output = "", bool interactive = false) {
        std::string result;
        made->Generate(result, output, interactive);
        return result;
    }
    // Url and title go in unchanged, so callers pass them already escaped, as in "a=1&amp;b=2".
    static std::string Row(const std::string& font, const std::string& url, const std::string& title,
                           const std::string& date) {
        return "\r\n<tr><td align=\"left\" width=\"80%\">\r\n" + font + "\r\n<a href=\"" + url + "\"> " + title +
               "\r\n </a></font></td>\r\n<td align=\"center\" width=\"20%\">\r\n" + font + date +
               "\r\n </font></td></tr>";
    }
    // Colours are six hex digits in red, green, blue order without the "#". Empty rows give the
    // bare head and end of the table.
    static std::string Page(const std::string& back, const std::string& fore, const std::string& rows) {
        return "<html>\r\n\r\n<body bgcolor=#" + back + ">\r\n<font color=#" + fore +
               ">\r\n<table border=\"1\" cellpadding=\"6\" cellspacing=\"0\" width=\"100%\">\r\n"
               "<tr><td align=\"center\" width=\"80%\" bgcolor=\"#C0C0C0\"> <font size=\"3\" color=\"#FFFFFF\">\r\n"
               "<b> Page Title  </b></font></td>\r\n"
               "<td align=\"center\" width=\"20%\" bgcolor=\"#C0C0C0\"> <font size=\"3\" color=\"#FFFFFF\">\r\n"
               "<b> Last Modified </b></font></td>\r\n</tr>" +
               rows + "\r\n</table>\r\n</html>\r\n";
    }

    std::unique_ptr<CWhatNewGenerator> made;
};

TEST_F(WhatNewGeneratorTest, GoldenPages) {
    AddPage(Db(), {"http://h/p?a=1&b=2", "<b>&"}, LocalTime(2024, 3, 1, 9));
    AddPage(Db(), {"http://h/new.html", "Plain", "Mine"}, now - 3600);
    // One day past the default window of 30 days, so this page must be missing from the two rows
    // counted below.
    AddPage(Db(), {"http://h/old.html", "Old"}, now - 31 * 86400);

    const std::string path = Generate();
    EXPECT_EQ(path, program.File("Data/site/site_WhatsNew.htm"));
    EXPECT_EQ(made->GetGeneratedFiles(), std::vector<std::string>{path});
    EXPECT_EQ(made->GetLastStatus(), EGenerateStatus::ok);
    EXPECT_EQ(made->GetRowCount(), 2);
    const std::string font = "<font size=2 face=\"Arial\" color=#000000>";
    // Rows run from newest to oldest, not in the order added. "Mine" is shown in place of "Plain",
    // and a page without a third value shows its escaped title.
    EXPECT_EQ(ReadFile(path), Page("FFFFFF", "000000",
                                   Row(font, "http://h/new.html", "Mine", "05-Mar-24") +
                                       Row(font, "http://h/p?a=1&amp;b=2", "&lt;b&gt;&amp;", "01-Mar-24")));

    struct Case {
        const char* face;
        const char* font;
    } cases[] = {
        {"Times New Roman", "<font size=4 face=\"Times New Roman\" color=#FF0000>"},
        {"Browser default", "<font size=4 color=#FF0000>"},
        {"", "<font size=4 color=#FF0000>"},
    };
    // An empty face and "Browser default" both leave the face attribute out altogether.
    for (const auto& c : cases) {
        CWhatNewOption option;
        option.SetFontFace(c.face);
        option.SetFontSize(4);
        // The low byte of a colour number is red, so 255 is written as FF0000. Green sits in the
        // middle byte and reads the same either way.
        option.SetForeColor(255);
        option.SetBackColor(0x00FF00);
        // Both listed pages are still inside ten days, so the rows stay and only fonts and colours
        // change.
        option.SetModified(10);
        Save(option);
        const std::string given = program.File("given.htm");
        EXPECT_EQ(Generate(given), given);
        // The list holds the latest run's file alone; paths of earlier runs are dropped.
        EXPECT_EQ(made->GetGeneratedFiles(), std::vector<std::string>{given});
        EXPECT_EQ(ReadFile(given), Page("00FF00", "FF0000",
                                        Row(c.font, "http://h/new.html", "Mine", "05-Mar-24") +
                                            Row(c.font, "http://h/p?a=1&amp;b=2", "&lt;b&gt;&amp;", "01-Mar-24")))
            << c.face;
    }
}

TEST_F(WhatNewGeneratorTest, DatesStayEnglishUnderAnotherLocale) {
    // A German locale built for this test, as GTK would set one at start-up.
    test::TempDir locales;
    ASSERT_EQ(std::system(("localedef -i de_DE -f UTF-8 " + locales.File("de_DE.UTF-8") + " 2>/dev/null").c_str()),
              0);
    // Has to come before setlocale, which searches this folder for the locale just compiled.
    setenv("LOCPATH", locales.Path().c_str(), 1);
    ASSERT_NE(setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    AddPage(Db(), {"http://h/march.html"}, LocalTime(2024, 3, 4, 9));
    const std::string page = ReadFile(Generate());
    // Put back once the page is written, so later tests in this process don't run in German.
    setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    EXPECT_NE(page.find(">04-Mar-24\r\n"), std::string::npos) << page;
}

TEST_F(WhatNewGeneratorTest, WarningOnlyForAnInteractiveEmptyPage) {
    AddPage(Db(), {"http://h/old.html"}, now - 40 * 86400);
    Generate("", false);
    EXPECT_EQ(warnings, 0);
    // The first value is the answer and the second the switch: with false first, the warning
    // counts but the option stays 1.
    answer = {false, true};  // Cancel leaves the switch
    Generate("", true);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(GetGlobalOptions().GetWhatsNew(), 1);
    // Now the switch is accepted, the option drops to 0 and the next empty page brings no warning.
    answer = {true, true};
    Generate("", true);
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(GetGlobalOptions().GetWhatsNew(), 0);
    Generate("", true);
    EXPECT_EQ(warnings, 2);
    EXPECT_EQ(made->GetLastStatus(), EGenerateStatus::ok);  // an empty page is a true result
    // The empty table says why it is empty.
    EXPECT_EQ(ReadFile(program.File("Data/site/site_WhatsNew.htm")),
              Page("FFFFFF", "000000",
                   "\r\n<tr><td colspan=\"2\" align=\"center\">\r\n<font size=2 face=\"Arial\" color=#000000>"
                   "No page changed in the last 30 days\r\n </font></td></tr>"));

    // With the option on again, only the fresh row can be what keeps the warning away.
    GetGlobalOptions().SetWhatsNew(1);
    AddPage(Db(), {"http://h/new.html"}, now);
    Generate("", true);
    EXPECT_EQ(warnings, 2);
}

TEST_F(WhatNewGeneratorTest, FailuresAreReportedOnce) {
    AddPage(Db(), {"http://h/new.html"}, now);
    // An output folder that cannot exist: the path is still answered.
    test::WriteFile(program.File("plain"), "x");
    // "plain" is an ordinary file, so no folder of that name can be made for the page.
    const std::string blocked = program.File("plain/page.htm");
    EXPECT_EQ(Generate(blocked, true), blocked);
    EXPECT_EQ(made->GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(Failures(), 1u);

    // A write error: the device takes nothing.
    log.clear();
    // This device opens normally and refuses the data with "no space left", so the failure shows
    // only when bytes are written or flushed.
    EXPECT_EQ(Generate("/dev/full", true), "/dev/full");
    EXPECT_EQ(made->GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(Failures(), 1u);

    // A failed query leaves the table head and end, written.
    log.clear();
    // Renaming the table breaks the query while the database itself stays open.
    ASSERT_TRUE(Db().Execute("ALTER TABLE ZOL_URL_INFO RENAME TO ZOL_URL_INFO_GONE"));
    const std::string path = Generate("", true);
    EXPECT_EQ(made->GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(Failures(), 1u);
    // No rows came back, yet a failed query must not pass for an empty page: no warning, and no
    // "No page changed" row either.
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(ReadFile(path), Page("FFFFFF", "000000", ""));
}

// With the shipped template, a visitor sees the rows in the site's colours.
TEST_F(WhatNewGeneratorTest, ShippedTemplateInABrowser) {
    // SetUp has already put the tiny template there, and without overwrite_existing the copy would
    // throw.
    std::filesystem::copy_file(test::BinaryDir() + "/bin/Templates/whatsnew_template.htm",
                               program.File("Templates/whatsnew_template.htm"),
                               std::filesystem::copy_options::overwrite_existing);
    AddPage(Db(), {"http://h/p?a=1&b=2", "A <b>bold</b> & title"}, now - 86400);
    CWhatNewOption option;
    // Low byte first again: 0xCCFFFF becomes FFFFCC, and 0x800000 below becomes 000080.
    option.SetBackColor(0xCCFFFF);
    option.SetForeColor(0x800000);
    Save(option);
    Generate();
    ASSERT_EQ(made->GetLastStatus(), EGenerateStatus::ok);

    test::HeadlessBrowser browser(program.File("Data/site"));
    ASSERT_TRUE(browser.Ready()) << browser.Error();
    test::BrowserPage loaded = browser.Load("site_WhatsNew.htm", "whatsnew-page", 900, 400);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    // The browser writes its parsed page back with quoted attributes, so this text differs from
    // the unquoted bytes in the file.
    EXPECT_NE(loaded.dom.find("<body bgcolor=\"#FFFFCC\">"), std::string::npos) << loaded.dom;
    EXPECT_NE(loaded.dom.find("<font color=\"#000080\">"), std::string::npos);
    EXPECT_NE(loaded.dom.find("<a href=\"http://h/p?a=1&amp;b=2\"> A &lt;b&gt;bold&lt;/b&gt; &amp; title"),
              std::string::npos);
    EXPECT_NE(loaded.dom.find(">04-Mar-24"), std::string::npos);
}

}  // namespace
}  // namespace pernoly
