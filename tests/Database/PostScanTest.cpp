// Post-scan processing on a real SQLite document through the ODBC driver: one fixture, one
// expected table of pages and key phrases.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <map>

#include "Database/PostScan.h"
#include "Database/QDB.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBInfoUpdater.h"
#include "Database/QScanSite.h"
#include "tests/support/PostgresServer.h"
#include "tests/support/TestSupport.h"

namespace pernoly {
namespace {

// A bare ODBC connection for the fixture: statements with bound parameters, rows as text.
class OdbcConnection : public IPostScanConnection {
public:
    explicit OdbcConnection(const std::string& connect) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env);
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc);
        SQLCHAR out[1024];
        SQLSMALLINT outLen = 0;
        SQLRETURN rc = SQLDriverConnect(m_dbc, nullptr, (SQLCHAR*)connect.c_str(), SQL_NTS, out, sizeof out,
                                        &outLen, SQL_DRIVER_NOPROMPT);
        m_ok = SQL_SUCCEEDED(rc);
    }
    ~OdbcConnection() override {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    bool Ok() const { return m_ok; }
    bool Execute(const std::string& sql, const std::vector<SqlParam>& params = {}) override {
        return Run(sql, params, nullptr);
    }
    bool Query(const std::string& sql, const std::vector<SqlParam>& params,
               const std::function<void(const SqlRow&)>& visit) override {
        return Run(sql, params, &visit);
    }
    std::vector<std::string> failures;

private:
    bool Run(const std::string& sql, const std::vector<SqlParam>& params,
             const std::function<void(const SqlRow&)>* visit) {
        SQLHSTMT st;
        SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &st);
        std::vector<SQLINTEGER> ints(params.size());
        std::vector<SQLLEN> lens(params.size());
        SQLRETURN rc = SQLPrepare(st, (SQLCHAR*)sql.c_str(), SQL_NTS);
        for (size_t i = 0; SQL_SUCCEEDED(rc) && i < params.size(); ++i) {
            if (auto* v = std::get_if<int32_t>(&params[i])) {
                ints[i] = *v;
                rc = SQLBindParameter(st, i + 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &ints[i], 0,
                                      nullptr);
            } else {
                const std::string& s = std::get<std::string>(params[i]);
                lens[i] = static_cast<SQLLEN>(s.size());
                rc = SQLBindParameter(st, i + 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 255, 0,
                                      (SQLPOINTER)s.c_str(), lens[i], &lens[i]);
            }
        }
        if (SQL_SUCCEEDED(rc)) rc = SQLExecute(st);
        bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
        if (!ok) {
            SQLCHAR state[6], text[512];
            SQLINTEGER native;
            SQLSMALLINT len;
            SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, text, sizeof text, &len);
            failures.push_back(sql + ": " + reinterpret_cast<char*>(text));
        }
        if (ok && visit) {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(st, &columns);
            while (SQL_SUCCEEDED(SQLFetch(st))) {
                SqlRow row;
                for (SQLSMALLINT c = 1; c <= columns; ++c) {
                    char buf[1024];
                    SQLLEN ind = 0;
                    SQLGetData(st, c, SQL_C_CHAR, buf, sizeof buf, &ind);
                    row.push_back(ind == SQL_NULL_DATA ? std::nullopt : std::optional<std::string>(buf));
                }
                (*visit)(row);
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return ok;
    }

    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_ok = false;
};

