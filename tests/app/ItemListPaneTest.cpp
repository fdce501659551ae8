// The item list in a real window over a prepared database: the rows and groups of each sort
// column, selection across rebuilds, keys and clicks, Next Unread Item across feeds, the delayed
// mark-read job and Delete.
#include "app/ItemListPane.h"
#include "ItemListTestSupport.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/ItemListView.h"
#include "app/ReaderCommands.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>

namespace brontle {
namespace {

using test::TItemSpec;

// One feed with four items of known dates, titles, authors, statuses and flags:
//   banana  today 10:00      Zed   unread           flagged, enclosures
//   apple   yesterday 12:00  Amy   read
//   cherry  400 days ago     -     unread
//   date    today 09:00      Amy   unread comments
class ItemListPaneTest : public ::testing::Test, protected test::TReaderWindowFixture {
protected:
    ItemListPaneTest() {
        feeds = db().nodeOfType(ntFeeds);
        feed = db().addFeed("http://fruit.example/rss", feeds, "Fruit");
        const double today = double(std::int64_t(DatabaseNow()));
        banana = addItem(
            feed, {"Banana", today + 10.0 / 24, 0, "Zed", 1, true, "Yellow <b>and</b> long"});
        apple = addItem(feed, {"Apple", today - 1 + 0.5, 2, "Amy"});
        cherry = addItem(feed, {"Cherry", today - 400, 0, ""});
        date = addItem(feed, {"Date", today + 9.0 / 24, 1, "Amy"});
    }

    std::vector<int> listIds() {
        std::vector<int> ids;
        for (int id : list().list().Ids())
            ids.push_back(id);
        return ids;
    }
    QStringList headers() {
        QStringList out;
        for (int g = 0; g < list().rows().groupCount(); ++g)
            out << list().groupHeaderText(g).remove('\r');
        return out;
    }
    TItemListView& view() { return *list().view(); }
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {}, int column = kColTitle) {
        view().ensureRowVisible(row);
        const QRect cell = view().cellRect(row, column);
        ASSERT_FALSE(cell.isEmpty()) << "row " << row << " is not on screen";
        QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    void clickItem(int id, Qt::KeyboardModifiers modifiers = {}, int column = kColTitle) {
        auto p = list().list().PositionOf(id);
        ASSERT_TRUE(p);
        clickRow(list().rows().rowOfPosition(int(*p)), modifiers, column);
    }
    void key(int k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&view(), Qt::Key(k), modifiers);
    }
    int currentId() {
        const int p = list().currentPosition();
        return p >= 0 ? list().list().IdAt(std::size_t(p)) : -1;
    }
    void sortBy(const char* column, bool ascending) {
        Options().SetSortBy(column);
        Options().SetSortByDir(ascending);
        list().rebuild(TDisplayReason::NewList);
    }

