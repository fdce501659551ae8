// Large lists over a real store, from a search that matches many items and from a folder of feeds
// with many items: the list shows its first page at once and the whole list right after, with the
// same items, order and groups, the rows on screen, the selection and the current item where they
// were; a list asked for meanwhile is not overwritten by the late rest.
#include "ItemListTestSupport.h"
#include "app/ItemListPane.h"
#include "app/ItemListView.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRSearch.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace brontle::test {
namespace {

bool WaitUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Runs the event loop a while, giving a late rest of a list every chance to come.
void LetTheEventLoopRun() {
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class ListFirstPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Options().SetMarkAsReadOnSelection(false);
        Options().SetUseOverView(false);
        Options().SetSortBy("PublishedDate");
        Options().SetSortByDir(false);
        folder = db.addFolder("Stones", db.nodeOfType(ntFeeds));
        small = db.addFeed("http://127.0.0.1:1/small.xml", folder, "Small");
        db.addItems(small, 12, 0);
    }

    // `count` items named "<word> <i>" in the feed `feedOf(i)` gives, spread over a few days;
    // every fifth shares its date with the one before (ties go by id) and a few have no date.
    void addStones(int count, const std::string& word, const std::function<int(int)>& feedOf) {
        Connection& c = SharedConnection();
        Transaction t(c);
        Statement s = c.Prepare("INSERT INTO FeedItem (FeedId, Title, Description, "
                                "FeedItemStatus, PublishedDate) VALUES (:F, :T, :D, :S, :P)");
        const double now = DatabaseNow();
        for (int i = 0; i < count; ++i) {
            s.Bind("F", feedOf(i))
                .Bind("T", word + " " + std::to_string(i))
                .Bind("D", "<p>a round stone</p>")
                .Bind("S", i % 3 == 0 ? 0 : 2)
                .Bind("P", i % 97 == 0 ? std::optional<double>()
                                       : now - double((i - i % 5 / 4) % 4000) / 100.0);
            s.Execute();
            s.Reset();
        }
        t.Commit();
    }

    void open(bool grouped) {
        Options().SetUseGroupBy(grouped);
        window = std::make_unique<TMainReaderForm>(std::make_unique<TWindowServices>());
        window->resize(1000, 800);
        window->show();
        list().setGrouping(grouped);
    }

    TItemListPane& list() { return *window->itemListPane(); }

    // Fills the list with `fill`, in groups and without: first a page that is the head of
    // `whole`, then `whole` itself with the selection, current row and top row in place and the
    // count said once.
    void expectFirstPageThenWhole(const std::function<void()>& fill,
                                  const std::function<TItemListing(bool grouped)>& whole) {
        for (bool grouped : {false, true}) {
            SCOPED_TRACE(grouped ? "in groups" : "without groups");
            open(grouped);
            ASSERT_EQ(list().grouping(), grouped);
            const TItemListing expected = whole(grouped);
            QSignalSpy counts(&list(), &TItemListPane::itemCountChanged);

            fill();
            ASSERT_FALSE(list().listComplete());
            const int firstPage = list().itemCount();
            ASSERT_GT(firstPage, 30);
            ASSERT_LT(std::size_t(firstPage), expected.list.Count());
            EXPECT_EQ(list().list().Ids(), expected.list.IdsAt(0, std::size_t(firstPage)));
            // The count waits for the whole list rather than showing the page's size.
            EXPECT_EQ(counts.count(), 0);

            list().selectPosition(4, false);
            list().selectPosition(6, true);
            const int topRow = list().view()->topRow();
            const int currentRow = list().currentRow();
            const int fourth = list().list().IdAt(4), sixth = list().list().IdAt(6);

            ASSERT_TRUE(WaitUntil([&] { return list().listComplete(); }));
            EXPECT_EQ(list().list().Ids(), expected.list.Ids());
            EXPECT_EQ(list().groups(), grouped ? expected.groups : TItemGroups{});
            EXPECT_EQ(list().selectedItemIds(), (std::vector<int>{fourth, sixth}));
            EXPECT_EQ(list().currentRow(), currentRow);
            EXPECT_EQ(list().view()->topRow(), topRow);
            ASSERT_GE(counts.count(), 1);
            EXPECT_EQ(counts.last().at(0).toString(),
                      QString::number(expected.list.Count()) + " Items");
            window.reset();
        }
    }