class OdbcDatabase : public IPostScanDatabase {
public:
    OdbcDatabase(std::string connect, int syntax)
        : m_connect(std::move(connect)), m_main(m_connect), m_syntax(syntax) {}
    bool Ok() const { return m_main.Ok(); }
    bool Execute(const std::string& sql, const std::vector<SqlParam>& params = {}) override {
        return m_main.Execute(sql, params);
    }
    bool Query(const std::string& sql, const std::vector<SqlParam>& params,
               const std::function<void(const SqlRow&)>& visit) override {
        return m_main.Query(sql, params, visit);
    }
    int GetSyntax() const override { return m_syntax; }
    std::unique_ptr<IPostScanConnection> OpenSecondConnection() override {
        ++secondConnections;
        return std::make_unique<OdbcConnection>(m_connect);
    }
    int32_t FindOrAddKeyPhrase(const std::string& phrase) override {
        int32_t id = 0;
        Query("SELECT ZOL_Id FROM ZOL_KEYPHRASE_203 WHERE ZOL_Phrase = ?", {phrase},
              [&](const SqlRow& r) { id = std::stoi(*r[0]); });
        if (id) return id;
        id = ++keyMark;
        Execute(
            "INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id,ZOL_Phrase,ZOL_Keyphrase_flag,ZOL_Origin_code) VALUES "
            "(?,?,0,0)",
            {id, phrase});
        return id;
    }
    std::vector<std::string>& Failures() { return m_main.failures; }
    std::vector<SqlRow> Rows(const std::string& sql) {
        std::vector<SqlRow> rows;
        Query(sql, {}, [&](const SqlRow& r) { rows.push_back(r); });
        return rows;
    }
    int32_t keyMark = 0;
    int secondConnections = 0;

private:
    std::string m_connect;
    OdbcConnection m_main;
    int m_syntax;
};

const char* const kSchema[] = {
    "CREATE TABLE ZOL_URL_INFO (Id integer NOT NULL, LastModified timestamp NULL, LastVisited timestamp "
    "NULL, MimeId integer NULL, AuthorId integer NULL, Title $V NULL, Description $V NULL, ContentLength "
    "integer NULL, Good $B NOT NULL, Warning $B NOT NULL, Bad $B NOT NULL, MessageId integer NULL, UserTitle "
    "$V NULL, UserHidden $B NOT NULL, HasChildren $B NOT NULL, PRIMARY KEY (Id))",
    "CREATE TABLE ZOL_URL_CANONICAL_203 (ZOL_Id integer NOT NULL, ZOL_Canonical $V NOT NULL, ZOL_SchemeId "
    "integer NULL, ZOL_DirId integer NOT NULL, PRIMARY KEY (ZOL_Id))",
    "CREATE TABLE ZOL_REFERENCE_203 (ZOL_FromUrlId integer NOT NULL, ZOL_ToUrlId integer NOT NULL, "
    "ZOL_Fragment $V NULL, ZOL_ContextType integer NULL, ZOL_Context $V NULL, ZOL_Position integer NULL)",
    "CREATE TABLE ZOL_MIME (Id integer NOT NULL, Major $V NOT NULL, Minor $V NULL, Params $V NULL, PRIMARY "
    "KEY (Id))",
    "CREATE TABLE ZOL_KEYPHRASE_203 (ZOL_Id integer NOT NULL, ZOL_Phrase $V NOT NULL, ZOL_Keyphrase_flag "
    "integer NOT NULL, ZOL_Origin_code integer NULL, PRIMARY KEY (ZOL_Id))",
    "CREATE UNIQUE INDEX ZOL_KEYPHRASE_203_INDEX ON ZOL_KEYPHRASE_203 (ZOL_Phrase)",
    "CREATE TABLE ZOL_URL_KEYPHRASE_RAW_203 (ZOL_UrlId integer NOT NULL, ZOL_KeyId integer NOT NULL, "
    "ZOL_FromMeta $B NOT NULL, ZOL_FromScan $B NOT NULL, ZOL_Keyphrase_flag integer NOT NULL, PRIMARY KEY "
    "(ZOL_UrlId, ZOL_KeyId))",
    "CREATE TABLE ZOL_USER_KEYPHRASE_ADD (Canonical $V NOT NULL, Phrase $V NOT NULL)",
    "CREATE TABLE ZOL_USER_KEYPHRASE_HIDE (Canonical $V NULL, Phrase $V NOT NULL)",
    "CREATE TABLE ZOL_USER_KEYPHRASE_REPLACE (OldPhrase $V NOT NULL, NewPhrase $V NOT NULL)",
    "CREATE TABLE ZOL_USER_TITLE_HIDE (TitleRE $V NOT NULL)",
    "CREATE TABLE ZOL_USER_TITLE_REPLACE (OldTitleRE $V NOT NULL, NewTitleRE $V NULL)",
    "CREATE TABLE ZOL_USER_TITLE_SET (Canonical $V NOT NULL, Title $V NOT NULL)",
    "CREATE TABLE ZOL_USER_URL_HIDE (CanonicalRE $V NOT NULL)",
};

