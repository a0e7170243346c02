// The per-URL frame of the link checkers: severity gate, exception mapping, base URLs, the
// mailto and unsupported-scheme checkers (no network).
#include <gtest/gtest.h>

#include "backend/Exception.h"
#include "backend/FileRefChecker.h"
#include "backend/FtpRefChecker.h"
#include "backend/HttpRefChecker.h"
#include "backend/LinkStatus.h"
#include "platform/InternetError.h"
#include "tests/backend/RefCheckerFakes.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;
using namespace pernoly::test;

namespace {

// One complete check with everything it needs. The checker is declared last so that it is
// destroyed first, while the driver, group and URL it was given still exist. Tests change the
// public fakes between construction and Begin().
struct Frame {
    FakeDriver driver;
    FakeGroup group;
    FakeUrl url;
    std::unique_ptr<CRefChecker> checker;
    explicit Frame(const std::string& text, int kind = kLinkHyperlink) : group(text), url(text, kind) {
        checker = CRefChecker::Create(driver, nullptr, group);
    }
    bool Begin() { return checker->BeginCheck(&url); }
    // The reference points into this frame's driver, so it must not be used after the frame is
    // gone.
    const CUrlInfo& End() {
        checker->EndCheck();
        return driver.Last();
    }
};

}  // namespace

TEST(RefCheckerTest, CreatePicksTheCheckerOfTheScheme) {
    // The temporary Frame lives to the end of the full expression, so the cast looks at a live
    // checker.
    EXPECT_NE(dynamic_cast<CHttpRefChecker*>(Frame("http://a.example/").checker.get()), nullptr);
    EXPECT_NE(dynamic_cast<CHttpRefChecker*>(Frame("https://a.example/").checker.get()), nullptr);
    EXPECT_NE(dynamic_cast<CFtpRefChecker*>(Frame("ftp://a.example/").checker.get()), nullptr);
    EXPECT_NE(dynamic_cast<CFileRefChecker*>(Frame("file:///tmp/x").checker.get()), nullptr);
    EXPECT_NE(dynamic_cast<CMailtoRefChecker*>(Frame("mailto:a@b.c").checker.get()), nullptr);
    EXPECT_NE(dynamic_cast<COtherRefChecker*>(Frame("news:comp.lang").checker.get()), nullptr);
    EXPECT_NE(dynamic_cast<COtherRefChecker*>(Frame("gopher://a.example/").checker.get()), nullptr);

    // An unsupported scheme still passes BeginCheck; the status comes from the Check() call.
    Frame other("news:comp.lang");
    ASSERT_TRUE(other.Begin());
    other.checker->Check();
    EXPECT_EQ(other.End().GetStatusCode(), kStatusUnsupportedScheme);
}

TEST(RefCheckerTest, SeverityGateKeepsWarningsAndErrors) {
    struct Case {
        // Codes are sent in this order after BeginCheck, and the recorded one is what the finished
        // result must hold.
        std::vector<uint32_t> reports;
        uint32_t recorded;
    } cases[] = {
        {{kStatusChecking, kStatusHttpOk}, kStatusHttpOk},               // checking, then ok
        {{kStatusChecking, kStatusUnsafeChars, kStatusHttpOk}, kStatusUnsafeChars},  // a warning stays
        {{kStatusUnsafeChars, kStatusHttp404}, kStatusHttp404},               // an error replaces it
        {{kStatusHttp404, kStatusUnsafeChars, kStatusHttpStatusText}, kStatusHttp404},  // the first error stays
        {{kStatusChecking, 0x12345678u}, 0x80000000u},               // unknown codes are "Problem: %1"
        {{kStatusHttpRetryConnectTimeout, kStatusHttpRetryHostLookup}, kStatusHttpRetryHostLookup},               // plain levels replace each other
    };
    for (const Case& c : cases) {
        // Each case needs its own frame, since the severity reached in one would hold back reports
        // in the next. Check() is not called, so the listed codes are the ones the test itself
        // sends.
        Frame f("news:x");
        ASSERT_TRUE(f.Begin());
        for (uint32_t code : c.reports) f.checker->ReportStatus(code, "x");
        EXPECT_EQ(f.End().GetStatusCode(), c.recorded);
    }
    // A redirected URL starts at warning level: no "Checking..." and no later plain status.
    Frame r("news:x");
    // Must be set before Begin(), where the starting level is chosen.
    r.url.redirectCount = 1;
    ASSERT_TRUE(r.Begin());
    r.checker->ReportStatus(kStatusHttpOk);
    // Zero means that nothing was recorded: the plain "ok" lies below the starting level.
    EXPECT_EQ(r.End().GetStatusCode(), 0u);
}

