#include "app/FeedTreePane.h"
#include "AppTestSupport.h"
#include "app/BRImages.h"
#include "app/FeedTreeView.h"
#include "app/ReaderCommands.h"
#include "render/BRDateText.h"
#include "store/BRDatabase.h"
#include "store/BRFeedHealth.h"
#include "store/BRSearch.h"
#include "store/BRTree.h"

#include <QAction>
#include <QCoreApplication>
#include <QFont>
#include <QWidget>
#include <gtest/gtest.h>

#include <thread>

namespace brontle {
namespace {

using test::TReaderFixture;
using test::TRecordingServices;

// A tree pane over a prepared database:
//   Newsbox
//     Deleted Items
//     Feeds
//       Tech (folder)            display option 0, no own items
//         Alpha  (feed)  3 unread, 2 read
//         Beta   (feed)  1 unread comments, user title = its address
//       Gamma  (feed)  title "Gamma", user title "My Gamma"
//     Weblog Accounts, Search Folders, Items
class FeedTreePaneTest : public ::testing::Test {
protected:
    FeedTreePaneTest() {
        feeds = db.nodeOfType(ntFeeds);
        deleted = db.nodeOfType(ntDeletedItems);
        tech = db.addFolder("Tech", feeds);
        alpha = db.addFeed("http://a.example/rss", tech, "Alpha");
        beta = db.addFeed("http://b.example/rss", tech, "Beta", "http://b.example/rss");
        gamma = db.addFeed("http://g.example/rss", feeds, "Gamma", "My Gamma");
        db.addItems(alpha, 3, 0);
        db.addItems(alpha, 2, 2);
        db.addItems(beta, 1, 1);
        commands = std::make_unique<TReaderCommands>(&owner);
        pane = std::make_unique<TFeedTreePane>(*commands, services, &owner);
        pane->loadTree();
        pane->setCreating(false);
        pane->updateCounts({}, -1);
    }

    TFeedNode* node(int id) const { return pane->model()->nodeById(id); }
    QModelIndex index(int id) const { return pane->model()->indexOf(node(id)); }
    QString caption(int id) const { return index(id).data(Qt::DisplayRole).toString(); }
    QString countText(int id) const {
        return index(id).data(TFeedTreeModel::CountTextRole).toString();
    }
    bool bold(int id) const { return index(id).data(Qt::FontRole).value<QFont>().bold(); }
    void select(std::initializer_list<int> ids, int focused = -1) {
        auto* sm = pane->view()->selectionModel();
        sm->clearSelection();
        for (int id : ids)
            sm->select(index(id), QItemSelectionModel::Select);
        sm->setCurrentIndex(index(focused >= 0 ? focused : *ids.begin()),
                            QItemSelectionModel::NoUpdate);
    }

    // The tree as (id, parent id) pairs in display order, as the view shows it and as the table
    // says it is: the two must always agree.
    std::vector<std::pair<int, int>> modelShape() const {
        std::vector<std::pair<int, int>> out;
        for (TFeedNode* n : pane->model()->preorder())
            out.emplace_back(n->id, n->parent && n->parent->id >= 0 ? n->parent->id : -1);
        return out;
    }
    static std::vector<std::pair<int, int>> tableShape() {
        std::vector<std::pair<int, int>> out;
        std::vector<TBRTreeRow> rows = LoadTreeRows();
        for (const TBRTreeRow& r : rows)
            out.emplace_back(r.id, r.parentIndex >= 0 ? rows[size_t(r.parentIndex)].id : -1);
        return out;
    }

