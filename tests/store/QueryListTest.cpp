// The item list, the rows of a page and the groups over a real database file.
#include "StoreFixture.h"

#include "store/BRFeedItems.h"
#include "store/BRItemQueries.h"

#include <cmath>
#include <optional>
#include <random>

using namespace brontle;
using namespace brontle::test;

namespace {

// One FeedItem row as a test writes it; unset columns are stored as null.
struct Item {
    // Every test sets the feed; -1 belongs to no feed.
    int feedId = -1;
    // An empty optional binds as NULL.
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> author = std::nullopt;
    std::optional<std::string> subject = std::nullopt;
    std::optional<double> published = std::nullopt;
    std::optional<double> firstSeen = std::nullopt;
    // Status, flag and enclosures default to 0, not NULL; a test passes std::nullopt to store NULL
    // in them.
    std::optional<int> status = 0;
    std::optional<int> flag = 0;
    std::optional<int> enclosures = 0;
    // Non-zero archived or removed hides the item from lists, groups and counts.
    int archived = 0;
    int removed = 0;
};

// Wednesday 2 March 2005, 10:00: the worked example of the date buckets. (A function: the
// store's calendar constants are not set before static initialisation is over.)
double Now() {
    return DateTimeFromLocal(2005, 3, 2, 10);
}

// The hour defaults to noon; FillMixedStore passes 0 and 23 to put items at the very start and end
// of a day.
double Day(int year, int month, int day, int hour = 12) {
    return DateTimeFromLocal(year, month, day, hour);
}

} // namespace

namespace brontle {
// gtest looks this function up to print a group in failure messages as its quoted caption and its
// size.
void PrintTo(const TItemGroup& group, std::ostream* out) {
    *out << '"' << group.caption << "\" " << group.size;
}
} // namespace brontle

namespace {

class QueryListTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // The item query indexes are built first, so lists run over the same indexes the program
        // uses.
        EnsureItemQueryIndexes(Db());
        feeds_ = IdOfType(ntFeeds);
        feedA_ = Add("http://a.example/feed", feeds_);
        feedB_ = Add("http://b.example/feed", feeds_);
    }

    // Binds each field as given, nulls included, and returns the new row's id.
    int Insert(const Item& item) {
        Db().Prepare("INSERT INTO FeedItem (FeedId, Title, Author, Subject, PublishedDate, "
                     "FirstSeen, FeedItemStatus, FlagStatus, ContainsEnclosures, IsArchived, "
                     "IsRemoved) VALUES (:FeedId, :Title, :Author, :Subject, :Published, "
                     ":FirstSeen, :Status, :Flag, :Enclosures, :Archived, :Removed)")
            .Bind("FeedId", item.feedId)
            .Bind("Title", item.title)
            .Bind("Author", item.author)
            .Bind("Subject", item.subject)
            .Bind("Published", item.published)
            .Bind("FirstSeen", item.firstSeen)
            .Bind("Status", item.status)
            .Bind("Flag", item.flag)
            .Bind("Enclosures", item.enclosures)
            .Bind("Archived", item.archived)
            .Bind("Removed", item.removed)
            .Execute();
        return static_cast<int>(Db().LastInsertId());
    }

    // A mixed store: ties, nulls, empty texts, flags above 1, unknown statuses, dates in every
    // bucket, in the future and missing, and hidden items that must not count.
    void FillMixedStore();

    // Copies the list's ids into a vector so whole lists compare with one EXPECT_EQ.
    std::vector<int> Ids(const TItemList& list) {
        return std::vector<int>(list.Ids().begin(), list.Ids().end());
    }

    int feeds_ = -1, feedA_ = -1, feedB_ = -1;
};

// --- The list ------------------------------------------------------------------------------------

