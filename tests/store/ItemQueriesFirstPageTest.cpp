// The first page of a feed's or folder's list over a real database file: it is the head of the
// whole list in every order, groups included, and it is read only where it is quicker.
#include "StoreFixture.h"

#include "store/BRItemQueries.h"

#include <algorithm>
#include <optional>
#include <random>

using namespace brontle;
using namespace brontle::test;

namespace {

class ItemQueriesFirstPageTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        EnsureItemQueryIndexes(Db());
        const int feeds = IdOfType(ntFeeds);
        for (const char* address : {"http://a.example/", "http://b.example/", "http://c.example/"})
            feeds_.push_back(Add(address, feeds));
        // Three feeds whose items interleave in every order: shared dates and titles (ties go by
        // id), missing dates, flags and statuses, and items that are archived or removed.
        std::mt19937 random(21);
        Transaction t(Db());
        Statement insert = Db().Prepare(
            "INSERT INTO FeedItem (FeedId, Title, Author, PublishedDate, FirstSeen, "
            "FeedItemStatus, "
            "FlagStatus, IsArchived, IsRemoved) VALUES (:F, :T, :A, :P, :S, :St, :Fl, :Ar, :Rm)");
        const double now = DatabaseNow();
        for (int i = 0; i < 600; ++i) {
            const int feed = feeds_[std::size_t(random() % (i < 400 ? 2 : 3))];
            const unsigned pick = random() % 100;
            insert.Bind("F", feed)
                .Bind("T", "title " + std::to_string(random() % 40))
                .Bind("A", pick < 20 ? std::optional<std::string>()
                                     : "author " + std::to_string(pick % 7))
                .Bind("P", pick < 8 ? std::optional<double>() : now - double(random() % 120) / 3.0)
                .Bind("S", now - double(random() % 50))
                .Bind("St", int(random() % 3))
                .Bind("Fl", int(random() % 4 == 0 ? 1 + random() % 3 : 0))
                .Bind("Ar", int(pick == 50))
                .Bind("Rm", int(pick == 51));
            insert.Execute();
            insert.Reset();
        }
        t.Commit();
    }

    std::vector<int> feeds_;
};

TEST_F(ItemQueriesFirstPageTest, FirstPageIsTheHeadOfTheWholeList) {
    const TDateClock clock = SystemDateClock();
    const std::vector<std::vector<int>> sources = {{feeds_[0]}, feeds_, {feeds_[2], feeds_[0]}};
    for (const char* column :
         {"PublishedDate", "FirstSeen", "Title", "Author", "FeedItemStatus", "FlagStatus"}) {
        for (bool ascending : {false, true}) {
            const TItemSort sort(column, ascending);
            for (const auto& ids : sources) {
                const TItemSource source(TItemFilter::FeedId, ids);
                const TItemListing whole = OpenGroupedItemList(source, true, sort, clock);
                ASSERT_GT(whole.list.Count(), 100u);
                for (std::size_t count :
                     {std::size_t(1), std::size_t(7), std::size_t(60), std::size_t(1000)}) {
                    const std::string what = std::string(column) + (ascending ? " up" : " down") +
                                             " over " + std::to_string(ids.size()) +
                                             " feeds, first " + std::to_string(count);
                    auto page = OpenFirstListPage(source, count, true, sort, clock, 1);
                    ASSERT_TRUE(page) << what;
                    EXPECT_EQ(page->sort, sort);
                    EXPECT_EQ(page->list.Ids(), whole.list.IdsAt(0, count)) << what;
                    for (std::size_t i = 0; i < page->list.Count(); ++i)
                        ASSERT_EQ(page->list.StatusAt(i), whole.list.StatusAt(i)) << what;
                    EXPECT_EQ(page->groups, FirstGroups(whole.groups, page->list.Count())) << what;
                }
            }
        }
    }
}

TEST_F(ItemQueriesFirstPageTest, FirstPageOnlyWhereItIsQuicker) {
    const TDateClock clock = SystemDateClock();
    const TItemSort sort;
    const TItemSource feed(TItemFilter::FeedId, {feeds_[0]});
    const std::size_t listed = OpenItemList(feed, sort).Count();
    ASSERT_GT(listed, 100u);
    // Archived and removed items do not count towards a large list.
    EXPECT_TRUE(OpenFirstListPage(feed, 20, false, sort, clock, listed));
    EXPECT_EQ(OpenFirstListPage(feed, 20, false, sort, clock, listed + 1), std::nullopt);
    EXPECT_EQ(OpenFirstListPage(feed, 20, false, sort, clock), std::nullopt);
    // Given items, searches, and nothing to list are read whole.
    EXPECT_EQ(OpenFirstListPage(TItemSource(TItemFilter::Id, {1, 2, 3}), 2, false, sort, clock, 1),
              std::nullopt);
    EXPECT_EQ(OpenFirstListPage(TItemSource::SearchMatches("title"), 2, false, sort, clock, 1),
              std::nullopt);
    EXPECT_EQ(OpenFirstListPage(TItemSource(TItemFilter::FeedId, {}), 2, false, sort, clock, 1),
              std::nullopt);
    // A feed named twice is listed once.
    auto twice = OpenFirstListPage(TItemSource(TItemFilter::FeedId, {feeds_[0], feeds_[0]}), 1000,
                                   false, sort, clock, 1);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->list.Count(), listed);
}

} // namespace
