#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { CRegistryStore::SetHiveFolder(RegistryRoot::LocalMachine, dir.Path()); }
    void TearDown() override { CRegistryStore::SetHiveFolder(RegistryRoot::LocalMachine, ""); }
    test::TempDir dir;
    const RegistryRoot root = RegistryRoot::LocalMachine;
};

}  // namespace

TEST_F(RegistryTest, TypedValuesWithCaseInsensitiveNames) {
    ASSERT_TRUE(
        CRegistryStore::WriteString(root, "Software\\Hallowix\\Pernoly\\Task1", "Path", "a \"b\"\n]c\\d"));
    ASSERT_TRUE(CRegistryStore::WriteDword(root, "software\\HALLOWIX\\pernoly\\task1", "Count", 42));
    std::string text;
    uint32_t n = 0;
    EXPECT_TRUE(CRegistryStore::ReadString(root, "SOFTWARE\\hallowix\\Pernoly\\TASK1", "path", text));
    EXPECT_EQ(text, "a \"b\"\n]c\\d");
    EXPECT_TRUE(CRegistryStore::ReadDword(root, "Software\\Hallowix\\Pernoly\\Task1", "COUNT", n));
    EXPECT_EQ(n, 42u);
    EXPECT_FALSE(CRegistryStore::ReadDword(root, "Software\\Hallowix\\Pernoly\\Task1", "Path", n));
    EXPECT_FALSE(CRegistryStore::ReadString(root, "Software\\Hallowix\\Pernoly\\Task1", "Count", text));
    EXPECT_EQ(CRegistryStore::EnumSubKeys(root, "Software\\Hallowix\\Pernoly"),
              std::vector<std::string>{"Task1"});
    EXPECT_TRUE(CRegistryStore::KeyExists(root, "Software\\Hallowix"));
}

