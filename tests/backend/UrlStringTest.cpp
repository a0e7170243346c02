/*
 * Checks how URLs are parsed into parts, composed again, resolved against a base and stored in an
 * archive, mostly with tables whose rows hold a text and the results expected from it. A row
 * typically goes through one CUrlString constructor and then the accessors and GetUrl, so a change
 * in the parser shows in the parts as well as in the composed text. Free helpers that work on
 * plain text, such as RemoveDotSegments and WithoutUserInfo, are called directly, and the
 * character sets are compared member by member. One test runs random texts through parse, compose
 * and parse again on several threads. The tests share only constant data, so their order does not
 * matter.
 */
#include "backend/UrlString.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "backend/Archive.h"
#include "backend/CharSet.h"

using namespace pernoly;

namespace {

struct ParseCase {
    const char* text;
    const char* error;  // "" for none
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    const char* composed;  // GetUrl(true, with user info); null to skip
};

const ParseCase kParseCases[] = {
    {"h/a/b.htm", "", "http", "h", 80, "/a/b.htm", "http://h/a/b.htm"},
    {"HTTP://U:P@H:8080/x;p?q=1#top", "", "http", "h", 8080, "/x", "http://U:P@h:8080/x;p?q=1#top"},
    {"http://h:80/x", "", "http", "h", 80, "/x", "http://h/x"},
    {"http://h:/x", "Illegal port number", "http", "h", 0, "/x", nullptr},
    {"http://h:70000/x", "Illegal port number", "http", "h", 0, "/x", nullptr},
    {"http://h:-1/x", "Illegal port number", "http", "h", 0, "/x", nullptr},
    {"http://h:0/x", "Illegal port number", "http", "h", 0, "/x", nullptr},
    {"http://h:80abc/x", "Illegal port number", "http", "h", 0, "/x", nullptr},
    {"http://h: 81 /x", "", "http", "h", 81, "/x", "http://h:81/x"},
    {"http:///x", "Missing hostname", "http", "", 80, "/x", nullptr},
    {"http://:80/x", "Missing hostname", "http", "", 80, "/x", nullptr},
    {"http://h./", "Illegal hostname", "http", "h.", 80, "/", nullptr},
    {"http://.h/", "Illegal hostname", "http", ".h", 80, "/", nullptr},
    {"http://h_/", "Illegal hostname", "http", "h_", 80, "/", nullptr},
    {"http://300.1.1.1/", "Illegal IP Address", "http", "300.1.1.1", 80, "/", nullptr},
    {"http://0.0.0.0/", "Illegal IP Address", "http", "0.0.0.0", 80, "/", nullptr},
    {"http://224.0.0.1/", "Illegal IP Address", "http", "224.0.0.1", 80, "/", nullptr},
    {"http://99999999999.1.1.1/", "Illegal IP Address", "http", "99999999999.1.1.1", 80, "/", nullptr},
    {"http://1.2.3/", "Illegal hostname", "http", "1.2.3", 80, "/", nullptr},
    {"http://1.2.3.4.5/", "Illegal hostname", "http", "1.2.3.4.5", 80, "/", nullptr},
    {"http://0.1.2.3/", "", "http", "0.1.2.3", 80, "/", "http://0.1.2.3/"},
    {"https://h/", "", "https", "h", 443, "/", "https://h/"},
    {"ftp://u@h:2121", "", "ftp", "h", 2121, "/", "ftp://u@h:2121/"},
    {"http://h/a/./b/../c", "", "http", "h", 80, "/a/c", "http://h/a/c"},
    {"", "Empty URL reference", "", "", 0, "", nullptr},
    {" \t\x01\r\n", "Empty URL reference", "", "", 0, "", nullptr},
    {"name:8080/x", "", "name", "", 0, "8080/x", "name:8080/x"},
    {"file:///c|/dir/x.htm", "", "file", "", 0, "/c|/dir/x.htm", "file:///c|/dir/x.htm"},
    {"file://h\xE2\x80\x98/x", "Illegal hostname", "file", "h\xE2\x80\x98", 0, "/x", nullptr},
    {"file:x.htm", "", "file", "", 0, "/x.htm", "file:///x.htm"},
    {"mailto:a@b.c", "", "mailto", "", 0, "a@b.c", "mailto:a@b.c"},
    {"nntp://h/x", "", "nntp", "h", 119, "/x", "nntp://h/x"},
    {"1a:b", "Illegal scheme name", "", "", 0, "", nullptr},
    {"-x:y", "Illegal scheme name", "", "", 0, "", nullptr},
    {"  http://h/x  ", "", "http", "h", 80, "/x", "http://h/x"},
    {"http://h/x?", "", "http", "h", 80, "/x", "http://h/x"},
};

}  // namespace

