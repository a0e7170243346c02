// The URL frontier: every queued URL, grouped by host (CHost), by host, port and scheme (CHPS)
// and by host, port, scheme and credentials (CHPSUP, the group). Each group keeps its URLs first
// in, first out; a ready list holds the groups with URLs waiting and is served round robin.
// How many tasks may run on a group, server, host and in the whole crawl is decided here.
// One re-entrant lock guards the whole structure; nothing below the table is removed while it
// lives. URL texts composed here carry no user part: credentials stay with the group.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "backend/RefCheckerHost.h"

namespace pernoly {

class CConnectOptions;
class CHPSTable;
class CHost;
class CHPS;
class CHPSUP;

// What the table needs of the crawl driver that owns it.
class IHPSTableOwner {
public:
    virtual ~IHPSTableOwner() = default;
    virtual bool IsStopping() const = 0;
    // HTTP/1.1 may be used (internet library 4.72 or later).
    virtual bool CanUseHttp11() const = 0;
};

uint32_t HashHostName(const std::string& name);
// 1 + floor(log_base(q)) for q above the base, else 1.
int TasksForQueueLength(int queueLength, int base);

class CURLToCheck : public IRefCheckUrl {
public:
    static constexpr size_t kInlinePath = 31;

    CURLToCheck() { Clear(); }
    ~CURLToCheck() override = default;
    CURLToCheck(const CURLToCheck&) = delete;
    CURLToCheck& operator=(const CURLToCheck&) = delete;

    void Init(uint32_t urlId, int linkKind, bool fetchContent, const std::string& path, const std::string& params,
              const std::string& query, const std::string& fragment, const std::string& postData,
              int redirectCount);
    void Clear();
    // Copies id, kind, flag, counts and texts of the source; attempt count source's + 1.
    void CopyFrom(const CURLToCheck& source);

    // The whole URL text, without user part.
    std::string GetUrl() const override;
    std::string GetPath() const override;
    // Re-queues a copy at the end of its own group and marks this entry retried.
    void Requeue() override;
    void MarkRetried() override;
    bool IsRetried() const override;

    uint32_t GetUrlId() const override { return m_urlId; }
    int GetLinkKind() const override { return m_linkKind; }
    bool WantsContent() const override { return m_fetchContent; }
    int GetRedirectCount() const override { return m_redirectCount; }
    int GetAttemptCount() const override { return m_attemptCount; }
    std::string GetParams() const override { return m_params; }
    std::string GetQuery() const override { return m_query; }
    std::string GetFragment() const override { return m_fragment; }
    std::string GetPostData() const override { return m_postData; }
    bool HasPostData() const override { return !m_postData.empty(); }
    CHPSUP* GetGroup() const { return m_group; }
    bool HasPathTail() const { return !m_pathTail.empty(); }

private:
    friend class CHPSUP;
    friend class CHPSTable;

    char m_pathHead[kInlinePath + 1];
    std::string m_pathTail;
    std::string m_params;
    std::string m_query;
    std::string m_fragment;
    std::string m_postData;
    uint32_t m_urlId;
    int m_attemptCount;
    int m_redirectCount;
    CHPSUP* m_group;
    CURLToCheck* m_next;
    int m_linkKind;
    bool m_fetchContent;
    bool m_retried;
    bool m_taken = false;
};

class CHPSUP : public IRefCheckGroup {
public:
    CHPSUP(CHPS* hps, const char* user, const char* password);
    ~CHPSUP() override;
    CHPSUP(const CHPSUP&) = delete;
    CHPSUP& operator=(const CHPSUP&) = delete;

    // The caller's task on the group ends.
    void Release();
    // The group's URL text ("scheme://host:port", no user part) followed by the path text.
    std::string GetUrlPrefix(const std::string& path) const;
    // "scheme://host[:port]", no user part.
    std::string GetUrlPrefix() const override;
    void SetIgnoreCertificateProblems() override;
    bool IgnoresCertificateProblems() const override;
    int GetAllowedTasks() const;
    int GetActiveTasks() const;
    int GetQueuedCount() const;

