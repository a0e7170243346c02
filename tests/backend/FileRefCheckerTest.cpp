// The file: checker over a temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "backend/FileRefChecker.h"
#include "backend/LinkStatus.h"
#include "tests/backend/RefCheckerFakes.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;
using namespace pernoly::test;

namespace {

class FileRefCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_root.File("site/sub"));
        std::filesystem::create_directories(m_root.File("site/noindex"));
        WriteFile(m_root.File("site/index.html"), "<html><a href=x.html>x</a></html>");
        WriteFile(m_root.File("site/sub/index.html"), "<title>Sub</title>");
        WriteFile(m_root.File("site/notes.txt"), "plain words here");
        WriteFile(m_root.File("site/app.js"), "var a = 'b.html';");
        WriteFile(m_root.File("site/pic.gif"), "GIF89a....");
        WriteFile(m_root.File("site/future.html"), "<title>Later</title>");
        // Two days ahead, 172800 seconds. The times are set after the file is written, because
        // writing would move the modification time back to now.
        PlatformTime ahead = CurrentTime() + 2 * 86400;
        utimbuf times{static_cast<time_t>(ahead), static_cast<time_t>(ahead)};
        utime(m_root.File("site/future.html").c_str(), &times);
        // Lies one level above the file root, as the target for the address that tries to climb
        // out.
        WriteFile(m_root.File("secret.txt"), "outside");
        m_driver.connect.SetFileRoot(m_root.File("site").c_str());
        m_driver.connect.SetJYIndexFilename("index.html");
    }
    // The group and the URL end with this call, so the returned result must not refer to them.
    const CUrlInfo& Check(const std::string& url, int kind = kLinkHyperlink) {
        FakeGroup group(url);
        FakeUrl u(url, kind);
        return CheckOne(m_driver, group, u);
    }

    TempDir m_root;
    FakeDriver m_driver;
};

}  // namespace

TEST_F(FileRefCheckerTest, FilesAndFoldersGetTheirStatuses) {
    // For a missing file the value tells the cases apart: 2 when the folder exists, 3 when the
    // folder is missing or the path climbs above the root. Sizes are byte counts of the texts
    // written in SetUp; the 18 for /sub/ is that of sub/index.html, which answers for the folder.
    // A date in the future changes the status, but the size is still reported.
    struct Case {
        const char* url;
        int kind;
        uint32_t status;
        uint32_t value;
        int32_t size;  // -1: not reported
    } cases[] = {
        {"file:///index.html", kLinkHyperlink, kStatusFileOk, 0, 33},
        {"file:///sub", kLinkHyperlink, kStatusFileMayRedirect, 0, -1},
        {"file:///sub/", kLinkHyperlink, kStatusFileOk, 0, 18},
        {"file:///noindex/", kLinkHyperlink, kStatusFileMayRedirectIndex, 0, -1},
        {"file:///missing.html", kLinkHyperlink, kStatusFileNotFound, 2, -1},
        {"file:///nodir/missing.html", kLinkHyperlink, kStatusFileNotFound, 3, -1},
        {"file:///pic.gif", kLinkImage, kStatusFileOk, 0, 10},
        {"file:///future.html", kLinkHyperlink, kStatusFileBadDate, 0, 20},
        {"file://otherhost/index.html", kLinkHyperlink, kStatusFileOnRemoteHost, 0, -1},
        {"file:///%2E%2E/secret.txt", kLinkHyperlink, kStatusFileNotFound, 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const CUrlInfo& r = Check(c.url, c.kind);
        EXPECT_EQ(r.GetStatusCode(), c.status);
        EXPECT_EQ(r.GetStatusValue(), c.value);
        EXPECT_EQ(r.GetSize(), c.size);
    }
    // The folder without its slash is answered with a redirect that becomes a link.
    const CUrlInfo& folder = Check("file:///sub");
    // Must stop the test on failure, since the next lines index the first link.
    ASSERT_EQ(folder.GetLinks().size(), 1u);
    EXPECT_EQ(folder.GetLinks()[0].url, "file:///sub/");
    EXPECT_EQ(folder.GetLinks()[0].kind, kLinkNoTag);
    // The message names the local path, not the address that was checked.
    EXPECT_EQ(Check("file:///missing.html").GetMessageArgument(), m_root.File("site/missing.html"));
    // Pages are parsed: their links and titles reach the result.
    const CUrlInfo& index = Check("file:///index.html");
    ASSERT_EQ(index.GetLinks().size(), 1u);
    EXPECT_EQ(index.GetLinks()[0].url, "file:///x.html");
    EXPECT_EQ(Check("file:///sub/").GetTitle(), "Sub");
    EXPECT_EQ(Check("file:///future.html").GetTitle(), "Later");
    // The file does exist, so the not-found status for the climbing address came from its path and
    // not from a missing target.
    EXPECT_EQ(ReadFile(m_root.File("secret.txt")), "outside");
}

TEST_F(FileRefCheckerTest, TextGoesToTheExtractorAndScriptsToTheScriptReader) {
    const CUrlInfo& text = Check("file:///notes.txt");
    EXPECT_EQ(text.GetStatusCode(), kStatusFileOk);
    EXPECT_EQ(text.GetContentType(), "text/plain");
    // The driver records what it was handed, which shows that the text arrived whole and was not
    // marked as HTML.
    EXPECT_EQ(m_driver.extracted, "plain words here");
    EXPECT_FALSE(m_driver.extractedAsHtml);
    EXPECT_EQ(text.GetKeyPhrases().size(), 1u);

    TempDir dir;
    // Script reading is off by default, so it is switched on through an options file before the
    // script is checked.
    WriteFile(dir.File("o.ini"), "[ScanOptions]\nJavaScript=1\n");
    m_driver.scan.LoadFromFile(dir.File("o.ini"));
    const CUrlInfo& script = Check("file:///app.js");
    EXPECT_EQ(script.GetStatusCode(), kStatusFileOk);
    EXPECT_EQ(script.GetContentType(), "text/javascript");
    EXPECT_EQ(script.GetSize(), 17);

    m_driver.connect.SetJYIndexFilename("");
    EXPECT_EQ(Check("file:///sub/").GetStatusCode(), kStatusFileOk);
}

TEST_F(FileRefCheckerTest, UnreadableFilesReportTheSystemText) {
    // Tests run as root, where a mode does not stop a read: a folder in place of the index
    // page fails on reading instead.
    std::filesystem::create_directories(m_root.File("site/odd/index.html"));
    // The index page is found by name, but it is a folder, so the failed read is reported with the
    // open-failed status.
    const CUrlInfo& r = Check("file:///odd/");
    EXPECT_EQ(r.GetStatusCode(), kStatusFileOpenFailed);
    // Looks for one word only, because the full text comes from the system.
    EXPECT_NE(r.GetStatusText().find("directory"), std::string::npos) << r.GetStatusText();
}
