/*
 * Checks how secrets are sealed for storage and opened again with a key kept in a file. The path
 * of that key and the log sink are shared by the whole process, so the tests point them at
 * temporary folders or local variables and reset them before they end. A value goes through
 * ProtectSecret or SecretToStore and comes back through UnprotectSecret, which also takes older
 * unsealed forms. The last test moves from a per-user key to a machine key shared through a group.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/MessageBox.h"
#include "platform/Secret.h"
#include "platform/Shell.h"
#include "tests/support/TestSupport.h"

using namespace pernoly;

TEST(SecretTest, RoundTripWithNoClearTextStored) {
    test::TempDir dir;
    // Nothing here makes the folder "sub", so sealing has to create it along with the key.
    SetSecretKeyPath(dir.File("sub/secret.key"));
    const std::string password = "s3cr3t-p\xC3\xA4ss";
    std::string stored = ProtectSecret(password);
    ASSERT_TRUE(IsProtectedSecret(stored));
    EXPECT_EQ(stored.find(password), std::string::npos);
    // Eight Base64 characters encode exactly the first six bytes, "s3cr3t", so this prefix would
    // show whatever text followed it.
    EXPECT_EQ(stored.find(Base64Encode(password).substr(0, 8)), std::string::npos);
    EXPECT_NE(ProtectSecret(password), stored);  // a fresh nonce each time
    EXPECT_EQ(UnprotectSecret(stored, LegacySecretForm::Plain), password);
    struct stat st {};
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
    // The sink holds a reference to the local vector, so it has to be removed before the test
    // returns.
    SetLogSink([&](int, const std::string& text) { logged.push_back(text); });
    ASSERT_EQ(remove(dir.File("secret.key").c_str()), 0);
    EXPECT_EQ(UnprotectSecret(stored, LegacySecretForm::Plain), "");
    ProtectSecret("other");  // a new key: the old value still does not open
    EXPECT_EQ(UnprotectSecret(stored, LegacySecretForm::Plain), "");
    SetLogSink(nullptr);
    // Each value's failure, and once per cause what the user is to know.
    ASSERT_EQ(logged.size(), 4u);
    // Each of the two failed opens logs two lines, which puts the causes at 1 and 3.
    EXPECT_NE(logged[1].find("cannot be read: the key file " + dir.File("secret.key") + " cannot be opened"),
              std::string::npos)
        << logged[1];
    EXPECT_NE(logged[3].find("is not the key they were sealed with"), std::string::npos) << logged[3];
    for (const auto& line : logged) EXPECT_EQ(line.find("pw"), std::string::npos);
    SetSecretKeyPath("");
}

TEST(SecretTest, ASaveKeepsASealedValueThatDoesNotOpenUntilANewOneTakesItsPlace) {
    test::TempDir dir;
    SetSecretKeyPath(dir.File("secret.key"));
    const std::string opens = ProtectSecret("pw");
    const std::string foreign = "PNLYS1:" + std::string(60, 'A');  // sealed under no key we have
    const struct {
        const char* clear;
        std::optional<std::string> current;
        std::string stored;  // "sealed": a fresh sealed value
    } cases[] = {
        {"", foreign, foreign},
        {"", opens, ""},  // cleared by the user
        {"", "plain", ""},
        {"", std::nullopt, ""},
        {"new", foreign, "sealed"},
    };
    for (const auto& c : cases) {
        // An empty new value is ambiguous: beside a stored value that opens, it means the user
        // cleared it; beside one that does not open, the sealed text is kept.
        const std::string stored = SecretToStore(c.clear, true, c.current);
        // Sealing uses a fresh nonce, so the result can only be checked by opening it.
        if (c.stored == "sealed")
            EXPECT_EQ(UnprotectSecret(stored, LegacySecretForm::Plain), c.clear);
        else
            EXPECT_EQ(stored, c.stored) << c.current.value_or("none");
    }
    EXPECT_EQ(SecretToStore("DSN=x", false, foreign), "DSN=x");
    SetSecretKeyPath("");
}

namespace {

// A machine root with a machine key of 0640 root:group, as installation makes it.
struct MachineKey {
    MachineKey() {
        setenv("PERNOLY_SECRET_KEY", user.File("secret.key").c_str(), 1);
        setenv("PERNOLY_MACHINE_DIR", machine.Path().c_str(), 1);
        SetSecretKeyPath("");
    }
    // The temporary folders are members, so they outlive this body and go only after the variables
    // naming them are unset.
    ~MachineKey() {
        SetSecretKeyPath("");
        unsetenv("PERNOLY_SECRET_KEY");
        unsetenv("PERNOLY_MACHINE_DIR");
    }
    void Create() {
        test::WriteFile(MachineSecretKeyPath(), std::string(32, '\x5a'));
        // An owner of -1 leaves the owner as it is and changes only the group.
        ASSERT_EQ(chown(MachineSecretKeyPath().c_str(), static_cast<uid_t>(-1), test::SharedTestGroup()), 0);
        ASSERT_EQ(chmod(MachineSecretKeyPath().c_str(), 0640), 0);
        // Other users need to pass through the folder to reach the key.
        ASSERT_EQ(chmod(machine.Path().c_str(), 0755), 0);
    }
    test::TempDir user, machine;
};

}  // namespace

TEST(SecretTest, MachineKeyReplacesTheUserKeyAndOlderValuesStillOpen) {
    MachineKey keys;
    EXPECT_FALSE(UseMachineSecretKey());  // none yet: the per-user key stays
    EXPECT_EQ(SecretKeyPath(), keys.user.File("secret.key"));
    const std::string sealedByUser = ProtectSecret("before");

    keys.Create();
    ASSERT_TRUE(UseMachineSecretKey());
    EXPECT_EQ(SecretKeyPath(), MachineSecretKeyPath());
    // The switch changes the key for new values, yet the per-user key still opens what it sealed.
    EXPECT_EQ(UnprotectSecret(sealedByUser, LegacySecretForm::Plain), "before");
    const std::string sealed = ProtectSecret("shared");

    // Another process that may only read the key opens it; one that cannot read it keeps its own.
    int rc = test::RunAsUnprivileged(test::SharedTestGroup(), [&] {
        SetSecretKeyPath("");
        if (!UseMachineSecretKey()) return 10;
        return UnprotectSecret(sealed, LegacySecretForm::Plain) == "shared" ? 0 : 11;
    });
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(chmod(MachineSecretKeyPath().c_str(), 0600), 0);
    // Only root can run the check as another user; the key's owner could still read it at 0600.
    if (geteuid() == 0) {
        rc = test::RunAsUnprivileged(test::SharedTestGroup(), [&] {
            SetSecretKeyPath("");
            return UseMachineSecretKey() ? 10 : 0;
        });
        EXPECT_EQ(rc, 0);
    }
}