// The schema's tables that post-scan reads and writes, with the engine's text and bit types.
void LoadFixture(OdbcDatabase& db, const std::string& textType, const std::string& bitType) {
    for (std::string ddl : kSchema) {
        for (size_t at; (at = ddl.find("$V")) != std::string::npos;) ddl.replace(at, 2, textType);
        for (size_t at; (at = ddl.find("$B")) != std::string::npos;) ddl.replace(at, 2, bitType);
        ASSERT_TRUE(db.Execute(ddl)) << ddl;
    }
    db.Execute("INSERT INTO ZOL_MIME (Id, Major, Minor) VALUES (1, 'text', 'html')");
    db.Execute("INSERT INTO ZOL_MIME (Id, Major, Minor) VALUES (2, 'image', 'gif')");
    struct Page {
        int id;
        const char* url;
        const char* title;
        int mime, hidden;
    } pages[] = {
        {1, "http://h/", "Home", 1, 0},
        {2, "http://h/a.html", "Secret", 1, 0},
        {3, "http://h/b.html", "Old", 1, 0},
        {4, "http://h/c.html", "old", 1, 0},
        {5, "http://h/img.gif", nullptr, 2, 0},
        {6, "http://h/d.html", "Partial Secret Page", 1, 0},
        {7, "http://h/hidden.html", "Visible", 1, 0},
        {8, "http://h/prev.html", "Prev", 1, 1},
    };
    for (const auto& p : pages) {
        db.Execute("INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id, ZOL_Canonical, ZOL_DirId) VALUES (?, ?, 0)",
                   {p.id, p.url});
        if (p.title)
            db.Execute(
                "INSERT INTO ZOL_URL_INFO (Id, MimeId, Title, UserTitle, Good, Warning, Bad, UserHidden, "
                "HasChildren) "
                "VALUES (?, ?, ?, 'stale', 1, 0, 0, ?, 1)",
                {p.id, p.mime, p.title, p.hidden});
        else
            db.Execute(
                "INSERT INTO ZOL_URL_INFO (Id, MimeId, Good, Warning, Bad, UserHidden, HasChildren) VALUES "
                "(?, ?, 1, 0, "
                "0, ?, 0)",
                {p.id, p.mime, p.hidden});
    }
    for (auto [from, to] : std::vector<std::pair<int, int>>{{1, 2}, {1, 2}, {1, 5}, {2, 5}, {3, 4}})
        db.Execute("INSERT INTO ZOL_REFERENCE_203 (ZOL_FromUrlId, ZOL_ToUrlId) VALUES (?, ?)", {from, to});
    const char* phrases[] = {"alpha", "beta", "gamma", "delta", "untouched"};
    for (int i = 0; i < 5; ++i)
        db.Execute("INSERT INTO ZOL_KEYPHRASE_203 (ZOL_Id, ZOL_Phrase, ZOL_Keyphrase_flag) VALUES (?, ?, 0)",
                   {i + 1, phrases[i]});
    db.keyMark = 5;
    struct Raw {
        int url, key, scan, meta;
    } raws[] = {{1, 1, 1, 0}, {1, 2, 0, 1}, {1, 3, 1, 0}, {2, 3, 0, 1}, {2, 4, 0, 0}};
    for (const auto& r : raws)
        db.Execute(
            "INSERT INTO ZOL_URL_KEYPHRASE_RAW_203 (ZOL_UrlId, ZOL_KeyId, ZOL_FromScan, ZOL_FromMeta, "
            "ZOL_Keyphrase_flag) VALUES (?, ?, ?, ?, 0)",
            {r.url, r.key, r.scan, r.meta});
    // The user's rules, some written in another case than the rows they match.
    db.Execute("INSERT INTO ZOL_USER_TITLE_HIDE (TitleRE) VALUES ('SECRET')");
    db.Execute("INSERT INTO ZOL_USER_URL_HIDE (CanonicalRE) VALUES ('http://h/HIDDEN.html')");
    db.Execute("INSERT INTO ZOL_USER_TITLE_REPLACE (OldTitleRE, NewTitleRE) VALUES ('old', 'New')");
    db.Execute("INSERT INTO ZOL_USER_TITLE_SET (Canonical, Title) VALUES ('http://h/b.html', 'Mine')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_ADD (Canonical, Phrase) VALUES ('http://h/a.html', 'added')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_ADD (Canonical, Phrase) VALUES ('http://h/', '')");
    db.Execute(
        "INSERT INTO ZOL_USER_KEYPHRASE_ADD (Canonical, Phrase) VALUES ('http://h/none.html', 'ghost')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_REPLACE (OldPhrase, NewPhrase) VALUES ('beta', 'betamax')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_REPLACE (OldPhrase, NewPhrase) VALUES ('Alpha', 'ALPHA')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_REPLACE (OldPhrase, NewPhrase) VALUES ('missing', 'other')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_HIDE (Canonical, Phrase) VALUES (NULL, 'gamma')");
    db.Execute("INSERT INTO ZOL_USER_KEYPHRASE_HIDE (Canonical, Phrase) VALUES ('http://h/a.html', 'DELTA')");
}

