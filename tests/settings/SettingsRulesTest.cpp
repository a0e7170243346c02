// The settings windows' rules without a window: the list pages, the user-agent choice, the
// ODBC page, the proxy checks, the publish target and the start-URL dialogs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "settings/OptionPages.h"
#include "settings/Options.h"
#include "settings/ProxySettings.h"
#include "settings/PublishLocation.h"
#include "settings/UrlEntry.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

using Strings = std::vector<std::string>;

struct ListCase {
    const char* name;
    EListPage kind;
    bool replace;
    Strings before;
    int selection;
    std::string typed;
    Strings after;
    std::string edit;     // what the edit shows afterwards
    std::string message;  // Replace's refusal
};

class ListPageTest : public testing::TestWithParam<ListCase> {};

TEST_P(ListPageTest, AddAndReplace) {
    const ListCase& c = GetParam();
    CListPageState page{c.before, c.typed, c.selection};
    std::string message;
    if (c.replace)
        message = ListPageReplace(c.kind, page);
    else
        ListPageAdd(c.kind, page);
    EXPECT_EQ(page.list, c.after);
    EXPECT_EQ(page.edit, c.edit);
    EXPECT_EQ(message, c.message);
}

const EListPage D = EListPage::Domain, P = EListPage::Prefix;
INSTANTIATE_TEST_SUITE_P(
    Pages, ListPageTest,
    testing::Values(
        ListCase{"DomainDropsHttp", D, false, {}, -1, " HTTP://Example.org ", {"Example.org"}, "", ""},
        ListCase{"DomainDuplicateInOtherCaseClears", D, false, {"Example.org"}, -1, "example.ORG", {"Example.org"}, "", ""},
        ListCase{"DomainBlankAddsNothing", D, false, {}, -1, "   ", {}, "   ", ""},
        ListCase{"DomainOnlySchemeClears", D, false, {}, -1, "http://", {}, "", ""},
        ListCase{"PrefixGetsScheme", P, false, {}, -1, "  example.org/a ", {"http://example.org/a"}, "", ""},
        ListCase{"PrefixMailtoAsTyped", P, false, {}, -1, "mailto:a@b", {"mailto:a@b"}, "", ""},
        ListCase{"PrefixFtpAsTyped", P, false, {}, -1, "ftp://h/", {"ftp://h/"}, "", ""},
        ListCase{"PrefixBlankAddsNothing", P, false, {}, -1, "   ", {}, "", ""},
        ListCase{"PrefixListedStaysInEdit", P, false, {"http://example.org/a"}, -1, " HTTP://EXAMPLE.ORG/A",
                 {"http://example.org/a"}, "HTTP://EXAMPLE.ORG/A", ""},
        ListCase{"PrefixCheckedBeforeCompletion", P, false, {"http://example.org/a"}, -1, "example.org/a",
                 {"http://example.org/a", "http://example.org/a"}, "", ""},
        ListCase{"DomainReplaceKeepsText", D, true, {"a", "b"}, 1, " http://x ", {"a", " http://x "}, " http://x ", ""},
        ListCase{"DomainReplaceEmpty", D, true, {"a"}, 0, "", {"a"}, "", "Please enter a domain name for replacement."},
        ListCase{"DomainReplaceNoSelection", D, true, {"a"}, -1, "x", {"a"}, "x",
                 "Please select a domain name from the list to replace."},
        ListCase{"PrefixReplaceBlank", P, true, {"a"}, 0, "   ", {"a"}, "   ", "Please enter the URL prefix for replacement."},
        ListCase{"PrefixReplaceTrimsNoScheme", P, true, {"a", "b"}, 0, " x ", {"x", "b"}, " x ", ""},
        ListCase{"PrefixReplaceNoSelection", P, true, {"a"}, -1, "x", {"a"}, "x", "Please select the URL prefix to replace."}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(ListPage, DeleteSelectAndDeleteAll) {
    CListPageState page{{"a", "b", "c"}, "", -1};
    ListPageDelete(page);  // nothing selected
    EXPECT_EQ(page.list.size(), 3u);
    ListPageSelect(page, 1);
    EXPECT_EQ(page.edit, "b");
    ListPageDelete(page);
    EXPECT_EQ(page.list, (Strings{"a", "c"}));
    EXPECT_EQ(page.selection, -1);
    ListPageDeleteAll(page);
    EXPECT_TRUE(page.list.empty());
}

TEST(UserAgent, EntriesSortedIgnoringCase) {
    const Strings& entries = UserAgentEntries();
    ASSERT_EQ(entries.size(), 50u);
    EXPECT_EQ(entries[0], "Mozilla/2.0");
    EXPECT_EQ(entries[1], "Mozilla/2.x (Mac68k)");
    EXPECT_EQ(entries.back(), "Pernoly 1.0");
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; }));
}

