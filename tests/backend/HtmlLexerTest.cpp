/*
 * Checks the HTML lexer by running pages through a tracing subclass and comparing the text of its
 * callbacks. Trace() makes a new stream and lexer for each page, so no lexer state passes from one
 * page to the next. The table from TraceCases() serves twice: each input alone against its
 * expected trace, and the inputs joined into one page that must give the same trace however the
 * reads are cut. Other tests cover skipping the rest of a page, a failing stream, the time for
 * megabyte inputs and the lookup functions.
 */
#include "backend/HtmlLexer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/TraceHtmlLexer.h"

namespace pernoly {
namespace {

using test::CTraceLexer;

// A single yylex() call scans the page to its end and returns 0. The chunk is the size of one
// read, so a small one makes tokens span several refills.
std::string Trace(const std::string& page, size_t chunk = 8192) {
    CMemoryPageStream stream(page, chunk);
    CTraceLexer lexer(&stream);
    EXPECT_EQ(lexer.yylex(), 0);
    return lexer.trace;
}

struct TraceCase {
    std::string input;
    std::string expected;
};

// The expected text fixes how callbacks are cut, not just what they add up to. In a quoted value a
// reference is a piece of its own: a&amp;b.html gives App(a), App(&) and App(b.html) before the
// joined Value(a&b.html). An unquoted value comes in one call and keeps a&amp;b undecoded.
const std::vector<TraceCase>& TraceCases() {
    static const std::vector<TraceCase> cases = {
        {"<A HREF='a&amp;b.html' NAME=top ISMAP>",
         "Tag(A) Name(HREF) Clear App(a) App(&) App(b.html) Value(a&b.html) Name(NAME) VName(top) "
         "Flag(ISMAP) "
         "Closed"},
        {"<a href=x.html#top src=../a.gif>",
         "Tag(A) Name(HREF) Value(x.html#top) Name(SRC) Value(../a.gif) Closed"},
        {"<a href=a&amp;b>", "Tag(A) Name(HREF) Value(a&amp;b) Closed"},
        {"<a b=>", "Tag(A) Name(B) Closed"},
        {"<img alt=\"a\n   b\">", "Tag(IMG) Name(ALT) Clear App(a) App(b) Value(ab) Closed"},
        {"<p title='x > y'>", "Tag(P) Name(TITLE) Clear App(x > y) Value(x > y) Closed"},
        // Quoted values hold < and > as a browser reads them.
        {"<p title=\"x > y\">", "Tag(P) Name(TITLE) Clear App(x > y) Value(x > y) Closed"},
        {"<p title='>'>", "Tag(P) Name(TITLE) Clear App(>) Value(>) Closed"},
        {"<a href=\"missing <x>.html\">",
         "Tag(A) Name(HREF) Clear App(missing <x>.html) Value(missing <x>.html) Closed"},
        {"&#65; &#0065; &#x41;", "Data(A) Layout( ) Data(A) Layout( ) Data(A)"},
        {"&#160;&nbsp;&#8217;", "Data(\xc2\xa0) Data(\xc2\xa0) Data(\xe2\x80\x99)"},
        // A reference to no character is U+FFFD, whatever its digits; a character needs no limit
        // of digits either.
        {"&#0;&#55296;&#123456789012;&AMP;",
         "Data(\xef\xbf\xbd) Data(\xef\xbf\xbd) Data(\xef\xbf\xbd) Data(&AMP;)"},
        {"&#xD800;&#XDFFF;&#x110000;&#x10FFFF;&#x00000000041;&#0000000065;",
         "Data(\xef\xbf\xbd) Data(\xef\xbf\xbd) Data(\xef\xbf\xbd) Data(\xf4\x8f\xbf\xbf) Data(A) Data(A)"},
        {"<a href='t&#xDFFF;u' title=\"&#0;\">",
         "Tag(A) Name(HREF) Clear App(t) App(\xef\xbf\xbd) App(u) Value(t\xef\xbf\xbdu) Name(TITLE) Clear "
         "App(\xef\xbf\xbd) Value(\xef\xbf\xbd) Closed"},
        {"<title>a&#xD800;b</title>", "Tag(TITLE) Closed Data(a) Data(\xef\xbf\xbd) Data(b) End(TITLE)"},
        {"&#146;&#129;&#x2019;&#xZZ;", "Data(\xe2\x80\x99) Data(&#129;) Data(\xe2\x80\x99) Data(&#xZZ;)"},
        {"&amp\nx &amp x &eacute;",
         "Data(&) Data(x) Layout( ) Data(&) Layout( ) Data(x) Layout( ) Data(\xc3\xa9)"},
        {"AT&T a<3", "Data(AT) Data(&T) Layout( ) Data(a) Data(<) Data(3)"},
        {"#define X #defined", "Layout( ) Data(X) Layout( ) Data(#defined)"},
        {"</a > </a b>", "End(A) Layout( ) Data(<) Data(/a) Layout( ) Data(b>)"},
        {"<br/>", "Tag(BR) Closed"},
        {"<a <b>", "Tag(A) Closed Data(b>)"},
        {"<a x=\"1\" \x01>", "Tag(A) Name(X) Clear App(1) Value(1) Error(\x01) Closed"},
        {"<script>a</scr'+'ipt>b</SCRIPT >c",
         "ScriptBegin Tag(SCRIPT) Closed Script(a) Script(<) Script(/scr'+'ipt>b) ScriptEnd End(SCRIPT) "
         "Data(c)"},
        {"<script>x</script", "ScriptBegin Tag(SCRIPT) Closed Script(x) Script(<) Script(/script)"},
        {"<!-- a -- b -->x", "Error(-) Data(x)"},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">x", "Data(x)"},
        {"<!x \"a>b\">c", "Data(c)"},
        {"<!x>y<!>z<?pi x>w<>v", "Data(y) Data(z) Data(w) Data(v)"},
        {"</>", "Error(</>)"},
        {"<plaintext>x<b>y</plaintext >z",
         "Tag(PLAINTEXT) Closed Data(x) Data(<) Data(b>y) End(PLAINTEXT) Data(z)"},
        {"<!x 1 @ @", "Error(@) Error( ) Error(@)"},
        {"<a href=\"x&#65;\">", "Tag(A) Name(HREF) Clear App(x) App(A) Value(xA) Closed"},
        {"<A\thref\n=\nv>", "Tag(A) Name(HREF) VName(v) Closed"},
        {std::string("a\0b", 3) + "<a\xe9>", std::string("Data(a\0b", 8) + ") Tag(A) Error(\xe9) Closed"},
    };
    return cases;
}

TEST(HtmlLexerTest, CallbackTraces) {
    for (const auto& c : TraceCases()) EXPECT_EQ(Trace(c.input), c.expected) << c.input;
}

TEST(HtmlLexerTest, ScriptComesInPiecesOf64) {
    // 100 characters come as pieces of 64 and 36, so a receiver that wants the whole script has to
    // join them.
    const std::string body(100, 'x');
    EXPECT_EQ(Trace("<script>" + body + "</script>"), "ScriptBegin Tag(SCRIPT) Closed Script(" + body.substr(0, 64) +
                                                          ") Script(" + body.substr(64) + ") ScriptEnd End(SCRIPT)");
}

// Buffer refills and backing up over read boundaries must not change a single token.
TEST(HtmlLexerTest, OneByteAndLargeReadsGiveTheSameTrace) {
    // The start tag takes 3014 bytes, the text 4000, the end tag 6 and the script tag 8, so the
    // script body runs from byte 7028 to 10028. Even reads of 8192 bytes therefore end inside a
    // token.
    std::string page = "<div class=\"" + std::string(3000, 'v') + "\">" + std::string(4000, 't') + "</div>";
    page += "<script>" + std::string(3000, 's') + "</script>";
    // Some inputs leave a construct open, such as the one with the @ signs, and can run into the
    // next one here. That is why the joined page is compared with its own large-read trace and not
    // with the expected texts.
    for (const auto& c : TraceCases()) page += c.input + "\n";
    const std::string big = Trace(page, 8192);
    EXPECT_EQ(Trace(page, 1), big);
    EXPECT_EQ(Trace(page, 7), big);
    // Equal traces could still share a cut value, so the 3000 characters must also appear in a
    // single Value.
    EXPECT_NE(big.find("Value(" + std::string(3000, 'v') + ")"), std::string::npos);
}

TEST(HtmlLexerTest, SkipToEndIgnoresTheRest) {
    class CSkipper : public CTraceLexer {
    public:
        using CTraceLexer::CTraceLexer;
        // The base is called first so that the STOP tag itself is in the trace. The skip is set in
        // the middle of that tag, whose attribute and Closed still arrive; the text and tag after
        // it do not. Names arrive in upper case, hence STOP for stop.
        int OnTag(const char* t, int n) override {
            CTraceLexer::OnTag(t, n);
            if (n == 4 && std::string(t, 4) == "STOP") SetSkipToEnd();
            return 1;
        }
    };
    const std::string page = "<b>x</b><stop a=1>y<b>z";
    CMemoryPageStream stream(page);
    CSkipper lexer(&stream);
    lexer.yylex();
    EXPECT_EQ(lexer.trace, "Tag(B) Closed Data(x) End(B) Tag(STOP) Name(A) VName(1) Closed");
}

TEST(HtmlLexerTest, ReadFailureThrows) {
    class CFailing : public CPageStream {
    public:
        size_t Read(void*, size_t) override { throw CPageReadError("gone", 5); }
    } failing;
    CTraceLexer lexer(&failing);
    try {
        lexer.yylex();
        FAIL() << "no exception";
    } catch (const CPageReadError& e) {
        EXPECT_EQ(e.GetOsError(), -1);
    }
}

// Each page used to take time quadratic in its length; the bound is only a hang guard.
TEST(HtmlLexerTest, MalformedPagesScanInLinearTime) {
    const size_t mb = 1 << 20;
    std::string words;
    while (words.size() < mb) words += "word ";
    // The second string is what the trace has to begin with. Each page is about a megabyte, where
    // work that grows with the square of the length would need some 10^12 steps and miss the bound
    // by far.
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"<!DOCTYPE html " + words, ""},
        {"<!-- " + words, ""},
        {"<a title='" + words, ""},
        {"<script>" + words, "Script"},
        {"<!x '" + std::string(mb, '"'), "Error(')"},
        {"<!x " + std::string(mb, '-'), ""},
        // A reference of a million digits reads once, as the character it saturates to.
        {"&#" + std::string(mb, '9') + ";x", "Data(\xef\xbf\xbd) Data(x)"},
        {"<a href=\"&#x" + std::string(mb, 'F') + ";\">", "Tag(A) Name(HREF) Clear App(\xef\xbf\xbd)"},
    };
    for (const auto& [page, first] : pages) {
        const auto start = std::chrono::steady_clock::now();
        CMemoryPageStream stream(page);
        CTraceLexer lexer(&stream);
        lexer.yylex();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(5)) << page.substr(0, 20);
        EXPECT_EQ(lexer.trace.substr(0, first.size()), first);
        // An empty prefix fits whatever the trace holds, so these pages are checked for something
        // else: their construct never ends, and no tag may be reported as closed.
        if (first.empty()) {
            EXPECT_EQ(lexer.trace.find("Closed"), std::string::npos);
        }
    }
}

