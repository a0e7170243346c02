#include "platform/Profile.h"

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

using namespace pernoly;

TEST(ProfileTest, MissingFileSectionOrKeyReadsTheDefault) {
    test::TempDir dir;
    std::string file = dir.File("missing.ini");
    EXPECT_EQ(GetPrivateProfileString("S", "K", "def", 255, file), "def");
    EXPECT_EQ(GetPrivateProfileInt("S", "K", 7, file), 7);
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", file));
    EXPECT_EQ(GetPrivateProfileString("Other", "K", "def", 255, file), "def");
    EXPECT_EQ(GetPrivateProfileString("S", "Other", "def", 255, file), "def");
}

TEST(ProfileTest, CaseTrimQuotesAndBufferCut) {
    test::TempDir dir;
    std::string file = dir.File("a.ini");
    test::WriteFile(file, "; comment\r\n[Version]\r\n ConfigVersion = 100 \r\nQuoted=\"  x  \"\r\n[Other]\r\nk=1\r\n");
    EXPECT_EQ(GetPrivateProfileInt("VERSION", "configversion", 0, file), 100);
    EXPECT_EQ(GetPrivateProfileString("version", "QUOTED", "", 255, file), "  x  ");
    ASSERT_TRUE(WritePrivateProfileString("Other", "Long", "abcd\xC3\xA9" "f", file));
    EXPECT_EQ(GetPrivateProfileString("Other", "Long", "", 6, file), "abcd");   // no half of é
    EXPECT_EQ(GetPrivateProfileString("Other", "Long", "", 7, file), "abcd\xC3\xA9");
}

TEST(ProfileTest, WriteReplacesDeletesAndKeepsOtherLines) {
    test::TempDir dir;
    std::string file = dir.File("b.ini");
    ASSERT_TRUE(WritePrivateProfileString("A", "x", "1", file));
    ASSERT_TRUE(WritePrivateProfileString("B", "y", "2", file));
    ASSERT_TRUE(WritePrivateProfileString("a", "X", "3", file));
    ASSERT_TRUE(WritePrivateProfileString("A", "z", "4", file));
    EXPECT_EQ(GetPrivateProfileString("A", "x", "", 255, file), "3");
    EXPECT_EQ(GetPrivateProfileKeys("A", file), (std::vector<std::string>{"x", "z"}));
    ASSERT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, file));
    EXPECT_EQ(GetPrivateProfileSectionNames(file), std::vector<std::string>{"B"});
    std::string y = "y";
    ASSERT_TRUE(WritePrivateProfileString("B", &y, nullptr, file));
    EXPECT_EQ(GetPrivateProfileString("B", "y", "gone", 255, file), "gone");
}
