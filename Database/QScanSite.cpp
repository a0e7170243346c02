/*
 * Joins the scan controller and the post-scan step to the site database and the crawl driver.
 * CreateScan builds the driver, the database view and the scan, then points the driver back at the
 * scan, so that checked URLs travel from the task manager to it; Submit hands page records to the
 * info updater. The database view also drops the deferred indexes when writing begins and makes
 * them again once it is over. The post-scan adapter runs SQL with bound parameters on the
 * database's own connection or a second one, and expects the id server to be stopped.
 */
#include "Database/QScanSite.h"

#include <syslog.h>

#include "Database/QCreateTable.h"
#include "Database/QDB.h"
#include "Database/QDBIdServer.h"
#include "Database/QDBInfoUpdater.h"
#include "Database/QDBParameterStore.h"
#include "Database/QScanUrls.h"
#include "backend/UrlInfo.h"
#include "platform/MessageBox.h"
#include "platform/PhaseTimes.h"

namespace pernoly {

CQScanTaskCrawl::CQScanTaskCrawl() : m_taskManager(std::make_unique<CTaskManager>(nullptr, this, nullptr)) {}

// Ends the task manager while this object is still whole, because the manager was given it as its
// owner and calls back into it.
CQScanTaskCrawl::~CQScanTaskCrawl() { m_taskManager.reset(); }

// Until SetScan has run there is no one to tell, and the result is dropped. The page wrapper lives
// only for this call, so the scan must not keep a reference to it.
void CQScanTaskCrawl::OnUrlChecked(CUrlInfo& info) {
    if (!m_scan) return;
    CUrlInfoPage page(info);
    m_scan->OnUrlChecked(page);
}

void CQScanTaskCrawl::OnCrawlAborted(const std::string& reason) {
    if (m_scan) m_scan->OnCheckFailed(reason);
}

int32_t CQScanSiteDatabase::MaxText() const { return m_db.GetBaseServices()->MaxText(); }

int32_t CQScanSiteDatabase::GetUrlId(const std::string& canonical) { return m_db.GetUrlId(canonical); }

// The exchange makes this a no-op when MakeDeferredIndexes has already done the work, so the
// indexes are made once per drop.
CQScanSiteDatabase::~CQScanSiteDatabase() {
    // A scan that started writing and never stopped its servers: nothing writes any more.
    if (m_indexesDropped.exchange(false)) CreateScanDeferredIndexes(m_db);
}

// Only the first call drops the indexes, since later ones find the flag set. The flag then takes
// the drop's own result: if that is false, nothing is made again at the end.
void CQScanSiteDatabase::UseIdMaps() {
    // The scan's writing begins: the indexes it would only slow down go until it ends.
    if (!m_indexesDropped.exchange(true)) m_indexesDropped = DropScanDeferredIndexes(m_db);
    if (CQDBIdServer* server = m_db.GetBaseServices()->IdServer()) server->UseMaps();
}

bool CQScanSiteDatabase::Submit(int32_t pageId, IScanPage& page) {
    CQDBInfoUpdater* updater = m_db.GetBaseServices()->InfoUpdater();
    CQDBPageRecord record;
    // The updater is tested first, so without one the record is not taken out of the page. False
    // means that nothing was submitted.
    if (!updater || !page.TakeRecord(record)) return false;
    return updater->Submit(pageId, std::move(record));
}

void CQScanSiteDatabase::AddRefusedUrl(int32_t urlId) { m_db.AddRefusedUrl(urlId); }

namespace {

// Reads column 1 of every row and leaves out null and empty texts, so the callers get only usable
// URLs and prefixes.
std::vector<std::string> FirstColumn(std::unique_ptr<CQSet> set) {
    std::vector<std::string> rows;
    for (; !set->IsEOF(); set->MoveNext()) {
        std::string text;
        if (set->GetString(1, text) && !text.empty()) rows.push_back(text);
    }
    return rows;
}

}  // namespace

std::vector<std::string> CQScanSiteDatabase::GetStartUrls() { return FirstColumn(m_db.GetStartUrls()); }
std::vector<std::string> CQScanSiteDatabase::GetIncludePrefixes() { return FirstColumn(m_db.GetIncludePrefixes()); }
std::vector<std::string> CQScanSiteDatabase::GetExcludePrefixes() { return FirstColumn(m_db.GetExcludePrefixes()); }
std::vector<std::string> CQScanSiteDatabase::GetLowercasePrefixes() { return FirstColumn(m_db.GetLowercasePrefixes()); }

std::vector<std::pair<std::string, std::string>> CQScanSiteDatabase::GetIndexFileNames() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (auto set = m_db.GetIndexFileNames(); !set->IsEOF(); set->MoveNext()) {
        std::string prefix, name;
        // A rule needs both its prefix and its name; a row that lacks either is skipped.
        if (set->GetString(1, prefix) && set->GetString(2, name) && !prefix.empty() && !name.empty())
            rows.emplace_back(prefix, name);
    }
    return rows;
}

