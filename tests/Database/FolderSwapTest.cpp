// Rescans by the real scan tool while someone who may write in the Data folder (a service's
// group) swaps the site's output folder for a link to a folder outside, again and again. No
// write of any rescan leaves the Data folder, and a rescan that met a swap says so and fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/Database/DatabaseTestSupport.h"
#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

// The build's scan tool; PERNOLY_SCAN_SITE_UNDER_TEST names another build of it (an older one,
// to show what the test catches).
std::string ScanTool() {
    if (const char* other = std::getenv("PERNOLY_SCAN_SITE_UNDER_TEST")) return other;
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    return exe.substr(0, exe.rfind('/')) + "/../bin/scan_site";
}

// The number of rescans: a build that followed the link wrote outside in its first rescan in
// each of 50 trials (40 on an idle machine, 10 beside a busy loop on every core), and each
// rescan here meets swaps during its outputs; eight leave a wide margin.
// PERNOLY_FOLDER_SWAP_RESCANS asks for more (bench/folder_swap.sh runs a long one).
int Rescans() {
    const char* asked = std::getenv("PERNOLY_FOLDER_SWAP_RESCANS");
    return asked && std::atoi(asked) > 0 ? std::atoi(asked) : 8;
}

TEST(FolderSwapTest, RescansNeverWriteThroughAnOutputFolderSwappedForALink) {
    const std::string tool = ScanTool();
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "scan_site is not built: " << tool;
    test::SiteDatabase config{test::Engine::SQLite};  // the user's config folder for the tool
    test::TempDir work;
    const std::string site = work.File("site"), data = work.File("D"), outside = work.File("outside");
    const std::string vdir = outside + "/vdir", folder = data + "/127_0_0_1";
    ASSERT_EQ(
        std::system(("/usr/bin/python3 " + test::SourceDir() + "/bench/gen_site.py " + site + " 6").c_str()),
        0);
    test::TestServer server;
    test::HttpServerOptions options;
    options.root = site;
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";

    const test::ProcessResult first = test::RunProcess({tool, "--quiet", "--data", data, root}, 300);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(vdir.c_str(), 0755), 0);
    test::WriteFile(vdir + "/own.txt", "the victim's");
    const auto before = test::FolderState(outside);

    // Every 2 ms the output folder (or the link last planted) is moved aside within the Data
    // folder and a link to the folder outside takes its place.
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        for (int n = 0; !stop.load(); ++n) {
            if (rename(folder.c_str(), (data + "/aside" + std::to_string(n)).c_str()) == 0 &&
                symlink(vdir.c_str(), folder.c_str()) == 0)
                ++swaps;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const int rescans = Rescans();
    int told = 0, failed = 0, ran = 0;
    std::string firstChange;
    for (; ran < rescans && firstChange.empty(); ++ran) {
        const test::ProcessResult rescan = test::RunProcess({tool, "--quiet", folder + ".qdb"}, 300);
        ASSERT_FALSE(rescan.timedOut) << rescan.output;
        // A rescan fails only with its reasons, never by a crash.
        ASSERT_TRUE(rescan.exitCode == 0 || rescan.exitCode == 1) << rescan.exitCode << "\n" << rescan.output;
        if (rescan.exitCode == 1) ++failed;
        if (rescan.output.find(folder + " was replaced while this run wrote into it") != std::string::npos) {
            ++told;
            EXPECT_EQ(rescan.exitCode, 1) << rescan.output;
            // Told once; the files that could not be staged there do not repeat it.
            EXPECT_EQ(rescan.output.find("damaged installation"), std::string::npos) << rescan.output;
        }
        if (test::FolderState(outside) != before)
            firstChange = "rescan " + std::to_string(ran + 1) + ":\n" + rescan.output;
    }
    stop = true;
    swapper.join();

    EXPECT_TRUE(firstChange.empty()) << "a write went through the link, " << firstChange;
    EXPECT_EQ(test::FolderState(outside), before);
    EXPECT_EQ(test::ReadFile(vdir + "/own.txt"), "the victim's");
    // The race was met: swaps happened during the rescans and some run was refused its writes.
    EXPECT_GT(swaps.load(), 100);
    EXPECT_GT(told, 0) << failed << " of " << ran << " rescans failed";
}

// The Data folder itself swapped for a link to another folder while a rescan crawls (by
// whoever may write in the folder above it) to a copy of it: the rescan fails and says so, and
// the document, put back from its copy into the folder it was taken from, keeps its pages;
// nothing in the other folder changes.
TEST(FolderSwapTest, ARescanWhoseDataFolderIsSwappedForALinkFailsAndPutsItsCopyBack) {
    const std::string tool = ScanTool();
    if (access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << "scan_site is not built: " << tool;
    test::SiteDatabase config{test::Engine::SQLite};  // the user's config folder for the tool
    test::TempDir work;
    const std::string data = work.File("D"), moved = work.File("D-moved"), other = work.File("other");
    const std::string hold = work.File("go"), log = work.File("requests");
    test::WriteFile(hold, "");
    test::TestServer server;
    test::HttpServerOptions options;
    const std::string held = R"(, "hold": ")" + hold + R"("})";
    options.scriptJson = R"({"/": {"body": "<title>Home</title><a href='a.html'>a</a><a href='b.html'>b</a>"},)"
                         R"("/a.html": {"body": "<title>A</title>")" +
                         held + R"(, "/b.html": {"body": "<title>B</title>")" + held + "}";
    options.logFile = log;
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    const test::ProcessResult first = test::RunProcess({tool, "--quiet", "--data", data, root}, 300);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string document = data + "/127_0_0_1.qdb";

    unlink(hold.c_str());
    const size_t asked = test::ReadFile(log).size();
    test::ProcessResult rescan;
    std::thread run([&] { rescan = test::RunProcess({tool, "--quiet", document}, 300); });
    // Once the rescan waits for a page, its Data folder moves away and a link takes its place.
    for (int i = 0; i < 1200 && test::ReadFile(log).find("a.html", asked) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(test::ReadFile(log).find("a.html", asked), std::string::npos) << "the rescan asked for no page";
    std::filesystem::copy(data, other, std::filesystem::copy_options::recursive);
    const auto otherBefore = test::FolderState(other);
    ASSERT_EQ(rename(data.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(other.c_str(), data.c_str()), 0);
    test::WriteFile(hold, "");
    run.join();

    EXPECT_EQ(rescan.exitCode, 1) << rescan.output;
    EXPECT_NE(rescan.output.find("The Data folder " + data + " was replaced"), std::string::npos) << rescan.output;
    const std::string kept = moved + "/127_0_0_1.qdb";
    EXPECT_NE(access((kept + ".before-rescan").c_str(), F_OK), 0) << "the copy was not put back";
    test::ProcessResult pages = test::RunProcess({"/usr/bin/sqlite3", kept, "SELECT COUNT(*) FROM ZOL_URL_INFO"});
    EXPECT_EQ(pages.output, "3\n") << "the document lost its pages";
    EXPECT_EQ(test::FolderState(other), otherBefore) << "the run wrote into the other folder";
}

}  // namespace
}  // namespace pernoly