TEST(RefCheckerTest, ExceptionsMapOntoStatusCodes) {
    // The error is what the internet layer throws, and the status is what the user-facing record
    // must show for it.
    struct Case {
        uint32_t error;
        uint32_t status;
    } cases[] = {
        {ERROR_INTERNET_TIMEOUT, kStatusTimeout},           {ERROR_INTERNET_INVALID_URL, kStatusBadUrl},
        {ERROR_INTERNET_NAME_NOT_RESOLVED, kStatusHostNotFound}, {ERROR_INTERNET_CANNOT_CONNECT, kStatusConnectionFailure},
        {ERROR_INTERNET_CONNECTION_RESET, kStatusConnectionReset},  {ERROR_INTERNET_SEC_CERT_CN_INVALID, kStatusCertHostMismatch},
        {ERROR_INTERNET_SEC_CERT_REVOKED, kStatusCertRevoked},  {ERROR_INTERNET_SECURITY_CHANNEL_ERROR, kStatusHttpStatusText},
    };
    for (const Case& c : cases) {
        Frame f("http://a.example/");
        ASSERT_TRUE(f.Begin());
        // The first argument is the fallback for errors without a status of their own.
        // ERROR_INTERNET_TIMEOUT becomes kStatusTimeout, while
        // ERROR_INTERNET_SECURITY_CHANNEL_ERROR keeps kStatusHttpStatusText and must then bring a
        // message text.
        f.checker->ReportExceptionCode(kStatusHttpStatusText, CInternetException(c.error));
        const CUrlInfo& r = f.End();
        EXPECT_EQ(r.GetStatusCode(), c.status) << c.error;
        // The original error number is kept beside the mapped status, so no detail is lost in the
        // mapping.
        EXPECT_EQ(r.GetStatusValue(), c.error);
        // Of these errors, only a failed name lookup condemns the whole host. A timeout or a
        // refused connection says nothing final about its other URLs, and a bad mark would make
        // BeginCheck turn those away.
        EXPECT_EQ(f.group.bad, c.error == ERROR_INTERNET_NAME_NOT_RESOLVED);
        if (c.status == kStatusHttpStatusText) {
            EXPECT_FALSE(r.GetStatusText().empty());
        }
    }
    EXPECT_GE(LookupLinkStatus(kStatusCertRevoked).severity, kSeverityBadSyntax)
        << "a revoked certificate is an error";

    Frame file("file:///x");
    ASSERT_TRUE(file.Begin());
    // File errors keep their number in the same way: 5 goes in and 5 comes out as the status
    // value.
    file.checker->ReportExceptionCode(kStatusFileOpenFailed, CFileException(5, "Permission denied"));
    EXPECT_EQ(file.End().GetStatusValue(), 5u);

    Frame stopping("http://a.example/");
    ASSERT_TRUE(stopping.Begin());
    // Set after Begin(), as when a crawl is stopped halfway. The timeout that follows is then
    // recorded as a cancellation, not as a fault of the link.
    stopping.driver.stopping = true;
    stopping.checker->ReportExceptionCode(kStatusHttpStatusText, CInternetException(ERROR_INTERNET_TIMEOUT));
    EXPECT_EQ(stopping.End().GetStatusCode(), kStatusCancelled);
}

