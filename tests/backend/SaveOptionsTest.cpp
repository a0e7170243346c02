/*
 * Saves records to a registry hive, an ini file and an in-memory parameter store, loads them back
 * and compares field by field. A record lists its fields once in Exchange, and the mode passed in
 * decides whether they are written or read. The parameterized fixture hides which store is in use,
 * so one test body runs against the three of them and branches just where their results differ.
 * The tests after it cover list keys, failed database saves, long ini texts and two processes
 * sharing one hive. The hive folder is a process-wide setting, so it must be set before a save and
 * reset after the test.
 */
#include "backend/SaveOptions.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/LinkStatus.h"
#include "backend/ParameterStore.h"
#include "platform/AppProfile.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "tests/backend/FakeParameterStore.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;

namespace {

// One field of each kind.
class SampleRecord : public CSaveOptions {
public:
    OptionText text{"dflt"};
    OptionText empty{""};
    // Holds no text at all, which is a different state from the empty text above it. The round
    // trip shows that the two load differently.
    OptionText none;
    std::string cstring = "x";
    int32_t number = 0;
    uint32_t dword = 0;
    uint16_t port = 0;
    bool flag = false;
    std::vector<std::string> list;
    OptionText password;

    // One method serves both directions, so a key and its field cannot drift apart between save
    // and load. The int, dword, short and bool defaults differ from the initial values of their
    // fields: number starts at 0 but defaults to 42, so a load that skips the field shows up.
    void Exchange(int mode, const std::string& ini, IParameterStore* db) override {
        ExchangeString("Sample", "Text", text, "dflt", mode, ini, db);
        ExchangeString("Sample", "Empty", empty, "dflt-empty", mode, ini, db);
        ExchangeString("Sample", "None", none, "dflt-none", mode, ini, db);
        ExchangeCString("Sample", "CString", cstring, "dflt-c", mode, ini, db);
        ExchangeInt("Sample", "Int", number, 42, mode, ini, db);
        ExchangeDword("Sample", "Dword", dword, 7, mode, ini, db);
        ExchangeShort("Sample", "Short", port, 21, mode, ini, db);
        ExchangeBool("Sample", "Bool", flag, true, mode, ini, db);
        // A list takes no default; when nothing is stored it loads empty.
        ExchangeStringList("Sample", "Item", list, mode, ini, db);
        // Base64 names the older form in which a stored password is still accepted, besides the
        // protected one that saving produces.
        ExchangeSecret("Sample", "Password", password, LegacySecretForm::Base64, mode, ini, db);
    }
};

enum class Store { Registry, File, Database };

class SaveOptionsStoreTest : public ::testing::TestWithParam<Store> {
protected:
    // Everything a test stores goes below the fixture's temporary folder: the hive, the key file
    // and the ini file. This has to happen before the first save or load.
    void SetUp() override {
        CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, dir.File("user"));
        SetSecretKeyPath(dir.File("secret.key"));
        ini = dir.File("options.ini");
    }
    // Both settings outlive the fixture, so they are reset before dir is destroyed.
    void TearDown() override {
        CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, "");
        SetSecretKeyPath("");
    }
    // ASSERT_TRUE in a helper ends the helper, not the test that called it; a failed database save
    // is recorded and the caller runs on.
    void Save(CSaveOptions& r) {
        switch (GetParam()) {
            case Store::Registry: r.SaveToRegistry(); break;
            case Store::File: r.SaveToFile(ini); break;
            case Store::Database: ASSERT_TRUE(r.SaveToDatabase(db)); break;
        }
    }
    void Load(CSaveOptions& r) {
        switch (GetParam()) {
            case Store::Registry: r.LoadFromRegistry(); break;
            case Store::File: r.LoadFromFile(ini); break;
            case Store::Database: r.LoadFromDatabase(db); break;
        }
    }
    // Writes a raw text value as the store keeps it.
    void PutText(const std::string& key, const std::string& value) {
        switch (GetParam()) {
            case Store::Registry: WriteProfileString("Sample", key, &value); break;
            case Store::File: WritePrivateProfileString("Sample", key, value, ini); break;
            case Store::Database: db.SetParameter("Sample", key, value.c_str()); break;
        }
    }
    // The registry keeps an integer as a typed value, while the other two stores keep its decimal
    // text. Writing text to the registry here would make the value read as the default.
    void PutInt(const std::string& key, int32_t value) {
        if (GetParam() == Store::Registry)
            WriteProfileInt("Sample", key, value);
        else
            PutText(key, std::to_string(value));
    }
    // Returns the whole store as one text, so a test can search for something that must, or must
    // not, have been written.
    std::string RawStore() {
        switch (GetParam()) {
            case Store::Registry: return CRegistryStore::Load(RegistryRoot::CurrentUser).Serialize();
            case Store::File: return test::ReadFile(ini);
            case Store::Database: {
                std::string all;
                // A row's key is a pair of section and key name. A row without a value adds just
                // its key.
                for (auto& [k, v] : db.rows) all += k.first + k.second + (v ? *v : "") + "\n";
                return all;
            }
        }
        return {};
    }

    test::TempDir dir;
    std::string ini;
    test::FakeParameterStore db;
};

}  // namespace