    TReaderFixture db;
    TRecordingServices services;
    QWidget owner;
    std::unique_ptr<TReaderCommands> commands;
    std::unique_ptr<TFeedTreePane> pane;
    int feeds = -1, deleted = -1, tech = -1, alpha = -1, beta = -1, gamma = -1;
};

TEST_F(FeedTreePaneTest, CaptionsCountsBoldAndImages) {
    EXPECT_EQ(caption(alpha), "Alpha");
    EXPECT_EQ(caption(beta), "Beta"); // a user title equal to the address is not shown
    EXPECT_EQ(caption(gamma), "My Gamma");
    EXPECT_EQ(countText(alpha), "(3)");
    EXPECT_TRUE(bold(alpha));
    EXPECT_EQ(countText(beta), "");
    EXPECT_FALSE(bold(beta));
    EXPECT_EQ(countText(tech), "(3)"); // folders sum their children
    EXPECT_EQ(countText(feeds), "(3)");
    const int root = db.nodeOfType(ntNewsbox);
    EXPECT_EQ(countText(root), ""); // the root never shows a count
    EXPECT_FALSE(bold(root));

    EXPECT_EQ(node(alpha)->image, kImageFeed);
    EXPECT_EQ(node(beta)->image, kImageFeedUnreadComments);
    EXPECT_EQ(node(tech)->image, kImageFolderUnreadComments);
    EXPECT_EQ(node(gamma)->image, kImageFeed);
    EXPECT_EQ(node(root)->image, kImageNewsbox);
    EXPECT_EQ(node(deleted)->image, kImageDeletedItems);
    EXPECT_EQ(node(feeds)->image, kImageFeeds);
    // Every picture role has a picture.
    for (int image : {15, 28, 46, 65, 66, 76, 78, 79, 80, 92, 95, 96, 97, 98, 99, 104, 106})
        EXPECT_TRUE(HasTreeImage(image)) << image;
}

// Adding a feed, folder or search folder and importing a list all read the tree anew: every
// other node keeps its count and bold caption through it.
TEST_F(FeedTreePaneTest, ReadingTheTreeAnewKeepsEveryCount) {
    db.addFolder("New folder", feeds);
    pane->loadTree();
    EXPECT_EQ(countText(alpha), "(3)");
    EXPECT_TRUE(bold(alpha));
    EXPECT_EQ(countText(tech), "(3)");
    EXPECT_EQ(countText(feeds), "(3)");
    EXPECT_EQ(node(beta)->image, kImageFeedUnreadComments);
}

// Mark All as Read on a search folder marks what it shows, its matches, and nothing else; its
// home page commands are off, as on every node without a home page of its own.
TEST_F(FeedTreePaneTest, SearchFolderMarksItsMatchesAndOffersNoHomePage) {
    const int others = db.addFeed("http://o.example/rss", feeds, "Others");
    db.addItems(others, 2, 0);
    SharedConnection().Execute("UPDATE FeedItem SET Title = 'zebra crossing' WHERE FeedId = " +
                               std::to_string(alpha));
    const int search = AddSearchFolder("zebra", db.nodeOfType(ntSearchFolders))->id;
    pane->loadTree();
    select({search});
    pane->markAll(true);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FeedItem WHERE FeedItemStatus = 0 AND FeedId = " +
                        std::to_string(alpha)),
              0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FeedItem WHERE FeedItemStatus = 0 AND FeedId = " +
                        std::to_string(others)),
              2);
    EXPECT_EQ(countText(alpha), "");
    EXPECT_EQ(countText(others), "(2)");

    for (int id : {search, tech, feeds}) {
        pane->prepareContextMenu(node(id));
        EXPECT_FALSE(commands->find("blbOpenFeedHome")->isEnabled()) << id;
        EXPECT_FALSE(commands->find("blbOpenHomePageInNewWindow")->isEnabled()) << id;
    }
    pane->prepareContextMenu(node(alpha));
    EXPECT_TRUE(commands->find("blbOpenFeedHome")->isEnabled());
}

TEST_F(FeedTreePaneTest, RefreshStatesChangePicturesAndFinishedCounts) {
    // The refresh queue reports from its own thread; the tree changes on the main thread.
    std::thread([&] { pane->feedQueued(gamma); }).join();
    EXPECT_EQ(node(gamma)->image, kImageFeed);
    QCoreApplication::processEvents();
    EXPECT_EQ(node(gamma)->image, kImageQueued);
    pane->feedRefreshStarted(gamma);
    EXPECT_EQ(node(gamma)->image, kImageRefreshing);
    db.addItems(gamma, 4, 0);
    pane->feedRefreshFinished(gamma, 2);
    EXPECT_EQ(node(gamma)->image, kImageFailed);
    pane->feedRefreshFinished(gamma, 1);
    EXPECT_EQ(node(gamma)->image, kImageFeed);
    EXPECT_EQ(countText(gamma), "(4)");
    EXPECT_EQ(countText(feeds), "(7)");
}

TEST_F(FeedTreePaneTest, MinimisedWindowChangesPicturesButNotCountsUntilActivated) {
    owner.setWindowState(Qt::WindowMinimized);
    db.addItems(gamma, 2, 0);
    pane->feedRefreshFinished(gamma, 2);
    EXPECT_EQ(node(gamma)->image, kImageFailed);
    EXPECT_EQ(countText(gamma), ""); // not read while minimised
    EXPECT_TRUE(pane->countsPending());
    owner.setWindowState(Qt::WindowNoState);
    pane->updateCounts({}, -1); // what the activation handler runs
    EXPECT_EQ(countText(gamma), "(2)");
}

