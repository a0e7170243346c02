// The shell's file, path, string and program-start functions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;
using pernoly::test::ReadFile;
using pernoly::test::TempDir;
using pernoly::test::WriteFile;

namespace {

// Records every box and answers OK.
struct BoxRecorder {
    std::vector<std::string> texts;
    BoxRecorder() {
        SetMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            texts.push_back(text);
            return IDOK;
        });
    }
    ~BoxRecorder() { SetMessageBoxHandler(nullptr); }
};

bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (FileExists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(SiteNameFromUrlTest, Table) {
    const struct {
        const char* url;
        const char* name;
    } rows[] = {
        {"", "tmp"},
        {"http://", "tmp"},
        {".", "tmp"},
        {"http://localhost/", "localhost"},
        {"http://example.com/a/b.htm", "example"},
        {"http://www.example.com/", "example"},
        {"http://a.www.example.com/", "www"},
        {"http://example.com:8080/", "example"},
        {"http://localhost:8080/", "localhost"},
        {"http://user:secret@example.com/", "example"},
        {"ftp://a@b:c@ftp.example.org:21/x", "example"},
        {"http://www.example.com./", "example"},
        // An address is named whole, its separators as "_".
        {"http://192.168.1.20/", "192_168_1_20"},
        {"http://127.0.0.1:8080/x", "127_0_0_1"},
        {"http://[::1]:8080/", "__1"},
        {"http://[2001:db8::7]/", "2001_db8__7"},
        {"http://1.2.3/", "2"},
        {"http://example.com?q=1", "example"},
        {"http://host#frag", "host"},
        {"http://../", "tmp"},
        {"http://bücher.example.de/", "example"},
        {"http://bücher.de/", "bücher"},
        {"http://my host;rm -rf/", "myhostrm-rf"},
        {"file:///home/u/x.htm", "tmp"},
    };
    for (const auto& row : rows) EXPECT_EQ(SiteNameFromUrl(row.url), row.name) << row.url;
}

TEST(StringFunctionsTest, StringToIntClampsAndTrims) {
    const struct {
        const char* text;
        int value;
    } rows[] = {
        {"", 0},           {"   ", 0},         {"abc", 0},          {"-", 0},
        {" \t42x", 42},    {"+7", 7},          {"-13 ", -13},       {"2147483647", INT_MAX},
        {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX}, {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN}, {"- 5", 0},
    };
    for (const auto& row : rows) EXPECT_EQ(StringToInt(row.text), row.value) << '"' << row.text << '"';
    EXPECT_EQ(IntToString(-42), "-42");
}

TEST(StringFunctionsTest, TrimsAndRemoveChars) {
    EXPECT_EQ(TrimString(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeftString("  a "), "a ");
    EXPECT_EQ(TrimRightString("  a \n"), "  a");
    EXPECT_EQ(RemoveChars(" a; b\tc\r\nd ", " \t\r"), "a;bc\nd");
    EXPECT_EQ(RemoveChars("   ", "x"), "");
    EXPECT_EQ(RemoveChars("xx", "x"), "");
    EXPECT_EQ(FormatPercentS("%s and %s, 100%%", {"%s", "b"}), "%s and b, 100%");
}

TEST(PathFunctionsTest, StripExtensionLooksAtTheLastSegmentOnly) {
    EXPECT_EQ(StripExtension("/x/my.site/index"), "/x/my.site/index");
    EXPECT_EQ(StripExtension("/x/my.site/index.htm"), "/x/my.site/index");
    EXPECT_EQ(StripExtension("my.site.qdb"), "my.site");
    EXPECT_EQ(StripExtension("plain"), "plain");
}

TEST(PathFunctionsTest, FullPathAndTitle) {
    TempDir dir;
    EXPECT_EQ(GetFullPath(""), "");
    EXPECT_EQ(GetFullPath("/a/./b/../c"), "/a/c");
    EXPECT_EQ(GetFullPath("/a/b/"), "/a/b/");
    EXPECT_EQ(GetFullPath("rel/x"), GetCurrentFolder() + "/rel/x");

    const std::string file = dir.File("my.site.qdb");
    WriteFile(file, "x");
    BoxRecorder boxes;
    EXPECT_EQ(GetPathTitle(file), "my.site.qdb");
    EXPECT_EQ(StripExtension(GetPathTitle(file)), "my.site");
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(GetPathTitle(dir.File("missing.qdb")), "");
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("missing.qdb"), std::string::npos);
    EXPECT_NE(boxes.texts[0].find("No such file"), std::string::npos);
}

TEST(PathFunctionsTest, FilesAndFolders) {
    TempDir dir;
    const std::string folder = dir.File("sub");
    EXPECT_TRUE(MakeFolder(folder));
    EXPECT_FALSE(MakeFolder(folder));
    EXPECT_FALSE(MakeFolder(dir.File("a/b")));
    EXPECT_TRUE(IsDirectory(folder));
    EXPECT_TRUE(FileExists(folder));
    WriteFile(dir.File("f"), "1");
    EXPECT_TRUE(FileExists(dir.File("f")));
    EXPECT_FALSE(IsDirectory(dir.File("f")));
    DeleteFileIfExists(dir.File("f"));
    DeleteFileIfExists("");
    EXPECT_FALSE(FileExists(dir.File("f")));
    EXPECT_FALSE(FileExists(""));

    // Neither a file nor a folder of the name may be answered.
    EXPECT_EQ(MakeUniqueFileName(dir.Path(), "site", "qdb"), dir.File("site.qdb"));
    WriteFile(dir.File("site.qdb"), "");
    ASSERT_TRUE(MakeFolder(dir.File("site1.qdb")));
    EXPECT_EQ(MakeUniqueFileName(dir.Path(), "site", "qdb"), dir.File("site2.qdb"));
    EXPECT_EQ(MakeUniqueFileName(dir.Path() + "/", "site", "qdb"), dir.File("site2.qdb"));
    // A new document's name: a bare folder of the name, its outputs' folder, is taken too.
    ASSERT_TRUE(MakeFolder(dir.File("site2")));
    EXPECT_EQ(MakeUniqueFileName(dir.Path(), "site", "qdb"), dir.File("site2.qdb"));
    EXPECT_EQ(MakeUniqueDocumentName(dir.Path(), "site", "qdb"), dir.File("site3.qdb"));
}

TEST(MoveFileReplaceTest, SameTextAndMissingSourceTouchNothing) {
    TempDir dir;
    const std::string a = dir.File("a"), b = dir.File("b");
    WriteFile(a, "A");
    WriteFile(b, "B");
    EXPECT_TRUE(MoveFileReplace(a, a));
    EXPECT_EQ(ReadFile(a), "A");
    EXPECT_FALSE(MoveFileReplace(dir.File("missing"), b));
    EXPECT_EQ(ReadFile(b), "B");
    EXPECT_TRUE(MoveFileReplace(a, b));
    EXPECT_FALSE(FileExists(a));
    EXPECT_EQ(ReadFile(b), "A");
}

TEST(MoveFileReplaceTest, ReaderNeverFindsTheTargetMissing) {
    TempDir dir;
    const std::string target = dir.File("target");
    WriteFile(target, "0");
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0}, opens{0};
    std::thread reader([&] {
        while (!stop) {
            int fd = open(target.c_str(), O_RDONLY);
            if (fd < 0) {
                ++failures;
            } else {
                ++opens;
                close(fd);
            }
        }
    });
    for (int i = 0; i < 300; ++i) {
        const std::string source = dir.File("new" + std::to_string(i));
        WriteFile(source, std::to_string(i));
        ASSERT_TRUE(MoveFileReplace(source, target));
    }
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(opens.load(), 0);
    EXPECT_EQ(ReadFile(target), "299");
}