TEST_F(QueryListTest, ListsOnlyListedItemsOfTheGivenFeedsOrItems) {
    const int a1 = Insert({.feedId = feedA_, .title = "a1", .published = Day(2005, 1, 1)});
    const int a2 = Insert({.feedId = feedA_, .title = "a2", .published = Day(2005, 1, 3)});
    Insert({.feedId = feedA_, .title = "archived", .published = Day(2005, 1, 2), .archived = 1});
    const int removed =
        Insert({.feedId = feedA_, .title = "removed", .published = Day(2005, 1, 4), .removed = 1});
    const int b1 =
        Insert({.feedId = feedB_, .title = "b1", .published = Day(2005, 1, 2), .status = 2});

    // A default sort puts newer published dates first, so a2 (3 Jan) comes before a1 (1 Jan).
    const TItemSort newestFirst;
    EXPECT_EQ(Ids(OpenItemList(TItemFilter::FeedId, {feedA_}, newestFirst)),
              (std::vector<int>{a2, a1}));
    TItemList both = OpenItemList(TItemFilter::FeedId, {feedA_, feedB_}, newestFirst);
    // Across both feeds: a2 (3 Jan), b1 (2 Jan), a1 (1 Jan); the archived and the removed item are
    // left out.
    EXPECT_EQ(Ids(both), (std::vector<int>{a2, b1, a1}));
    // b1 was stored with status code 2, which reads back as fisRead.
    EXPECT_EQ(both.StatusAt(1), fisRead);
    // Positions are zero-based; an item that is not listed has no position.
    EXPECT_EQ(both.PositionOf(a1), 2u);
    EXPECT_EQ(both.PositionOf(removed), std::nullopt);
    // IdsAt(start, count) stops at the list's end: from 1 it returns two ids, and from 3 (the
    // count) none.
    EXPECT_EQ(both.IdsAt(1, 10), (std::vector<int>{b1, a1}));
    EXPECT_TRUE(both.IdsAt(3, 10).empty());

    // A search's list names items; removed ones stay hidden there too.
    EXPECT_EQ(Ids(OpenItemList(TItemFilter::Id, {b1, removed, a1}, TItemSort("Title", true))),
              (std::vector<int>{a1, b1}));
    // An empty id list and an unknown feed both give an empty list.
    EXPECT_TRUE(OpenItemList(TItemFilter::FeedId, {}, newestFirst).Empty());
    EXPECT_TRUE(OpenItemList(TItemFilter::FeedId, {9999}, newestFirst).Empty());
}

TEST_F(QueryListTest, EqualSortValuesComeInIdOrderOfTheSameDirection) {
    std::vector<int> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(Insert({.feedId = feedA_, .title = "Same"}));
    // Inserted last, so it has the highest id but sorts first by title.
    const int first = Insert({.feedId = feedA_, .title = "Another"});

    // Ascending, the four equal titles come in rising id order; descending, the whole list is the
    // exact reverse, ties included.
    EXPECT_EQ(Ids(OpenItemList(TItemFilter::FeedId, {feedA_}, TItemSort("Title", true))),
              (std::vector<int>{first, ids[0], ids[1], ids[2], ids[3]}));
    EXPECT_EQ(Ids(OpenItemList(TItemFilter::FeedId, {feedA_}, TItemSort("Title", false))),
              (std::vector<int>{ids[3], ids[2], ids[1], ids[0], first}));
}

TEST_F(QueryListTest, StatusesOutsideTheCodesAreKeptAsUnknown) {
    // A NULL status and the out-of-range code 300 both read as the unknown status; a valid code
    // reads as itself.
    Insert({.feedId = feedA_, .title = "a", .status = std::nullopt});
    Insert({.feedId = feedA_, .title = "b", .status = 300});
    Insert({.feedId = feedA_, .title = "c", .status = FeedItemStatusCode(fisLocalDraft)});
    TItemList list = OpenItemList(TItemFilter::FeedId, {feedA_}, TItemSort("Title", true));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.StatusAt(0), FeedItemStatusOfCode(TItemList::kUnknownStatus));
    EXPECT_EQ(list.StatusAt(1), FeedItemStatusOfCode(TItemList::kUnknownStatus));
    EXPECT_EQ(list.StatusAt(2), fisLocalDraft);
}

// --- Rows ----------------------------------------------------------------------------------------

