// Fixtures of the What's New and channel tests: an SQLite site with a program folder, a pinned
// clock in Berlin time, a recording system log and a recording warning hook.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "generators/NoNewPagesWarning.h"
#include "platform/MessageBox.h"
#include "platform/Time.h"
#include "settings/Options.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/SitePages.h"
#include "tests/support/GeneratorFixtures.h"

namespace pernoly::test {

// A template whose head and rest are one line each, so a page can be compared as a whole.
inline constexpr const char* kTinyTemplate = "<html>\r\n<Pernoly>\r\n</Pernoly>\r\n</html>\r\n";

class NewPagesGeneratorTest : public testing::Test {
protected:
    void SetUp() override {
        // Both fixtures point the run state at their folder; the site's dialects must be in the last.
        std::filesystem::copy_file(SourceDir() + "/resources/database.ini", program.File("database.ini"),
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_TRUE(site.Open());
        SetLogSink([this](int, const std::string& text) { log.push_back(text); });
        SetWhatsnewWarningHandler([this] {
            ++warnings;
            return answer;
        });
        GetGlobalOptions().SetWhatsNew(1);
        GetGlobalOptions().SetChannel(1);
    }
    void TearDown() override {
        SetWhatsnewWarningHandler({});
        SetLogSink(nullptr);
        GetGlobalOptions().SetWhatsNew(1);
        GetGlobalOptions().SetChannel(1);
    }
    size_t Failures() const {
        size_t n = 0;
        for (const auto& line : log) n += line.rfind("Generation failed", 0) == 0;
        return n;
    }
    CQDB& Db() { return site.Db(); }

    ScopedTimeZone zone{"Europe/Berlin"};
    const PlatformTime now = LocalTime(2024, 3, 5, 10);
    CFixedTimeForTest clock{now};
    SiteDatabase site{Engine::SQLite};
    ProgramFolder program;
    std::vector<std::string> log;
    int warnings = 0;
    WhatsnewWarningAnswer answer{true, true};
};

}  // namespace pernoly::test
