// The channel file's text is well-formed XML whatever the titles and URLs hold, and the
// instructions page keeps its fixed lines.
#include <gtest/gtest.h>

#include "generators/ChannelText.h"
#include "generators/WhatNewText.h"
#include "tests/generators/XmlLint.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

// Text after the last CR LF counts as a line too, so "a\r\nb" gives two lines, text that ends in
// CR LF gives a last empty one, and empty text gives one empty line. A lone CR or LF does not
// split; it stays inside its line, where a caller can look for it.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(text.substr(start, at - start));
    lines.push_back(text.substr(start));
    return lines;
}

TEST(ChannelText, HostileTextsStayWellFormed) {
    test::TempDir dir;
    std::string cdf;
    // XML 1.0 forbids the control characters \x01 and \x1f even as references, so they have to
    // vanish from the output, while the quotes, brackets and ampersands come out as entities.
    AppendChannelHeader(cdf, "Tom & Jerry's <\"best\"> \x01site", "http://www.x.com/a b?x=1&y=2", 6);
    AppendChannelItem(cdf, "a < b & \"c\"\x1f", "http://www.x.com/p?a=1&b=2");
    AppendChannelItem(cdf, "caf\xc3\xa9", "http://www.x.com/q");
    AppendChannelEnd(cdf);
    test::WriteFile(dir.File("c.cdf"), cdf);
    const auto lint = test::XmlLint(dir.File("c.cdf"));
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(cdf.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CHANNEL  \r\n", 0), 0u);
    // The title is written twice, as Title and as Abstract. The apostrophe stays as it is because
    // the attribute values stand in double quotes, and the blank in the URL is kept.
    EXPECT_NE(cdf.find("Title = \"Tom &amp; Jerry's &lt;&quot;best&quot;&gt; site\"\r\n"
                       "Abstract = \"Tom &amp; Jerry's &lt;&quot;best&quot;&gt; site\"\r\n"
                       "SELF = \"http://www.x.com/a b?x=1&amp;y=2\"\r\nFrequency = \"6\"\r\n>\r\n<ITEM \r\n"
                       "Title = \"a &lt; b &amp; &quot;c&quot;\"\r\nHREF= \"http://www.x.com/p?a=1&amp;b=2\"\r\n>\r\n</ITEM>"),
              std::string::npos)
        << cdf;
    // The 19 characters are 7 for the item's end tag, 2 for CR LF and 10 for the channel's end
    // tag, so no line end may follow.
    EXPECT_EQ(cdf.substr(cdf.size() - 19), "</ITEM>\r\n</CHANNEL>");
}

TEST(ChannelText, EmptyChannelIsWellFormed) {
    test::TempDir dir;
    std::string cdf;
    AppendChannelHeader(cdf, "", "file:///x/site.cdf", 0);
    AppendChannelEnd(cdf);
    test::WriteFile(dir.File("c.cdf"), cdf);
    const auto lint = test::XmlLint(dir.File("c.cdf"));
    EXPECT_EQ(lint.status, 0) << lint.output;
    EXPECT_EQ(lint.output, "");
}

TEST(ChannelText, InstructionsPageLines) {
    const std::string page = ChannelInstructionsPage("file:///home/u/my%20site/a&b.cdf");
    const auto lines = SplitCrLf(page);
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "<html>");
    // The URL is escaped for HTML only: & becomes an entity, and the existing %20 is not encoded
    // again.
    EXPECT_EQ(lines[14], "<p align=\"center\"><a href=\"file:///home/u/my%20site/a&amp;b.cdf\">");
    EXPECT_EQ(lines[17], "alt=\"iechannel.gif (1779 bytes)\" border=\"0\">");
    EXPECT_EQ(lines[20],
              " <li><font face=\"Arial\"><strong>Edit</strong> the Channel options by selecting the edit\tbutton.");
    EXPECT_EQ(lines[27], "\t<p><font face=\"Arial\">&nbsp;</font></p>");
    EXPECT_EQ(lines[30], "</HTML>");  // no line end after the last line
    EXPECT_EQ(page.find('\n'), 1u);   // only CR LF line ends
    for (const auto& line : lines) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
}

// The result carries its own leading blank, so it can be appended straight to a tag name. "Browser
// default" in either spelling, an empty name and a null pointer mean no attribute at all.
TEST(WhatNewText, FaceAttribute) {
    struct Case {
        const char* face;
        const char* attribute;
    } cases[] = {
        {"Times New Roman", " face=\"Times New Roman\""},
        {"Arial", " face=\"Arial\""},
        {"A\"B&C", " face=\"A&quot;B&amp;C\""},
        {"Browser default", ""},
        {"BROWSER DEFAULT", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhatNewFaceAttribute(c.face), c.attribute) << (c.face ? c.face : "(null)");
}

}  // namespace
}  // namespace pernoly
