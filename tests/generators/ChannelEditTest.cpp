// The channel sheet's rules over a real SQLite site with a pinned clock: the title the sheet
// starts with, the preview's rows and the store of the opened pages over the current record.
#include "generators/ChannelEdit.h"

#include "Database/QDBParameterStore.h"
#include "tests/generators/GeneratorTestSupport.h"

namespace pernoly {
namespace {

using test::AddPage;

class ChannelEditTest : public test::NewPagesGeneratorTest {
protected:
    CChannelOption Stored() {
        CQDBParameterStore store(Db());
        CChannelOption option;
        option.LoadFromDatabase(store);
        return option;
    }
    void Save(CChannelOption option) {
        CQDBParameterStore store(Db());
        ASSERT_TRUE(option.SaveToDatabase(store));
    }
};

TEST_F(ChannelEditTest, TitleIsStoredOrDerivedFromAnHtmlFirstPage) {
    CChannelOption option;
    EXPECT_EQ(ChannelEditTitle(Db(), option), "");  // page 1 missing
    AddPage(Db(), {"http://www.x.com/index.html", "Home", nullptr, 2}, now);
    EXPECT_EQ(ChannelEditTitle(Db(), option), "");  // page 1 not HTML
    Db().Execute("UPDATE ZOL_URL_INFO SET MimeId = 1 WHERE Id = 1");
    EXPECT_EQ(ChannelEditTitle(Db(), option), "x");
    option.SetTitle("Mine");
    EXPECT_EQ(ChannelEditTitle(Db(), option), "Mine");
}

TEST_F(ChannelEditTest, PreviewListsTheChannelRowsByTheTitleColumn) {
    EXPECT_EQ(ChannelPreviewItems(Db(), 30, now), std::vector<std::string>{});
    AddPage(Db(), {"http://h/only.html", "Only"}, now - 3600);
    // One new page: the root gets one child, the newest page is not passed over.
    EXPECT_EQ(ChannelPreviewItems(Db(), 30, now), std::vector<std::string>{"Only"});

    AddPage(Db(), {"http://h/user.html", "Column", "User title"}, now - 2 * 3600);
    AddPage(Db(), {"http://h/day.html", "A day"}, now - 86400 - 60);
    AddPage(Db(), {"http://h/month.html", "Month"}, now - 30 * 86400);
    AddPage(Db(), {"http://h/old.html", "Old"}, now - 31 * 86400);
    AddPage(Db(), {"http://h/undated.html", "Undated"}, kInvalidTime);
    EXPECT_EQ(ChannelPreviewItems(Db(), 0, now), (std::vector<std::string>{"Only", "Column"}));
    EXPECT_EQ(ChannelPreviewItems(Db(), 30, now), (std::vector<std::string>{"Only", "Column", "A day", "Month"}));
    // Age counts from when the page was opened, not from the clock now (later pages count 0).
    EXPECT_EQ(ChannelPreviewItems(Db(), 0, now - 86400), (std::vector<std::string>{"Only", "Column", "A day"}));
}

TEST_F(ChannelEditTest, EachOpenedPageStoresOverTheCurrentRecord) {
    CChannelOption first;
    first.SetTitle("Old title");
    first.SetBaseUrl("http://base/");
    first.SetIconImage("icon.gif");
    first.SetStartHour(4);
    Save(first);

    // Loaded by the sheet; then someone else writes a schedule value before OK.
    const CChannelOption loaded = Stored();
    CChannelOption other = Stored();
    other.SetEndMin(44);
    Save(other);

    CChannelEdits edits;
    edits.general = CChannelGeneralValues{"New title", 7};
    CChannelLogosValues logos = LogosValuesOf(loaded);
    logos.baseUrl = "";  // the image texts stay even with the base URL gone
    logos.wideImage = "wide.gif";
    edits.logos = logos;
    ASSERT_TRUE(StoreChannelEdits(Db(), edits));

    const CChannelOption stored = Stored();
    EXPECT_STREQ(stored.GetTitle(), "New title");
    EXPECT_EQ(stored.GetDays(), 7);
    EXPECT_EQ(stored.GetBaseUrl(), nullptr);
    EXPECT_STREQ(stored.GetIconImage(), "icon.gif");
    EXPECT_STREQ(stored.GetWideImage(), "wide.gif");
    EXPECT_EQ(stored.GetStartHour(), 4);
    EXPECT_EQ(stored.GetEndMin(), 44);  // Schedule was never opened

    CChannelEdits schedule;
    schedule.schedule = ScheduleValuesOf(stored);
    schedule.schedule->numbers = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(StoreChannelEdits(Db(), schedule));
    const CChannelOption last = Stored();
    EXPECT_EQ(ScheduleValuesOf(last).numbers, (std::array<int32_t, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(last.GetIntervalHour(), 2);
    EXPECT_EQ(last.GetEndDay(), 7);
    EXPECT_STREQ(last.GetTitle(), "New title");
}

}  // namespace
}  // namespace pernoly
