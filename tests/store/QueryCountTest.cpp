// The per-feed counts of the tree, a search folder's unread count, a node's item total, and the
// query plans of the hot item queries.
#include "StoreFixture.h"

#include "store/BRFeedItems.h"
#include "store/BRItemQueries.h"
#include "store/BRStoredQueries.h"

using namespace brontle;
using namespace brontle::test;

namespace {

class QueryCountTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        EnsureItemQueryIndexes(Db());
        const int feeds = IdOfType(ntFeeds);
        folder_ = Add("Folder", feeds, ntFolder);
        feedA_ = Add("http://a.example/feed", folder_);
        feedB_ = Add("http://b.example/feed", folder_);
        feedC_ = Add("http://c.example/feed", feeds);
    }

    int Insert(int feedId, TBRFeedItemStatus status, int archived = 0, int removed = 0) {
        Db().Prepare("INSERT INTO FeedItem (FeedId, Title, FeedItemStatus, IsArchived, IsRemoved) "
                     "VALUES (:F, 'x', :S, :A, :R)")
            .Bind("F", feedId)
            .Bind("S", status)
            .Bind("A", archived)
            .Bind("R", removed)
            .Execute();
        return static_cast<int>(Db().LastInsertId());
    }

    // A: 2 unread, 1 unread comments, 1 read, plus hidden ones; B: 1 read, 1 post;
    // the folder: 1 moved-in unread item; C: nothing.
    void FillStore() {
        Insert(feedA_, fisUnread);
        Insert(feedA_, fisUnread);
        Insert(feedA_, fisUnreadComments);
        Insert(feedA_, fisRead);
        Insert(feedA_, fisUnread, 1, 0);
        Insert(feedA_, fisUnread, 0, 1);
        Insert(feedA_, fisUnreadComments, 0, 1);
        Insert(feedB_, fisRead);
        Insert(feedB_, fisPosted);
        Insert(folder_, fisUnread);
    }

    int folder_ = -1, feedA_ = -1, feedB_ = -1, feedC_ = -1;
};

TEST_F(QueryCountTest, FeedCountsByKindForOneFeedOrAll) {
    FillStore();
    using M = TFeedCountList;
    const M allUnread = {{feedA_, 2}, {folder_, 1}};
    const M allComments = {{feedA_, 1}};
    const M allItems = {{feedA_, 4}, {feedB_, 2}, {folder_, 1}};

    struct Case {
        TFeedCountKind kind;
        std::vector<int> ids;
        M expected;
    };
    const Case cases[] = {
        {TFeedCountKind::Unread, {feedA_}, {{feedA_, 2}}},
        {TFeedCountKind::UnreadComments, {feedA_}, {{feedA_, 1}}},
        {TFeedCountKind::All, {feedA_}, {{feedA_, 4}}},
        // A feed without matching items is missing, not 0.
        {TFeedCountKind::Unread, {feedB_}, {}},
        {TFeedCountKind::All, {feedC_}, {}},
        // Items moved into a folder count for the folder's own row.
        {TFeedCountKind::Unread, {folder_}, {{folder_, 1}}},
        // Two ids, or none, count every feed in one pass.
        {TFeedCountKind::Unread, {feedB_, feedC_}, allUnread},
        {TFeedCountKind::UnreadComments, {}, allComments},
        {TFeedCountKind::All, {feedA_, feedB_}, allItems},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadFeedCounts(c.kind, c.ids), c.expected)
            << "kind " << static_cast<int>(c.kind) << ", ids " << FormatIdList(c.ids);

    TFeedCountLists lists = ReadFeedCountLists({});
    EXPECT_EQ(lists.unread, allUnread);
    EXPECT_EQ(lists.unreadComments, allComments);
    EXPECT_EQ(lists.all, allItems);
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_EQ(ReadFeedCountLists({feedB_}).all, (M{{feedB_, 2}}));
}

TEST_F(QueryCountTest, UnreadAmongItemsCountsOnlyWhatAListCanShow) {
    const int unread = Insert(feedA_, fisUnread);
    const int read = Insert(feedA_, fisRead);
    const int comments = Insert(feedA_, fisUnreadComments);
    const int removed = Insert(feedA_, fisUnread, 0, 1);
    const int archived = Insert(feedB_, fisUnread, 1, 0);
    const int otherFeed = Insert(feedB_, fisUnread);

    EXPECT_EQ(CountUnreadAmong({unread, read, comments, otherFeed}), 2);
    // A removed or archived match never shows in the search folder's list, so it is not counted
    // either: the figure can always be brought down to 0 by reading the list.
    EXPECT_EQ(CountUnreadAmong({removed, archived}), 0);
    EXPECT_EQ(OpenItemList(TItemFilter::Id, {unread, removed, archived}, TItemSort()).Count(), 1u);
    EXPECT_EQ(CountUnreadAmong({}), 0);
    EXPECT_EQ(CountUnreadAmong({987654}), 0);
}

