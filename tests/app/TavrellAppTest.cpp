#include "app/TavrellApp.h"

#include <gtest/gtest.h>

#include "platform/Shell.h"

using namespace pernoly;

TEST(TavrellAppTest, VersionStringsWithReleaseZeroHaveABlankForTheLetter) {
    uint16_t major = 0, minor = 0;
    ASSERT_TRUE(GetProductVersion(nullptr, nullptr, &major, &minor, nullptr, nullptr, nullptr));
    const std::string number = std::to_string(major) + "." + std::to_string(minor);
    EXPECT_EQ(CTavrellApp::BuildVersionStrings(127), "Pernoly " + number + " ");
    EXPECT_EQ(CTavrellApp::BuildVersionStrings(126), "Pernoly " + number + "  (Build 0)");
    std::string name = "x";
    EXPECT_FALSE(GetProductVersion("OTHER.DLL", &name, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(name, "x");
}
