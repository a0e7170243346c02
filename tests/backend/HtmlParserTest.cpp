/*
 * Checks the HTML parser by turning what it reports for a page into lines of text. Parse() runs a
 * page through a new parser with a recording reporter, checks that the whole page was read and
 * passed on, and returns the lines joined. The tables for links, meta data, forms and scripts
 * compare this text exactly, so the order of the reports counts as well as their content. Other
 * tests go to single parts, such as the attribute map of an action, the tag lookup and the date
 * parsers, or set a bound on the time for malformed pages.
 */
#include "backend/HtmlParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "backend/Matcher.h"
#include "backend/TagActions.h"
#include "tests/backend/RecordingReporter.h"

namespace pernoly {
namespace {

using test::CRecordingReporter;

// Built by the lambda at the first call and then shared, so it outlives the parsers that get its
// address. Plain links are not held to these patterns: the link table expects HREF=x to be
// reported, though x matches neither.
const Matcher& DefaultInclude() {
    static const Matcher m = [] {
        Matcher built;
        BuildPatternListMatcher({".*\\.(html?|gif|jpe?g|png|bmp|zip|exe|asp|pl|pdf)(\\?.*)?", ".*\\.dll\\?.*"}, built);
        return built;
    }();
    return m;
}

// Scripts are off by default. Language 1 is the number that the script language functions give for
// JavaScript; with 0, event handlers yield no links.
struct ParseOptions {
    bool javaScript = false;
    int language = 1;
    size_t chunk = 8192;
};

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The byte count and the fed text are checked here for each page, which holds just for pages that
// run to their end. A test that stops the parser early has to build its own.
std::string Parse(const std::string& page, ParseOptions options = {}) {
    CRecordingReporter reporter;
    CMemoryPageStream stream(page, options.chunk);
    CHtmlParser parser(&reporter, &stream, options.javaScript, false, &DefaultInclude(), nullptr, options.language);
    parser.Parse();
    EXPECT_EQ(parser.GetBytesRead(), static_cast<long>(page.size()));
    EXPECT_EQ(reporter.fed, page);
    return Join(reporter.reports);
}

// Gives the signature that the parser must reach if it updates its form with the same texts in the
// same order. The tests thus compare with a computed number and hold no literal one.
int32_t FormSignature(const std::vector<std::string>& fields) {
    CFormContext form(nullptr);
    for (const auto& f : fields) form.Update(f.data(), static_cast<long>(f.size()));
    return form.GetSignature();
}

// A link is reported once its text is complete, so an image inside an anchor comes before the
// anchor and lends it its ALT text or address. An anchor left open ends at the next anchor or at
// the end of the page, while a tag cut off before its closing bracket gives nothing.
TEST(HtmlParserTest, LinkTable) {
    // The two words and the space between them make 81 characters. The second word is kept whole
    // and the c after it is dropped, so long link text ends at a word.
    const std::string long60(60, 'a'), long20(20, 'b');
    // An L line holds the address, the text, the kind, the flags, the width and the height, with
    // -1 for a size that is absent or not usable. Flags add up: 1 for a width, 2 for a height, 4
    // for an ALT text and 8 for a width in percent. An image with WIDTH=50% HEIGHT=0 thus has 1 +
    // 2 + 8 = 11, while an applet does not accept the height of 0 and has 9.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<A HREF=x.html>Next page</A>", "L x.html | Next page | 0 0 -1 -1\n"},
        {"<A HREF=a.html>one<A HREF=b.html>two</A>", "L a.html | one | 0 0 -1 -1\nL b.html | two | 0 0 -1 -1\n"},
        {"<A HREF=a.html>text", "L a.html | text | 0 0 -1 -1\n"},
        {"<A HREF=x>Click <B>here</B> now</A>", "L x | Click here now | 0 0 -1 -1\n"},
        {"<A HREF=x>" + long60 + " " + long20 + " c</A>", "L x | " + long60 + " " + long20 + " | 0 0 -1 -1\n"},
        {"<A HREF=x><IMG SRC=b.gif ALT=Home></A>", "L b.gif | Home | 2 4 -1 -1\nL x | Home | 0 0 -1 -1\n"},
        {"<A HREF=x><IMG SRC=b.gif></A>", "L b.gif | b.gif | 2 0 -1 -1\nL x | b.gif | 0 0 -1 -1\n"},
        {"<A HREF=map.cgi><IMG SRC=m.gif ISMAP></A>",
         "L m.gif | m.gif | 2 0 -1 -1\nL map.cgi?0,0 | Server Map: m.gif | 0 256 -1 -1\n"},
        {"<A HREF='map.cgi?x=1#top'><IMG SRC=m.gif ISMAP></A>",
         "L m.gif | m.gif | 2 0 -1 -1\nL map.cgi?0,0 | Server Map: m.gif | 0 256 -1 -1\n"},
        {"<A HREF=x></A>", "L x | x | 0 0 -1 -1\n"},
        {"<IMG SRC=a.gif WIDTH=50% HEIGHT=0>", "L a.gif | a.gif | 2 11 50 0\n"},
        {"<IMG SRC=a.gif WIDTH=30px HEIGHT=-2 LOWSRC=l.gif>", "L a.gif | a.gif | 2 1 30 -1\nL l.gif | a.gif | 2 1 30 -1\n"},
        {"<APPLET CODE=A.class WIDTH=50% HEIGHT=0>", "L A.class | Applet | 4 9 50 -1\n"},
        {"<APPLET CODE=A.class ARCHIVE=a.jar CODEBASE=lib>",
         "L lib/A.class | Applet | 4 0 -1 -1\nL lib/a.jar | Applet | 4 0 -1 -1\n"},
        {"<APPLET ARCHIVE=a.jar>", ""},
        {"<OBJECT CLASSID='clsid:1234' CODEBASE='ax.cab#version=1,0'>", "L ax.cab#version=1,0 | clsid:1234 | 7 0 -1 -1\n"},
        {"<OBJECT CLASSID='java:Applet.class' CODEBASE=j ARCHIVE=a.jar TITLE=t>",
         "L j/Applet.class | t | 4 0 -1 -1\nL j/a.jar | t | 4 0 -1 -1\n"},
        {"<OBJECT CODEBASE=c DATA=m.mpg TYPE=video/mpeg>", "L c/m.mpg | ActiveX | 2 0 -1 -1\n"},
        {"<OBJECT DATA=m.swf>", ""},
        {"<LINK HREF=s.css>", ""},
        {"<LINK HREF=s.css REL=StyleSheet>", "L s.css | StyleSheet | 5 0 -1 -1\n"},
        {"<LINK HREF=n.html REL=next>", "L n.html | next | 1 0 -1 -1\n"},
        {"<FRAME SRC=f.html NAME=main><IFRAME SRC=i.html>", "L f.html | main | 10 0 -1 -1\nL i.html | <IFRAME> | 10 0 -1 -1\n"},
        {"<AREA HREF=r.html ALT=Room><AREA HREF=s.html>", "L r.html | Room | 0 0 -1 -1\nL s.html | Image map | 0 0 -1 -1\n"},
        {"<BASE HREF=http://x/ ID=b>", "B http://x/\n"},
        {"<SPAN HREF=s.html>", "L s.html | <SPAN> | 8 128 -1 -1\n"},
        {"<USES HREF=u.html TYPE=text/html>", "L u.html | <USES> | 1 64 -1 -1\n"},
        {"<PARAM NAME=movie VALUE=m.swf VALUETYPE=ref TYPE=video/x><PARAM NAME=n VALUE=v>",
         "L m.swf | movie | 2 64 -1 -1\n"},
        {"<BODY BACKGROUND=bg.gif CREDITS=c.html LOGO=l.gif>",
         "L bg.gif | Background | 2 32 -1 -1\nL c.html | Credits | 1 128 -1 -1\nL l.gif | Logo | 2 128 -1 -1\n"},
        {"<TD BACKGROUND=t.gif><BGSOUND SRC=s.wav>",
         "L t.gif | Table Cell Background | 2 32 -1 -1\nL s.wav | Background sound | 3 32 -1 -1\n"},
        {"<BLOCKQUOTE CITE=q.html><EMBED SRC=e.swf NAME=e>", "L q.html | <BLOCKQUOTE> | 1 0 -1 -1\nL e.swf | e | 1 0 -1 -1\n"},
        {"<SCRIPT SRC=s.js LANGUAGE=JavaScript></SCRIPT>", "L s.js | JavaScript | 6 0 -1 -1\n"},
        {"<INPUT TYPE=image SRC=go.gif ID=go ONCLICK='f()'>", "A go\nL go.gif | Input | 2 0 -1 -1\n"},
        {"<A NAME=top ID=t2></A><DIV ID=d1><SCRIPT ID=s></SCRIPT>", "A t2\nA top\nA d1\n"},
        {"<TITLE> My  page </TITLE>", "T My page\n"},
        {"<title>&lt;b&gt; &#8217;</title>", "T <b> \xe2\x80\x99\n"},
        {"<title>Hi", "T Hi\n"},
        // Markup inside a title is its text, as a browser shows it; nothing in it is a link.
        {"<title>Raw <b>x</b> &amp; \"q\"</title><p>", "T Raw <b>x</b> & \"q\"\n"},
        {"<TITLE>a<A HREF=x.html>b</a>&lt;</Title >", "T a<A HREF=x.html>b</a><\n"},
        {"<title>1 < 2 &</title>", "T 1 < 2 &\n"},
        {"<MULTICOL HREF=q.html><ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF HREF=r.html><blink>", ""},
        {"<a href=javascript:go('x.html')>j</a>", ""},
        {"<A HREF=x>a<B>b", "L x | ab | 0 0 -1 -1\n"},
        {"<A HREF=x", ""},
    };
    for (const auto& [page, expected] : cases) EXPECT_EQ(Parse(page), expected) << page;
}

TEST(HtmlParserTest, MetaData) {
    // Each HTTP-EQUIV pair gives an E line and each NAME pair an N line, followed by a line for
    // what was made of the value. Keywords are split at commas and semicolons, empty ones are
    // dropped, and punctuation goes from their ends but not from inside, so "(site) tools" becomes
    // "site) tools". A refresh gives a link just for URL=, with quotes around the address removed,
    // and a date that does not end in GMT gives no M line.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<META HTTP-EQUIV=Refresh CONTENT='5; URL=next.html'>",
         "E Refresh=5; URL=next.html\nL next.html | Client pull | 1 0 -1 -1\n"},
        {"<META HTTP-EQUIV=Refresh CONTENT=5>", "E Refresh=5\n"},
        {"<META HTTP-EQUIV=refresh CONTENT=\"0; url=&quot;x.html&quot;\">",
         "E refresh=0; url=\"x.html\"\nL x.html | Client pull | 1 0 -1 -1\n"},
        {"<META HTTP-EQUIV=REFRESH CONTENT=\"0;URL='q.html' \">", "E REFRESH=0;URL='q.html'\nL q.html | Client pull | 1 0 -1 -1\n"},
        {"<META HTTP-EQUIV=Refresh CONTENT='5; GO=next.html'>", "E Refresh=5; GO=next.html\n"},
        {"<META HTTP-EQUIV=Last-Modified CONTENT='Sun, 06 Nov 1994 08:49:37 GMT'>",
         "E Last-Modified=Sun, 06 Nov 1994 08:49:37 GMT\nM 784111777\n"},
        {"<META HTTP-EQUIV=Last-Modified CONTENT='Sun, 06 Nov 1994 08:49:37 EST'>",
         "E Last-Modified=Sun, 06 Nov 1994 08:49:37 EST\n"},
        {"<META NAME=keywords CONTENT='web, (site) tools;;robot.'>",
         "N keywords=web, (site) tools;;robot.\nK web\nK site) tools\nK robot\n"},
        {"<META NAME=Author CONTENT=' Ann '><META NAME=description CONTENT=About>",
         "N Author=Ann\nW Ann\nN description=About\nD About\n"},
        {"<META NAME=robots CONTENT=none SCHEME=s><META NAME=x CONTENT=''>",
         "N robots=none\nMeta robots=none ;s\nN x=\n"},
    };
    for (const auto& [page, expected] : cases) EXPECT_EQ(Parse(page), expected) << page;
}

