// The end of a scan without a window makes its outputs side by side, each generator on a
// connection of its own; with a window, in turn. Both must write the same files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/TavrellDoc.h"
#include "platform/Notify.h"
#include "platform/Time.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/app/DocTestSupport.h"
#include "tests/support/GeneratorFixtures.h"

namespace pernoly {
namespace {

namespace fs = std::filesystem;

// Every file in the sub-folders of the Data folder (the site's outputs; the document sits in
// the Data folder itself), by its relative path, with its bytes.
std::map<std::string, std::string> OutputFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().parent_path() == fs::path(folder)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[fs::relative(entry.path(), folder).string()] = bytes.str();
    }
    return files;
}

class OutputGenerationConcurrencyTest : public testing::TestWithParam<test::Engine> {};

TEST_P(OutputGenerationConcurrencyTest, OutputsMadeSideBySideAreThoseMadeInTurn) {
    REQUIRE_ENGINE(GetParam());
    test::SiteDatabase site{GetParam()};
    test::ProgramFolder program;  // with the support files and templates of the build
    test::TempDir work;
    test::TestServer server;
    test::HttpServerOptions options;
    // Key phrases on several pages, titles, an author and a folder, so every output has rows.
    options.scriptJson = R"({
        "/": {"body": "<title>Garden tools</title><meta name='author' content='Ann'><meta name='keywords' content='garden tools, spades'><a href='a.html'>a</a> <a href='sub/b.html'>b</a> <a href='c.html'>c</a> Garden tools and spades for every garden."},
        "/a.html": {"body": "<title>Spades</title><meta name='keywords' content='spades'><a href='sub/b.html'>b</a> Spades dig deep. Spades dig well."},
        "/sub/b.html": {"body": "<title>Rakes</title><meta name='keywords' content='rakes, garden tools'> Rakes gather leaves. Rakes gather grass."},
        "/c.html": {"body": "<title>Hoes</title> Hoes cut weeds. Hoes cut weeds in the garden."}
    })";
    ASSERT_TRUE(test::StartHttpServer(server, options, work));
    const std::string root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    // One clock for both runs, so the times written into the outputs agree.
    CFixedTimeForTest clock(1766000000);
    const std::string data = program.File("Data");

    // On PostgreSQL the site lives in the server's database.
    const CScanTarget target = GetParam() == test::Engine::PostgreSQL ? CScanTarget::DataSource(site.ConnectString())
                                                                      : CScanTarget();
    CTavrellDoc doc;
    {
        test::ScriptedBoxes window;  // a window: the outputs are made in turn
        test::ScanNewSiteDocument(doc, {root}, target);
    }
    ASSERT_EQ(doc.FailedOutputs(), 0);
    const auto inTurn = OutputFiles(data);
    ASSERT_GT(inTurn.size(), 8u);

    // Update scans the site again and makes every output again, now side by side.
    for (const auto& [path, bytes] : inTurn) fs::remove(fs::path(data) / path);
    ASSERT_TRUE(doc.OnUpdateDatabase());
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return doc.GetScan() == nullptr; }, 180000))
        << "the scan did not end";
    EXPECT_EQ(doc.FailedOutputs(), 0);
    EXPECT_EQ(doc.GetGeneratedOutputs().size(), 8u);
    const auto sideBySide = OutputFiles(data);
    for (const auto& [path, bytes] : inTurn) {
        auto it = sideBySide.find(path);
        ASSERT_NE(it, sideBySide.end()) << path << " was not made side by side";
        EXPECT_TRUE(it->second == bytes) << path << " differs";
    }
    EXPECT_EQ(sideBySide.size(), inTurn.size());
    doc.DeleteContents();
}

INSTANTIATE_TEST_SUITE_P(Engines, OutputGenerationConcurrencyTest,
                         testing::Values(test::Engine::SQLite, test::Engine::PostgreSQL), test::EngineName);

}  // namespace
}  // namespace pernoly
