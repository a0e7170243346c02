#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace pernoly;

TEST(TextTest, Utf8CutNeverSplitsASequence) {
    const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a é € 😀
    const size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10};
    for (size_t n = 0; n <= 10; ++n) EXPECT_EQ(Utf8Cut(s, n).size(), expected[n]) << n;
    EXPECT_EQ(Utf8Cut(s, 100), s);
}

TEST(TextTest, Utf8RepairReplacesEveryByteThatStartsNoSequence) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\xC3\xA9\xF0\x9F\x98\x80", "a\xC3\xA9\xF0\x9F\x98\x80"},  // well formed stays
        {"\xFF", r},
        {"x\xC3", "x" + r},                  // cut at the end
        {"\xC0\xAF", r + r},                // overlong
        {"\xED\xA0\x80", r + r + r},         // surrogate
        {"\xE2\x82z", r + r + "z"},          // broken in the middle
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8Repair(c.in), c.out) << c.in;
}

TEST(TextTest, TrimUsesTheAsciiSetOnly) {
    EXPECT_EQ(TrimAscii(" \t\r\n\v\fx y\f "), "x y");
    EXPECT_EQ(TrimAscii("\xA0x\xA0"), "\xA0x\xA0");  // a Latin-1 no-break byte is not white space
    EXPECT_TRUE(EqualsNoCase("ABC", "abc"));
    EXPECT_FALSE(EqualsNoCase("\xC3\x89", "\xC3\xA9"));
}

TEST(TextTest, FindConnectPasswordsFindsEveryPasswordValueWhole) {
    auto hidden = [](std::string text) {
        for (const auto& [begin, end] : FindConnectPasswords(text)) text.replace(begin, end - begin, end - begin, '*');
        return text;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"DSN=a;UID=bob;PWD=s3c", "DSN=a;UID=bob;PWD=***"},
        {"pwd=s3c;DSN=a", "pwd=***;DSN=a"},
        {"DSN=a; Password = s;3", "DSN=a; Password =**;3"},
        {"DSN=a;PWD={a;b}}c};UID=x", "DSN=a;PWD=********;UID=x"},
        {"DSN=a;PWD={open;UID=x", "DSN=a;PWD=***********"},
        {"DSN=a;PWD=", "DSN=a;PWD="},
        {"DSN=PWD=x;UID=PWDx", "DSN=PWD=x;UID=PWDx"},
        {"Driver=/x.so;Database=/tmp/PWD=a.qdb", "Driver=/x.so;Database=/tmp/PWD=a.qdb"},
    };
    for (const auto& [connect, shown] : cases) EXPECT_EQ(hidden(connect), shown) << connect;
    EXPECT_TRUE(HoldsConnectPassword("UID=a;pwd=b"));
    EXPECT_FALSE(HoldsConnectPassword("DSN=a;UID=b"));
}

TEST(TextTest, MaskUrlPasswordsHidesEveryPasswordAndKeepsTheRest) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"https://bob:TopSecret@127.0.0.1:0/: Illegal port number",
         "https://bob:***@127.0.0.1:0/: Illegal port number"},
        {"ftp://a:p@ss@host", "ftp://a:***@host"},  // the last "@" ends the user part
        {"Bad URL: \"http://u:p@bad_host!\"", "Bad URL: \"http://u:***@bad_host!\""},
        {"x http://u:1@a/ and http://v:2@b?q=c:d@e", "x http://u:***@a/ and http://v:***@b?q=c:d@e"},
        {"http://bob@host/ http://:@h/ http://h/p?u=a:b@c",
         "http://bob@host/ http://:@h/ http://h/p?u=a:b@c"},
        {"http://host:80 mail bob:x@y", "http://host:80 mail bob:x@y"},  // the blank ends the URL
        {"no URL at all: a:b@c", "no URL at all: a:b@c"},
        // Slashes missing, doubled or turned round: the parser still finds the user part.
        {"http:bob:pw@127.0.0.1:0/: Illegal port number", "http:bob:***@127.0.0.1:0/: Illegal port number"},
        {"HTTP:\\\\bob:pw@h:0/ https:/\\bob:pw@h/ ftp:///bob:pw@h",
         "HTTP:\\\\bob:***@h:0/ https:/\\bob:***@h/ ftp:///bob:***@h"},
        {"xhttp:bob:pw@h mailto:bob:pw@h", "xhttp:bob:pw@h mailto:bob:pw@h"},
        // A "/", "#" or "?" typed in a password ends no URL that has no host and port before it.
        {"http://bob:s3c/ret@127.0.0.1:0/: Illegal port number",
         "http://bob:***@127.0.0.1:0/: Illegal port number"},
        {"(http://bob:s3c#r@t@h/) http://bob:s3c?ret@h/", "(http://bob:***@h/) http://bob:***@h/"},
        {"http:bob:a/b@h http:\\\\bob:a/b@h", "http:bob:***@h http:\\\\bob:***@h"},
        // A host and port before the path: an "@" in the path or query is no user part.
        {"http://127.0.0.1:8080/users/@bob: 404 http://[::1]:80/a@b",
         "http://127.0.0.1:8080/users/@bob: 404 http://[::1]:80/a@b"},
        // A URL inside another's query is a URL of its own.
        {"http://h/?next=http://eve:pw@x/", "http://h/?next=http://eve:***@x/"},
        // A backslash ends the authority of http, https and ftp as "/" does, not of another scheme.
        {"http://127.0.0.1:81\\@o:82/c/ ftp://h\\a:b@o/", "http://127.0.0.1:81\\@o:82/c/ ftp://h\\a:b@o/"},
        {"https://bob:pw@h\\@o/ http://bob:s3c\\ret@h:0/", "https://bob:***@h\\@o/ http://bob:***@h:0/"},
        {"gopher://bob:a\\b@h/", "gopher://bob:***@h/"},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskUrlPasswords(c.in), c.out) << c.in;
    // A text that is one URL as typed: a blank does not end it.
    EXPECT_EQ(MaskUrlPassword("http://bob:s3c ret@h:0/"), "http://bob:***@h:0/");
    EXPECT_EQ(MaskUrlPassword("http://h:80/a b@c"), "http://h:80/a b@c");
    // A URL that did not parse or names another scheme: all between its scheme and last "@".
    const struct {
        std::string in, out;
    } unread[] = {
        {"bob:pw@127.0.0.1:9/", "bob:***@127.0.0.1:9/"},
        {"mailto:bob:p@w@h/", "mailto:***@h/"},
        {"gopher://bob:pw@h:0/", "gopher://bob:***@h:0/"},  // found as any scheme's user part
        {"http://bob:s3c/ret@h:0/", "http://bob:***@h:0/"},
        {"b o b:pw@h", "***@h"},  // no scheme before the ":"
        {"bob@h/ x:y", "bob@h/ x:y"},  // no ":" before the "@": no password
        {"no at sign: here", "no at sign: here"},
    };
    for (const auto& c : unread) EXPECT_EQ(MaskUnreadUrl(c.in), c.out) << c.in;
}