TEST_P(SaveOptionsStoreTest, RoundTripOfEveryFieldKind) {
    SampleRecord r;
    r.text = "abc";
    r.empty = "";
    r.none.reset();
    r.cstring = "";
    r.number = -5;
    r.dword = kStatusBadUrlSyntax;
    // The largest value 16 bits hold; it must not come back negative or cut.
    r.port = 65535;
    r.flag = true;
    // The empty item in the middle must keep its place, so that "c" stays third.
    r.list = {"a", "", "c"};
    r.password = "pa55-w0rd";
    Save(r);
    // The password may not appear in readable form in any of the stores.
    EXPECT_EQ(RawStore().find("pa55-w0rd"), std::string::npos);

    SampleRecord back;
    // Stale contents show that loading replaces a field even where the store has no text for it,
    // and that the old list is not appended to.
    back.none = "stale";
    back.list = {"old"};
    Load(back);
    EXPECT_EQ(back.text, "abc");
    EXPECT_EQ(back.empty, std::nullopt);        // an empty text loads as no text
    EXPECT_EQ(back.none, "dflt-none");          // no text was removed, so the default comes back
    EXPECT_EQ(back.cstring, "");                // an empty string object stays empty
    EXPECT_EQ(back.number, -5);
    EXPECT_EQ(back.dword, kStatusBadUrlSyntax);
    EXPECT_EQ(back.port, 65535);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.list, (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(back.password, "pa55-w0rd");
}

TEST_P(SaveOptionsStoreTest, MissingStoreGivesDefaults) {
    SampleRecord r;
    // Nothing has been saved yet. These values differ from the defaults, so the checks pass just
    // when loading overwrites them.
    r.text = "kept?";
    r.number = 99;
    r.list = {"z"};
    r.password = "x";
    Load(r);
    EXPECT_EQ(r.text, "dflt");
    EXPECT_EQ(r.empty, "dflt-empty");
    EXPECT_EQ(r.cstring, "dflt-c");
    EXPECT_EQ(r.number, 42);
    EXPECT_EQ(r.dword, 7u);
    EXPECT_EQ(r.port, 21);
    EXPECT_TRUE(r.flag);
    EXPECT_TRUE(r.list.empty());
    EXPECT_EQ(r.password, std::nullopt);
}

TEST_P(SaveOptionsStoreTest, IntegerTextsTruncationAndFlags) {
    // 70000 does not fit into 16 bits and keeps its low part: 70000 - 65536 = 4464. Any nonzero
    // number such as 7 loads as true, and -1 becomes 0xFFFFFFFF when read as unsigned.
    PutInt("Short", 70000);
    PutInt("Bool", 7);
    PutInt("Dword", -1);
    SampleRecord r;
    Load(r);
    EXPECT_EQ(r.port, 4464);
    EXPECT_TRUE(r.flag);
    EXPECT_EQ(r.dword, 0xFFFFFFFFu);
    // Saving normalizes the flag: the 7 that was loaded as true is written back as 1.
    Save(r);
    SampleRecord again;
    Load(again);
    EXPECT_TRUE(again.flag);
    // The registry case ends here, because the number texts below are parsed just in the stores
    // that keep integers as text.
    if (GetParam() == Store::Registry) {
        EXPECT_EQ(GetProfileInt("Sample", "Bool", 0), 1);
        // A value of the wrong type reads as the default.
        PutText("Int", "12");
        Load(r);
        EXPECT_EQ(r.number, 42);
        return;
    }
    if (GetParam() == Store::File) {
        EXPECT_EQ(GetPrivateProfileString("Sample", "Bool", "", 32, ini), "1");
    }

    // Parsing skips leading blanks, accepts a sign and stops at the first character that is no
    // digit. Larger numbers wrap modulo 2^32 instead of sticking at the limit: 99999999999 - 23 *
    // 4294967296 = 1215752191, and -2147483649 + 4294967296 = 2147483647.
    struct {
        const char* stored;
        int32_t loaded;
    } cases[] = {{"12abc", 12},           {"-2147483648", INT32_MIN}, {"4294967295", -1}, {"2147483648", INT32_MIN},
                 {"99999999999", 1215752191}, {"-2147483649", INT32_MAX}, {" +17", 17}};
    for (const auto& c : cases) {
        PutText("Int", c.stored);
        Load(r);
        EXPECT_EQ(r.number, c.loaded) << c.stored;
    }
    // A text without digits shows a difference between the stores: the ini file falls back to the
    // default 42, the database gives 0.
    PutText("Int", "abc");
    Load(r);
    EXPECT_EQ(r.number, GetParam() == Store::File ? 42 : 0);
}

TEST_P(SaveOptionsStoreTest, StringListsShorterThanBefore) {
    SampleRecord r;
    // The second save writes a count of 3 and three items. Loading goes by the count, so the
    // leftovers of the five-item save do not come back.
    r.list = {"1", "2", "3", "4", "5"};
    Save(r);
    r.list = {"a", "b", "c"};
    Save(r);
    SampleRecord back;
    Load(back);
    EXPECT_EQ(back.list, (std::vector<std::string>{"a", "b", "c"}));
    std::string raw = RawStore();
    EXPECT_NE(AsciiLower(raw).find("item05"), std::string::npos);  // left in the store, never read
}

TEST_P(SaveOptionsStoreTest, PasswordsInOlderForms) {
    // Plain Base64 is the older form, ProtectSecret the current one. Loading tells them apart by
    // the stored text alone.
    PutText("Password", Base64Encode("legacy"));
    SampleRecord r;
    Load(r);
    EXPECT_EQ(r.password, "legacy");
    PutText("Password", ProtectSecret("current"));
    Load(r);
    EXPECT_EQ(r.password, "current");
}

// The name generator makes test names end in the store, such as Registry, instead of an index.
INSTANTIATE_TEST_SUITE_P(Stores, SaveOptionsStoreTest,
                         ::testing::Values(Store::Registry, Store::File, Store::Database),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Store::Registry: return std::string("Registry");
                                 case Store::File: return std::string("File");
                                 default: return std::string("Database");
                             }
                         });