    int feeds = -1, feed = -1, banana = -1, apple = -1, cherry = -1, date = -1;
};

TEST_F(ItemListPaneTest, EachSortColumnOrdersTheRowsAndCutsThemIntoGroups) {
    openWindow();
    list().setGrouping(true);
    selectNodes({feed});
    struct Case {
        const char* column;
        bool ascending;
        std::vector<int> order;
        QStringList groups;
    };
    const Case cases[] = {
        {"PublishedDate",
         false,
         {banana, date, apple, cherry},
         {"Date: Today (2 items)", "Date: Yesterday (1 item)", "Date: Older (1 item)"}},
        {"PublishedDate",
         true,
         {cherry, apple, date, banana},
         {"Date: Older (1 item)", "Date: Yesterday (1 item)", "Date: Today (2 items)"}},
        {"Title",
         true,
         {apple, banana, cherry, date},
         {"Title: Apple (1 item)", "Title: Banana (1 item)", "Title: Cherry (1 item)",
          "Title: Date (1 item)"}},
        {"Author",
         true,
         {cherry, apple, date, banana},
         {"Author: (none) (1 item)", "Author: Amy (2 items)", "Author: Zed (1 item)"}},
        {"FeedItemStatus",
         true,
         {banana, cherry, date, apple},
         {"Status: Unread (2 items)", "Status: Unread Comments (1 item)", "Status: Read (1 item)"}},
        {"FlagStatus",
         false,
         {banana, date, cherry, apple},
         {"Flag Status: Flagged (1 item)", "Flag Status: Unflagged (3 items)"}},
        {"ContainsEnclosures",
         false,
         {banana, date, cherry, apple},
         {"Enclosures: With Enclosures (1 item)", "Enclosures: No Enclosures (3 items)"}},
    };
    for (const Case& c : cases) {
        sortBy(c.column, c.ascending);
        EXPECT_EQ(listIds(), c.order) << c.column << " " << c.ascending;
        EXPECT_EQ(headers(), c.groups) << c.column << " " << c.ascending;
        // Each group's header row comes right before its first item; every item row has texts.
        const TItemListRows& rows = list().rows();
        int headerRows = 0;
        for (int row = 0; row < rows.rowCount(); ++row) {
            const TRowInfo info = rows.rowAt(row);
            if (info.kind == TRowKind::GroupHeader) {
                ++headerRows;
                EXPECT_EQ(rows.rowAt(row + 1).position, rows.groupFirstPosition(info.group));
            }
            if (info.kind == TRowKind::Item) {
                EXPECT_NE(list().page().at(info.position), nullptr) << "row " << row;
            }
        }
        EXPECT_EQ(headerRows, c.groups.size());
    }

    // Row texts: plain titles, the status images, bold only for unread.
    sortBy("Title", true);
    const TItemListRowText* b = list().page().at(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->title, "Banana");
    EXPECT_TRUE(b->flagged);
    EXPECT_TRUE(b->enclosures);
    EXPECT_EQ(list().statusImageAt(0), kImgRead);
    EXPECT_EQ(list().statusImageAt(1), kImgUnread);
    EXPECT_EQ(list().statusImageAt(3), kImgUnreadComments);
}

TEST_F(ItemListPaneTest, CollapsingAGroupHidesItsRowsAndShiftDownSkipsHeaders) {
    openWindow();
    list().setGrouping(true);
    selectNodes({feed}); // newest first: Today (banana, date), Yesterday (apple), Older (cherry)
    clickItem(banana);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier); // over the "Yesterday" header
    EXPECT_EQ(list().selectedItemIds(), (std::vector<int>{banana, date, apple}));
    EXPECT_EQ(currentId(), banana);
    key(Qt::Key_Up, Qt::ShiftModifier); // back: the far end leaves the range
    EXPECT_EQ(list().selectedItemIds(), (std::vector<int>{banana, date}));
    EXPECT_EQ(list().displayedIds(), (std::vector<int>{banana, date}));

    // A click on the group column of the first header collapses the group.
    const int rowsBefore = list().rows().rowCount();
    clickRow(0, {}, kColNodeDisplay);
    EXPECT_TRUE(list().rows().collapsed(0));
    EXPECT_EQ(list().rows().rowCount(), rowsBefore - 2);
    EXPECT_EQ(list().rows().rowOfPosition(0), -1);
    EXPECT_EQ(list().rows().rowAt(1).kind, TRowKind::GroupHeader); // "Yesterday" moved up
    EXPECT_EQ(list().rows().rowOfPosition(2), 2);
    // Keys skip the hidden rows.
    clickItem(apple);
    key(Qt::Key_Up);
    EXPECT_EQ(currentId(), apple);
    key(Qt::Key_Down);
    EXPECT_EQ(currentId(), cherry);

    // Select All reaches the rows there are: the collapsed group's items stay unselected, so a
    // Delete or Mark as Read after it touches only what the user sees.
    window().commands()["blbSelectAll"]->trigger();
    EXPECT_EQ(list().selectedItemIds(), (std::vector<int>{apple, cherry}));
}

