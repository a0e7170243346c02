// FTP connections of the internet layer against the loopback FTP test server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/InternetFtp.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;
using namespace pernoly::test;

// Checks the FTP layer from its pure helpers up to whole transfers. Listing lines, host splitting
// and URL building are compared with tables or fixed strings, while login, search, reading and
// upload run against a loopback server over a temporary folder. Network calls go through a
// connection built on a session, and failures arrive as CInternetException with an error number
// and the server's reply text. The server must be started before its port is read for the
// connection.
TEST(InternetFtpTest, ListParserReadsUnixAndDosLines) {
    // In rows that must be refused, the values after ok are fillers and are never compared.
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        bool dir;
        uint64_t size;
        int year, month, day, hour, minute;
    } cases[] = {
        {"-rw-r--r--   1 owner group      1234 Dec 18 10:05 a.txt", true, "a.txt", false, 1234, 2026, 12, 18,
         10, 5},
        {"drwxr-xr-x   2 owner group      4096 Jan  1  2020 sub dir", true, "sub dir", true, 4096, 2020, 1, 1,
         0, 0},
        {"lrwxrwxrwx   1 o g 7 Feb 29 23:59 link -> target", true, "link", false, 7, 2026, 3, 1, 23, 59},
        {"-rw-r--r-- 1 ftp ftp 99 Mar 3 2001 name  with  spaces", true, "name  with  spaces", false, 99, 2001,
         3, 3, 0, 0},
        {"12-18-26  10:05PM       <DIR>          Folder", true, "Folder", true, 0, 2026, 12, 18, 22, 5},
        {"01-02-1999  12:30AM              5120 file.bin", true, "file.bin", false, 5120, 1999, 1, 2, 0, 30},
        {"total 12", false, "", false, 0, 0, 0, 0, 0, 0},
        {"550 No such file or directory.", false, "", false, 0, 0, 0, 0, 0, 0},
        {"", false, "", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FtpFindData e;
        // 2026 fills in for lines that give a time but no year, so "Dec 18 10:05" lands in 2026.
        // That year has no 29 February, so "Feb 29 23:59" rolls over to 1 March.
        ASSERT_EQ(ParseFtpListLine(c.line, e, 2026), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.isDirectory, c.dir);
        EXPECT_EQ(e.size, c.size);
        struct tm t {};
        // Compared as local time, so the expected hours hold in whatever zone the test runs:
        // 10:05PM is 22:05 and 12:30AM is 0:30.
        ASSERT_TRUE(TimeToLocal(e.lastWrite, t));
        EXPECT_EQ(t.tm_year + 1900, c.year);
        EXPECT_EQ(t.tm_mon + 1, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.minute);
    }
}

