/*
 * Exercises the pattern matcher from compiling to matching: syntax, error codes, joining and
 * copying, pattern lists, running time and use from several threads. A Matcher is compiled from a
 * pattern, built from a literal graph or filled by BuildPatternListMatcher, and is then asked
 * whether a text matches. Until a compile succeeds, and again after one fails, it matches nothing;
 * several tests rely on this state.
 */
#include "backend/Matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace pernoly {
namespace {

// Written without anchors, because BuildPatternListMatcher matches whole texts by itself; where
// Compile is called directly, the tests add ^ and $ by hand.
const std::vector<std::string> kDefaultIncludes = {
    ".*\\.(html?|gif|jpe?g|png|bmp|zip|exe|asp|pl|pdf)(\\?.*)?",
    ".*\\.dll\\?.*",
};

struct MatchCase {
    const char* pattern;
    // A std::string, so that a text can hold a zero byte.
    std::string text;
    bool expected;
};

TEST(MatcherTest, MatchTable) {
    // An unanchored pattern may match anywhere in the text. A reversed range such as [c-a] works
    // like [a-c]. The set [] is empty and matches nothing, so [^] takes any byte. Braces are plain
    // characters, and so is a ^ after the start.
    const std::vector<MatchCase> cases = {
        {"^a.c$", "abc", true},
        {"^a.c$", "abcd", false},
        {"^a.c$", "xabc", false},
        {"b", "abc", true},
        {"^ab", "abcd", true},
        {"bc$", "abc", true},
        {"bc$", "abcx", false},
        {"^(ab|cd)*$", "", true},
        {"^(ab|cd)*$", "ab", true},
        {"^(ab|cd)*$", "abcd", true},
        {"^(ab|cd)*$", "abc", false},
        {"^(ab|cd)+$", "", false},
        {"^(ab|cd)+$", "cdab", true},
        {"^ab?c$", "ac", true},
        {"^ab?c$", "abbc", false},
        {"^a|b$", "b", true},
        {"^x(a|b|c)y$", "xcy", true},
        {"^x(a|b|c)y$", "xdy", false},
        {"^[a-c]$", "b", true},
        {"^[a-c]$", "[", false},
        {"^[^a-c]$", "d", true},
        {"^[^a-c]$", "\xc8", true},
        {"^[^a-c]$", "b", false},
        {"^[c-a]$", "a", true},
        {"^[c-a]$", "d", false},
        {"^[]x$", "x", false},
        {"^[^]$", "q", true},
        {"^[a\\]]$", "]", true},
        {"^[a-]$", "-", true},
        {"^\\.$", ".", true},
        {"^\\.$", "x", false},
        {"^a{1}$", "a{1}", true},
        {"^\xe9t\xe9$", "\xe9t\xe9", true},
        {"^\xe9$", "e", false},
        {"x^y", "ax^y", true},
        {"^A$", "a", false},
        {"^a.b$", std::string("a\0b", 3), true},
        {"^(a*)*$", "aaaa", true},
        {"^(a*)*b$", "aaab", true},
        {"^(a?)+b$", "aab", true},
        {"^(a?)+b$", "aac", false},
    };
    for (const auto& c : cases) {
        Matcher m;
        ASSERT_EQ(m.Compile(c.pattern), 0u) << c.pattern;
        EXPECT_EQ(m.Match(c.text), c.expected) << c.pattern << " / " << c.text;
    }
}

TEST(MatcherTest, LengthOrTerminatingZero) {
    Matcher m;
    ASSERT_EQ(m.Compile("^ab$"), 0u);
    // The array holds ab, a zero, cd and the closing zero. Length -1 stops at the first zero and
    // sees "ab"; length 5 sees all five bytes, and the dot in the second pattern takes the zero.
    const char text[] = "ab\0cd";
    EXPECT_TRUE(m.Match(text, -1));
    EXPECT_FALSE(m.Match(text, 5));
    EXPECT_TRUE(m.Match(text, 2));
    EXPECT_FALSE(m.Match(text, 1));
    ASSERT_EQ(m.Compile("^ab.cd$"), 0u);
    EXPECT_TRUE(m.Match(text, 5));
    EXPECT_FALSE(m.Match(text, -1));
}

TEST(MatcherTest, ErrorTable) {
    // The code is the character where parsing stopped, -1 when the pattern ends too early, or 0
    // for a group left open. So "a$b" gives 'b', since nothing may follow the $.
    const std::vector<std::pair<const char*, int>> cases = {
        {"a**", '*'}, {"(ab", 0},   {"[ab", -1}, {"ab)", ')'}, {"a$b", 'b'}, {"", -1},
        {"$", '$'},   {"^$", '$'}, {"^", -1},   {"a|", -1},   {"a\\", -1},  {"?a", '?'},
        {"a||b", '|'}, {"()", ')'}, {"[a-", -1}, {"[\\", -1},
    };
    for (const auto& [pattern, code] : cases) {
        Matcher m;
        // Starts from a working matcher, so the checks below show that a failed compile also
        // discards the old graph; otherwise "x" would still match.
        ASSERT_EQ(m.Compile("^x$"), 0u);
        // A value that no case expects, so a code that was never written shows up.
        int error = 12345;
        EXPECT_EQ(m.Compile(pattern, &error), kMatcherInvalidArgument) << pattern;
        EXPECT_EQ(error, code) << pattern;
        EXPECT_FALSE(m.IsCompiled());
        EXPECT_TRUE(m.Graph().IsEmpty());
        EXPECT_FALSE(m.Match("x")) << pattern;
        EXPECT_FALSE(m.Match("")) << pattern;
    }
}

TEST(MatcherTest, UncompiledMatchesNothingEvenAfterUnion) {
    Matcher never;
    EXPECT_FALSE(never.Match("x"));
    Matcher good;
    ASSERT_EQ(good.Compile("x"), 0u);
    // Joining does not bring an uncompiled matcher to life. The target must hold a compiled
    // pattern before others are added.
    never.Union(good);
    EXPECT_FALSE(never.Match("x"));

    Matcher failed;
    EXPECT_NE(failed.Compile("(x"), 0u);
    failed.Union(good);
    EXPECT_FALSE(failed.Match("x"));
}

TEST(MatcherTest, UnionAndCopy) {
    Matcher a, b;
    ASSERT_EQ(a.Compile("^ab$"), 0u);
    ASSERT_EQ(b.Compile("^c(d|e)+$"), 0u);
    a.Union(b);
    EXPECT_TRUE(a.Match("ab"));
    EXPECT_TRUE(a.Match("cded"));
    EXPECT_FALSE(a.Match("abc"));
    EXPECT_TRUE(b.Match("ce"));
    EXPECT_FALSE(b.Match("ab"));
    Matcher copy(a);
    // Recompiling replaces the joined graph in a, while the copy made before keeps matching the
    // old patterns.
    a.Compile("^z$");
    EXPECT_TRUE(copy.Match("cd"));
    EXPECT_FALSE(copy.Match("z"));

    // The dot is a plain character here. Without an end mark "a.bc" matches as soon as "a.b" is
    // read; AppendEnd then requires the text to stop there.
    Matcher literal(MatchGraph::FromLiteral("a.b"));
    EXPECT_TRUE(literal.Match("a.b"));
    EXPECT_TRUE(literal.Match("a.bc"));
    EXPECT_FALSE(literal.Match("axb"));
    literal.AppendEnd();
    EXPECT_FALSE(literal.Match("a.bc"));
}

TEST(MatcherTest, DefaultIncludePatterns) {
    Matcher m;
    BuildPatternListMatcher(kDefaultIncludes, m);
    ASSERT_TRUE(m.IsCompiled());
    EXPECT_TRUE(m.Match("a.html"));
    EXPECT_TRUE(m.Match("dir/a.htm"));
    EXPECT_TRUE(m.Match("pic.jpeg?v=2"));
    EXPECT_TRUE(m.Match("prog.dll?x"));
    // The query part is only accepted after one of the listed extensions, and case counts, so .JPG
    // fails as well.
    EXPECT_FALSE(m.Match("x.php?y"));
    EXPECT_FALSE(m.Match("img.JPG"));
    EXPECT_FALSE(m.Match("dir/"));
    EXPECT_FALSE(m.Match("a.htmlx"));
}

TEST(MatcherTest, PatternListSkipsBadPatternsAndUserAnchors) {
    Matcher m;
    std::vector<size_t> rejected;
    // Positions 0 and 4 do not compile and are reported by index; the rest still work. A user's
    // own ^ or $ does no harm, but the escaped $ in the fourth pattern stays a character to match.
    BuildPatternListMatcher({"(bad", "x$", "^y", "a\\$", "[", "^z$"}, m, &rejected);
    EXPECT_EQ(rejected, (std::vector<size_t>{0, 4}));
    EXPECT_TRUE(m.Match("x"));
    EXPECT_TRUE(m.Match("y"));
    EXPECT_TRUE(m.Match("a$"));
    EXPECT_TRUE(m.Match("z"));
    EXPECT_FALSE(m.Match("xx"));
    EXPECT_FALSE(m.Match("a"));

    Matcher none;
    // When no pattern is usable the matcher stays uncompiled, so an empty list matches nothing
    // rather than everything.
    BuildPatternListMatcher({"(", ")"}, none);
    EXPECT_FALSE(none.IsCompiled());
    Matcher empty;
    BuildPatternListMatcher({}, empty);
    EXPECT_FALSE(empty.IsCompiled());
    EXPECT_FALSE(empty.Match("a.html"));
}

// Each case would take exponential time (or never end) without merging equal states; the
// bound is only a hang guard.
TEST(MatcherTest, AdversarialPatternsRunInLinearTime) {
    std::string slashes;
    for (int i = 0; i < 64; ++i) slashes += "a/";
    std::string repeated;
    for (int i = 0; i < 1000; ++i) repeated += "a.html?";
    const std::string as(30, 'a');
    struct Case {
        std::string pattern, text;
        bool expected;
    } cases[] = {
        {"^(a*)*b$", as, false},
        {"^(a*)*b$", as + "b", true},
        {"^(a?)+b$", as, false},
        {"^(a?)+b$", as + "b", true},
        {"^(.*/)*index$", slashes + "x", false},
        {"^(.*/)*index$", slashes + "index", true},
        {"^" + kDefaultIncludes[0] + "$", repeated, true},
        {"^" + kDefaultIncludes[0] + "$", repeated + "\x01", true},
        {"^(a|a)*(a|a)*(a|a)*c$", std::string(5000, 'a'), false},
    };
    for (const auto& c : cases) {
        Matcher m;
        ASSERT_EQ(m.Compile(c.pattern), 0u) << c.pattern;
        // The clock starts after Compile, so only matching counts against the limit.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(m.Match(c.text), c.expected) << c.pattern;
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Backtracking would take years on these; a wide guard keeps a loaded machine from failing it.
        EXPECT_LT(elapsed, std::chrono::seconds(10)) << c.pattern;
    }
}

TEST(MatcherConcurrencyTest, SixteenThreadsShareOneMatcher) {
    Matcher m;
    BuildPatternListMatcher(kDefaultIncludes, m);
    std::vector<std::string> texts;
    for (int i = 0; i < 200; ++i) {
        texts.push_back("dir" + std::to_string(i) + (i % 3 == 0 ? ".html" : i % 3 == 1 ? ".php" : ".dll?q"));
    }
    std::vector<bool> expected;
    // Worked out on one thread before the others start; from then on the threads only read the
    // matcher, the texts and these results.
    for (const auto& t : texts) expected.push_back(m.Match(t));
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        // t is copied because the loop changes it while threads run. The rest is shared by
        // reference and outlives them thanks to the joins below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                for (size_t i = 0; i < texts.size(); ++i) {
                    // Shifts the starting text by 7 per thread, so thread 15 begins at 105 and
                    // different texts are matched at the same time.
                    const size_t k = (i + t * 7) % texts.size();
                    if (m.Match(texts[k]) != expected[k]) ++mismatches;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Of 200 texts, 67 end in .html, 67 in .php and 66 in .dll?q; the first and last groups match,
    // 67 + 66 = 133. This keeps the comparison from passing with results that are all false.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), true), 133);
}

}  // namespace
}  // namespace pernoly