TEST(HtmlParserTest, Forms) {
    // The signature takes the encoding, action, method and character set, then the tag, attribute
    // and value of the field. Missing ones count too: here the method is empty and the character
    // set is "unknown".
    const int32_t first = FormSignature({"application/x-www-form-urlencoded", "a", "", "unknown", "INPUT", "NAME", "q"});
    EXPECT_EQ(Parse("<FORM ACTION=a NAME=f><INPUT NAME=q></FORM>"), "F f " + std::to_string(first) + "\n");
    // The encoding and character set enter in lower case and the method in upper case, so the
    // spelling on the page makes no difference. ID goes before NAME as the name of the form. The
    // first form is reported although it has no end tag; the second, still open at the end of the
    // page, gives no line.
    const int32_t second = FormSignature({"multipart/form-data", "", "POST", "utf-8"});
    EXPECT_EQ(Parse("<FORM ID=a NAME=n ENCTYPE=Multipart/Form-Data METHOD=post ACCEPT-CHARSET=UTF-8><FORM NAME=b>"),
              "A a\nF a " + std::to_string(second) + "\n");
    // Signatures wrap in 32 bits and take bytes as signed.
    EXPECT_NE(FormSignature({"\xff\xfe"}), FormSignature({"\x7f\x7e"}));
}