TEST(UrlStringTest, ParseAndComposeTable) {
    for (const auto& c : kParseCases) {
        SCOPED_TRACE(c.text);
        // No base is passed, so a text without a scheme is taken as http and its first segment as
        // the host: "h/a/b.htm" gives host "h" and path "/a/b.htm".
        CUrlString u(c.text);
        EXPECT_EQ(u.HasError(), *c.error != 0);
        // The error text is compared only where a row names one, so nothing is laid down here
        // about the text a good URL returns.
        if (*c.error) {
            EXPECT_EQ(u.GetErrorText(), c.error);
        }
        EXPECT_EQ(u.GetScheme(), c.scheme);
        EXPECT_EQ(u.GetHost(), c.host);
        EXPECT_EQ(u.GetPort(), c.port);
        EXPECT_EQ(u.GetPath(), c.path);
        // The rows that expect an error are the ones with a null here, because a failed parse has
        // no composed text to hold it against.
        if (c.composed) {
            EXPECT_EQ(u.GetUrl(true, true), c.composed);
        }
    }
}

// The parts differ in whether they keep their delimiter: parameters come back with ";" and the
// query with "?", but the fragment without "#". Code that joins the parts by hand has to add only
// the last one.
TEST(UrlStringTest, PartsAndUserInfoLeftOutOfComposedText) {
    CUrlString u("HTTP://U:P@H:8080/x;p?q=1#top");
    EXPECT_EQ(u.GetUser(), "U");
    EXPECT_EQ(u.GetPassword(), "P");
    EXPECT_EQ(u.GetParams(), ";p");
    EXPECT_EQ(u.GetQuery(), "?q=1");
    EXPECT_EQ(u.GetFragment(), "top");
    // Without the second argument the user and password stay out, so the text can be shown or
    // logged where GetUrl(true, true) would give "U:P@" away.
    EXPECT_EQ(u.GetUrl(true), "http://h:8080/x;p?q=1#top");
    // The root ends at the slash after host and port; 8080 stays in it because it differs from the
    // http port 80.
    EXPECT_EQ(u.GetRoot(true), "http://h:8080/");
    // A password without a user keeps its colon, otherwise "pw" would be read back as the user
    // name.
    EXPECT_EQ(CUrlString("ftp://:pw@h/").GetUrl(false, true), "ftp://:pw@h/");
}

// The base directory is "/a/b/", so "../d.htm" is first joined to "/a/b/../d.htm" and then reduced
// to "/a/d.htm". A reference of only "?q", ";p" or "#f" keeps the base's file name "c.htm". The
// base's fragment survives only the empty reference.
TEST(UrlStringTest, ResolveAgainstBase) {
    const CUrlString base("http://h/a/b/c.htm#basefrag");
    // Stops the test at once, as a bad base would make the rows below fail for the same reason.
    ASSERT_FALSE(base.HasError());
    // A null second member marks a reference that has to fail. The others give the full text after
    // resolution, fragment included.
    const std::pair<const char*, const char*> cases[] = {
        {"../d.htm", "http://h/a/d.htm"},
        {"./", "http://h/a/b/"},
        {"../../../x", "http://h/x"},  // nothing above the root
        {"?q", "http://h/a/b/c.htm?q"},
        {"#f", "http://h/a/b/c.htm#f"},
        {"", "http://h/a/b/c.htm#basefrag"},
        {"//other/p", "http://other/p"},
        {"//other:81/p", "http://other:81/p"},
        {"/x/../y", "http://h/y"},
        {"/../", "http://h/"},
        {"//other/a/../../p", "http://other/p"},
        {"http://h2/a/./b/../c", "http://h2/a/c"},
        {"/page:1", "http://h/page:1"},
        {"?a:b", "http://h/a/b/c.htm?a:b"},
        {";p", "http://h/a/b/c.htm;p"},
        {"g;x?y#s", "http://h/a/b/g;x?y#s"},
        {"g/../..", "http://h/a/"},
        {"../..", "http://h/"},
        {"g.", "http://h/a/b/g."},
        {"..g", "http://h/a/b/..g"},
        {"./g/.", "http://h/a/b/g/"},
        {"g?y/./x", "http://h/a/b/g?y/./x"},
        {"https:x", nullptr},  // own scheme without host: an error, nothing from the base
    };
    for (const auto& [ref, expected] : cases) {
        SCOPED_TRACE(ref);
        CUrlString u(ref, &base);
        if (!expected) {
            EXPECT_TRUE(u.HasError());
            continue;
        }
        // An ASSERT ends the whole test at the first row that does not parse; the trace set above
        // names the reference.
        ASSERT_FALSE(u.HasError()) << u.GetErrorText();
        EXPECT_EQ(u.GetUrl(true), expected);
    }
    // The flag is true when the reference's path was joined to the base's directory, as for "x/y",
    // and false when it replaced the base path, as "/x/y" does.
    EXPECT_TRUE(CUrlString("x/y", &base).IsPathMerged());
    EXPECT_FALSE(CUrlString("/x/y", &base).IsPathMerged());
    // The text before the colon is checked as a scheme name even when a base is given; "1a:b" does
    // not fall back to being a relative path.
    EXPECT_TRUE(CUrlString("1a:b", &base).HasError());

    // The underscore makes the host illegal, and a base in error hands its error on, even to the
    // empty reference that would otherwise just repeat the base.
    const CUrlString bad("http://h_/");
    CUrlString fromBad("x.htm", &bad);
    EXPECT_TRUE(fromBad.HasError());
    EXPECT_TRUE(CUrlString("", &bad).HasError());
}

