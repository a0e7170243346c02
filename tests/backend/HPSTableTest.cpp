/*
 * Checks the host table step by step in a single thread: how hosts, servers and login groups are
 * found or created, how many tasks each may run, and in which order URLs are handed out. The tests
 * follow the life of an entry: AddUrl queues it in its group, NextUrl or NextUrlOfGroup hands it
 * out, and ReleaseUrl takes it back for reuse. A group obtained through NextUrl is released
 * separately, after its URL. The fixture supplies the owner and options, which tests change to
 * move the limits.
 */
#include "backend/HPSTable.h"

#include <gtest/gtest.h>

#include "backend/ConnectOptions.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;

namespace {

// The table asks its owner these two questions, and the public fields let a test change the
// answers while a table is in use.
class FakeOwner : public IHPSTableOwner {
public:
    bool IsStopping() const override { return stopping; }
    bool CanUseHttp11() const override { return http11; }
    bool stopping = false;
    bool http11 = true;
};

// Every table of these tests reads the internet settings from an empty temporary profile.
class HPSTableTest : public ::testing::Test {
protected:
    // Runs before the test body, so the tables built there see the empty profile. The folder is
    // global, hence the reset in TearDown, which happens before the temporary folder object is
    // destroyed.
    void SetUp() override { CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, dir.File("user")); }
    void TearDown() override { CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, ""); }

    static void Add(CHPSTable& t, const std::string& host, int32_t code, const std::string& path = "/",
                    uint16_t port = 0, const char* user = nullptr, const char* password = nullptr) {
        // Indexed by scheme code: 1 gives 21, 3 gives 80, 4 gives 443. The range test below keeps
        // -1, the code for an unknown scheme, away from the array and leaves its port at 0.
        static const uint16_t ports[] = {0, 21, 70, 80, 443, 0, 0, 0};
        if (port == 0 && code >= 0 && code < 8) port = ports[code];
        t.AddUrl(0, 0, true, host, port, code, user, password, path, "", "", "", "", 0);
    }

    test::TempDir dir;
    FakeOwner owner;
    CConnectOptions options;
};

}  // namespace

TEST_F(HPSTableTest, HashesBucketsAndChains) {
    EXPECT_EQ(HashHostName(""), 42u);
    EXPECT_EQ(HashHostName("a"), 476010u);
    // The byte counts as signed: 0xE9 is -23 and "a" is 97, a difference of 120, just as between
    // 476010 and 475890. Reading it as unsigned would give another value and move such names to
    // other buckets.
    EXPECT_EQ(HashHostName("\xE9"), 475890u);
    EXPECT_EQ(HashHostName("a") % 1000, 10u);

    CHPSTable t(&owner, options);
    CHPSUP* a = t.GetGroup("host", 80, 3, "http", nullptr, nullptr);
    EXPECT_EQ(t.GetGroup("host", 80, 3, "http", nullptr, nullptr), a);
    EXPECT_EQ(t.GetGroup("host", 80, 3, "http", "", ""), a);  // empty credentials are none
    // A different user makes a new group, a different port a new server entry, and both ports
    // still share one host.
    EXPECT_NE(t.GetGroup("host", 80, 3, "http", "u", nullptr), a);
    EXPECT_NE(t.GetGroup("host", 81, 3, "http", nullptr, nullptr)->GetHps(), a->GetHps());
    EXPECT_EQ(t.GetGroup("host", 8080, 3, "http", nullptr, nullptr)->GetHost(), a->GetHost());
    // Unknown schemes keep their own names and their own servers.
    CHPSUP* telnet = t.GetGroup("host", 23, -1, "telnet", nullptr, nullptr);
    CHPSUP* nntp = t.GetGroup("host", 119, -1, "nntp", nullptr, nullptr);
    CHPSUP* odd = t.GetGroup("host", 5, -1, "odd", nullptr, nullptr);
    EXPECT_NE(telnet->GetHps(), nntp->GetHps());
    // The prefix leaves out the port where it is the scheme's usual one, as 119 for nntp, and
    // shows the 5 of the unknown scheme. It adds no slash before the path.
    EXPECT_EQ(nntp->GetUrlPrefix("/x"), "nntp://host/x");
    EXPECT_EQ(odd->GetUrlPrefix("x"), "odd://host:5x");

    // Names with the same bucket: chains are sorted, and each name is found again.
    CHPSTable one(&owner, options, 1);
    // With a single bucket all five names land in one chain, in an order that is not alphabetical.
    // The second pass must find the same objects and not create new ones.
    std::vector<CHost*> hosts;
    for (const char* name : {"m", "b", "z", "a", ""}) hosts.push_back(one.GetGroup(name, 80, 3, "http", nullptr, nullptr)->GetHost());
    int i = 0;
    for (const char* name : {"m", "b", "z", "a", ""})
        EXPECT_EQ(one.GetGroup(name, 80, 3, "http", nullptr, nullptr)->GetHost(), hosts[i++]);
    // A name does not sort after itself. In the next check both hashes are equal, so the names
    // decide, and "z" comes after "y".
    EXPECT_FALSE(hosts[0]->SortsAfter(HashHostName("m"), "m"));
    EXPECT_TRUE(hosts[2]->SortsAfter(HashHostName("z"), "y"));
}