    TReaderFixture db;
    int folder = -1;
    int small = -1;
    std::unique_ptr<TMainReaderForm> window;
};

// Enough matches for a search's first page to come alone.
constexpr int kMatches = static_cast<int>(kManySearchMatches) + 500;

class SearchFirstPageTest : public ListFirstPageTest {
protected:
    void SetUp() override {
        ListFirstPageTest::SetUp();
        pebbles = db.addFeed("http://127.0.0.1:1/pebbles.xml", folder, "Pebbles");
        addStones(kMatches, "pebble", [this](int) { return pebbles; });
    }
    int pebbles = -1;
};

TEST_F(SearchFirstPageTest, FirstPageAtOnceThenTheWholeListWithRowsAndSelectionInPlace) {
    expectFirstPageThenWhole([this] { ASSERT_TRUE(list().fillSearch(*SearchSource("pebble"))); },
                             [](bool grouped) {
                                 TItemListing whole = *SearchItems("pebble", grouped);
                                 EXPECT_EQ(whole.list.Count(), std::size_t(kMatches));
                                 return whole;
                             });
}

TEST_F(SearchFirstPageTest, AListAskedForMeanwhileIsNotOverwrittenByTheRest) {
    open(false);
    ASSERT_TRUE(list().fillSearch(*SearchSource("pebble")));
    ASSERT_FALSE(list().listComplete());
    list().fillList(TItemFilter::FeedId, {small});
    LetTheEventLoopRun();
    EXPECT_TRUE(list().listComplete());
    EXPECT_EQ(list().itemCount(), 12);
}

// Enough items in two feeds together for a folder's first page to come alone, and fewer than
// that in either feed alone.
constexpr int kItems = static_cast<int>(kManyListedItems) + 500;

class FeedFirstPageTest : public ListFirstPageTest {
protected:
    void SetUp() override {
        ListFirstPageTest::SetUp();
        pebbles = db.addFeed("http://127.0.0.1:1/pebbles.xml", folder, "Pebbles");
        cobbles = db.addFeed("http://127.0.0.1:1/cobbles.xml", folder, "Cobbles");
        // The two feeds' items interleave in the list.
        addStones(kItems, "stone", [this](int i) { return i % 7 == 0 ? cobbles : pebbles; });
    }
    int pebbles = -1;
    int cobbles = -1;
};

TEST_F(FeedFirstPageTest, FirstPageAtOnceThenTheWholeListWithRowsAndSelectionInPlace) {
    const std::vector<int> feeds = {pebbles, cobbles, small};
    expectFirstPageThenWhole([&] { list().fillList(TItemFilter::FeedId, feeds); },
                             [&](bool grouped) {
                                 TItemListing whole =
                                     OpenGroupedItemList(TItemFilter::FeedId, feeds, grouped);
                                 EXPECT_EQ(whole.list.Count(), std::size_t(kItems + 12));
                                 return whole;
                             });
}

TEST_F(FeedFirstPageTest, ASmallFeedIsListedWholeAtOnceAndAnotherListIsNotOverwritten) {
    open(false);
    list().fillList(TItemFilter::FeedId, {pebbles});
    EXPECT_TRUE(list().listComplete());
    EXPECT_EQ(list().itemCount(), kItems - (kItems + 6) / 7);

    list().fillList(TItemFilter::FeedId, {pebbles, cobbles});
    ASSERT_FALSE(list().listComplete());
    list().fillList(TItemFilter::FeedId, {small});
    LetTheEventLoopRun();
    EXPECT_TRUE(list().listComplete());
    EXPECT_EQ(list().itemCount(), 12);
}

} // namespace
} // namespace brontle::test