TEST(SaveOptionsTest, ListKeysCountPastNinetyNine) {
    class ListRecord : public CSaveOptions {
    public:
        std::vector<std::string> list;
        void Exchange(int mode, const std::string& ini, IParameterStore* db) override {
            ExchangeStringList("S", "Url", list, mode, ini, db);
        }
    } r;
    // The count is written first, so writes[i] is item i. Numbers are padded to two digits and
    // simply grow longer from 100 on.
    for (int i = 1; i <= 100; ++i) r.list.push_back("u" + std::to_string(i));
    test::FakeParameterStore db;
    ASSERT_TRUE(r.SaveToDatabase(db));
    EXPECT_EQ(db.writes[0].second, "UrlCount");
    EXPECT_EQ(db.writes[1].second, "Url01");
    EXPECT_EQ(db.writes[99].second, "Url99");
    EXPECT_EQ(db.writes[100].second, "Url100");

    db.rows.clear();
    db.SetParameter("S", "UrlCount", "3");
    db.SetParameter("S", "Url01", "a");
    // Url02 is left out on purpose. The count of 3 still yields three items, with an empty one
    // holding the gap.
    db.SetParameter("S", "Url03", "c");
    r.LoadFromDatabase(db);
    EXPECT_EQ(r.list, (std::vector<std::string>{"a", "", "c"}));
}