std::string Text(const SqlRow& row) {
    std::string out;
    for (const auto& c : row) out += (c ? *c : std::string("NULL")) + "|";
    return out;
}

std::vector<std::string> Texts(const std::vector<SqlRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(Text(r));
    return out;
}

void ExpectGoldenRows(OdbcDatabase& db) {
    EXPECT_EQ(Texts(db.Rows("SELECT Id, UserHidden, UserTitle, HasChildren FROM ZOL_URL_INFO ORDER BY Id")),
              (std::vector<std::string>{
                  "1|0|Home|1|",
                  "2|1|Secret|0|",
                  "3|0|Mine|1|",
                  "4|0|New|0|",
                  "5|0|NULL|0|",
                  "6|0|Partial Secret Page|0|",
                  "7|1|Visible|0|",
                  "8|0|Prev|0|",
              }));
    EXPECT_EQ(
        Texts(db.Rows(
            "SELECT ZOL_Id, ZOL_Phrase, ZOL_Keyphrase_flag, ZOL_Origin_code FROM ZOL_KEYPHRASE_203 ORDER BY "
            "ZOL_Id")),
        (std::vector<std::string>{
            "1|ALPHA|0|2|",
            "3|gamma|1|3|",
            "4|delta|0|0|",
            "5|untouched|0|NULL|",
            "6|added|0|0|",
            "7|ghost|0|0|",
            "8|betamax|0|1|",
            "10|other|0|0|",
        }));
    EXPECT_EQ(Texts(db.Rows(
                  "SELECT ZOL_UrlId, ZOL_KeyId, ZOL_Keyphrase_flag FROM ZOL_URL_KEYPHRASE_RAW_203 ORDER BY "
                  "ZOL_UrlId, ZOL_KeyId")),
              (std::vector<std::string>{"1|1|0|", "1|3|0|", "1|8|0|", "2|3|0|", "2|4|2|", "2|6|0|"}));
}

struct Progress {
    std::vector<std::string> texts;
    static void Callback(void* self, const std::string& text) {
        static_cast<Progress*>(self)->texts.push_back(text);
    }
};

TEST(PostScanTest, GoldenRowsOnSqlite) {
    test::TempDir dir;
    OdbcDatabase db("Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=" +
                        dir.File("site.qdb") + ";JournalMode=WAL;SyncPragma=NORMAL;Timeout=30000;",
                    IPostScanDatabase::kAccess);
    ASSERT_TRUE(db.Ok());
    LoadFixture(db, "varchar(255) COLLATE NOCASE", "bit");
    ASSERT_TRUE(db.Failures().empty()) << db.Failures()[0];
    Progress progress;
    CPostScan(db).Run(&Progress::Callback, &progress);
    EXPECT_TRUE(db.Failures().empty()) << db.Failures()[0];
    ExpectGoldenRows(db);
    EXPECT_EQ(progress.texts,
              (std::vector<std::string>{"Preparing database", "Hiding unwanted URLs", "Adjusting URL Titles",
                                        "Adding user keywords", "Merging keywords - Completed"}));
    // The links to text pages: 1->2 twice and 3->4; the distinct count serves the other dialects.
    EXPECT_EQ(CPostScan(db).CountLinkingRows(), 3);

    // Run again, as after a rescan: the same rows (the rules apply once).
    CPostScan(db).Run(nullptr, nullptr);
    EXPECT_TRUE(db.Failures().empty()) << db.Failures()[0];
    ExpectGoldenRows(db);
}