TEST_F(RegistryTest, ValuesUnderAMalformedKeyLineAreSkippedWithALogLine) {
    std::vector<std::string> logged;
    SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
    test::WriteFile(dir.File("registry-machine.reg"),
                    "[Good]\n\"a\"=\"kept\"\n"
                    "[Broken\n\"a\"=\"from broken\"\n\"b\"=dword:00000001\n"
                    "[Trailing]junk\n\"c\"=\"from trailing\"\n"
                    "[Later]\n\"d\"=\"kept too\"\n");
    std::string text;
    uint32_t n = 0;
    EXPECT_TRUE(CRegistryStore::ReadString(root, "Good", "a", text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(CRegistryStore::ReadDword(root, "Good", "b", n));
    EXPECT_FALSE(CRegistryStore::ReadString(root, "Good", "c", text));
    EXPECT_TRUE(CRegistryStore::ReadString(root, "Later", "d", text));
    EXPECT_EQ(text, "kept too");
    SetLogSink(nullptr);
    ASSERT_EQ(logged.size(), 2u) << "once per line, however often the hive is read";
    EXPECT_NE(logged[0].find("malformed key line 3"), std::string::npos) << logged[0];
    EXPECT_NE(logged[1].find("malformed key line 6"), std::string::npos) << logged[1];
}

TEST_F(RegistryTest, DeleteValueAndKeyTree) {
    CRegistryStore::WriteDword(root, "A\\B", "x", 1);
    CRegistryStore::WriteDword(root, "A\\B\\C", "y", 2);
    CRegistryStore::WriteDword(root, "A\\BB", "z", 3);
    EXPECT_TRUE(CRegistryStore::DeleteValue(root, "a\\b", "X"));
    EXPECT_FALSE(CRegistryStore::DeleteValue(root, "a\\b", "X"));
    EXPECT_TRUE(CRegistryStore::DeleteKey(root, "A\\B"));
    EXPECT_FALSE(CRegistryStore::KeyExists(root, "A\\B\\C"));
    uint32_t v = 0;
    EXPECT_TRUE(CRegistryStore::ReadDword(root, "A\\BB", "z", v));
}

TEST_F(RegistryTest, TwoWriterProcessesLoseNoValue) {
    const int kPerProcess = 150;
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = fork();
        ASSERT_GE(children[p], 0);
        if (children[p] == 0) {
            for (int i = 0; i < kPerProcess; ++i)
                if (!CRegistryStore::WriteDword(root, "Software\\Shared",
                                                "p" + std::to_string(p) + "_" + std::to_string(i),
                                                static_cast<uint32_t>(i)))
                    _exit(1);
            _exit(0);
        }
    }
    for (pid_t c : children) {
        int status = 0;
        waitpid(c, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto names = CRegistryStore::EnumValueNames(root, "Software\\Shared");
    EXPECT_EQ(names.size(), 2u * kPerProcess);
    uint32_t v = 0;
    EXPECT_TRUE(CRegistryStore::ReadDword(root, "Software\\Shared", "p1_149", v));
    EXPECT_EQ(v, 149u);
}

namespace {

mode_t ModeOf(const std::string& path, gid_t* gid = nullptr) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    if (gid) *gid = st.st_gid;
    return st.st_mode & 07777;
}

}  // namespace

TEST_F(RegistryTest, MachineHiveIsGroupSharedWhateverTheUmask) {
    // A setgid root as installation makes it; new files take its group and mode 0660.
    gid_t group = test::SharedTestGroup();
    ASSERT_EQ(chown(dir.Path().c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 02770), 0);
    mode_t old = umask(022);
    ASSERT_TRUE(CRegistryStore::WriteDword(root, "Software\\X", "v", 1));
    umask(old);
    gid_t fileGroup = 0;
    EXPECT_EQ(ModeOf(dir.File("registry-machine.reg"), &fileGroup), 0660u);
    EXPECT_EQ(fileGroup, group);
    EXPECT_EQ(ModeOf(dir.File("registry-machine.reg.lock")), 0660u);

    // A folder the store makes itself is setgid and group-writable too.
    CRegistryStore::SetHiveFolder(root, dir.File("made/here"));
    ASSERT_TRUE(CRegistryStore::WriteDword(root, "Software\\X", "v", 1));
    EXPECT_EQ(ModeOf(dir.File("made/here")), 02770u);
}

TEST_F(RegistryTest, AReaderWithoutWriteRightsStillLoads) {
    ASSERT_TRUE(
        CRegistryStore::WriteString(root, CRegistry::kProductKey + std::string("\\S"), "name", "value"));
    gid_t group = test::SharedTestGroup();
    for (const char* f : {"", "/registry-machine.reg", "/registry-machine.reg.lock"}) {
        std::string path = dir.Path() + f;
        ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
        ASSERT_EQ(chmod(path.c_str(), *f ? 0440 : 0550), 0);
    }
    int rc = test::RunAsUnprivileged(group, [] {
        if (access(CRegistryStore::HiveFolder(RegistryRoot::LocalMachine).c_str(), W_OK) == 0) return 10;
        CRegistryHive hive;
        if (!CRegistryStore::TryLoad(RegistryRoot::LocalMachine, hive)) return 11;
        std::string text;
        bool read = false, wrote = true;
        bool batch = CRegistry::RunBatch(false, [&] {
            CRegistry reg;
            read = reg.ReadString("S", "name", text);
            wrote = reg.WriteString("S", "name", "changed");
        });
        if (!batch || !read || text != "value") return 12;
        if (wrote) return 13;
        CRegistry reg;
        return reg.WriteInt("S", "n", 1) ? 14 : 0;  // a write batch cannot lock
    });
    EXPECT_EQ(rc, 0);
    chmod(dir.Path().c_str(), 0700);
}

TEST_F(RegistryTest, ProductKeyValuesAndTheirTypes) {
    CRegistry reg;
    EXPECT_EQ(reg.OpenResult(), 0);
    EXPECT_TRUE(reg.WriteInt("Sec\\1", "n", -5));
    EXPECT_TRUE(reg.WriteString("Sec\\1", "s", "text"));
    int32_t n = 7;
    std::string s = "keep";
    EXPECT_TRUE(reg.ReadInt("Sec\\1", "n", n));
    EXPECT_EQ(n, -5);
    EXPECT_FALSE(reg.ReadInt("Sec\\1", "s", n));  // a string is no DWORD: the target stays
    EXPECT_EQ(n, -5);
    EXPECT_FALSE(reg.ReadString("Sec\\1", "n", s));  // a DWORD is no string: the target empties
    EXPECT_EQ(s, "");
    uint32_t raw = 0;
    EXPECT_TRUE(CRegistryStore::ReadDword(root, "Software\\Hallowix\\Pernoly\\Sec\\1", "n", raw));

    // Long texts read back whole; only a damaged file's giant value is refused.
    const std::string longText(5000, 'x');
    reg.WriteString("Sec", "long", longText);
    EXPECT_TRUE(reg.ReadString("Sec", "long", s));
    EXPECT_EQ(s, longText);
    reg.WriteString("Sec", "huge", std::string(CRegistry::kMaxTextBytes + 1, 'y'));
    EXPECT_FALSE(reg.ReadString("Sec", "huge", s));
    EXPECT_EQ(s, "");

    CRegistry closed(2);
    EXPECT_NE(closed.OpenResult(), 0);
    EXPECT_FALSE(closed.WriteInt("Sec", "n", 1));
    n = 3;
    EXPECT_FALSE(closed.ReadInt("Sec\\1", "n", n));
    EXPECT_EQ(n, 3);
}

TEST_F(RegistryTest, DateTextsReadAsLocalTimesOrAsNow) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    struct Case {
        const char* text;
        const char* expect;  // the date read back, or null for "now"
    } cases[] = {
        {"2026-03-15-03-00", "2026-03-15-03-00"},
        {"2026-3-5-3-7", "2026-03-05-03-07"},
        {"2026-10-25-02-30", "2026-10-25-02-30"},
        {"2026-03", nullptr},
        {"letters", nullptr},
        {"", nullptr},
        {"2026-02-30-00-00", nullptr},
        {"2026-13-01-00-00", nullptr},
        {"2026-03-15-24-00", nullptr},
        {"2026-03-15-03-00x", nullptr},
        {"2026--03-15-03-00", nullptr},
    };
    CRegistry reg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        reg.WriteString("D", "t", c.text);
        PlatformTime t = 0;
        PlatformTime before = CurrentTime();
        bool ok = reg.ReadDate("D", "t", t);
        EXPECT_EQ(ok, c.expect != nullptr);
        if (c.expect) {
            EXPECT_EQ(CRegistry::FormatDate(t), c.expect);
        } else {
            EXPECT_EQ(t % 60, 0);
            EXPECT_LE(t, CurrentTime());
            EXPECT_GT(t, before - 61);
        }
    }
    PlatformTime t = 0;
    EXPECT_FALSE(reg.ReadDate("D", "missing", t));
    reg.WriteDate("D", "inv", kInvalidTime);
    std::string s = "x";
    EXPECT_TRUE(reg.ReadString("D", "inv", s));
    EXPECT_EQ(s, "");
    unsetenv("TZ");
    tzset();
}

TEST_F(RegistryTest, AWriterThatCannotReadTheHiveLeavesItAlone) {
    ASSERT_TRUE(CRegistryStore::WriteDword(root, "Software\\X", "kept", 7));
    const gid_t group = test::SharedTestGroup();
    for (const char* f : {"", "/registry-machine.reg.lock"})
        ASSERT_EQ(chown((dir.Path() + f).c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 02770), 0);
    ASSERT_EQ(chmod(dir.File("registry-machine.reg.lock").c_str(), 0660), 0);
    ASSERT_EQ(chmod(dir.File("registry-machine.reg").c_str(), 0), 0);
    // Reading the unreadable hive as empty and writing it back would lose every value.
    int rc = test::RunAsUnprivileged(group, [] {
        return CRegistryStore::WriteDword(RegistryRoot::LocalMachine, "Software\\X", "new", 1) ? 10 : 0;
    });
    EXPECT_EQ(rc, 0);
    chmod(dir.File("registry-machine.reg").c_str(), 0600);
    uint32_t v = 0;
    EXPECT_TRUE(CRegistryStore::ReadDword(root, "Software\\X", "kept", v));
    EXPECT_EQ(v, 7u);
}
