// The automatic deletion of old items over a real database: which items leave their feeds for
// "Deleted Items", which are deleted for good from there, and the file's free pages.
#include "store/BRFreePages.h"
#include "store/BRItemOps.h"
#include "store/BRRetention.h"
#include "store/BRSchema.h"
#include "store/StoreFixture.h"

#include <filesystem>
#include <optional>
#include <tuple>

namespace brontle {
namespace {

// Ages are counted back from now_, which is fixed when the fixture is built, so item times and the
// retention run share one instant.
class RetentionTest : public test::StoreTest {
protected:
    // An item that arrived `ageDays` ago.
    int AddAged(int nodeId, const std::string& title, double ageDays, int status = 2,
                int flag = 0) {
        // FirstSeen is written directly as now_ less the age, so ages are in the same day units as
        // the date values. The default status 2 with flag 0 gives an item the cases below treat as
        // read and unflagged.
        Db().Prepare("INSERT INTO FeedItem (FeedId, Title, Description, FeedItemStatus, "
                     "FlagStatus, FirstSeen) VALUES (:FeedId, :Title, '', :Status, :Flag, :Seen)")
            .Bind("FeedId", nodeId)
            .Bind("Title", title)
            .Bind("Status", status)
            .Bind("Flag", flag)
            .Bind("Seen", now_ - ageDays)
            .Execute();
        return static_cast<int>(Db().LastInsertId());
    }

    // An item of `feedId` that arrived `ageDays` ago and was deleted `deletedDays` ago.
    int AddDeleted(int feedId, const std::string& title, double ageDays, double deletedDays,
                   int flag = 0) {
        // The real delete makes the ItemDeletion row. It is then backdated because DeleteItems
        // stamps it with the current time.
        const int item = AddAged(feedId, title, ageDays, 2, flag);
        DeleteItems({item}, false);
        Db().Prepare("UPDATE ItemDeletion SET DeletedAt = :At WHERE FeedItemId = :Id")
            .Bind("At", now_ - deletedDays)
            .Bind("Id", item)
            .Execute();
        return item;
    }

    // (FeedId, OriginalFeedId, IsRemoved) of an item.
    std::tuple<int, int, int> Where(int itemId) {
        Statement q =
            Db().Prepare("SELECT FeedId, OriginalFeedId, IsRemoved FROM FeedItem WHERE Id = :Id");
        q.Bind("Id", itemId);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void.
        EXPECT_TRUE(q.Step());
        return {static_cast<int>(q.Int(0)), static_cast<int>(q.Int(1)), static_cast<int>(q.Int(2))};
    }

    std::optional<double> DeletedAt(int itemId) {
        Statement q = Db().Prepare("SELECT DeletedAt FROM ItemDeletion WHERE FeedItemId = :Id");
        q.Bind("Id", itemId);
        // nullopt means the item has no ItemDeletion row, so nothing counts it as deleted.
        return q.Step() ? std::optional<double>(q.Real(0)) : std::nullopt;
    }

    // The run uses the fixture's now_ so its age limits agree with the times written by AddAged. A
    // dry run reports counts without changing rows.
    TRetentionResult Apply(const TRetentionPolicy& policy, bool dryRun = false) {
        TRetentionRun run;
        run.now = now_;
        run.dryRun = dryRun;
        return ApplyRetention(policy, run);
    }

