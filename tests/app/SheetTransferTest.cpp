// The options sheet's General Options transfers against a real user store, and the Local
// Options transfers on a real SQLite document.
#include "app/SheetTransfer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "platform/Registry.h"
#include "tests/Database/DatabaseTestSupport.h"

namespace pernoly {
namespace {

std::string StoreText() {
    std::ifstream in(CRegistryStore::HiveFolder(RegistryRoot::CurrentUser) + "/registry-user.reg");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The store's lines that name the key.
std::vector<std::string> LinesOf(const std::string& text, const std::string& key) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find("\"" + key + "\"") != std::string::npos) lines.push_back(line);
    return lines;
}

// Stored values that no page shows, and a page's value of every record, before the sheet opens.
void SeedStore() {
    CSearchOption search;
    search.SetExternLimit(7);
    search.SetViewSize(3);
    search.SetRoot("http://root/");
    search.SetLimit(4);
    search.SaveToRegistry();
    CConnectionOption conn;
    conn.SetString(CConnectionOption::kEmail, "me@example.org");
    conn.SetString(CConnectionOption::kAgent, "Mozilla/3.0");
    conn.SaveToRegistry();
    CFilterOption filter;
    filter.SearchList() = {"http://a/", "http://b/"};
    filter.NewSearchList() = {"http://b/"};
    filter.ExcludeList() = {"http://x/"};
    filter.SaveToRegistry();
    CCategoryOption category;
    category.SetDB(0);
    category.SaveToRegistry();
    CExtractorOption extractor;
    extractor.SetMeta(0);
    extractor.SetKey(0);
    extractor.SetPrecision(77);
    extractor.SaveToRegistry();
}

class GeneralOptionsTest : public testing::Test {
protected:
    test::SiteDatabase site{test::Engine::SQLite};  // the program and user folders of its own
};

TEST_F(GeneralOptionsTest, OkStoresThePagesAndKeepsEveryOtherKey) {
    SeedStore();
    const std::string before = StoreText();
    CLocalOptionsSheet sheet;
    CGeneralOptions::LoadSheet(sheet);
    EXPECT_EQ(sheet.search.limit, 4);
    EXPECT_EQ(sheet.connection.agent, "Mozilla/3.0");
    EXPECT_EQ(sheet.filter.excludeList, (std::vector<std::string>{"http://x/"}));

    sheet.search.all = 1;
    sheet.search.limit = 9;
    sheet.search.index = "default.htm";
    sheet.connection.timeout = 120;
    sheet.connection.useAuth = 1;
    sheet.connection.userId = "web";
    sheet.connection.password = "web-secret";
    sheet.proxy.viaProxy = 1;
    sheet.proxy.httpIp = "proxy";
    sheet.proxy.httpPort = "3128";
    sheet.proxy.bypassText = "a; b\r\n\tc";
    sheet.proxy.proxyAuth = 1;
    sheet.proxy.password = "proxy-secret";
    sheet.filter.domainList = {"example.org"};
    sheet.filter.includeList = {"http://x/keep/"};
    sheet.category.tree = 0;
    CGeneralOptions::StoreSheet(sheet);

    CLocalOptionsSheet again;
    CGeneralOptions::LoadSheet(again);
    EXPECT_EQ(again.search.all, 1);
    EXPECT_EQ(again.search.limit, 9);
    EXPECT_EQ(again.search.index, "default.htm");
    EXPECT_EQ(again.connection.timeout, 120u);
    EXPECT_EQ(again.connection.password, "web-secret");
    EXPECT_EQ(again.proxy.httpPort, "3128");
    EXPECT_EQ(again.proxy.password, "proxy-secret");
    CProxyOption proxy;
    proxy.LoadFromRegistry();
    EXPECT_EQ(proxy.GetBypassList(), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(again.filter.domainList, (std::vector<std::string>{"example.org"}));
    EXPECT_EQ(again.filter.includeList, (std::vector<std::string>{"http://x/keep/"}));
    EXPECT_EQ(again.category.tree, 0);

    const std::string after = StoreText();
    for (const char* key : {"ExternLimit", "ViewSize", "Root", "Email", "DB", "Meta", "Key", "User", "Precision"})
        EXPECT_EQ(LinesOf(after, key), LinesOf(before, key)) << key;
    CFilterOption filter;
    filter.LoadFromRegistry();
    EXPECT_EQ(filter.SearchList(), (std::vector<std::string>{"http://a/", "http://b/"}));
    EXPECT_EQ(filter.NewSearchList(), (std::vector<std::string>{"http://b/"}));
    EXPECT_EQ(after.find("web-secret"), std::string::npos);
    EXPECT_EQ(after.find("proxy-secret"), std::string::npos);
}

TEST_F(GeneralOptionsTest, NothingStoredWithoutOk) {
    SeedStore();
    const std::string before = StoreText();
    CLocalOptionsSheet sheet;
    CGeneralOptions::LoadSheet(sheet);
    sheet.search.limit = 50;  // edited, then cancelled: no store transfer runs
    EXPECT_EQ(StoreText(), before);
}

TEST(LocalOptionsTest, DocumentTransfersReachTheSiteDatabase) {
    test::SiteDatabase site{test::Engine::SQLite};
    ASSERT_TRUE(site.Open());
    site.Close();
    GetGlobalOptions().SetEnable(0);
    CTavrellDoc doc;
    CLocalOptionsSheet edited;
    doc.SetSeams(CDocumentSeams{nullptr,
                                [&](CLocalOptionsSheet& sheet) {
                                    sheet.search.limit = 12;
                                    sheet.connection.password = "site-secret";
                                    sheet.proxy.httpPort = "8080";
                                    edited = sheet;
                                    return true;
                                },
                                nullptr, nullptr});
    ASSERT_TRUE(doc.OnOpenDocument(site.DocumentPath()));
    doc.OnToolsOptions();
    EXPECT_EQ(doc.GetDatabase()->GetParameterInt("SearchOptions", "Limit", 0), 12);
    EXPECT_EQ(doc.GetDatabase()->GetParameter("ProxyOptions", "HTTPPort", ""), "8080");
    const std::string stored = doc.GetDatabase()->GetParameter("ConnectionOptions", "Password", "");
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("site-secret"), std::string::npos);
}

}  // namespace
}  // namespace pernoly