TEST(UserAgent, Selection) {
    const Strings& entries = UserAgentEntries();
    auto selected = [&](const std::string& agent) {
        int i = SelectUserAgent(entries, agent);
        return i < 0 ? std::string("<none>") : entries[static_cast<size_t>(i)];
    };
    EXPECT_EQ(selected("Pernoly"), "Pernoly 1.0");
    EXPECT_EQ(selected("mozilla/4.0"), "Mozilla/4.0");
    EXPECT_EQ(selected("Mozilla/2.0"), "Mozilla/2.0");  // reached by the wrap-around
    EXPECT_EQ(selected("Mozilla"), "Mozilla/2.x (Mac68k)");
    EXPECT_EQ(selected("curl/8.0"), "<none>");
    EXPECT_EQ(selected(""), "<none>");
}

TEST(OdbcPage, ModeTwoWithoutDataSourceFallsBack) {
    int mode = 2;
    EXPECT_TRUE(OdbcModeFallsBack(mode, ""));
    EXPECT_EQ(mode, 1);
    mode = 2;
    EXPECT_FALSE(OdbcModeFallsBack(mode, "DSN=x"));
    EXPECT_EQ(mode, 2);
    mode = 0;
    EXPECT_FALSE(OdbcModeFallsBack(mode, ""));
    EXPECT_EQ(mode, 0);
}

TEST(OdbcPage, ConnectStrings) {
    EXPECT_EQ(MakeDsnConnectString("site", "", ""), "DSN=site");
    EXPECT_EQ(MakeDsnConnectString("site", "u", "p"), "DSN=site;UID=u;PWD=p");
    EXPECT_EQ(MakeDsnConnectString("my;site", "u", "p;w}d"), "DSN={my;site};UID=u;PWD={p;w}}d}");
    EXPECT_EQ(DataSourceEditText("ODBC;DSN=x"), "DSN=x");
    EXPECT_EQ(DataSourceEditText("DSN=x;UID=a"), "DSN=x;UID=a");
    EXPECT_EQ(DataSourceEditText("ODBCX=1"), "ODBCX=1");
}

TEST(ProxyDialog, CheckPort) {
    for (const char* good : {"8080", "8080x", "65535", "", " 1", "+80"}) EXPECT_TRUE(CheckPort(good)) << good;
    for (const char* bad : {"0", "abc", " -0", "-5", "65536", "70000", "99999999999999999999"})
        EXPECT_FALSE(CheckPort(bad)) << bad;
    EXPECT_EQ(InvalidPortMessage("abc"), "Invalid Port Number: abc");
}

CProxyServers Servers(std::initializer_list<std::pair<const char*, const char*>> rows, bool same = false) {
    CProxyServers s;
    int i = 0;
    for (auto [address, port] : rows) {
        s.address[i] = address;
        s.port[i++] = port;
    }
    s.sameProxy = same;
    return s;
}

