/*
 * Sets up site databases for the tests, scans into them and reads the results back. SiteDatabase
 * prepares a program folder, a config folder and a data source, and its Open must come before Db,
 * which dereferences the connection. RunScan drives a scan through the message loop on such a
 * database, after which ReadPage, Linked and Counted query what it stored. BuildOldLayout picks
 * tables and script lines for a version and passes them to BuildRawSource, which works on a
 * connection of its own. SiteDatabase and ScriptedBoxes change process-wide settings and undo that
 * in their destructors.
 */
#include "tests/Database/DatabaseTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Database/QCreateTable.h"
#include "Database/QScanSetup.h"
#include "Database/QScanSite.h"
#include "platform/MessageBox.h"
#include "platform/Notify.h"
#include "platform/RunState.h"
#include "tests/support/PostgresServer.h"

namespace pernoly::test {

namespace {
// Receives the scan's messages; RunScan's loop tests the flag to know when to stop.
class FinishTarget : public CNotifyTarget {
public:
    intptr_t OnMessage(uint32_t message, uintptr_t, intptr_t) override {
        if (message == WM_APP + 0) finished = true;
        return 0;
    }
    bool finished = false;
};
}  // namespace

// A failed ASSERT leaves only this function, so the calling test runs on unless it checks for the
// failure. Without URLs no scope is stored, and the options come from untouched defaults with no
// credentials.
void RunScan(CQDB& db, const std::vector<std::string>& urls, const CConnectOptions* connect, int guardMs) {
    ScanSetupDefaults defaults;
    std::map<std::string, std::string> credentials;
    std::string error;
    if (!urls.empty()) {
        ASSERT_TRUE(StoreScanScope(db, urls, defaults, credentials, error)) << error;
    }
    std::unique_ptr<CQScan> scan = CreateScan(db);
    scan->SetConnectOptions(connect ? *connect : ScanConnectOptions(defaults));
    scan->SetScanOptions(ScanScanOptions(defaults));
    scan->SetStartUrlCredentials(credentials);
    FinishTarget target;
    ASSERT_TRUE(scan->Start(target.Handle(), false));
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return target.finished; }, guardMs)) << "the scan did not end";
    db.SaveHighWaterMarks();
    PostProcessScan(db, nullptr, nullptr);
    // Destroys the scan while its message target still exists; by declaration order the target
    // would go first.
    scan.reset();
}

std::set<std::string> MappedSqliteLibraries(const std::string& pid) {
    std::set<std::string> paths;
    std::ifstream maps("/proc/" + pid + "/maps");
    for (std::string line; std::getline(maps, line);) {
        // The fields before the path hold no slash, so the first one starts the path. Lines
        // without a slash, such as "[heap]", map no file.
        const size_t path = line.find('/');
        if (path == std::string::npos) continue;
        const std::string file = line.substr(path);
        // Only the file name is tested, as a prefix: "libsqlite3.so.0" counts, a folder of that
        // name does not. A library is mapped in several pieces, and the set keeps its path once.
        if (file.substr(file.rfind('/') + 1).rfind("libsqlite3.so", 0) == 0) paths.insert(file);
    }
    return paths;
}

std::string ProjectSqliteLibrary() {
    std::error_code error;
    // Links are resolved because /proc maps show the real file's path. When the library is missing
    // the result is an empty text.
    return std::filesystem::canonical(std::string(PERNOLY_BINARY_DIR) + "/bin/libsqlite3.so.0", error).string();
}

std::string ServeSampleSite(TestServer& server, const TempDir& work) {
    HttpServerOptions options;
    options.root = SourceDir() + "/resources/sample-site";
    options.scriptJson = ReadFile(SourceDir() + "/resources/sample-site.json");
    if (!StartHttpServer(server, options, work)) return "";
    return "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
}