TEST_F(QueryListTest, RowsComeBackInTheOrderOfTheIdsAsked) {
    // One row with every column set, written by raw SQL so that all the fields of TItemRow can be
    // checked.
    Db().Prepare(
            "INSERT INTO FeedItem (FeedId, Title, Description, ItemGuid, Permalink, "
            "PublishedDate, RawPublishedDate, FirstSeen, FeedItemStatus, IsArchived, IsConflict, "
            "Author, Subject, CommentsRssUrl, CommentsUrl, CommentsRssETag, "
            "CommentsRssLastModified, ContainsEnclosures, FlagStatus, CommentsPostUrl) VALUES "
            "(:F, 'Title <b>x</b>', '<p>Text</p>', 'guid-1', 'http://a.example/1', 38413.5, "
            "'Wed, 02 Mar 2005 12:00:00 GMT', 38413.75, 1, 0, 1, 'Ann', 'News', "
            "'http://a.example/1/rss', 'http://a.example/1#c', '\"e1\"', 'Wed, 02 Mar 2005', 1, "
            "1, 'http://a.example/1/post')")
        .Bind("F", feedA_)
        .Execute();
    const int full = static_cast<int>(Db().LastInsertId());
    // Only the feed is set; status, flag and enclosures are NULL as well.
    const int bare = Insert({.feedId = feedB_,
                             .status = std::nullopt,
                             .flag = std::nullopt,
                             .enclosures = std::nullopt});
    const int other = Insert({.feedId = feedA_, .title = "other"});

    // Asks for an unknown id and for `full` twice. The result has one slot per asked id, in the
    // asked order, and is empty where no row exists.
    auto rows = LoadItemRows({bare, 424242, full, other, full});
    ASSERT_EQ(rows.size(), 5u);
    ASSERT_TRUE(rows[0] && rows[2] && rows[3] && rows[4]);
    EXPECT_FALSE(rows[1]) << "an id without a row";
    EXPECT_EQ(rows[3]->id, other);
    EXPECT_EQ(rows[4]->id, full) << "an id asked twice fills both places";

    const TItemRow& r = *rows[2];
    EXPECT_EQ(r.id, full);
    EXPECT_EQ(r.title, "Title <b>x</b>");
    EXPECT_EQ(r.description, "<p>Text</p>");
    EXPECT_EQ(r.itemGuid, "guid-1");
    EXPECT_EQ(r.permalink, "http://a.example/1");
    EXPECT_EQ(r.publishedDate, 38413.5);
    EXPECT_EQ(r.rawPublishedDate, "Wed, 02 Mar 2005 12:00:00 GMT");
    EXPECT_EQ(r.firstSeen, 38413.75);
    EXPECT_EQ(r.status, fisUnreadComments);
    EXPECT_FALSE(r.isArchived);
    EXPECT_TRUE(r.isConflict);
    EXPECT_EQ(r.author, "Ann");
    EXPECT_EQ(r.subject, "News");
    EXPECT_EQ(r.feedId, feedA_);
    EXPECT_EQ(r.commentsRssUrl, "http://a.example/1/rss");
    EXPECT_EQ(r.commentsUrl, "http://a.example/1#c");
    EXPECT_EQ(r.commentsRssETag, "\"e1\"");
    EXPECT_EQ(r.commentsRssLastModified, "Wed, 02 Mar 2005");
    EXPECT_TRUE(r.containsEnclosures);
    EXPECT_EQ(r.flagStatus, kFlagFlagged);
    EXPECT_EQ(r.commentsPostUrl, "http://a.example/1/post");

    const TItemRow& empty = *rows[0];
    EXPECT_EQ(empty.feedId, feedB_);
    EXPECT_EQ(empty.title, "");
    // NULL dates come back as empty optionals, not as 0.
    EXPECT_FALSE(empty.publishedDate);
    EXPECT_FALSE(empty.firstSeen);

    EXPECT_TRUE(LoadItemRows({}).empty());
}

TEST_F(QueryListTest, APageStaysInListOrderAfterItsSortValuesChange) {
    // Sorted by status, then one item is marked read without rebuilding the list (as the
    // delayed marking does): the page must still fill the rows the list has for its ids.
    std::vector<int> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(Insert({.feedId = feedA_, .title = "t" + std::to_string(i), .status = 0}));
    TItemList list = OpenItemList(TItemFilter::FeedId, {feedA_}, TItemSort("FeedItemStatus", true));
    // Changed after the list was opened; the list keeps the order and ids it read.
    Db().Execute("UPDATE FeedItem SET FeedItemStatus = 2 WHERE Id = " + std::to_string(ids[0]));

    // The page is taken from the list as opened, and each loaded row must fill the slot of its own
    // id.
    const std::vector<int> page = list.IdsAt(0, 5);
    auto rows = LoadItemRows(page);
    ASSERT_EQ(rows.size(), page.size());
    for (std::size_t i = 0; i < page.size(); ++i) {
        ASSERT_TRUE(rows[i]);
        EXPECT_EQ(rows[i]->id, page[i]) << "row " << i;
    }
}