TEST_F(HPSTableTest, TasksForQueueLengthBoundaries) {
    // The rows fit this rule: one task up to a queue of b, beyond that one plus the whole part of
    // the logarithm of q to base b. For 63 and base 2 that is 1 + 5 = 6; for 64 and base 4 it is 1
    // + 3 = 4.
    const std::tuple<int, int, int> rows[] = {{0, 2, 1},  {2, 2, 1},  {3, 2, 2},  {4, 2, 3},   {7, 2, 3},
                                              {8, 2, 4},  {15, 2, 4}, {16, 2, 5}, {63, 2, 6},  {4, 4, 1},
                                              {5, 4, 2},  {15, 4, 2}, {16, 4, 3}, {63, 4, 3},  {64, 4, 4}};
    for (auto [q, b, tasks] : rows) EXPECT_EQ(TasksForQueueLength(q, b), tasks) << q << "/" << b;
}

TEST_F(HPSTableTest, AllowedTasksFollowVersionHostAndTable) {
    CHPSTable t(&owner, options);
    for (int i = 0; i < 100; ++i) Add(t, "www", 3, "/p" + std::to_string(i));
    CHPSUP* g = t.GetGroup("www", 80, 3, "http", nullptr, nullptr);
    // Not reached yet: one task.
    EXPECT_EQ(g->GetAllowedTasks(), 1);
    g->GetHost()->SetReached();
    EXPECT_EQ(g->GetAllowedTasks(), 1);  // version not learned
    g->GetHps()->SetHttpVersion(3);
    // The queue has not changed since the last check; learning the version is what raises the
    // number, to 2 for version 3 and to 4 for version 2.
    EXPECT_EQ(g->GetAllowedTasks(), 2);
    g->GetHps()->SetHttpVersion(2);
    EXPECT_EQ(g->GetAllowedTasks(), 4);
    EXPECT_EQ(g->GetHps()->GetHttpVersionString(), "HTTP/1.0");
    std::vector<CURLToCheck*> taken;
    for (int i = 0; i < 4; ++i) taken.push_back(t.NextUrl());
    // URLs are still waiting, but all four places are taken, so the table returns null.
    EXPECT_EQ(t.NextUrl(), nullptr);
    EXPECT_EQ(t.GetActiveCount(), 4);
    // A host turning bad while tasks run has no room until they end.
    g->GetHost()->SetBad();
    // A bad host may run one task and four are active: 1 - 4 = -3. Callers must expect a negative
    // number here, not just zero.
    EXPECT_EQ(g->GetHost()->GetAllowedTasks(), -3);
    for (auto* u : taken) {
        // Each hand-out is undone in two steps, the URL first and then the reference to its group.
        // All four came from www, the one host filled so far, so g stands for each of them.
        t.ReleaseUrl(u);
        g->Release();
    }
    EXPECT_EQ(g->GetAllowedTasks(), 1);

    // FTP: base 4, host limit MaxFtpTasksPerHost; file: base 2.
    for (int i = 0; i < 5; ++i) Add(t, "", 1, "/f" + std::to_string(i));
    CHPSUP* ftp = t.GetGroup("", 21, 1, "ftp", nullptr, nullptr);
    // Five queued at base 4 give two tasks, and three at base 2 give two as well. The empty host
    // was never marked as reached, yet it is not held to one task.
    EXPECT_EQ(ftp->GetAllowedTasks(), 2);
    for (int i = 0; i < 3; ++i) Add(t, "", 5, "/x" + std::to_string(i));
    EXPECT_EQ(t.GetGroup("", 0, 5, "file", nullptr, nullptr)->GetAllowedTasks(), 2);

    CHPS* https = t.GetGroup("s", 443, 4, "https", nullptr, nullptr)->GetHps();
    owner.http11 = false;
    // The owner does not allow HTTP/1.1, so the version set as 3 reads back as 2.
    https->SetHttpVersion(3);
    EXPECT_EQ(https->GetHttpVersion(), 2);
    // A long run of refused HEAD requests makes GET the choice, and a single accepted one cancels
    // it.
    for (int i = 0; i < 300; ++i) https->CountHeadRefused();
    EXPECT_TRUE(https->PreferGet());
    https->CountHeadAccepted();
    EXPECT_FALSE(https->PreferGet());
}

