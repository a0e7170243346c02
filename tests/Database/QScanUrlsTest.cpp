// The scan's URL adapter and checked page on the real parser: a link parsed once by the page
// must reach the scan's filters and the frontier exactly as a parse of its text did, and the
// page record must carry the rewritten links with their ids.
#include "Database/QScanUrls.h"

#include <gtest/gtest.h>

#include "backend/ITaskManager.h"
#include "backend/TaskManager.h"

namespace pernoly {
namespace {

struct LinkCase {
    const char* page;
    const char* base;  // a <base> of the page; null for none
    const char* link;
};

// What the frontier holds of one queued URL.
std::string Queued(CTaskManager& tm) {
    CURLToCheck* url = tm.GetFrontier().NextUrl();
    if (!url) return "<none>";
    CHPSUP* group = url->GetGroup();
    std::string text = url->GetUrl() + " | " + url->GetPath() + " | " + url->GetParams() + " | " + url->GetQuery() +
                       " | " + url->GetFragment() + " | " + group->GetUser() + ":" + group->GetPassword();
    tm.GetFrontier().ReleaseUrl(url);
    group->Release();
    return text;
}

TEST(QScanUrlsTest, ParsedLinksMatchAParseOfTheirText) {
    const LinkCase cases[] = {
        {"http://h/a/b.htm", nullptr, "c.htm#sec"},
        {"http://h/a/b.htm", nullptr, "../x/./y.htm?q=1#f"},
        {"http://h/a/b.htm", nullptr, "HTTP://H:80/A/../B;p?q"},
        {"http://h/a/b.htm", nullptr, "http://other"},
        {"http://h/a/b.htm", nullptr, "//other.host:8080/p/"},
        {"http://h/a/b.htm?x=1#top", nullptr, ""},
        {"http://h/a/b.htm?x=1", nullptr, "?only"},
        {"http://h/a/b.htm?x=1", nullptr, ";p"},
        {"http://h/a/b.htm", nullptr, "#frag"},
        {"http://h/a/b.htm", nullptr, "http://u:pw@h/secret/index.html"},
        {"http://u:p@h/d/", nullptr, "x/Index.html"},
        {"http://h/a/b.htm", nullptr, "/../up/."},
        {"http://h/a/b.htm", nullptr, " https://h:8443/x/..\t"},
        {"http://h/a/b.htm", nullptr, "file:///tmp/a/../b.html"},
        {"http://h/a/b.htm", nullptr, "mailto:a@b"},
        {"http://h/a/b.htm", nullptr, "foo://h@x/y?z"},
        {"http://h/a/b.htm", nullptr, "a%20b/c+d.htm"},
        {"http://h/a/b.htm", "http://other/dir/", "d.htm"},
        {"http://h/a/b.htm", "sub/", "d.htm"},
        {"http://h/a/b.htm", ":bad", "http://h/x/../y"},
        {"file:///srv/site/a.html", nullptr, "b/../c.html"},
    };
    CScanUrls urls;
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " + " + (c.base ? c.base : "-") + " + [" + c.link + "]");
        CUrlInfo info(c.page);
        if (c.base) info.SetBase(0, c.base);
        info.AddLink(0, c.link, "t", kLinkHyperlink, 0, -1, -1);
        CUrlInfoPage page(info);
        int visited = 0;
        page.ForEachLink([&](ScanLink& link) {
            ++visited;
            ASSERT_NE(link.parsed, nullptr);
            // What the scan did before: the page's text of the link parsed against the base.
            ScanUrl text = urls.Parse(link.url, info.GetBase());
            ScanUrl parsed;
            ASSERT_TRUE(urls.FromParsed(*link.parsed, parsed));
            EXPECT_EQ(parsed.ok, text.ok);
            EXPECT_EQ(parsed.canonical, text.canonical);
            EXPECT_EQ(parsed.scheme, text.scheme);
            EXPECT_EQ(parsed.schemeCode, text.schemeCode);
            EXPECT_EQ(parsed.path, text.path);
            if (!text.ok) return;

            // The frontier gets the same parts from the parsed form as from the canonical text.
            CTaskManager tm(nullptr, nullptr, nullptr);
            ASSERT_TRUE(tm.QueueUrl(0, text.canonical, kLinkHyperlink, true));
            const std::string fromText = Queued(tm);
            ASSERT_TRUE(tm.QueueUrl(0, parsed.parsed, kLinkHyperlink, true));
            EXPECT_EQ(Queued(tm), fromText);

            // Lower-casing and index-file removal work on the parsed form as on a parse of the text.
            ScanUrl lowerText = text, lowerParsed = parsed;
            lowerText.parsed = CUrlString();
            urls.MakePathLower(lowerText);
            urls.MakePathLower(lowerParsed);
            EXPECT_EQ(lowerParsed.canonical, lowerText.canonical);
            EXPECT_EQ(lowerParsed.path, lowerText.path);
            for (const char* name : {"index.html", "Index.html", "y"}) {
                ScanUrl cutText = lowerText, cutParsed = lowerParsed;
                cutText.parsed = CUrlString();
                EXPECT_EQ(urls.RemoveLastSegment(cutParsed, name), urls.RemoveLastSegment(cutText, name)) << name;
                EXPECT_EQ(cutParsed.canonical, cutText.canonical) << name;
            }
        });
        EXPECT_EQ(visited, 1);
    }
}

TEST(QScanUrlsTest, RecordCarriesRewrittenLinksWithTheirIds) {
    CUrlInfo info("http://h/d/p.htm");
    info.SetTitle(0, "P");
    info.AddLink(0, "a.htm#s1", "A", kLinkHyperlink, 0, -1, -1);
    info.AddLink(0, "http://h_/bad", "bad", kLinkImage, 0, -1, -1);
    info.AddLink(0, "mailto:x@y", "M", kLinkHyperlink, 0, -1, -1);
    info.AddKeyPhrase(0, "phrase", false);
    CUrlInfoPage page(info);
    std::vector<std::string> seen;
    page.ForEachLink([&](ScanLink& link) {
        seen.push_back(link.url);
        if (link.url.rfind("http:", 0) == 0) {
            link.url += "?rewritten";
            link.id = 42;
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"http://h/d/a.htm", "mailto:x@y"}));
    CQDBPageRecord record;
    ASSERT_TRUE(page.TakeRecord(record));
    EXPECT_EQ(record.title, "P");
    ASSERT_EQ(record.keyPhrases.size(), 1u);
    ASSERT_EQ(record.links.size(), 3u);
    EXPECT_EQ(record.links[0].url, "http://h/d/a.htm?rewritten");
    EXPECT_EQ(record.links[0].fragment, "s1");
    EXPECT_EQ(record.links[0].text, "A");
    EXPECT_EQ(record.links[0].id, 42);
    // The bad link keeps its text and no id; the unfollowed one keeps no id either.
    EXPECT_EQ(record.links[1].url, "http://h_/bad");
    EXPECT_EQ(record.links[1].kind, kLinkImage);
    EXPECT_EQ(record.links[1].id, 0);
    EXPECT_EQ(record.links[2].url, "mailto:x@y");
    EXPECT_EQ(record.links[2].id, 0);
}

}  // namespace
}  // namespace pernoly