TEST_F(FeedTreePaneTest, SelectedFeedIdsFollowDisplayOptions) {
    using Ids = std::vector<int>;
    // Option 0 without own items: the feeds inside, recursively.
    select({tech});
    EXPECT_EQ(pane->selectedFeedIds(false), (Ids{alpha, beta}));
    select({feeds});
    EXPECT_EQ(pane->selectedFeedIds(false), (Ids{alpha, beta, gamma}));
    // Once the folder holds items of its own, only those.
    db.addItems(tech, 1, 0);
    pane->updateCounts({}, -1);
    select({feeds});
    EXPECT_EQ(pane->selectedFeedIds(false), (Ids{tech, gamma}));
    SharedConnection().Execute("UPDATE Feed SET FolderDisplayOption = 2 WHERE Id = " +
                               std::to_string(tech));
    pane->loadTree();
    pane->updateCounts({}, -1);
    select({tech});
    EXPECT_EQ(pane->selectedFeedIds(false), (Ids{alpha, beta, tech}));
    // Deleted Items in a selection lists only itself.
    select({gamma, deleted, alpha});
    EXPECT_EQ(pane->selectedFeedIds(false), (Ids{deleted}));
    // A right-clicked node outside the selection counts alone when preferred.
    select({gamma}, alpha);
    EXPECT_EQ(pane->selectedFeedIds(true), (Ids{alpha}));
    EXPECT_EQ(pane->selectedFeedIds(false), (Ids{gamma}));
    // Selecting fills the list with those ids.
    services.filled.clear();
    select({gamma});
    pane->view()->selectionModel()->select(index(alpha), QItemSelectionModel::Select);
    ASSERT_FALSE(services.filled.empty());
    EXPECT_EQ(services.filled.back(), (Ids{gamma, alpha}));
}

TEST_F(FeedTreePaneTest, ContextMenuRules) {
    struct Case {
        TBRNodeType type;
        bool deleteVisible, deleteEnabled, emptyVisible, syncVisible, markAll, rename, refresh,
            properties;
    };
    const Case cases[] = {
        // type               delV   delE   empty  sync   mark   ren    refr   prop
        {ntFeed, true, true, false, false, true, true, true, true},
        {ntFolder, true, true, false, false, true, true, true, true},
        {ntDeletedItems, false, true, true, false, true, false, false, false},
        {ntFeeds, true, false, false, true, true, false, true, false},
        {ntSearchFolders, false, true, false, false, true, false, false, false},
        {ntWeblogAccounts, false, true, false, false, true, false, false, false},
        {ntItems, false, true, false, false, true, false, false, false},
        {ntWeblogAccount, true, true, false, true, false, false, false, true},
    };
    const int account = db.addFeed("account", db.nodeOfType(ntWeblogAccounts));
    SharedConnection().Execute("UPDATE Feed SET Type = 10 WHERE Id = " + std::to_string(account));
    pane->loadTree();
    for (const Case& c : cases) {
        int id = c.type == ntFeed            ? alpha
                 : c.type == ntFolder        ? tech
                 : c.type == ntWeblogAccount ? account
                                             : db.nodeOfType(c.type);
        pane->prepareContextMenu(node(id));
        auto a = [&](const char* name) { return commands->find(name); };
        SCOPED_TRACE(NodeTypeCode(c.type));
        EXPECT_EQ(a("blbFeedContextMenuDelete")->isVisible(), c.deleteVisible);
        if (c.deleteVisible) {
            EXPECT_EQ(a("blbFeedContextMenuDelete")->isEnabled(), c.deleteEnabled);
        }
        EXPECT_EQ(a("blbFeedContextMenuEmptyDeletedItemsFolder")->isVisible(), c.emptyVisible);
        EXPECT_EQ(a("blbFeedContextMenuSynchronise")->isVisible(), c.syncVisible);
        EXPECT_EQ(a("blbFeedContextMarkAllAsRead")->isVisible(), c.markAll);
        EXPECT_EQ(a("blbRename")->isEnabled(), c.rename);
        EXPECT_EQ(a("blbRefresh")->isEnabled(), c.refresh);
        EXPECT_EQ(a("blbProperties")->isEnabled(), c.properties);
    }
    // The right click focused the node but left the selection (and so the list) alone.
    select({gamma});
    services.filled.clear();
    pane->prepareContextMenu(node(alpha));
    EXPECT_EQ(pane->view()->focusedNode(), node(alpha));
    EXPECT_TRUE(services.filled.empty());
}

