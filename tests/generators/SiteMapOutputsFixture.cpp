/*
 * Shared base for the tests of site-map outputs. SetUp opens the database, creates the program
 * folder and points the log sink at the test's own list; TearDown detaches it. The failure helpers
 * build on that list: they empty it, run a generation and count the failure lines it left.
 */
#include "tests/generators/SiteMapOutputsFixture.h"

#include <algorithm>
#include <filesystem>

#include "Database/OdbcConnection.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"

namespace pernoly::test {

std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form gives an empty list for a folder that cannot be opened, instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so only a sorted list can be compared.
    std::sort(names.begin(), names.end());
    return names;
}

ScheduledRunScope::ScheduledRunScope() {
    RunState().scheduledRun = 1;
}

ScheduledRunScope::~ScheduledRunScope() {
    // Sets 0 and not the earlier value, so scopes must not be nested.
    RunState().scheduledRun = 0;
}

void SiteMapOutputTest::SetUp() {
    ASSERT_TRUE(site.Open());
    // After the open: the generators' program folder, with the built Helpers.
    folder = std::make_unique<ProgramFolder>();
    SetLogSink([this](int, const std::string& text) { log.push_back(text); });
}

void SiteMapOutputTest::TearDown() {
    // The sink's lambda holds this test object, so it must be gone before the object is destroyed.
    SetLogSink(nullptr);
}

void SiteMapOutputTest::SetRows(const std::vector<TreeRow>& rows) {
    ASSERT_TRUE(Db().ClearAppletTree());
    ASSERT_TRUE(WriteTreeRows(Db(), rows));
}

size_t SiteMapOutputTest::Failures() const {
    return std::count_if(log.begin(), log.end(),
                         [](const std::string& l) { return l.find("Generation failed") != std::string::npos; });
}

}  // namespace pernoly::test

namespace pernoly::test {

std::vector<int> RandomPreorderDepths(std::mt19937& rng, int maxRows) {
    std::vector<int> depths;
    // Gives 1 to maxRows rows, never none; maxRows must be at least 1.
    int count = 1 + static_cast<int>(rng() % maxRows);
    for (int i = 0; i < count; ++i) {
        // After depth 2 the remainder by 4 gives 0 to 3, so a row goes at most one level deeper
        // but can climb any number.
        int depth = i == 0 ? 0 : static_cast<int>(rng() % (depths.back() + 2));
        if (i > 0 && rng() % 9 == 0) depth = 0;
        depths.push_back(depth);
    }
    return depths;
}

void SiteMapOutputTest::ExpectFailsOnce(const CAppletFiles& generator, const std::function<void()>& run) {
    // Drops earlier lines, so the count below covers this run alone.
    log.clear();
    run();
    EXPECT_EQ(generator.GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(Failures(), 1u);
}

void SiteMapOutputTest::ExpectFailsWithoutTable(const CAppletFiles& generator, const std::function<void()>& run) {
    ASSERT_TRUE(Db().Execute("ALTER TABLE ZOL_APPLET_TREE1 RENAME TO ZOL_APPLET_TREE1_GONE"));
    // The inner check catches the exception, so the status and log checks and the rename back
    // still run. The caller must hold a ScheduledRunScope for the exception to come.
    ExpectFailsOnce(generator, [&] { EXPECT_THROW(run(), CUserException); });
    ASSERT_TRUE(Db().Execute("ALTER TABLE ZOL_APPLET_TREE1_GONE RENAME TO ZOL_APPLET_TREE1"));
}

}  // namespace pernoly::test
