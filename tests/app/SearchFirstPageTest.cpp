// A search that matches many items over a real store: the list shows the first page of the
// matches at once and its whole list right after, with the rows on screen, the selection and the
// current item where they were; a list asked for meanwhile is not overwritten by the late rest.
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

// Enough matches for the first page to come alone, spread over a few days (groups by day).
constexpr int kMatches = static_cast<int>(kManySearchMatches) + 500;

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

class SearchFirstPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        Options().SetMarkAsReadOnSelection(false);
        Options().SetUseOverView(false);
        Options().SetSortBy("PublishedDate");
        Options().SetSortByDir(false);
        pebbles = db.addFeed("http://127.0.0.1:1/pebbles.xml", db.nodeOfType(ntFeeds), "Pebbles");
        others = db.addFeed("http://127.0.0.1:1/others.xml", db.nodeOfType(ntFeeds), "Others");
        db.addItems(others, 12, 0);
        Connection& c = SharedConnection();
        Transaction t(c);
        Statement s = c.Prepare("INSERT INTO FeedItem (FeedId, Title, Description, "
                                "FeedItemStatus, PublishedDate) VALUES (:F, :T, :D, :S, :P)");
        const double now = DatabaseNow();
        for (int i = 0; i < kMatches; ++i) {
            // Every fifth item shares its date with the one before, so ties are ordered by id;
            // a few have no date and come last.
            s.Bind("F", pebbles)
                .Bind("T", "pebble " + std::to_string(i))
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

    TReaderFixture db;
    int pebbles = -1;
    int others = -1;
    std::unique_ptr<TMainReaderForm> window;
};

TEST_F(SearchFirstPageTest, FirstPageAtOnceThenTheWholeListWithRowsAndSelectionInPlace) {
    for (bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "in groups" : "without groups");
        open(grouped);
        ASSERT_EQ(list().grouping(), grouped);
        const TItemListing whole = *SearchItems("pebble", grouped);
        ASSERT_EQ(whole.list.Count(), std::size_t(kMatches));
        QSignalSpy counts(&list(), &TItemListPane::itemCountChanged);

        ASSERT_TRUE(list().fillSearch(*SearchSource("pebble")));
        ASSERT_FALSE(list().listComplete());
        const int firstPage = list().itemCount();
        ASSERT_GT(firstPage, 30);
        ASSERT_LT(firstPage, kMatches);
        EXPECT_EQ(list().list().Ids(), whole.list.IdsAt(0, std::size_t(firstPage)));
        // The count waits for the whole list rather than showing the page's size.
        EXPECT_EQ(counts.count(), 0);

        list().selectPosition(4, false);
        list().selectPosition(6, true);
        const int topRow = list().view()->topRow();
        const int currentRow = list().currentRow();
        const int fourth = list().list().IdAt(4), sixth = list().list().IdAt(6);

        ASSERT_TRUE(WaitUntil([&] { return list().listComplete(); }));
        EXPECT_EQ(list().list().Ids(), whole.list.Ids());
        EXPECT_EQ(list().groups(), grouped ? whole.groups : TItemGroups{});
        EXPECT_EQ(list().selectedItemIds(), (std::vector<int>{fourth, sixth}));
        EXPECT_EQ(list().currentRow(), currentRow);
        EXPECT_EQ(list().view()->topRow(), topRow);
        ASSERT_GE(counts.count(), 1);
        EXPECT_EQ(counts.last().at(0).toString(), QString::number(kMatches) + " Items");
        window.reset();
    }
}

TEST_F(SearchFirstPageTest, AListAskedForMeanwhileIsNotOverwrittenByTheRest) {
    open(false);
    ASSERT_TRUE(list().fillSearch(*SearchSource("pebble")));
    ASSERT_FALSE(list().listComplete());
    list().fillList(TItemFilter::FeedId, {others});
    // The rest of the search would come from the event loop: give it every chance.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(list().listComplete());
    EXPECT_EQ(list().itemCount(), 12);
}

} // namespace
} // namespace brontle::test