    std::string GetHostName() const override;
    uint16_t GetPort() const override;
    std::string GetUser() const override { return m_hasUser ? m_user : std::string(); }
    std::string GetPassword() const override { return m_hasPassword ? m_password : std::string(); }
    int32_t GetSchemeCode() const override;

    // What the checkers learn about the host and the server, kept on their levels.
    bool IsHostBad() const override;
    void SetHostBad() override;
    bool IsHostReached() const override;
    void SetHostReached() override;
    int GetHttpVersion() const override;
    void SetHttpVersion(int version) override;
    std::string GetHttpVersionString() const override;
    bool PreferGet() const override;
    void CountHeadAccepted() override;
    void CountHeadRefused() override;
    CHost* GetHost() const;
    CHPS* GetHps() const { return m_hps; }

private:
    friend class CHPSTable;
    friend class CHPS;
    friend class CURLToCheck;

    // REQUIRES: the table lock held (these change the ready list and the task counts of every level).
    void Enqueue(CURLToCheck* url);
    CURLToCheck* Dequeue();
    void TaskStarted();
    bool Matches(const char* user, const char* password) const;

    CHPS* m_hps;
    std::string m_user;
    bool m_hasUser;
    std::string m_password;
    bool m_hasPassword;
    int m_activeTasks = 0;
    CURLToCheck* m_first = nullptr;
    CURLToCheck* m_last = nullptr;
    int m_queuedCount = 0;
    CHPSUP* m_nextOfHps = nullptr;
    CHPSUP* m_readyNext = nullptr;
    CHPSUP* m_readyPrev = nullptr;
    bool m_onReadyList = false;
    bool m_ignoreCertificateProblems = false;
};

class CHPS {
public:
    CHPS(CHost* host, uint16_t port, int32_t schemeCode, int schemeRow, const std::string& schemeName);
    ~CHPS();
    CHPS(const CHPS&) = delete;
    CHPS& operator=(const CHPS&) = delete;

    int GetHttpVersion() const;
    void SetHttpVersion(int version);
    std::string GetHttpVersionString() const;
    void CountHeadAccepted();
    void CountHeadRefused();
    bool PreferGet() const;
    int GetAllowedTasks() const;
    int GetActiveTasks() const;

    uint16_t GetPort() const { return m_port; }
    int32_t GetSchemeCode() const { return m_schemeCode; }
    int GetSchemeRow() const { return m_schemeRow; }
    // The scheme's name: the table's for a known scheme, the URL's own for any other.
    const std::string& GetSchemeName() const { return m_schemeName; }
    CHost* GetHost() const { return m_host; }

private:
    friend class CHost;
    friend class CHPSUP;
    friend class CHPSTable;
    friend class CURLToCheck;

    // REQUIRES: the table lock held.
    CHPSUP* GetGroup(const char* user, const char* password);

    CHost* m_host;
    uint16_t m_port;
    int32_t m_schemeCode;
    int m_schemeRow;
    std::string m_schemeName;
    int m_perHostMaximum;
    int m_activeTasks = 0;
    int m_growthBase;
    CHPSUP* m_firstGroup = nullptr;
    CHPS* m_nextOfHost = nullptr;
    uint32_t m_httpVersion = 0;
    uint8_t m_headAccepted = 0;
    uint8_t m_headRefused = 0;
};

class CHost {
public:
    CHost(CHPSTable* table, uint32_t hash, const std::string& name);
    ~CHost();
    CHost(const CHost&) = delete;
    CHost& operator=(const CHost&) = delete;

    void SetBad();
    bool IsBad() const;
    void SetReached();
    bool IsReached() const;
    int GetAllowedTasks() const;
    int GetActiveTasks() const;
    const std::string& GetName() const { return m_name; }
    CHPSTable* GetTable() const { return m_table; }
    // True when this host comes after the key in its bucket chain.
    bool SortsAfter(uint32_t hash, const std::string& name) const;

private:
    friend class CHPSTable;
    friend class CHPS;
    friend class CHPSUP;
    friend class CURLToCheck;

    // REQUIRES: the table lock held.
    CHPS* GetHps(uint16_t port, int32_t schemeCode, int schemeRow, const std::string& schemeName);