PageRow ReadPage(CQDB& db, const std::string& url) {
    PageRow row;
    // The outer joins keep a page that has no message or MIME row. The column order must match the
    // numbers read below, which start at 1.
    auto set = db.Select(
        "SELECT ZOL_URL_INFO.Good, ZOL_URL_INFO.Warning, ZOL_URL_INFO.Bad, ZOL_URL_INFO.Title, ZOL_MESSAGE.ZolMessage, "
        "ZOL_MIME.Major, ZOL_URL_INFO.HasChildren, ZOL_URL_INFO.UserTitle FROM ZOL_URL_CANONICAL_203, ZOL_URL_INFO LEFT OUTER JOIN ZOL_MESSAGE ON "
        "ZOL_MESSAGE.Id = ZOL_URL_INFO.MessageId LEFT OUTER JOIN ZOL_MIME ON ZOL_MIME.Id = ZOL_URL_INFO.MimeId WHERE "
        "ZOL_URL_CANONICAL_203.ZOL_Canonical = ? AND ZOL_URL_INFO.Id = ZOL_URL_CANONICAL_203.ZOL_Id",
        "s", url.c_str());
    if (set->IsEOF()) return row;
    row.present = true;
    set->GetInt(1, row.good);
    set->GetInt(2, row.warning);
    set->GetInt(3, row.bad);
    set->GetString(4, row.title);
    set->GetString(5, row.message);
    set->GetString(6, row.mimeMajor);
    set->GetInt(7, row.hasChildren);
    set->GetString(8, row.userTitle);
    return row;
}

bool Counted(CQDB& db, const char* sql, const std::string& a, const std::string& b) {
    auto set = db.Select(sql, "ss", a.c_str(), b.c_str());
    int n = 0;
    // No row or a failed read counts as false, the same as a count of 0.
    return !set->IsEOF() && set->GetInt(1, n) && n > 0;
}

// The canonical table is joined twice, as f for the source and t for the target, so the answer
// holds for one direction only.
bool Linked(CQDB& db, const std::string& from, const std::string& to) {
    return Counted(db,
                   "SELECT count(*) FROM ZOL_REFERENCE_203, ZOL_URL_CANONICAL_203 f, ZOL_URL_CANONICAL_203 t WHERE "
                   "ZOL_REFERENCE_203.ZOL_FromUrlId = f.ZOL_Id AND ZOL_REFERENCE_203.ZOL_ToUrlId = t.ZOL_Id AND "
                   "f.ZOL_Canonical = ? AND t.ZOL_Canonical = ?",
                   from, to);
}

