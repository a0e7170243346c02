/*
 * Tests the tree applet's settings object: the order in which it writes its keys, how it turns
 * colours into text, and how values survive a save and a load. A fake store records the writes for
 * the order test, while the round trip goes through a real SQLite site database. Defaults come
 * from loading, not from construction, so the tests load before they read them.
 */
#include "generators/TreeAppletColors.h"

#include <gtest/gtest.h>

#include "Database/QDBParameterStore.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/backend/FakeParameterStore.h"

namespace pernoly::test {
namespace {

// The object is saved without a load, so its texts are still null, yet all 13 keys must be
// written. Comparing vectors makes the order count as well as the set.
TEST(TreeAppletColors, KeysInExchangeOrder) {
    FakeParameterStore store;
    CTreeAppletColors colors;
    colors.SaveToDatabase(store);
    std::vector<std::string> keys;
    for (const auto& [section, key] : store.writes) {
        EXPECT_EQ(section, "TreeAppletOptions");
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Bckg", "ForeBckg", "hSize", "vSize", "OpenIm", "ClosedIm", "NodeIm",
                                              "TargetFrame", "Depth", "DragType", "OutputType", "Display",
                                              "Click"}));
}

// Red sits in the lowest byte: 0x00336699 gives 0x99, 0x66, 0x33, which is 153,102,51. The top
// byte is ignored, as 0xFF000001 shows.
TEST(TreeAppletColors, RgbTextIsRedGreenBlue) {
    EXPECT_EQ(CTreeAppletColors::ColorToRgbText(0xFFFFFF), "255,255,255");
    EXPECT_EQ(CTreeAppletColors::ColorToRgbText(0), "0,0,0");
    EXPECT_EQ(CTreeAppletColors::ColorToRgbText(0x00336699), "153,102,51");
    EXPECT_EQ(CTreeAppletColors::ColorToRgbText(0xFF000001), "1,0,0");
}

TEST(TreeAppletColors, SiteDatabaseRoundTrip) {
    SiteDatabase site(Engine::SQLite);
    ASSERT_TRUE(site.Open());
    CQDBParameterStore store(site.Db());
    {
        CTreeAppletColors fresh;
        EXPECT_EQ(fresh.GetOpenIm(), nullptr);
        fresh.LoadFromDatabase(store);
        EXPECT_EQ(fresh.GetBckg(), 0xFFFFFFu);
        EXPECT_EQ(fresh.GetHSize(), 426u);
        EXPECT_EQ(fresh.GetVSize(), 340u);
        EXPECT_STREQ(fresh.GetOpenIm(), "openfolder.gif");
        EXPECT_STREQ(fresh.GetClosedIm(), "closefolder.gif");
        EXPECT_STREQ(fresh.GetNodeIm(), "page.gif");
        EXPECT_EQ(fresh.GetTargetFrame(), nullptr);  // the empty default is no text
        EXPECT_EQ(fresh.GetDepth(), 4);
        EXPECT_EQ(fresh.GetBckgText(), "255,255,255");
        EXPECT_EQ(fresh.GetForeBckgText(), "0,0,0");
    }
    CTreeAppletColors saved;
    saved.LoadFromDatabase(store);
    saved.SetBckg(0xFEDCBA98u);  // above 2^31
    saved.SetForeBckg(0x00010203u);
    saved.SetHSize(800);
    // 2147483648 does not fit a signed 32-bit integer, so this catches a store or parse that goes
    // through int.
    saved.SetVSize(0x80000000u);
    saved.SetOpenIm(nullptr);  // stored without a value: comes back as its default
    saved.SetClosedIm("my closed.gif");
    saved.SetTargetFrame("main");
    saved.SetDepth(7);
    saved.SetDisplay(1);
    saved.SetClick(1);
    ASSERT_TRUE(saved.SaveToDatabase(store));

    CTreeAppletColors loaded;
    loaded.LoadFromDatabase(store);
    EXPECT_EQ(loaded.GetBckg(), 0xFEDCBA98u);
    EXPECT_EQ(loaded.GetForeBckg(), 0x00010203u);
    EXPECT_EQ(loaded.GetHSize(), 800u);
    EXPECT_EQ(loaded.GetVSize(), 0x80000000u);
    EXPECT_STREQ(loaded.GetOpenIm(), "openfolder.gif");
    EXPECT_STREQ(loaded.GetClosedIm(), "my closed.gif");
    EXPECT_STREQ(loaded.GetTargetFrame(), "main");
    EXPECT_EQ(loaded.GetDepth(), 7);
    EXPECT_EQ(loaded.GetDisplay(), 1);
    EXPECT_EQ(loaded.GetClick(), 1);
    // Asked directly, the database falls back to the caller's default, so the openfolder.gif seen
    // above came from the load and was never stored.
    EXPECT_EQ(site.Db().GetParameter("TreeAppletOptions", "OpenIm", "absent"), "absent");
}

TEST(TreeAppletColors, TextSettersCopy) {
    CTreeAppletColors colors;
    std::string name = "folder.gif";
    colors.SetNodeIm(name.c_str());
    // Changes the caller's buffer in place; a setter that kept the pointer would now return
    // "Xolder.gif".
    name[0] = 'X';
    EXPECT_STREQ(colors.GetNodeIm(), "folder.gif");
    colors.SetNodeIm(nullptr);
    EXPECT_EQ(colors.GetNodeIm(), nullptr);
}

}  // namespace
}  // namespace pernoly::test
