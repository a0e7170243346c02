/*
 * Runs short scripts through CJSParser and CJSLex and checks which string literals come out as
 * links, how escapes decode and which number each token gets. Links serves the selection and
 * filter tests: a recorder collects the parser's reports and the helper cuts the URL out of them.
 * The lexer tests bypass the parser and call NextToken themselves. The last test feeds one script
 * both as text and as a stream and demands identical reports.
 */
#include "backend/JSParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backend/Matcher.h"
#include "backend/PageStream.h"
#include "tests/backend/RecordingReporter.h"

namespace pernoly {
namespace {

using test::CRecordingReporter;

// Every literal of at least one byte is a candidate; the finder's own rules decide.
const Matcher& AnyText() {
    // Compiled once, on the first call, and kept for the whole run, so the pointer that Links
    // takes by default stays valid.
    static const Matcher m = [] {
        Matcher built;
        built.Compile("^.+$");
        return built;
    }();
    return m;
}

std::vector<std::string> Links(const std::string& script, const Matcher* include = &AnyText(),
                               const Matcher* exclude = nullptr) {
    CRecordingReporter reporter;
    CJSParser(&reporter, include, exclude).ParseText(script.data(), static_cast<long>(script.size()));
    std::vector<std::string> urls;
    // The URL starts at offset 2 and ends at the first separator: in "L a.html | (JavaScript)"
    // find gives 8, so 6 bytes are taken.
    for (const auto& r : reporter.reports) urls.push_back(r.substr(2, r.find(" | ") - 2));
    return urls;
}

using V = std::vector<std::string>;

TEST(JSParserTest, LiteralSelection) {
    // A + before or after a literal drops it, even across a comment or line break. A line break
    // inside a literal discards it and scanning goes on, while a literal cut off by the end of the
    // text is still reported.
    const std::vector<std::pair<std::string, V>> cases = {
        {"window.open('help.html')", {"help.html"}},
        {"'dir/' + name + '.html'", {}},
        {"f('a.html', 'b.html')", {"a.html", "b.html"}},
        {"x = 'a.html' 'b.html';", {"b.html"}},
        {"x = 'a.html' /* c */ + y;", {}},
        {"x = 'a.html' // c\n + y;", {}},
        {"s = \"end.html\"", {"end.html"}},
        {"f(''); g(\"\")", {}},
        {"s = 'broken\nx = 1; t = 'ok.html'", {"ok.html"}},
        {"s = 'cr\r\nx = 1; t = 'ok.html'", {"ok.html"}},
        {"<!-- 'hidden.html'\n'shown.html'", {"shown.html"}},
        {"a <! 'x.html'", {"x.html"}},
        {"/* 'never.html'", {}},
        {"s = 'x' +\n'y.html'", {}},
        {"n = 1.5e+3; s = 'n.html'", {"n.html"}},
        {"s = 'a\\'b'", {"a'b"}},
        {"s = 'zero\\0.html'", {}},
        {"s = 'unterminated", {"unterminated"}},
    };
    for (const auto& [script, expected] : cases) EXPECT_EQ(Links(script), expected) << script;
}

TEST(JSParserTest, Escapes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"'\\x41'", "A"},         {"'\\101'", "A"},        {"'\\u0041'", "A"},    {"'\\xZZ'", "xZZ"},
        {"'\\u12Z4'", "u12Z4"},   {"'\\x4'", "x4"},        {"'\\b\\f\\n\\r\\t'", "\b\f\n\r\t"},
        {"'\\u00e9'", "\xc3\xa9"}, {"'\\xe9'", "\xc3\xa9"}, {"'\\u2019'", "\xe2\x80\x99"},
        {"'\\477'", "'7"},        {"'\\q'", "q"},          {"'\\08'", std::string("\0", 1) + "8"},
    };
    for (const auto& [script, text] : cases) {
        CJSLex lex(script.data(), static_cast<long>(script.size()), true);
        EXPECT_EQ(lex.NextToken(), kJSString) << script;
        EXPECT_EQ(lex.GetStringText(), text) << script;
    }
    // A backslash does not carry a literal over a line break: the token is an error, and the text
    // read so far keeps the backslash.
    CJSLex broken("'a\\\nb'", -1, false);
    EXPECT_EQ(broken.NextToken(), kJSError);
    EXPECT_EQ(broken.GetStringText(), "a\\");
}