    CHPSTable* m_table;
    uint32_t m_hash;
    std::string m_name;
    bool m_bad = false;
    bool m_reached = false;
    int m_activeTasks = 0;
    CHPS* m_firstHps = nullptr;
    CHost* m_nextInBucket = nullptr;
};

class CHPSTable {
public:
    // Copies the tuning values from the options and reads the per-server connection limits of
    // the user's internet settings. Every limit is at least 1, so a crawl can always go on.
    CHPSTable(IHPSTableOwner* owner, const CConnectOptions& options, int bucketCount = 1000);
    ~CHPSTable();
    CHPSTable(const CHPSTable&) = delete;
    CHPSTable& operator=(const CHPSTable&) = delete;

    // scheme is the URL's scheme name; it keeps schemes outside the table apart.
    void AddUrl(uint32_t urlId, int linkKind, bool fetchContent, const std::string& host, uint16_t port,
                int32_t schemeCode, const char* user, const char* password, const std::string& path,
                const std::string& params, const std::string& query, const std::string& fragment,
                const std::string& postData, int redirectCount, const std::string& scheme = std::string());
    // The next URL to check with a task started on its group; null when no group may start one.
    CURLToCheck* NextUrl();
    // The group's next queued URL; the caller already holds a task on the group.
    CURLToCheck* NextUrlOfGroup(CHPSUP* group);
    // The group's next queued URL with a new task started on it; null when the group has none
    // queued or may start no task now.
    CURLToCheck* NextUrlOfGroupWithTask(CHPSUP* group);
    void ReleaseUrl(CURLToCheck* url);
    CURLToCheck* AllocateUrl();
    bool IsFinished();
    int GetActiveCount() const;
    int GetFreeTaskCount() const;
    // URLs queued on every group.
    int GetQueuedCount() const;
    void ReleaseGroup(CHPSUP* group);
    // Number of entries deleted.
    int PurgeURLToCheckFreeList();
    IHPSTableOwner* GetOwner() const { return m_owner; }
    // Finds or creates the group of a host, port, scheme and credentials.
    CHPSUP* GetGroup(const std::string& host, uint16_t port, int32_t schemeCode, const std::string& scheme,
                     const char* user, const char* password);

    // The one lock of the table. Every public member of the table and of its levels that reads
    // or changes state takes it (it is re-entrant); names, ports and schemes never change and
    // are read without it. A caller takes it only to make several calls one step.
    std::recursive_mutex& Lock() const { return m_lock; }

    int MaxTotalTasks() const { return m_maxTotalTasks; }
    int MaxTotalTasksPerHost() const { return m_maxTotalTasksPerHost; }
    int MaxConnectionsPerServer() const { return m_maxConnectionsPerServer; }
    int MaxConnectionsPer1_0Server() const { return m_maxConnectionsPer1_0Server; }

private:
    friend class CHost;
    friend class CHPS;
    friend class CHPSUP;
    friend class CURLToCheck;

    // REQUIRES: the table lock held. The public members take it themselves; these run inside them.
    CHost* GetHost(const std::string& name);
    void AddReady(CHPSUP* group);
    void RemoveReady(CHPSUP* group);
    void RotateReady();

    IHPSTableOwner* m_owner;
    int m_bucketCount;
    CHost** m_buckets;
    int m_activeTasks = 0;
    // URLs handed out and not yet released: a check that gave its task back early may still
    // queue links, so the table is not finished before they are back.
    int m_takenCount = 0;
    int m_queuedTotal = 0;
    mutable std::recursive_mutex m_lock;
    int m_maxHttpTasksPerHost, m_maxHttpsTasksPerHost, m_urlsPerExtraHttpsTask, m_maxFileTasksPerHost,
        m_maxFtpTasksPerHost, m_urlsPerExtraFtpTask, m_maxOtherTasksPerHost, m_maxTotalTasksPerHost,
        m_maxTotalTasks;
    int m_maxConnectionsPer1_0Server;
    int m_maxConnectionsPerServer;
    CHPSUP* m_readyFirst = nullptr;
    CHPSUP* m_readyLast = nullptr;
    CURLToCheck* m_freeList = nullptr;
};

}  // namespace pernoly
