/*
 * Holds the URLs waiting to be checked and decides which one a worker gets next. The table finds a
 * host by hash; a host holds one CHPS for each port and scheme, and that holds one CHPSUP, or
 * group, for each login with its queue of CURLToCheck. AddUrl walks down this tree, creating what
 * is missing, and a group with queued URLs stands on the ready list from which NextUrl picks.
 * Workers give back the URL with ReleaseUrl and the task with ReleaseGroup, and IsFinished waits
 * for both counts. The table's one lock guards the tree and is recursive because locking methods
 * call one another.
 */
#include "backend/HPSTable.h"

#include <algorithm>
#include <cstring>

#include "backend/ConnectOptions.h"
#include "backend/UrlString.h"
#include "platform/Shell.h"

namespace pernoly {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

const char* const kInternetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A limit of 0 or below would leave groups waiting on the ready list that no worker may take,
// and the crawl would never end.
int AtLeastOne(int value) { return value < 1 ? 1 : value; }

}  // namespace

// The arithmetic wraps at 32 bits. The cast through int8_t makes bytes above 127 negative whatever
// the platform's char is. An empty name gives 42, and "a" gives 42 * 2416 + 97 + 374441 = 476010.
// Case counts, so differently cased names become different hosts.
uint32_t HashHostName(const std::string& name) {
    uint32_t h = 42;
    for (char c : name) h = h * 2416u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c))) + 374441u;
    return h;
}

// Adds a task each time the queue grows by another factor of base. With base 2, a queue of 2 gives
// 1 task, 3 gives 2, 4 gives 3 and 8 gives 4. An empty queue still gives 1. base must be at least
// 2, or the division loop would not end or would divide by zero.
int TasksForQueueLength(int q, int base) {
    if (q <= base) return 1;
    int tasks = 1;
    for (int quotient = q / base; quotient > 0; quotient /= base) ++tasks;
    return tasks;
}

// ---- CURLToCheck ----

void CURLToCheck::Init(uint32_t urlId, int linkKind, bool fetchContent, const std::string& path,
                       const std::string& params, const std::string& query, const std::string& fragment,
                       const std::string& postData, int redirectCount) {
    // The first kInlinePath characters go into the object itself and only the remainder into
    // m_pathTail, so a short path leaves the tail empty. GetPath joins the two, which needs the
    // terminating zero.
    const size_t n = std::min(path.size(), kInlinePath);
    std::memcpy(m_pathHead, path.data(), n);
    m_pathHead[n] = 0;
    if (path.size() > n)
        m_pathTail.assign(path, n, std::string::npos);
    else
        m_pathTail.clear();
    m_params = params;
    m_query = query;
    m_fragment = fragment;
    m_postData = postData;
    m_urlId = urlId;
    m_linkKind = linkKind;
    m_fetchContent = fetchContent;
    m_redirectCount = redirectCount;
    m_attemptCount = 0;
    // The URL belongs to no group until Enqueue sets one, and methods that reach the lock through
    // m_group, such as GetUrl's callers of the prefix or Requeue, need it set.
    m_group = nullptr;
    m_next = nullptr;
    m_retried = false;
}

// m_taken is left out because it is tied to the table's m_takenCount; ReleaseUrl settles both
// together.
void CURLToCheck::Clear() {
    m_pathHead[0] = 0;
    m_pathTail.clear();
    m_params.clear();
    m_query.clear();
    m_fragment.clear();
    m_postData.clear();
    m_urlId = 0;
    m_attemptCount = 0;
    m_redirectCount = 0;
    m_group = nullptr;
    m_next = nullptr;
    m_linkKind = 8;
    m_fetchContent = false;
    m_retried = false;
}

// The source must be in a group, since the lock is reached through it. The copy gets no group or
// queue link of its own, so it has to be enqueued before use.
void CURLToCheck::CopyFrom(const CURLToCheck& source) {
    Guard guard(source.m_group->m_hps->m_host->m_table->m_lock);
    std::memcpy(m_pathHead, source.m_pathHead, sizeof m_pathHead);
    m_pathTail = source.m_pathTail;
    m_params = source.m_params;
    m_query = source.m_query;
    m_fragment = source.m_fragment;
    m_postData = source.m_postData;
    m_urlId = source.m_urlId;
    m_linkKind = source.m_linkKind;
    m_fetchContent = source.m_fetchContent;
    m_redirectCount = source.m_redirectCount;
    m_attemptCount = source.m_attemptCount + 1;
    m_group = nullptr;
    m_next = nullptr;
    m_retried = false;
}

