// Fixtures of the site-database tests: a program folder with the shipped database.ini, a
// scripted message box, and site databases on both engines (an SQLite document and a database
// of the private PostgreSQL server).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Database/QDB.h"
#include "backend/ConnectOptions.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TestSupport.h"

namespace pernoly::test {

enum class Engine { SQLite, PostgreSQL };
std::string EngineName(const testing::TestParamInfo<Engine>& info);

// Records every box and answers from a script (default: the box's default button).
class ScriptedBoxes {
public:
    ScriptedBoxes();
    ~ScriptedBoxes();
    void Answer(std::vector<int> answers) { m_answers = std::move(answers); }
    const std::vector<std::string>& Texts() const { return m_texts; }
    size_t Count() const { return m_texts.size(); }
    bool Saw(const std::string& part) const;

private:
    std::vector<std::string> m_texts;
    std::vector<int> m_answers;
};

// The program folder (with database.ini), the user's config folder and one site database.
class SiteDatabase {
public:
    explicit SiteDatabase(Engine engine);
    ~SiteDatabase();
    // Opens (creating the document or the server database first); false on failure.
    bool Open();
    // Opens again without creating.
    bool Reopen();
    void Close();
    CQDB& Db() { return *m_db; }
    Engine GetEngine() const { return m_engine; }
    const std::string& DocumentPath() const { return m_document; }
    const std::string& ConnectString() const { return m_connect; }
    const TempDir& Folder() const { return m_folder; }
    // A fresh empty data source (file or server database) for raw fixtures; its connect string.
    std::string EmptySourceConnect();

private:
    Engine m_engine;
    TempDir m_folder;
    std::string m_oldConfig;
    std::string m_document;
    std::string m_serverDb;
    std::string m_connect;
    std::unique_ptr<CQDB> m_db;
};

// Skips nothing: a PostgreSQL test fails when the private server cannot be started.
#define REQUIRE_ENGINE(engine)                                         \
    do {                                                               \
        if ((engine) == ::pernoly::test::Engine::PostgreSQL) {         \
            ASSERT_NE(::pernoly::test::PostgresServer::Get(), nullptr) \
                << ::pernoly::test::PostgresServer::Error();           \
        }                                                              \
    } while (0)

// A parameterised test on an opened site database of each engine.
class OpenSiteTest : public testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        REQUIRE_ENGINE(GetParam());
        ASSERT_TRUE(site.Open());
    }
    CQDB& Db() { return site.Db(); }
    SiteDatabase site{GetParam()};
};

// The scan as the document runs it, up to and including post-scan processing. Without URLs it
// is the rescan of the stored scope (Update). connect replaces the new site's connection
// settings when given; guardMs is the hang guard.
void RunScan(CQDB& db, const std::vector<std::string>& urls, const CConnectOptions* connect = nullptr,
             int guardMs = 120000);

// One page's row with its message and MIME type; present is false when the URL has no row.
struct PageRow {
    bool present = false;
    int good = 0, warning = 0, bad = 0;
    std::string title, message, mimeMajor, userTitle;
    int hasChildren = 0;
};
PageRow ReadPage(CQDB& db, const std::string& url);
// Serves resources/sample-site with its response script on the HTTP test server: the site's root
// URL, or an empty text when the server did not start.
std::string ServeSampleSite(TestServer& server, const TempDir& work);
// The SQLite libraries (libsqlite3.so*) a process has mapped, by path, from /proc/<pid>/maps
// ("self" for this process), and the project's own, which every program must run on.
std::set<std::string> MappedSqliteLibraries(const std::string& pid);
std::string ProjectSqliteLibrary();

// Whether a count query over two texts gives more than 0.
bool Counted(CQDB& db, const char* sql, const std::string& a, const std::string& b);
bool Linked(CQDB& db, const std::string& from, const std::string& to);

// Builds a raw data source: the named tables in their current form (and the current indexes
// when asked), then a script with type macros expanded with the engine's shipped types.
bool BuildRawSource(Engine engine, const std::string& connect, const std::vector<std::string>& currentTables,
                    bool currentIndexes, const std::string& script);

// An empty data source made into the layout of an older version ("1.5", "1.5B", "2.0", "2.0.1",
// "2.0.2", "2.0.3") with a few rows (fixtures/database/old-layouts.sql).
bool BuildOldLayout(Engine engine, const std::string& connect, const std::string& version);

}  // namespace pernoly::test
