// The channel file and its instructions page: every qualifying page an item, newest first; SELF
// a URL; well-formed XML in every case; failures reported once.
#include "generators/ChannelGenerator.h"

#include <cstring>
#include <filesystem>

#include "Database/QDBParameterStore.h"
#include "platform/RunState.h"
#include "tests/generators/GeneratorTestSupport.h"
#include "tests/generators/XmlLint.h"

namespace pernoly {
namespace {

using test::AddPage;
using test::AddPageStamp;
using test::LocalTime;
using test::ReadFile;

// Each test gets a fresh generator with a fixed site name and base URL, fills the database with
// pages, runs a generation and reads the written files back from disk. cdf and page are the
// default paths of the channel file and the instructions page. Generate only hands back a path, so
// success has to be read from GetLastStatus, Failures and warnings.
class ChannelGeneratorTest : public test::NewPagesGeneratorTest {
protected:
    void SetUp() override {
        NewPagesGeneratorTest::SetUp();
        made = std::make_unique<CChannelGenerator>(&Db());
        made->SetSiteName("site");
        made->SetBaseUrl("http://www.x.com/");
        cdf = program.File("Data/site/site.cdf");
        page = program.File("Data/site/site_Channel.htm");
    }
    void Save(CChannelOption option) {
        CQDBParameterStore store(Db());
        ASSERT_TRUE(option.SaveToDatabase(store));
    }
    // The empty second argument leaves the place of the instructions page to the generator; the
    // path that comes back is that page's, not the channel file's.
    std::string Generate(bool interactive = false) {
        std::string result;
        made->Generate(result, "", interactive);
        return result;
    }
    // The channel file well-formed, its items' titles in order.
    std::vector<std::string> Items(const std::string& path) {
        const auto lint = test::XmlLint(path);
        EXPECT_EQ(lint.status, 0) << lint.output;
        EXPECT_EQ(lint.output, "");
        const std::string text = ReadFile(path);
        // rfind with position 0 can match only at the very start, so this is a starts-with test
        // that pins the line ends too.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CHANNEL  \r\n", 0), 0u);
        std::vector<std::string> titles;
        const std::string mark = "<ITEM \r\nTitle = \"";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            const size_t start = at + mark.size();
            // Cutting at the next quote is enough because a quote inside a title is written as
            // &quot;. The titles therefore come back in their escaped form, and expectations must
            // be written that way.
            titles.push_back(text.substr(start, text.find('"', start) - start));
        }
        return titles;
    }
    // Expects a channel file that has a SELF attribute; call it only on a file that was written.
    std::string Self(const std::string& path) {
        const std::string text = ReadFile(path), mark = "SELF = \"";
        const size_t start = text.find(mark) + mark.size();
        return text.substr(start, text.find('"', start) - start);
    }

