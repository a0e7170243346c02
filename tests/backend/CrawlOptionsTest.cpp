/*
 * Checks how connection and scan options are stored, reloaded, turned into proxy and path texts,
 * and copied. The storage tests save into an in-memory table, whose log of writes gives both the
 * keys and their order, and then compare that with fixed lists or load it back into a second
 * object. The text tests run tables of settings through a fresh object per row, so no row can
 * inherit state from the one before. The copy test destroys the source before reading the copies.
 */
#include <gtest/gtest.h>

#include <memory>

#include "backend/ConnectOptions.h"
#include "backend/ScanOptions.h"
#include "platform/Secret.h"
#include "tests/backend/FakeParameterStore.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;


namespace {
// (section/key, stored text of the default; null when nothing is stored).
using Golden = std::vector<std::pair<std::string, const char*>>;

// Follows the write log rather than the rows, so the result keeps the order and spelling of the
// calls, and a key written twice would appear twice, both times with its final value. The returned
// pointers point into the strings held by db, so db must outlive the result and stay unchanged
// while it is used. A write that was refused has no row, and at() would throw for it.
Golden Written(const test::FakeParameterStore& db) {
    Golden out;
    for (const auto& [section, key] : db.writes) {
        const auto& value = db.rows.at(test::FakeParameterStore::Fold(section, key));
        out.emplace_back(section + "/" + key, value ? value->c_str() : nullptr);
    }
    return out;
}

void ExpectGolden(const Golden& actual, const Golden& expected) {
    // Stops the helper before the loop could index past the shorter list. It leaves only this
    // function; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << i;
        // Null and empty text are different results here: null means the key was written without a
        // value, while "" is a stored empty text.
        if (!expected[i].second)
            EXPECT_EQ(actual[i].second, nullptr) << expected[i].first;
        else
            EXPECT_STREQ(actual[i].second, expected[i].second) << expected[i].first;
    }
}
}  // namespace

