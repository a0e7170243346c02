// The robots.txt rules: group choice by product token, the longest match with Allow winning a
// tie, "*" and "$", percent-encoding, the size cap, and linear time on hostile patterns.
#include <gtest/gtest.h>

#include <string>

#include "backend/RobotsTxt.h"

namespace pernoly {
namespace {

// One question to the rules: may this agent fetch this path?
struct Case {
    const char* agent;
    const char* path;
    bool allowed;
};

// Parses the file anew for each case, because Parse picks the group for the agent it is given and
// keeps that group's rules.
void ExpectCases(const std::string& file, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // All cases share one EXPECT line, so the trace is what names the failing agent and path.
        SCOPED_TRACE(std::string(c.agent) + " " + c.path);
        EXPECT_EQ(CRobotsRules::Parse(file, c.agent).IsAllowed(c.path), c.allowed);
    }
}

TEST(RobotsTxtTest, GroupsAreChosenByProductToken) {
    // Two agent lines in a row share the rules after them, so barbot and bazbot get the same
    // group. quxbot has no rules, but its group still counts as a match and keeps it out of "*".
    const std::string file =
        "User-Agent: *\n"
        "Disallow: *.gif$\n"
        "Disallow: /example/\n"
        "Allow: /publications/\n"
        "\n"
        "User-Agent: foobot\n"
        "Disallow:/\n"
        "Allow:/example/page.html\n"
        "Allow:/example/allowed.gif\n"
        "\n"
        "User-Agent: barbot\n"
        "User-Agent: bazbot\n"
        "Disallow: /example/page.html\n"
        "\n"
        "User-Agent: quxbot\n"
        "\n"
        "Sitemap: https://example.com/sitemap.xml\n";
    // For foobot, "Allow:/example/page.html" (18 characters) beats "Disallow:/" (1). The "*" group
    // is not merged in, so /publications/ stays closed to foobot. Pernoly has no group and falls
    // back to "*", where "*.gif$" blocks /images/a.gif but not /images/a.gif?x, as "$" demands the
    // end of the path.
    ExpectCases(file, {
                          {"foobot", "/example/page.html", true},
                          {"foobot", "/example/allowed.gif", true},
                          {"foobot", "/example/other.html", false},
                          {"foobot", "/", false},
                          {"FooBot", "/publications/", false},  // tokens match case-insensitively
                          {"barbot", "/example/page.html", false},
                          {"bazbot", "/example/page.html", false},
                          {"barbot", "/example/picture.gif", true},  // its group replaces "*"
                          {"quxbot", "/example/page.html", true},    // a group without rules
                          {"Pernoly", "/example/page.html", false},
                          {"Pernoly", "/images/a.gif", false},
                          {"Pernoly", "/images/a.gif?x", true},
                          {"Pernoly", "/publications/", true},
                          {"Pernoly", "/", true},
                          {"", "/example/", false},
                      });
    // A token is compared whole: "foobot-news" is not foobot.
    EXPECT_TRUE(CRobotsRules::Parse("User-agent: foobot-news\nDisallow: /\n", "foobot").IsAllowed("/a"));
    // In the file too, the version after the slash is dropped and case is ignored, so this line
    // does name foobot.
    EXPECT_FALSE(CRobotsRules::Parse("User-agent: FOOBOT/2.1\nDisallow: /\n", "foobot").IsAllowed("/a"));
    // Rules before any agent line belong to no group.
    EXPECT_TRUE(CRobotsRules::Parse("Disallow: /\nUser-agent: *\nAllow: /x\n", "foobot").IsAllowed("/a"));
    // A rule line ends a group: the agent after it starts another.
    const std::string split = "User-agent: a\nDisallow: /one\nUser-agent: b\nDisallow: /two\n";
    ExpectCases(split,
                {{"a", "/one", false}, {"a", "/two", true}, {"b", "/one", true}, {"b", "/two", false}});
}

TEST(RobotsTxtTest, LongestMatchWinsAndAllowWinsATie) {
    // Rules are listed in mixed order on purpose: position must not matter, only pattern length
    // and, on a tie, Allow.
    const std::string file =
        "# a comment\n"
        "User-agent: *   # another\n"
        "Allow: /example/page/\n"
        "Disallow: /example/page/disallowed.gif\n"
        "Disallow: /tie\n"
        "Allow: /tie\n"
        "Disallow: /fish*.php\n"
        "Disallow: /*.php$\n"
        "Allow: /ok*$\n"
        "Disallow: /ok\n"
        "Disallow: /exact$\n"
        "Disallow: /a$b\n"
        "Disallow: /**/deep/\n"
        "Disallow: \n"
        "Disallow: nolead\n"
        "Disallow: /q?*secret=\n";
    ExpectCases(file, {
                          {"x", "/example/page/", true},
                          {"x", "/example/page/disallowed.gif", false},
                          {"x", "/example/page/allowed.gif", true},
                          {"x", "/tie", true},
                          {"x", "/tie/more", true},
                          {"x", "/fish.php", false},
                          {"x", "/fishheads/catfish.php?parameters", false},
                          {"x", "/Fish.PHP", true},  // paths are case-sensitive
                          {"x", "/index.php", false},
                          {"x", "/index.php?x", true},
                          {"x", "/index.php5", true},
                          {"x", "/ok", true},  // "/ok*$" matches as "/ok" does, and is the longer
                          {"x", "/okay", true},
                          {"x", "/exact", false},
                          {"x", "/exact/", true},
                          {"x", "/a$b", false},  // "$" inside a pattern is an octet
                          {"x", "/ab", true},
                          {"x", "/x/y/deep/z", false},
                          {"x", "/deep/", true},
                          {"x", "/nolead", false},
                          {"x", "/q?a=1&secret=2", false},
                          {"x", "/q", true},
                          {"x", "/robots.txt", true},
                          {"x", "", true},
                      });
}

TEST(RobotsTxtTest, PercentEncodingIsNormalised) {
    // Patterns and paths are brought to one form before they are compared, so raw bytes,
    // upper-case and lower-case escapes of the same character must all meet.
    const std::string file =
        "User-agent: *\n"
        "Disallow: /foo/bar?baz=quz\n"
        "Disallow: /foo/bar?baz=https://foo.bar\n"
        "Disallow: /foo/bar/\xE3\x83\x84\n"
        "Disallow: /foo/%e3%83%85\n"
        "Disallow: /foo/bar/%62%61%7A\n"
        "Disallow: /sp ace\n"
        "Disallow: /100%\n";
    // "/foo/bar/%62%61%7A" decodes to /foo/bar/baz and so blocks both that path and
    // /foo/bar/%62az. The lone "%" in "/100%" becomes "%25", which blocks /100%25 and leaves the
    // shorter /100 free.
    ExpectCases(file, {
                          {"x", "/foo/bar?baz=quz", false},
                          {"x", "/foo/bar?baz=https%3A%2F%2Ffoo.bar", false},
                          {"x", "/foo/bar/%E3%83%84", false},
                          {"x", "/foo/bar/%e3%83%84", false},
                          {"x", "/foo/\xE3\x83\x85", false},
                          {"x", "/foo/bar/baz", false},
                          {"x", "/foo/bar/%62az", false},
                          {"x", "/foo/bar/bat", true},
                          {"x", "/sp%20ace", false},
                          {"x", "/100%25", false},
                          {"x", "/100", true},
                      });
    // Piece by piece: %2a becomes "*" and %41 becomes "A"; %25 stays escaped; the "%" of the
    // invalid %zz is itself escaped to %25; the control byte becomes %01; "~" is left alone.
    EXPECT_EQ(NormalizeRobotsPath("/a%2a%41%25%zz\x01~"), "/a*A%25%25zz%01~");
}

TEST(RobotsTxtTest, ProductTokenOfAUserAgent) {
    EXPECT_EQ(RobotsProductToken("Pernoly"), "Pernoly");
    // Leading blanks are skipped, then letters, "_" and "-" are taken up to the first other
    // character, here the digit 2.
    EXPECT_EQ(RobotsProductToken("  Pernoly_Bot-2/1.0 (X11; Linux)"), "Pernoly_Bot-");
    EXPECT_EQ(RobotsProductToken("Mozilla/4.0 (compatible; MSIE 5.0)"), "Mozilla");
    // Nothing usable before the slash gives an empty token; an agent with an empty name is judged
    // by the "*" group.
    EXPECT_EQ(RobotsProductToken("/1.0"), "");
}

TEST(RobotsTxtTest, ReadsUpToTheCapAndDropsTheLineItCuts) {
    // Starts with a UTF-8 byte order mark and uses CRLF line ends. If the mark were not skipped,
    // the agent line would not be recognised and /early would belong to no group.
    const std::string head = "\xEF\xBB\xBFUser-agent: *\r\nDisallow: /early\r\n";
    std::string file = head;
    // The padding loop stops at least 100 bytes before the cap, so the newline count computed
    // after it (cap - 14 - size) cannot wrap below zero.
    const std::string filler = "# padding padding padding padding padding padding\n";
    while (file.size() + filler.size() < kRobotsTxtMaxBytes - 100) file += filler;
    // "Disallow: /cutoff" is cut after "/cut" by the cap; "/late" lies wholly beyond it.
    file.append(kRobotsTxtMaxBytes - 14 - file.size(), '\n');
    // "Disallow: /cut" is 14 characters, and the file now ends 14 bytes before the cap, so the cap
    // falls exactly after "/cut".
    file += "Disallow: /cutoff\nDisallow: /late\n";
    ASSERT_GT(file.size(), kRobotsTxtMaxBytes);
    const CRobotsRules rules = CRobotsRules::Parse(file, "x");
    EXPECT_FALSE(rules.IsAllowed("/early"));
    // A cut line kept as it stands would block /cut and all that begins with it, more than the
    // file asked for.
    EXPECT_TRUE(rules.IsAllowed("/cut"));
    EXPECT_TRUE(rules.IsAllowed("/cutoff"));
    EXPECT_TRUE(rules.IsAllowed("/late"));
    // Just the /early rule remains; the padding, the cut line and the one beyond the cap add none.
    EXPECT_EQ(rules.RuleCount(), 1u);
    // Rules that were never parsed from a file forbid nothing.
    EXPECT_TRUE(CRobotsRules().IsAllowed("/"));
}

// A whole file of many-star patterns against a long path that nearly matches each: a
// backtracking matcher takes exponential time here; this one a pass per pattern.
TEST(RobotsTxtTest, HostilePatternsMatchInLinearTime) {
    // Each pattern is "/", then 40 times "*a", then "*b". The many stars leave a huge number of
    // ways to share out a run of a's.
    std::string line = "Disallow: /";
    for (int i = 0; i < 40; ++i) line += "*a";
    line += "*b\n";
    std::string file = "User-agent: *\n";
    while (file.size() + line.size() <= kRobotsTxtMaxBytes) file += line;
    const CRobotsRules rules = CRobotsRules::Parse(file, "x");
    // Checks that the file really is full of rules, as the timing would otherwise show little.
    EXPECT_GT(rules.RuleCount(), 5000u);
    const std::string path = "/" + std::string(4000, 'a');
    // The path has no "b", so each pattern matches up to its last letter and then fails, the worst
    // case for a matcher that retries.
    EXPECT_TRUE(rules.IsAllowed(path));
    // One final "b" completes the match, which shows that the speed does not come from giving up
    // early.
    EXPECT_FALSE(rules.IsAllowed(path + "b"));
}

}  // namespace
}  // namespace pernoly