TEST_F(FeedTreePaneTest, DropsMoveTableAndTreeAlike) {
    // A folder dropped on a feed goes after the feed, not inside it.
    select({tech});
    ASSERT_TRUE(pane->dropNodes(node(gamma), TDropPosition::On));
    EXPECT_EQ(node(tech)->parent, node(feeds));
    EXPECT_EQ(node(tech)->row(), node(gamma)->row() + 1);
    EXPECT_EQ(modelShape(), tableShape());
    // Two feeds dropped above a node keep their order.
    select({alpha, beta});
    ASSERT_TRUE(pane->dropNodes(node(gamma), TDropPosition::Above));
    EXPECT_EQ(node(alpha)->row() + 1, node(beta)->row());
    EXPECT_EQ(node(beta)->row() + 1, node(gamma)->row());
    EXPECT_EQ(modelShape(), tableShape());
    // A feed dropped on Deleted Items goes inside and is marked deleted, then comes back.
    select({gamma});
    ASSERT_TRUE(pane->dropNodes(node(deleted), TDropPosition::On));
    EXPECT_EQ(node(gamma)->parent, node(deleted));
    EXPECT_EQ(db.scalar("SELECT IsDeleted FROM Feed WHERE Id = " + std::to_string(gamma)), 1);
    ASSERT_TRUE(pane->dropNodes(node(feeds), TDropPosition::On));
    EXPECT_EQ(node(gamma)->parent, node(feeds));
    EXPECT_EQ(db.scalar("SELECT IsDeleted FROM Feed WHERE Id = " + std::to_string(gamma)), 0);
    EXPECT_EQ(modelShape(), tableShape());
    // Refused drops change nothing: a folder onto itself, onto the weblog accounts folder,
    // anything beside the root.
    auto before = tableShape();
    select({tech});
    EXPECT_FALSE(pane->dropNodes(node(tech), TDropPosition::On));
    EXPECT_FALSE(pane->dropNodes(node(db.nodeOfType(ntWeblogAccounts)), TDropPosition::On));
    EXPECT_FALSE(pane->dropNodes(node(db.nodeOfType(ntNewsbox)), TDropPosition::Above));
    EXPECT_EQ(tableShape(), before);
    EXPECT_EQ(modelShape(), before);
}

TEST_F(FeedTreePaneTest, DeleteGoesThroughDeletedItemsAndAsksBeforeTheEnd) {
    select({tech});
    pane->deleteSelected();
    EXPECT_TRUE(services.questions.isEmpty());
    EXPECT_EQ(node(tech)->parent, node(deleted));
    EXPECT_EQ(node(alpha)->parent, node(tech));
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed WHERE IsDeleted = 1"), 3);
    EXPECT_EQ(modelShape(), tableShape());
    EXPECT_EQ(countText(feeds), ""); // Alpha's unread items left with it

    // From inside Deleted Items it asks; No keeps it.
    select({tech});
    services.answers = {false};
    pane->deleteSelected();
    ASSERT_EQ(services.questions.size(), 1);
    EXPECT_EQ(services.questions[0], "Are you sure you want to permanently delete all the items "
                                     "and feeds in the \"Tech\" folder?");
    EXPECT_NE(node(tech), nullptr);
    // Yes deletes the rows, the items and the nodes.
    services.answers = {true};
    pane->deleteSelected();
    EXPECT_EQ(node(tech), nullptr);
    EXPECT_EQ(node(alpha), nullptr);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed WHERE Id IN (" + std::to_string(tech) + ", " +
                        std::to_string(alpha) + ")"),
              0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " + std::to_string(alpha)),
              0);
    EXPECT_EQ(modelShape(), tableShape());
}

TEST_F(FeedTreePaneTest, EmptyDeletedItemsAsksAndEmpties) {
    select({gamma});
    pane->deleteSelected();
    select({tech});
    pane->deleteSelected();
    ASSERT_EQ(node(deleted)->children.size(), 2u);
    services.answers = {false};
    pane->emptyDeletedItems();
    EXPECT_EQ(node(deleted)->children.size(), 2u);
    services.answers = {true};
    pane->emptyDeletedItems();
    EXPECT_EQ(services.questions.back(), "Are you sure you want to permanently delete all items "
                                         "and feeds in the \"Deleted Items\" folder?");
    EXPECT_TRUE(node(deleted)->children.empty());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM Feed WHERE Id IN (" + std::to_string(gamma) + ", " +
                        std::to_string(alpha) + ")"),
              0);
    EXPECT_EQ(modelShape(), tableShape());
}