TEST_F(HPSTableTest, TableLimitAndClampedSettings) {
    // The limit is below the number of hosts, so the third hand-out fails for the table as a whole
    // although host c has room.
    options.SetMaxTotalTasks(2);
    CHPSTable t(&owner, options);
    for (const char* h : {"a", "b", "c"}) Add(t, h, 5, "/x");
    for (const char* h : {"a", "b", "c"}) t.GetGroup(h, 0, 5, "file", nullptr, nullptr)->GetHost()->SetReached();
    CURLToCheck* first = t.NextUrl();
    CURLToCheck* second = t.NextUrl();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(t.NextUrl(), nullptr);
    for (CURLToCheck* u : {first, second}) {
        // Read before ReleaseUrl, which clears the entry.
        CHPSUP* g = u->GetGroup();
        t.ReleaseUrl(u);
        g->Release();
    }

    // Zero or negative limits from the store would stall the crawl; they count as 1.
    ASSERT_TRUE(CRegistryStore::WriteDword(RegistryRoot::CurrentUser,
                                           "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
                                           "MaxConnectionsPerServer", 0xFFFFFFFFu));
    // The stored 0xFFFFFFFF is -1 as a signed number. It is written before the table is built, as
    // the table takes the limit from the profile.
    CConnectOptions zero;
    zero.SetMaxTotalTasks(0);
    zero.SetMaxTotalTasksPerHost(-1);
    zero.SetMaxOtherTasksPerHost(0);
    CHPSTable clamped(&owner, zero);
    EXPECT_EQ(clamped.MaxConnectionsPerServer(), 1);
    // The limit for 1.0 servers is a separate setting and keeps its 4.
    EXPECT_EQ(clamped.MaxConnectionsPer1_0Server(), 4);
    EXPECT_EQ(clamped.MaxTotalTasks(), 1);
    Add(clamped, "h", -1, "x");
    CHPSUP* g = clamped.GetGroup("h", 0, -1, "", nullptr, nullptr);
    g->GetHost()->SetReached();
    CURLToCheck* u = clamped.NextUrl();
    ASSERT_NE(u, nullptr);
    clamped.ReleaseUrl(u);
    g->Release();
    EXPECT_TRUE(clamped.IsFinished());
}

TEST_F(HPSTableTest, RoundRobinAttemptsAndRequeue) {
    CHPSTable t(&owner, options);
    Add(t, "", 5, "/B1");
    CHPSTable rr(&owner, options);
    // All nine URLs have the same host, port and scheme. Only the user name differs, which makes
    // three groups for the table to rotate through.
    for (const char* h : {"a", "b", "c"})
        for (int i = 0; i < 3; ++i) Add(rr, "", 5, std::string("/") + h + std::to_string(i), 0, h);
    std::string order;
    for (int i = 0; i < 4; ++i) {
        CURLToCheck* u = rr.NextUrl();
        ASSERT_NE(u, nullptr);
        order += u->GetGroup()->GetUser();
        EXPECT_EQ(u->GetAttemptCount(), 1);
        CHPSUP* g = u->GetGroup();
        // Released before the next round, so no task limit influences the order.
        rr.ReleaseUrl(u);
        g->Release();
    }
    // The turn starts at the group after the first one and wraps round: b, c, a, b.
    EXPECT_EQ(order, "bcab");

    CURLToCheck* u = t.NextUrl();
    ASSERT_NE(u, nullptr);
    CHPSUP* g = u->GetGroup();
    u->Requeue();
    EXPECT_TRUE(u->IsRetried());
    // Requeue puts a copy in the queue at once, while the original is still held by its task.
    EXPECT_EQ(g->GetQueuedCount(), 1);
    t.ReleaseUrl(u);
    CURLToCheck* copy = t.NextUrlOfGroup(g);
    ASSERT_NE(copy, nullptr);
    // The attempt count jumps from 1 to 4, the value at which a busy FTP server is reported for
    // good. The copy itself does not count as retried.
    EXPECT_EQ(copy->GetAttemptCount(), 4);
    EXPECT_FALSE(copy->IsRetried());
    EXPECT_EQ(copy->GetPath(), "/B1");
    t.ReleaseUrl(copy);
    // A single release is enough: NextUrl took the one reference, and NextUrlOfGroup works within
    // it.
    g->Release();
}

