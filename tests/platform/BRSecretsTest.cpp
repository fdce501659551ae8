/*
 * Checks password sealing under a key file: the first EncryptStoredPassword call creates a 32-byte
 * secret.key with mode 0600 and returns Base64 text. DecryptStoredPassword turns that text back
 * and gives empty text for anything it cannot open. TryDecryptStoredPassword and
 * IsUnreadableStoredPassword tell an unreadable value from an empty one. The tests cover
 * tampering, a value from another data folder, a key file replaced, removed or damaged while
 * running, and threads racing to create the first key.
 */
#include "platform/BRSecrets.h"
#include "common/BRBase64.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace brontle;
using brontle::test::IsolatedUserFolders;
using brontle::test::ReadFile;
using brontle::test::ScopedEnv;
using brontle::test::WriteFile;

namespace {

TEST(Secrets, RoundTripsAnyTextUnderAFreshPrivateKey) {
    IsolatedUserFolders folders;
    EXPECT_FALSE(std::filesystem::exists(folders.dataDir() / "secret.key"));
    // The samples include multibyte UTF-8 text, 1000 bytes, and an embedded NUL that the
    // length-taking constructor keeps.
    for (std::string plain :
         {std::string("a"), std::string("  p@ss word  "), std::string("gr\xc3\xbc\xc3\x9f dich"),
          std::string(1000, 'x'), std::string("nul\0inside", 10)}) {
        std::string stored = EncryptStoredPassword(plain);
        // A short text turns up in random Base64 by chance; only longer ones prove anything.
        if (plain.size() >= 8) {
            EXPECT_EQ(stored.find(plain), std::string::npos);
        }
        // The decoded size is the text plus 28 bytes: "a" gives 29 bytes, the 1000-byte text gives
        // 1028.
        EXPECT_EQ(Base64Decode(stored).size(), 12 + plain.size() + 16);
        EXPECT_EQ(DecryptStoredPassword(stored), plain);
    }
    struct stat st {};
    ASSERT_EQ(stat((folders.dataDir() / "secret.key").c_str(), &st), 0);
    // Only the owner may read or write the key file, and it holds exactly 32 bytes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
}

TEST(Secrets, EmptyStaysEmptyAndEncryptingTwiceGivesDifferentText) {
    IsolatedUserFolders folders;
    // Empty text seals to empty text and creates no key file.
    EXPECT_EQ(EncryptStoredPassword(""), "");
    EXPECT_EQ(DecryptStoredPassword(""), "");
    EXPECT_FALSE(std::filesystem::exists(folders.dataDir() / "secret.key"));
    // Sealing the same text twice gives different results, so each call adds something random.
    EXPECT_NE(EncryptStoredPassword("same"), EncryptStoredPassword("same"));
}

TEST(Secrets, ChangedDamagedOrForeignValuesDecryptToEmptyText) {
    IsolatedUserFolders folders;
    std::string raw = Base64Decode(EncryptStoredPassword("secret"));
    // Flipping the lowest bit of any single byte, the first 12 included, must make the value
    // unreadable.
    for (size_t i = 0; i < raw.size(); ++i) {
        std::string changed = raw;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        EXPECT_EQ(DecryptStoredPassword(Base64Encode(changed)), "") << "byte " << i;
    }
    // A value cut by one byte fails, and so does one cut to 20 bytes, which is shorter than the 28
    // added bytes.
    EXPECT_EQ(DecryptStoredPassword(Base64Encode(raw.substr(0, raw.size() - 1))), "");
    EXPECT_EQ(DecryptStoredPassword(Base64Encode(raw.substr(0, 20))), "");
    EXPECT_EQ(DecryptStoredPassword("not base64!"), "");
    // Text that was never sealed gives empty text and is not passed through as a password.
    EXPECT_EQ(DecryptStoredPassword("plain-text-password"), "");

    // Written under another user's key.
    std::string foreign;
    {
        brontle::test::TempDir other;
        // Pointing BRONTLE_DATA_DIR at another folder gives a separate key file for this block
        // only.
        ScopedEnv data("BRONTLE_DATA_DIR", other.str());
        foreign = EncryptStoredPassword("secret");
        EXPECT_EQ(DecryptStoredPassword(foreign), "secret");
    }
    // Back under this test's own key, the value sealed in the other folder cannot be opened.
    EXPECT_EQ(DecryptStoredPassword(foreign), "");
}

TEST(Secrets, AKeyFileLostOrReplacedWhileRunningIsNoticedAtOnce) {
    IsolatedUserFolders folders;
    const auto keyPath = folders.dataDir() / "secret.key";
    const std::string stored = EncryptStoredPassword("secret");
    const std::string originalKey = ReadFile(keyPath);
    EXPECT_EQ(TryDecryptStoredPassword(stored), "secret");
    EXPECT_EQ(TryDecryptStoredPassword(""), "");
    // An empty stored value counts as readable: it simply means no password.
    EXPECT_FALSE(IsUnreadableStoredPassword(stored));
    EXPECT_FALSE(IsUnreadableStoredPassword(""));

    // Replaced by a key of the right size: the value is not empty but unreadable.
    WriteFile(keyPath, std::string(32, 'k'));
    EXPECT_EQ(TryDecryptStoredPassword(stored), std::nullopt);
    EXPECT_TRUE(IsUnreadableStoredPassword(stored));
    EXPECT_EQ(DecryptStoredPassword(stored), "");

    // Lost: unreadable too, and a new password gets a new key file rather than a remembered key.
    std::filesystem::remove(keyPath);
    EXPECT_EQ(TryDecryptStoredPassword(stored), std::nullopt);
    const std::string fresh = EncryptStoredPassword("fresh");
    ASSERT_TRUE(std::filesystem::exists(keyPath));
    EXPECT_NE(ReadFile(keyPath), originalKey);
    EXPECT_EQ(TryDecryptStoredPassword(fresh), "fresh");
    EXPECT_TRUE(IsUnreadableStoredPassword(stored));

    // The old key restored: the old value reads again.
    WriteFile(keyPath, originalKey);
    EXPECT_EQ(TryDecryptStoredPassword(stored), "secret");
    EXPECT_TRUE(IsUnreadableStoredPassword(fresh));
}

TEST(Secrets, ADamagedKeyFileIsAnErrorNotANewKey) {
    IsolatedUserFolders folders;
    WriteFile(folders.dataDir() / "secret.key", "short");
    // A key file of the wrong size makes sealing throw ESecretsError instead of replacing the
    // file, and opening a value just gives empty text.
    EXPECT_THROW(EncryptStoredPassword("x"), ESecretsError);
    EXPECT_EQ(DecryptStoredPassword("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), "");
    EXPECT_EQ(ReadFile(folders.dataDir() / "secret.key"), "short");
}

TEST(Secrets, ThreadsMeetingTheFirstUseShareOneKey) {
    IsolatedUserFolders folders;
    std::vector<std::string> stored(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < stored.size(); ++i)
        threads.emplace_back(
            [&, i] { stored[i] = EncryptStoredPassword("pw" + std::to_string(i)); });
    for (auto& thread : threads)
        thread.join();
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(DecryptStoredPassword(stored[i]), "pw" + std::to_string(i));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folders.dataDir()),
                            std::filesystem::directory_iterator()),
              1); // only secret.key, no leftovers
}

} // namespace
