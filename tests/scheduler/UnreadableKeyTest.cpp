// Every stored password of the program, loaded and saved again while the key cannot be had,
// then read back once it can: nothing may be lost, and the user is told once why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "backend/ConnectOptions.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Secret.h"
#include "scheduler/ScheduledOption.h"
#include "settings/Options.h"
#include "tests/backend/FakeParameterStore.h"
#include "tests/scheduler/SchedulerTestSupport.h"

using namespace pernoly;

namespace {

using Passwords = std::map<std::string, std::string>;

// The user's and the machine's registry and a site database's option table, for the scope.
class Stores {
public:
    // The body runs after the members are built, so userHive already has its folder. The hive
    // setting is static and outlives the object, hence the reset in the destructor.
    Stores() { CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, userHive.Path()); }
    // Runs before the members are destroyed, so the registry stops pointing at userHive while that
    // folder still exists.
    ~Stores() { CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, ""); }
    // The tests damage, restore or lock this file to make the passwords unreadable and readable
    // again.
    std::string Key() const { return machine.user.File("secret.key"); }

    test::MachineStore machine;
    test::TempDir userHive;
    test::FakeParameterStore site;
};

// The labels must match those LoadAll fills in, as the tests compare whole maps. Each value is
// different, so two passwords that change places show up as a mismatch. The data source entries
// are whole connection strings with the password inside.
const Passwords kTyped = {
    {"http", "http-pw"},       {"proxy", "proxy-pw"},       {"ftp", "ftp-pw"},
    {"data source", "DSN=site;UID=u;PWD=dsn-pw"},           {"publishing", "publish-pw"},
    {"site publishing", "site-publish-pw"},                 {"crawl proxy", "crawl-proxy-pw"},
    {"crawl ftp", "crawl-ftp-pw"},                          {"crawl http", "crawl-http-pw"},
    {"schedule", "schedule-pw"},                            {"schedule account", "nt-pw"},
    {"task data source", "DSN=task;PWD=task-pw"},
};

// Starts from fresh option objects, so nothing carries over in memory from an earlier load. A
// label missing from p makes at() throw. A failed ASSERT_TRUE leaves only this function; the
// caller goes on.
void SaveAll(const Passwords& p, Stores& stores) {
    CConnectionOption http;
    http.SetString(CConnectionOption::kPassword, p.at("http").c_str());
    http.SaveToRegistry();
    CProxyOption proxy;
    proxy.SetString(CProxyOption::kPassword, p.at("proxy").c_str());
    proxy.SaveToRegistry();
    CFtpOption ftp;
    ftp.SetPassword(p.at("ftp").c_str());
    ftp.SaveToRegistry();
    COptions options;
    options.SetDsn(p.at("data source").c_str());
    options.SaveToRegistry();
    CPublishOption sitePublish;
    sitePublish.SetString(CPublishOption::kPassword, p.at("site publishing").c_str());
    ASSERT_TRUE(sitePublish.SaveForKind(stores.site, 0));
    CConnectOptions crawl;
    crawl.SetProxyUserPassword("pu", p.at("crawl proxy").c_str());
    crawl.SetFtpUserPassword("fu", p.at("crawl ftp").c_str());
    crawl.SetHttpUserPassword("hu", p.at("crawl http").c_str());
    ASSERT_TRUE(crawl.SaveToDatabase(stores.site));
    CScheduledOption schedule;
    schedule.SetPassword(p.at("schedule").c_str());
    schedule.SetNTPassword(p.at("schedule account").c_str());
    schedule.AddTask(test::MakeTask(p.at("task data source")));
    // AddTask has to come first: index 0 is the task it has just put into the empty schedule.
    schedule.GetTask(0)->HtmIndexTarget().SetString(CPublishOption::kPassword, p.at("publishing").c_str());
    schedule.Save();
}

Passwords LoadAll(Stores& stores) {
    Passwords p;
    // Building a std::string from a null pointer is undefined, so null becomes an empty text.
    auto text = [](const char* t) { return std::string(t ? t : ""); };
    CConnectionOption http;
    http.LoadFromRegistry();
    p["http"] = text(http.GetPassword());
    CProxyOption proxy;
    proxy.LoadFromRegistry();
    p["proxy"] = text(proxy.GetString(CProxyOption::kPassword));
    CFtpOption ftp;
    ftp.LoadFromRegistry();
    p["ftp"] = text(ftp.GetPassword());
    COptions options;
    options.LoadFromRegistry();
    p["data source"] = text(options.GetDsn());
    CPublishOption sitePublish;
    sitePublish.LoadForKind(stores.site, 0);
    p["site publishing"] = text(sitePublish.GetString(CPublishOption::kPassword));
    CConnectOptions crawl;
    crawl.LoadFromDatabase(stores.site);
    // Receives the three user names in turn and is then ignored; only the passwords written into
    // the map count.
    std::string user;
    crawl.GetProxyUserPassword(user, p["crawl proxy"]);
    crawl.GetFtpUserPassword(user, p["crawl ftp"]);
    crawl.GetHttpUserPassword(user, p["crawl http"]);
    CScheduledOption schedule;
    schedule.Load();
    p["schedule"] = text(schedule.GetPassword());
    p["schedule account"] = text(schedule.GetNTPassword());
    // With any other task count the two task labels stay out of the map, so a comparison with
    // kTyped fails, and SaveAll throws on such a map.
    if (schedule.GetTaskCount() == 1) {
        p["task data source"] = text(schedule.GetTask(0)->GetFile());
        p["publishing"] = text(schedule.GetTask(0)->HtmIndexTarget().GetString(CPublishOption::kPassword));
    }
    return p;
}

