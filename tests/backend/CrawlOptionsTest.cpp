#include <gtest/gtest.h>

#include <memory>

#include "backend/ConnectOptions.h"
#include "backend/ScanOptions.h"
#include "platform/Secret.h"
#include "tests/backend/FakeParameterStore.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;

namespace {
std::vector<std::string> KeysWritten(const test::FakeParameterStore& db) {
    std::vector<std::string> out;
    for (const auto& [section, key] : db.writes) out.push_back(section + "/" + key);
    return out;
}
}  // namespace

TEST(CrawlOptionsTest, GoldenKeyListsAndDefaults) {
    test::TempDir dir;
    SetSecretKeyPath(dir.File("secret.key"));
    CConnectOptions connect;
    connect.SetHttpUserPassword("user", "http-secret");
    connect.SetProxyUserPassword("puser", "proxy-secret");
    connect.SetFtpUserPassword("fuser", "ftp-secret");
    test::FakeParameterStore db;
    ASSERT_TRUE(connect.SaveToDatabase(db));
    const std::vector<std::string> connectKeys = {
        "AccessType", "ProxyHttp", "ProxyHttps", "ProxyFtp", "ProxyGopher", "ProxySocks", "ProxyHttpPort",
        "ProxyHttpsPort", "ProxyFtpPort", "ProxyGopherPort", "ProxySocksPort", "ProxyHttpsCern", "ProxyFtpCern",
        "ProxyGopherCern", "ProxyAllSame", "ProxyBypassList", "ProxyBypassLocal", "ProxyUser", "ProxyPassword",
        "AgentName", "FtpUser", "FtpPassword", "FtpPasvMode", "HttpUser", "HttpPassword", "HttpAcceptCookies",
        "HttpsIgnoreCertErrors", "JYindexFilename", "FileRoot", "ConnectRetries", "ConnectTimeout", "DataTimeout",
        "ControlTimeout", "NumThreads"};
    const std::vector<std::string> tuningKeys = {
        "MaxHttpTasksPerHost", "MaxHttpsTasksPerHost", "UrlsPerExtraHttpsTask", "MaxFileTasksPerHost",
        "MaxFtpTasksPerHost",  "UrlsPerExtraFtpTask",  "MaxOtherTasksPerHost",  "MaxTotalTasksPerHost",
        "MaxTotalTasks"};
    std::vector<std::string> expected;
    for (const auto& k : connectKeys) expected.push_back("ConnectOptions/" + k);
    for (const auto& k : tuningKeys) expected.push_back("TuningOptions/" + k);
    EXPECT_EQ(KeysWritten(db), expected);
    for (const auto& [key, value] : db.rows) {
        if (!value) continue;
        for (const char* secret : {"http-secret", "proxy-secret", "ftp-secret"})
            EXPECT_EQ(value->find(secret), std::string::npos) << key.second;
    }
    // Defaults come back as the construction values.
    auto expectDefault = [&](const char* key, const char* text) {
        auto v = db.GetParameter("ConnectOptions", key, nullptr);
        if (!v) v = db.GetParameter("TuningOptions", key, nullptr);
        ASSERT_TRUE(v.has_value()) << key;
        EXPECT_EQ(*v, text) << key;
    };
    expectDefault("AccessType", "0");
    expectDefault("ProxyHttpPort", "8080");
    expectDefault("ProxySocksPort", "1080");
    expectDefault("HttpAcceptCookies", "1");
    expectDefault("ConnectRetries", "1");
    expectDefault("NumThreads", "6");
    expectDefault("MaxHttpsTasksPerHost", "4");
    expectDefault("UrlsPerExtraFtpTask", "20");
    expectDefault("MaxTotalTasks", "30");
    EXPECT_FALSE(db.GetParameter("ConnectOptions", "FileRoot", nullptr).has_value());

    CConnectOptions loaded;
    loaded.LoadFromDatabase(db);
    std::string user, password;
    loaded.GetHttpUserPassword(user, password);
    EXPECT_EQ(user, "user");
    EXPECT_EQ(password, "http-secret");
    loaded.GetFtpUserPassword(user, password);
    EXPECT_EQ(password, "ftp-secret");

    CScanOptions scan;
    test::FakeParameterStore scanDb;
    ASSERT_TRUE(scan.SaveToDatabase(scanDb));
    EXPECT_EQ(KeysWritten(scanDb),
              (std::vector<std::string>{"ScanOptions/MaxSubDirDepth", "ScanOptions/UsingFrontPage",
                                        "ScanOptions/ExtractorBeta1000", "ScanOptions/AutoInclude",
                                        "ScanOptions/AutoLowercase", "ScanOptions/AutoStrip",
                                        "ScanOptions/DisabledAccessibility", "ScanOptions/JavaScript",
                                        "ScanOptions/VBScript"}));
    EXPECT_EQ(*scanDb.GetParameter("ScanOptions", "MaxSubDirDepth", nullptr), "2147483647");
    EXPECT_EQ(*scanDb.GetParameter("ScanOptions", "DisabledAccessibility", nullptr), "1");
    EXPECT_DOUBLE_EQ(scan.GetExtractorBeta(), 1.0);
    scan.SetExtractorBeta(1.2345);
    EXPECT_DOUBLE_EQ(scan.GetExtractorBeta(), 1.234);
    EXPECT_TRUE(scan.GetStoreKeyPhrases());
    EXPECT_TRUE(scan.GetStoreDescription());
    EXPECT_FALSE(scan.GetStoreAnchors());
    EXPECT_FALSE(scan.GetStoreMetaTags());
    EXPECT_FALSE(scan.GetTreatFilesAsHtml());
    EXPECT_EQ(scan.GetIncludePatterns(),
              (std::vector<std::string>{".*\\.(html?|gif|jpe?g|png|bmp|zip|exe|asp|pl|pdf)(\\?.*)?", ".*\\.dll\\?.*"}));
    EXPECT_TRUE(scan.GetExcludePatterns().empty());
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
    direct.SetAccessType(kAccessProxy);
    EXPECT_TRUE(direct.IsFtpCernProxy());
    std::string host;
    bool cern = false;
    EXPECT_EQ(direct.GetProxyFtp(host, &cern), 8082);
    EXPECT_TRUE(cern);
}

TEST(CrawlOptionsTest, LocalPathOfFileUrl) {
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
    auto source = std::make_unique<CConnectOptions>();
    source->SetAgentName("agent");
    source->SetFileRoot("/root");
    source->SetHttpUserPassword("u", "p");
    source->SetAccessType(kAccessProxy);
    source->SetProxyHttp("proxy", 3128);
    const char* cached = source->GetProxyList();
    EXPECT_STREQ(cached, "http://proxy:3128 ");
    CConnectOptions copy(*source);
    CConnectOptions assigned;
    assigned = *source;
    source.reset();
    EXPECT_STREQ(copy.GetAgentName(), "agent");
    EXPECT_STREQ(assigned.GetFileRoot(), "/root");
    EXPECT_STREQ(copy.GetProxyList(), "http://proxy:3128 ");
    EXPECT_EQ(copy.GetJYIndexFilename(), nullptr);

    auto scan = std::make_unique<CScanOptions>();
    scan->SetExcludePatterns({"x.*"});
    scan->SetAutoStrip("strip");
    CScanOptions scanCopy(*scan);
    scan.reset();
    EXPECT_EQ(scanCopy.GetExcludePatterns(), std::vector<std::string>{"x.*"});
    EXPECT_STREQ(scanCopy.GetAutoStrip(), "strip");
    EXPECT_EQ(scanCopy.GetIncludePatterns().size(), 2u);
}