TEST(PostScanTest, GoldenRowsOnPostgres) {
    test::PostgresServer* server = test::PostgresServer::Get();
    if (!server) GTEST_SKIP() << test::PostgresServer::Error();
    std::string name = server->CreateDatabase();
    {
        OdbcDatabase db(server->ConnectString(name), IPostScanDatabase::kOther);
        ASSERT_TRUE(db.Ok());
        LoadFixture(db, "varchar(255) COLLATE zol_nocase", "int2");
        ASSERT_TRUE(db.Failures().empty()) << db.Failures()[0];
        CPostScan(db).Run(nullptr, nullptr);
        EXPECT_TRUE(db.Failures().empty()) << db.Failures()[0];
        ExpectGoldenRows(db);
    }
    server->DropDatabase(name);
}

// On the document itself, after the scan's stop thread has stopped both servers: the user's
// phrases get their ids on the GUI connection, and nothing waits for the id server.
TEST(PostScanTest, DocumentWithStoppedServers) {
    test::TempDir dir;
    CQDB db;
    ASSERT_TRUE(db.Open(dir.File("site.qdb"), true));
    db.Execute(
        "INSERT INTO ZOL_URL_CANONICAL_203 (ZOL_Id, ZOL_Canonical, ZOL_DirId) VALUES (1, 'http://h/', 0)");
    db.Execute(
        "INSERT INTO ZOL_URL_INFO (Id, MimeId, Title, Good, Warning, Bad, UserHidden, HasChildren) VALUES "
        "(1, 1, "
        "'Home', 1, 0, 0, 0, 0)");
    db.AddKeyPhraseAddition("http://h/", "harbour walk");
    db.AddHiddenKeyPhrase(nullptr, "harbour walk");
    CQDBBaseServices* services = db.GetBaseServices();
    services->InfoUpdater()->Stop(true);
    services->IdServer()->Stop(true);
    const int32_t mark = db.GetMaxKeyPhraseId();
    Progress progress;
    PostProcessScan(db, &Progress::Callback, &progress);
    EXPECT_EQ(progress.texts.back(), "Merging keywords - Completed");
    int created = -1;
    EXPECT_EQ(db.FindOrAddKeyPhrase("harbour walk", created), mark + 1);
    EXPECT_EQ(created, 0);
    int32_t id = mark + 1, flag = 0;
    auto set = db.Select("SELECT ZOL_Keyphrase_flag FROM ZOL_KEYPHRASE_203 WHERE ZOL_Id = ?", "i", &id);
    ASSERT_FALSE(set->IsEOF());
    set->GetInt(1, flag);
    EXPECT_EQ(flag, 1);
    int32_t one = 1;
    set = db.Select("SELECT ZOL_KeyId FROM ZOL_URL_KEYPHRASE_RAW_203 WHERE ZOL_UrlId = ?", "i", &one);
    ASSERT_FALSE(set->IsEOF());
    set->GetInt(1, flag);
    EXPECT_EQ(flag, id);
}

TEST(PostScanTest, DialectTexts) {
    EXPECT_EQ(CPostScan::CountLinkingRowsSql(IPostScanDatabase::kAccess).substr(0, 29),
              "SELECT count(ZOL_URL_INFO.Id)");
    EXPECT_EQ(CPostScan::CountLinkingRowsSql(IPostScanDatabase::kOther).substr(0, 39),
              "SELECT count(distinct(ZOL_URL_INFO.Id))");
    EXPECT_STREQ(CPostScan::HideTitlesSql(IPostScanDatabase::kOracle),
                 CPostScan::HideTitlesSql(IPostScanDatabase::kAccess));
    EXPECT_STREQ(CPostScan::SetUserTitlesSql(IPostScanDatabase::kOther),
                 CPostScan::SetUserTitlesSql(IPostScanDatabase::kAccess));
    EXPECT_NE(std::string(CPostScan::ReplaceTitlesSql(IPostScanDatabase::kOracle)).find("ZOL_URL_INFO x"),
              std::string::npos);
}

}  // namespace
}  // namespace pernoly