TEST(InternetFtpTest, LoginListingReadingAndUploading) {
    TempDir root;
    // Longer than the 256 bytes read later, so the limit has something to cut.
    WriteFile(root.File("a.txt"), std::string(300, 'a'));
    std::filesystem::create_directories(root.File("dir"));
    WriteFile(root.File("dir/inner.html"), "<p>x</p>");
    std::filesystem::create_directories(root.File("empty"));
    TestServer server;
    // The password holds "@" and ":", which would split a URL in the wrong place if they went in
    // unescaped.
    ASSERT_TRUE(StartFtpServer(server, root.Path(), "user", "pass@:word"));
    CInternetSession session(LoopbackSessionSettings());
    uint16_t port = static_cast<uint16_t>(server.Port());

    try {
        // Login happens in the constructor, so a wrong password throws here and no object is left
        // behind.
        CFtpConnection bad(session, "127.0.0.1", "user", "wrong", port, true);
        ADD_FAILURE() << "login accepted";
    } catch (const CInternetException& e) {
        EXPECT_EQ(e.GetErrorCode(), ERROR_INTERNET_EXTENDED_ERROR);
        EXPECT_EQ(e.GetErrorMessage().substr(0, 3), "530") << e.GetErrorMessage();
    }

    // Passive mode has the client open the data connection, active mode has the server do it.
    // Results must be the same both ways.
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        CFtpConnection ftp(session, "127.0.0.1", "user", "pass@:word", port, passive);
        FtpFindData e;
        ASSERT_EQ(ftp.FindFirstFile("a.txt", e), FtpFindResult::Found);
        EXPECT_EQ(e.name, "a.txt");
        EXPECT_EQ(e.size, 300u);
        EXPECT_NE(e.lastWrite, kInvalidTime);
        // Naming a folder gives its first entry, not the folder itself; naming a file gives that
        // file.
        ASSERT_EQ(ftp.FindFirstFile("/dir", e), FtpFindResult::Found);
        EXPECT_EQ(e.name, "inner.html");
        EXPECT_EQ(ftp.FindFirstFile("empty", e), FtpFindResult::EmptyFolder);
        EXPECT_EQ(ftp.FindFirstFile("missing.txt", e), FtpFindResult::NotFound);
        // The 300-byte file stops at 256 bytes, while the shorter one below comes back whole with
        // no error.
        EXPECT_EQ(ftp.ReadFileStart("/a.txt", 256), std::string(256, 'a'));
        EXPECT_EQ(ftp.ReadFileStart("dir/inner.html", 256), "<p>x</p>");
        try {
            ftp.ReadFileStart("nothing.bin", 256);
            ADD_FAILURE() << "missing file read";
        } catch (const CInternetException& ex) {
            EXPECT_EQ(ex.GetErrorCode(), ERROR_INTERNET_EXTENDED_ERROR);
            EXPECT_EQ(ex.GetErrorMessage().substr(0, 3), "550");
        }

        TempDir local;
        WriteFile(local.File("up #1.txt"), passive ? "passive" : "active");
        // Each mode uploads under its own name, so a file left by the passive pass can't make the
        // active one succeed. The space and "#" must survive the trip.
        std::string remote = std::string("/dir/up ") + (passive ? "p" : "a") + " #1.txt";
        // The same connection is used after the refused read above, so a 550 reply must not make
        // it useless.
        ftp.PutFile(local.File("up #1.txt"), remote);
        EXPECT_EQ(ReadFile(root.Path() + remote), passive ? "passive" : "active");
        // First the server lacks the folder, then the local file is absent; both sides report with
        // the same exception type.
        EXPECT_THROW(ftp.PutFile(local.File("up #1.txt"), "/no/such/folder/x.txt"), CInternetException);
        EXPECT_THROW(ftp.PutFile(local.File("absent"), "/x.txt"), CInternetException);
    }
}

TEST(InternetFtpTest, PathsAreEscapedAndRootedPathsStayAbsolute) {
    TempDir root;
    TestServer server;
    ASSERT_TRUE(StartFtpServer(server, root.Path()));
    CInternetSession session(LoopbackSessionSettings());
    CFtpConnection ftp(session, "127.0.0.1", "", "", static_cast<uint16_t>(server.Port()), true);
    std::string base = "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/";
    // Slashes between folders stay, but "#" and "?" are escaped, or the rest of the name would be
    // taken for a fragment or a query.
    EXPECT_EQ(ftp.UrlOf("a b/c#d?.txt"), base + "a%20b/c%23d%3F.txt");
    // An escaped leading slash makes the path start at the server's root instead of the login
    // folder. "%" becomes "%25" so that "%z" isn't read as an escape.
    EXPECT_EQ(ftp.UrlOf("/x/y%z"), base + "%2Fx/y%25z");
}

TEST(InternetFtpTest, AHostTypedWithAPortIsSplitAndABadPortRefused) {
    struct Case {
        const char* typed;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"ftp.example.com", true, "ftp.example.com", 21},
        {"127.0.0.1:2121", true, "127.0.0.1", 2121},
        {"ftp.example.com:65535", true, "ftp.example.com", 65535},
        {"[::1]:2121", true, "::1", 2121},
        {"[::1]", true, "::1", 21},
        {"::1", true, "::1", 21},
        {"fe80::1:2121", true, "fe80::1:2121", 21},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:21x", false, "", 0},
        {"host:-21", false, "", 0},
        {"[::1]2121", false, "", 0},
        {"[::1:2121", false, "", 0},
    };
    for (const Case& c : cases) {
        // These starting values show two rules: a refused text leaves both outputs alone, and a
        // host without a port keeps the 21 passed in.
        std::string host = "unchanged";
        uint16_t port = 21;
        // Several colons without brackets are one IPv6 address, so "fe80::1:2121" has no port.
        // Ports run from 1 to 65535, digits only.
        EXPECT_EQ(SplitFtpHost(c.typed, host, port), c.ok) << c.typed;
        EXPECT_EQ(host, c.ok ? c.host : "unchanged") << c.typed;
        EXPECT_EQ(port, c.ok ? c.port : 21) << c.typed;
    }
}