std::string CURLToCheck::GetPath() const { return std::string(m_pathHead) + m_pathTail; }

std::string CURLToCheck::GetUrl() const {
    std::string text = GetPath();
    // The slash has to go in before the parameters and query: GetUrlPrefix adds one only when the
    // whole text is empty. An empty path with the query "?a=1" gives "/?a=1". Parameters and query
    // are appended with their own leading marks, while the fragment gets its "#" here.
    if (text.empty() && UrlSchemeRowAt(m_group->m_hps->m_schemeRow).rootedPath) text.push_back('/');
    text += m_params;
    text += m_query;
    if (!m_fragment.empty()) text += "#" + m_fragment;
    return m_group->GetUrlPrefix(text);
}

// Queues a copy and leaves this object with its worker, who still has to release it. m_retried
// tells that worker that another attempt has taken over. The lock is held throughout, so nobody
// can take the copy before the mark is set.
void CURLToCheck::Requeue() {
    CHPSTable* table = m_group->m_hps->m_host->m_table;
    Guard guard(table->m_lock);
    CURLToCheck* copy = table->AllocateUrl();
    copy->CopyFrom(*this);
    copy->m_attemptCount += 1;
    m_retried = true;
    m_group->Enqueue(copy);
}

void CURLToCheck::MarkRetried() {
    Guard guard(m_group->m_hps->m_host->m_table->m_lock);
    m_retried = true;
}

bool CURLToCheck::IsRetried() const {
    // A URL without a group has no way to the table's lock, so the flag is read directly.
    if (!m_group) return m_retried;
    Guard guard(m_group->m_hps->m_host->m_table->m_lock);
    return m_retried;
}

// ---- CHPSUP ----

CHPSUP::CHPSUP(CHPS* hps, const char* user, const char* password)
    : m_hps(hps),
      m_user(user && *user ? user : ""),
      m_hasUser(user && *user),
      m_password(password && *password ? password : ""),
      m_hasPassword(password && *password) {}

// Deletes only what is still queued; a URL that was dequeued is no longer reachable from the
// group.
CHPSUP::~CHPSUP() {
    while (m_first) {
        CURLToCheck* next = m_first->m_next;
        delete m_first;
        m_first = next;
    }
}

// Null and an empty string both mean that the part is absent. The flags are compared first, so a
// null pointer is never compared with a string.
bool CHPSUP::Matches(const char* user, const char* password) const {
    const bool hasUser = user && *user;
    const bool hasPassword = password && *password;
    if (hasUser != m_hasUser || hasPassword != m_hasPassword) return false;
    return (!hasUser || m_user == user) && (!hasPassword || m_password == password);
}

// The caller must hold the table's lock. A group joins the ready list only when its queue goes
// from empty to filled, which together with Dequeue keeps the rule that a group is listed exactly
// while it has queued URLs.
void CHPSUP::Enqueue(CURLToCheck* url) {
    url->m_group = this;
    url->m_attemptCount += 1;
    url->m_next = nullptr;
    if (!m_first) {
        m_first = m_last = url;
        m_hps->m_host->m_table->AddReady(this);
    } else {
        m_last->m_next = url;
        m_last = url;
    }
    ++m_queuedCount;
    ++m_hps->m_host->m_table->m_queuedTotal;
}

// The caller must hold the table's lock. The URL moves from the queued count to the taken count in
// one step, so IsFinished cannot miss it in between. Null means the queue was empty and nothing
// was counted.
CURLToCheck* CHPSUP::Dequeue() {
    CURLToCheck* url = m_first;
    if (!url) return nullptr;
    url->m_taken = true;
    ++m_hps->m_host->m_table->m_takenCount;
    m_first = url->m_next;
    url->m_next = nullptr;
    if (!m_first) {
        m_last = nullptr;
        m_hps->m_host->m_table->RemoveReady(this);
    }
    --m_queuedCount;
    --m_hps->m_host->m_table->m_queuedTotal;
    return url;
}