TEST_F(ItemListPaneTest, SelectionAndCurrentItemSurviveTheRebuildsThatKeepThem) {
    openWindow();
    selectNodes({feed}); // banana, date, apple, cherry
    clickItem(date);
    clickItem(cherry, Qt::ControlModifier);
    EXPECT_EQ(currentId(), cherry);
    const std::vector<int> selected{date, cherry};
    ASSERT_EQ(list().selectedItemIds(), selected);

    list().setAutoPreview(true); // twice the rows
    EXPECT_EQ(list().rows().rowCount(), 8);
    EXPECT_EQ(list().selectedItemIds(), selected);
    EXPECT_EQ(currentId(), cherry);
    list().setGrouping(true); // header rows come
    EXPECT_EQ(list().selectedItemIds(), selected);
    EXPECT_EQ(currentId(), cherry);
    list().setGrouping(false);
    list().setAutoPreview(false);

    // Marking keeps the rows as they are.
    window().commands()["blbFeedItemContextMarkAsUnread"]->trigger();
    EXPECT_EQ(statusOf(cherry), 0);
    EXPECT_EQ(statusOf(date), 0);
    EXPECT_EQ(statusOf(apple), 2);
    EXPECT_EQ(list().selectedItemIds(), selected);

    // Sorting keeps the current item (by id) and selects it alone.
    list().sortByColumn(kColTitle);
    EXPECT_EQ(listIds(), (std::vector<int>{apple, banana, cherry, date}));
    EXPECT_EQ(currentId(), cherry);
    EXPECT_EQ(list().selectedItemIds(), (std::vector<int>{cherry}));
    EXPECT_EQ(Options().GetSortBy(), "Title");
    EXPECT_TRUE(Options().GetSortByDir());
    list().sortByColumn(kColTitle); // the same column turns the direction
    EXPECT_FALSE(Options().GetSortByDir());
    EXPECT_EQ(listIds(), (std::vector<int>{date, cherry, banana, apple}));

    // New items from a refresh: the selected items stay selected.
    clickItem(banana);
    addItem(feed, {"Elder", 0, 0, "Amy"});
    list().rebuild(TDisplayReason::ReselectIds);
    EXPECT_EQ(list().itemCount(), 5);
    EXPECT_EQ(list().selectedItemIds(), (std::vector<int>{banana}));
    EXPECT_EQ(currentId(), banana);
}

TEST_F(ItemListPaneTest, ItemsWithoutAStatusImageAreNeitherDisplayedNorReachedByKeys) {
    const int sent = addItem(feed, {"Sent", DatabaseNow() - 2, 11, "Amy"});
    openWindow();
    selectNodes({feed}); // banana, date, apple, sent, cherry
    ASSERT_EQ(listIds()[3], sent);
    EXPECT_EQ(list().statusImageAt(3), kImgNoImage);
    clickItem(apple);
    key(Qt::Key_Down);
    EXPECT_EQ(currentId(), cherry);
    clickItem(sent);
    EXPECT_EQ(list().displayedIds(), (std::vector<int>{cherry})); // still the last shown
}

TEST_F(ItemListPaneTest, StatusAndFlagClicksChangeTheItemAtOnce) {
    openWindow();
    selectNodes({feed});
    clickItem(banana, {}, kColStatus);
    EXPECT_EQ(statusOf(banana), 2);
    EXPECT_EQ(list().statusImageAt(0), kImgRead);
    clickItem(date, {}, kColFlag);
    EXPECT_EQ(SharedConnection().QueryInt("SELECT FlagStatus FROM FeedItem WHERE Id = " +
                                          std::to_string(date)),
              1);
    clickItem(date, {}, kColFlag);
    EXPECT_EQ(SharedConnection().QueryInt("SELECT FlagStatus FROM FeedItem WHERE Id = " +
                                          std::to_string(date)),
              0);
}

