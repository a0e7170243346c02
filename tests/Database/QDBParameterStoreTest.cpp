/*
 * Sends option records, single parameters and a page result into the site database and compares
 * what comes back, on both engines. An option record names its fields once, in Exchange, and
 * saving and loading run through that same list for the ini file and for the database alike. That
 * lets the tests send one record down both routes and compare the resulting texts. Page results
 * take another path: they are submitted to the info updater under a URL id and flushed before the
 * tables are counted.
 */
#include <gtest/gtest.h>

#include "Database/QDBInfoUpdater.h"
#include "Database/QDBParameterStore.h"
#include "backend/ConnectOptions.h"
#include "backend/SaveOptions.h"
#include "backend/ScanOptions.h"
#include "backend/UrlInfo.h"
#include "platform/Secret.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;

// The field kinds whose database form differs from their ini form: texts with and without a
// value, numbers beyond 31 bits, lists and protected passwords.
class StoreSample : public CSaveOptions {
public:
    OptionText text{"dflt"}, none, password;
    uint32_t big = 0;
    std::vector<std::string> list;

    // Mode, ini and db are passed on unchanged to each field's call, so a key and its default are
    // the same for loading and saving. A field added to the record needs a line here, or it is
    // neither stored nor read.
    void Exchange(int mode, const std::string& ini, IParameterStore* db) override {
        ExchangeString("Sample", "Text", text, "dflt", mode, ini, db);
        ExchangeString("Sample", "None", none, "dflt-none", mode, ini, db);
        ExchangeDword("Sample", "Big", big, 7, mode, ini, db);
        ExchangeStringList("Sample", "Item", list, mode, ini, db);
        ExchangeSecret("Sample", "Password", password, LegacySecretForm::Base64, mode, ini, db);
    }
};

class ParameterStoreTest : public test::OpenSiteTest {
protected:
    // Saved to and loaded from the database, the record saves to the same ini text as after
    // the same trip through an ini file.
    template <class Record>
    void ExpectSameAsFileStore(Record original, Record viaDatabase, Record viaFile,
                               CQDBParameterStore& store) {
        // The two receiving records arrive by value, freshly constructed. Each is loaded by its
        // own route and saved again, and the two outputs are compared as text, so Record needs no
        // equality operator. A failed assertion here leaves only this helper; the calling test
        // goes on.
        ASSERT_TRUE(original.SaveToDatabase(store));
        viaDatabase.LoadFromDatabase(store);
        original.SaveToFile(site.Folder().File("original.ini"));
        viaFile.LoadFromFile(site.Folder().File("original.ini"));
        viaDatabase.SaveToFile(site.Folder().File("database.ini.out"));
        viaFile.SaveToFile(site.Folder().File("file.ini.out"));
        EXPECT_EQ(test::ReadFile(site.Folder().File("database.ini.out")),
                  test::ReadFile(site.Folder().File("file.ini.out")));
    }
    void SetUp() override {
        OpenSiteTest::SetUp();
        SetSecretKeyPath(site.Folder().File("secret.key"));
    }
    // The key path is set outside the fixture and would outlive it, so it is reset here before
    // another test could use a path in this test's folder.
    void TearDown() override { SetSecretKeyPath(""); }
};

TEST_P(ParameterStoreTest, OptionRecordsRoundTripThroughTheOptionTable) {
    CQDBParameterStore store(Db());
    StoreSample saved;
    saved.text = "caf\xC3\xA9 'x'; --";
    // This fits 32 bits unsigned but not signed: read as a signed number it would become
    // -294967296.
    saved.big = 4000000000u;
    // The bar inside the second item checks that an item's own text is not taken for a separator.
    saved.list = {"a", "b|c"};
    saved.password = "s3cret";
    ASSERT_TRUE(saved.SaveToDatabase(store));
    StoreSample loaded;
    loaded.LoadFromDatabase(store);
    EXPECT_EQ(loaded.text, saved.text);
    EXPECT_EQ(loaded.none, std::optional<std::string>("dflt-none"));  // no text removed the key
    EXPECT_EQ(loaded.big, 4000000000u);
    EXPECT_EQ(loaded.list, saved.list);
    EXPECT_EQ(loaded.password, saved.password);
    // The password is stored protected only.
    EXPECT_EQ(Db().GetParameter("Sample", "Password", "").rfind(kSecretMarker, 0), 0u);

    // The crawl's own records: one pass through the option table reads as one pass through an ini file.
    CScanOptions scan;
    scan.SetMaxSubDirDepth(3);
    scan.SetAutoStrip("?sid=");
    scan.SetIncludePatterns({"*.html", "*.htm"});
    ExpectSameAsFileStore(scan, CScanOptions(), CScanOptions(), store);
    ExpectSameAsFileStore(CConnectOptions(), CConnectOptions(), CConnectOptions(), store);
}

TEST_P(ParameterStoreTest, ABatchLandsWholeOrNotAtAll) {
    CQDBParameterStore store(Db());
    ASSERT_TRUE(store.SetParameter("B", "Kept", "old"));
    ASSERT_TRUE(store.BeginParameterBatch());
    EXPECT_TRUE(store.SetParameter("B", "Kept", "new"));
    EXPECT_TRUE(store.SetParameter("B", "Added", "1"));
    // Ending the batch with false undoes both the changed and the added key. The call returns
    // false here although neither write failed.
    EXPECT_FALSE(store.EndParameterBatch(false));
    EXPECT_EQ(store.GetParameter("B", "Kept", nullptr), std::optional<std::string>("old"));
    // With a null default a missing key gives no value at all, which keeps it apart from a key
    // whose text equals some default.
    EXPECT_EQ(store.GetParameter("B", "Added", nullptr), std::nullopt);
    EXPECT_EQ(store.GetParameter("B", "Added", "d"), std::optional<std::string>("d"));
    ASSERT_TRUE(store.BeginParameterBatch());
    EXPECT_TRUE(store.SetParameter("B", "Kept", "new"));
    EXPECT_TRUE(store.EndParameterBatch(true));
    // The key exists but its text has no leading digits, so the number is 0; the default 9 would
    // be used only for a missing key.
    EXPECT_EQ(store.GetParameterInt("B", "Kept", 9), 0);
    EXPECT_EQ(store.GetParameter("B", "Kept", nullptr), std::optional<std::string>("new"));
}

TEST_P(ParameterStoreTest, ACheckersResultRecordIsWrittenThroughTheBoundary) {
    CUrlInfo page("http://h/");
    page.SetContentType(0, "text/html");
    page.SetTitle(0, "Home");
    page.SetSize(0, 1234);
    page.AddKeyPhrase(0, "web site", false);
    // The page's rows are stored under this id, so it is obtained before the result is submitted.
    int32_t id = Db().GetUrlId("http://h/");
    CQDBPageRecord record = PageRecordOf(page);
    EXPECT_EQ(record.title, "Home");
    EXPECT_EQ(record.keyPhrases.size(), 1u);
    ASSERT_TRUE(Db().GetBaseServices()->InfoUpdater()->Submit(id, page));
    // The flush comes before the counts, so that the submitted record has been written by the time
    // the tables are read.
    ASSERT_TRUE(Db().GetBaseServices()->InfoUpdater()->Flush());
    EXPECT_EQ(Db().CountRows("ZOL_URL_INFO", "ContentLength = 1234 AND MimeId = 1"), 1);
    EXPECT_EQ(Db().CountRows("ZOL_URL_KEYPHRASE_RAW_203"), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ParameterStoreTest, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         test::EngineName);

}  // namespace
}  // namespace pernoly