TEST(RefCheckerTest, BeginCheckShortCuts) {
    Frame bad("http://gone.example/a");
    // Simulates an earlier check that failed to find the host. Begin() returns false, so no
    // request is due, yet End() still delivers a result.
    bad.group.bad = true;
    EXPECT_FALSE(bad.Begin());
    EXPECT_EQ(bad.End().GetStatusCode(), kStatusErrorText);

    Frame map("http://a.example/map", kLinkServerImageMap);
    EXPECT_FALSE(map.Begin());
    EXPECT_EQ(map.End().GetStatusCode(), kStatusServerImageMap);
    // The same link kind on ftp gets a different status, since server image maps belong to HTTP.
    Frame ftpMap("ftp://a.example/map", kLinkServerImageMap);
    EXPECT_FALSE(ftpMap.Begin());
    EXPECT_EQ(ftpMap.End().GetStatusCode(), kStatusImageMapWrongProtocol);

    Frame port("http://a.example/");
    // Overrides the port that the group took from the URL, which is itself valid.
    port.group.port = 0;
    EXPECT_FALSE(port.Begin());
    EXPECT_EQ(port.End().GetStatusCode(), kStatusInvalidPort);

    // A blank is encoded as a browser sends it; a caret is sent as written, and is unsafe.
    Frame unsafe("http://a.example/a^b");
    // An unsafe character is a warning only: it is recorded during BeginCheck, but the check goes
    // ahead.
    EXPECT_TRUE(unsafe.Begin());
    EXPECT_EQ(unsafe.End().GetStatusCode(), kStatusUnsafeChars);
}

TEST(RefCheckerTest, BaseUrlsAndCodebases) {
    Frame f("http://a.example/dir/page.html");
    ASSERT_TRUE(f.Begin());
    // An absolute base replaces the page's address for the links that follow.
    f.checker->SetBase("http://b.example/root/");
    EXPECT_EQ(f.checker->GetBaseUrl(), "http://b.example/root/");
    f.checker->AddLinkWithBase("code/", "x.class", "", kLinkApplet, 0, -1, -1);
    f.checker->AddLinkWithBase("  ", "http://c.example/y", "", kLinkApplet, 0, -1, -1);
    f.checker->SetBase("sub/");
    EXPECT_EQ(f.checker->GetBaseUrl(), "http://a.example/dir/sub/");
    EXPECT_EQ(f.checker->GetResult()->GetStatusCode(), kStatusRelativeBaseUrl);
    const CUrlInfo& r = f.End();
    ASSERT_EQ(r.GetLinks().size(), 2u);
    EXPECT_EQ(r.GetLinks()[0].url, "http://b.example/root/code/x.class");
    EXPECT_EQ(r.GetLinks()[1].url, "http://c.example/y");

    Frame broken("http://a.example/p");
    ASSERT_TRUE(broken.Begin());
    // The open bracket makes this base unusable. The page's own address stays in force, and the
    // error is recorded.
    broken.checker->SetBase("http://[bad");
    EXPECT_EQ(broken.checker->GetBaseUrl(), "http://a.example/p");
    EXPECT_EQ(broken.End().GetStatusCode(), kStatusBadBaseUrl);

    // Image-map links are kept only with the accessibility option.
    TempDir dir;
    // The 0 turns accessibility off, so of the two links added below only the one without
    // kLinkImageMap survives.
    WriteFile(dir.File("o.ini"), "[ScanOptions]\nDisabledAccessibility=0\n");
    Frame off("http://a.example/p");
    off.driver.scan.LoadFromFile(dir.File("o.ini"));
    ASSERT_TRUE(off.Begin());
    off.checker->AddLink("/map", "", kLinkHyperlink, kLinkImageMap, -1, -1);
    off.checker->AddLink("/a", "", kLinkHyperlink, 0, -1, -1);
    EXPECT_EQ(off.End().GetLinks().size(), 1u);
}

