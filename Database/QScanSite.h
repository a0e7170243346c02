// The scan controller and post-scan processing on the real neighbours: the site database
// (CQDB with its id server and info updater) and the crawl driver (CTaskManager).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "Database/PostScan.h"
#include "Database/QScan.h"
#include "backend/TaskManager.h"

namespace pernoly {

class CQDB;
class CQDBConnectoid;

// The crawl driver of one scan; the scan controller is its owner.
class CQScanTaskCrawl : public IScanCrawl, public ICrawlOwner {
public:
    CQScanTaskCrawl();
    ~CQScanTaskCrawl() override;
    void SetScan(CQScan* scan) { m_scan = scan; }
    CTaskManager& TaskManager() { return *m_taskManager; }

    bool OpenSession() override { return m_taskManager->OpenSession(); }
    void CloseSession() override { m_taskManager->CloseSession(); }
    bool QueueUrl(const std::string& url, int linkKind, bool read, int redirectCount) override {
        return m_taskManager->QueueUrl(0, url, linkKind, read, nullptr, redirectCount);
    }
    bool QueueParsedUrl(const ScanUrl& url, int linkKind, bool read, int redirectCount) override {
        if (url.parsed.HasError()) return QueueUrl(url.canonical, linkKind, read, redirectCount);
        return m_taskManager->QueueUrl(0, url.parsed, linkKind, read, nullptr, redirectCount);
    }
    bool GetUrlContent(const std::string& url, std::string& errorText) override {
        return m_taskManager->GetUrlContent(url, errorText);
    }
    bool FetchLimited(const std::string& url, size_t maxBytes, std::string& content, uint32_t& status,
                      std::string& errorText) override {
        return m_taskManager->FetchLimited(url, maxBytes, content, status, errorText);
    }
    void StartThreads() override { m_taskManager->StartThreads(); }
    void Stop() override { m_taskManager->Stop(); }
    void WaitForThreads() override { m_taskManager->WaitForThreads(); }
    int32_t MaxSubDirDepth() const override { return m_taskManager->GetScanOptions().GetMaxSubDirDepth(); }

    void OnUrlChecked(CUrlInfo& info) override;
    void OnCrawlAborted(const std::string& reason) override;

private:
    CQScan* m_scan = nullptr;
    std::unique_ptr<CTaskManager> m_taskManager;
};

// One scan's view of the site database.
class CQScanSiteDatabase : public IScanDatabase {
public:
    CQScanSiteDatabase(CQDB& database, CTaskManager& taskManager) : m_db(database), m_taskManager(taskManager) {}
    ~CQScanSiteDatabase() override;
    int32_t MaxText() const override;
    int32_t GetUrlId(const std::string& canonical) override;
    void UseIdMaps() override;
    bool Submit(int32_t pageId, IScanPage& page) override;
    void AddRefusedUrl(int32_t urlId) override;
    std::vector<std::string> GetStartUrls() override;
    std::vector<std::string> GetIncludePrefixes() override;
    std::vector<std::string> GetExcludePrefixes() override;
    std::vector<std::string> GetLowercasePrefixes() override;
    std::vector<std::pair<std::string, std::string>> GetIndexFileNames() override;
    bool StoreCrawlSettings() override;
    int32_t GetMaxKeyPhraseId() override;
    void SetAbortCallback(ScanAbortRoutine routine, void* context) override;
    void ClearAbort() override;
    void StopServers() override;
    bool CutUnansweredServer(std::chrono::milliseconds grace) override;
    void MakeDeferredIndexes(CQDBConnectoid& connection) override;
    void SaveStatistics(const std::vector<std::pair<std::string, std::string>>& values) override;
    void SaveHighWaterMarks() override;
    void ClearPreviousScan() override;

private:
    CQDB& m_db;
    CTaskManager& m_taskManager;
    // The scan dropped the indexes it writes without, and has not made them again.
    std::atomic<bool> m_indexesDropped{false};
};

// A scan of the site database, with its own crawl driver.
std::unique_ptr<CQScan> CreateScan(CQDB& database);

// Post-scan processing on the database's own connection (the calling thread's).
class CQDBPostScan : public IPostScanDatabase {
public:
    explicit CQDBPostScan(CQDB& database) : m_db(database) {}
    bool Execute(const std::string& sql, const std::vector<SqlParam>& params = {}) override;
    bool Query(const std::string& sql, const std::vector<SqlParam>& params,
               const std::function<void(const SqlRow&)>& visit) override;
    int GetSyntax() const override;
    std::unique_ptr<IPostScanConnection> OpenSecondConnection() override;
    int32_t FindOrAddKeyPhrase(const std::string& phrase) override;
    std::vector<std::pair<int32_t, std::string>> TakeMajoritySpellings() override;
    bool BeginTrans() override;
    bool CommitTrans() override;

private:
    CQDB& m_db;
};

// The document's post-scan step; without markParents the pages with children are marked by
// MarkParentPages(ReadParentPages()) after it (CPostScan::Run).
void PostProcessScan(CQDB& database, PostScanCallback callback, void* userData, bool markParents = true);
std::vector<int32_t> ReadParentPages(CQDB& database);
void MarkParentPages(CQDB& database, const std::vector<int32_t>& pages);

}  // namespace pernoly
