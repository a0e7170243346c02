// A failed query in each of the four generators: status failed with one log line, and with a
// database abort the exception reaches the caller only after files and boxes are closed.
#include <gtest/gtest.h>

#include <syslog.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "Database/OdbcConnection.h"
#include "generators/CgiIndexGenerator.h"
#include "generators/DbPageGenerator.h"
#include "generators/HTMIndexGenerator.h"
#include "generators/IndexGenerator.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/GeneratorSite.h"
#include "tests/support/GeneratorFixtures.h"

namespace pernoly {
namespace {

struct Case {
    const char* name;
    const char* droppedTable;
    std::function<std::unique_ptr<CAppletFiles>(CQDB*)> make;
};

const Case kCases[] = {
    {"HtmlIndex", "ZOL_URL_KEYPHRASE_RAW_203", [](CQDB* db) { return std::make_unique<CHTMIndexGenerator>(db); }},
    {"JavaIndex", "ZOL_URL_KEYPHRASE_RAW_203", [](CQDB* db) { return std::make_unique<CIndexGenerator>(db); }},
    {"CgiIndex", "ZOL_URL_KEYPHRASE_RAW_203", [](CQDB* db) { return std::make_unique<CCgiIndexGenerator>(db); }},
    {"Statistics", "ZOL_KEYPHRASE_203", [](CQDB* db) { return std::make_unique<CDbPageGenerator>(db); }},
};

class KeywordFailureTest : public test::GeneratorSiteTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        GeneratorSiteTest::SetUp();
        test::SeedMixedSite(Db());
        ASSERT_TRUE(Db().Execute((std::string("DROP TABLE ") + GetParam().droppedTable).c_str()));
        SetLogSink([this](int priority, const std::string& text) {
            if (priority <= LOG_ERR && text.find("Generation failed") != std::string::npos) m_failures.push_back(text);
        });
    }
    void TearDown() override {
        SetLogSink(nullptr);
        RunState().scheduledRun = 0;
    }
    std::vector<std::string> m_failures;
};

TEST_P(KeywordFailureTest, AFailedQueryIsReportedOnce) {
    test::ScriptedBoxes boxes;  // the SQL error box answers OK: the generation goes on
    auto gen = GetParam().make(&Db());
    gen->SetSiteName("site");
    std::string result;
    gen->Generate(result, "", true);
    EXPECT_EQ(gen->GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(m_failures.size(), 1u) << testing::PrintToString(m_failures);
}

TEST_P(KeywordFailureTest, AnAbortReachesTheCallerAfterEverythingIsClosed) {
    test::RecordingProgressViews views;
    RunState().scheduledRun = 1;  // the database layer's box answers -1: abort
    auto gen = GetParam().make(&Db());
    gen->SetSiteName("site");
    std::string result;
    EXPECT_THROW(gen->Generate(result, "", true), CUserException);
    EXPECT_EQ(gen->GetLastStatus(), EGenerateStatus::failed);
    EXPECT_EQ(views.Count("create"), views.Count("destroy"));
    // Every data file written so far was closed with its header: its length field is its size.
    for (const std::string& file : gen->GetGeneratedFiles()) {
        if (file.size() < 4 || file.compare(file.size() - 4, 4, ".dat") != 0 || !std::filesystem::exists(file))
            continue;
        std::string bytes = test::ReadFile(file);
        ASSERT_GE(bytes.size(), 32u) << file;
        uint32_t length = (static_cast<uint8_t>(bytes[12]) << 24) | (static_cast<uint8_t>(bytes[13]) << 16) |
                          (static_cast<uint8_t>(bytes[14]) << 8) | static_cast<uint8_t>(bytes[15]);
        EXPECT_EQ(length, bytes.size()) << file;
    }
}

// A support file missing from Helpers (and never staged) fails the generation of each of the
// three indexes; the page is still written.
class SupportFileFailureTest : public test::GeneratorSiteTest, public testing::WithParamInterface<Case> {};

TEST_P(SupportFileFailureTest, AMissingSupportFileFailsTheGeneration) {
    test::SeedMixedSite(Db());
    test::ScriptedBoxes boxes;  // the copy error box answers OK
    auto gen = GetParam().make(&Db());
    gen->SetSiteName("site");
    ASSERT_FALSE(gen->GetSupportFiles().empty());
    const std::string missing = gen->GetSupportFiles().back();
    std::filesystem::remove(ProgramFolder() + "/Helpers/" + missing);
    std::filesystem::remove(DataFolder() + missing);
    std::string result;
    gen->Generate(result, "", true);
    EXPECT_EQ(gen->GetLastStatus(), EGenerateStatus::failed) << missing;
    EXPECT_TRUE(std::filesystem::exists(result)) << result;
}

INSTANTIATE_TEST_SUITE_P(Indexes, SupportFileFailureTest, testing::ValuesIn(kCases, kCases + 3),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Generators, KeywordFailureTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pernoly
