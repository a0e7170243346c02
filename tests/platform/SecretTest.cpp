#include "platform/Secret.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;

TEST(SecretTest, RoundTripWithNoClearTextStored) {
    test::TempDir dir;
    SetSecretKeyPath(dir.File("sub/secret.key"));
    const std::string password = "s3cr3t-p\xC3\xA4ss";
    std::string stored = ProtectSecret(password);
    ASSERT_TRUE(IsProtectedSecret(stored));
    EXPECT_EQ(stored.find(password), std::string::npos);
    EXPECT_EQ(stored.find(Base64Encode(password).substr(0, 8)), std::string::npos);
    EXPECT_NE(ProtectSecret(password), stored);  // a fresh nonce each time
    EXPECT_EQ(UnprotectSecret(stored, LegacySecretForm::Plain), password);
    struct stat st{};
    ASSERT_EQ(stat(dir.File("sub/secret.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ProtectSecret(""), "");
    SetSecretKeyPath("");
}

TEST(SecretTest, LegacyFormsAndLostKey) {
    test::TempDir dir;
    SetSecretKeyPath(dir.File("secret.key"));
    EXPECT_EQ(UnprotectSecret(Base64Encode("old"), LegacySecretForm::Base64), "old");
    EXPECT_EQ(UnprotectSecret("plain", LegacySecretForm::Plain), "plain");
    std::string stored = ProtectSecret("pw");
    std::vector<std::string> logged;
    SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
    ASSERT_EQ(remove(dir.File("secret.key").c_str()), 0);
    EXPECT_EQ(UnprotectSecret(stored, LegacySecretForm::Plain), "");
    ProtectSecret("other");  // a new key: the old value still does not open
    EXPECT_EQ(UnprotectSecret(stored, LegacySecretForm::Plain), "");
    SetLogSink(nullptr);
    EXPECT_EQ(logged.size(), 2u);
    for (const auto& line : logged) EXPECT_EQ(line.find("pw"), std::string::npos);
    SetSecretKeyPath("");
}
