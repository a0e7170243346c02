// A site database with a program folder for the site-map output tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generators/AppletFiles.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/SiteMapFixture.h"
#include "tests/support/GeneratorFixtures.h"

namespace pernoly::test {

// Random valid pre-order depths: the first 0, each at most one more than the one before, now and
// then a later root.
std::vector<int> RandomPreorderDepths(std::mt19937& rng, int maxRows);
// The names of the files of a folder, sorted.
std::vector<std::string> FilesOf(const std::string& folder);

// The scope runs as a scheduled run: boxes are logged and answered at once, and an SQL failure
// abandons the command (CUserException) as the Cancel answer does.
class ScheduledRunScope {
public:
    ScheduledRunScope();
    ~ScheduledRunScope();
};

class SiteMapOutputTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    CQDB& Db() { return site.Db(); }
    void SetRows(const std::vector<TreeRow>& rows);
    // "Generation failed" lines of the system log since the test began.
    size_t Failures() const;
    // Runs a generation that must fail with one error-sink entry.
    void ExpectFailsOnce(const CAppletFiles& generator, const std::function<void()>& run);
    // The same with the site-map table renamed away: in a scheduled run the SQL failure
    // abandons the command.
    void ExpectFailsWithoutTable(const CAppletFiles& generator, const std::function<void()>& run);
    std::string SiteFolder() const { return folder->File("Data/mysite"); }

    SiteDatabase site{Engine::SQLite};
    std::unique_ptr<ProgramFolder> folder;
    std::vector<std::string> log;
};

}  // namespace pernoly::test
