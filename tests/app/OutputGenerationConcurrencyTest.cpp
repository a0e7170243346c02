// The end of a scan without a window makes its outputs side by side, each generator on a
// connection of its own, the site map, the pages with children and the reference index beside
// them; with a window, in turn. Both must write the same files and the same rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Database/QDB.h"
#include "app/OutputGenerators.h"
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

// The site-map table's rows, in rank order.
std::vector<std::string> SiteMapRows(CQDB& db) {
    std::vector<std::string> rows;
    for (auto set = db.GetAppletTree(); !set->IsEOF(); set->MoveNext()) {
        std::string depth, title, url;
        set->GetString(1, depth);
        set->GetString(2, title);
        set->GetString(3, url);
        rows.push_back(depth + " " + title + " " + url);
    }
    return rows;
}

// Each page's URL with its HasChildren flag (marked beside the outputs when side by side).
std::map<std::string, std::string> ParentFlags(CQDB& db) {
    std::map<std::string, std::string> flags;
    for (auto set = db.Select("SELECT ZOL_URL_CANONICAL_203.ZOL_Canonical, ZOL_URL_INFO.HasChildren FROM "
                              "ZOL_URL_CANONICAL_203, ZOL_URL_INFO WHERE ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id");
         !set->IsEOF(); set->MoveNext()) {
        std::string url, flag;
        set->GetString(1, url);
        set->GetString(2, flag);
        flags[url] = flag;
    }
    return flags;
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
    // A new site without a window: the site map is built beside the outputs that do not read
    // it and the reference index, and the site-map outputs follow it.
    CTavrellDoc doc;
    test::ScanNewSiteDocument(doc, {root}, target);
    ASSERT_EQ(doc.FailedOutputs(), 0);
    const auto sideBySide = OutputFiles(data);
    ASSERT_GT(sideBySide.size(), 8u);
    CQDB& db = *doc.GetDatabase();
    const std::vector<std::string> builtBeside = SiteMapRows(db);
    EXPECT_GT(builtBeside.size(), 3u);
    bool failed = false;
    const bool sqlite = GetParam() == test::Engine::SQLite;
    EXPECT_EQ(db.CountRows(sqlite ? "sqlite_master" : "pg_indexes",
                           sqlite ? "type = 'index' AND name = 'ZOL_REFERENCE_203_INDEX2'"
                                  : "upper(indexname) = 'ZOL_REFERENCE_203_INDEX2'",
                           failed),
              1);
    const auto parentsBeside = ParentFlags(db);
    EXPECT_EQ(parentsBeside.at(root), "1");
    // Built again in turn on the document's connection, the table holds the same rows.
    ASSERT_EQ(BuildSiteMapTable(db, doc.SearchOptions().GetLimit()), 1);
    EXPECT_EQ(SiteMapRows(db), builtBeside);

    // Update with a window scans the site again and makes every output again, in turn.
    for (const auto& [path, bytes] : sideBySide) fs::remove(fs::path(data) / path);
    {
        test::ScriptedBoxes window;
        ASSERT_TRUE(doc.OnUpdateDatabase());
        ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return doc.GetScan() == nullptr; }, 180000))
            << "the scan did not end";
    }
    EXPECT_EQ(doc.FailedOutputs(), 0);
    EXPECT_EQ(doc.GetGeneratedOutputs().size(), 8u);
    const auto inTurn = OutputFiles(data);
    for (const auto& [path, bytes] : inTurn) {
        auto it = sideBySide.find(path);
        ASSERT_NE(it, sideBySide.end()) << path << " was not made side by side";
        EXPECT_TRUE(it->second == bytes) << path << " differs";
    }
    EXPECT_EQ(sideBySide.size(), inTurn.size());
    EXPECT_EQ(ParentFlags(*doc.GetDatabase()), parentsBeside);
    doc.DeleteContents();
}

INSTANTIATE_TEST_SUITE_P(Engines, OutputGenerationConcurrencyTest,
                         testing::Values(test::Engine::SQLite, test::Engine::PostgreSQL), test::EngineName);

}  // namespace
}  // namespace pernoly
