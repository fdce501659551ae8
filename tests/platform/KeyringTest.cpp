/*
 * Tests how stored passwords choose between the desktop keyring and the key file. With an open
 * keyring on the session bus, EncryptStoredPassword returns a keyring reference and no secret.key
 * is written. With no answering keyring, or a locked one, sealing falls back to the file key.
 * MoveStoredPasswordToKeyring moves file-sealed values over once a keyring is open, and
 * ForgetStoredPassword removes a keyring entry. Each test runs its own bus and keyring daemon
 * through PrivateKeyring.
 */
#include "platform/BRKeyring.h"
#include "platform/BRSecrets.h"
#include "platform/PrivateKeyring.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace brontle;
using brontle::test::IsolatedUserFolders;
using brontle::test::PrivateKeyring;
using brontle::test::ScopedEnv;

namespace {

// Creates the private login keyring on first start, and it must be given again to unlock that
// keyring after a restart.
const std::string kKeyringPassword = "keyring test password";

TEST(Keyring, PasswordsGoToTheRunningKeyringAndNeverIntoTheKeyFile) {
    IsolatedUserFolders folders;
    PrivateKeyring keyring;
    BRONTLE_NEED_KEYRING_DAEMONS(keyring);
    // StartKeyring returns true only once the keyring reports Open.
    ASSERT_TRUE(keyring.StartKeyring(kKeyringPassword));

    for (std::string plain : {std::string("p@ss word 1234"), std::string("gr\xc3\xbc\xc3\x9f dich"),
                              std::string("nul\0inside", 10), std::string(1000, 'x')}) {
        const std::string stored = EncryptStoredPassword(plain);
        // With an open keyring the stored value is a reference that does not contain the password.
        EXPECT_TRUE(IsKeyringReference(stored)) << stored;
        EXPECT_EQ(stored.find(plain), std::string::npos);
        EXPECT_EQ(TryDecryptStoredPassword(stored), plain);
        EXPECT_FALSE(IsUnreadableStoredPassword(stored));

        // Once forgotten, the reference is unreadable rather than empty.
        ForgetStoredPassword(stored);
        EXPECT_EQ(TryDecryptStoredPassword(stored), std::nullopt);
        EXPECT_TRUE(IsUnreadableStoredPassword(stored));
    }
    // No key file is made when every password went to the keyring.
    EXPECT_FALSE(std::filesystem::exists(folders.dataDir() / "secret.key"));
    // The keyring's own file lies in the temporary folders, not in the user's home.
    EXPECT_TRUE(std::filesystem::exists(folders.root() / "xdg-data" / "keyrings"));
}

TEST(Keyring, WithoutAnAnsweringKeyringTheKeyFileKeepsThePassword) {
    IsolatedUserFolders folders;
    PrivateKeyring busWithoutKeyring;
    BRONTLE_NEED_KEYRING_DAEMONS(busWithoutKeyring);
    // The address PrivateKeyring set for its bus, on which no keyring daemon was started.
    const std::string busAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A socket path inside the temporary folders that nothing listens on.
    const std::string socketless = "unix:path=" + (folders.root() / "no-such-bus").string();

    struct Case {
        const char* what;
        std::optional<std::string> address; // std::nullopt: the variable is not set at all
    };
    for (const Case& c :
         {Case{"bus without a keyring", busAddress}, Case{"address of no bus", socketless},
          Case{"empty address", ""}, Case{"no address and no bus socket", std::nullopt}}) {
        SCOPED_TRACE(c.what);
        // ScopedEnv restores the variable afterwards; for the last case it is then removed, so no
        // address is set at all.
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", c.address.value_or(""));
        if (!c.address)
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Each case reports Absent, seals with the file key, opens the value again, and refuses to
        // move it to a keyring.
        EXPECT_EQ(KeyringStatus(), KeyringState::Absent);
        const std::string stored = EncryptStoredPassword("fallback password");
        EXPECT_FALSE(IsKeyringReference(stored));
        EXPECT_EQ(stored.find("fallback password"), std::string::npos);
        EXPECT_EQ(TryDecryptStoredPassword(stored), "fallback password");
        EXPECT_EQ(MoveStoredPasswordToKeyring(stored), std::nullopt);
    }
    // The fallback created the key file.
    EXPECT_TRUE(std::filesystem::exists(folders.dataDir() / "secret.key"));
}

TEST(Keyring, ALockedKeyringTakesNoWritesAndLosesNoPassword) {
    IsolatedUserFolders folders;
    PrivateKeyring keyring;
    BRONTLE_NEED_KEYRING_DAEMONS(keyring);
    ASSERT_TRUE(keyring.StartKeyring(kKeyringPassword));
    const std::string inKeyring = EncryptStoredPassword("written while open");
    ASSERT_TRUE(IsKeyringReference(inKeyring));

    // Started again without its password, as after a login that did not unlock it.
    keyring.StopKeyring();
    // Started without a password, the existing login keyring stays locked, and StartKeyring waits
    // for Locked.
    ASSERT_TRUE(keyring.StartKeyring(std::nullopt));
    EXPECT_EQ(KeyringStatus(), KeyringState::Locked);
    // New values go to the key file while the keyring is locked.
    const std::string inFile = EncryptStoredPassword("written while locked");
    EXPECT_FALSE(IsKeyringReference(inFile));
    EXPECT_EQ(TryDecryptStoredPassword(inFile), "written while locked");
    EXPECT_EQ(TryDecryptStoredPassword(inKeyring), std::nullopt);
    EXPECT_EQ(MoveStoredPasswordToKeyring(inFile), std::nullopt);
    ForgetStoredPassword(inKeyring);

    keyring.StopKeyring();
    ASSERT_TRUE(keyring.StartKeyring(kKeyringPassword));
    EXPECT_EQ(TryDecryptStoredPassword(inKeyring), "written while open");
    // After unlocking, the value written while locked can be moved into the keyring.
    const auto moved = MoveStoredPasswordToKeyring(inFile);
    ASSERT_TRUE(moved);
    EXPECT_EQ(TryDecryptStoredPassword(*moved), "written while locked");
}

TEST(Keyring, FileHeldPasswordsMoveOverOnceWhenAKeyringAppears) {
    IsolatedUserFolders folders;
    PrivateKeyring keyring;
    BRONTLE_NEED_KEYRING_DAEMONS(keyring);
    const std::vector<std::string> passwords{"feed password", "proxy password", "sync password"};
    std::vector<std::string> inFile;
    for (const auto& p : passwords)
        inFile.push_back(EncryptStoredPassword(p));
    // Replacing the last four Base64 characters keeps the text well formed but makes the value
    // impossible to open.
    const std::string undecryptable = inFile[0].substr(0, inFile[0].size() - 4) + "AAAA";

    ASSERT_TRUE(keyring.StartKeyring(kKeyringPassword));
    for (size_t i = 0; i < passwords.size(); ++i) {
        // Each file-sealed value moves into the keyring and reads back as the same password.
        const auto moved = MoveStoredPasswordToKeyring(inFile[i]);
        ASSERT_TRUE(moved) << passwords[i];
        EXPECT_TRUE(IsKeyringReference(*moved));
        EXPECT_EQ(TryDecryptStoredPassword(*moved), passwords[i]);
        // Once moved, there is nothing left to move.
        EXPECT_EQ(MoveStoredPasswordToKeyring(*moved), std::nullopt);
    }
    // A value that cannot be opened, or an empty one, is not moved.
    EXPECT_EQ(MoveStoredPasswordToKeyring(undecryptable), std::nullopt);
    EXPECT_EQ(MoveStoredPasswordToKeyring(""), std::nullopt);
}

} // namespace