// What a settings dialog's OK does to a record the user did not touch: it loads and saves it.
void LoadAndSaveAll(Stores& stores) {
    SaveAll(LoadAll(stores), stores);
}

}  // namespace

TEST(UnreadableKeyTest, PasswordsSavedWhileTheKeyIsBadReadBackOnceItIsGood) {
    struct Case {
        const char* name;
        std::string keyBytes;
        // Must appear in both the message box and the log line; the 16-byte key, for example, has
        // to be reported as "holds 16 bytes".
        const char* cause;
    } cases[] = {
        {"an empty key", "", "holds 0 bytes"},
        {"a short key", std::string(16, 'k'), "holds 16 bytes"},
        {"a long key", std::string(64, 'k'), "holds 64 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New stores for each case, and each case expects its own single notice, so "once" cannot
        // mean once per process.
        Stores stores;
        SaveAll(kTyped, stores);
        // Proves the round trip with a good key first, so that a later mismatch comes from the
        // damaged one.
        ASSERT_EQ(LoadAll(stores), kTyped);
        const std::string good = test::ReadFile(stores.Key());

        test::WriteFile(stores.Key(), c.keyBytes);
        std::vector<std::string> logged;
        int boxes = 0;
        SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
        SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
            ++boxes;
            EXPECT_NE(text.find(c.cause), std::string::npos) << text;
            return IDOK;
        });
        LoadAndSaveAll(stores);
        // The second pass loads what the first one saved under the bad key, so a value that
        // survives only one save is caught. It would also raise the box count to 2 if the user
        // were told again.
        LoadAndSaveAll(stores);
        // Both handlers hold references to locals of this round, so they are removed before those
        // go out of scope.
        SetMessageBoxHandler(nullptr);
        SetLogSink(nullptr);
        EXPECT_EQ(boxes, 1);
        int notices = 0;
        for (const std::string& line : logged)
            if (line.find("The stored passwords cannot be read: ") == 0 && line.find(c.cause) != std::string::npos)
                ++notices;
        EXPECT_EQ(notices, 1);
        // A damaged key is not replaced.
        EXPECT_EQ(test::ReadFile(stores.Key()), c.keyBytes);

        test::WriteFile(stores.Key(), good);
        EXPECT_EQ(LoadAll(stores), kTyped);
        // A password typed meanwhile replaces its kept value once it can be sealed.
        CFtpOption ftp;
        ftp.LoadFromRegistry();
        ftp.SetPassword("new-ftp-pw");
        ftp.SaveToRegistry();
        EXPECT_EQ(LoadAll(stores).at("ftp"), "new-ftp-pw");
    }
}

TEST(UnreadableKeyTest, AKeyThisUserMayNotReadKeepsThePasswordsAndSaysWhy) {
    // As a user just added to the key's group, before logging in again: the file is there but
    // may not be read.
    const int rc = test::RunAsUnprivileged(test::SharedTestGroup(), [] {
        Stores stores;
        SaveAll(kTyped, stores);
        // Mode 0 shuts out even the file's owner, but not root, which is why this body runs
        // unprivileged. The return codes tell the failures apart: 10 for chmod, 11 for a notice
        // without the reason, 12 for changed passwords.
        if (chmod(stores.Key().c_str(), 0) != 0) return 10;
        std::string notice;
        SetLogSink([&](int, const std::string& text) {
            if (text.find("The stored passwords cannot be read") == 0) notice += text;
        });
        LoadAndSaveAll(stores);
        SetLogSink(nullptr);
        if (notice.find("may not be read by this user") == std::string::npos) return 11;
        // Changing the mode takes ownership, not read permission, so this works on the locked
        // file. Its bytes were not overwritten here, so the mode is all there is to restore.
        chmod(stores.Key().c_str(), 0600);
        return LoadAll(stores) == kTyped ? 0 : 12;
    });
    EXPECT_EQ(rc, 0);
}
