// The generated Java index page in a real browser: the template's viewer reads the data file
// and lists the keywords, and a chosen keyword lists its pages.
#include <gtest/gtest.h>

#include "generators/IndexGenerator.h"
#include "tests/generators/GeneratorSite.h"
#include "tests/support/HeadlessBrowser.h"

namespace pernoly {
namespace {

class IndexBrowserTest : public test::GeneratorSiteTest {
protected:
    void SetUp() override {
        GeneratorSiteTest::SetUp();
        // The shipped template with its viewer, not the five-line one.
        test::WriteFile(ProgramFolder() + "/Templates/java_index_template.htm",
                        test::ReadFile(test::BinaryDir() + "/bin/Templates/java_index_template.htm"));
        test::SeedMixedSite(Db());
        ASSERT_TRUE(test::SetParameterText(Db(), "IndexAppletOptions", "Bckg", "13158600"));  // 200,200,200
    }
};

TEST_F(IndexBrowserTest, TheViewerListsKeywordsAndTheChosenKeywordsPages) {
    CIndexGenerator gen(&Db());
    gen.SetSiteName("site");
    std::string page;
    gen.Generate(page, DataFolder() + "key words.htm", true);
    ASSERT_TRUE(Ok(gen)) << gen.GetLastReason();
    test::HeadlessBrowser browser(DataFolder());
    ASSERT_TRUE(browser.Ready()) << browser.Error();

    // Over http and opened from disk (where the viewer reads the data file's script form).
    for (bool disk : {false, true}) {
        SCOPED_TRACE(disk ? "from disk" : "over http");
        auto load = [&](const std::string& path, const std::string& name) {
            return disk ? browser.LoadFromDisk(path, name + "_disk") : browser.Load(path, name);
        };
        test::BrowserPage shown = load("key%20words.htm", "java_index");
        ASSERT_TRUE(shown.ok) << shown.error;
        const std::string& dom = shown.dom;
        ASSERT_NE(dom.find("pernoly-keywords"), std::string::npos) << dom;
        for (const char* keyword : {">apple<", ">banana<", ">home page<", ">pear<"})
            EXPECT_NE(dom.find(keyword), std::string::npos) << keyword;
        EXPECT_EQ(dom.find(">secret<"), std::string::npos) << "a phrase hidden everywhere";
        EXPECT_NE(dom.find("rgb(200, 200, 200)"), std::string::npos) << "the BACKGRND colour";
        EXPECT_NE(dom.find("applet code=\"IndexApplet.class\" width=\"345\" height=\"324\" style=\"display: none;\""),
                  std::string::npos)
            << "the fallback text stays visible";

        // The address names the keyword in any case.
        test::BrowserPage chosen = load("key%20words.htm#kw=APPLE", "java_index_apple");
        ASSERT_TRUE(chosen.ok) << chosen.error;
        size_t pages = chosen.dom.find("id=\"pernoly-pages\"");
        ASSERT_NE(pages, std::string::npos);
        std::string list = chosen.dom.substr(pages, chosen.dom.find("</ul>", pages) - pages);
        EXPECT_NE(list.find("href=\"http://x/\""), std::string::npos) << list;
        EXPECT_NE(list.find("href=\"http://x/h.htm\""), std::string::npos) << list;
        EXPECT_NE(list.find(">http://x/b.htm<"), std::string::npos) << "an untitled page shows its URL";
        EXPECT_EQ(list.find("d.gif"), std::string::npos) << "an image is no text page";

        // A broken escape chooses nothing and breaks nothing.
        test::BrowserPage broken = load("key%20words.htm#kw=%E0%A4", "java_index_broken_escape");
        ASSERT_TRUE(broken.ok) << broken.error;
        const std::string statusTag = "id=\"pernoly-status\">";
        size_t at = broken.dom.find(statusTag);
        ASSERT_NE(at, std::string::npos) << broken.dom;
        at += statusTag.size();
        EXPECT_EQ(broken.dom.substr(at, broken.dom.find('<', at) - at), "6 keywords");
    }
}

}  // namespace
}  // namespace pernoly
