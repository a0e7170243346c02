/*
 * Runs page and script text through a real CRefChecker and looks at what reaches the fake driver.
 * Each test builds a driver, a group and a URL, creates the checker from them, and then calls
 * BeginCheck, ReadContent and EndCheck in that order. The finished record lands in the driver's
 * results, where Last() finds it, while the extractor's text gathers in driver.extracted.
 * JavaScript is switched on in the scan options before the checker is created.
 */
#include <gtest/gtest.h>

#include "backend/Matcher.h"
#include "backend/RefChecker.h"
#include "backend/UrlInfo.h"
#include "tests/backend/RefCheckerFakes.h"

namespace pernoly {
namespace {

using namespace test;

// FakeDriver gives no include matcher; this one gives a pattern for .html names, which 'pop.html'
// and 'one.html' match and 'two.gif' does not.
class ScriptDriver : public FakeDriver {
public:
    ScriptDriver() { BuildPatternListMatcher({".*\\.html"}, include); }
    const Matcher* GetIncludeMatcher() const override { return &include; }
    Matcher include;
};

// A page read by a real checker: links resolved against the page and applets against their
// codebase; the title, the size and the extractor text reach the result record.
TEST(ParserThroughCheckerTest, HtmlPageThroughTheChecker) {
    ScriptDriver driver;
    driver.scan.SetJavaScript(true);
    FakeGroup group("http://a.example/dir/page.html");
    FakeUrl url("http://a.example/dir/page.html");
    auto checker = CRefChecker::Create(driver, nullptr, group);
    ASSERT_TRUE(checker->BeginCheck(&url));
    // The href is unquoted, the title holds an entity, and the codebase lacks its closing slash,
    // yet must still act as a directory: dir/ + lib/ + A.class.
    const std::string page =
        "<title>Home &amp; away</title><a href=next.html>Next</a>"
        "<applet code=A.class codebase=lib></applet><script>open('pop.html')</script>";
    CMemoryFile file(page);
    CRefContentStream stream(file, "");
    checker->ReadContent(stream, CRefChecker::ContentKind::kHtml);
    checker->EndCheck();
    const CUrlInfo& r = driver.Last();
    EXPECT_EQ(r.GetTitle(), "Home & away");
    // Stops the test on a wrong count, as the indexing below would otherwise run past the vector.
    ASSERT_EQ(r.GetLinks().size(), 3u);
    EXPECT_EQ(r.GetLinks()[0].url, "http://a.example/dir/next.html");
    EXPECT_EQ(r.GetLinks()[0].text, "Next");
    EXPECT_EQ(r.GetLinks()[1].url, "http://a.example/dir/lib/A.class");
    EXPECT_EQ(r.GetLinks()[1].kind, 4);
    EXPECT_EQ(r.GetLinks()[2].url, "http://a.example/dir/pop.html");
    EXPECT_EQ(r.GetLinks()[2].kind, 8);
    EXPECT_EQ(r.GetSize(), static_cast<int32_t>(page.size()));
    // The extractor gets the page with its markup, byte for byte, and is told through BeginHtml
    // that it is HTML.
    EXPECT_EQ(driver.extracted, page);
    EXPECT_TRUE(driver.extractedAsHtml);
}

TEST(ParserThroughCheckerTest, ScriptFileThroughTheChecker) {
    ScriptDriver driver;
    driver.scan.SetJavaScript(true);
    FakeGroup group("http://a.example/s.js");
    FakeUrl url("http://a.example/s.js");
    auto checker = CRefChecker::Create(driver, nullptr, group);
    ASSERT_TRUE(checker->BeginCheck(&url));
    CMemoryFile file("f('one.html'); g('two.gif')");
    CRefContentStream stream(file, "");
    checker->ReadContent(stream, CRefChecker::ContentKind::kScript);
    checker->EndCheck();
    ASSERT_EQ(driver.Last().GetLinks().size(), 1u);
    EXPECT_EQ(driver.Last().GetLinks()[0].url, "http://a.example/one.html");
    EXPECT_EQ(driver.Last().GetLinks()[0].text, "(JavaScript)");
}

// A NUL in a script (of a page or a script file) reads as U+FFFD, as in the rest of the page:
// the string is not cut at it, and the link is the one a browser would request.
TEST(ParserThroughCheckerTest, ANulInAScriptIsTheReplacementCharacter) {
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the content, where a plain literal turned into a string
    // would end at it. U+FFFD is EF BF BD in UTF-8, hence %EF%BF%BD in the expected links.
    const struct {
        const char* url;
        std::string content;
        CRefChecker::ContentKind kind;
        const char* link;
    } cases[] = {
        {"http://a.example/dir/page.html", "<script>open('sc\0ript.html')</script>"s,
         CRefChecker::ContentKind::kHtml, "http://a.example/dir/sc%EF%BF%BDript.html"},
        {"http://a.example/s.js", "f('sc\0ript.html')"s, CRefChecker::ContentKind::kScript,
         "http://a.example/sc%EF%BF%BDript.html"},
    };
    for (const auto& c : cases) {
        // A fresh driver per case, since results and extracted text pile up in it.
        ScriptDriver driver;
        driver.scan.SetJavaScript(true);
        FakeGroup group(c.url);
        FakeUrl url(c.url);
        auto checker = CRefChecker::Create(driver, nullptr, group);
        ASSERT_TRUE(checker->BeginCheck(&url));
        CMemoryFile file(c.content);
        CRefContentStream stream(file, "");
        checker->ReadContent(stream, c.kind);
        checker->EndCheck();
        ASSERT_EQ(driver.Last().GetLinks().size(), 1u) << c.url;
        EXPECT_EQ(driver.Last().GetLinks()[0].url, c.link);
        EXPECT_EQ(driver.extracted.find('\0'), std::string::npos) << c.url;
    }
}

}  // namespace
}  // namespace pernoly