TEST(CrawlOptionsTest, GoldenKeysAndDefaults) {
    CConnectOptions connect;
    test::FakeParameterStore db;
    ASSERT_TRUE(connect.SaveToDatabase(db));
    // The order matters, because entries are compared by position. An unset password or file name
    // still counts as a write and appears with a null value, so leaving such a key out of the save
    // would fail on the size.
    const Golden connectGolden = {
        {"ConnectOptions/AccessType", "0"},         {"ConnectOptions/ProxyHttp", ""},
        {"ConnectOptions/ProxyHttps", ""},          {"ConnectOptions/ProxyFtp", ""},
        {"ConnectOptions/ProxyGopher", ""},         {"ConnectOptions/ProxySocks", ""},
        {"ConnectOptions/ProxyHttpPort", "8080"},   {"ConnectOptions/ProxyHttpsPort", "8081"},
        {"ConnectOptions/ProxyFtpPort", "8082"},    {"ConnectOptions/ProxyGopherPort", "8083"},
        {"ConnectOptions/ProxySocksPort", "1080"},  {"ConnectOptions/ProxyHttpsCern", "0"},
        {"ConnectOptions/ProxyFtpCern", "0"},       {"ConnectOptions/ProxyGopherCern", "0"},
        {"ConnectOptions/ProxyAllSame", "0"},       {"ConnectOptions/ProxyBypassList", ""},
        {"ConnectOptions/ProxyBypassLocal", "0"},   {"ConnectOptions/ProxyUser", ""},
        {"ConnectOptions/ProxyPassword", nullptr},  {"ConnectOptions/AgentName", ""},
        {"ConnectOptions/FtpUser", ""},             {"ConnectOptions/FtpPassword", nullptr},
        {"ConnectOptions/FtpPasvMode", "0"},        {"ConnectOptions/HttpUser", ""},
        {"ConnectOptions/HttpPassword", nullptr},   {"ConnectOptions/HttpAcceptCookies", "1"},
        {"ConnectOptions/HttpsIgnoreCertErrors", "0"}, {"ConnectOptions/JYindexFilename", nullptr},
        {"ConnectOptions/FileRoot", nullptr},       {"ConnectOptions/ConnectRetries", "1"},
        {"ConnectOptions/ConnectTimeout", "30"},    {"ConnectOptions/DataTimeout", "30"},
        {"ConnectOptions/ControlTimeout", "30"},    {"ConnectOptions/NumThreads", "6"},
        {"TuningOptions/MaxHttpTasksPerHost", "6"}, {"TuningOptions/MaxHttpsTasksPerHost", "4"},
        {"TuningOptions/UrlsPerExtraHttpsTask", "10"}, {"TuningOptions/MaxFileTasksPerHost", "6"},
        {"TuningOptions/MaxFtpTasksPerHost", "2"},  {"TuningOptions/UrlsPerExtraFtpTask", "20"},
        {"TuningOptions/MaxOtherTasksPerHost", "1"}, {"TuningOptions/MaxTotalTasksPerHost", "10"},
        {"TuningOptions/MaxTotalTasks", "30"},
    };
    ExpectGolden(Written(db), connectGolden);

    CScanOptions scan;
    // A separate store keeps the connection keys out of this write log.
    test::FakeParameterStore scanDb;
    ASSERT_TRUE(scan.SaveToDatabase(scanDb));
    // The beta is stored as an integer in thousandths: 1000 here is the 1.0 read back below.
    ExpectGolden(Written(scanDb), {{"ScanOptions/MaxSubDirDepth", "2147483647"},
                                   {"ScanOptions/UsingFrontPage", "0"},
                                   {"ScanOptions/ExtractorBeta1000", "1000"},
                                   {"ScanOptions/AutoInclude", "1"},
                                   {"ScanOptions/AutoLowercase", "1"},
                                   {"ScanOptions/AutoStrip", nullptr},
                                   {"ScanOptions/DisabledAccessibility", "1"},
                                   {"ScanOptions/JavaScript", "0"},
                                   {"ScanOptions/VBScript", "0"}});

    EXPECT_DOUBLE_EQ(scan.GetExtractorBeta(), 1.0);
    scan.SetExtractorBeta(1.2345);
    // Only three decimals survive, and the fourth is dropped rather than rounded up: 1.2345 gives
    // 1.234, not 1.235.
    EXPECT_DOUBLE_EQ(scan.GetExtractorBeta(), 1.234);
    EXPECT_TRUE(scan.GetStoreKeyPhrases());
    EXPECT_TRUE(scan.GetStoreDescription());
    EXPECT_FALSE(scan.GetStoreAnchors());
    EXPECT_FALSE(scan.GetStoreMetaTags());
    EXPECT_FALSE(scan.GetTreatFilesAsHtml());
    // The two patterns treat queries differently: a page such as a.html matches with or without
    // one, but a .dll address matches only when a question mark follows.
    EXPECT_EQ(scan.GetIncludePatterns(),
              (std::vector<std::string>{".*\\.(html?|gif|jpe?g|png|bmp|zip|exe|asp|pl|pdf)(\\?.*)?", ".*\\.dll\\?.*"}));
    EXPECT_TRUE(scan.GetExcludePatterns().empty());
}

