// The site document on a real SQLite document file and the loopback HTTP server.
#include "app/TavrellDoc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Database/QDB.h"
#include "Database/QDBParameterStore.h"
#include "app/BusyDlg.h"
#include "platform/MessageBox.h"
#include "platform/Notify.h"
#include "platform/RunState.h"
#include "platform/Shell.h"
#include "tests/Database/DatabaseTestSupport.h"
#include "tests/app/DocTestSupport.h"

namespace pernoly {
namespace {

using test::Engine;
namespace fs = std::filesystem;

// A program folder and user store of their own, a scripted box and, when asked, a small site.
class DocFixture : public testing::Test {
protected:
    void SetUp() override {
        GetGlobalOptions().SetEnable(0);
        dataFolder = site.Folder().File("Data");
    }
    void StartSite(const char* script = nullptr) {
        test::HttpServerOptions options;
        options.scriptJson = script ? script : R"({
            "/": {"body": "<title>Home</title><a href='a.html'>a</a> <a href='b.html'>b</a>"},
            "/a.html": {"body": "<title>A</title><a href='b.html'>b</a>"},
            "/b.html": {"body": "<title>B</title>"}
        })";
        ASSERT_TRUE(test::StartHttpServer(server, options, work));
        root = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
    }
    static void SetNewSearchList(const std::vector<std::string>& urls) {
        CFilterOption filter;
        filter.LoadFromRegistry();
        filter.NewSearchList() = urls;
        filter.SaveToRegistry();
    }
    void ScanNewSite(CTavrellDoc& doc, const std::vector<std::string>& urls) { test::ScanNewSiteDocument(doc, urls); }

    test::SiteDatabase site{Engine::SQLite};
    test::ScriptedBoxes boxes;
    test::TempDir work;
    test::TestServer server;
    std::string root, dataFolder;
};

TEST_F(DocFixture, NewDocumentNamesItsFileAfterTheSite) {
    struct Case {
        std::vector<std::string> urls;
        std::vector<std::string> files, folders;
        const char* expected;
        const char* siteName;  // the outputs' folder and prefix: the document's own name
    } cases[] = {
        {{"http://www.site.example/"}, {"site.qdb", "site1.qdb"}, {}, "site2.qdb", "site2"},
        {{"http://www.site.example/"}, {}, {"site.qdb"}, "site1.qdb", "site1"},
        {{"http://www.site.example/"}, {}, {}, "site.qdb", "site"},
        {{}, {}, {}, "tmp.qdb", "tmp"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dataFolder);
        fs::create_directories(dataFolder);
        for (const auto& f : c.files) test::WriteFile(dataFolder + "/" + f, "");
        for (const auto& f : c.folders) fs::create_directories(dataFolder + "/" + f);
        SetNewSearchList(c.urls);
        CTavrellDoc doc;
        ASSERT_TRUE(doc.OnNewDocument());
        EXPECT_EQ(doc.GetDatabasePath(), dataFolder + "/" + c.expected);
        EXPECT_EQ(doc.GetSiteName(), c.siteName);
        EXPECT_EQ(doc.GetPathName(), doc.GetDatabasePath());
        EXPECT_FALSE(doc.GetSaved());
        EXPECT_TRUE(doc.IsModified());
        EXPECT_FALSE(FileExists(doc.GetDatabasePath())) << "the file is made by the scan";
    }
}

