// Which rows of the new-pages query are listed, in which order, on both engines.
#include <gtest/gtest.h>

#include <climits>

#include "generators/NewPages.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/SitePages.h"

namespace pernoly {
namespace {

using test::AddPage;
using test::AddPageStamp;
using test::LocalTime;

class NewPagesTest : public test::OpenSiteTest {
protected:
    test::ScopedTimeZone zone{"Europe/Berlin"};

    std::vector<std::string> Urls(const CNewPageList& list) {
        std::vector<std::string> urls;
        for (const auto& p : list.pages) urls.push_back(p.url);
        return urls;
    }
};

TEST_P(NewPagesTest, AgeLimitOrderAndSkippedRows) {
    // Summer time begins in Berlin on 2024-03-31: the 31 calendar days back from now are an hour
    // short, so their whole days are 30.
    const PlatformTime now = LocalTime(2024, 4, 10, 12);
    const int32_t limit = 30;
    AddPage(Db(), {"http://h/too-old.html"}, now - 31 * 86400);
    AddPage(Db(), {"http://h/limit.html"}, now - limit * 86400);
    AddPage(Db(), {"http://h/limit-23h.html"}, now - limit * 86400 - 23 * 3600);
    AddPage(Db(), {"http://h/future.html"}, now + 5 * 86400);
    AddPage(Db(), {"http://h/across-dst.html"}, LocalTime(2024, 3, 10, 12));
    // Equal times: the lower URL id first, though its text sorts after the other.
    AddPage(Db(), {"http://h/tie-b.html"}, now - 86400);
    AddPage(Db(), {"http://h/tie-a.html"}, now - 86400);
    AddPage(Db(), {"http://h/undated.html"}, kInvalidTime);
    // The fields that read back as time value -1 (one second before 1970 UTC).
    SQL_TIMESTAMP_STRUCT minusOne{1970, 1, 1, 0, 59, 59, 0};
    AddPageStamp(Db(), {"http://h/invalid.html"}, &minusOne);
    AddPage(Db(), {"http://h/1970.html"}, LocalTime(1970, 1, 1, 0));
    AddPage(Db(), {"http://h/titles.html", "Title", "User title"}, now);
    AddPage(Db(), {"http://h/hidden.html", "Hidden", nullptr, 1, true}, now);
    AddPage(Db(), {"http://h/image.gif", "Image", nullptr, 2}, now);

    // NULL times come last in the query on both engines.
    std::vector<std::string> raw;
    for (auto set = Db().GetNewPages(); !set->IsEOF(); set->MoveNext()) {
        std::string url;
        set->GetString(1, url);
        raw.push_back(url);
    }
    ASSERT_EQ(raw.size(), 11u);
    EXPECT_EQ(raw.back(), "http://h/undated.html");

    size_t steps = 0;
    CNewPageList list = SelectNewPages(Db(), limit, now, [&] { ++steps; });
    EXPECT_FALSE(list.failed);
    EXPECT_EQ(list.rowsRead, 11u);
    EXPECT_EQ(steps, 11u);
    EXPECT_EQ(Urls(list), (std::vector<std::string>{"http://h/future.html", "http://h/titles.html",
                                                    "http://h/tie-b.html", "http://h/tie-a.html",
                                                    "http://h/limit.html", "http://h/limit-23h.html",
                                                    "http://h/across-dst.html"}));
    EXPECT_EQ(list.pages[1].title, "User title");
    EXPECT_EQ(list.pages[2].title, "Page");
    EXPECT_EQ(list.pages[0].modified, now + 5 * 86400);

    // With no limit the page after the unreadable time is still listed.
    list = SelectNewPages(Db(), INT32_MAX, now);
    ASSERT_EQ(list.pages.size(), 9u);
    EXPECT_EQ(list.pages[7].url, "http://h/too-old.html");
    EXPECT_EQ(list.pages[8].url, "http://h/1970.html");
}

TEST_P(NewPagesTest, EmptySite) {
    CNewPageList list = SelectNewPages(Db(), 30, LocalTime(2024, 4, 10));
    EXPECT_TRUE(list.pages.empty());
    EXPECT_EQ(list.rowsRead, 0u);
    EXPECT_FALSE(list.failed);
}

INSTANTIATE_TEST_SUITE_P(Engines, NewPagesTest, testing::Values(test::Engine::SQLite, test::Engine::PostgreSQL),
                         test::EngineName);

TEST(NewPageTitle, UserTitleThenTitleThenPlaceholder) {
    EXPECT_EQ(NewPageTitle("T", "U"), "U");
    EXPECT_EQ(NewPageTitle("T", ""), "T");
    EXPECT_EQ(NewPageTitle("", ""), "(untitled)");
}

TEST(ChannelTitleFromUrl, TheHostsMiddleOrTheWholeHost) {
    struct Case {
        const char* url;
        const char* title;
    } cases[] = {
        {"http://www.x.com/index.html", "x"},
        {"https://a.b.example.org:8080/x.y/z.html", "b.example"},
        {"http://example.com/", "example.com"},
        {"http://localhost:18434/index.html", "localhost"},
        {"http://127.0.0.1:18434/", "127.0.0.1"},
        {"http://127.0.0.1:18431/index.html", "127.0.0.1"},
        {"http://[::1]:8080/a.b.html", "::1"},
        {"http://[2001:db8::1]/", "2001:db8::1"},
        {"http://user@www.x.com:81/", "x"},
        {"file:///srv/site/index.html", "file:///srv/site/index.html"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ChannelTitleFromUrl(c.url), c.title) << c.url;
}

}  // namespace
}  // namespace pernoly
