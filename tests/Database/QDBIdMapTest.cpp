#include "Database/QDBIdMap.h"

#include <gtest/gtest.h>

#include <string>

namespace pernoly {
namespace {

// A text finds its id in any ASCII case, at every length around the eight-byte steps of the
// hash, and only ASCII letters fold: a byte with its high bit set is itself.
TEST(QDBIdMapTest, TextsMatchWithoutAsciiCaseOnly) {
    CQDBIdMap map;
    for (size_t length = 1; length <= 40; ++length) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += static_cast<char>("azAZ@[`{/.9"[i % 11]);
        map.Add(text, static_cast<int32_t>(length));
        std::string upper = text, lower = text;
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        EXPECT_EQ(map.Find(upper), static_cast<int32_t>(length)) << upper;
        EXPECT_EQ(map.Find(lower), static_cast<int32_t>(length)) << lower;
        // '@', '[', '`' and '{' sit beside the letters and are no case of them.
        std::string neighbours = text;
        for (char& c : neighbours) c = c == '@' ? '`' : c == '[' ? '{' : c;
        if (neighbours != text) {
            EXPECT_EQ(map.Find(neighbours), 0) << neighbours;
        }
    }
    map.Add("http://h/\xC1\xDA", 100);
    EXPECT_EQ(map.Find("HTTP://H/\xC1\xDA"), 100);
    EXPECT_EQ(map.Find("http://h/\xE1\xFA"), 0);
    EXPECT_EQ(map.Find("http://h/az"), 0);
    EXPECT_EQ(map.Size(), 41u);
}

}  // namespace
}  // namespace pernoly