// The four counters rise together because each level has its own limit. Release must undo each
// call exactly once; the caller holds the lock here, whereas Release takes it itself.
void CHPSUP::TaskStarted() {
    ++m_activeTasks;
    ++m_hps->m_activeTasks;
    ++m_hps->m_host->m_activeTasks;
    ++m_hps->m_host->m_table->m_activeTasks;
}

void CHPSUP::Release() {
    Guard guard(m_hps->m_host->m_table->m_lock);
    --m_activeTasks;
    --m_hps->m_activeTasks;
    --m_hps->m_host->m_activeTasks;
    --m_hps->m_host->m_table->m_activeTasks;
}

std::string CHPSUP::GetUrlPrefix() const {
    const UrlSchemeRow& row = UrlSchemeRowAt(m_hps->m_schemeRow);
    const std::string& host = m_hps->m_host->m_name;
    std::string text = m_hps->m_schemeName + ":";
    if (!host.empty() || row.slashesWithoutHost) text.append("//");
    text.append(host);
    if (m_hps->m_port != static_cast<uint16_t>(row.defaultPort)) {
        text.push_back(':');
        text.append(std::to_string(m_hps->m_port));
    }
    return text;
}

std::string CHPSUP::GetUrlPrefix(const std::string& path) const {
    const UrlSchemeRow& row = UrlSchemeRowAt(m_hps->m_schemeRow);
    std::string text = GetUrlPrefix();
    if (path.empty() && row.rootedPath)
        text += "/";
    else
        text += path;
    return text;
}

bool CHPSUP::IsHostBad() const { return m_hps->m_host->IsBad(); }
void CHPSUP::SetHostBad() { m_hps->m_host->SetBad(); }
bool CHPSUP::IsHostReached() const { return m_hps->m_host->IsReached(); }
void CHPSUP::SetHostReached() { m_hps->m_host->SetReached(); }
int CHPSUP::GetHttpVersion() const { return m_hps->GetHttpVersion(); }
void CHPSUP::SetHttpVersion(int version) { m_hps->SetHttpVersion(version); }
std::string CHPSUP::GetHttpVersionString() const { return m_hps->GetHttpVersionString(); }
bool CHPSUP::PreferGet() const { return m_hps->PreferGet(); }
void CHPSUP::CountHeadAccepted() { m_hps->CountHeadAccepted(); }
void CHPSUP::CountHeadRefused() { m_hps->CountHeadRefused(); }

// The flag belongs to this group alone; another login or port on the same host keeps its own.
void CHPSUP::SetIgnoreCertificateProblems() {
    Guard guard(m_hps->m_host->m_table->m_lock);
    m_ignoreCertificateProblems = true;
}

bool CHPSUP::IgnoresCertificateProblems() const {
    Guard guard(m_hps->m_host->m_table->m_lock);
    return m_ignoreCertificateProblems;
}

int CHPSUP::GetAllowedTasks() const {
    Guard guard(m_hps->m_host->m_table->m_lock);
    // The queue counts only URLs not yet taken. With 8 queued, base 2 and 1 active task, 4 - 1 = 3
    // more are wanted, then cut to what the CHPS, the host and the table leave. Those limits can
    // go below zero, so callers test for a value above 0.
    int wanted = std::max(TasksForQueueLength(m_queuedCount, m_hps->m_growthBase) - m_activeTasks, 0);
    return std::min(wanted, m_hps->GetAllowedTasks());
}

int CHPSUP::GetActiveTasks() const {
    Guard guard(m_hps->m_host->m_table->m_lock);
    return m_activeTasks;
}

int CHPSUP::GetQueuedCount() const {
    Guard guard(m_hps->m_host->m_table->m_lock);
    return m_queuedCount;
}