// --- Groups --------------------------------------------------------------------------------------

// The caption an item of the list must be under, worked out from its own row.
std::string ExpectedCaption(const TItemSort& sort, Statement& row, const TDateBoundaries& b) {
    // Works out the caption from the column value alone, apart from CountItemGroups. NULL gives an
    // empty status or value caption, Unflagged, No Enclosures or Older. Any flag above 0 is
    // Flagged, so 2 is flagged and -1 is not; any non-zero enclosure value counts as With
    // Enclosures.
    const bool null = row.IsNull(0);
    switch (GroupingOf(sort)) {
    case TItemGrouping::Status:
        return null ? "" : std::string(FeedItemStatusLabel(FeedItemStatusOfCode(row.Int(0))));
    case TItemGrouping::Flag:
        return !null && row.Int(0) > 0 ? "Flagged" : "Unflagged";
    case TItemGrouping::Enclosures:
        return !null && row.Int(0) != 0 ? "With Enclosures" : "No Enclosures";
    case TItemGrouping::Value:
        return null ? "" : row.Text(0);
    case TItemGrouping::DateBucket:
        if (null)
            return "Older";
        // std::floor drops the time of day, so the day alone picks the bucket; a day outside every
        // bucket is Older.
        auto bucket = DateBucketOf(std::floor(row.Real(0)), b);
        return bucket ? std::string(*bucket) : "Older";
    }
    // Reached only for a grouping value outside the cases above.
    return "?";
}

void QueryListTest::FillMixedStore() {
    // A fixed seed makes the same store on every run.
    std::mt19937 random(20050302);
    // Returns a value from 0 to n - 1.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Null, empty, two case variants, a non-ASCII name and a repeated "Bob" give ties and NULLs in
    // every text column.
    const std::vector<std::optional<std::string>> texts = {std::nullopt, "",    "Ann", "ann",
                                                           "Bob",        "Zoë", "Bob"};
    // Repeats, codes outside the known ones (42) and NULL.
    const std::vector<std::optional<int>> statuses = {0, 0, 1, 2, 2, 5, 11, std::nullopt, 42};
    const std::vector<std::optional<int>> flags = {0, 0, 1, 2, std::nullopt, -1};
    const std::vector<std::optional<int>> enclosures = {0, 1, std::nullopt, 0};
    // Days around 2 March 2005: future, today, yesterday, this week, this month, last month,
    // older, none; some share their exact time.
    const std::vector<std::optional<double>> dates = {
        Day(2005, 3, 4),      Day(2005, 3, 2, 0),    Day(2005, 3, 2, 9), Day(2005, 3, 1),
        Day(2005, 2, 28, 23), Day(2005, 2, 14),      Day(2005, 2, 1, 0), Day(2005, 1, 31),
        Day(2005, 1, 1, 0),   Day(2004, 12, 31, 23), Day(2003, 6, 1),    std::nullopt,
        Day(2005, 3, 1)};
    // 240 items; every third one (i % 3 == 0) goes to feed B, so A holds 160 and B holds 80.
    for (int i = 0; i < 240; ++i) {
        Item item;
        item.feedId = i % 3 == 0 ? feedB_ : feedA_;
        item.title = texts[static_cast<std::size_t>(pick(static_cast<int>(texts.size())))];
        item.author = texts[static_cast<std::size_t>(pick(static_cast<int>(texts.size())))];
        item.subject = texts[static_cast<std::size_t>(pick(static_cast<int>(texts.size())))];
        item.published = dates[static_cast<std::size_t>(pick(static_cast<int>(dates.size())))];
        item.firstSeen = dates[static_cast<std::size_t>(pick(static_cast<int>(dates.size())))];
        item.status = statuses[static_cast<std::size_t>(pick(static_cast<int>(statuses.size())))];
        item.flag = flags[static_cast<std::size_t>(pick(static_cast<int>(flags.size())))];
        item.enclosures =
            enclosures[static_cast<std::size_t>(pick(static_cast<int>(enclosures.size())))];
        // About one item in 15 is archived and, chosen on its own, about one in 15 is removed.
        item.archived = pick(15) == 0;
        item.removed = pick(15) == 0;
        Insert(item);
    }
}

