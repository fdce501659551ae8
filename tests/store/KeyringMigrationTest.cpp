// Passwords kept in the key file move into the desktop's keyring once one is open.
#include "StoreFixture.h"
#include "platform/BRSecrets.h"
#include "platform/PrivateKeyring.h"
#include "store/BRFeeds.h"
#include "store/BRStoredPasswords.h"

using namespace brontle;
using namespace brontle::test;

namespace {

const std::string kKeyringPassword = "keyring test password";

// Fixture that writes one stored password of each kind the program keeps: a feed's, a weblog's FTP
// password, a sync account's and the proxy password in brontle.ini. It also writes one feed
// password the key cannot open, and reads every stored text back in a fixed order.
class KeyringMigrationTest : public StoreTest {
protected:
    // One password of every kind the program keeps, written while no keyring takes them.
    void StorePasswordsOfEveryKind() {
        // The feed password goes through TBRFeed Load and Save, so it is stored by the program's
        // own path and not by raw SQL.
        feed_ = Add("http://127.0.0.1:9/feed.xml", IdOfType(ntFeeds));
        TBRFeed feed;
        feed.id = feed_;
        ASSERT_TRUE(feed.Load());
        feed.password = "feed secret";
        ASSERT_TRUE(feed.Save());

        weblog_ = Add("My weblog", IdOfType(ntFeeds));
        // The weblog and sync passwords are written with raw SQL, already passed through
        // EncryptStoredPassword, so they look as the store would hold them before any keyring
        // exists.
        Db().Prepare("INSERT INTO WeblogAccountConfig (FeedId, FtpPassword) VALUES (:Id, :Pw)")
            .Bind("Id", weblog_)
            .Bind("Pw", EncryptStoredPassword("ftp secret"))
            .Execute();
        const int folder = Add("Home server", IdOfType(ntFeeds), ntFolder);
        Db().Prepare("INSERT INTO SyncAccount (FolderId, ServerUrl, UserName, Password) VALUES "
                     "(:Folder, 'http://127.0.0.1:9/', 'me', :Pw)")
            .Bind("Folder", folder)
            .Bind("Pw", EncryptStoredPassword("sync secret"))
            .Execute();
        // The proxy password is kept in brontle.ini, not in the database, so StoredTexts has to
        // read it from the file.
        Options().SetCustomProxyPassword("proxy secret");

        // A value the key does not open stays exactly as it is.
        unreadable_ = Add("http://127.0.0.1:9/unreadable.xml", IdOfType(ntFeeds));
        // Written straight into the column with no encryption step, so its text must come back
        // byte for byte after the move.
        Db().Prepare("UPDATE Feed SET FeedPassword = :Pw WHERE Id = :Id")
            .Bind("Pw", std::string("bm90IGEgc2VhbGVkIHBhc3N3b3JkIGF0IGFsbA=="))
            .Bind("Id", unreadable_)
            .Execute();
    }

    std::string Text(const std::string& sql) {
        Statement q = Db().Prepare(sql);
        // An empty string stands for "no row", so a missing row and an empty stored value read the
        // same.
        return q.Step() ? q.Text(0) : std::string();
    }

    // The stored texts, in the order of `kPlain`.
    std::vector<std::string> StoredTexts() {
        const std::string ini = ReadFile(DataDir() / "brontle.ini");
        // The proxy value is the text after the 20 characters of "CustomProxyPassword=" up to the
        // next newline. A missing key gives an empty string, and a key on the last line with no
        // newline takes the rest of the file.
        const auto at = ini.find("CustomProxyPassword=");
        const auto end = ini.find('\n', at);
        return {Text("SELECT FeedPassword FROM Feed WHERE Id = " + std::to_string(feed_)),
                Text("SELECT FtpPassword FROM WeblogAccountConfig"),
                Text("SELECT Password FROM SyncAccount"),
                at == std::string::npos ? std::string() : ini.substr(at + 20, end - at - 20)};
    }
    const std::vector<std::string> kPlain{"feed secret", "ftp secret", "sync secret",
                                          "proxy secret"};

    std::string UnreadableText() {
        return Text("SELECT FeedPassword FROM Feed WHERE Id = " + std::to_string(unreadable_));
    }

    int feed_ = 0;
    int weblog_ = 0;
    int unreadable_ = 0;
};

TEST_F(KeyringMigrationTest, EveryPasswordMovesOverOnceAndReadsAsBefore) {
    PrivateKeyring keyring;
    BRONTLE_NEED_KEYRING_DAEMONS(keyring);
    StorePasswordsOfEveryKind();
    // Captured before the move so that the comparison after it shows the unreadable value was left
    // untouched.
    const std::string unreadable = UnreadableText();
    // Before a keyring is open, no stored text may already be a keyring reference.
    for (const std::string& stored : StoredTexts())
        ASSERT_FALSE(IsKeyringReference(stored)) << stored;

    ASSERT_TRUE(keyring.StartKeyring(kKeyringPassword));
    // With the keyring unlocked, each of the four readable passwords should be replaced by a
    // reference that still reads back as its plain text.
    MoveStoredPasswordsToKeyring();
    const std::vector<std::string> moved = StoredTexts();
    for (size_t i = 0; i < kPlain.size(); ++i) {
        EXPECT_TRUE(IsKeyringReference(moved[i])) << kPlain[i] << ": " << moved[i];
        EXPECT_EQ(TryDecryptStoredPassword(moved[i]), kPlain[i]);
    }
    EXPECT_EQ(UnreadableText(), unreadable);
    TBRFeed feed;
    feed.id = feed_;
    // Reading the feed through TBRFeed again shows that callers still get the plain password once
    // it lives in the keyring.
    ASSERT_TRUE(feed.Load());
    EXPECT_EQ(feed.password, "feed secret");
    EXPECT_EQ(Options().GetCustomProxyPassword(), "proxy secret");

    // The next start finds nothing left to move.
    MoveStoredPasswordsToKeyring();
    // A second call must leave every stored text exactly as the first call left it.
    EXPECT_EQ(StoredTexts(), moved);
}

TEST_F(KeyringMigrationTest, NothingMovesWhileTheKeyringIsLockedAndNothingIsLost) {
    PrivateKeyring keyring;
    BRONTLE_NEED_KEYRING_DAEMONS(keyring);
    ASSERT_TRUE(keyring.StartKeyring(kKeyringPassword)); // makes the login keyring
    // Stopping and starting again with no password leaves the login keyring made above existing
    // but locked.
    keyring.StopKeyring();
    ASSERT_TRUE(keyring.StartKeyring(std::nullopt));

    StorePasswordsOfEveryKind();
    const std::vector<std::string> before = StoredTexts();
    MoveStoredPasswordsToKeyring();
    const std::vector<std::string> after = StoredTexts();
    // While the keyring is locked, the move leaves every stored text as it was and each one still
    // decrypts to its plain password.
    EXPECT_EQ(after, before);
    for (size_t i = 0; i < kPlain.size(); ++i) {
        EXPECT_FALSE(IsKeyringReference(after[i]));
        EXPECT_EQ(TryDecryptStoredPassword(after[i]), kPlain[i]);
    }
}

} // namespace