std::string CHPSUP::GetHostName() const { return m_hps->m_host->m_name; }
uint16_t CHPSUP::GetPort() const { return m_hps->m_port; }
int32_t CHPSUP::GetSchemeCode() const { return m_hps->m_schemeCode; }
CHost* CHPSUP::GetHost() const { return m_hps->m_host; }

// ---- CHPS ----

CHPS::CHPS(CHost* host, uint16_t port, int32_t schemeCode, int schemeRow, const std::string& schemeName)
    : m_host(host), m_port(port), m_schemeCode(schemeCode), m_schemeRow(schemeRow), m_schemeName(schemeName) {
    const CHPSTable* t = host->m_table;
    // The limits are copied when the CHPS is created. m_growthBase feeds TasksForQueueLength,
    // where a smaller base adds tasks sooner: 8 queued URLs ask for 4 tasks with base 2 but only 2
    // with base 4.
    switch (schemeCode) {
        case kSchemeFtp:
            m_perHostMaximum = t->m_maxFtpTasksPerHost;
            m_growthBase = 4;
            break;
        case kSchemeHttp:
        case kSchemeHttps:
            m_perHostMaximum = 0;  // from the learned HTTP version
            m_growthBase = 2;
            break;
        case kSchemeFile:
            m_perHostMaximum = t->m_maxFileTasksPerHost;
            m_growthBase = 2;
            break;
        default:
            m_perHostMaximum = t->m_maxOtherTasksPerHost;
            m_growthBase = 4;
    }
}

CHPS::~CHPS() {
    while (m_firstGroup) {
        CHPSUP* next = m_firstGroup->m_nextOfHps;
        delete m_firstGroup;
        m_firstGroup = next;
    }
}

// Groups live as long as their CHPS, so the returned pointer stays valid until the table is
// destroyed. The caller holds the lock, or two threads could create the same group twice.
CHPSUP* CHPS::GetGroup(const char* user, const char* password) {
    for (CHPSUP* g = m_firstGroup; g; g = g->m_nextOfHps)
        if (g->Matches(user, password)) return g;
    CHPSUP* group = new CHPSUP(this, user, password);
    group->m_nextOfHps = m_firstGroup;
    m_firstGroup = group;
    return group;
}

int CHPS::GetHttpVersion() const {
    Guard guard(m_host->m_table->m_lock);
    return static_cast<int>(m_httpVersion & 0xF);
}

void CHPS::SetHttpVersion(int version) {
    CHPSTable* table = m_host->m_table;
    Guard guard(table->m_lock);
    // Value 3 stands for HTTP/1.1 and is lowered to 2 when the owner cannot use it. Only the low
    // four bits are replaced; the others in m_httpVersion survive.
    if (version == 3 && table->m_owner && !table->m_owner->CanUseHttp11()) version = 2;
    m_httpVersion = (m_httpVersion & ~0xFu) | (static_cast<uint32_t>(version) & 0xF);
}

std::string CHPS::GetHttpVersionString() const {
    int v = GetHttpVersion();
    // Version 0, nothing learned yet, is sent as HTTP/1.1 just like 3.
    return (v == 1 || v == 2) ? "HTTP/1.0" : "HTTP/1.1";
}

void CHPS::CountHeadAccepted() {
    Guard guard(m_host->m_table->m_lock);
    // Stopping at 255 keeps the count from wrapping back to 0, which PreferGet would read as no
    // HEAD accepted.
    if (m_headAccepted < 255) ++m_headAccepted;
}

void CHPS::CountHeadRefused() {
    Guard guard(m_host->m_table->m_lock);
    if (m_headRefused < 255) ++m_headRefused;
}

bool CHPS::PreferGet() const {
    Guard guard(m_host->m_table->m_lock);
    // Two refusals are needed to switch to GET, and a single accepted HEAD is enough to keep HEAD
    // in use.
    return m_headAccepted == 0 && m_headRefused >= 2;
}

