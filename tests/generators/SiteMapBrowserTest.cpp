// The tree page and the RDF page as a visitor's browser shows them: the site's folder served on
// loopback, the pages run in headless Chromium.
#include <gtest/gtest.h>

#include "generators/HtmlSitemapGenerator.h"
#include "generators/RdfGenerator.h"
#include "generators/TreeGenerator.h"
#include "tests/generators/SiteMapOutputsFixture.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/support/PngCheck.h"

namespace pernoly::test {
namespace {

// Two roots, with "Documents" as a folder of two pages under the first. One title mixes a UTF-8
// letter with "&", "<" and ">", and its URL has a query with "&", so wrong encoding or escaping at
// any stage shows in the page.
const std::vector<TreeRow> kRows = {
    {0, "http://h/", ""},       {1, "Documents", ""},       {2, "Install Guide", "http://h/docs/install.htm"},
    {2, "Caf\xC3\xA9 & <Tea>", "http://h/docs/cafe.htm?x=1&y=2"}, {1, "Contact", "http://h/contact.htm"},
    {0, "http://h/second/", ""}, {1, "Second Page", "http://h/second/p.htm"},
};

// Puts the same rows into the table for each test; the test then generates its files and loads
// them in the browser.
class SiteMapBrowserTest : public SiteMapOutputTest {
protected:
    void SetUp() override {
        SiteMapOutputTest::SetUp();
        SetRows(kRows);
    }
    // Looks for titles as they stand in the serialized DOM, where "&" and "<" in text appear as
    // entities while the UTF-8 bytes stay as they are. The whole DOM goes into the message when
    // one is missing.
    void ExpectTitles(const std::string& dom) {
        for (const char* title : {"Documents", "Install Guide", "Caf\xC3\xA9 &amp; &lt;Tea&gt;", "Contact",
                                  "Second Page", "http://h/second/"})
            EXPECT_NE(dom.find(title), std::string::npos) << title << "\n" << dom;
    }
};

TEST_F(SiteMapBrowserTest, TreePageDrawsTheTableThroughItsViewer) {
    CTreeGenerator generator(&Db());
    generator.SetSiteName("mysite");
    std::string result;
    generator.Generate(result, "", true);
    // Stops here on failure, since the browser would have no finished page to load.
    ASSERT_EQ(generator.GetLastStatus(), EGenerateStatus::ok) << generator.GetLastReason();
    HeadlessBrowser browser(SiteFolder());
    ASSERT_TRUE(browser.Ready()) << browser.Error();
    // Over http and opened from disk, where the viewer reads the data file's script form.
    for (bool disk : {false, true}) {
        BrowserPage page = disk ? browser.LoadFromDisk("mysite_TreeApplet.htm", "sitemap-tree-disk")
                                : browser.Load("mysite_TreeApplet.htm", "sitemap-tree");
        // A failed load ends the test, because the checks below need its DOM and screenshot.
        ASSERT_TRUE(page.ok) << page.error;
        EXPECT_NE(page.dom.find("pernoly-tree"), std::string::npos);
        // The viewer reports a data file it cannot read as text in the page, so the load itself
        // can succeed and this text must be looked for.
        EXPECT_EQ(page.dom.find("tree.dat could not be loaded"), std::string::npos) << page.dom;
        // The first level: both roots and the first root's children.
        for (const char* node : {">http://h/<", ">Documents<", ">Contact<", ">http://h/second/<"})
            EXPECT_NE(page.dom.find(node), std::string::npos) << node << (disk ? " from disk" : " over http");
        // This list includes "Install Guide" at depth 2, so the DOM must hold nodes below the
        // first level as well.
        ExpectTitles(page.dom);
        // The DOM can be complete while nothing is drawn, which only the screenshot shows.
        ExpectNotBlank(page.screenshot);
    }
}

TEST_F(SiteMapBrowserTest, RdfPageShowsTheOutlineItsQueryNames) {
    CRdfGenerator generator(&Db());
    generator.SetSiteName("mysite");
    std::string page;
    // No outline exists yet, so this call writes mysite.rdf as well as preparing the page, and no
    // Generate is needed.
    generator.GetOutputPath(page);
    ASSERT_EQ(generator.GetLastStatus(), EGenerateStatus::ok) << generator.GetLastReason();
    HeadlessBrowser browser(SiteFolder());
    ASSERT_TRUE(browser.Ready()) << browser.Error();
    for (bool disk : {false, true}) {
        // The page learns which outline to show from its query, so the file name is passed there
        // in both modes.
        BrowserPage shown = disk ? browser.LoadFromDisk("rdf.htm?file=mysite.rdf", "sitemap-rdf-disk")
                                 : browser.Load("rdf.htm?file=mysite.rdf", "sitemap-rdf");
        ASSERT_TRUE(shown.ok) << shown.error;
        EXPECT_EQ(shown.dom.find("mysite.rdf could not be loaded"), std::string::npos) << shown.dom;
        ExpectTitles(shown.dom);
        // A single "&amp;" is right here: the outline's escape was undone when it was read, and
        // the DOM's own serialization put one back. Escaping twice would give "&amp;amp;".
        EXPECT_NE(shown.dom.find("href=\"http://h/docs/cafe.htm?x=1&amp;y=2\""), std::string::npos) << shown.dom;
        ExpectNotBlank(shown.screenshot);
    }

    // A name that is not a file beside the page is refused.
    BrowserPage refused = browser.Load("rdf.htm?file=..%2Fsecret.rdf", "sitemap-rdf-refused");
    // The page itself still loads; the refusal is a message in it. "%2F" decodes to a slash, so
    // the name asked for is "../secret.rdf".
    ASSERT_TRUE(refused.ok) << refused.error;
    EXPECT_NE(refused.dom.find("Not an RDF site map file beside this page"), std::string::npos) << refused.dom;
}

// Follows the links in both directions: the top page must point to the page of "Documents", and
// that page must point back under "Home".
TEST_F(SiteMapBrowserTest, HtmlSiteMapPagesLinkEachOther) {
    CHtmlSitemapGenerator generator(&Db());
    generator.SetSiteName("mysite");
    std::string result;
    generator.Generate(result, "", true);
    ASSERT_EQ(generator.GetLastStatus(), EGenerateStatus::ok) << generator.GetLastReason();
    HeadlessBrowser browser(SiteFolder());
    ASSERT_TRUE(browser.Ready()) << browser.Error();
    BrowserPage top = browser.Load("mysite_TreeHtm.htm", "sitemap-html-top");
    ASSERT_TRUE(top.ok) << top.error;
    // Both roots and their direct children appear on the top page; the two pages inside
    // "Documents" are left to the folder's own page.
    for (const char* shown : {"http://h/", "Documents", "Contact", "http://h/second/", "Second Page"})
        EXPECT_NE(top.dom.find(shown), std::string::npos) << shown;
    EXPECT_NE(top.dom.find("href=\"mysite_2_0.htm\""), std::string::npos) << top.dom;
    BrowserPage folderPage = browser.Load("mysite_2_0.htm", "sitemap-html-folder");
    ASSERT_TRUE(folderPage.ok) << folderPage.error;
    // A title at depth 2, which shows that the linked page holds the folder's content.
    EXPECT_NE(folderPage.dom.find("Caf\xC3\xA9 &amp; &lt;Tea&gt;"), std::string::npos) << folderPage.dom;
    EXPECT_NE(folderPage.dom.find("href=\"mysite_TreeHtm.htm\">Home</a>"), std::string::npos) << folderPage.dom;
    ExpectNotBlank(top.screenshot);
    ExpectNotBlank(folderPage.screenshot);
}

}  // namespace
}  // namespace pernoly::test
