#include "tests/Database/DatabaseTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "Database/QCreateTable.h"
#include "platform/MessageBox.h"
#include "platform/RunState.h"
#include "tests/support/PostgresServer.h"

namespace pernoly::test {

std::string EngineName(const testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

ScriptedBoxes::ScriptedBoxes() {
    SetMessageBoxHandler([this](const std::string& text, const std::string&, unsigned flags) {
        m_texts.push_back(text);
        if (!m_answers.empty()) {
            int a = m_answers.front();
            m_answers.erase(m_answers.begin());
            return a;
        }
        return DefaultButtonAnswer(flags);
    });
}

ScriptedBoxes::~ScriptedBoxes() {
    SetMessageBoxHandler(nullptr);
}

bool ScriptedBoxes::Saw(const std::string& part) const {
    for (const auto& t : m_texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

SiteDatabase::SiteDatabase(Engine engine) : m_engine(engine) {
    std::filesystem::copy_file(SourceDir() + "/resources/database.ini", m_folder.File("database.ini"));
    std::filesystem::create_directories(m_folder.File("config"));
    RunState().programFolder = m_folder.Path();
    if (const char* old = getenv("XDG_CONFIG_HOME")) m_oldConfig = old;
    setenv("XDG_CONFIG_HOME", m_folder.File("config").c_str(), 1);
    m_document = m_folder.File("site.qdb");
    if (engine == Engine::PostgreSQL) {
        if (PostgresServer* pg = PostgresServer::Get()) {
            m_serverDb = pg->CreateDatabase();
            m_connect = pg->ConnectString(m_serverDb);
        }
    }
}

SiteDatabase::~SiteDatabase() {
    m_db.reset();
    if (!m_serverDb.empty()) PostgresServer::Get()->DropDatabase(m_serverDb);
    RunState().programFolder.clear();
    if (m_oldConfig.empty()) {
        unsetenv("XDG_CONFIG_HOME");
    } else {
        setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
    }
}

bool SiteDatabase::Open() {
    if (m_engine == Engine::SQLite) {
        m_db = std::make_unique<CQDB>();
        return m_db->Open(m_document, true);
    }
    if (m_connect.empty()) return false;
    auto odbc = std::make_unique<CQODBC>();
    bool ok = odbc->OpenDSN(m_connect, false);
    m_db = std::move(odbc);
    return ok;
}

bool SiteDatabase::Reopen() {
    m_db.reset();
    if (m_engine == Engine::SQLite) {
        m_db = std::make_unique<CQDB>();
        return m_db->Open(m_document, false);
    }
    auto odbc = std::make_unique<CQODBC>();
    bool ok = odbc->OpenDSN(m_connect, false);
    m_db = std::move(odbc);
    return ok;
}

void SiteDatabase::Close() {
    if (m_db) m_db->Close();
}

std::string SiteDatabase::EmptySourceConnect() {
    if (m_engine == Engine::SQLite) return DocumentConnectString(m_document, true);
    return m_connect;
}

bool BuildRawSource(Engine engine, const std::string& connect, const std::vector<std::string>& currentTables,
                    bool currentIndexes, const std::string& script) {
    auto* services = new CQDBBaseServices();
    bool sqlite = engine == Engine::SQLite;
    services->Type(kTypeBit).ddl = sqlite ? "bit" : "int2";
    services->Type(kTypeInt).ddl = sqlite ? "integer" : "int4";
    services->Type(kTypeText).ddl =
        sqlite ? "varchar(255) COLLATE NOCASE" : "varchar(255) COLLATE zol_nocase";
    services->Type(kTypeTime).ddl = "timestamp";
    services->SetConnectString(connect);
    CQDBConnectoid connection(services);
    services->Release();
    connection.Init();
    if (!connection.Attach()) return false;
    bool ok = true;
    for (const TableDef& table : SchemaTables()) {
        for (const auto& name : currentTables)
            if (name == table.name)
                ok = connection.Execute(CreateTableStatement(connection, table).c_str()) && ok;
    }
    if (currentIndexes)
        for (const SchemaObject& o : SchemaObjects())
            if (o.kind == kSchemaIndex) ok = connection.Execute(o.statement) && ok;
    const char* cursor = script.c_str();
    while (*cursor) ok = connection.RunScript(cursor, false) && ok;
    return ok;
}

}  // namespace pernoly::test