int CHPS::GetAllowedTasks() const {
    const CHPSTable* t = m_host->m_table;
    Guard guard(t->m_lock);
    int limit = m_perHostMaximum;
    if (m_schemeCode == kSchemeHttp || m_schemeCode == kSchemeHttps) {
        const uint32_t version = m_httpVersion & 0xF;
        // Until a first answer reveals the version, the server gets one task. With version 1 or 2,
        // a limit of 4 and 1 active task, 3 remain, which the host's own allowance may reduce
        // further.
        limit = version == 0 ? 1 : version == 3 ? t->m_maxConnectionsPerServer : t->m_maxConnectionsPer1_0Server;
    }
    return std::min(limit - m_activeTasks, m_host->GetAllowedTasks());
}

int CHPS::GetActiveTasks() const {
    Guard guard(m_host->m_table->m_lock);
    return m_activeTasks;
}

// ---- CHost ----

CHost::CHost(CHPSTable* table, uint32_t hash, const std::string& name) : m_table(table), m_hash(hash), m_name(name) {}

CHost::~CHost() {
    while (m_firstHps) {
        CHPS* next = m_firstHps->m_nextOfHost;
        delete m_firstHps;
        m_firstHps = next;
    }
}

// Orders a bucket by hash, then by name. GetHost depends on this order to stop its search early.
bool CHost::SortsAfter(uint32_t hash, const std::string& name) const {
    return m_hash > hash || (m_hash == hash && std::strcmp(m_name.c_str(), name.c_str()) > 0);
}

CHPS* CHost::GetHps(uint16_t port, int32_t schemeCode, int schemeRow, const std::string& schemeName) {
    for (CHPS* h = m_firstHps; h; h = h->m_nextOfHost)
        if (h->m_port == port && h->m_schemeCode == schemeCode && h->m_schemeRow == schemeRow &&
            (schemeRow != 0 || h->m_schemeName == schemeName))
            return h;
    CHPS* hps = new CHPS(this, port, schemeCode, schemeRow, schemeName);
    hps->m_nextOfHost = m_firstHps;
    m_firstHps = hps;
    return hps;
}

void CHost::SetBad() {
    Guard guard(m_table->m_lock);
    m_bad = true;
}

bool CHost::IsBad() const {
    Guard guard(m_table->m_lock);
    return m_bad;
}

void CHost::SetReached() {
    Guard guard(m_table->m_lock);
    m_reached = true;
}

bool CHost::IsReached() const {
    Guard guard(m_table->m_lock);
    return m_reached;
}

int CHost::GetAllowedTasks() const {
    Guard guard(m_table->m_lock);
    int limit = m_table->m_maxTotalTasksPerHost;
    // A named host gets one task while it is unreached or bad, so a dead host cannot tie up
    // several workers. Once SetReached is called the full limit applies, unless the host is also
    // bad. The nameless host is exempt.
    if (!m_name.empty() && (m_bad || !m_reached)) limit = 1;
    return std::min(limit - m_activeTasks, m_table->GetFreeTaskCount());
}

int CHost::GetActiveTasks() const {
    Guard guard(m_table->m_lock);
    return m_activeTasks;
}

// ---- CHPSTable ----

CHPSTable::CHPSTable(IHPSTableOwner* owner, const CConnectOptions& o, int bucketCount)
    : m_owner(owner), m_bucketCount(bucketCount < 1 ? 1 : bucketCount) {
    // The empty parentheses set every bucket to null, which GetHost and the destructor take as the
    // end of a chain.
    m_buckets = new CHost*[m_bucketCount]();
    m_maxHttpTasksPerHost = o.GetMaxHttpTasksPerHost();
    m_maxHttpsTasksPerHost = o.GetMaxHttpsTasksPerHost();
    m_urlsPerExtraHttpsTask = o.GetUrlsPerExtraHttpsTask();
    m_maxFileTasksPerHost = AtLeastOne(o.GetMaxFileTasksPerHost());
    m_maxFtpTasksPerHost = AtLeastOne(o.GetMaxFtpTasksPerHost());
    m_urlsPerExtraFtpTask = o.GetUrlsPerExtraFtpTask();
    m_maxOtherTasksPerHost = AtLeastOne(o.GetMaxOtherTasksPerHost());
    m_maxTotalTasksPerHost = AtLeastOne(o.GetMaxTotalTasksPerHost());
    m_maxTotalTasks = AtLeastOne(o.GetMaxTotalTasks());
    m_maxConnectionsPer1_0Server =
        AtLeastOne(ReadRegistryDword(RegistryRoot::CurrentUser, kInternetSettingsKey, "MaxConnectionsPer1_0Server", 4));
    m_maxConnectionsPerServer =
        AtLeastOne(ReadRegistryDword(RegistryRoot::CurrentUser, kInternetSettingsKey, "MaxConnectionsPerServer", 2));
}