bool CQScanSiteDatabase::StoreCrawlSettings() {
    CQDBParameterStore store(m_db);
    CScanOptions scanOptions = m_taskManager.GetScanOptions();
    CConnectOptions connectOptions = m_taskManager.GetConnectOptions();
    bool ok = scanOptions.SaveToDatabase(store);
    // The save stands before "&& ok" so that it runs even when the scan options failed to save;
    // the result is true only if both succeeded.
    ok = connectOptions.SaveToDatabase(store) && ok;
    // The info updater keeps its own copy of the two flags it reads.
    if (CQDBInfoUpdater* updater = m_db.GetBaseServices()->InfoUpdater())
        updater->SetScanOptions(scanOptions.GetStoreAnchors(), scanOptions.GetStoreMetaTags());
    return ok;
}

int32_t CQScanSiteDatabase::GetMaxKeyPhraseId() { return m_db.GetMaxKeyPhraseId(); }

void CQScanSiteDatabase::SetAbortCallback(ScanAbortRoutine routine, void* context) {
    m_db.GetBaseServices()->SetAbortCallback(routine, context);
}

void CQScanSiteDatabase::ClearAbort() { m_db.GetBaseServices()->ClearAbort(); }

void CQScanSiteDatabase::StopServers() {
    // Pages in flight are written before the ids they need go away.
    CQDBBaseServices* services = m_db.GetBaseServices();
    // Lives until the function returns, so the time covers both stops.
    CPhaseTimer timer("writer catch-up");
    if (services->InfoUpdater()) services->InfoUpdater()->Stop(true);
    if (services->IdServer()) services->IdServer()->Stop(true);
}

bool CQScanSiteDatabase::CutUnansweredServer(std::chrono::milliseconds grace) {
    return m_db.GetBaseServices()->CutUnansweredServer(grace);
}

void CQScanSiteDatabase::MakeDeferredIndexes(CQDBConnectoid& connection) {
    // Clears the flag before the work starts, so neither a second call nor the destructor makes
    // the indexes again. They are made on the caller's connection, not on m_db.
    if (!m_indexesDropped.exchange(false)) return;
    CPhaseTimer timer("reference index");
    CreateScanDeferredIndexes(connection);
}

void CQScanSiteDatabase::SaveStatistics(const std::vector<std::pair<std::string, std::string>>& values) {
    // With its connection gone, the database has been told why already; a server that no
    // longer answers would keep a new connection waiting.
    if (m_db.GetBaseServices()->IsConnectionLost()) return;
    CQDBConnectoid connection(m_db.GetBaseServices());
    connection.Init();
    // The caller gets no result, so a failed attach shows up only in the system log.
    if (!connection.Attach()) {
        SystemLog(LOG_ERR, "The scan statistics could not be written: no connection to the site database.");
        return;
    }
    for (const auto& [key, value] : values) connection.SetParameter("Statistics", key, &value);
    connection.Detach();
}

void CQScanSiteDatabase::SaveHighWaterMarks() { m_db.SaveHighWaterMarks(); }

void CQScanSiteDatabase::ClearPreviousScan() { m_db.ClearPreviousScan(); }

// The scan takes ownership of the driver and the database view, but the view only refers to the
// database, which must therefore outlive the scan.
std::unique_ptr<CQScan> CreateScan(CQDB& database) {
    auto crawl = std::make_unique<CQScanTaskCrawl>();
    // Both raw pointers are taken before crawl is moved from. They stay valid because the move
    // hands over the heap object without relocating it.
    CQScanTaskCrawl* crawlPtr = crawl.get();
    CTaskManager* taskManager = &crawl->TaskManager();
    auto scan = std::make_unique<CQScan>(std::make_unique<CQScanSiteDatabase>(database, *taskManager), std::move(crawl),
                                         std::make_shared<CScanUrls>(), taskManager);
    // Possible only now that the scan exists; this must come before the crawl starts, or its
    // callbacks would be dropped.
    crawlPtr->SetScan(scan.get());
    return scan;
}

