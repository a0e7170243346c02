#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace pernoly;

TEST(TextTest, Utf8CutNeverSplitsASequence) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10};
    for (size_t n = 0; n <= 10; ++n) EXPECT_EQ(Utf8Cut(s, n).size(), expected[n]) << n;
    EXPECT_EQ(Utf8Cut(s, 100), s);
}

TEST(TextTest, TrimUsesTheAsciiSetOnly) {
    EXPECT_EQ(TrimAscii(" \t\r\n\v\fx y\f "), "x y");
    EXPECT_EQ(TrimAscii("\xA0x\xA0"), "\xA0x\xA0");  // a Latin-1 no-break byte is not white space
    EXPECT_TRUE(EqualsNoCase("ABC", "abc"));
    EXPECT_FALSE(EqualsNoCase("\xC3\x89", "\xC3\xA9"));
}
