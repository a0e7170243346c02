/*
 * Compares the direct reader of a SQLite document with the ODBC path and checks how it fails. Each
 * test opens a site and builds a reader on its database, then opens the reader with the services,
 * whose connect string names the file. Open must succeed before Select is used.
 */
#include "Database/QDBFileReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Database/QDB.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
using test::ScriptedBoxes;

class QDBFileReaderTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(site.Open()); }
    CQDB& Db() { return site.Db(); }
    test::SiteDatabase site{Engine::SQLite};
};

// The cells the generators read come as the driver gives them: NULL as no text and as 0, text
// up to its first NUL byte.
TEST_F(QDBFileReaderTest, CellsReadAsTheDriverReadsThem) {
    const char* sql = "SELECT NULL, '', 'text', 'a' || char(0) || 'b', '\xC3\xA9t\xC3\xA9', 42, -7, 0";
    CQDBFileReader reader(Db());
    ASSERT_TRUE(reader.Open(*Db().GetBaseServices()));
    auto direct = reader.Select(sql);
    auto odbc = Db().Select(sql);
    ASSERT_FALSE(direct->IsEOF());
    ASSERT_FALSE(odbc->IsEOF());
    for (int column = 1; column <= 8; ++column) {
        // The two sides start with different values, so an output that both readers leave
        // untouched also shows as a difference.
        std::string a = "x", b = "y";
        EXPECT_EQ(direct->GetString(column, a), odbc->GetString(column, b)) << column;
        EXPECT_EQ(a, b) << column;
        // Columns 2 to 5 hold text and are compared as text only.
        if (column != 1 && column < 6) continue;  // numbers and NULL
        int32_t x = -1, y = -2;
        EXPECT_EQ(direct->GetInt(column, x), odbc->GetInt(column, y)) << column;
        EXPECT_EQ(x, y) << column;
    }
    direct->MoveNext();
    EXPECT_TRUE(direct->IsEOF());
    EXPECT_FALSE(direct->Failed());
}

TEST_F(QDBFileReaderTest, AFailedStatementIsReportedOnceAndGivesAFailedSetAtItsEnd) {
    ScriptedBoxes boxes;
    CQDBFileReader reader(Db());
    ASSERT_TRUE(reader.Open(*Db().GetBaseServices()));
    auto bad = reader.Select("SELEC Id FROM ZOL_URL_INFO");
    EXPECT_TRUE(bad->IsEOF());
    EXPECT_TRUE(bad->Failed());
    EXPECT_EQ(boxes.Count(), 1u);
    // An empty result is also at its end at once; only Failed tells it from the broken statement
    // above.
    auto none = reader.Select("SELECT Id FROM ZOL_URL_INFO WHERE Id = -5");
    EXPECT_TRUE(none->IsEOF());
    EXPECT_FALSE(none->Failed());
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(QDBFileReaderTest, AMissingDocumentIsNotCreated) {
    CQDBBaseServices& services = *Db().GetBaseServices();
    const std::string connect = services.ConnectString();
    const std::string missing = site.Folder().Path() + "/missing.qdb";
    services.SetConnectString(DocumentConnectString(missing, false));
    CQDBFileReader reader(Db());
    EXPECT_FALSE(reader.Open(services));
    // The site's connection shares these services, so its own connect string is put back.
    services.SetConnectString(connect);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace pernoly