CHPSTable::~CHPSTable() {
    // Released URLs hang on the free list and belong to no group, so deleting the hosts would not
    // reach them. Each host then deletes its CHPS objects, these their groups, and these their
    // queued URLs.
    PurgeURLToCheckFreeList();
    for (int i = 0; i < m_bucketCount; ++i) {
        while (m_buckets[i]) {
            CHost* next = m_buckets[i]->m_nextInBucket;
            delete m_buckets[i];
            m_buckets[i] = next;
        }
    }
    delete[] m_buckets;
}

CHost* CHPSTable::GetHost(const std::string& name) {
    const uint32_t hash = HashHostName(name);
    CHost** link = &m_buckets[hash % static_cast<uint32_t>(m_bucketCount)];
    // Stops at the first host that sorts after the wanted one, which is also where a new host
    // goes. Because link points at the pointer to change, inserting at the head needs no special
    // case. The caller must hold the lock.
    while (*link && !(*link)->SortsAfter(hash, name)) {
        if ((*link)->m_hash == hash && (*link)->m_name == name) return *link;
        link = &(*link)->m_nextInBucket;
    }
    CHost* host = new CHost(this, hash, name);
    host->m_nextInBucket = *link;
    *link = host;
    return host;
}

CHPSUP* CHPSTable::GetGroup(const std::string& hostName, uint16_t port, int32_t schemeCode, const std::string& scheme,
                            const char* user, const char* password) {
    Guard guard(m_lock);
    int row = scheme.empty() ? UrlSchemeFromCode(schemeCode) : UrlSchemeFromName(scheme);
    // A scheme outside the table keeps its own name, never another row's.
    const std::string name = row != 0 ? UrlSchemeRowAt(row).name : scheme;
    // Whatever is missing on the way is created. A group made just by asking has an empty queue
    // and so stays off the ready list.
    return GetHost(hostName)->GetHps(port, schemeCode, row, name)->GetGroup(user, password);
}

void CHPSTable::AddUrl(uint32_t urlId, int linkKind, bool fetchContent, const std::string& host, uint16_t port,
                       int32_t schemeCode, const char* user, const char* password, const std::string& path,
                       const std::string& params, const std::string& query, const std::string& fragment,
                       const std::string& postData, int redirectCount, const std::string& scheme) {
    Guard guard(m_lock);
    CHPSUP* group = GetGroup(host, port, schemeCode, scheme, user, password);
    CURLToCheck* url = AllocateUrl();
    // Init must come before Enqueue, since it clears the group and the queue link that Enqueue
    // sets.
    url->Init(urlId, linkKind, fetchContent, path, params, query, fragment, postData, redirectCount);
    group->Enqueue(url);
}

// New groups go to the end. The flag makes a second call harmless to the links, as it does in
// RemoveReady.
void CHPSTable::AddReady(CHPSUP* group) {
    if (group->m_onReadyList) return;
    group->m_onReadyList = true;
    group->m_readyNext = nullptr;
    group->m_readyPrev = m_readyLast;
    if (m_readyLast)
        m_readyLast->m_readyNext = group;
    else
        m_readyFirst = group;
    m_readyLast = group;
}

void CHPSTable::RemoveReady(CHPSUP* group) {
    if (!group->m_onReadyList) return;
    if (group->m_readyPrev)
        group->m_readyPrev->m_readyNext = group->m_readyNext;
    else
        m_readyFirst = group->m_readyNext;
    if (group->m_readyNext)
        group->m_readyNext->m_readyPrev = group->m_readyPrev;
    else
        m_readyLast = group->m_readyPrev;
    group->m_readyNext = group->m_readyPrev = nullptr;
    group->m_onReadyList = false;
}