TEST(ProxyDialog, OkRules) {
    struct Case {
        CProxyServers servers;
        std::string message;
        int badRow;
    } cases[] = {
        {Servers({{"h", ""}}, true), "Please enter HTTP proxy server address and port.", -1},
        {Servers({{"", "80"}}, true), "Please enter HTTP proxy server address and port.", -1},
        {Servers({{"h", "80"}}, true), "", -1},
        {Servers({{"h", "80"}, {"s", ""}}), "Please enter both address and port for HTTPS server.", -1},
        {Servers({{"", ""}, {"", ""}, {"", "21"}}), "Please enter both address and port for FTP server.", -1},
        {Servers({{"h", "80"}, {"", ""}, {"", ""}, {"g", ""}}), "Please enter both address and port for Gopher server.", -1},
        {Servers({{"h", ""}, {"s", ""}}), "Please enter both address and port for HTTP server.", -1},
        {Servers({{"", ""}}), "", -1},
        // A port never checked on focus loss is checked at OK; the first bad row takes the focus.
        {Servers({{"h", "80"}, {"s", "0"}, {"f", "abc"}}), "Invalid Port Number: 0", 1},
        {Servers({{"h", "70000"}}, true), "Invalid Port Number: 70000", 0},
    };
    for (const Case& c : cases) {
        CProxyOkResult r = CheckProxyServers(c.servers);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.badPortRow, c.badRow) << c.message;
    }
}

TEST(ProxyDialog, SameProxyFollowsHttpRow) {
    CProxyServers s = Servers({{"h", "8080"}, {"s", "1"}, {"f", "2"}, {"g", "3"}});
    ApplySameProxy(s);  // off: nothing moves
    EXPECT_EQ(s.address[CProxyServers::kFtp], "f");
    s.sameProxy = true;
    ApplySameProxy(s);
    for (int row = 1; row < CProxyServers::kRows; ++row) {
        EXPECT_EQ(s.address[row], "h");
        EXPECT_EQ(s.port[row], "8080");
    }
    s.address[0] = "proxy";
    CopyHttpAddress(s);
    s.port[0] = "3128";
    CopyHttpPort(s);
    EXPECT_EQ(s.address[CProxyServers::kGopher], "proxy");
    EXPECT_EQ(s.port[CProxyServers::kSecure], "3128");
}

TEST(ProxyPage, LeaveRefusedOnlyForProxyWithoutServers) {
    EXPECT_TRUE(ProxyPageRefusesLeave(1, CProxyServers{}));
    EXPECT_FALSE(ProxyPageRefusesLeave(0, CProxyServers{}));
    EXPECT_FALSE(ProxyPageRefusesLeave(1, Servers({{"", ""}, {"", ""}, {"", ""}, {"", "70"}})));
}

struct SplitCase {
    std::string typed, host, upload;
};

TEST(PublishLocation, FtpSplit) {
    const SplitCase cases[] = {
        {"host/path/x.htm", "host", "/path/x.htm"},
        {"host\\path\\x.htm", "host", "\\path\\x.htm"},
        {"host\\a/b", "host\\a", "/b"},
        {"host", "host", "/new.htm"},
        {"127.0.0.1:2121/x.htm", "127.0.0.1:2121", "/x.htm"},
        {"[::1]:2121/x.htm", "[::1]:2121", "/x.htm"},
    };
    for (const SplitCase& c : cases) {
        CPublishOption option;
        option.SetKind(3);
        option.SetType(1);
        option.SetString(CPublishOption::kHost, "old");
        option.SetString(CPublishOption::kUploadFile, "/old.htm");
        CPublishLocation target(option, "");
        target.Open();
        target.location = c.typed;
        EXPECT_EQ(target.Ok(), "");
        EXPECT_EQ(option.GetString(CPublishOption::kHost), c.host) << c.typed;
        EXPECT_EQ(option.GetString(CPublishOption::kUploadFile), c.upload) << c.typed;
    }
}

