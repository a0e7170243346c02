// The What's New and channel records: keys, order and defaults as site databases store them,
// and a round trip through a real site database on both engines.
#include <gtest/gtest.h>

#include "Database/QDBParameterStore.h"
#include "generators/ChannelOption.h"
#include "generators/WhatNewOption.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/backend/FakeParameterStore.h"

namespace pernoly {
namespace {

using test::FakeParameterStore;

// Saves the record into a fake store and returns "section/key" for each write, in the order
// written. Comparing the result with a list therefore checks the order of the keys as well as
// their names.
std::vector<std::string> KeysWritten(CSaveOptions& record) {
    FakeParameterStore store;
    record.SaveToDatabase(store);
    std::vector<std::string> keys;
    for (const auto& w : store.writes) keys.push_back(w.first + "/" + w.second);
    return keys;
}

// Checks a record that was never loaded, so the values come from its constructor. The colour cases
// then show the byte order: red is the lowest byte, green the next, blue the third. 0x123456 thus
// splits into 56, 34 and 12, giving "563412" in hex and "86,52,18" in decimal.
TEST(WhatNewOption, KeysDefaultsAndColours) {
    CWhatNewOption option;
    EXPECT_EQ(KeysWritten(option),
              (std::vector<std::string>{"WhatNewOptions/FontFace", "WhatNewOptions/FontSize",
                                        "WhatNewOptions/ForeColor", "WhatNewOptions/BackColor",
                                        "WhatNewOptions/ShowDate", "WhatNewOptions/ShowUrl",
                                        "WhatNewOptions/Modified"}));
    EXPECT_STREQ(option.GetRuntimeClass().className, "CWhatNewOption");
    EXPECT_STREQ(option.GetRuntimeClass().baseClassName, "CSaveOptions");
    EXPECT_STREQ(option.GetFontFace(), "Arial");
    EXPECT_EQ(option.GetFontSize(), 2u);
    EXPECT_EQ(option.GetForeColor(), 0u);
    EXPECT_EQ(option.GetBackColor(), 0xFFFFFFu);
    EXPECT_EQ(option.GetShowDate(), 1);
    EXPECT_EQ(option.GetShowUrl(), 1);
    EXPECT_EQ(option.GetModified(), 30);

    struct Case {
        uint32_t color;
        const char* hex;
        const char* rgb;
    } cases[] = {
        {0xFFFFFF, "FFFFFF", "255,255,255"}, {0, "000000", "0,0,0"},   {255, "FF0000", "255,0,0"},
        {0x00FF00, "00FF00", "0,255,0"},     {0xFF0000, "0000FF", "0,0,255"}, {0x123456, "563412", "86,52,18"},
        {0xFF0000FF, "FF0000", "255,0,0"},  // only the low 24 bits count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CWhatNewOption::ColorToHex(c.color), c.hex) << c.color;
        EXPECT_EQ(CWhatNewOption::ColorToRgbText(c.color), c.rgb) << c.color;
    }
}

// The expected keys are spelled as they are stored, "UrlIamge" included. The key is part of the
// data format: under another spelling, a value already saved in a site database would no longer be
// found.
TEST(ChannelOption, KeysAndDefaultsBeforeAnyLoad) {
    CChannelOption option;
    std::vector<std::string> expected;
    for (const char* key : {"Title", "Days", "BaseUrl", "IconImage", "UrlIamge", "WideImage", "StartDay", "StartHour",
                            "StartMin", "IntervalDay", "IntervalHour", "IntervalMin", "EndDay", "EndHour", "EndMin"})
        expected.push_back(std::string("ChannelOptions/") + key);
    EXPECT_EQ(KeysWritten(option), expected);
    EXPECT_STREQ(option.GetRuntimeClass().className, "CChannelOption");
    // Unlike the font face above, the title has no default text, so it is null until one is set or
    // loaded.
    EXPECT_EQ(option.GetTitle(), nullptr);
    EXPECT_EQ(option.GetDays(), 30);
    for (int32_t v : {option.GetStartDay(), option.GetStartHour(), option.GetStartMin(), option.GetIntervalDay(),
                      option.GetIntervalHour(), option.GetIntervalMin(), option.GetEndDay(), option.GetEndHour(),
                      option.GetEndMin()})
        EXPECT_EQ(v, 0);
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own to instantiate
// per engine.
class OptionRecordStoreTest : public test::OpenSiteTest {};

// Saves each record through a real parameter store and loads it into a second object, so that the
// values compared have passed through the database. Nearly all of them differ from the defaults,
// because a field that was never saved or loaded would otherwise still look right.
TEST_P(OptionRecordStoreTest, RoundTripThroughTheSiteDatabase) {
    CQDBParameterStore store(Db());
    {
        CWhatNewOption saved;
        saved.SetFontFace("Times New Roman");
        saved.SetFontSize(20);
        saved.SetForeColor(0xFFFFFFFFu);  // stored as "-1", read back through the cast
        saved.SetBackColor(0x00ABCDEF);
        saved.SetShowDate(0);
        saved.SetModified(7);
        ASSERT_TRUE(saved.SaveToDatabase(store));
        CWhatNewOption loaded;
        loaded.LoadFromDatabase(store);
        EXPECT_STREQ(loaded.GetFontFace(), "Times New Roman");
        EXPECT_EQ(loaded.GetFontSize(), 20u);
        EXPECT_EQ(loaded.GetForeColor(), 0xFFFFFFFFu);
        EXPECT_EQ(loaded.GetBackColor(), 0x00ABCDEFu);
        EXPECT_EQ(loaded.GetShowDate(), 0);
        // ShowUrl was never set on the saved record, so this is its default, written and read back
        // like the rest.
        EXPECT_EQ(loaded.GetShowUrl(), 1);
        EXPECT_EQ(loaded.GetModified(), 7);

        // A face typed empty reads back without text, not as the default face; one with no
        // text at all is removed and reads back as the default.
        saved.SetFontFace("");
        ASSERT_TRUE(saved.SaveToDatabase(store));
        // The loaded record still holds "Times New Roman" from the first load, so the load has to
        // replace the face and not just leave it alone when the stored text is empty.
        loaded.LoadFromDatabase(store);
        EXPECT_EQ(loaded.GetFontFace(), nullptr);
        saved.SetFontFace(nullptr);
        ASSERT_TRUE(saved.SaveToDatabase(store));
        // The face is null before this load, so "Arial" can only come from the load itself and not
        // from the constructor.
        loaded.LoadFromDatabase(store);
        EXPECT_STREQ(loaded.GetFontFace(), "Arial");
    }
    {
        CChannelOption saved;
        // The markup characters must come back exactly as typed, so the store may not keep an
        // escaped form.
        saved.SetTitle("News & <views>");
        saved.SetDays(5);
        saved.SetBaseUrl("http://www.x.com/");
        saved.SetIconImage("icon.gif");
        saved.SetUrlImage("logo.gif");
        saved.SetWideImage("wide.gif");
        int v = 1;
        // The nine setters share one signature, which lets a list of member pointers hold them.
        // Each gets its own number, 1 for the start day up to 9 for the end minute, so two fields
        // swapped between saving and loading would show in the comparison below.
        for (auto set : {&CChannelOption::SetStartDay, &CChannelOption::SetStartHour, &CChannelOption::SetStartMin,
                         &CChannelOption::SetIntervalDay, &CChannelOption::SetIntervalHour,
                         &CChannelOption::SetIntervalMin, &CChannelOption::SetEndDay, &CChannelOption::SetEndHour,
                         &CChannelOption::SetEndMin})
            (saved.*set)(v++);
        ASSERT_TRUE(saved.SaveToDatabase(store));
        // Reads the parameter directly, past the record class. A key renamed in both save and load
        // would still pass the round trip, and only this line would notice.
        EXPECT_EQ(Db().GetParameter("ChannelOptions", "UrlIamge", ""), "logo.gif");
        CChannelOption loaded;
        loaded.LoadFromDatabase(store);
        EXPECT_STREQ(loaded.GetTitle(), "News & <views>");
        EXPECT_EQ(loaded.GetDays(), 5);
        EXPECT_STREQ(loaded.GetBaseUrl(), "http://www.x.com/");
        EXPECT_STREQ(loaded.GetIconImage(), "icon.gif");
        EXPECT_STREQ(loaded.GetUrlImage(), "logo.gif");
        EXPECT_STREQ(loaded.GetWideImage(), "wide.gif");
        // The getters are listed in the same order as the setters above, so the expected values
        // are simply 1 to 9.
        EXPECT_EQ((std::vector<int32_t>{loaded.GetStartDay(), loaded.GetStartHour(), loaded.GetStartMin(),
                                        loaded.GetIntervalDay(), loaded.GetIntervalHour(), loaded.GetIntervalMin(),
                                        loaded.GetEndDay(), loaded.GetEndHour(), loaded.GetEndMin()}),
                  (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
}

// Runs the round trip once per engine, since each has to return empty, missing and negative values
// in the same way.
INSTANTIATE_TEST_SUITE_P(Engines, OptionRecordStoreTest,
                         testing::Values(test::Engine::SQLite, test::Engine::PostgreSQL), test::EngineName);

}  // namespace
}  // namespace pernoly
