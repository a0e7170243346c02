/*
 * Table-driven checks of the rules that decide whether a scan follows a link. Each test loads a
 * CQScanScope through its setters and then queries it with literal URLs or paths, so no database
 * or server is needed. Include and exclude prefixes settle scope, while scheme and depth are
 * static checks that need no loaded lists. File links first have their path cut down to the part
 * below a start folder, and index file names are tried through a callback that the test supplies.
 */
#include "Database/QScanScope.h"

#include <gtest/gtest.h>

namespace pernoly {
namespace {

struct ScopeCase {
    const char* name;
    std::vector<std::string> include, exclude;
    std::string url;
    bool inScope;
};

TEST(QScanScopeTest, InScopeTable) {
    const ScopeCase cases[] = {
        {"no include prefix follows nothing", {}, {}, "http://h/a.html", false},
        {"under include", {"http://h/"}, {}, "http://h/a.html", true},
        {"include and exclude", {"http://h/"}, {"http://h/private/"}, "http://h/private/x.html", false},
        {"exclude outside every include changes nothing", {"http://h/"}, {"http://other/"}, "http://h/x.html", true},
        {"exclude sorting before the url", {"http://h/"}, {"http://h/a/"}, "http://h/b/x.html", true},
        {"second include matches", {"http://a/docs/", "http://b/"}, {}, "http://b/x", true},
        {"between two includes", {"http://a/docs/", "http://c/"}, {}, "http://b/x", false},
        {"prefix compared by bytes", {"http://h/Docs/"}, {}, "http://h/docs/x", false},
        {"empty rows skipped", {"", "http://h/"}, {""}, "http://h/", true},
    };
    // A new scope for each row keeps one row's prefixes from deciding the next.
    for (const auto& c : cases) {
        CQScanScope scope;
        scope.SetIncludePrefixes(c.include);
        scope.SetExcludePrefixes(c.exclude);
        EXPECT_EQ(scope.IsInScope(c.url), c.inScope) << c.name;
    }
}

TEST(QScanScopeTest, LinkFiltersTable) {
    // Depth counts folders, not the file name: "/a/b/c.html" is 2 deep, so limit 2 admits it and
    // limit 1 does not, while "/a/" is already 1 deep and fails limit 0. A limit of -1 admits any
    // depth listed here, and the scheme 1 row passes at limit 0 although its path is 2 deep.
    struct {
        int32_t scheme;
        const char* path;
        int32_t limit;
        bool within;
    } depth[] = {
        {3, "/a/b/c.html", 2, true},  {3, "/a/b/c.html", 1, false}, {5, "/a/b/c.html", 2, true},
        {5, "/a/b/c.html", 1, false}, {3, "/index.html", 0, true},  {3, "/a/", 0, false},
        {3, "/a/b/c/d/e", -1, true},  {1, "/a/b/c.html", 0, true},  {4, "/a/b/c.html", 0x7FFFFFFF, true},
    };
    for (const auto& d : depth)
        EXPECT_EQ(CQScanScope::IsWithinDepth(d.scheme, d.path, d.limit), d.within) << d.scheme << d.path << d.limit;
    EXPECT_TRUE(CQScanScope::IsSchemeFollowed(3));
    EXPECT_TRUE(CQScanScope::IsSchemeFollowed(5));
    EXPECT_FALSE(CQScanScope::IsSchemeFollowed(1));  // ftp is never followed
    EXPECT_FALSE(CQScanScope::IsSchemeFollowed(7));
}

// A file link's depth counts from the folder its start URL names, the deepest that holds it.
TEST(QScanScopeTest, FileDepthCountsFromTheStartFolder) {
    CQScanScope scope;
    // The three forms of start path: a page, which stands for its folder, a folder with its slash,
    // and a folder without one. Matching respects whole folder names, so "docs/deeper" falls back
    // to the "site" folder and "sitemap" lies under none, which leaves its path uncut.
    scope.SetFileStartPaths({"/home/ann/www/site/index.html", "/home/ann/www/site/docs/deep/", "/srv/plain"});
    const struct {
        const char* path;
        const char* counted;
    } cases[] = {
        {"/home/ann/www/site/index.html", "/index.html"},
        {"/home/ann/www/site/a/b.html", "/a/b.html"},
        {"/home/ann/www/site/docs/deep/c.html", "/c.html"},
        {"/home/ann/www/site/docs/deeper/c.html", "/docs/deeper/c.html"},
        {"/home/ann/www/sitemap/x.html", "/home/ann/www/sitemap/x.html"},
        {"/home/ann/www/other.html", "/home/ann/www/other.html"},
        {"/srv/plain/x.html", "/x.html"},
        {"/srv/plain", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(scope.FileDepthPath(c.path), c.counted) << c.path;
    // A start page at the root of the file system counts as a web site's does.
    scope.SetFileStartPaths({"/index.html"});
    EXPECT_EQ(scope.FileDepthPath("/a/b.html"), "/a/b.html");
}

TEST(QScanScopeTest, IndexFileItemsBeforeAtAndAfterTheLink) {
    CQScanScope scope;
    scope.SetIndexFileNames({{"http://z/", "after.html"}, {"http://a/", "before.html"}, {"http://h/", "default.htm"},
                             {"http://h/", "index.html"}});
    std::vector<std::string> tried;
    bool removed = scope.RemoveIndexFileName("http://h/dir/index.html", [&](const std::string& name) {
        tried.push_back(name);
        // Refusing "default.htm" forces the scope to go on to the second name.
        return name == "index.html";
    });
    EXPECT_TRUE(removed);
    // The items of the matching prefix are offered in list order until one succeeds.
    EXPECT_EQ(tried, (std::vector<std::string>{"default.htm", "index.html"}));
    tried.clear();
    // This callback would accept any name, so a false result with nothing tried shows that it was
    // not called.
    EXPECT_FALSE(scope.RemoveIndexFileName("http://q/x.html", [&](const std::string& name) {
        tried.push_back(name);
        return true;
    }));
    EXPECT_TRUE(tried.empty());
}

TEST(QScanScopeTest, LowercasePrefixes) {
    CQScanScope scope;
    EXPECT_FALSE(scope.HasLowercasePrefixes());
    scope.SetLowercasePrefixes({"http://h/win/", "http://g/"});
    EXPECT_TRUE(scope.HasLowercasePrefixes());
    EXPECT_TRUE(scope.IsLowercasePrefix("http://h/win/A.HTML"));
    EXPECT_TRUE(scope.IsLowercasePrefix("http://g/X"));
    EXPECT_FALSE(scope.IsLowercasePrefix("http://h/unix/A.HTML"));
}

}  // namespace
}  // namespace pernoly