    std::unique_ptr<CChannelGenerator> made;
    std::string cdf, page;
};

TEST_F(ChannelGeneratorTest, ItemsNewestFirstWithTheNewestIncluded) {
    // No row at all: the header and the end line, no warning.
    EXPECT_EQ(Generate(true), page);
    EXPECT_EQ(Items(cdf), std::vector<std::string>{});
    EXPECT_EQ(made->GetLastStatus(), EGenerateStatus::ok);
    EXPECT_EQ(warnings, 0);
    // The last 15 bytes are 5 for the bracket and its two line ends plus 10 for the end tag:
    // without items the end tag directly follows the opening one.
    EXPECT_EQ(ReadFile(cdf).substr(ReadFile(cdf).size() - 15), "\r\n>\r\n</CHANNEL>");

    // Rows, none qualifying: an interactive generation warns.
    AddPage(Db(), {"http://h/old.html", "Old"}, now - 31 * 86400);
    // One second before one o'clock: in a zone an hour ahead of UTC this local time converts to
    // -1, the value mktime also returns for failure. Such a row must not become an item.
    SQL_TIMESTAMP_STRUCT minusOne{1970, 1, 1, 0, 59, 59, 0};
    AddPageStamp(Db(), {"http://h/invalid.html", "Invalid"}, &minusOne);
    Generate(true);
    EXPECT_EQ(Items(cdf), std::vector<std::string>{});
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(GetGlobalOptions().GetChannel(), 0);

    AddPage(Db(), {"http://h/one.html?a=1&b=2", "Tom & \"Jerry\" <1>"}, now - 2 * 86400);
    Generate(true);
    EXPECT_EQ(Items(cdf), std::vector<std::string>{"Tom &amp; &quot;Jerry&quot; &lt;1&gt;"});
    EXPECT_NE(ReadFile(cdf).find("HREF= \"http://h/one.html?a=1&amp;b=2\""), std::string::npos);

    AddPage(Db(), {"http://h/two.html", "Two", "User two"}, now - 3600);
    // Exactly 30 days old is still listed, while the page of 31 days above stays out. The pages
    // are added out of date order, so the expected list shows sorting by date and not by
    // insertion.
    AddPage(Db(), {"http://h/three.html", "Three"}, now - 30 * 86400);
    Generate(false);
    EXPECT_EQ(Items(cdf), (std::vector<std::string>{"User two", "Tom &amp; &quot;Jerry&quot; &lt;1&gt;", "Three"}));
    EXPECT_EQ(made->GetLastStatus(), EGenerateStatus::ok);
    // Still the one warning from the generation that had rows but no item; the count runs over the
    // whole test.
    EXPECT_EQ(warnings, 1);
}

TEST_F(ChannelGeneratorTest, SelfIsTheLocalFileUrlOrThePublishedUrl) {
    AddPage(Db(), {"http://h/a.html"}, now);
    Generate();
    EXPECT_EQ(Self(cdf), "file://" + cdf);

    struct Case {
        const char* remote;
        const char* self;
        const char* remoteFile;
    } cases[] = {
        {"/pub/news.cdf", "http://www.x.com/pub/news.cdf", "/pub/news.cdf"},
        {"news.cdf", "http://www.x.com/news.cdf", "/news.cdf"},
    };
    for (const auto& c : cases) {
        // Starts non-empty so that the check below shows the call clearing it.
        std::string temp = "x";
        UploadMap map;
        EXPECT_TRUE(made->BuildUploadMap(temp, c.remote, map, true, true));
        EXPECT_EQ(temp, "");
        // The staged copy carries only the last part of the remote path: "/pub/news.cdf" gives
        // "news.cdf", and a name without a slash is taken whole.
        const std::string staged = made->GetPublishFolder() + "/" + (std::strrchr(c.remote, '/') ? std::strrchr(c.remote, '/') + 1 : c.remote);
        EXPECT_EQ(map, (UploadMap{{staged, c.remoteFile}}));
        EXPECT_EQ(Self(staged), c.self);
        EXPECT_EQ(Items(staged).size(), 1u);

        // The next local generation names the local file again.
        Generate();
        EXPECT_EQ(Self(cdf), "file://" + cdf);
    }
    EXPECT_EQ(made->GetGeneratedFiles(), (std::vector<std::string>{cdf, page}));
}

TEST_F(ChannelGeneratorTest, TitleFrequencyAndTheInstructionsPage) {
    AddPage(Db(), {"http://www.x.com/index.html"}, now);
    CChannelOption option;
    // Three different values show which one reaches the file: Frequency comes out as 7, the hours.
    option.SetIntervalDay(3);
    option.SetIntervalHour(7);
    option.SetIntervalMin(9);
    option.SetBaseUrl("http://base.example/");
    option.SetUrlImage("logo.gif");
    Save(option);
    Generate();
    std::string text = ReadFile(cdf);
    EXPECT_NE(text.find("Title = \"x\"\r\nAbstract = \"x\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Frequency = \"7\"\r\n"), std::string::npos);
    EXPECT_EQ(text.find("base.example"), std::string::npos);
    EXPECT_EQ(text.find("logo.gif"), std::string::npos);

    option.SetTitle("My <news>");
    Save(option);
    Generate();
    EXPECT_NE(ReadFile(cdf).find("Title = \"My &lt;news&gt;\"\r\n"), std::string::npos);

    const std::string instructions = ReadFile(page);
    // The channel file beside the page: linked by its name, which outlives publishing.
    EXPECT_NE(instructions.find("<a href=\"site.cdf\">\r\n"), std::string::npos) << instructions;
    EXPECT_EQ(instructions.find("file:"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(program.File("Data/site/iechannel.gif")));
    EXPECT_EQ(made->GetGeneratedFiles(), (std::vector<std::string>{cdf, page}));
    // A page written elsewhere climbs to the channel file; and the name is encoded.
    std::filesystem::create_directories(program.File("pub dir"));
    std::string elsewhere;
    // From "pub dir" the link goes up one folder and down into Data/site, so the page's own folder
    // does not appear in it.
    made->Generate(elsewhere, program.File("pub dir/ch.htm"), false);
    EXPECT_NE(ReadFile(elsewhere).find("<a href=\"../Data/site/site.cdf\">"), std::string::npos) << ReadFile(elsewhere);
}

TEST_F(ChannelGeneratorTest, StartPageThatIsNotHtmlGivesNoTitle) {
    // The last value is a MIME id other than HTML's. This page is added first and so is the start
    // page; the HTML page after it must not step in for it.
    AddPage(Db(), {"http://www.x.com/logo.gif", "Logo", nullptr, 2}, now);
    AddPage(Db(), {"http://www.x.com/a.html"}, now);
    std::string title = "x";
    EXPECT_EQ(made->GetStartPageUrl(title), "");
    EXPECT_EQ(title, "");
    Generate();
    EXPECT_NE(ReadFile(cdf).find("Title = \"\"\r\n"), std::string::npos);
}

TEST_F(ChannelGeneratorTest, BadInputUnattended) {
    RunState().scheduledRun = true;
    AddPage(Db(), {"http://h/a.html"}, now);

    // The button image is missing: reported, both files written.
    std::filesystem::remove(program.File("Helpers/iechannel.gif"));
    EXPECT_EQ(Generate(true), page);
    EXPECT_EQ(made->GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(Failures(), 1u);
    EXPECT_EQ(Items(cdf).size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(page));

    // The site's folder cannot be written.
    log.clear();
    CChannelGenerator blocked(&site.Db());
    // A regular file under the folder's name makes creating the folder fail whatever rights the
    // test runs with.
    test::WriteFile(program.File("Data/blocked"), "a file where the folder should be");
    blocked.SetSiteName("blocked");
    std::string result;
    blocked.Generate(result, "", true);
    EXPECT_EQ(blocked.GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(Failures(), 1u);
    EXPECT_EQ(warnings, 0);
    // Set back for whatever runs later in the process. A failed EXPECT does not leave the test, so
    // this line is still reached.
    RunState().scheduledRun = false;
}

TEST_F(ChannelGeneratorTest, WriteError) {
    AddPage(Db(), {"http://h/a.html"}, now);
    std::string result;
    // On Linux /dev/full opens normally but fails writes with "no space left", so the error arises
    // after the open has succeeded.
    made->Generate(result, "/dev/full", false);
    EXPECT_EQ(result, "/dev/full");
    EXPECT_EQ(made->GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(Failures(), 1u);
    EXPECT_EQ(Items(cdf).size(), 1u);  // the channel file itself was written
}

TEST_F(ChannelGeneratorTest, FailedQuery) {
    AddPage(Db(), {"http://h/a.html"}, now);
    // With the table renamed the query fails instead of finding no rows. The two must stay
    // distinct: an interactive run without qualifying pages warns, whereas this one reports a
    // failure, gives no warning and still leaves a well-formed, empty channel.
    ASSERT_TRUE(Db().Execute("ALTER TABLE ZOL_URL_INFO RENAME TO ZOL_URL_INFO_GONE"));
    Generate(true);
    EXPECT_EQ(made->GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(Failures(), 1u);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(Items(cdf), std::vector<std::string>{});
}

}  // namespace
}  // namespace pernoly