TEST(JSParserTest, TokenCodes) {
    const std::string script = "a >>>= b >>> c >>= d >> e >= f > g <<= h << i <= j < k == l != m && n || o ++ p -- "
                               "q += r -= s *= t /= u &= v |= w ^= x %= y ? z : $ . 1 ; , ( ) { } [ ] ! ~";
    CJSLex lex(script.data(), -1, false);
    std::vector<int> tokens;
    for (int t = lex.NextToken(); t != kJSEnd; t = lex.NextToken()) {
        if (t != kJSIdentifier) tokens.push_back(t);
    }
    // The longest operator wins, so >>>= is the single code 56 and not 45 plus a rest. The $ has
    // no entry because it lexes as an identifier.
    EXPECT_EQ(tokens, (std::vector<int>{56, 45, 55, 44, 29, 20, 54, 43, 28, 21, 27, 30, 31, 32, 33, 34, 46, 47, 48,
                                        49, 50, 51, 52, 53, 24, 25, 26, 8, 17, 18, 11, 12, 13, 14, 15, 16, 22, 57}));
    // With true, a whole run of blanks and tabs comes back as one token; the loop above gets none.
    CJSLex spaced("a  \t b", -1, false);
    EXPECT_EQ(spaced.NextToken(true), kJSIdentifier);
    EXPECT_EQ(spaced.NextToken(true), kJSWhiteSpace);
    EXPECT_EQ(spaced.NextToken(true), kJSIdentifier);
    EXPECT_EQ(spaced.NextToken(true), kJSEnd);
}

TEST(JSParserTest, MatchersFilterTheLiterals) {
    Matcher include, exclude;
    BuildPatternListMatcher({".*\\.html"}, include);
    BuildPatternListMatcher({"secret.*"}, exclude);
    // b.gif fails the include matcher; secret.html passes it but is then removed by the exclude
    // matcher.
    EXPECT_EQ(Links("f('a.html', 'b.gif', 'secret.html')", &include, &exclude), V{"a.html"});
    EXPECT_EQ(Links("f('a.html')", nullptr), V{});
    Matcher uncompiled;
    EXPECT_EQ(Links("f('a.html')", &uncompiled), V{});
    CRecordingReporter reporter;
    // Length 0 means no text at all, while -1 reads up to the terminating zero. Both runs share
    // one recorder, so the single report below comes from the second.
    CJSParser(&reporter, &include, nullptr).ParseText("f('a.html')", 0);
    EXPECT_TRUE(reporter.reports.empty());
    CJSParser(&reporter, &include, nullptr).ParseText("f('a.html')", -1);
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0], "L a.html | (JavaScript) | 8 0 -1 -1");
}

// A literal that straddles a read block is found, whatever the block size.
TEST(JSParserTest, StreamMatchesText) {
    for (size_t size : {16383u, 16384u, 40000u}) {
        std::string script(size, ' ');
        const std::string literal = "f('across.html');";
        // At size 40000 the 17 bytes start at 16375 and so span offset 16384. In the shorter
        // scripts they start 40 bytes before the end, clear of the 12 bytes written next.
        script.replace(std::min<size_t>(16375, size - 40), literal.size(), literal);
        script.replace(script.size() - 12, 12, "g('end.htm')");
        CRecordingReporter fromText, fromStream;
        CJSParser(&fromText, &AnyText(), nullptr).ParseText(script.data(), static_cast<long>(script.size()));
        CMemoryPageStream stream(script);
        EXPECT_EQ(CJSParser(&fromStream, &AnyText(), nullptr).ParseStream(stream), script.size());
        EXPECT_EQ(fromStream.reports, fromText.reports);
        // Without this count, two empty report lists would also compare equal.
        EXPECT_EQ(fromText.reports.size(), 2u) << size;
    }
}

}  // namespace
}  // namespace pernoly
