#include "platform/StringTable.h"

#include <gtest/gtest.h>

using namespace pernoly;

TEST(StringTableTest, IdsAreUniqueAndLookedUp) {
    const auto& all = AllStrings();
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].id, all[i].id) << "duplicate id " << all[i].id;
    EXPECT_EQ(StringOf(170), "Can not open %s. %s");
    EXPECT_FALSE(LoadStringId(4000000000u).has_value());
    EXPECT_EQ(StringOf(4000000000u), "");
}

TEST(MessageFormatTest, InsertsAndSpecialSequences) {
    struct Row {
        const char* format;
        std::vector<MsgArg> args;
        const char* expected;
    } rows[] = {
        {"%1: %2", {"a", "b"}, "a: b"},
        {"Windows Error %1!u!%0", {12029u}, "Windows Error 12029"},
        {"Windows Error %1!u!%0 tail", {12029u}, "Windows Error 12029"},
        {"Bad URL Syntax (%1)", {"http://x/%20%s%n"}, "Bad URL Syntax (http://x/%20%s%n)"},
        {"%2 then %1", {1, 2}, "2 then 1"},
        {"100%% sure%nnext", {}, "100% sure\nnext"},
        {"missing %3", {"a"}, "missing "},
        {"%1!08lx!", {255}, "000000ff"},
        {"%1!s!", {"text"}, "text"},
    };
    for (const auto& r : rows) EXPECT_EQ(FormatMessageText(r.format, r.args), r.expected) << r.format;
}