TEST(MoveFileReplaceTest, AcrossFileSystems) {
    TempDir disk;
    struct stat shm {}, here {};
    if (stat("/dev/shm", &shm) != 0 || stat(disk.Path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm and the temporary folder are one file system";
    char tmpl[] = "/dev/shm/pernoly-move-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    const std::string big(300000, 'x');
    ASSERT_EQ(write(fd, big.data(), big.size()), static_cast<ssize_t>(big.size()));
    fchmod(fd, 0640);
    close(fd);
    const std::string target = disk.File("target");
    WriteFile(target, "old");
    ASSERT_TRUE(MoveFileReplace(tmpl, target));
    EXPECT_FALSE(FileExists(tmpl));
    EXPECT_EQ(ReadFile(target), big);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the target is left: no temporary copy.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(disk.Path())) (void)e, ++entries;
    EXPECT_EQ(entries, 1);
}

class ShellOpenTest : public testing::Test {
protected:
    void SetUp() override {
        m_record = m_dir.File("calls");
        m_fake = m_dir.File("fake-open");
        // Writes each argument on a line of its own, then the count, into the record in one
        // append, so two calls running at once never interleave their lines.
        WriteFile(m_fake, "#!/bin/sh\ntext=$(for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo \"count=$#\")\n"
                          "printf '%s\\n' \"$text\" >> '" + m_record + "'\n");
        chmod(m_fake.c_str(), 0755);
        SetShellOpenProgram(m_fake);
    }
    void TearDown() override { SetShellOpenProgram(""); }

    TempDir m_dir;
    std::string m_record, m_fake;
    BoxRecorder m_boxes;
};

TEST_F(ShellOpenTest, ParametersReachTheProgramAsOneArgument) {
    const std::string path = "/tmp/a b/\"q\" '$(touch " + m_dir.File("pwned") + ")' `id`;x";
    ASSERT_TRUE(ShellOpenWith("  " + m_fake + " \t", path));
    ASSERT_TRUE(WaitForFile(m_record));
    for (int i = 0; i < 3000 && ReadFile(m_record).find("count=") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadFile(m_record), path + "\ncount=1\n");
    EXPECT_FALSE(FileExists(m_dir.File("pwned")));
    EXPECT_TRUE(m_boxes.texts.empty());
}

TEST_F(ShellOpenTest, MissingProgramGivesString171) {
    EXPECT_FALSE(ShellOpenWith(" no-such-program-xyz ", "p"));
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "Can not launch  no-such-program-xyz  on p. Error: The specified file can not be found..");
}