TEST_F(DocFixture, StoreScanScopeRowsHoldNoUserPart) {
    ASSERT_TRUE(site.Open());
    site.Close();
    CTavrellDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(site.DocumentPath()));
    doc.FilterOptions().DomainList() = {"http://other.example/"};
    doc.FilterOptions().ExcludeList() = {"http://www.site.example/private/"};
    doc.SetSourceUrls({"http://user:secret@www.site.example:8080/docs/page.html", "http://www.site.example/docs"});
    auto rows = [&](std::unique_ptr<CQSet> set) {
        std::vector<std::string> out;
        for (; !set->IsEOF(); set->MoveNext()) {
            std::string a, b;
            set->GetString(1, a);
            if (set->GetColumnCount() > 1 && set->GetString(2, b)) a += " " + b;
            out.push_back(a);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    for (int dir = 0; dir < 2; ++dir) {
        doc.SearchOptions().SetDir(dir);
        doc.SearchOptions().SetIndex("default.html");
        ASSERT_TRUE(doc.StoreScanScope());
        CQDB& db = *doc.GetDatabase();
        EXPECT_EQ(rows(db.GetStartUrls()), (std::vector<std::string>{"http://www.site.example/docs",
                                                                     "http://www.site.example:8080/docs/page.html"}));
        // Without a dot the path is kept whole, so "/docs" also admits "/docs-old/".
        std::vector<std::string> include =
            dir ? std::vector<std::string>{"http://other.example/", "http://www.site.example/docs",
                                           "http://www.site.example:8080/docs/"}
                : std::vector<std::string>{"http://other.example/", "http://www.site.example/",
                                           "http://www.site.example:8080/"};
        EXPECT_EQ(rows(db.GetIncludePrefixes()), include) << "Dir " << dir;
        EXPECT_EQ(rows(db.GetExcludePrefixes()), (std::vector<std::string>{"http://www.site.example/private/"}));
        auto index = rows(db.GetIndexFileNames());
        ASSERT_EQ(index.size(), 2u);
        for (const auto& row : index) {
            EXPECT_NE(row.find("default.html"), std::string::npos) << row;
            EXPECT_EQ(row.find("secret"), std::string::npos) << row;
        }
    }
}

// The New URLs dialog's typed texts reach the new document in its request; the store has them
// without their user part, so a later document of the stored list has none.
TEST_F(DocFixture, TypedStartUrlsKeepTheirUserPartForTheNewDocumentOnly) {
    ASSERT_TRUE(site.Open());
    site.Close();
    SetNewSearchList({"http://user:secret@www.site.example/", "http://other.example/"});
    CFilterOption stored;
    stored.LoadFromRegistry();
    ASSERT_EQ(stored.NewSearchList(), (std::vector<std::string>{"http://www.site.example/", "http://other.example/"}));
    CTavrellDoc doc;
    ASSERT_TRUE(doc.OnNewDocument(NewSiteRequest({"http://user:secret@www.site.example/", "http://other.example/"})));
    EXPECT_EQ(doc.GetSourceUrls(),
              (std::vector<std::string>{"http://user:secret@www.site.example/", "http://other.example/"}));
    // Shown in the progress dialog and written into outputs: without the user part.
    EXPECT_EQ(doc.GetFirstStartUrlField(), "http://www.site.example/");
    CTavrellDoc next;  // the stored list
    ASSERT_TRUE(next.OnNewDocument());
    EXPECT_EQ(next.GetSourceUrls()[0], "http://www.site.example/");
    CTavrellDoc other;
    ASSERT_TRUE(other.OnNewDocument());
    EXPECT_EQ(other.GetSourceUrls()[0], "http://www.site.example/");
}

TEST_F(DocFixture, CategoryTransferPicksTheLastChangedGroup) {
    // Every switch of the record starts on; setup changes the record, change the page.
    using Edit = std::function<void(CCategoryOption&, CCategoryPageData&)>;
    struct Case {
        Edit edit;
        int expected;
    } cases[] = {
        {[](CCategoryOption&, CCategoryPageData& p) { p.indexHtm = 0; }, 2},
        {[](CCategoryOption& r, CCategoryPageData& p) { r.SetIndex(0), p.index = 0, p.indexHtm = 0; }, 3},
        {[](CCategoryOption& r, CCategoryPageData& p) { r.SetNew(0), p.indexJava = 0, p.newPage = 1; }, 4},
        {[](CCategoryOption&, CCategoryPageData& p) { p.indexJava = 0, p.newPage = 0; }, 5},
        {[](CCategoryOption&, CCategoryPageData& p) { p.welcome = 0; }, 1},
        {[](CCategoryOption&, CCategoryPageData& p) { p.welcome = 0, p.channel = 0; }, 0},
        {[](CCategoryOption&, CCategoryPageData& p) { p.tree = 0; }, 4},
        {[](CCategoryOption&, CCategoryPageData& p) { p.treeRdf = 0, p.indexCgi = 0; }, 3},
        {[](CCategoryOption&, CCategoryPageData&) {}, -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        CTavrellDoc doc;
        CCategoryPageData page;
        doc.LoadCategoryPage(page);
        c.edit(doc.CategoryOptions(), page);
        EXPECT_EQ(doc.TransferCategoryOptions(page), c.expected) << "case " << n;
        CCategoryPageData after;
        doc.LoadCategoryPage(after);
        EXPECT_EQ(after.indexHtm, page.indexHtm) << "case " << n;
        EXPECT_EQ(after.treeRdf, page.treeRdf) << "case " << n;
        ++n;
    }
}

TEST_F(DocFixture, ScanSettingsFromTheSiteRecords) {
    struct Case {
        int viaProxy;
        const char* http;
        const char* secure;
        const char* ftp;
        const char* gopher;
        const char* port;
        int auth;
        unsigned access;
        const char* httpHost;
        const char* secureHost;
        const char* ftpHost;
        const char* gopherHost;
        uint16_t portValue;
    } cases[] = {
        {2, "http://proxy", "https://sproxy", "ftp://fproxy", "gopher://g", "8080", 1, 0, "proxy", "sproxy", "fproxy",
         "gopher://g", 8080},
        {1, "HTTP://proxy", "HTTPS://sproxy", "FTP://fproxy", "g", "port", 0, 3, "HTTP://proxy", "HTTPS://sproxy",
         "FTP://fproxy", "g", 0},
        {7, "proxy", "sproxy", "fproxy", "g", "81", 0, 1, "proxy", "sproxy", "fproxy", "g", 81},
    };
    for (const Case& c : cases) {
        CTavrellDoc doc;
        CProxyOption& p = doc.ProxyOptions();
        p.SetViaProxy(c.viaProxy);
        p.SetString(CProxyOption::kHTTPIp, c.http);
        p.SetString(CProxyOption::kHTTPPort, c.port);
        p.SetString(CProxyOption::kSecureIp, c.secure);
        p.SetString(CProxyOption::kSecurePort, c.port);
        p.SetString(CProxyOption::kFTPIp, c.ftp);
        p.SetString(CProxyOption::kFTPPort, c.port);
        p.SetString(CProxyOption::kGopherIp, c.gopher);
        p.SetString(CProxyOption::kGopherPort, c.port);
        p.SetString(CProxyOption::kUserID, "puser");
        p.SetString(CProxyOption::kPassword, "ppass");
        p.SetProxyAuth(c.auth);
        doc.ConnectionOptions().SetUseAuth(c.auth);
        doc.ConnectionOptions().SetString(CConnectionOption::kUserID, "huser");
        doc.ConnectionOptions().SetString(CConnectionOption::kPassword, "hpass");
        doc.ConnectionOptions().SetConnNum(7);
        doc.SearchOptions().SetLimit(3);
        doc.SearchOptions().SetAll(1);
        doc.ApplyScanOptions();
        const CConnectOptions& o = doc.GetConnectOptions();
        EXPECT_EQ(o.GetAccessType(), c.access) << c.viaProxy;
        std::string host;
        EXPECT_EQ(o.GetProxyHttp(host), c.portValue);
        EXPECT_EQ(host, c.httpHost);
        o.GetProxyHttps(host);
        EXPECT_EQ(host, c.secureHost);
        o.GetProxyFtp(host);
        EXPECT_EQ(host, c.ftpHost);
        o.GetProxyGopher(host);
        EXPECT_EQ(host, c.gopherHost);
        std::string user, password;
        o.GetProxyUserPassword(user, password);
        EXPECT_EQ(user, c.auth ? "puser" : "");
        EXPECT_EQ(password, c.auth ? "ppass" : "");
        o.GetHttpUserPassword(user, password);
        EXPECT_EQ(user, c.auth ? "huser" : "");
        EXPECT_EQ(o.GetConnectRetries(), 2);
        EXPECT_EQ(o.GetNumThreads(), 7);
        EXPECT_EQ(doc.GetScanOptions().GetMaxSubDirDepth(), 3);
        // "Scan all Links" sets no depth limit, after a scan to a depth too.
        doc.SearchOptions().SetAll(0);
        doc.ApplyScanOptions();
        EXPECT_EQ(doc.GetScanOptions().GetMaxSubDirDepth(), CScanOptions::kNoDepthLimit);
    }
}

TEST_F(DocFixture, CommandNewScanThenUpdateKeepsRowsWhenTheNetworkIsDown) {
    StartSite();
    CTavrellDoc doc;
    ScanNewSite(doc, {root});
    CQDB& db = *doc.GetDatabase();
    EXPECT_TRUE(FileExists(doc.GetDatabasePath()));
    EXPECT_EQ(db.CountUrls(), 3);
    const int treeRows = db.CountRows("ZOL_APPLET_TREE1");
    EXPECT_GT(treeRows, 0) << "command 142 builds the site-map table";
    EXPECT_EQ(RunState().scanning.load(), 0u);
    EXPECT_FALSE(doc.GetNewScan());
    // Update rescans and keeps the site-map table as it was.
    ASSERT_TRUE(doc.OnUpdateDatabase());
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return doc.GetScan() == nullptr; }, 180000));
    EXPECT_EQ(db.CountUrls(), 3);
    EXPECT_EQ(db.CountRows("ZOL_APPLET_TREE1"), treeRows);
    EXPECT_EQ(doc.GetFirstStartUrlField(), root);
    EXPECT_EQ(doc.GetSiteBaseUrl(), root);
    // Command 142 never recreates a site that has its file.
    EXPECT_FALSE(doc.PrepareScan());
    EXPECT_EQ(db.CountUrls(), 3);

    // Update with every start URL on a closed port: refused before anything is cleared.
    server.Stop();
    const size_t before = boxes.Count();
    EXPECT_FALSE(doc.OnUpdateDatabase());
    EXPECT_GT(boxes.Count(), before);
    EXPECT_EQ(db.CountUrls(), 3);
    EXPECT_EQ(doc.GetScan(), nullptr);
    EXPECT_EQ(RunState().scanning.load(), 0u);
}