TEST_F(HPSTableTest, UrlTextAndEntryContents) {
    CHPSTable t(&owner, options);
    // 31 and 32 characters lie on either side of the length up to which a path fits into the entry
    // itself; the longer one needs a tail.
    const std::string p31(31, 'p'), p32 = "/" + std::string(31, 'q');
    t.AddUrl(7, 2, false, "h", 80, 3, "user", "secret", p31, ";x", "?q", "frag", "", 0);
    t.AddUrl(8, 2, false, "h", 8080, 3, nullptr, "secret", p32, "", "", "", "body", 3);
    t.AddUrl(9, 2, false, "", 0, 5, nullptr, nullptr, "", "", "", "", "", 0);
    t.AddUrl(10, 2, false, "h", 0, 7, nullptr, nullptr, "", "", "", "", "", 0);
    std::vector<CURLToCheck*> got;
    // Asking each group directly fixes which entry lands at which index, whatever the table's own
    // rotation would pick. No group reference has to be given back afterwards.
    for (CHPSUP* g : {t.GetGroup("h", 80, 3, "http", "user", "secret"), t.GetGroup("h", 8080, 3, "http", nullptr, "secret"),
                      t.GetGroup("", 0, 5, "file", nullptr, nullptr), t.GetGroup("h", 0, 7, "mailto", nullptr, nullptr)})
        got.push_back(t.NextUrlOfGroup(g));
    EXPECT_FALSE(got[0]->HasPathTail());
    // The parts are joined as they were given: no slash is put before a path that lacks one, and
    // the # is added in front of the fragment. The credentials stay with the group.
    EXPECT_EQ(got[0]->GetUrl(), "http://h" + p31 + ";x?q#frag");  // no user part
    EXPECT_EQ(got[0]->GetGroup()->GetUser(), "user");
    EXPECT_EQ(got[0]->GetGroup()->GetPassword(), "secret");
    EXPECT_EQ(got[0]->GetUrlId(), 7u);
    EXPECT_FALSE(got[0]->WantsContent());
    EXPECT_TRUE(got[1]->HasPathTail());
    EXPECT_EQ(got[1]->GetPath(), p32);
    EXPECT_EQ(got[1]->GetUrl(), "http://h:8080" + p32);
    EXPECT_TRUE(got[1]->HasPostData());
    EXPECT_EQ(got[1]->GetRedirectCount(), 3);
    // An empty path becomes a slash for a file URL, while mailto gets none.
    EXPECT_EQ(got[2]->GetUrl(), "file:///");
    EXPECT_EQ(got[3]->GetUrl(), "mailto://h");
    for (auto* u : got) t.ReleaseUrl(u);
    // Released entries are cleared and come back first.
    CURLToCheck* reused = t.AllocateUrl();
    // The free list hands back the entry that was released last.
    EXPECT_EQ(reused, got.back());
    // 8 is the link kind of a cleared entry; the four above were added with 2.
    EXPECT_EQ(reused->GetLinkKind(), 8);
    EXPECT_EQ(reused->GetPath(), "");
    t.ReleaseUrl(reused);
    // Four entries were made in all, and the reused one has gone back to the list.
    EXPECT_EQ(t.PurgeURLToCheckFreeList(), 4);
}

TEST_F(HPSTableTest, IsFinished) {
    CHPSTable t(&owner, options);
    EXPECT_TRUE(t.IsFinished());
    Add(t, "", 5, "/a");
    EXPECT_FALSE(t.IsFinished());
    CURLToCheck* u = t.NextUrl();
    ASSERT_NE(u, nullptr);
    // The queue is empty now, but a running task could still add links or requeue its URL.
    EXPECT_FALSE(t.IsFinished());  // a task is active
    CHPSUP* g = u->GetGroup();
    t.ReleaseUrl(u);
    t.ReleaseGroup(g);
    EXPECT_TRUE(t.IsFinished());
    Add(t, "", 5, "/b");
    EXPECT_FALSE(t.IsFinished());
    owner.stopping = true;
    // A stop from the owner counts as finished even with /b still queued, so workers can leave
    // without draining the table.
    EXPECT_TRUE(t.IsFinished());
}