namespace {

// Letters and argument pointers of a parameter list; the list must outlive the call.
struct BoundParams {
    // Builds one letter and one pointer per parameter, in order: {7, "abc"} gives the letters
    // "is", a pointer to the 7 and a pointer to the text's first character. Nothing is copied,
    // hence the rule on the list's lifetime.
    explicit BoundParams(const std::vector<SqlParam>& params) {
        for (const auto& p : params) {
            if (const auto* i = std::get_if<int32_t>(&p)) {
                letters += 'i';
                values.push_back(i);
            } else {
                letters += 's';
                values.push_back(std::get<std::string>(p).c_str());
            }
        }
    }
    SqlArgs Args() const { return SqlArgs{values.data(), values.size()}; }
    std::string letters;
    std::vector<const void*> values;
};

bool ExecuteOn(CQDBConnectoid& connection, const std::string& sql, const std::vector<SqlParam>& params) {
    // Kept as a named local because Args() points into its vector, which has to last through the
    // call.
    BoundParams bound(params);
    return connection.DoSql(false, sql.c_str(), bound.letters.c_str(), bound.Args());
}

bool QueryOn(CQDBConnectoid& connection, const std::string& sql, const std::vector<SqlParam>& params,
             const std::function<void(const SqlRow&)>& visit) {
    BoundParams bound(params);
    auto set = connection.GetSet(1, sql.c_str(), bound.letters.c_str(), bound.Args());
    // Each row is copied into its own SqlRow and visited while the set is still open on this
    // connection.
    for (; !set->IsEOF(); set->MoveNext()) {
        SqlRow row;
        for (int c = 1; c <= set->GetColumnCount(); ++c) {
            std::string text;
            // A column whose GetString answers false becomes nullopt, which keeps it apart from an
            // empty text and keeps the later columns in their places.
            row.push_back(set->GetString(c, text) ? std::optional<std::string>(text) : std::nullopt);
        }
        visit(row);
    }
    return true;
}

// A second connection of the calling thread on the same shared services.
class SecondConnection : public IPostScanConnection {
public:
    // Remembers whether the attach succeeded; without it Execute and Query answer false and do not
    // touch the connection.
    explicit SecondConnection(CQDBBaseServices* services) : m_connection(services) {
        m_connection.Init();
        m_attached = m_connection.Attach();
    }
    ~SecondConnection() override { m_connection.Detach(); }
    bool Attached() const { return m_attached; }
    bool Execute(const std::string& sql, const std::vector<SqlParam>& params) override {
        return m_attached && ExecuteOn(m_connection, sql, params);
    }
    bool Query(const std::string& sql, const std::vector<SqlParam>& params,
               const std::function<void(const SqlRow&)>& visit) override {
        return m_attached && QueryOn(m_connection, sql, params, visit);
    }

private:
    CQDBConnectoid m_connection;
    bool m_attached = false;
};

}  // namespace

bool CQDBPostScan::Execute(const std::string& sql, const std::vector<SqlParam>& params) {
    return ExecuteOn(m_db, sql, params);
}

bool CQDBPostScan::Query(const std::string& sql, const std::vector<SqlParam>& params,
                         const std::function<void(const SqlRow&)>& visit) {
    return QueryOn(m_db, sql, params, visit);
}

int CQDBPostScan::GetSyntax() const { return m_db.GetBaseServices()->Syntax(); }

std::unique_ptr<IPostScanConnection> CQDBPostScan::OpenSecondConnection() {
    auto connection = std::make_unique<SecondConnection>(m_db.GetBaseServices());
    // A connection that could not attach is never handed out, so callers have to test for null.
    if (!connection->Attached()) return nullptr;
    return connection;
}

int32_t CQDBPostScan::FindOrAddKeyPhrase(const std::string& phrase) {
    // Found or inserted on this connection: the id server is stopped by now.
    int created = 0;
    int32_t id = m_db.FindOrAddKeyPhrase(phrase, created);
    // An id of 0 is not cached. A real one goes into both lookup caches, which CommitTrans flushes
    // if the insert is rolled back.
    if (id != 0) {
        m_db.GetBaseServices()->KeyId().Insert(phrase, id);
        m_db.GetBaseServices()->IdKey().Insert(phrase, id);
    }
    return id;
}

std::vector<std::pair<int32_t, std::string>> CQDBPostScan::TakeMajoritySpellings() {
    CQDBIdServer* server = m_db.GetBaseServices()->IdServer();
    // Without an id server there are no spellings to take, and the list is empty.
    return server ? server->TakeMajoritySpellings() : std::vector<std::pair<int32_t, std::string>>{};
}

bool CQDBPostScan::BeginTrans() { return m_db.BeginTrans(); }

bool CQDBPostScan::CommitTrans() {
    if (m_db.CommitTrans()) return true;
    // Reported before the rollback, while the diagnostics still concern the COMMIT.
    m_db.ReportDiagnostics("PostScan", __LINE__, m_db.GetDatabase()->EndTransDiagnostics(), "COMMIT");
    m_db.Rollback();
    // The phrases the run inserted are gone with it.
    m_db.GetBaseServices()->FlushCaches();
    return false;
}

void PostProcessScan(CQDB& database, PostScanCallback callback, void* userData, bool markParents) {
    CQDBPostScan adapter(database);
    CPostScan(adapter).Run(callback, userData, markParents);
}

std::vector<int32_t> ReadParentPages(CQDB& database) {
    CQDBPostScan adapter(database);
    return CPostScan(adapter).LinkingPages();
}

// Second half of the split that PostProcessScan allows with markParents false: it takes the list
// ReadParentPages returned, so reading and marking can happen at different times.
void MarkParentPages(CQDB& database, const std::vector<int32_t>& pages) {
    CQDBPostScan adapter(database);
    CPostScan(adapter).SetHasChildren(nullptr, pages);
}

}  // namespace pernoly