TEST(HtmlParserTest, JavaScriptSwitch) {
    // Holds a script without a language, a javascript: address, an event handler, a VBScript block
    // and a script with a TYPE. With the switch on, the VBScript string is passed over, and so are
    // the parts of 'dir/' + name + '.html', which are no complete address.
    const std::string page =
        "<SCRIPT>window.open('help.html')</SCRIPT><A HREF=\"javascript:go('x.html')\">j</A>"
        "<BODY ONLOAD=\"f('y.html')\"><SCRIPT LANGUAGE=VBScript>x = \"v.html\"</SCRIPT>"
        "<SCRIPT TYPE=text/javascript>'dir/' + name + '.html'; z('pic.gif')</SCRIPT>";
    EXPECT_EQ(Parse(page), "");
    ParseOptions on;
    on.javaScript = true;
    EXPECT_EQ(Parse(page, on),
              "L help.html | (JavaScript) | 8 0 -1 -1\nL x.html | (JavaScript) | 8 0 -1 -1\n"
              "L y.html | (JavaScript) | 8 0 -1 -1\nL pic.gif | (JavaScript) | 8 0 -1 -1\n");
    // The header makes VBScript the language of event handlers, so the handler is no longer
    // searched for links.
    EXPECT_EQ(Parse("<META HTTP-EQUIV=Content-Script-Type CONTENT=text/vbscript><B ONCLICK=\"f('a.html')\">", on),
              "E Content-Script-Type=text/vbscript\n");
}