// Links as pages write them, resolved as a browser requests them: what a browser percent-encodes
// in each part is encoded, tab and line breaks are dropped, "%" and the delimiters stay.
TEST(UrlStringTest, LinksAreEncodedAsABrowserSendsThem) {
    const CUrlString base("http://h/dir/page.htm");
    // The set of encoded characters depends on the part. A backquote becomes %60 in the path and
    // the fragment but stays in the query, while a single quote stays in the path and becomes %27
    // in the query. One row splits its literal before the "b", because "\x01b" would be read as a
    // single hexadecimal escape.
    const std::pair<const char*, const char*> cases[] = {
        {"sub dir/blank name.html", "http://h/dir/sub%20dir/blank%20name.html"},
        {"missing <x>.html", "http://h/dir/missing%20%3Cx%3E.html"},
        {"\xE6\x97\xA5\xE6\x9C\xAC/", "http://h/dir/%E6%97%A5%E6%9C%AC/"},
        {"%E6%97%A5/a%20b", "http://h/dir/%E6%97%A5/a%20b"},  // encoded once only
        {"100%/x", "http://h/dir/100%/x"},
        {"a\"b`c{d}e'f", "http://h/dir/a%22b%60c%7Bd%7De'f"},
        {"x?q=a b&c=\"'<>`", "http://h/dir/x?q=a%20b&c=%22%27%3C%3E`"},
        {"x;p q", "http://h/dir/x;p%20q"},
        {"x#a b`<", "http://h/dir/x#a%20b%60%3C"},
        {"a\tb\nc\rd.html", "http://h/dir/abcd.html"},
        {".\t./x", "http://h/x"},  // the dropped tab leaves a dot segment
        {"a\x7F\x01"
         "b",
         "http://h/dir/a%7F%01b"},
        {"/~user/a+b,c;d=e:f@g!$&()*", "http://h/~user/a+b,c;d=e:f@g!$&()*"},
    };
    for (const auto& [ref, expected] : cases) {
        SCOPED_TRACE(ref);
        CUrlString u(ref, &base);
        ASSERT_FALSE(u.HasError()) << u.GetErrorText();
        EXPECT_EQ(u.GetUrl(true), expected);
    }
    // A typed start URL is encoded the same way; schemes without a hierarchy are left alone.
    EXPECT_EQ(CUrlString("http://h/sub dir/").GetUrl(false), "http://h/sub%20dir/");
    // The local path has to name the file on disk, so it holds the blank itself and not "%20".
    EXPECT_EQ(CUrlString("file:///home/u/a b.htm").GetLocalPath(), "/home/u/a b.htm");
    EXPECT_EQ(CUrlString("mailto:a@b?subject=a b").GetUrl(false), "mailto:a@b?subject=a b");
}