TEST_F(ItemListPaneTest, NextUnreadItemMovesOnToTheNextFeedWithUnreadItems) {
    const int quiet = db().addFeed("http://quiet.example/rss", feeds, "Quiet");
    const int last = db().addFeed("http://last.example/rss", feeds, "Last");
    addItem(quiet, {"Old news", DatabaseNow() - 3, 2});
    const int lastRead = addItem(last, {"Read one", DatabaseNow() - 1, 2});
    const int lastUnread = addItem(last, {"Unread one", DatabaseNow() - 2, 0});
    openWindow();
    selectNodes({feed});
    clickItem(cherry); // the last unread item of the first feed (newest first)
    window().commands()["blbNextUnreadItem"]->trigger();
    TFeedTreePane* tree = window().feedTree();
    ASSERT_NE(tree->view()->focusedNode(), nullptr);
    EXPECT_EQ(tree->view()->focusedNode()->id, last); // "Quiet" has nothing unread
    EXPECT_EQ(currentId(), lastUnread);
    EXPECT_EQ(list().selectedItemIds(), (std::vector<int>{lastUnread}));
    EXPECT_NE(currentId(), lastRead);

    // At the last feed with unread items nothing changes.
    window().commands()["blbNextUnreadItem"]->trigger();
    EXPECT_EQ(tree->view()->focusedNode()->id, last);
    EXPECT_EQ(currentId(), lastUnread);

    // Next Item on the last item moves to the next leaf whatever its counts.
    selectNodes({feed});
    clickItem(cherry);
    window().commands()["blbNextItem"]->trigger();
    EXPECT_EQ(tree->view()->focusedNode()->id, quiet);
    EXPECT_EQ(list().currentPosition(), 0);
}

TEST_F(ItemListPaneTest, MarkReadJobMarksOnlyTheItemTheSelectionSettledOn) {
    Options().SetMarkAsReadOnSelection(true);
    Options().SetSecondsWaitBeforeMarkAsRead(0); // a tenth of a second
    openWindow();
    selectNodes({feed});
    clickItem(date);
    clickItem(banana); // within the wait: date is never marked
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusOf(banana) == 2; }, 5000));
    EXPECT_EQ(statusOf(date), 1);
    EXPECT_EQ(list().statusImageAt(0), kImgRead);
    EXPECT_EQ(list().statusImageAt(1), kImgUnreadComments);
    // The tree's count follows.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window().feedTree()->model()->nodeById(feed)->unreadCount == 1; }, 2000));
}

TEST_F(ItemListPaneTest, ShiftClickSettlesTheMarkReadJobOnTheClickedItem) {
    Options().SetSecondsWaitBeforeMarkAsRead(0);
    openWindow();
    selectNodes({feed}); // banana, date, apple, cherry
    clickItem(date);     // no job yet: the setting is off
    Options().SetMarkAsReadOnSelection(true);
    clickItem(cherry, Qt::ShiftModifier); // the range's click starts the job itself
    EXPECT_TRUE(QTest::qWaitFor([&] { return statusOf(cherry) == 2; }, 5000));
    EXPECT_EQ(list().selectedItemIds(), (std::vector<int>{date, apple, cherry}));
    EXPECT_EQ(statusOf(date), 1);
}