// With groups A, B, C the order becomes B, C, A, then C, A, B on the next call, so no group is
// always looked at first. Zero or one group needs no turn.
void CHPSTable::RotateReady() {
    if (!m_readyFirst || m_readyFirst == m_readyLast) return;
    CHPSUP* first = m_readyFirst;
    RemoveReady(first);
    AddReady(first);
}

CURLToCheck* CHPSTable::NextUrl() {
    Guard guard(m_lock);
    RotateReady();
    // With no free task in the whole table no group can be taken; skip the walk.
    if (GetFreeTaskCount() <= 0) return nullptr;
    // The walk ends with the first group that has room, so Dequeue may take g off the list without
    // upsetting the loop. The limit test and TaskStarted share one lock, so two workers cannot
    // both claim the last free task. A null result does not mean the crawl is over; IsFinished
    // decides that.
    for (CHPSUP* g = m_readyFirst; g; g = g->m_readyNext) {
        if (g->GetAllowedTasks() > 0) {
            CURLToCheck* url = g->Dequeue();
            if (url) g->TaskStarted();
            return url;
        }
    }
    return nullptr;
}

// Gives a further URL to a task already counted for this group, so it neither checks the limits
// nor calls TaskStarted.
CURLToCheck* CHPSTable::NextUrlOfGroup(CHPSUP* group) {
    Guard guard(m_lock);
    return group->Dequeue();
}

// Starts an additional task on one given group, under the same limits as NextUrl and without
// moving the ready list. Each URL returned needs a later ReleaseGroup for its task.
CURLToCheck* CHPSTable::NextUrlOfGroupWithTask(CHPSUP* group) {
    Guard guard(m_lock);
    if (GetFreeTaskCount() <= 0 || group->GetAllowedTasks() <= 0) return nullptr;
    CURLToCheck* url = group->Dequeue();
    if (url) group->TaskStarted();
    return url;
}

void CHPSTable::ReleaseUrl(CURLToCheck* url) {
    Guard guard(m_lock);
    if (url->m_taken) --m_takenCount;
    url->m_taken = false;
    url->Clear();
    // The link is set after Clear, which would otherwise null it and lose the rest of the free
    // list. The caller must not use the URL afterwards.
    url->m_next = m_freeList;
    m_freeList = url;
}

// A recycled object comes back cleared but not filled; Init or CopyFrom has to follow before it is
// queued.
CURLToCheck* CHPSTable::AllocateUrl() {
    Guard guard(m_lock);
    if (!m_freeList) return new CURLToCheck();
    CURLToCheck* url = m_freeList;
    m_freeList = url->m_next;
    url->m_next = nullptr;
    return url;
}

bool CHPSTable::IsFinished() {
    Guard guard(m_lock);
    // A running task or a taken URL can still add or requeue URLs, so an empty ready list alone
    // proves nothing. When the owner is stopping, URLs left in the queues no longer count.
    if (m_activeTasks != 0 || m_takenCount != 0) return false;
    return !m_readyFirst || (m_owner && m_owner->IsStopping());
}

int CHPSTable::GetActiveCount() const {
    Guard guard(m_lock);
    return m_activeTasks;
}

int CHPSTable::GetQueuedCount() const {
    Guard guard(m_lock);
    return m_queuedTotal;
}

int CHPSTable::GetFreeTaskCount() const {
    Guard guard(m_lock);
    return m_maxTotalTasks - m_activeTasks;
}

// Gives back the task counted by NextUrl or NextUrlOfGroupWithTask; the group itself stays in the
// table for later URLs.
void CHPSTable::ReleaseGroup(CHPSUP* group) {
    Guard guard(m_lock);
    group->Release();
}

// Frees only recycled objects and returns their number; queued and taken URLs are untouched, and
// AllocateUrl creates new ones when the list is empty.
int CHPSTable::PurgeURLToCheckFreeList() {
    Guard guard(m_lock);
    int count = 0;
    while (m_freeList) {
        CURLToCheck* next = m_freeList->m_next;
        delete m_freeList;
        m_freeList = next;
        ++count;
    }
    return count;
}

}  // namespace pernoly
