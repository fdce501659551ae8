// Synchronisation against a stand-in server: paging, the queue of local changes, the conflict
// rule, faults that must leave the store alone, and the refresh leaving synced feeds out.
#include "sync/FakeTtrssServer.h"
#include "sync/SyncFixture.h"

#include "retrieval/BRRefreshTargets.h"
#include "store/BRItemOps.h"
#include "store/BRTree.h"
#include "sync/BRSyncAccounts.h"
#include "sync/BRSyncRun.h"
#include "sync/BRTtrssClient.h"

namespace brontle::test {
namespace {

class SyncTest : public SyncStoreTest {
protected:
    // Reads the account back from the store on every call, so fields that a sync writes, such as
    // lastArticleId and lastError, are current. The account is found by its folder id turned into
    // text.
    TSyncAccount Account() {
        auto account = FindSyncAccount(std::to_string(folderId_));
        EXPECT_TRUE(account.has_value());
        return *account;
    }
    // Limits connecting to 5 seconds and the whole exchange to 30 seconds per request, so a
    // failing server case ends instead of hanging.
    TSyncCounts Sync() {
        TSyncOptions options;
        options.http.connectTimeoutMs = 5000;
        options.http.totalTimeoutSeconds = 30;
        return RunSync(Account(), options);
    }
    int QueueSize() { return CountRows("SyncQueue"); }
    std::string Title(std::int64_t id) { return "Article " + std::to_string(id); }

    // The store has to be open before the account can be added. folderId_ is the account's own
    // folder, which also serves as its key for FindSyncAccount.
    void SetUp() override {
        SyncStoreTest::SetUp();
        folderId_ = AddSyncAccount("Laptop server", server_.Url(), "admin", "s3cret").folderId;
    }