TEST(HtmlParserTest, EventHandlers) {
    const char* names[] = {"ONABORT",     "ONAFTERUPDATE", "ONBLUR",      "ONCHANGE",    "ONCLICK",  "ONDBLCLICK",
                           "ONERROR",     "ONFOCUS",       "ONKEYDOWN",   "ONKEYPRESS",  "ONKEYUP",  "ONLOAD",
                           "ONMOUSEDOWN", "ONMOUSEMOVE",   "ONMOUSEOUT",  "ONMOUSEOVER", "ONMOUSEUP", "ONMOVE",
                           "ONRESET",     "ONRESIZE",      "ONSELECT",    "ONSUBMIT",    "ONUNLOAD"};
    std::string attributes;
    std::vector<std::string> expected;
    for (const char* n : names) {
        attributes += std::string(" ") + n + "=\"f('" + n + ".html')\"";
        expected.push_back("L " + std::string(n) + ".html | (JavaScript) | 8 0 -1 -1");
    }
    // An attribute that merely starts with ON is no event handler, so no.html must not turn up.
    attributes += " ONWHATEVER=\"f('no.html')\"";
    // The links are expected in the byte order of their lines. The names above already stand in
    // that order; the sort keeps this true if one is added elsewhere in the list.
    std::sort(expected.begin(), expected.end());
    ParseOptions on;
    on.javaScript = true;
    EXPECT_EQ(Parse("<B" + attributes + ">", on), Join(expected));
    // These tags give no links from their handlers, even with scripts switched on.
    for (const char* tag : {"TITLE", "META", "SCRIPT", "STYLE", "USES"}) {
        EXPECT_EQ(Parse(std::string("<") + tag + attributes + ">", on), "") << tag;
    }
    on.language = 0;
    EXPECT_EQ(Parse("<B" + attributes + ">", on), "");
}

TEST(HtmlParserTest, StopEndsThePageAndDiscardsTheOpenAction) {
    const std::string page = "<A HREF=a.html>text text text text text text text text text text text</A>";
    CRecordingReporter reporter;
    // The first read of 10 bytes ends after "HREF=a.", inside the start tag. The stop comes after
    // that one feed, so nothing more is read and the unfinished link is dropped.
    reporter.stopAfterFeeds = 1;
    CMemoryPageStream stream(page, 10);
    CHtmlParser parser(&reporter, &stream, false, false, nullptr, nullptr, 1);
    parser.Parse();
    EXPECT_TRUE(parser.EndedEarly());
    EXPECT_EQ(parser.GetBytesRead(), 10);
    EXPECT_EQ(reporter.fed, page.substr(0, 10));
    EXPECT_TRUE(reporter.reports.empty());
}