TEST_F(QueryListTest, GroupsLieOverTheListForEverySortColumnAndDirection) {
    FillMixedStore();
    const TDateBoundaries boundaries = ComputeDateBoundaries(Now());

    struct Filter {
        TItemFilter filter;
        std::vector<int> ids;
    };
    std::vector<int> someItems;
    // The odd ids from 1 to 239, 120 of them, for the search filter.
    for (int id = 1; id <= 240; id += 2)
        someItems.push_back(id);
    const Filter filters[] = {{TItemFilter::FeedId, {feedA_}},
                              {TItemFilter::FeedId, {feedA_, feedB_}},
                              {TItemFilter::Id, someItems}};

    for (const auto& f : filters) {
        for (std::string_view column : kSortableItemColumns) {
            for (bool ascending : {true, false}) {
                const TItemSort sort(column, ascending);
                SCOPED_TRACE(std::string(column) + (ascending ? " ascending" : " descending") +
                             ", " + std::string(FilterColumnName(f.filter)) + " filter of " +
                             std::to_string(f.ids.size()));
                TItemList list = OpenItemList(f.filter, f.ids, sort);
                // The list's own count is passed in, so the groups are counted against the same
                // total.
                TItemGroups groups =
                    CountItemGroups(f.filter, f.ids, list.Count(), sort, boundaries);
                ASSERT_FALSE(list.Empty());
                ASSERT_FALSE(groups.empty());

                std::size_t total = 0;
                // Each group is non-empty, and neighbours differ in caption, so the items of one
                // caption never form two runs.
                for (std::size_t g = 0; g < groups.size(); ++g) {
                    EXPECT_GT(groups[g].size, 0u);
                    if (g > 0) {
                        EXPECT_NE(groups[g].caption, groups[g - 1].caption) << "split run";
                    }
                    total += groups[g].size;
                }
                // The group sizes must add up to the list's count exactly.
                ASSERT_EQ(total, list.Count());

                // One prepared statement, reset and rebound for each item.
                Statement value =
                    Db().Prepare("SELECT " + std::string(column) + " FROM FeedItem WHERE Id = :Id");
                // `position` walks the list in step with the groups: group g covers the next
                // group.size positions.
                std::size_t position = 0;
                for (const auto& group : groups) {
                    for (std::size_t k = 0; k < group.size; ++k, ++position) {
                        value.Reset();
                        value.Bind("Id", list.IdAt(position));
                        ASSERT_TRUE(value.Step());
                        ASSERT_EQ(ExpectedCaption(sort, value, boundaries), group.caption)
                            << "item " << list.IdAt(position) << " at " << position;
                    }
                }
            }
        }
    }
}

TEST_F(QueryListTest, DateBucketsOfTheWorkedExample) {
    // Now is Wednesday 2 March 2005, 10:00. The test expects: 3 and 2 March under Today, 1 March
    // under Yesterday, 28 February under This Week, 27 and 1 February under This Month, 15 January
    // under Last Month, 31 December and the dateless item under Older.
    const TDateBoundaries b = ComputeDateBoundaries(Now());
    Insert({.feedId = feedA_, .published = Day(2005, 3, 3)}); // tomorrow: Today
    Insert({.feedId = feedA_, .published = Day(2005, 3, 2)});
    Insert({.feedId = feedA_, .published = Day(2005, 3, 1)});
    Insert({.feedId = feedA_, .published = Day(2005, 2, 28)});
    Insert({.feedId = feedA_, .published = Day(2005, 2, 27)});
    Insert({.feedId = feedA_, .published = Day(2005, 2, 1)});
    Insert({.feedId = feedA_, .published = Day(2005, 1, 15)});
    Insert({.feedId = feedA_, .published = Day(2004, 12, 31)});
    // No date at all, so it goes under Older.
    Insert({.feedId = feedA_}); // no date
    // Removed, so it is neither listed nor counted; that leaves 9.
    Insert({.feedId = feedA_, .published = Day(2005, 3, 2), .removed = 1});

    const TItemSort newestFirst("PublishedDate", false);
    const TItemGroups expected = {{"Today", 2},      {"Yesterday", 1},  {"This Week", 1},
                                  {"This Month", 2}, {"Last Month", 1}, {"Older", 2}};
    EXPECT_EQ(CountItemGroups(TItemFilter::FeedId, {feedA_}, 9, newestFirst, b), expected);

    // Ascending gives the same groups in exactly the reverse order.
    TItemGroups reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(
        CountItemGroups(TItemFilter::FeedId, {feedA_}, 9, TItemSort("PublishedDate", true), b),
        reversed);
}

