/*
 * Checks how a product name and version pick a dialect section of the ini file. The first test
 * covers the parsing helpers alone. The others go through a fixture that writes an ini file with
 * several sections and hands a name and version to SelectDialect, then look at the resulting
 * syntax, flags and type overrides, at the message boxes shown, and at the overlay ini that
 * receives sections made on the way.
 */
#include <gtest/gtest.h>

#include "Database/QDBBaseServices.h"
#include "Database/QDBConnectoid.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/RunState.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

TEST(DialectTest, TypeOverridesAndVersionsParse) {
    int16_t code = 0;
    std::string ddl;
    // The text splits at the comma and both halves are trimmed: "12 " gives 12, and the blank
    // after NOCASE goes while those inside the type stay.
    EXPECT_TRUE(ParseTypeOverride("12 , varchar(255) COLLATE NOCASE ", code, ddl));
    EXPECT_EQ(code, 12);
    EXPECT_EQ(ddl, "varchar(255) COLLATE NOCASE");
    // A missing comma, an empty text and a blank type are all refused.
    EXPECT_FALSE(ParseTypeOverride("12 varchar", code, ddl));
    EXPECT_FALSE(ParseTypeOverride("", code, ddl));
    EXPECT_FALSE(ParseTypeOverride("12,  ", code, ddl));
    // Components compare as numbers: 9 is below 15 and 20 above 3, though as text both would sort
    // the other way.
    EXPECT_LT(CompareVersions("9.6", "15.0.20"), 0);
    EXPECT_GT(CompareVersions("15.0.20", "15.0.3"), 0);
    EXPECT_TRUE(IsVersionPrefix("15", "15.0.20"));
    EXPECT_FALSE(IsVersionPrefix("15.1", "15.0.20"));
    // A prefix has to end at a dot or at the end, so "1" does not match "15".
    EXPECT_FALSE(IsVersionPrefix("1", "15.0"));
}

class ReadDialectTest : public testing::Test {
protected:
    void SetUp() override {
        test::WriteFile(
            ini,
            "[PostgreSQL-9.6]\nsyntax=Oracle\n$B=4,int\n\n[PostgreSQL-15]\nsyntax=other\nNotNull=1\n"
            "TruncateTable=1\n$V=12,varchar(255) COLLATE zol_nocase\n\n[Foo-1]\nsyntax=Foo\n\n"
            "[SQLite-3]\nsyntax=access\nCheckColumns=1\n");
    }
    // A detached connection: the driver facts are passed in.
    bool Read(const std::string& name, const std::string& version) {
        return services->SelectDialect(connection, name, version);
    }
    test::SiteDatabase site{test::Engine::SQLite};  // program folder and user config folder
    // Must stay declared after site, whose construction sets the program folder this path is built
    // from.
    std::string ini = RunState().programFolder + "/database.ini";
    CQDBBaseServices* services = new CQDBBaseServices();
    CQDBConnectoid connection{services};
    test::ScriptedBoxes boxes;
    std::string overlay = CQDBBaseServices::OverlayIniPath();

public:
    // Gives up the creator's reference once connection has been built on the services, so the raw
    // pointer is good only while connection lives.
    ReadDialectTest() { services->Release(); }
};

TEST_F(ReadDialectTest, ComponentPrefixSectionServesMinorVersionsWithoutAQuestion) {
    ASSERT_TRUE(Read("PostgreSQL", "15.0.20"));
    EXPECT_EQ(services->IniSection(), "PostgreSQL-15");
    EXPECT_EQ(services->Syntax(), kSyntaxOther);
    EXPECT_TRUE(services->HasFlag(kFlagNotNull));
    EXPECT_TRUE(services->HasFlag(kFlagTruncateTable));
    EXPECT_FALSE(services->HasFlag(kFlagCheckColumns));
    int16_t code;
    std::string ddl;
    EXPECT_TRUE(services->ReadTypeOverride("$V", code, ddl));
    EXPECT_EQ(ddl, "varchar(255) COLLATE zol_nocase");
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_TRUE(Read("SQLite", "3.39.3"));
    EXPECT_EQ(services->Syntax(), kSyntaxAccess);
    EXPECT_EQ(services->PickBySyntax("a", "o", "x"), std::string("a"));
}

TEST_F(ReadDialectTest, NewerVersionCopiesTheNumericallyGreatestSectionToTheOverlay) {
    // Neither 15 nor 9.6 is a prefix of 16.2, so the greatest section is copied under the full
    // version.
    ASSERT_TRUE(Read("PostgreSQL", "16.2"));
    EXPECT_EQ(services->IniSection(), "PostgreSQL-16.2");
    EXPECT_EQ(services->Syntax(), kSyntaxOther);  // copied from -15, not from -9.6
    EXPECT_EQ(GetPrivateProfileString("PostgreSQL-16.2", "$V", "", 80, overlay),
              "12,varchar(255) COLLATE zol_nocase");
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Saw("has not been tested"));
    // The next time the copy is found and used as it stands.
    ASSERT_TRUE(Read("PostgreSQL", "16.2"));
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(ReadDialectTest, UnknownProductGetsASectionWithoutTypeOverridesAndBadSyntaxFails) {
    ASSERT_TRUE(Read("Gizmo", "2.1"));
    EXPECT_EQ(services->Syntax(), kSyntaxOther);
    int16_t code;
    std::string ddl;
    EXPECT_FALSE(services->ReadTypeOverride("$T", code, ddl));
    EXPECT_EQ(GetPrivateProfileString("Gizmo-2.1", "syntax", "", 80, overlay), "Other");
    // The section Foo-1 is found, but its syntax value is not a known one, so the selection fails.
    EXPECT_FALSE(Read("Foo", "1"));
}

}  // namespace
}  // namespace pernoly
