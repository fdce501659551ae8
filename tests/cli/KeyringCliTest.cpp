// `brontle` keeps passwords in the same store as the window: the desktop's keyring when one is
// open, and it moves file-held passwords over when it opens the database.
#include "platform/BRSecrets.h"
#include "platform/PrivateKeyring.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brontle;
using namespace brontle::test;

namespace {

// Reads the raw value stored in the key file for the proxy password, which is either plain text or
// a keyring reference. It returns an empty string when the key is missing. For
// "CustomProxyPassword=abc\n" at offset 0, the value starts at 20 and the newline sits at 23,
// giving "abc".
std::string StoredProxyPassword(const IsolatedUserFolders& folders) {
    const std::string ini = ReadFile(folders.dataDir() / "brontle.ini");
    const std::string name = "CustomProxyPassword=";
    const auto at = ini.find(name);
    if (at == std::string::npos)
        return {};
    return ini.substr(at + name.size(), ini.find('\n', at) - at - name.size());
}

TEST(KeyringCli, ThePasswordSetThroughTheCommandLineGoesToTheKeyringAndMovesOverOnce) {
    IsolatedUserFolders folders;
    PrivateKeyring keyring;
    BRONTLE_NEED_KEYRING_DAEMONS(keyring);
    // The CLI runs are given the session bus address, so they can reach the keyring that the test
    // starts later.
    const std::vector<std::pair<std::string, std::string>> onTheBus{
        {"DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS")}};

    // No keyring on the bus yet: the key file keeps it.
    ASSERT_EQ(
        RunCli({"settings", "set", "CustomProxyPassword", "before the keyring"}, onTheBus).exitCode,
        0);
    const std::string inFile = StoredProxyPassword(folders);
    EXPECT_FALSE(IsKeyringReference(inFile)) << inFile;

    // The keyring exists only from this point. The first run above wrote to the key file, and the
    // run below is the first one that can see the keyring.
    ASSERT_TRUE(keyring.StartKeyring("keyring test password"));
    // Opening the database with `tree` is what moves the file-held password into the keyring and
    // stores a reference in its place.
    auto opened = RunCli({"tree"}, onTheBus);
    ASSERT_EQ(opened.exitCode, 0) << opened.err;
    const std::string moved = StoredProxyPassword(folders);
    EXPECT_TRUE(IsKeyringReference(moved)) << moved;
    EXPECT_EQ(TryDecryptStoredPassword(moved), "before the keyring");
    // A second open finds a reference already in place and leaves it unchanged, so the move
    // happens only once.
    ASSERT_EQ(RunCli({"tree"}, onTheBus).exitCode, 0);
    EXPECT_EQ(StoredProxyPassword(folders), moved);

    auto set =
        RunCli({"settings", "set", "CustomProxyPassword", "typed with the keyring"}, onTheBus);
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // Both setting and reading the password print it masked, never the stored value.
    EXPECT_EQ(set.out, "********\n");
    const std::string stored = StoredProxyPassword(folders);
    EXPECT_TRUE(IsKeyringReference(stored)) << stored;
    EXPECT_EQ(TryDecryptStoredPassword(stored), "typed with the keyring");
    EXPECT_EQ(RunCli({"settings", "get", "CustomProxyPassword"}, onTheBus).out, "********\n");
}

} // namespace