// A "." segment is dropped and a ".." takes the segment before it along: "/a/./b/../c" loses "."
// and then "b/..", leaving "/a/c". A "." or ".." at the end leaves a closing slash, as in "/a/."
// to "/a/".
TEST(UrlStringTest, DotSegmentsDirectoryAndLastSegment) {
    EXPECT_EQ(RemoveDotSegments("/a/./b/../c"), "/a/c");
    EXPECT_EQ(RemoveDotSegments("/../x"), "/x");
    EXPECT_EQ(RemoveDotSegments("/.."), "/");
    // Surplus ".." segments stop at the root. The first two find nothing to remove, the next two
    // take "b" and "a", and the last again finds nothing.
    EXPECT_EQ(RemoveDotSegments("/../../a/b/../../.."), "/");
    EXPECT_EQ(RemoveDotSegments("/a/.."), "/");
    EXPECT_EQ(RemoveDotSegments("/a/."), "/a/");
    // An empty path becomes "/", so a caller can count on a leading slash.
    EXPECT_EQ(RemoveDotSegments(""), "/");
    EXPECT_EQ(RemoveDotSegments("/../a/../b"), "/b");

    // The directory runs up to and including the last slash. A URL without a hierarchical path,
    // such as mailto, gives "/" instead of an empty text.
    EXPECT_EQ(CUrlString("http://h/a/b.htm").GetDirectory(), "/a/");
    EXPECT_EQ(CUrlString("mailto:x").GetDirectory(), "/");

    // The name has to match the entire last segment. "xindex.htm" merely ends with it and
    // "index.htmx" merely starts with it, so both paths stay untouched.
    struct {
        const char* url;
        bool removed;
        const char* path;
    } cases[] = {{"http://h/a/index.htm", true, "/a/"},
                 {"http://h/a/xindex.htm", false, "/a/xindex.htm"},
                 {"http://h/index.htmx", false, "/index.htmx"},
                 {"http://h/index.htm", true, "/"}};
    for (const auto& c : cases) {
        CUrlString u(c.url);
        EXPECT_EQ(u.RemoveLastSegment("index.htm"), c.removed) << c.url;
        EXPECT_EQ(u.GetPath(), c.path);
    }
    CUrlString u("http://h/a/index.htmjunk");
    // The second argument is the length of the name; 13 covers all of "index.htmjunk".
    EXPECT_TRUE(u.RemoveLastSegment("index.htmjunk", 13));
    CUrlString lower("http://h/A/B.HTM");
    lower.MakePathLower();
    EXPECT_EQ(lower.GetPath(), "/a/b.htm");
}

// What counts as unsafe depends on the scheme and the check. "|" is refused in an http path but
// accepted in a file URL, where it stands after a drive letter, and "~" fails only the strict
// check.
TEST(UrlStringTest, UnsafeCharactersAndHelpers) {
    EXPECT_FALSE(CUrlString("http://h/a~b").HasUnsafeCharacters());
    EXPECT_TRUE(CUrlString("http://h/a^b").HasUnsafeCharacters());
    EXPECT_TRUE(CUrlString("http://h/a|b").HasUnsafeCharacters());
    EXPECT_FALSE(CUrlString("file:///c|/x").HasUnsafeCharacters());
    EXPECT_FALSE(CUrlString("mailto:a@b?subject=a b").HasUnsafeCharacters());
    EXPECT_TRUE(CUrlString("http://h/a~b").HasUnsafeCharactersStrict());

    EXPECT_FALSE(CUrlString::IsRelative("http://h/"));
    // A colon after a slash belongs to the path, so "/a:b" has no scheme and is relative.
    EXPECT_TRUE(CUrlString::IsRelative("/a:b"));
    EXPECT_TRUE(CUrlString::IsRelative("a"));
    std::string out;
    // Parses the base, resolves and composes in one call: "c#f" replaces "b" in "/a/b". The result
    // is false when the base does not parse, as with "h_" below.
    EXPECT_TRUE(CUrlString::ResolveUrl("http://h/a/b", "c#f", out));
    EXPECT_EQ(out, "http://h/a/c#f");
    EXPECT_FALSE(CUrlString::ResolveUrl("http://h_/", "c", out));

    std::string host, extra;
    uint16_t port = 0;
    // Null pointers stand for parts the caller does not want. The last argument collects
    // everything after the path with its delimiters, so ";x", "?q" and "#f" arrive as one text.
    ASSERT_TRUE(CUrlString::CrackUrl("http://h:81/p;x?q#f", nullptr, nullptr, &host, nullptr, nullptr, &port,
                                     nullptr, &extra));
    EXPECT_EQ(host, "h");
    EXPECT_EQ(port, 81);
    EXPECT_EQ(extra, ";x?q#f");

    // Whether port 0 passes depends on the first argument: 4 refuses it and 5 accepts it.
    EXPECT_TRUE(IsValidPort(3, 65535));
    EXPECT_FALSE(IsValidPort(4, 0));
    EXPECT_TRUE(IsValidPort(5, 0));
    EXPECT_EQ(UrlSchemeFromCode(-1), 8);
    // Names are matched without regard to case.
    EXPECT_EQ(UrlSchemeFromName("HTTP"), 0);
    EXPECT_EQ(UrlSchemeFromName("https"), 3);

    // A new object is in error until it has been given a URL, so using it too early shows. Reset
    // leaves a slightly different text, without the angle brackets.
    CUrlString fresh;
    EXPECT_TRUE(fresh.HasError());
    EXPECT_EQ(fresh.GetErrorText(), "<Uninitialized>");
    fresh.Reset();
    EXPECT_EQ(fresh.GetErrorText(), "Uninitialized");
}

