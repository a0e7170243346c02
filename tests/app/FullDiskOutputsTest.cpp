// The outputs of a rescan on a disk that fills, through the scan tool as a user runs it: the
// outputs' folder is a small file system of its own, rescanned once with room, then again with
// less room than the new outputs need. Whatever fails, every output is the previous file byte
// for byte or a whole new one, and a data file and its script form are always one pair.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "generators/CgiIndex1Reader.h"
#include "platform/Shell.h"
#include "settings/CategoryOption.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/DataFileReaders.h"
#include "tests/support/Process.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // name to bytes

Files ReadFolder(const std::string& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename()] = test::ReadFile(entry.path());
    return files;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Why the file is not a whole output of its kind; empty when it is. A script form is judged
// with its pair.
std::string Damage(const std::string& name, const std::string& bytes, const std::string& folder) {
    std::string error;
    if (EndsWith(name, "_keys.dat")) {
        test::Index1File file;
        return test::ReadIndex1(bytes, file, error) ? "" : error;
    }
    if (EndsWith(name, "_tree.dat")) {
        test::Tree1File file;
        return test::ReadTree1(bytes, file, error) ? "" : error;
    }
    if (EndsWith(name, "_cgi.dat")) {
        CCgiIndex1Reader reader;
        return reader.Open(folder + "/" + name) ? "" : reader.Error();
    }
    if (EndsWith(name, ".htm") || EndsWith(name, ".rdf") || EndsWith(name, ".cdf")) {
        std::string tail = bytes.substr(bytes.size() > 40 ? bytes.size() - 40 : 0);
        for (char& c : tail) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        for (const char* end : {"</html>", "</rdf:rdf>", "</channel>"})
            if (tail.find(end) != std::string::npos) return "";
        return "cut short: ..." + tail;
    }
    return "";
}

// The script form a data file of these bytes has.
std::string ScriptFormOf(const std::string& name, const std::string& bytes) {
    std::string base64 = Base64Encode(bytes);
    std::erase(base64, '\n');
    return "pernolyDataFile(\"" + name + "\", \"" + base64 + "\");\n";
}

class SmallDisk {
public:
    explicit SmallDisk(const std::string& dir) : m_dir(dir) {
        fs::create_directories(dir);
        m_mounted = geteuid() == 0 && mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64m") == 0;
    }
    ~SmallDisk() {
        if (m_mounted) umount2(m_dir.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_mounted; }
    // The disk resized to what it holds now and free bytes more.
    bool LeaveFree(uint64_t free) const {
        struct statvfs st {};
        if (statvfs(m_dir.c_str(), &st) != 0) return false;
        const uint64_t used = (st.f_blocks - st.f_bfree) * st.f_frsize;
        return Resize(std::to_string((used + free + 4095) / 4096 * 4) + "k");
    }
    bool Resize(const std::string& size) const {
        return mount(nullptr, m_dir.c_str(), nullptr, MS_REMOUNT, ("size=" + size).c_str()) == 0;
    }

private:
    std::string m_dir;
    bool m_mounted = false;
};

// A generated site served on loopback, scanned once into a document apart from the outputs.
class OutputsFolderTest : public testing::Test {
protected:
    void ScanSite(int pages) {
        CCategoryOption everyOutput;
        everyOutput.SaveToRegistry();
        ASSERT_EQ(std::system(("/usr/bin/python3 " + test::SourceDir() + "/bench/gen_site.py " +
                               work.File("site") + " " + std::to_string(pages))
                                  .c_str()),
                  0);
        test::HttpServerOptions options;
        options.root = work.File("site");
        options.logFile = work.File("requests");
        ASSERT_TRUE(test::StartHttpServer(server, options, work));
        const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
        const test::ProcessResult first =
            test::RunProcess({PERNOLY_SCAN_SITE, "--quiet", "--data", work.File("doc"), root}, 600);
        ASSERT_EQ(first.exitCode, 0) << first.output;
    }
    // The document scanned again with its outputs in data; standard error apart.
    test::ProcessResult Rescan(const std::string& data) const {
        return test::RunProcess({"/bin/sh", "-c", "exec \"$0\" --quiet --data \"$1\" \"$2\" 2>\"$3\"",
                                 PERNOLY_SCAN_SITE, data, work.File("doc/127_0_0_1.qdb"), work.File("err")},
                                600);
    }
    std::string Errors() const { return test::ReadFile(work.File("err")); }