TEST_F(ShellOpenTest, OnlyLocalPathsAndWebUrlsAreOpened) {
    for (const char* refused : {"javascript:x", "foo:bar", "-x", "relative/path", ""}) {
        EXPECT_FALSE(ShellOpen(refused)) << refused;
    }
    ASSERT_EQ(m_boxes.texts.size(), 5u);
    EXPECT_EQ(m_boxes.texts[0], FormatPercentS(StringOf(170), {"javascript:x", ShellErrorText(31)}));
    EXPECT_FALSE(ShellOpen(m_dir.File("missing.htm")));
    EXPECT_EQ(m_boxes.texts.back(), "Can not open " + m_dir.File("missing.htm") + ". " + ShellErrorText(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(FileExists(m_record));

    const std::string page = m_dir.File("page.htm");
    WriteFile(page, "<p>");
    ASSERT_TRUE(ShellOpen(page));
    ASSERT_TRUE(ShellOpen("HTTPS://example.com/?a=1&b=$(x)"));
    // Both calls run unawaited; wait (with a wide guard) until each has left its record.
    auto bothRecorded = [&] {
        const std::string r = ReadFile(m_record);
        return r.find(page + "\ncount=1\n") != std::string::npos &&
               r.find("HTTPS://example.com/?a=1&b=$(x)\ncount=1\n") != std::string::npos;
    };
    for (int i = 0; i < 3000 && !bothRecorded(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string record = ReadFile(m_record);
    EXPECT_NE(record.find(page + "\ncount=1\n"), std::string::npos);
    EXPECT_NE(record.find("HTTPS://example.com/?a=1&b=$(x)\ncount=1\n"), std::string::npos);
}

TEST_F(ShellOpenTest, MissingOpenerIsError31) {
    SetShellOpenProgram(m_dir.File("no-xdg-open"));
    EXPECT_FALSE(ShellOpen("http://example.com/"));
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "Can not open http://example.com/. " + ShellErrorText(31));
}

TEST_F(ShellOpenTest, APageWithoutABrowserNamesTheBrowserAndTheAddress) {
    const std::string failing = m_dir.File("no-browser.sh");
    WriteFile(failing, "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
    const std::string reason = "The web browser could not be started; open the address in a browser by hand.";
    for (const std::string& opener : {failing, m_dir.File("no-xdg-open")}) {
        SetShellOpenProgram(opener);
        EXPECT_FALSE(ShellOpenInBrowser("http://example.com/a.htm")) << opener;
    }
    EXPECT_EQ(m_boxes.texts, std::vector<std::string>(2, "Can not open http://example.com/a.htm. " + reason));
}

TEST(ShellErrorTextTest, TableAndUnknownCodes) {
    EXPECT_EQ(ShellErrorText(0), "Out of memory or resources.");
    EXPECT_EQ(ShellErrorText(26), "A sharing violation occurred.");
    EXPECT_EQ(ShellErrorText(1), "");
    EXPECT_EQ(ShellErrorText(33), "");
}

namespace {
struct CloseTarget : CNotifyTarget {
    std::vector<uint32_t> messages;
    intptr_t OnMessage(uint32_t message, uintptr_t, intptr_t) override {
        messages.push_back(message);
        return 0;
    }
};
}  // namespace

TEST(MainWindowTest, CloseMainWindowShowsTheTextThenSendsClose) {
    BoxRecorder boxes;
    CloseTarget target;
    EXPECT_EQ(GetMainWindow(), kNoTarget);
    CloseMainWindow("");  // no target: nothing happens
    SetMainWindow(target.Handle());
    std::thread([&] { EXPECT_EQ(GetMainWindow(), kNoTarget); }).join();
    CloseMainWindow("Bye");
    SetMainWindow(kNoTarget);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{"Bye"});
    EXPECT_EQ(target.messages, std::vector<uint32_t>{WM_CLOSE});
}

TEST(ClockTest, TestSourcePinsNowOnEveryThread) {
    const PlatformTime real = CurrentTime();
    {
        CFixedTimeForTest pinned(1000000000);
        EXPECT_EQ(CurrentTime(), 1000000000);
        PlatformTime seen = 0;
        std::thread([&] { seen = CurrentTime(); }).join();
        EXPECT_EQ(seen, 1000000000);
    }
    EXPECT_GE(CurrentTime(), real);
    int calls = 0;
    SetTimeSourceForTest([&] { return static_cast<PlatformTime>(++calls); });
    EXPECT_EQ(CurrentTime(), 1);
    EXPECT_EQ(CurrentTime(), 2);
    SetTimeSourceForTest(nullptr);
    EXPECT_GE(CurrentTime(), real);
}