TEST_F(ItemListPaneTest, APressOnASelectionWaitsForTheReleaseAndSmallWheelStepsAddUp) {
    for (int i = 0; i < 60; ++i)
        addItem(feed, {"Old " + std::to_string(i), DatabaseNow() - 500 - i});
    openWindow();
    selectNodes({feed}); // banana, date, apple, cherry, the old ones
    clickItem(banana);
    clickItem(apple, Qt::ShiftModifier);
    const std::vector<int> three{banana, date, apple};
    ASSERT_EQ(list().selectedItemIds(), three);

    // A press on a selected row leaves the selection for a drag to carry...
    const QPoint at = view().cellRect(1, kColTitle).center();
    QTest::mousePress(view().viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(list().selectedItemIds(), three);
    std::unique_ptr<QMimeData> dragged(list().startDrag());
    ASSERT_TRUE(dragged);
    list().dragFinished();
    // ...and released without a drag, it selects that row alone.
    QTest::mouseRelease(view().viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(list().selectedItemIds(), std::vector<int>{date});
    EXPECT_EQ(currentId(), date);

    // A touchpad's small steps add up to the three rows of a wheel notch.
    view().setTopRow(0, true);
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(at), view().viewport()->mapToGlobal(QPointF(at)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view().viewport(), &event);
    };
    wheel(-40);
    wheel(-40);
    EXPECT_EQ(view().topRow(), 0);
    wheel(-40);
    EXPECT_EQ(view().topRow(), 3);
    wheel(-120);
    EXPECT_EQ(view().topRow(), 6);
    wheel(60);
    wheel(60);
    EXPECT_EQ(view().topRow(), 3);
}

TEST_F(ItemListPaneTest, DeleteAsksOnlyInsideDeletedItems) {
    const int deleted = db().nodeOfType(ntDeletedItems);
    openWindow();
    selectNodes({feed});
    clickItem(date);
    key(Qt::Key_Delete);
    EXPECT_TRUE(services().questions.isEmpty());
    EXPECT_EQ(SharedConnection().QueryInt("SELECT FeedId FROM FeedItem WHERE Id = " +
                                          std::to_string(date)),
              deleted);
    EXPECT_EQ(list().itemCount(), 3);
    EXPECT_EQ(currentId(), apple); // the row now standing where the deleted one was

    selectNodes({deleted});
    ASSERT_EQ(listIds(), (std::vector<int>{date}));
    clickItem(date);
    services().answers = {false};
    window().commands()["blbDeleteItem"]->trigger();
    ASSERT_EQ(services().questions.size(), 1);
    EXPECT_EQ(services().questions[0],
              "Are you sure you want to permanently delete the selected items(s)?");
    EXPECT_EQ(list().itemCount(), 1);
    services().answers = {true};
    window().commands()["blbDeleteItem"]->trigger();
    EXPECT_EQ(list().itemCount(), 0);
    EXPECT_EQ(list().currentPosition(), -1);
}

TEST_F(ItemListPaneTest, DraggedItemsMoveIntoAFolderOfTheTree) {
    const int folder = db().addFolder("Keep", feeds);
    openWindow();
    selectNodes({feed});
    clickItem(banana);
    clickItem(apple, Qt::ControlModifier);
    std::unique_ptr<QMimeData> data(list().startDrag());
    ASSERT_TRUE(data);
    EXPECT_TRUE(list().dragging());
    EXPECT_EQ(data->data(TFeedTreeModel::kItemMimeType).toStdString(),
              std::to_string(banana) + ", " + std::to_string(apple));
    TFeedTreePane* tree = window().feedTree();
    ASSERT_TRUE(tree->dropItems(tree->model()->nodeById(folder), list().selectedItemIds()));
    list().dragFinished();
    EXPECT_FALSE(list().dragging());
    EXPECT_EQ(SharedConnection().QueryInt("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " +
                                          std::to_string(folder)),
              2);
    EXPECT_EQ(listIds(), (std::vector<int>{date, cherry}));
}

TEST_F(ItemListPaneTest, ColumnsMoveOnlyAmongThemselvesAndAreSaved) {
    openWindow();
    QHeaderView* header = view().header();
    header->moveSection(header->visualIndex(kColTitle), 0);
    EXPECT_EQ(header->visualIndex(kColTitle), kColTitle); // sprang back
    header->moveSection(header->visualIndex(kColTitle), 9);
    EXPECT_EQ(header->visualIndex(kColTitle), 9);
    header->moveSection(header->visualIndex(kColAuthor), 12);
    EXPECT_EQ(header->visualIndex(kColAuthor), kColAuthor - 1);

    // The Columns menu switches a column on at 64 pixels and off at 0.
    QAction* subject = window().findChild<QAction*>("blbColumnSubject");
    ASSERT_NE(subject, nullptr);
    EXPECT_FALSE(subject->isChecked());
    subject->trigger();
    EXPECT_GT(view().columnWidth(kColSubject), 0);
    window().findChild<QAction*>("blbColumnAuthor")->trigger();
    EXPECT_EQ(view().columnWidth(kColAuthor), 0);

    window().saveAndStop();
    EXPECT_EQ(Options().GetTitleColPos(), 9);
    EXPECT_GT(Options().GetSubjectColWidth(), 0);
    EXPECT_EQ(Options().GetAuthorColWidth(), 0);
}

} // namespace
} // namespace brontle