// GoogleTest allows only letters, digits and underscores in these names.
std::string EngineName(const testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

ScriptedBoxes::ScriptedBoxes() {
    SetMessageBoxHandler([this](const std::string& text, const std::string&, unsigned flags) {
        m_texts.push_back(text);
        // Answers are used up in order: with two scripted, the third box gets its default button.
        if (!m_answers.empty()) {
            int a = m_answers.front();
            m_answers.erase(m_answers.begin());
            return a;
        }
        return DefaultButtonAnswer(flags);
    });
}

ScriptedBoxes::~ScriptedBoxes() {
    // The handler holds a pointer to this object, so it must not outlive it. A handler set earlier
    // is not restored.
    SetMessageBoxHandler(nullptr);
}

bool ScriptedBoxes::Saw(const std::string& part) const {
    for (const auto& t : m_texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

// The program folder and XDG_CONFIG_HOME are process-wide, so two of these objects alive at once
// would overwrite each other's settings.
SiteDatabase::SiteDatabase(Engine engine) : m_engine(engine) {
    std::filesystem::copy_file(SourceDir() + "/resources/database.ini", m_folder.File("database.ini"));
    std::filesystem::create_directories(m_folder.File("config"));
    RunState().programFolder = m_folder.Path();
    if (const char* old = getenv("XDG_CONFIG_HOME")) m_oldConfig = old;
    setenv("XDG_CONFIG_HOME", m_folder.File("config").c_str(), 1);
    m_document = m_folder.File("site.qdb");
    if (engine == Engine::PostgreSQL) {
        // Without a server the connect string stays empty, and Open then answers false.
        if (PostgresServer* pg = PostgresServer::Get()) {
            m_serverDb = pg->CreateDatabase();
            m_connect = pg->ConnectString(m_serverDb);
        }
    }
}

SiteDatabase::~SiteDatabase() {
    // The connection has to go first: PostgreSQL refuses to drop a database that still has
    // sessions.
    m_db.reset();
    if (!m_serverDb.empty()) PostgresServer::Get()->DropDatabase(m_serverDb);
    RunState().programFolder.clear();
    // A variable that was unset and one that was empty look alike here; both end up unset.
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
    // The object is kept even when opening failed, so Db can be called but the result of Open must
    // be checked.
    m_db = std::move(odbc);
    return ok;
}

bool SiteDatabase::Reopen() {
    // Ends the old connection before the new one is made; the ODBC branch would otherwise open the
    // second while the first is still there. References taken from Db earlier become invalid.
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

// The string names the same document or server database that Open uses, so it is empty only while
// nothing has been created in it.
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
    // The type texts and the connect string are set before the connection is built on these
    // services. The collation zol_nocase is not built into PostgreSQL, so it must exist by the
    // time a table with a text column is created.
    services->Type(kTypeTime).ddl = "timestamp";
    services->SetConnectString(connect);
    CQDBConnectoid connection(services);
    services->Release();
    connection.Init();
    if (!connection.Attach()) return false;
    bool ok = true;
    // Tables are created in schema order, whatever the order of the names given; a name the schema
    // lacks is passed over silently. Each statement runs before ok is tested, so one failure does
    // not stop the rest.
    for (const TableDef& table : SchemaTables()) {
        for (const auto& name : currentTables)
            if (name == table.name)
                ok = connection.Execute(CreateTableStatement(connection, table).c_str()) && ok;
    }
    // Indexes come after the tables they are built on.
    if (currentIndexes)
        for (const SchemaObject& o : SchemaObjects())
            if (o.kind == kSchemaIndex) ok = connection.Execute(o.statement) && ok;
    // RunScript has to move the cursor on, as the loop ends only at the closing zero. A failed
    // statement is remembered in ok and the script goes on.
    const char* cursor = script.c_str();
    while (*cursor) ok = connection.RunScript(cursor, false) && ok;
    return ok;
}

namespace {

// The tables every old layout already had in their current form.
std::vector<std::string> CurrentTablesOf(const std::string& version) {
    std::vector<std::string> names = {"ZOL_AUTHOR",
                                      "ZOL_MIME",
                                      "ZOL_SCHEME",
                                      "ZOL_URL_INFO",
                                      "ZOL_URL_ANCHOR",
                                      "ZOL_URL_META",
                                      "ZOL_OPT_ENUMERATE_HTTP",
                                      "ZOL_OPT_PREFIX_EXCLUDE",
                                      "ZOL_OPT_PREFIX_INCLUDE",
                                      "ZOL_OPT_PREFIX_LOWERCASE",
                                      "ZOL_USER_KEYPHRASE_ADD",
                                      "ZOL_USER_KEYPHRASE_HIDE",
                                      "ZOL_USER_KEYPHRASE_REPLACE",
                                      "ZOL_USER_TITLE_HIDE",
                                      "ZOL_USER_TITLE_REPLACE",
                                      "ZOL_USER_TITLE_SET",
                                      "ZOL_USER_URL_HIDE",
                                      "ZOL_APPLET_TREE1"};
    if (version == "2.0.1" || version == "2.0.2") {
        for (const char* n : {"ZOL_DOMAIN", "ZOL_DIRECTORY", "ZOL_REPOSITORY"}) names.push_back(n);
    }
    // Starts over from the whole current schema, leaving out ZOL_MESSAGE. The std::string makes
    // this a comparison of text, not of pointers.
    if (version == "2.0.3") {
        names.clear();
        for (const TableDef& t : SchemaTables())
            if (std::string(t.name) != "ZOL_MESSAGE") names.push_back(t.name);
    }
    return names;
}

// The fixture's statements of one version.
std::string OldLayoutScript(const std::string& version) {
    std::istringstream in(ReadFile(FixturePath("database/old-layouts.sql")));
    std::string line, script;
    while (std::getline(in, line)) {
        if (line.empty() || line.compare(0, 2, "--") == 0) continue;
        // A line tagged "[2.0.1,2.0.2] ..." is for those versions only; an untagged one goes into
        // every script. The added commas force whole matches: ",2.0," is not found in
        // ",2.0.1,2.0.2,".
        if (line[0] == '[') {
            size_t close = line.find(']');
            std::string tags = "," + line.substr(1, close - 1) + ",";
            if (tags.find("," + version + ",") == std::string::npos) continue;
            // Skips the bracket and the one space after it.
            line = line.substr(close + 2);
        }
        size_t at = line.find("@VERSION@");
        // 9 is the length of "@VERSION@"; only the first one on a line is replaced.
        if (at != std::string::npos) line.replace(at, 9, version);
        script += line + "\n";
    }
    return script;
}

}  // namespace

// Only "2.0.3" gets the current indexes. An unknown version is not refused: it gets the basic
// tables and the untagged statements.
bool BuildOldLayout(Engine engine, const std::string& connect, const std::string& version) {
    return BuildRawSource(engine, connect, CurrentTablesOf(version), version == "2.0.3",
                          OldLayoutScript(version));
}

}  // namespace pernoly::test