TEST(SaveOptionsTest, DatabaseSaveIsAtomic) {
    SampleRecord r;
    r.text = "first";
    r.number = 1;
    test::FakeParameterStore db;
    ASSERT_TRUE(r.SaveToDatabase(db));
    r.text = "second";
    r.number = 2;
    // Exchange handles Text and Int before Dword, so the new values precede the failing key. The
    // old pair comes back just when a failed save leaves neither of them behind.
    db.failKey = "Dword";
    EXPECT_FALSE(r.SaveToDatabase(db));
    SampleRecord back;
    back.LoadFromDatabase(db);
    EXPECT_EQ(back.text, "first");
    EXPECT_EQ(back.number, 1);
}

TEST(SaveOptionsTest, IniTextsCutAtUtf8Boundary) {
    test::TempDir dir;
    const std::string ini = dir.File("x.ini");
    SampleRecord r;
    // The two-byte character occupies bytes 254 and 255. A cut after 254 bytes would split it, so
    // it is dropped whole and 253 bytes remain.
    std::string text = std::string(253, 'a') + "\xC3\xA9" + "tail";
    r.text = text;
    r.SaveToFile(ini);
    SampleRecord back;
    back.LoadFromFile(ini);
    EXPECT_EQ(back.text, std::string(253, 'a'));
}

TEST(SaveOptionsTest, HelpersCopyDeeply) {
    OptionText field = DuplicateString("abc");
    // The source points into the target here, so the text must be copied before the old one is let
    // go.
    EXPECT_STREQ(AssignString(TextOf(field), field), "abc");  // its own text
    EXPECT_EQ(AssignString(nullptr, field), nullptr);
    EXPECT_EQ(DuplicateString(nullptr), std::nullopt);
    std::vector<std::string> a = {"x", "y"}, b = {"old"};
    CopyStringList(b, a);
    EXPECT_EQ(b, a);
    // Copying a list onto itself must not clear it before it is read.
    CopyStringList(b, b);
    EXPECT_EQ(b, a);
}

// Two processes write 200 keys each into the profile at the same time; nothing is lost.
TEST(SaveOptionsTest, ConcurrentProfileWriters) {
    test::TempDir dir;
    CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, dir.File("user"));
    // The hive folder is set before the fork, so both processes use the same one.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    for (int i = 0; i < 200; ++i) WriteProfileInt("Concurrent", std::string(who) + std::to_string(i), i);
    // _exit skips destructors and the test framework's exit work, so dir is destroyed by the
    // parent alone.
    if (child == 0) _exit(0);
    int status = 0;
    // The child must have finished before its keys are counted.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // The fallback -1 is never written, so a lost key cannot pass for a stored one.
    for (const char* w : {"child", "parent"})
        for (int i = 0; i < 200; ++i) EXPECT_EQ(GetProfileInt("Concurrent", std::string(w) + std::to_string(i), -1), i);
    CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, "");
}

// A record saved by one process while another loads it is read whole, never half old, half new.
TEST(SaveOptionsTest, RegistryRecordIsSavedAndLoadedWhole) {
    // Twenty values that are equal in any one save, which makes a mix of two saves visible.
    class Counters : public CSaveOptions {
    public:
        int32_t values[20] = {};
        void Exchange(int mode, const std::string& ini, IParameterStore* db) override {
            for (int i = 0; i < 20; ++i) ExchangeInt("Whole", "V" + std::to_string(i), values[i], -1, mode, ini, db);
        }
    };
    test::TempDir dir;
    CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, dir.File("user"));
    Counters first;
    for (auto& v : first.values) v = 0;
    // Saved before the fork, so the first load finds a complete record of zeros rather than
    // defaults.
    first.SaveToRegistry();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Counters r;
        for (int round = 1; round <= 60; ++round) {
            for (auto& v : r.values) v = round;
            r.SaveToRegistry();
        }
        _exit(0);
    }
    int torn = 0;
    for (int i = 0; i < 60; ++i) {
        Counters r;
        r.LoadFromRegistry();
        // Compares with the first value instead of a fixed round, because which round a load meets
        // depends on the scheduling.
        for (int v : r.values)
            if (v != r.values[0]) ++torn;
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(torn, 0);
    Counters last;
    last.LoadFromRegistry();
    // After the child has ended, the record of its last round must be in place down to the last
    // value.
    EXPECT_EQ(last.values[19], 60);
    CRegistryStore::SetHiveFolder(RegistryRoot::CurrentUser, "");
}