    const double now_ = DatabaseNow();
};

// Days are amount times span; span 1 is weeks, so 3 × 7 = 21. An amount of zero gives no policy
// even with the deletion on. includeUnread stays false because it is never set.
TEST_F(RetentionTest, TheSettingsGiveThePolicyOnlyWhenTheDeletionIsOnWithASpan) {
    EXPECT_FALSE(RetentionPolicyFromSettings(Options())); // off by default
    Options().SetAutoDelete(true);
    Options().SetAutoArchiveTimeAmount(3);
    Options().SetAutoArchiveTimeSpan(1); // weeks
    Options().SetIncludeFlagged(true);
    auto policy = RetentionPolicyFromSettings(Options());
    ASSERT_TRUE(policy);
    EXPECT_EQ(21, policy->days);
    EXPECT_FALSE(policy->includeUnread);
    EXPECT_TRUE(policy->includeFlagged);
    Options().SetAutoArchiveTimeAmount(0);
    EXPECT_FALSE(RetentionPolicyFromSettings(Options()));
}

TEST_F(RetentionTest, OldItemsOfFeedsMoveToDeletedItemsAsTheUsersDeleteMovesThem) {
    const int feeds = IdOfType(ntFeeds);
    const int deleted = IdOfType(ntDeletedItems);
    const int news = Add("News", feeds);
    const int folder = Add("Kept", feeds, ntFolder);
    const int gone = Add("Gone feed", deleted);
    UpdateDeletedFlags();
    // The run reports this edited title, "My News", for the node instead of the feed's own title.
    Db().Execute("UPDATE Feed SET UserEditedTitle = 'My News' WHERE Id = " + std::to_string(news));

    struct Case {
        const char* name;
        int node;
        double age;
        int status;
        int flag;
        bool unread, flagged; // the policy's includes
        bool taken;
    };
    // clang-format off
    const Case cases[] = {
        {"old read item",                news,   15, 2, 0, false, false, true},
        {"young read item",              news,   13, 2, 0, false, false, false},
        {"old unread item",              news,   40, 0, 0, false, false, false},
        {"old unread, unread included",  news,   40, 0, 0, true,  false, true},
        {"new comments count as unread", news,   40, 1, 0, false, false, false},
        {"old flagged item",             news,   40, 2, 1, false, false, false},
        {"old flagged, flagged included",news,   40, 2, 1, false, true,  true},
        {"weblog post state",            news,   40, 5, 0, true,  true,  false},
        {"item moved into a folder",     folder, 40, 2, 0, true,  true,  false},
        {"item of a deleted feed",       gone,   40, 2, 0, true,  true,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int item = AddAged(c.node, c.name, c.age, c.status, c.flag);
        // With a 14-day policy the 15-day item goes and the 13-day one stays. Unread (0) and
        // new-comment (1) items go only with includeUnread, and flagged items only with
        // includeFlagged. Status 5, and items in a folder or in a feed already in Deleted Items,
        // stay even with both includes.
        auto result = Apply({14, c.unread, c.flagged});
        if (c.taken) {
            // A taken item moves to Deleted Items, OriginalFeedId keeps its feed and IsRemoved
            // stays 0.
            EXPECT_EQ(std::make_tuple(deleted, c.node, 0), Where(item));
            ASSERT_EQ(1u, result.nodes.size());
            EXPECT_EQ(c.node, result.nodes[0].nodeId);
            EXPECT_EQ("My News", result.nodes[0].title);
            EXPECT_EQ(1, result.total());
        } else {
            EXPECT_EQ(std::make_tuple(c.node, 0, 0), Where(item));
            EXPECT_EQ(0, result.total());
        }
        // Clears the items between cases so each run sees only that case's item.
        Db().Execute("DELETE FROM FeedItem");
    }
}

TEST_F(RetentionTest, DeletingAndRestoringAnItemRecordsWhenItWasDeleted) {
    const int news = Add("News", IdOfType(ntFeeds));
    const int folder = Add("Folder", IdOfType(ntFeeds), ntFolder);
    const int item = AddAged(news, "item", 100);
    EXPECT_FALSE(DeletedAt(item));
    DeleteItems({item}, false);
    ASSERT_TRUE(DeletedAt(item));
    // The stamp must be within an hour (1/24 of a day) of the present.
    EXPECT_NEAR(DatabaseNow(), *DeletedAt(item), 1.0 / 24);
    // Moving an item out of Deleted Items removes its deletion record.
    MoveItemsToFeed({item}, folder); // dragged out of "Deleted Items"
    EXPECT_FALSE(DeletedAt(item));
}

TEST_F(RetentionTest, ItemsLongInDeletedItemsAreDeletedForGoodAndADryRunChangesNothing) {
    const int deleted = IdOfType(ntDeletedItems);
    const int news = Add("News", IdOfType(ntFeeds));
    // Only the item deleted 21 days ago is past the 14 days, and the flagged one is kept by the
    // policy.
    const int waitedLong = AddDeleted(news, "deleted three weeks ago", 100, 21);
    const int waitedShort = AddDeleted(news, "old, but deleted yesterday", 100, 1);
    const int flaggedWaiting = AddDeleted(news, "flagged", 100, 21, 1);
    const int old = AddAged(news, "old", 30);
    const TRetentionPolicy policy{14, false, false};

    // The dry run counts one final deletion and one move, yet the rows checked next are unchanged.
    auto dry = Apply(policy, true);
    EXPECT_EQ(1, dry.deletedForGood);
    EXPECT_EQ(1, dry.movedToDeletedItems);
    EXPECT_EQ(std::make_tuple(deleted, news, 0), Where(waitedLong));
    EXPECT_EQ(std::make_tuple(news, 0, 0), Where(old));

    auto done = Apply(policy);
    ASSERT_EQ(2u, done.nodes.size()); // tree order: "Deleted Items" comes before the feeds
    EXPECT_EQ(deleted, done.nodes[0].nodeId);
    EXPECT_EQ("Deleted Items", done.nodes[0].title);
    EXPECT_EQ(1, done.nodes[0].items);
    EXPECT_EQ(news, done.nodes[1].nodeId);
    // IsRemoved 1 marks a final deletion while the row stays in FeedItem with both feed ids.
    EXPECT_EQ(std::make_tuple(deleted, news, 1), Where(waitedLong));
    EXPECT_EQ(std::make_tuple(deleted, news, 0), Where(waitedShort));
    EXPECT_EQ(std::make_tuple(deleted, news, 0), Where(flaggedWaiting));
    // Moved by this run: it waits in "Deleted Items" for a span like anything deleted today.
    EXPECT_EQ(std::make_tuple(deleted, news, 0), Where(old));
    // A second run finds nothing: the item moved just now has to wait its own span.
    EXPECT_EQ(0, Apply(policy).total());
}

TEST_F(RetentionTest, ANewDatabaseGivesFreedPagesBackAfterARun) {
    ASSERT_TRUE(UsesIncrementalVacuum(Db()));
    const int news = Add("News", IdOfType(ntFeeds));
    const std::string big(4000, 'x');
    {
        Transaction t(Db());
        // 200 items of 4000 characters fill many pages, so deleting them leaves more than 100 free
        // pages for the run to give back.
        for (int i = 0; i < 200; ++i)
            AddItem(news, "item", 2, big);
        t.Commit();
    }
    Db().Execute("DELETE FROM FeedItem");
    ASSERT_GT(Count("PRAGMA freelist_count"), 100);
    auto result = Apply({14, false, false});
    EXPECT_GT(result.pagesReclaimed, 100);
    EXPECT_EQ(0, Count("PRAGMA freelist_count"));
}

TEST_F(RetentionTest, AnOlderStoreTurnsIncrementalAtItsNextOptimisation) {
    ShutdownDatabase();
    std::filesystem::remove(DatabaseFile());
    {
        // Made as earlier versions made it: without incremental vacuum or deletion times, and
        // with an item in "Deleted Items".
        Connection c(DatabaseFile());
        CreateNewDatabase(c);
        // Removing the deletion record and its triggers makes a store like an older one.
        c.Execute("DROP TRIGGER trgItemDeleted; DROP TRIGGER trgItemRestored; "
                  "DROP TABLE ItemDeletion");
        c.Execute("INSERT INTO FeedItem (FeedId, Title, FirstSeen) SELECT Id, 'old', 1 FROM Feed "
                  "WHERE Type = 3");
    }
    OpenDatabase();
    // The upgrade brings the deletion record back but leaves the file without incremental vacuum.
    UpgradeSchema();
    EXPECT_FALSE(UsesIncrementalVacuum(Db()));
    // The item counts as deleted when the record began, not at its arrival long ago.
    EXPECT_EQ(1, Count("SELECT COUNT(*) FROM ItemDeletion WHERE DeletedAt > " +
                       std::to_string(now_ - 1)));
    // So nothing is deleted for good even with every include, because the stamp is recent.
    EXPECT_EQ(0, Apply({14, true, true}).deletedForGood);
    const int news = Add("News", IdOfType(ntFeeds));
    AddItem(news, "item", 2, std::string(20000, 'x'));
    Db().Execute("DELETE FROM FeedItem");
    EXPECT_EQ(0, ReclaimFreePages(Db())); // nothing can be given back yet

    CloseDatabase();
    // Optimising rebuilds the file with incremental vacuum on and keeps its data, as the feed
    // check after shows.
    OptimiseDatabase(DatabaseFile());
    EXPECT_TRUE(UsesIncrementalVacuum(Db()));
    EXPECT_EQ(1, Count("SELECT COUNT(*) FROM Feed WHERE Id = " + std::to_string(news)));
}

} // namespace
} // namespace brontle