// One Serialize method serves both directions: an archive made empty is written to, one made from
// bytes is read from.
TEST(UrlStringTest, SerializeRoundTripAndDamagedArchive) {
    CUrlString u("http://u:p@h:81/a;b?c#d");
    CArchive out;
    u.Serialize(out);
    CArchive in(out.Bytes());
    CUrlString back;
    back.Serialize(in);
    EXPECT_FALSE(in.Failed());
    // Composing with user info compares all the parts at once, as the URL has a user, password,
    // port, parameters, query and fragment.
    EXPECT_EQ(back.GetUrl(true, true), u.GetUrl(true, true));
    // The row for http is 1, whereas UrlSchemeFromName gives 0 for the same scheme. The two
    // numberings must not be mixed.
    EXPECT_EQ(back.GetSchemeRow(), 1);

    // Three bytes are missing at the end. The archive has to report it and the object has to end
    // in error, not half filled.
    CArchive cut(out.Bytes().substr(0, out.Bytes().size() - 3));
    CUrlString damaged;
    damaged.Serialize(cut);
    EXPECT_TRUE(cut.Failed());
    EXPECT_TRUE(damaged.HasError());

    // 70000 does not fit a length of two bytes and 300 does not fit one byte, so both need a wider
    // length in the archive. Reading the second text correctly also shows that the first read
    // stopped exactly at its end.
    std::string big(70000, 'x');
    CArchive longText;
    longText << big << std::string(300, 'y');
    CArchive readLong(longText.Bytes());
    std::string a, b;
    readLong >> a >> b;
    EXPECT_EQ(a, big);
    EXPECT_EQ(b.size(), 300u);
}

// User, password, parameters and a read error text are kept apart from the common parts; copies,
// references resolved against a base and archives carry them all the same.
TEST(UrlStringTest, RarePartsSurviveCopiesBasesAndArchives) {
    CUrlString u("http://u:p@h/a;x?q#f");
    CUrlString copy = u;
    // Giving the original a new URL must leave the copy alone, so the copy needs its own user,
    // password and parameters or must detach before the change.
    u.SetUrl("http://h/");
    EXPECT_EQ(copy.GetUrl(true, true), "http://u:p@h/a;x?q#f");
    EXPECT_EQ(u.GetUser(), "");
    EXPECT_EQ(u.GetParams(), "");
    // Assigning a plain URL over a full one has to clear the rare parts as well; otherwise "u:p@"
    // and ";x" would linger in the target.
    copy = u;
    EXPECT_EQ(copy.GetUrl(true, true), "http://h/");
    CUrlString base("http://u:p@h/dir/a;x?q");
    // "b.htm" inherits the user and password along with the host, but not the base's parameters or
    // query. "#top" in the next check keeps those too.
    EXPECT_EQ(CUrlString("b.htm", &base).GetUrl(true, true), "http://u:p@h/dir/b.htm");
    EXPECT_EQ(CUrlString("#top", &base).GetUrl(true, true), "http://u:p@h/dir/a;x?q#top");

    // 99999 is above the highest port, 65535.
    CUrlString bad("http://h:99999/");
    ASSERT_TRUE(bad.HasError());
    const std::string text = bad.GetErrorText();
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(CUrlString("x", &bad).GetErrorText(), text);
    CArchive out;
    bad.Serialize(out);
    CArchive in(out.Bytes());
    CUrlString back;
    back.Serialize(in);
    EXPECT_EQ(back.GetErrorText(), text);
    // Chains the steps: the error text is written, read, copied and then inherited from the copy
    // by a reference.
    CUrlString backCopy = back;
    EXPECT_EQ(CUrlString("x", &backCopy).GetErrorText(), text);
}