// An empty location, and a port that is no port, are said at OK (not found out by the upload),
// with nothing written.
TEST(PublishLocation, RefusedLocationsWriteNothing) {
    static constexpr const char* kBadHost = "is not a host name or address followed by an optional \":port\"";
    const struct {
        int mode;
        const char* typed;
        const char* said;
    } cases[] = {
        {0, "", "No page location is specified."},
        {1, "127.0.0.1:99999/x.htm", kBadHost},
        {1, "host:ftp/x.htm", kBadHost},
        {1, "host:/x.htm", kBadHost},
        {1, "[::1/x.htm", kBadHost},
    };
    for (const auto& c : cases) {
        CPublishOption option;
        option.SetKind(0);
        option.SetType(1);
        option.SetString(CPublishOption::kHost, "h");
        CPublishLocation target(option, "");
        target.Open();
        target.SwitchMode(c.mode);
        target.location = c.typed;
        EXPECT_NE(target.Ok().find(c.said), std::string::npos) << c.typed;
        EXPECT_EQ(option.GetType(), 1) << c.typed;
        EXPECT_STREQ(option.GetString(CPublishOption::kHost), "h") << c.typed;
    }
}

TEST(PublishLocation, LocalOkChangesOnlyTypeAndLocalFile) {
    CPublishOption option;
    option.SetKind(5);
    option.SetType(1);
    option.SetString(CPublishOption::kHost, "h");
    option.SetString(CPublishOption::kUploadFile, "/a.htm");
    option.SetString(CPublishOption::kUser, "u");
    option.SetString(CPublishOption::kPassword, "p");
    CPublishLocation target(option, "/srv/www/");
    target.Open();
    EXPECT_EQ(target.location, "h/a.htm");
    EXPECT_TRUE(target.UserEnabled());
    target.SwitchMode(0);
    EXPECT_EQ(target.location, "/srv/www/");
    EXPECT_EQ(target.Example(), "Example: /var/www/pernoly/index.htm");
    EXPECT_TRUE(target.BrowseEnabled());
    target.location = "/srv/www/i.htm";
    target.user = "changed";
    EXPECT_EQ(target.Ok(), "");
    EXPECT_EQ(option.GetType(), 0);
    EXPECT_STREQ(option.GetString(CPublishOption::kLocalFile), "/srv/www/i.htm");
    EXPECT_STREQ(option.GetString(CPublishOption::kUser), "u");
    EXPECT_STREQ(option.GetString(CPublishOption::kPassword), "p");
    EXPECT_STREQ(option.GetString(CPublishOption::kHost), "h");
}

TEST(PublishLocation, OpeningAndSwitching) {
    // FTP with no upload path opens with the host and the default location.
    CPublishOption ftp;
    ftp.SetKind(2);
    ftp.SetType(1);
    ftp.SetString(CPublishOption::kHost, "h");
    CPublishLocation a(ftp, "/pub/");
    a.Open();
    EXPECT_EQ(a.location, "h/pub/");
    EXPECT_EQ(a.Example(), "Example: ftp.example.com/htdocs/pernoly/channel.cdf");

    // Local, FTP, then local and FTP again: the second FTP view shows the split of what was typed.
    CPublishOption local;
    local.SetKind(3);
    CPublishLocation b(local, "");  // the scheduler's: no default location
    b.Open();
    EXPECT_EQ(b.location, "");
    EXPECT_EQ(b.Mode(), 0);
    b.location = "/var/www/new.htm";
    b.SwitchMode(1);
    EXPECT_EQ(b.location, "/var/www/new.htm");  // no host yet: the text stays
    b.location = "ftp.site/dir/new.htm";
    b.SwitchMode(0);
    EXPECT_EQ(b.location, "/var/www/new.htm");
    EXPECT_EQ(b.Host(), "ftp.site");
    b.SwitchMode(1);
    EXPECT_EQ(b.location, "ftp.site/dir/new.htm");
    // A bare host typed in FTP mode splits the same way when switching back.
    b.location = "other";
    b.SwitchMode(0);
    EXPECT_EQ(b.Host(), "other");
    EXPECT_EQ(b.UploadPath(), "/new.htm");
}

class UrlEntryTest : public testing::Test {
protected:
    void SetUp() override { setenv("PERNOLY_USER_DIR", m_dir.File("user").c_str(), 1); }
    void TearDown() override { unsetenv("PERNOLY_USER_DIR"); }
    test::TempDir m_dir;
};