TEST(CrawlOptionsTest, PasswordsStoredOnlyProtected) {
    test::TempDir dir;
    // The key path has to be in place before the save, and stay the same until the load, for the
    // passwords to come back.
    SetSecretKeyPath(dir.File("secret.key"));
    CConnectOptions connect;
    connect.SetHttpUserPassword("user", "http-secret");
    connect.SetProxyUserPassword("puser", "proxy-secret");
    connect.SetFtpUserPassword("fuser", "ftp-secret");
    test::FakeParameterStore db;
    ASSERT_TRUE(connect.SaveToDatabase(db));
    // Searches all stored rows, not just the password ones, so a secret leaking into another
    // option is caught too. Rows without a value have no text to search.
    for (const auto& [key, value] : db.rows) {
        if (!value) continue;
        for (const char* secret : {"http-secret", "proxy-secret", "ftp-secret"})
            EXPECT_EQ(value->find(secret), std::string::npos) << key.second;
    }
    // A second object proves that the passwords come from the table and not from members still set
    // in the first one.
    CConnectOptions loaded;
    loaded.LoadFromDatabase(db);
    std::string user, password;
    loaded.GetHttpUserPassword(user, password);
    EXPECT_EQ(user, "user");
    EXPECT_EQ(password, "http-secret");
    loaded.GetProxyUserPassword(user, password);
    EXPECT_EQ(password, "proxy-secret");
    loaded.GetFtpUserPassword(user, password);
    EXPECT_EQ(password, "ftp-secret");
    // Values stored by earlier versions in plain text still load.
    db.SetParameter("ConnectOptions", "FtpPassword", "old-plain");
    // Loading again into the same object must replace the ftp-secret it already holds.
    loaded.LoadFromDatabase(db);
    loaded.GetFtpUserPassword(user, password);
    EXPECT_EQ(password, "old-plain");
    // The path is set through a free function and not on the object, so it is changed here to keep
    // later tests from using a file in dir.
    SetSecretKeyPath("");
}

TEST(CrawlOptionsTest, ProxyTexts) {
    struct Case {
        uint32_t access;
        bool allSame;
        const char* http;
        const char* https;
        bool httpsCern;
        const char* ftp;
        bool ftpCern;
        const char* gopher;
        const char* socks;
        const char* list;
    } cases[] = {
        {1, false, "p", "s", false, "f", false, "g", "k", ""},
        {0, true, "p", "", false, "", false, "", "", ""},
        {3, true, "p", "s", false, "", false, "", "", "p:8080"},
        {3, false, "", "s", false, "", false, "", "", "https=https://s:8081 "},
        {3, false, "", "s", true, "", false, "", "", "https=http://s:8081 "},
        {3, false, "p", "s", false, "f", true, "g", "k",
         "http://p:8080 https=https://s:8081 ftp=http://f:8082 gopher=gopher://g:8083 socks=k:1080 "},
        {3, false, nullptr, "", false, "f", false, "", "", "ftp=ftp://f:8082 "},
        {3, false, "", "", false, "", false, "", "", ""},
    };
    for (const auto& c : cases) {
        CConnectOptions o;
        o.SetAccessType(c.access);
        o.SetProxyHttp(c.http, 8080);
        o.SetProxyHttps(c.https, 8081, c.httpsCern);
        o.SetProxyFtp(c.ftp, 8082, c.ftpCern);
        o.SetProxyGopher(c.gopher, 8083);
        o.SetProxySocks(c.socks, 1080);
        if (c.allSame) o.SetProxyAllSame(true);
        EXPECT_STREQ(o.GetProxyList(), c.list) << c.access << c.allSame;
    }
    // The local marker follows the list after a space, or stands alone when the list is empty.
    // Access type 1 gives no text even though a list and the marker are set.
    struct Bypass {
        uint32_t access;
        const char* list;
        bool local;
        const char* text;
    } bypass[] = {{1, "a.com", true, ""}, {3, "", true, "<local>"}, {3, "a.com;b.com", true, "a.com;b.com <local>"},
                  {3, "a.com", false, "a.com"}, {3, nullptr, false, ""}};
    for (const auto& b : bypass) {
        CConnectOptions o;
        o.SetAccessType(b.access);
        o.SetProxyBypassList(b.list);
        o.SetProxyBypassLocal(b.local);
        EXPECT_STREQ(o.GetProxyBypass(), b.text);
    }
    // The CERN flags count only for named proxies: "same proxy" on a direct connection does not
    // make FTP go through an HTTP proxy.
    CConnectOptions direct;
    direct.SetAccessType(kAccessDirect);
    direct.SetProxyAllSame(true);
    EXPECT_FALSE(direct.IsFtpCernProxy());
    EXPECT_FALSE(direct.IsHttpsCernProxy());
    // Only the access type changes here, so the answers must be worked out when asked and not
    // fixed when the same-proxy flag was set.
    direct.SetAccessType(kAccessProxy);
    EXPECT_TRUE(direct.IsFtpCernProxy());
    std::string host;
    bool cern = false;
    // No FTP proxy was set, yet the port is the FTP default 8082 and not the HTTP default 8080,
    // even with the same proxy for all.
    EXPECT_EQ(direct.GetProxyFtp(host, &cern), 8082);
    EXPECT_TRUE(cern);
}