TEST(UrlStringTest, CharSetRangesAndSets) {
    // "%" takes the next character literally and a bare "-" makes a range. The pattern thus reads
    // as a, "-", b, "%" and the range c to z.
    CCharSet escapes("a%-b%%c-%z");
    EXPECT_TRUE(escapes.Contains('a'));
    EXPECT_TRUE(escapes.Contains('-'));
    EXPECT_TRUE(escapes.Contains('%'));
    EXPECT_TRUE(escapes.Contains('d'));  // range from c to the escaped z
    EXPECT_TRUE(escapes.Contains('z'));
    EXPECT_FALSE(escapes.Contains('A'));

    // Lists a set's characters in rising byte order. It starts at 1, so 0 is left out and has its
    // own check on ControlCharSet below.
    auto members = [](const CCharSet& set) {
        std::string out;
        for (int c = 1; c < 256; ++c)
            if (set.Contains(static_cast<unsigned char>(c))) out.push_back(static_cast<char>(c));
        return out;
    };
    const std::string alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Compares as unsigned because char may be signed; "\x91" would then sort before the digits,
    // while members() lists it last.
    auto sorted = [](std::string s) {
        std::sort(s.begin(), s.end(), [](char a, char b) { return (unsigned char)a < (unsigned char)b; });
        return s;
    };
    const std::string url = "!$%&'()*+,-./:;=?@_\"";
    EXPECT_EQ(members(UrlCharSet), sorted(alnum + url));
    EXPECT_EQ(members(UrlTildeCharSet), sorted(alnum + url + "~"));
    EXPECT_EQ(members(UrlTildeBlankCharSet), sorted(alnum + url + "~ "));
    EXPECT_EQ(members(UrlPipeCharSet), sorted(alnum + url + "|"));
    EXPECT_EQ(members(IpCharSet), sorted("0123456789."));
    EXPECT_EQ(members(HostCharSet), sorted(alnum + "-."));
    EXPECT_EQ(members(FileHostCharSet), sorted(alnum + "!#$%&()-.@^_{}~\x91"));
    std::string control;
    // The upper bound 0x20 is included, so the blank counts as a control character here.
    for (int c = 1; c <= 0x20; ++c) control.push_back(static_cast<char>(c));
    EXPECT_EQ(members(ControlCharSet), control);
    EXPECT_FALSE(ControlCharSet.Contains(0));
    // An empty text passes, so this check alone does not show that a host is present.
    EXPECT_TRUE(HostCharSet.ContainsAll(""));
}