TEST_F(DocFixture, ClosingATemporaryDocument) {
    StartSite();
    for (int answer : {IDCANCEL, IDNO, IDYES}) {
        fs::remove_all(dataFolder);
        auto doc = std::make_unique<CTavrellDoc>();
        ScanNewSite(*doc, {root});
        const std::string path = doc->GetDatabasePath();
        const std::string kept = work.File("kept.qdb");
        doc->SetSeams({[&](const std::string&, std::string& chosen) {
                           chosen = kept;
                           return true;
                       },
                       nullptr, nullptr, nullptr});
        boxes.Answer({answer});
        const bool mayClose = doc->CanCloseFrame();
        EXPECT_EQ(mayClose, answer != IDCANCEL);
        if (mayClose) doc->DeleteContents();
        doc.reset();
        EXPECT_EQ(FileExists(path), answer == IDCANCEL) << answer;
        for (const char* companion : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(FileExists(path + companion) && answer == IDNO) << companion;
        if (answer == IDYES) {
            EXPECT_TRUE(FileExists(kept));
            CQDB reopened;
            ASSERT_TRUE(reopened.Open(kept, false));
            EXPECT_EQ(reopened.CountUrls(), 3);
        }
    }
}

TEST_F(DocFixture, SaveAsMatrix) {
    StartSite();
    CTavrellDoc doc;
    ScanNewSite(doc, {root});
    const std::string original = doc.GetDatabasePath();
    auto rowsAt = [&](const std::string& path) {
        CQDB other;
        if (!other.Open(path, false)) return -1;
        return other.CountUrls();
    };
    // A relative path naming the file itself moves nothing.
    const std::string cwd = fs::current_path();
    fs::current_path(dataFolder);
    EXPECT_TRUE(doc.OnSaveDocument(CAppletFiles::GetFileNamePart(original)));
    fs::current_path(cwd);
    EXPECT_EQ(doc.GetDatabasePath(), original);
    EXPECT_TRUE(doc.GetSaved());

    // Letter case names another file on Linux: this is a move.
    const std::string lower = dataFolder + "/site.qdb", upper = dataFolder + "/Site.qdb";
    ASSERT_TRUE(doc.OnSaveDocument(lower));
    EXPECT_FALSE(FileExists(original));
    ASSERT_TRUE(doc.OnSaveDocument(upper));
    EXPECT_EQ(doc.GetDatabasePath(), upper);
    EXPECT_EQ(doc.GetSiteName(), "Site");
    EXPECT_FALSE(FileExists(lower));
    EXPECT_EQ(doc.GetDatabase()->CountUrls(), 3);

    // A target held open by another document is refused; nothing moves, the document works on.
    const std::string held = work.File("held.qdb");
    {
        CQDB other;
        ASSERT_TRUE(other.Open(held, true));
        EXPECT_FALSE(doc.OnSaveDocument(held));
        EXPECT_EQ(doc.GetDatabasePath(), upper);
        EXPECT_TRUE(doc.GetDatabase()->IsConnected());
        EXPECT_EQ(doc.GetDatabase()->CountUrls(), 3);
    }

    // A stale WAL beside an existing target is not replayed into the moved file.
    const std::string target = work.File("target.qdb");
    test::WriteFile(target, "old");
    test::WriteFile(target + "-wal", std::string(4096, 'x'));
    ASSERT_TRUE(doc.OnSaveDocument(target));
    EXPECT_FALSE(FileExists(target + "-wal") && fs::file_size(target + "-wal") == 4096);
    EXPECT_EQ(doc.GetDatabase()->CountUrls(), 3);

    // A folder that does not exist: the old path stays and the database is open there again.
    EXPECT_FALSE(doc.OnSaveDocument(work.File("missing/site.qdb")));
    EXPECT_EQ(doc.GetDatabasePath(), target);
    EXPECT_TRUE(doc.GetDatabase()->IsConnected());
    EXPECT_EQ(doc.GetDatabase()->CountUrls(), 3);

    // Across file systems when /dev/shm is another one.
    struct stat a, b;
    if (stat("/dev/shm", &a) == 0 && stat(work.Path().c_str(), &b) == 0 && a.st_dev != b.st_dev) {
        test::TempDir shmHolder;
        const std::string shm = "/dev/shm/pernoly-doc-" + std::to_string(getpid()) + ".qdb";
        ASSERT_TRUE(doc.OnSaveDocument(shm));
        EXPECT_EQ(doc.GetDatabase()->CountUrls(), 3);
        ASSERT_TRUE(doc.OnSaveDocument(target));
        EXPECT_FALSE(FileExists(shm));
    }
    doc.DeleteContents();
    EXPECT_EQ(rowsAt(target), 3);
}

TEST_F(DocFixture, CommandsThatWouldDisturbARunningScanAreRefused) {
    StartSite(R"({
        "/": {"body": "<title>Home</title><a href='slow.html'>s</a>"},
        "/slow.html": {"body": "<title>Slow</title>", "delay": 3}
    })");
    SetNewSearchList({root});
    CTavrellDoc doc, other;
    ASSERT_TRUE(doc.OnNewDocument());
    ASSERT_TRUE(doc.PrepareScan());
    EXPECT_EQ(RunState().scanning.load(), 1u);
    EXPECT_TRUE(doc.OnUpdateStopScanning());
    ASSERT_TRUE(doc.StartScan());
    const size_t before = boxes.Count();
    EXPECT_FALSE(other.OnNewDocument());
    EXPECT_FALSE(other.PrepareScan());
    EXPECT_FALSE(other.OnUpdateDatabase());
    EXPECT_FALSE(doc.OnSaveDocument(work.File("x.qdb")));
    EXPECT_FALSE(doc.CanCloseFrame());
    doc.OnToolsOptions();
    doc.OnAddRemoveSites();
    EXPECT_EQ(boxes.Count(), before + 7);
    ASSERT_TRUE(CMessageLoop::Current().RunUntil([&] { return doc.GetScan() == nullptr; }, 180000));
    EXPECT_EQ(doc.GetDatabase()->CountUrls(), 2);
    EXPECT_EQ(RunState().scanning.load(), 0u);
    EXPECT_FALSE(doc.OnUpdateStopScanning());

    // A prepared document closed before its timer fires leaves the flag clear.
    fs::remove_all(dataFolder);
    CTavrellDoc prepared;
    ASSERT_TRUE(prepared.OnNewDocument());
    ASSERT_TRUE(prepared.PrepareScan());
    EXPECT_EQ(RunState().scanning.load(), 1u);
    prepared.DeleteContents();
    EXPECT_EQ(RunState().scanning.load(), 0u);
}

TEST(TavrellDocTest, PostScanProgressReachesTheDialogOnlyWhileThereIsOne) {
    CTavrellDoc doc;
    CTavrellDoc::PostScanProgress(&doc, "Preparing database");  // no dialog: nothing happens
    CBusyDlg* dialog = CBusyDlg::Create(nullptr);
    doc.SetBusyDlg(dialog);
    CTavrellDoc::PostScanProgress(&doc, "Hiding unwanted URLs");
    EXPECT_EQ(dialog->StatusText(), "Hiding unwanted URLs");
    doc.SetBusyDlg(nullptr);
    CTavrellDoc::PostScanProgress(&doc, "Adjusting URL Titles");
    EXPECT_EQ(dialog->StatusText(), "Hiding unwanted URLs");
    dialog->Destroy();
}

}  // namespace
}  // namespace pernoly
