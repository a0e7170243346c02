// The generator tests' site: a site database of one engine and a program folder (Helpers,
// Templates, Data, Publish) that the run state points at, with five-line page templates.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "generators/AppletFiles.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/generators/KeywordFixture.h"
#include "tests/support/GeneratorFixtures.h"

namespace pernoly {

inline bool Ok(const CAppletFiles& generator) { return generator.GetLastStatus() == EGenerateStatus::ok; }

// The fixture calls every generator test uses.
using test::AddKeywordPage;
using test::AddLink;
using test::AddPhrase;
using test::Engine;
using test::ReadFile;

}  // namespace pernoly

namespace pernoly::test {

// A site database of one engine and a program folder (Helpers, Templates, Data, Publish) that
// the run state points at; the two page templates are replaced by five-line ones.
class GeneratorSite {
public:
    explicit GeneratorSite(Engine engine) : m_site(engine) {}
    bool Open();
    CQDB& Db() { return m_site.Db(); }
    std::string ProgramFolder() const { return m_program->Path(); }
    std::string DataFolder(const std::string& site = "site") const { return m_program->Path() + "/Data/" + site + "/"; }

private:
    SiteDatabase m_site;
    std::unique_ptr<test::ProgramFolder> m_program;
};

// The five-line template of a kind ("html" or "java"): its lines before and after the body.
std::string TemplateHead(const std::string& kind = "html");
std::string TemplateRest(const std::string& kind = "html");

class GeneratorSiteTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_site.Open()); }
    CQDB& Db() { return m_site.Db(); }
    std::string ProgramFolder() const { return m_site.ProgramFolder(); }
    std::string DataFolder(const std::string& site = "site") const { return m_site.DataFolder(site); }
    GeneratorSite m_site{Engine::SQLite};
};

class GeneratorSiteTestP : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        REQUIRE_ENGINE(GetParam());
        ASSERT_TRUE(m_site.Open());
    }
    CQDB& Db() { return m_site.Db(); }
    std::string ProgramFolder() const { return m_site.ProgramFolder(); }
    std::string DataFolder(const std::string& site = "site") const { return m_site.DataFolder(site); }
    GeneratorSite m_site{GetParam()};
};

}  // namespace pernoly::test