    FakeTtrssServer server_;
    int folderId_ = -1;
};

// Article 7 starts read and starred, while article 8 keeps the defaults (unread, not flagged). The
// second sync must bring only articles 451 to 453 and advance lastArticleId to the highest id
// pulled.
TEST_F(SyncTest, PullsEveryPageOnceWithStatesAndOnlyNewArticlesLater) {
    server_.AddArticles(1, 450);
    server_.SetArticle(7, false, true);
    TSyncCounts first = Sync();
    EXPECT_EQ(first.feeds, 1);
    EXPECT_EQ(first.newItems, 450);
    auto states = LocalStates();
    ASSERT_EQ(states.size(), 450u);
    EXPECT_EQ(states[Title(7)], (TLocalState{false, true}));
    EXPECT_EQ(states[Title(8)], (TLocalState{true, false}));
    // The feed sits in its category's folder inside the account's folder.
    const int feed = static_cast<int>(
        SharedConnection().QueryInt("SELECT FeedId FROM FeedItem LIMIT 1").value_or(-1));
    auto category = ParentOf(feed);
    ASSERT_TRUE(category);
    EXPECT_EQ(ParentOf(category->id)->id, folderId_);

    server_.AddArticles(451, 3);
    TSyncCounts second = Sync();
    EXPECT_EQ(second.newItems, 3);
    EXPECT_EQ(CountRows("FeedItem"), 453);
    EXPECT_EQ(Account().lastArticleId, 453);
}

// Article 2 is marked read and then unread again before any sync, so the two changes cancel out.
// Only the read mark on article 1 and the flag on article 3 stay queued. The server records
// updates with article 3 first, and a further sync sends nothing.
TEST_F(SyncTest, LocalChangesAreQueuedSentOnceAndUndoneChangesNotAtAll) {
    server_.AddArticles(1, 3);
    Sync();
    MarkItemsRead({ItemIdOfTitle(Title(1)), ItemIdOfTitle(Title(2))}, true);
    SetItemsFlag({ItemIdOfTitle(Title(3))}, kFlagFlagged);
    MarkItemsRead({ItemIdOfTitle(Title(2))}, false); // undone before any sync
    EXPECT_EQ(QueueSize(), 2);

    TSyncCounts counts = Sync();
    EXPECT_EQ(counts.statesSent, 2);
    EXPECT_EQ(QueueSize(), 0);
    EXPECT_FALSE(server_.ArticleById(1).unread);
    EXPECT_TRUE(server_.ArticleById(2).unread);
    EXPECT_TRUE(server_.ArticleById(3).marked);
    EXPECT_EQ(server_.UpdatedIds(), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(Sync().statesSent, 0);
    EXPECT_EQ(server_.UpdatedIds().size(), 2u);
}

// The server makes articles 1 and 2 read, and article 1 starred. Locally, the unread mark on
// article 2 matches its current state, so only the flag is queued. After the sync, article 2 takes
// "read" from the server but keeps its local flag, which is pushed before the pull.
TEST_F(SyncTest, ServerChangesArriveButAnUnsentLocalChangeIsSentFirstAndWins) {
    server_.AddArticles(1, 3);
    Sync();
    server_.SetArticle(1, false, true); // read and starred on another machine
    server_.SetArticle(2, false, false);
    MarkItemsRead({ItemIdOfTitle(Title(2))}, false); // unchanged here: nothing queued
    SetItemsFlag({ItemIdOfTitle(Title(2))}, kFlagFlagged);
    TSyncCounts counts = Sync();
    EXPECT_EQ(counts.statesSent, 1);
    auto states = LocalStates();
    EXPECT_EQ(states[Title(1)], (TLocalState{false, true}));
    EXPECT_EQ(states[Title(2)], (TLocalState{false, true}));
    EXPECT_TRUE(server_.ArticleById(2).marked);
    EXPECT_EQ(QueueSize(), 0); // following the server queues nothing back
}

// For each fault, the sync must throw an ESyncError carrying the case's text and never the
// password. The store must be unchanged, the one queued flag must still wait, and the account must
// record the message. After the faults are cleared, one sync brings articles 3 and 4, sends the
// flag and takes the read state of article 2.
TEST_F(SyncTest, FaultsGiveAClearMessageChangeNothingAndTheNextSyncRecovers) {
    using Fault = FakeTtrssServer::Fault;
    const struct {
        Fault fault;
        std::string message;
    } cases[] = {
        {Fault::WrongPassword, "refused the user name or password"},
        {Fault::ApiDisabled, "does not allow API access"},
        {Fault::HtmlPage, "answered with a web page"},
        {Fault::Http500, "answered HTTP 500"},
        {Fault::TruncatedJson, "not complete JSON"},
    };
    server_.AddArticles(1, 2);
    Sync();
    SetItemsFlag({ItemIdOfTitle(Title(1))}, kFlagFlagged);
    server_.AddArticles(3, 2);
    server_.SetArticle(2, false, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto before = LocalStates();
        const int nodes = CountRows("Feed");
        server_.SetFault(c.fault);
        try {
            Sync();
            ADD_FAILURE() << "no error";
        } catch (const ESyncError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos);
        }
        EXPECT_EQ(LocalStates(), before);
        EXPECT_EQ(CountRows("Feed"), nodes);
        EXPECT_EQ(QueueSize(), 1);
        EXPECT_NE(Account().lastError.find(c.message), std::string::npos);
    }
    server_.SetFault(Fault::None);
    TSyncCounts counts = Sync();
    EXPECT_EQ(counts.newItems, 2);
    EXPECT_EQ(counts.statesSent, 1);
    EXPECT_TRUE(Account().lastError.empty());
    EXPECT_FALSE(LocalStates()[Title(2)].unread);
}

// A separate client logs in, and then the server drops the session. GetFeeds must log in again by
// itself, so two of the last four ops the server received are "login".
TEST_F(SyncTest, AnExpiredSessionLogsInOnceMore) {
    server_.AddArticles(1, 2);
    Sync();
    TTtrssClient client(server_.Url(), "admin", "s3cret", {});
    client.Login();
    server_.ExpireSession();
    EXPECT_EQ(client.GetFeeds().size(), 1u);
    auto ops = server_.Ops();
    EXPECT_EQ(std::count(ops.end() - 4, ops.end(), "login"), 2);
}

// The password column must not contain the plain text, while Account() returns it decrypted. A
// feed added by hand is the only one that refresh-all picks, and neither a synced feed nor the
// account folder yields anything to refresh.
TEST_F(SyncTest, PasswordIsStoredEncryptedAndSyncedFeedsAreNotRefreshedHere) {
    server_.AddArticles(1, 1);
    Sync();
    auto stored = SharedConnection().QueryText("SELECT Password FROM SyncAccount");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("s3cret"), std::string::npos);
    EXPECT_EQ(Account().password, "s3cret");

    TAddNodeOptions options;
    options.targetNodeId = FindNodeOfType(ntFeeds)->id;
    int ownFeed = AddNode("http://127.0.0.1:9/own.xml", ntFeed, "", "", "", options)->id;
    int syncedFeed = static_cast<int>(
        SharedConnection().QueryInt("SELECT NodeId FROM SyncNode WHERE Kind = 1").value_or(-1));
    EXPECT_EQ(FeedsForRefreshAll(), std::vector<int>{ownFeed});
    EXPECT_TRUE(FeedsToRefresh(syncedFeed).empty());
    EXPECT_TRUE(FeedsToRefresh(folderId_).empty());
}

// A path without "/api" gets "/api/" appended, and one that already ends in "/api/" is only
// trimmed of spaces. A file: address is refused with ESyncError.
TEST(SyncAddressTest, ApiAddressFromWhatUsersType) {
    EXPECT_EQ(TtrssApiUrl("http://host/tt-rss"), "http://host/tt-rss/api/");
    EXPECT_EQ(TtrssApiUrl(" https://host/api/ "), "https://host/api/");
    EXPECT_THROW(TtrssApiUrl("file:///etc/passwd"), ESyncError);
}

} // namespace
} // namespace brontle::test