TEST(HtmlParserTest, SplitReadsGiveTheSameFindings) {
    std::string page;
    // One copy takes more than 100 bytes, so the page is over 20,000 bytes long and reads of 8192
    // cut it as well.
    for (int i = 0; i < 200; ++i) {
        page += "<p>Text " + std::to_string(i) + " <a href='p" + std::to_string(i) + ".html' title=\"t\">link &amp; " +
                "more</a><img src=i.gif alt=\"x\ny\"><!-- c --><script>var s = 'q.html';</script>";
    }
    ParseOptions big, one;
    big.javaScript = one.javaScript = true;
    one.chunk = 1;
    const std::string expected = Parse(page, big);
    EXPECT_EQ(Parse(page, one), expected);
    // Equal results could both lack the end of the page; the link of the last copy shows that it
    // was reached.
    EXPECT_NE(expected.find("L p199.html | link & more | 0 0 -1 -1"), std::string::npos);
}

TEST(HtmlParserTest, LookupTagIgnoresCaseAndLongNames) {
    // Names are matched in full and without regard to case: A is known and AB is not. A tag that
    // is not in the table gives null, which a caller has to test before using the entry.
    EXPECT_STREQ(CHtmlParser::LookupTag("img", 3)->actionClass, "CImageAction");
    EXPECT_STREQ(CHtmlParser::LookupTag("Blockquote", 10)->name, "BLOCKQUOTE");
    EXPECT_EQ(CHtmlParser::LookupTag("MULTICOL", 8), nullptr);
    EXPECT_EQ(CHtmlParser::LookupTag("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF", 32), nullptr);
    EXPECT_NE(CHtmlParser::LookupTag("XMP", 3), nullptr);
    EXPECT_NE(CHtmlParser::LookupTag("A", 1), nullptr);
    EXPECT_EQ(CHtmlParser::LookupTag("AB", 2), nullptr);
}

// The parser reuses the action of a finished tag for the next tag of its class: nothing of
// the earlier tag may show through.
TEST(HtmlParserTest, ReusedActionsStartEmpty) {
    EXPECT_EQ(Parse("<A HREF=a.html NAME=n1>x</A><A HREF=b.html>y</A>"),
              "A n1\nL a.html | x | 0 0 -1 -1\nL b.html | y | 0 0 -1 -1\n");
    EXPECT_EQ(Parse("<IMG SRC=a.gif ALT=Home WIDTH=5><IMG SRC=b.gif>"),
              "L a.gif | Home | 2 5 5 -1\nL b.gif | b.gif | 2 0 -1 -1\n");
    // The first anchor becomes a server map through the ISMAP of its image. If that stayed on the
    // reused action, the second link would carry the flag 256 and not 0.
    EXPECT_EQ(Parse("<A HREF=m.cgi><IMG SRC=m.gif ISMAP></A><A HREF=n.html>t</A>"),
              "L m.gif | m.gif | 2 0 -1 -1\nL m.cgi?0,0 | Server Map: m.gif | 0 256 -1 -1\n"
              "L n.html | t | 0 0 -1 -1\n");
    // A blank title is not reported, and the text of the title before it must not come out a
    // second time.
    EXPECT_EQ(Parse("<TITLE>one</TITLE><TITLE> </TITLE>"), "T one\n");
}

// The using declaration lets the test call Attr and so look at the stored attributes directly,
// without a page or a parser.
class CAttributeProbe : public CAction {
public:
    using CAction::Attr;
};

TEST(TagActionTest, AttributeMap) {
    CAttributeProbe action;
    action.SetAttrName("HREF", 4);
    action.SetAttrValue("a", 1);
    action.AddAttrFlag("ISMAP", 5);
    action.SetAttrName("HREF", 4);
    action.SetAttrValue("b", 1);  // a repeated attribute keeps its last value
    action.SetAttrName("ALT", 3);
    action.AddAttrFlag("X", 1);   // the name waiting for its value outlives a flag
    action.SetAttrValue("pic", 3);
    action.SetAttrName("GONE", 4);
    action.SetAttrName("TITLE", 5);  // replaces the waiting name
    action.SetAttrValue("t", 1);
    action.SetAttrValue("v", 1);  // no name waiting: the empty name
    const std::pair<const char*, const char*> expected[] = {
        {"HREF", "b"}, {"ISMAP", ""}, {"ALT", "pic"}, {"X", ""}, {"TITLE", "t"}, {"", "v"}};
    for (const auto& [name, value] : expected) {
        // A flag is stored with an empty value, whereas a name that was never stored gives null.
        // The pointer is therefore tested before it is read.
        ASSERT_NE(action.Attr(name), nullptr) << name;
        EXPECT_EQ(*action.Attr(name), value) << name;
    }
    EXPECT_EQ(action.Attr("GONE"), nullptr);

    action.SetAttrName("WAITING", 7);
    // Recycle has to drop the waiting name along with the stored attributes. Otherwise the z below
    // would be stored under WAITING and not under the empty name.
    action.Recycle();
    EXPECT_EQ(action.Attr("HREF"), nullptr);
    EXPECT_EQ(action.Attr("ISMAP"), nullptr);
    action.SetAttrValue("z", 1);
    EXPECT_EQ(action.Attr("WAITING"), nullptr);
    ASSERT_NE(action.Attr(""), nullptr);
    EXPECT_EQ(*action.Attr(""), "z");
}