TEST_F(UrlEntryTest, Normalisation) {
    const std::pair<const char*, const char*> cases[] = {
        {"example.org", "http://example.org"},
        {"  example.org/a  ", "http://example.org/a"},
        {"localhost:8080/a", "http://localhost:8080/a"},
        {"ftp://h/x", "ftp://h/x"},
        {"mailto:a@b", "mailto:a@b"},
        {"https://h/", "https://h/"},
        {"C:\\site\\i.htm", "file:///C|\\site\\i.htm"},
        {"C:\\myfiles\\i.htm", "file:///C|\\myfiles\\i.htm"},
        {"file:///C:/x", "file:///C|/x"},
        {"FILE:///home/x", "FILE:///home/x"},
        {"/home/u/my site/i.htm", "file:///home/u/my%20site/i.htm"},
        {"   ", ""},
    };
    for (auto [typed, listed] : cases) EXPECT_EQ(NormaliseNewEntry(typed), listed) << typed;
}

TEST_F(UrlEntryTest, AddPutsNewEntriesFirstOnce) {
    Strings list{"http://example.org"};
    EXPECT_FALSE(AddNewEntry(list, "HTTP://EXAMPLE.ORG"));
    EXPECT_FALSE(AddNewEntry(list, "   "));
    EXPECT_TRUE(AddNewEntry(list, "b.org"));
    EXPECT_FALSE(AddNewEntry(list, "b.org"));
    EXPECT_EQ(list, (Strings{"http://b.org", "http://example.org"}));
}

TEST_F(UrlEntryTest, ReplaceKeepsPositionAndIgnoresListedEntries) {
    Strings list{"http://a", "http://b", "http://c"};
    EXPECT_EQ(NewUrlReplace(list, 1, " x.org "), "");
    EXPECT_EQ(list, (Strings{"http://a", "http://x.org", "http://c"}));
    EXPECT_EQ(NewUrlReplace(list, 0, "HTTP://C"), "");
    EXPECT_EQ(list, (Strings{"http://a", "http://x.org", "http://c"}));
    EXPECT_EQ(NewUrlReplace(list, 0, "C:\\x"), "");  // no file handling here
    EXPECT_EQ(list[0], "http://C:\\x");
    EXPECT_EQ(NewUrlReplace(list, 0, ""), "Please enter a new URL to replace the selected one.");
    EXPECT_EQ(NewUrlReplace(list, -1, "y"), "Please select an URL from the list to replace.");
}

TEST_F(UrlEntryTest, ScanStoresListsWithoutUserPart) {
    CFilterOption filter;
    filter.SearchList() = {"#http://old/", "http://keep/"};
    filter.SaveToRegistry();
    CFilterOption loaded;
    loaded.LoadFromRegistry();
    EXPECT_EQ(NewUrlHistory(loaded), (Strings{"http://old/", "http://keep/"}));

    Strings list;
    EXPECT_EQ(NewUrlScan(list, loaded), "No URL is selected for search.");
    list = {"http://u:secret@site/", "http://keep/", "HTTP://KEEP/"};
    EXPECT_EQ(NewUrlScan(list, loaded), "");
    EXPECT_EQ(loaded.NewSearchList(), list);
    EXPECT_EQ(loaded.SearchList(),
              (Strings{"#http://old/", "http://keep/", "http://u:secret@site/", "HTTP://KEEP/"}));
    loaded.SaveToRegistry();
    CFilterOption stored;
    stored.LoadFromRegistry();
    for (const Strings* l : {&stored.SearchList(), &stored.NewSearchList()})
        for (const std::string& url : *l) EXPECT_EQ(url.find("secret"), std::string::npos) << url;
    EXPECT_EQ(stored.NewSearchList().size(), 3u);
}

TEST(SiteList, DeleteKeepsOneEntry) {
    Strings list{"http://a"};
    EXPECT_FALSE(SiteListDelete(list, 0));
    list.push_back("http://b");
    EXPECT_FALSE(SiteListDelete(list, -1));
    EXPECT_TRUE(SiteListDelete(list, 0));
    EXPECT_EQ(list, (Strings{"http://b"}));
}

}  // namespace
}  // namespace pernoly
