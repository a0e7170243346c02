#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
    ASSERT_TRUE(CRegistryStore::WriteString(root, "Software\\Hallowix\\Pernoly\\Task1", "Path", "a \"b\"\n]c\\d"));
    ASSERT_TRUE(CRegistryStore::WriteDword(root, "software\\HALLOWIX\\pernoly\\task1", "Count", 42));
    std::string text;
    uint32_t n = 0;
    EXPECT_TRUE(CRegistryStore::ReadString(root, "SOFTWARE\\hallowix\\Pernoly\\TASK1", "path", text));
    EXPECT_EQ(text, "a \"b\"\n]c\\d");
    EXPECT_TRUE(CRegistryStore::ReadDword(root, "Software\\Hallowix\\Pernoly\\Task1", "COUNT", n));
    EXPECT_EQ(n, 42u);
    EXPECT_FALSE(CRegistryStore::ReadDword(root, "Software\\Hallowix\\Pernoly\\Task1", "Path", n));
    EXPECT_FALSE(CRegistryStore::ReadString(root, "Software\\Hallowix\\Pernoly\\Task1", "Count", text));
    EXPECT_EQ(CRegistryStore::EnumSubKeys(root, "Software\\Hallowix\\Pernoly"), std::vector<std::string>{"Task1"});
    EXPECT_TRUE(CRegistryStore::KeyExists(root, "Software\\Hallowix"));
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
                if (!CRegistryStore::WriteDword(root, "Software\\Shared", "p" + std::to_string(p) + "_" + std::to_string(i),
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