TEST_F(QueryListTest, OlderTakesWhatTheBucketsLeave) {
    const TDateBoundaries b = ComputeDateBoundaries(Now());
    for (int i = 0; i < 20; ++i)
        Insert({.feedId = feedA_, .published = Day(2005, 2, 1 + i)});
    for (int i = 0; i < 30; ++i)
        Insert({.feedId = feedA_, .published = Day(2004, 1, 1 + i)});
    const TItemSort sort("PublishedDate", false);
    TItemGroups groups = CountItemGroups(TItemFilter::FeedId, {feedA_}, 50, sort, b);
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.back(), (TItemGroup{"Older", 30}));

    // Nothing recent: "Older" alone; an empty list: no groups at all.
    EXPECT_EQ(CountItemGroups(TItemFilter::FeedId, {feedB_}, 0, sort, b), TItemGroups{});
    Insert({.feedId = feedB_, .published = Day(2001, 1, 1)});
    EXPECT_EQ(CountItemGroups(TItemFilter::FeedId, {feedB_}, 1, sort, b),
              (TItemGroups{{"Older", 1}}));
    // No feeds at all also gives no groups.
    EXPECT_EQ(CountItemGroups(TItemFilter::FeedId, {}, 0, sort, b), TItemGroups{});
}

TEST_F(QueryListTest, ReceivedDateSortGroupsByTheDayReceived) {
    // Old items fetched today: a list sorted by received date shows them first, under "Today".
    const TDateBoundaries b = ComputeDateBoundaries(Now());
    // Published in 2003 but first seen today, so a FirstSeen sort puts it first and under Today.
    const int oldToday =
        Insert({.feedId = feedA_, .published = Day(2003, 1, 1), .firstSeen = Day(2005, 3, 2, 9)});
    // First seen on 20 February, which the test expects under This Month.
    const int newLastWeek =
        Insert({.feedId = feedA_, .published = Day(2005, 3, 2), .firstSeen = Day(2005, 2, 20)});
    const TItemSort sort("FirstSeen", false);
    EXPECT_EQ(Ids(OpenItemList(TItemFilter::FeedId, {feedA_}, sort)),
              (std::vector<int>{oldToday, newLastWeek}));
    EXPECT_EQ(CountItemGroups(TItemFilter::FeedId, {feedA_}, 2, sort, b),
              (TItemGroups{{"Today", 1}, {"This Month", 1}}));
}

TEST_F(QueryListTest, ValueGroupsAndTheirCaptions) {
    const TDateBoundaries b = ComputeDateBoundaries(Now());
    // Four items: the NULL and the empty author share the empty caption, and status codes 0, 0, 2
    // and 8 are expected as Unread, Unread, Read and Local Draft.
    Insert({.feedId = feedA_, .author = "Bob", .status = 0, .flag = 0, .enclosures = 1});
    Insert({.feedId = feedA_, .author = std::nullopt, .status = 2, .flag = 0, .enclosures = 0});
    Insert({.feedId = feedA_, .author = "", .status = 0, .flag = 0, .enclosures = 0});
    Insert({.feedId = feedA_, .author = "Bob", .status = 8, .flag = 0, .enclosures = 0});

    auto groups = [&](const char* column, bool ascending) {
        return CountItemGroups(TItemFilter::FeedId, {feedA_}, 4, TItemSort(column, ascending), b);
    };
    EXPECT_EQ(groups("FlagStatus", true), (TItemGroups{{"Unflagged", 4}}));
    EXPECT_EQ(groups("Author", true), (TItemGroups{{"", 2}, {"Bob", 2}}));
    EXPECT_EQ(groups("Author", false), (TItemGroups{{"Bob", 2}, {"", 2}}));
    EXPECT_EQ(groups("FeedItemStatus", true),
              (TItemGroups{{"Unread", 2}, {"Read", 1}, {"Local Draft", 1}}));
    EXPECT_EQ(groups("ContainsEnclosures", false),
              (TItemGroups{{"With Enclosures", 1}, {"No Enclosures", 3}}));

    // With ids 1 to 4 this sets flags 1, 2, 0, 1: three Flagged and one Unflagged.
    Db().Execute("UPDATE FeedItem SET FlagStatus = Id % 3");
    EXPECT_EQ(groups("FlagStatus", false), (TItemGroups{{"Flagged", 3}, {"Unflagged", 1}}));
}

