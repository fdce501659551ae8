// New items reach the store through the NewItemRows table: every column as the item has it, in
// the order given, and only from the program's own statements.
#include "StoreFixture.h"
#include "store/BRNewItemRows.h"

using namespace brontle;
using namespace brontle::test;

namespace {

// Adds nothing to StoreTest: each test uses its fresh store directly.
class NewItemRowsTest : public StoreTest {};

TEST_F(NewItemRowsTest, InsertStoresEveryColumnInOrder) {
    const int feed = Add("Quarry", IdOfType(ntFeeds));
    // `owned` keeps the items alive, while `items` is the pointer view InsertFeedItems takes. Each
    // item's id is read back through it after the insert.
    std::vector<std::unique_ptr<TBRFeedItem>> owned;
    std::vector<TBRFeedItem*> items;
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_unique<TBRFeedItem>();
        item->feedId = feed;
        item->title = "Stone " + std::to_string(i);
        // Item 1 gets an empty description, so empty text must round-trip as empty.
        item->description = i == 1 ? "" : "<p>layer " + std::to_string(i) + "</p>";
        item->permalink = "http://example.org/" + std::to_string(i);
        item->author = "Smith";
        item->publishedDate = 45000.5 + i;
        item->firstSeen = 45100.25;
        // Only item 2 is read; flag status 0, 1, 2 and enclosures only on item 0 vary the other
        // columns between rows.
        item->status = i == 2 ? fisRead : fisUnread;
        item->flagStatus = i;
        item->containsEnclosures = i == 0;
        item->itemGuid = "guid-" + std::to_string(i);
        items.push_back(item.get());
        owned.push_back(std::move(item));
    }
    {
        // The insert runs inside a transaction that is committed before the rows are read back.
        Transaction transaction(Db());
        // The return value is the number of rows inserted, one per item given.
        EXPECT_EQ(InsertFeedItems(items, Db()), 3);
        transaction.Commit();
    }
    for (const TBRFeedItem* item : items) {
        Statement row = Db().Prepare(
            "SELECT Title, Description, FeedId, Permalink, Author, PublishedDate, FirstSeen, "
            "FeedItemStatus, FlagStatus, ContainsEnclosures, ItemGuid, PermalinkTitleHash, "
            "TitleDescriptionHash, PublishedDateSinceEpoch, typeof(Subject) FROM FeedItem "
            "WHERE Id = :Id");
        row.Bind("Id", item->id);
        ASSERT_TRUE(row.Step()) << item->title;
        EXPECT_EQ(row.Text(0), item->title);
        EXPECT_EQ(row.Text(1), item->description);
        EXPECT_EQ(row.Int(2), feed);
        EXPECT_EQ(row.Text(3), item->permalink);
        EXPECT_EQ(row.Text(4), item->author);
        EXPECT_DOUBLE_EQ(row.Real(5), item->publishedDate);
        EXPECT_DOUBLE_EQ(row.Real(6), item->firstSeen);
        EXPECT_EQ(row.Int(7), FeedItemStatusCode(item->status));
        EXPECT_EQ(row.Int(8), item->flagStatus);
        EXPECT_EQ(row.Bool(9), item->containsEnclosures);
        EXPECT_EQ(row.Text(10), item->itemGuid);
        // The hashes and the day count are derived from the item's own fields at insert time, so
        // they must match what the item computes itself.
        EXPECT_EQ(row.Text(11), item->GetPermalinkTitleHash());
        EXPECT_EQ(row.Text(12), item->GetTitleDescriptionHash());
        EXPECT_EQ(row.Int(13), DaysSince1980(item->publishedDate));
        EXPECT_EQ(row.Text(14), "text") << "an empty field is stored as empty text, not NULL";
    }
    // Ids rise in the order the items were given.
    EXPECT_LT(items[0]->id, items[1]->id);
    EXPECT_LT(items[1]->id, items[2]->id);
}

TEST_F(NewItemRowsTest, ReachableOnlyWithRowsFromTheProgram) {
    // Nothing bound, or a value that is not the program's rows: no rows at all.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM NewItemRows(NULL)"), 0);
    // A text that did not come from the program yields no rows.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM NewItemRows('forged')"), 0);
    // Without the rows there is no plan, and the schema cannot use the table.
    EXPECT_THROW(Db().Execute("SELECT * FROM NewItemRows"), EDatabaseError);
    // Creating the view succeeds; only using it fails, because the schema may not reach the table.
    Db().Execute("CREATE VIEW Smuggled AS SELECT * FROM NewItemRows(NULL)");
    EXPECT_THROW(Db().Execute("SELECT * FROM Smuggled"), EDatabaseError);
}

} // namespace