TEST(HtmlLexerTest, Functions) {
    // The result is the length that remains: 8 characters with six trailing spaces give 2. Byte A0
    // is not trimmed, since in UTF-8 it can be the last byte of a character.
    EXPECT_EQ(TrimTrailingSpace("ab \t\r\n\v\f", 8), 2);
    EXPECT_EQ(TrimTrailingSpace("ab\xa0", 3), 3);
    EXPECT_EQ(TrimTrailingSpace("   ", 3), 0);
    // Names must match in full and in case, so quo and Quot find nothing, which shows as length 0.
    // The older names brkbar and die are known too.
    EXPECT_EQ(LookupEntityName("brkbar", 6).View(), "\xc2\xa6");
    EXPECT_EQ(LookupEntityName("die", 3).View(), "\xc2\xa8");
    EXPECT_EQ(LookupEntityName("yuml", 4).View(), "\xc3\xbf");
    EXPECT_EQ(LookupEntityName("quot", 4).View(), "\"");
    EXPECT_EQ(LookupEntityName("Quot", 4).length, 0);
    EXPECT_EQ(LookupEntityName("quo", 3).length, 0);
    // The code comes as decimal digits. Control characters such as 8 and 127 give nothing, 128 is
    // read as Windows-1252 and gives the euro sign, and 1114111 is the last code point, so one
    // more gives U+FFFD.
    EXPECT_EQ(LookupEntityCode("9", 1).View(), "\t");
    EXPECT_EQ(LookupEntityCode("8", 1).length, 0);
    EXPECT_EQ(LookupEntityCode("127", 3).length, 0);
    EXPECT_EQ(LookupEntityCode("128", 3).View(), "\xe2\x82\xac");
    EXPECT_EQ(LookupEntityCode("1114111", 7).length, 4);
    EXPECT_EQ(LookupEntityCode("1114112", 7).View(), "\xef\xbf\xbd");

    // 1 stands for JavaScript, 2 for VBScript and 0 for a language that is not known. Case is
    // ignored, and so are the parameters after a semicolon in a type, but vbscript2 is not taken
    // for vbscript.
    EXPECT_EQ(ScriptLanguageOfName("JavaScript1.2"), 1);
    EXPECT_EQ(ScriptLanguageOfName("JScript"), 1);
    EXPECT_EQ(ScriptLanguageOfName("jscript5"), 0);
    EXPECT_EQ(ScriptLanguageOfName("VBScript"), 2);
    EXPECT_EQ(ScriptLanguageOfName("tcl"), 0);
    EXPECT_EQ(ScriptLanguageOfType("TEXT/JavaScript; charset=x"), 1);
    EXPECT_EQ(ScriptLanguageOfType("application/x-javascript"), 1);
    EXPECT_EQ(ScriptLanguageOfType("application/javascript"), 0);
    EXPECT_EQ(ScriptLanguageOfType("text/vbscript"), 2);
    EXPECT_EQ(ScriptLanguageOfType("text/vbscript2"), 0);
}

}  // namespace
}  // namespace pernoly