    test::TempDir work;
    test::SiteDatabase config{test::Engine::SQLite};  // the user's config folder, for the tool too
    test::TestServer server;
};

TEST_F(OutputsFolderTest, OnADiskThatFillsEveryOutputStaysThePreviousOneOrIsAWholeNewOneAndPairsMatch) {
    SmallDisk disk(work.File("data"));
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root; the full-disk outputs are not checked";
    ASSERT_NO_FATAL_FAILURE(ScanSite(300));
    const std::string folder = work.File("data") + "/127_0_0_1";
    auto rescan = [&] { return Rescan(work.File("data")); };

    // Free room as a share of what the keyword index's two forms need side by side: none of
    // these leaves enough for that pair, so each rescan fails somewhere.
    for (const double share : {0.0, 0.25, 0.5, 0.9}) {
        SCOPED_TRACE("free room " + std::to_string(share) + " of the keyword index's pair");
        ASSERT_TRUE(disk.Resize("64m"));
        const test::ProcessResult good = rescan();
        ASSERT_EQ(good.exitCode, 0) << good.output << Errors();
        const Files before = ReadFolder(folder);
        const uint64_t pair = before.at("127_0_0_1_IndexApplet_keys.dat").size() +
                              before.at("127_0_0_1_IndexApplet_keys.dat.js").size();
        ASSERT_TRUE(disk.LeaveFree(static_cast<uint64_t>(share * static_cast<double>(pair)) + 4096));

        const test::ProcessResult full = rescan();
        EXPECT_EQ(full.exitCode, 1) << full.output;
        const std::string errors = Errors();
        EXPECT_TRUE(errors.find("disk is full") != std::string::npos ||
                    errors.find("No space left on device") != std::string::npos)
            << errors;
        // Each reason says what it is the reason of.
        std::istringstream lines(errors);
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(line, "No space left on device") << errors;
        const Files after = ReadFolder(folder);
        for (const auto& [name, bytes] : before) {
            SCOPED_TRACE(name);
            auto now = after.find(name);
            ASSERT_NE(now, after.end()) << "the previous file is gone";
            if (now->second != bytes) {
                EXPECT_EQ(Damage(name, now->second, folder), "")
                    << "a new file that is not whole took its place";
            }
        }
        // The pair that did not fit is the previous one.
        for (const char* name : {"127_0_0_1_IndexApplet_keys.dat", "127_0_0_1_IndexApplet_keys.dat.js"})
            EXPECT_TRUE(after.count(name) && after.at(name) == before.at(name)) << name << " was replaced";
        for (const auto& [name, bytes] : after) {
            EXPECT_NE(name[0], '.') << "a new file was left beside its target: " << name;
            if (!EndsWith(name, ".js")) continue;
            const std::string form = name.substr(0, name.size() - 3);
            ASSERT_TRUE(after.count(form)) << name;
            EXPECT_TRUE(bytes == ScriptFormOf(form, after.at(form)))
                << name << " is not the script form of " << form << " (one form new, one old)";
        }
    }
}

// A document or an outputs folder that cannot be written is the one reason given, once, before
// any page is fetched, and never blamed on the installation, whose support files are all there:
// a new scan into a read-only Data folder, a rescan with its outputs there, and a rescan whose
// outputs folder exists but takes no file.
TEST_F(OutputsFolderTest, AFolderThatCannotBeWrittenFailsTheRunBeforeAnyPageIsFetched) {
    ASSERT_NO_FATAL_FAILURE(ScanSite(20));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const std::string data = work.File("readonly");
    const struct {
        const char* name;
        std::string locked;  // the folder made read-only
        std::vector<std::string> args;
        std::string cause;  // what the run says, up to the system's reason
    } cases[] = {
        {"new scan", data, {"--quiet", "--data", data, root},
         "The site document " + data + "/127_0_0_1.qdb cannot be made in the folder " + data + ": "},
        {"rescan into a read-only Data folder", data, {"--quiet", "--data", data, work.File("doc/127_0_0_1.qdb")},
         "Cannot write the outputs into the folder " + data + "/127_0_0_1: "},
        {"rescan into a read-only outputs folder", work.File("doc/127_0_0_1"),
         {"--quiet", work.File("doc/127_0_0_1.qdb")}, "Cannot write the outputs into the folder " +
                                                           work.File("doc/127_0_0_1") + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(c.locked);
        const auto before = test::FolderState(c.locked);
        // Root writes through any mode: a file system mounted read-only stops it too.
        const bool mounted =
            geteuid() == 0 && mount("tmpfs", c.locked.c_str(), "tmpfs", MS_RDONLY, "size=1m") == 0;
        if (!mounted) chmod(c.locked.c_str(), 0555);
        const size_t requests = test::ReadFile(work.File("requests")).size();
        // Standard error apart: $0 is its file, the rest the command.
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", work.File("err"), PERNOLY_SCAN_SITE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const test::ProcessResult run = test::RunProcess(argv, 600);
        if (mounted) umount2(c.locked.c_str(), MNT_DETACH);
        chmod(c.locked.c_str(), 0755);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        const std::string errors = Errors();
        EXPECT_EQ(errors.find("damaged installation"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("Error copying"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("[SQLite]"), std::string::npos) << errors;
        const std::string cause = c.cause + (mounted ? "Read-only file system" : "Permission denied");
        const size_t at = errors.find(cause);
        EXPECT_NE(at, std::string::npos) << errors;
        EXPECT_EQ(errors.find(cause, at + cause.size()), std::string::npos) << "said more than once: " << errors;
        EXPECT_EQ(test::ReadFile(work.File("requests")).size(), requests) << "a page was fetched";
        EXPECT_EQ(run.output.find("outputs:"), std::string::npos) << run.output;
        EXPECT_TRUE(test::FolderState(c.locked) == before) << "the folder changed";
    }
}

}  // namespace
}  // namespace pernoly