TEST_F(FeedTreePaneTest, MarkAllReadAndUnread) {
    select({tech});
    pane->markAll(true);
    EXPECT_EQ(countText(alpha), "");
    EXPECT_EQ(countText(tech), "");
    EXPECT_EQ(node(beta)->image, kImageFeed); // unread comments were read too
    pane->markAll(false);
    EXPECT_EQ(countText(alpha), "(5)");
    EXPECT_EQ(countText(beta), "(1)");
    EXPECT_EQ(countText(tech), "(6)");
}

TEST_F(FeedTreePaneTest, RenameStoresTheUserTitle) {
    ASSERT_TRUE(pane->model()->setData(index(alpha), "Renamed", Qt::EditRole));
    EXPECT_EQ(caption(alpha), "Renamed");
    TBRFeed feed;
    feed.id = alpha;
    ASSERT_TRUE(feed.Load());
    EXPECT_EQ(feed.userEditedTitle, "Renamed");
    // Special folders are not renamed.
    EXPECT_FALSE(pane->model()->setData(index(deleted), "X", Qt::EditRole));
}

TEST_F(FeedTreePaneTest, ExpansionIsRemembered) {
    pane->view()->expand(index(tech));
    EXPECT_EQ(db.scalar("SELECT FolderExpand FROM Feed WHERE Id = " + std::to_string(tech)), 1);
    pane->loadTree();
    EXPECT_TRUE(pane->view()->isExpanded(index(tech)));
    pane->view()->collapse(index(tech));
    EXPECT_EQ(db.scalar("SELECT FolderExpand FROM Feed WHERE Id = " + std::to_string(tech)), 0);
}

TEST_F(FeedTreePaneTest, RefreshQueuesFeedsBelowAndRefreshAllSkipsSpecialFolders) {
    select({tech});
    pane->refresh();
    EXPECT_EQ(services.queued, (std::vector<int>{alpha, beta}));
    select({gamma});
    pane->deleteSelected();
    services.queued.clear();
    pane->refreshAll();
    EXPECT_EQ(services.queued, (std::vector<int>{alpha, beta})); // gamma is in Deleted Items
}

TEST_F(FeedTreePaneTest, AddFeedGoesWhereTheFocusSaysAndIsQueued) {
    select({alpha});
    const int id = pane->addFeed("http://new.example/feed");
    ASSERT_GT(id, 0);
    EXPECT_EQ(node(id)->parent, node(tech));
    EXPECT_EQ(node(id)->row(), node(alpha)->row() + 1);
    EXPECT_EQ(services.queued, (std::vector<int>{id}));
    EXPECT_EQ(modelShape(), tableShape());
    select({db.nodeOfType(ntSearchFolders)});
    const int second = pane->addFeed("http://second.example/feed");
    EXPECT_EQ(node(second)->parent, node(feeds));
    EXPECT_EQ(node(second)->row(), 0);
    EXPECT_EQ(modelShape(), tableShape());
}

TEST_F(FeedTreePaneTest, AFailingFeedsTooltipSaysSinceWhenAndWhy) {
    auto tip = [this](int id) { return index(id).data(Qt::ToolTipRole).toString(); };
    EXPECT_EQ(tip(alpha), "http://a.example/rss");
    TBRFeedHealth health;
    health.feedId = alpha;
    health.failures = 3;
    health.failingSince = 45000.5; // 15 March 2023, noon
    health.lastError = "HTTP 404 - File not found";
    SaveFeedHealth(health);
    const QString failing = tip(alpha);
    EXPECT_TRUE(failing.startsWith("http://a.example/rss\nFailing since "))
        << failing.toStdString();
    EXPECT_TRUE(failing.contains(QString::fromStdString(DateTimeToDateText(45000.5))))
        << failing.toStdString();
    EXPECT_TRUE(failing.endsWith("(3 in a row): HTTP 404 - File not found"))
        << failing.toStdString();
    EXPECT_FALSE(index(tech).data(Qt::ToolTipRole).isValid());
}

} // namespace
} // namespace brontle