// Random texts biased towards the separators: parsing never fails badly, and every text that
// parses composes to a text that parses back (in the same context) to itself.
TEST(UrlStringTest, PropertyParseComposeReparse) {
    constexpr int kTotal = 1000000;
    // hardware_concurrency may return 0, hence the lower bound of 1; six workers are the upper
    // bound.
    const unsigned threads = std::max(1u, std::min(6u, std::thread::hardware_concurrency()));
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Fixed seeds make a failure repeatable, but only with the same number of threads,
            // since that number decides how many texts each generator produces.
            std::mt19937 rng(12345 + t);
            // Holds eight separators and the closing NUL; "rng() % 8" below keeps the NUL from
            // being picked.
            const char special[] = ":/?#;@%.";
            const char* pieces[] = {"http:", "https:", "ftp:", "file:", "mailto:", "x:", "//", "h", "1", "..", ".",
                                    "127.0.0.1", ":80", "a", "B", "~", " ", "\x01", "\xC3\xA9", "|", "+", "-"};
            const CUrlString base("http://b/dir/page.htm");
            std::string text;
            // The workers take turns through the range: with six threads worker 1 handles 1, 7, 13
            // and so on, and together they cover kTotal texts.
            for (int i = static_cast<int>(t); i < kTotal; i += static_cast<int>(threads)) {
                text.clear();
                // Zero to eleven pieces, so the empty text occurs too.
                int n = static_cast<int>(rng() % 12);
                for (int k = 0; k < n; ++k) {
                    // Of ten values four give a separator, four a ready piece and two a random
                    // byte, which may be NUL or part of broken UTF-8.
                    unsigned r = rng() % 10;
                    if (r < 4)
                        text.push_back(special[rng() % 8]);
                    else if (r < 8)
                        text += pieces[rng() % (sizeof pieces / sizeof *pieces)];
                    else
                        text.push_back(static_cast<char>(rng() % 256));
                }
                // Both contexts get the same text, and the composed text is parsed again in the
                // context it came from. The cast gives the list one element type, which a bare
                // nullptr beside a pointer would not.
                for (const CUrlString* b : {static_cast<const CUrlString*>(nullptr), &base}) {
                    CUrlString u(text, b);
                    // A text may be refused; the round trip is asked only of those that parse.
                    if (u.HasError()) continue;
                    const std::string composed = u.GetUrl(true, true);
                    CUrlString again(composed, b);
                    if (again.HasError() || again.GetUrl(true, true) != composed) {
                        // fetch_add returns the count before the addition, so the first five
                        // failures are printed and the rest only counted.
                        if (failures.fetch_add(1) < 5)
                            ADD_FAILURE() << "text [" << text << "] composed [" << composed << "] again ["
                                          << again.GetUrl(true, true) << "] " << again.GetErrorText();
                    }
                }
            }
        });
    }
    // The workers hold references to failures, so they have to end before it is read and goes out
    // of scope.
    for (auto& w : workers) w.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(UrlStringTest, WithoutUserInfo) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://u:p@h:70000/x", "http://h:70000/x"},
        {"ftp://a@b@h/x@y", "ftp://h/x@y"},
        {"mailto:a@b", "mailto:a@b"},
        {"http://h/p?u=a@b", "http://h/p?u=a@b"},
        {"http://h:8080/users/@bob?to=a:b@c", "http://h:8080/users/@bob?to=a:b@c"},  // a host and port
        // Slashes missing or turned round, as links and typed start URLs hold them.
        {"http:eve:pw2@127.0.0.1:1/z", "http:127.0.0.1:1/z"},
        {"http:\\\\eve:pw2@127.0.0.1:1/w.html", "http:\\\\127.0.0.1:1/w.html"},
        {"HTTPS:///eve:pw2@h/", "HTTPS:///h/"},
        // A password typed with its "/", "#" or "?" as it is: the user part runs to the last "@".
        {"http://bob:s3c/ret@h:1/", "http://h:1/"},
        {"http://bob:s3c#r@t@h/x", "http://h/x"},
        {"http://bob:s3c?ret@h/", "http://h/"},
        // A link relative to its scheme.
        {"//eve:pw2@h:0/q", "//h:0/q"},
        {" \\\\eve:pw2@h:0/q", " \\\\h:0/q"},
        // A backslash ends the authority as "/" does: what follows is no user part.
        {"//h\\a:b@o/", "//h\\a:b@o/"},
        {"https://h:1\\@o/", "https://h:1\\@o/"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutUserInfo(c.in), c.out) << c.in;
}