// --- One snapshot --------------------------------------------------------------------------------

TEST_F(QueryListTest, AListAndItsGroupsSeeTheSameItemsWhileAnotherConnectionWrites) {
    for (int i = 0; i < 5; ++i)
        Insert({.feedId = feedA_, .author = "Ann", .published = Day(2005, 3, 2)});
    // A second connection to the same database file writes while the first reads.
    Connection writer(DatabaseFile(), Connection::Mode::Existing);
    const std::string insert = "INSERT INTO FeedItem (FeedId, Author, PublishedDate) VALUES (" +
                               std::to_string(feedA_) + ", 'Ann', " +
                               std::to_string(Day(2005, 3, 2)) + ")";
    // The clock is read between the list and the groups: a refresh lands right there.
    int writes = 0;
    // Each call to the clock inserts a row before returning the time. A write therefore lands
    // between reading the list and counting the groups, and the totals still agree only if both
    // reads share one snapshot.
    auto clock = [&] {
        writer.Execute(insert);
        ++writes;
        return Now();
    };
    for (const char* column : {"PublishedDate", "Author"}) {
        TItemListing listing = OpenGroupedItemList(TItemFilter::FeedId, {feedA_}, true,
                                                   TItemSort(column, false), clock);
        std::size_t total = 0;
        for (const auto& group : listing.groups)
            total += group.size;
        EXPECT_EQ(total, listing.list.Count()) << column;
        // The snapshot's transaction has ended once the listing is returned.
        EXPECT_FALSE(Db().InTransaction());
    }
    // The clock was read once per grouped listing.
    EXPECT_EQ(writes, 2);
    // Both writes are visible once the snapshots are over: 5 + 2 items.
    EXPECT_EQ(OpenItemList(TItemFilter::FeedId, {feedA_}, TItemSort()).Count(), 7u);

    // Without groups the clock is not needed; inside a caller's transaction its snapshot holds.
    TItemListing plain =
        OpenGroupedItemList(TItemFilter::FeedId, {feedA_}, false, TItemSort(), Now);
    EXPECT_TRUE(plain.groups.empty());
    EXPECT_EQ(plain.list.Count(), 7u);
    // Inside a caller's transaction the listing leaves that transaction open, so COMMIT still has
    // one to end.
    Db().Execute("BEGIN");
    OpenGroupedItemList(TItemFilter::FeedId, {feedA_}, true, TItemSort(), Now);
    EXPECT_TRUE(Db().InTransaction());
    Db().Execute("COMMIT");
}

TEST_F(QueryListTest, EngineErrorsReachTheCallerAndEndTheSnapshot) {
    Insert({.feedId = feedA_, .title = "x"});
    // Any query that reads Author now fails in the engine.
    Db().Execute("ALTER TABLE FeedItem RENAME COLUMN Author TO Writer");
    EXPECT_THROW(
        OpenGroupedItemList(TItemFilter::FeedId, {feedA_}, true, TItemSort("Author", true), Now),
        EDatabaseError);
    // The failure must not leave the snapshot's transaction open.
    EXPECT_FALSE(Db().InTransaction());
    // Loading rows fails the same way and throws to the caller.
    EXPECT_THROW(LoadItemRows({1}), EDatabaseError);
    // The list itself does not read the author.
    EXPECT_EQ(OpenItemList(TItemFilter::FeedId, {feedA_}, TItemSort("Title", true)).Count(), 1u);
}

} // namespace