TEST(RefCheckerTest, MailtoIsCheckedBySyntax) {
    struct Case {
        const char* url;
        int kind;
        uint32_t status;
    } cases[] = {
        {"mailto:joe@example.com", kLinkHyperlink, kStatusMailtoSyntaxOnly},
        {"mailto:joe@localhost", kLinkHyperlink, kStatusMailtoSyntaxOnly},
        {"mailto:@example.com", kLinkHyperlink, kStatusMailtoBadSyntax},
        {"mailto:joe@", kLinkHyperlink, kStatusMailtoBadSyntax},
        {"mailto:joe@.example.com", kLinkHyperlink, kStatusMailtoBadSyntax},
        {"mailto:joe@example.com.", kLinkHyperlink, kStatusMailtoBadSyntax},
        {"mailto:Joe <joe", kLinkHyperlink, kStatusMailtoBadSyntax},
        {"mailto:Joe <>", kLinkHyperlink, kStatusMailtoBadSyntax},
        // Blanks and brackets are unsafe in a URL: that warning stays over the "Ok".
        {"mailto:Joe Bloggs <joe@example.com>", kLinkHyperlink, kStatusUnsafeChars},
        {"mailto:bad <joe@>", kLinkHyperlink, kStatusMailtoBadSyntax},
        {"mailto:joe@example.com?subject=hi", kLinkNoTag, kStatusMailtoSyntaxOnly},
        {"mailto:joe@example.com;x=1", kLinkHyperlink, kStatusMailtoNotAlwaysSupported},
        {"mailto:joe@example.com", kLinkImage, kStatusMailtoNotAllowed},
        {"mailto:", kLinkHyperlink, kStatusMailtoBadSyntax},
    };
    for (const Case& c : cases) {
        Frame f(c.url, c.kind);
        // Begin() succeeds even for bad addresses; the syntax verdict comes from Check(). For "bad
        // <joe@>" the blank first gives the unsafe-character warning, which the syntax error then
        // replaces.
        ASSERT_TRUE(f.Begin()) << c.url;
        f.checker->Check();
        EXPECT_EQ(f.End().GetStatusCode(), c.status) << c.url;
    }
}

TEST(RefCheckerTest, FeedTextFeedsEveryByteAndReportsTheSize) {
    // 511 and 1022 are one and two times 511, and 510 and 1023 lie one byte outside them, so a
    // byte lost or doubled at such a block edge would show in the sizes.
    for (size_t size : {0u, 510u, 511u, 1022u, 1023u}) {
        Frame f("file:///x.txt");
        ASSERT_TRUE(f.Begin());
        std::string text(size, 'a');
        CMemoryFile file(text);
        CRefContentStream stream(file, "");
        f.checker->ReadContent(stream, CRefChecker::ContentKind::kText);
        const CUrlInfo& r = f.End();
        EXPECT_EQ(f.driver.extracted.size(), size);
        EXPECT_EQ(r.GetSize(), static_cast<int32_t>(size));
        // Extraction runs for the empty file too, and the fake document always answers with one
        // phrase.
        EXPECT_EQ(r.GetKeyPhrases().size(), 1u);
    }
    // The content cap ends the reading of a huge page.
    Frame big("file:///x.txt");
    ASSERT_TRUE(big.Begin());
    CMemoryFile file(std::string(10000, 'b'));
    // Of the 10000 bytes only the first 4096 may reach the extractor, and the stream must then say
    // that it stopped at its cap.
    CRefContentStream stream(file, "", 4096);
    big.checker->ReadContent(stream, CRefChecker::ContentKind::kText);
    big.End();
    EXPECT_EQ(big.driver.extracted.size(), 4096u);
    EXPECT_TRUE(stream.ReachedCap());
}
