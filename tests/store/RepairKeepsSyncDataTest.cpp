// A repaired database keeps what synchronisation with a server needs: the account, which local
// nodes stand for which server categories and feeds, which items are which articles, and the
// changes not yet sent.
#include "StoreFixture.h"
#include "store/BRFeedHealth.h"

#include <fstream>

using namespace brontle;
using namespace brontle::test;
namespace fs = std::filesystem;

namespace {

class RepairKeepsSyncDataTest : public StoreTest {
protected:
    // An account folder holding one synced feed with `items` synced items (article ids 101...)
    // and two queued changes; an empty Comment table beside them. The database is closed after.
    void MakeSyncedDatabase(int items) {
        const int folder = Add("Home server", IdOfType(ntFeeds), ntFolder);
        const int feed = Add("http://127.0.0.1:9/gulls.xml", folder);
        Connection& c = Db();
        Transaction transaction(c);
        c.Prepare("INSERT INTO SyncAccount (Id, FolderId, ServerUrl, UserName, Password, "
                  "LastArticleId) VALUES (7, :Folder, 'http://127.0.0.1:9/', 'admin', 'sealed', "
                  ":Last)")
            .Bind("Folder", folder)
            .Bind("Last", 100 + items)
            .Execute();
        c.Prepare(
             "INSERT INTO SyncNode (AccountId, Kind, ServerId, NodeId) VALUES (7, 1, 3, :Feed)")
            .Bind("Feed", feed)
            .Execute();
        for (int i = 1; i <= items; ++i) {
            const int item = AddItem(feed, "Gull " + std::to_string(i), 0, std::string(400, 'x'));
            c.Prepare("INSERT INTO SyncItem (ItemId, AccountId, ArticleId) VALUES (:Item, 7, :A)")
                .Bind("Item", item)
                .Bind("A", 100 + i)
                .Execute();
        }
        c.Execute(
            "INSERT INTO SyncQueue (AccountId, ArticleId, Field, Mode) VALUES (7, 101, 2, 0), "
            "(7, 102, 0, 1)");
        transaction.Commit();
        ShutdownDatabase();
    }

    // Overwrites the first page of a table with garbage, so that only a row-by-row copy saves
    // the rest of the file.
    void DamageTable(const std::string& table) {
        int page = 0, pageSize = 0;
        {
            Connection c(DatabaseFile(), Connection::Mode::Existing);
            c.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
            Statement q = c.Prepare("SELECT rootpage FROM sqlite_master WHERE name = :N");
            q.Bind("N", table);
            ASSERT_TRUE(q.Step());
            page = static_cast<int>(q.Int(0));
            pageSize = static_cast<int>(*c.QueryInt("PRAGMA page_size"));
        }
        std::fstream file(DatabaseFile(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
        const std::string garbage(static_cast<size_t>(pageSize), '\xA5');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
};

TEST_F(RepairKeepsSyncDataTest, AccountMappingArticlesAndQueueSurviveARepair) {
    struct Case {
        const char* damaged;
        std::int64_t items, syncedItems, lastArticleId;
    };
    const Case cases[] = {
        // The items are intact: the account goes on from the newest article it had.
        {"Comment", 200, 200, 300},
        // The items are lost: the account pulls from the start again to get them back.
        {"FeedItem", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged);
        ShutdownDatabase();
        for (const auto& entry : fs::directory_iterator(DataDir()))
            if (entry.path().filename().string().rfind("brontle.db", 0) == 0)
                fs::remove(entry.path());
        OpenDatabase();
        MakeSyncedDatabase(200);
        DamageTable(c.damaged);

        RepairDatabase(DatabaseFile());

        OpenDatabase();
        EXPECT_EQ(Db().QueryText("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(Db().QueryText("PRAGMA foreign_key_check"), std::nullopt);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), c.items);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM SyncAccount a JOIN Feed f ON f.Id = a.FolderId "
                        "WHERE f.Title = 'Home server' AND a.UserName = 'admin' AND "
                        "a.Password = 'sealed'"),
                  1);
        EXPECT_EQ(Count("SELECT LastArticleId FROM SyncAccount"), c.lastArticleId);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM SyncNode s JOIN Feed f ON f.Id = s.NodeId WHERE "
                        "f.Uri = 'http://127.0.0.1:9/gulls.xml' AND s.ServerId = 3"),
                  1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM SyncItem s JOIN FeedItem i ON i.Id = s.ItemId "
                        "WHERE i.Title = 'Gull ' || (s.ArticleId - 100)"),
                  c.syncedItems);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM SyncItem"), c.syncedItems);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM SyncQueue"), 2);
        // The queue still follows the items' changes after the repair.
        if (c.items > 0) {
            Db().Execute("UPDATE FeedItem SET FlagStatus = 1 WHERE Title = 'Gull 3'");
            EXPECT_EQ(Count("SELECT COUNT(*) FROM SyncQueue WHERE ArticleId = 103"), 1);
        }
    }
}

TEST_F(RepairKeepsSyncDataTest, FeedHealthAndTheRefreshSwitchSurviveARepair) {
    const int feed = Add("http://127.0.0.1:9/terns.xml", IdOfType(ntFeeds));
    AddItem(feed, "Tern", 0, "x");
    TBRFeedHealth health;
    health.feedId = feed;
    health.failures = 2;
    health.lastError = "HTTP 500 - Server error";
    health.refreshDisabled = true;
    SaveFeedHealth(health);
    ShutdownDatabase();
    DamageTable("Comment");

    RepairDatabase(DatabaseFile());

    OpenDatabase();
    const TBRFeedHealth kept = LoadFeedHealth(feed);
    EXPECT_TRUE(kept.refreshDisabled);
    EXPECT_EQ(kept.failures, 2);
    EXPECT_EQ(kept.lastError, "HTTP 500 - Server error");
}

} // namespace