TEST_F(QueryCountTest, FeedItemTotalsCountListedItemsUnderTheNodeItself) {
    FillStore();
    EXPECT_EQ(CountFeedItems(feedA_), 4);
    EXPECT_EQ(CountFeedItems(feedB_), 2);
    EXPECT_EQ(CountFeedItems(folder_), 1); // not its feeds' items
    EXPECT_EQ(CountFeedItems(feedC_), 0);
    EXPECT_EQ(CountFeedItems(424242), 0);
}

TEST_F(QueryCountTest, EngineErrorsReachTheCaller) {
    Db().Execute("ALTER TABLE FeedItem RENAME TO FeedItemGone");
    EXPECT_THROW(ReadFeedCounts(TFeedCountKind::All, {}), EDatabaseError);
    EXPECT_THROW(ReadFeedCountLists({feedA_}), EDatabaseError);
    EXPECT_FALSE(Db().InTransaction());
    EXPECT_THROW(CountFeedItems(feedA_), EDatabaseError);
    EXPECT_THROW(CountUnreadAmong({1}), EDatabaseError);
}

// --- Query plans ---------------------------------------------------------------------------------

class QueryPlanTest : public QueryCountTest {
protected:
    std::string Plan(const std::string& sql) {
        Statement q = Db().Prepare("EXPLAIN QUERY PLAN " + sql);
        std::string plan;
        while (q.Step())
            plan += q.Text(3) + "\n";
        return plan;
    }
};

TEST_F(QueryPlanTest, HotQueriesReadOnlyIndexes) {
    EXPECT_FALSE(ItemQueryIndexNames().empty());
    // A plan that reads the table rows or scans it is a fault at 100,000 items.
    auto expectIndexOnly = [](const std::string& plan, const std::string& what) {
        EXPECT_NE(plan.find("USING COVERING INDEX"), std::string::npos) << what << ":\n" << plan;
        EXPECT_EQ(plan.find("SCAN FeedItem\n"), std::string::npos) << what << ":\n" << plan;
        EXPECT_EQ(plan.find("USING INDEX"), std::string::npos) << what << ":\n" << plan;
    };
    for (std::string_view column : kSortableItemColumns) {
        for (bool ascending : {false, true}) {
            const TItemSort sort(column, ascending);
            const std::string what = std::string(column) + (ascending ? " asc" : " desc");
            // One feed: the list comes in index order, without sorting.
            std::string list = Plan(detail::ItemListSql(TItemFilter::FeedId, {feedA_}, sort));
            expectIndexOnly(list, "list of " + what);
            EXPECT_EQ(list.find("TEMP B-TREE"), std::string::npos) << what << ":\n" << list;
            // A folder's feeds: still index only (the merge of several feeds sorts).
            expectIndexOnly(
                Plan(detail::ItemListSql(TItemFilter::FeedId, {feedA_, feedB_, folder_}, sort)),
                "folder list of " + what);
            const std::string groups =
                GroupingOf(sort) == TItemGrouping::DateBucket
                    ? Plan(detail::DateGroupSql(TItemFilter::FeedId, {feedA_}, sort))
                    : Plan(detail::ValueGroupSql(TItemFilter::FeedId, {feedA_}, sort));
            expectIndexOnly(groups, "groups of " + what);
        }
    }
    // The per-feed counts, the stored queries of the tree.
    for (const auto& name : {"procSelectFeedItemCount", "procSelectAllFeedItemCount",
                             "procSelectFeedItemCountAll", "procSelectAllFeedItemCountAll"})
        expectIndexOnly(Plan(std::string(FindStoredQuery(name)->sql)), name);
    expectIndexOnly(Plan("SELECT COUNT(*) FROM FeedItem WHERE FeedId = 3 AND IsArchived = 0 AND "
                         "IsRemoved = 0"),
                    "feed total");
    // Rows of a page and a search folder's count go by primary key.
    for (const std::string& sql : {detail::ItemRowsSql({5, 3, 9}), detail::UnreadAmongSql({1, 2}),
                                   detail::ItemListSql(TItemFilter::Id, {4, 1, 8}, TItemSort())})
        EXPECT_NE(Plan(sql).find("INTEGER PRIMARY KEY"), std::string::npos) << sql;
}

} // namespace