TEST(CrawlOptionsTest, LocalPathOfFileUrl) {
    // Escapes are decoded once, so %25 becomes a plain percent sign, and a plus becomes a space.
    // Incomplete escapes such as %2 at the end stay as written. A host gives //host/path and
    // leaves the root out. The check for parent folders works on decoded whole segments: %2e%2e
    // yields no path, while ..b and a single dot pass. A decoded zero byte yields no path either.
    struct Case {
        const char* root;
        const char* host;
        const char* path;
        const char* local;
    } cases[] = {
        {"/srv/web", "", "/docs/a%20b.htm", "/srv/web/docs/a b.htm"},
        {"/srv/web/", "", "/docs/a%20b.htm", "/srv/web/docs/a b.htm"},
        {nullptr, "", "/docs/a%20b.htm", "/docs/a b.htm"},
        {"", "", "/docs/a+b.htm", "/docs/a b.htm"},
        {nullptr, "", "/100%25.htm", "/100%.htm"},
        {nullptr, "", "/100%.htm", "/100%.htm"},
        {nullptr, "", "/a%2", "/a%2"},
        {nullptr, "", "/A%2fB%2F", "/A/B/"},
        {nullptr, "", "/c|/dir/x.htm", "/c|/dir/x.htm"},
        {"/srv", "srv2", "/x.htm", "//srv2/x.htm"},
        {"/srv/web", "", "/%2e%2e/etc/passwd", ""},
        {"/srv/web", "", "/a/%2E%2E", ""},
        {"/srv/web", "", "/a%00.htm", ""},
        {"/srv/web", "", "/a/..b/%2e", "/srv/web/a/..b/."},
    };
    for (const auto& c : cases) {
        CConnectOptions o;
        o.SetFileRoot(c.root);
        EXPECT_EQ(o.UrlPathToLocalPath(c.host, c.path), c.local) << c.path;
    }
}

TEST(CrawlOptionsTest, CopiesAreDeep) {
    // Held by pointer so that it can be destroyed before the copies are read; a copy sharing its
    // strings would then point to freed memory.
    auto source = std::make_unique<CConnectOptions>();
    source->SetAgentName("agent");
    source->SetFileRoot("/root");
    source->SetHttpUserPassword("u", "p");
    source->SetAccessType(kAccessProxy);
    source->SetProxyHttp("proxy", 3128);
    // Asked for before copying, so that any text the source keeps behind this pointer already
    // exists when the copies are made.
    const char* cached = source->GetProxyList();
    EXPECT_STREQ(cached, "http://proxy:3128 ");
    CConnectOptions copy(*source);
    // Declared first and assigned on the next line so that the assignment operator runs, not the
    // copy constructor.
    CConnectOptions assigned;
    assigned = *source;
    source.reset();
    EXPECT_STREQ(copy.GetAgentName(), "agent");
    EXPECT_STREQ(assigned.GetFileRoot(), "/root");
    EXPECT_STREQ(copy.GetProxyList(), "http://proxy:3128 ");
    // A name that was never set must stay null in the copy and not turn into an empty text.
    EXPECT_EQ(copy.GetJYIndexFilename(), nullptr);

    auto scan = std::make_unique<CScanOptions>();
    scan->SetExcludePatterns({"x.*"});
    scan->SetAutoStrip("strip");
    CScanOptions scanCopy(*scan);
    scan.reset();
    EXPECT_EQ(scanCopy.GetExcludePatterns(), std::vector<std::string>{"x.*"});
    EXPECT_STREQ(scanCopy.GetAutoStrip(), "strip");
    // The two default include patterns must survive the copy as well, although only the exclude
    // list was set.
    EXPECT_EQ(scanCopy.GetIncludePatterns().size(), 2u);
}