// The user part is what the server is sent: percent-decoded as it is read, encoded again in a
// composed text, so that "@ : / #" can be typed in a password; slashes turned round after the
// scheme of a typed URL still lead to it.
TEST(UrlStringTest, UserPartIsDecodedAndComposedEncoded) {
    // In the second row the password "%40%3A%23%25x%3F" is decoded to "@:#%x?". Composing leaves
    // its ":" plain, because only the first colon separates user from password; a colon in the
    // user name has to become "%3A", as the third row shows.
    const struct {
        const char* text;
        const char* user;
        const char* password;
        const char* host;
        const char* composed;
    } cases[] = {
        {"http://bob:s3c%2Fret@h/", "bob", "s3c/ret", "h", "http://bob:s3c%2Fret@h/"},
        {"http://b%40b:%40%3A%23%25x%3F@h:81/", "b@b", "@:#%x?", "h", "http://b%40b:%40:%23%25x%3F@h:81/"},
        {"ftp://%3Au@h/", ":u", "", "h", "ftp://%3Au@h/"},
        {"http://a:%zz@h/", "a", "%zz", "h", "http://a:%25zz@h/"},  // a "%" without its digits stays
        {"http:bob:pw@h/", "bob", "pw", "h", "http://bob:pw@h/"},
        {"http:\\\\bob:pw@h/x", "bob", "pw", "h", "http://bob:pw@h/x"},
        {"https:/\\bob:pw@h/", "bob", "pw", "h", "https://bob:pw@h/"},
        // A "?" ends the authority, as "/" does: what follows is the query, never a user part.
        {"http://h:81?@o:82/c/", "", "", "h", "http://h:81/?@o:82/c/"},
        {"http://h?a:b@o/", "", "", "h", "http://h/?a:b@o/"},
        // So does a backslash, the "/" a browser reads in a URL of these schemes.
        {"http://h:81\\@o:82/c/", "", "", "h", "http://h:81/@o:82/c/"},
        {"ftp://bob:pw@h\\a:b@o/", "bob", "pw", "h", "ftp://bob:pw@h/a:b@o/"},
        {"https:\\\\h\\@o\\x", "", "", "h", "https://h/@o\\x"},
        {"h\\@o/", "", "", "h", "http://h/@o/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CUrlString u(c.text);
        ASSERT_FALSE(u.HasError()) << u.GetErrorText();
        EXPECT_EQ(u.GetUser(), c.user);
        EXPECT_EQ(u.GetPassword(), c.password);
        EXPECT_EQ(u.GetHost(), c.host);
        EXPECT_EQ(u.GetUrl(true, true), c.composed);
        // Encoding and decoding must cancel out. The password "%zz" is composed as "%25zz", which
        // decodes to "%zz" again.
        EXPECT_EQ(CUrlString(u.GetUrl(true, true)).GetPassword(), c.password);
    }
    // On a page, a link that starts with slashes turned round names a server as "//" does; after
    // "http:" or alone, they stay what they were (no host, a path).
    const CUrlString base("http://h/d/");
    for (const char* link : {"\\\\eve:pw@o/r", "/\\eve:pw@o/r", "\\/eve:pw@o/r"}) {
        const CUrlString u(link, &base);
        EXPECT_EQ(u.GetUrl(true, true), "http://eve:pw@o/r") << link;
    }
    EXPECT_TRUE(CUrlString("http:\\\\eve:pw@h/w.html", &base).HasError());
    // A link reads a "?" before an "@" as a start URL does.
    EXPECT_EQ(CUrlString("//h:81?@o:82/c/", &base).GetUrl(true, true), "http://h:81/?@o:82/c/");
    // The "?" ends the authority, which leaves "bob:Na1" as host and port, and "Na1" is no number.
    EXPECT_TRUE(CUrlString("http://bob:Na1?Ob2@h/", &base).HasError());
    EXPECT_EQ(CUrlString("//h:81\\@o:82/c/", &base).GetUrl(true, true), "http://h:81/@o:82/c/");
    EXPECT_EQ(CUrlString("\\\\h\\a:b@o/", &base).GetUrl(true, true), "http://h/a:b@o/");
    // Another scheme keeps a backslash in its user part.
    EXPECT_EQ(CUrlString("x://a\\b:pw@h/").GetPassword(), "pw");
    // A single backslash does not start an authority; it is an ordinary character of a name joined
    // to the base's directory.
    EXPECT_EQ(CUrlString("\\x", &base).GetUrl(true), "http://h/d/\\x");
    // A mailto base has no hierarchy, so the two backslashes do not introduce a server here.
    const CUrlString mail("mailto:a@b");
    EXPECT_EQ(CUrlString("\\\\o/r", &mail).GetHost(), "");
}

// Decoding is more lenient than in the user part: "+" becomes a blank, and a "%" without two
// digits is dropped, so "y%4" gives "y4". "c|" turns into "c:".
TEST(UrlStringTest, LocalPathDecodesTheUrlPath) {
    struct Row {
        const char* url;
        const char* path;
    } rows[] = {
        {"file:///home/a%20b/c+d.html", "/home/a b/c d.html"},
        {"file:///x/100%/y%4", "/x/100/y4"},
        {"file:///c|/dir/", "/c:/dir/"},
        {"http://h/%41%42", "/AB"},
    };
    for (const auto& r : rows) EXPECT_EQ(pernoly::CUrlString(r.url).GetLocalPath(), r.path) << r.url;
}