TEST(HtmlParserTest, Dates) {
    EXPECT_EQ(ParseRfc1123Date("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseRfc1123Date("Sun, 06 Nov 1994 08:49:37 gmt"), 784111777);
    // A day that the month does not have is refused, not carried over into March.
    EXPECT_EQ(ParseRfc1123Date("Sun, 30 Feb 1994 08:49:37 GMT"), kInvalidTime);
    // Refused although signed 32-bit seconds last until 19 January 2038. The limit is a matter of
    // the year: 2036 is still accepted below.
    EXPECT_EQ(ParseRfc1123Date("Fri, 01 Jan 2038 00:00:00 GMT"), kInvalidTime);
    EXPECT_EQ(ParseRfc850Date("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(ParseRfc850Date("Thursday, 01-Jan-70 00:00:00 GMT"), 0);
    EXPECT_EQ(ParseRfc850Date("Tuesday, 01-Jan-36 00:00:00 GMT"), 2082758400);
    EXPECT_EQ(ParseRfc850Date("Tuesday, 01-Jan-56 00:00:00 GMT"), kInvalidTime);  // 2056
    EXPECT_EQ(ParseRfc850Date("Tuesday, 01-Jan-57 00:00:00 GMT"), kInvalidTime);  // 1957
    EXPECT_EQ(ParseAsctimeDate("Sun Nov  6 08:49:37 1994"), 784111777);
    // A day with too many digits for an integer must be refused, not wrap round to some valid day.
    EXPECT_EQ(ParseAsctimeDate("Sun Nov 99999999999999 08:49:37 1994"), kInvalidTime);
    EXPECT_EQ(MonthOfName("dec"), 12);
    EXPECT_EQ(MonthOfName("Dez"), 0);
}

TEST(HtmlParserTest, HostileAttributes) {
    const std::string refresh = "<META HTTP-EQUIV=Refresh CONTENT='1; URL=" + std::string(100000, 'u') + "'>";
    EXPECT_NE(Parse(refresh).find("L " + std::string(100000, 'u') + " | Client pull"), std::string::npos);
    // Sizes that do not fit an integer count as not given: both stay at -1 and no flag is set.
    EXPECT_EQ(Parse("<IMG SRC=a.gif WIDTH=123456789012345678901234567890 HEIGHT=99999999999>"), "L a.gif | a.gif | 2 0 -1 -1\n");
    // A delay that overflows spoils the whole refresh, so its address does not become a link
    // either.
    EXPECT_EQ(Parse("<META HTTP-EQUIV=Refresh CONTENT='99999999999999999999; URL=x.html'>").find("L "), std::string::npos);
    const std::string huge(1 << 20, 'v');
    EXPECT_EQ(Parse("<IMG ALT=\"" + huge + "\" SRC=a.gif>"), "L a.gif | " + huge + " | 2 4 -1 -1\n");
}

// Malformed pages must not make the parser slow; the bound is only a hang guard.
TEST(HtmlParserTest, MalformedPagesParseInLinearTime) {
    const size_t mb = 1 << 20;
    // Four of the pages open a construct that never ends, filled with characters that could make a
    // scanner start over; the last is link text made of ampersands. Parse() also checks that the
    // parser reads each page to its end.
    for (const std::string& page : {"<!DOCTYPE html " + std::string(mb, 'w'), "<!-- " + std::string(mb, '-'),
                                    "<a title='" + std::string(mb, 'x'), "<script>" + std::string(mb, '<'),
                                    "<a href=x>" + std::string(mb, '&')}) {
        const auto start = std::chrono::steady_clock::now();
        Parse(page);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << page.substr(0, 12);
    }
}

}  // namespace
}  // namespace pernoly
