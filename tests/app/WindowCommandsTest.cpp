// The window's keys, boxes and item commands in a real window over a prepared database: Enter in
// each box of the bars, Ctrl+E, Flag / Unflag, Del in the tree and Refresh Comments.
#include "ItemListTestSupport.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/ItemListPane.h"
#include "app/ItemListView.h"
#include "app/KeyBindings.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "dialogs/FormCustomise.h"
#include "render/BRDateText.h"
#include "store/BRDatabase.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace brontle {
namespace {

using test::TItemSpec;

class WindowCommandsTest : public ::testing::Test, protected test::TReaderWindowFixture {
protected:
    WindowCommandsTest() {
        feed = db().addFeed("http://feed.example/rss", db().nodeOfType(ntFeeds), "Feed");
    }
    TReaderCommands& commands() { return window().commands(); }
    // Makes the item current as a right click on its row does.
    void makeCurrent(int itemId) {
        auto position = list().list().PositionOf(itemId);
        ASSERT_TRUE(position);
        list().prepareContextMenu(list().rows().rowOfPosition(int(*position)));
    }
    long long flagOf(int itemId) {
        return db().scalar("SELECT FlagStatus FROM FeedItem WHERE Id = " + std::to_string(itemId));
    }

    int feed = -1;
};

TEST_F(WindowCommandsTest, EnterInEachBoxRunsItsCommandAndCtrlEPutsTheCursorInTheSearchBox) {
    openWindow();
    TReaderBars& bars = window().bars();
    // The commands themselves are not this test's business (one asks the search index, one
    // starts the browser engine): only that Enter reaches them, once.
    struct Case {
        QComboBox* box;
        const char* command;
    };
    for (const Case& c :
         {Case{bars.addressBox(), "blbGo"}, Case{bars.lookForBox(), "blbSearchIndexServer"},
          Case{bars.webQueryBox(), "blbSearchWeb"}}) {
        QAction* action = commands()[c.command];
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        QSignalSpy triggered(action, &QAction::triggered);
        c.box->setEditText("words");
        // The keys go where the keyboard focus is: the box itself, which shows its line edit.
        QTest::keyClick(c.box, Qt::Key_Return);
        EXPECT_EQ(triggered.count(), 1) << c.command;
        QTest::keyClick(c.box->lineEdit(), Qt::Key_Enter);
        EXPECT_EQ(triggered.count(), 2) << c.command;
    }
    // The help box's question goes to the help window and to the top of the box's list.
    QComboBox* help = bars.helpSearchBox();
    help->setEditText("subscribe to a feed");
    QTest::keyClick(help, Qt::Key_Return);
    EXPECT_EQ(help->findText("subscribe to a feed"), 0);

    QAction* search = commands()["blbSearch"];
    ASSERT_FALSE(search->isChecked());
    search->trigger();
    EXPECT_TRUE(bars.toolBar(kBarSearch)->isVisible());
    QWidget* focus = window().focusWidget();
    EXPECT_TRUE(focus == bars.lookForBox() || bars.lookForBox()->isAncestorOf(focus));
}

TEST_F(WindowCommandsTest, FlagUnflagHasAKeyOfItsOwnAndFlagsTheItemsOrTakesTheFlagOff) {
    const int first = addItem(feed, {"First", DatabaseNow() - 0.1});
    const int second = addItem(feed, {"Second", DatabaseNow() - 0.2, 0, "", 1});
    openWindow();
    QAction* flag = commands()["blbFlagItem"];
    EXPECT_EQ(flag->shortcut(), QKeySequence("Ctrl+Shift+F"));
    EXPECT_TRUE(window().bars().menu("siEdit")->actions().contains(flag));
    // A key that opens two commands opens neither: no two commands share one.
    std::map<QString, QString> byKey;
    for (QAction* action : commands().all()) {
        if (action->shortcut().isEmpty())
            continue;
        const auto [at, added] = byKey.emplace(action->shortcut().toString(), action->objectName());
        EXPECT_TRUE(added) << action->objectName().toStdString() << " and "
                           << at->second.toStdString();
    }
    bool bindable = false;
    for (const auto& [key, command] : KeyBindingTable())
        bindable = bindable || QLatin1String(command) == flag->objectName();
    EXPECT_TRUE(bindable);

    selectNodes({feed});
    makeCurrent(first);
    flag->trigger();
    EXPECT_EQ(flagOf(first), 1);
    flag->trigger();
    EXPECT_EQ(flagOf(first), 0);
    makeCurrent(second);
    flag->trigger();
    EXPECT_EQ(flagOf(second), 0);
    EXPECT_EQ(flagOf(first), 0);
}

// Del in the tree does what the menu's Delete does: a feed goes to Deleted Items, and from there
// it goes for good only after the question; the root is never deleted.
TEST_F(WindowCommandsTest, DelInTheTreeDeletesAsTheMenuDoesAndLeavesTheRoot) {
    const int other = db().addFeed("http://other.example/rss", db().nodeOfType(ntFeeds), "Other");
    addItem(other, {"Unread", DatabaseNow()});
    openWindow();
    TFeedTreeView* view = window().feedTree()->view();
    TFeedTreeModel* model = window().feedTree()->model();
    selectNodes({feed});
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_NE(model->nodeById(feed), nullptr);
    EXPECT_EQ(model->nodeById(feed)->parent->id, db().nodeOfType(ntDeletedItems));
    window().feedTree()->loadTree(); // as stored
    EXPECT_EQ(model->nodeById(feed)->parent->id, db().nodeOfType(ntDeletedItems));
    // The other feed keeps its count through every change of the tree.
    EXPECT_EQ(model->nodeById(other)->unreadCount, 1);

    selectNodes({feed});
    services().answers = {false};
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(services().questions.size(), 1);
    EXPECT_NE(model->nodeById(feed), nullptr);
    services().answers = {true};
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(model->nodeById(feed), nullptr);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM Feed WHERE Id = " + std::to_string(feed)), 0);

    const int root = db().nodeOfType(ntNewsbox);
    selectNodes({root});
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(services().questions.size(), 2);
    EXPECT_NE(model->nodeById(root), nullptr);

    QSignalSpy countText(&list(), &TItemListPane::itemCountChanged);
    selectNodes({other});
    ASSERT_FALSE(countText.isEmpty());
    EXPECT_EQ(countText.last().at(0).toString(), "1 Item");
}

TEST_F(WindowCommandsTest, RefreshCommentsIsOfferedForItemsWithACommentFeedAndFetchesIt) {
    test::LocalHttpServer server;
    server.Get("/comments.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"(<?xml version="1.0"?><rss version="2.0"><channel><title>c</title>
<item><title>First comment</title><guid>c1</guid><description>Yes</description></item>
<item><title>Second comment</title><guid>c2</guid><description>No</description></item>
</channel></rss>)",
                        "application/rss+xml");
    });
    const int withFeed = addItem(feed, {"Discussed", DatabaseNow() - 0.1, 2});
    const int without = addItem(feed, {"Quiet", DatabaseNow() - 0.2});
    SharedConnection().Execute("UPDATE FeedItem SET CommentsRssUrl = '" +
                               server.Url("/comments.xml") +
                               "' WHERE Id = " + std::to_string(withFeed));
    openWindow();
    selectNodes({feed});
    QAction* refresh = commands()["blbRefreshComments"];
    makeCurrent(without);
    EXPECT_FALSE(refresh->isEnabled());
    makeCurrent(withFeed);
    ASSERT_TRUE(refresh->isEnabled());
    refresh->trigger();
    EXPECT_EQ(
        db().scalar("SELECT COUNT(*) FROM Comment WHERE FeedItemId = " + std::to_string(withFeed)),
        2);
    // A read item with new comments says so in the list and the tree.
    EXPECT_EQ(statusOf(withFeed), 1);
}

TEST_F(WindowCommandsTest, UrlFeedOpensNewFeedWithTheCursorInTheAddress) {
    openWindow();
    QString focusedField;
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != "NewFeedForm" || answered)
            return;
        answered = true;
        QWidget* focus = modal->focusWidget();
        focusedField = focus ? focus->objectName() : QString();
        modal->close();
    });
    poll.start(20);
    commands()["blbUrlFeed"]->trigger();
    ASSERT_TRUE(answered);
    EXPECT_EQ(focusedField, "edURL");
}

TEST_F(WindowCommandsTest, EditCommandsActOnTheFocusedBoxAndCopyTheSelectedItems) {
    addItem(feed, {"First <b>news</b>", DatabaseNow() - 0.1, 0, "", 0, false, "",
                   "http://feed.example/first"});
    addItem(feed, {"Second", DatabaseNow() - 0.2, 0, "", 0, false, "", "http://feed.example/2"});
    openWindow();
    auto run = [&](const char* id) {
        QAction* action = commands()[id];
        window().bars().menu("siEdit")->aboutToShow(); // as the menu opens
        EXPECT_TRUE(action->isEnabled()) << id;
        action->trigger();
    };
    QComboBox* address = window().bars().addressBox();
    address->setFocus();
    address->setEditText("http://example.org/");
    run("blbSelectAll");
    EXPECT_EQ(address->lineEdit()->selectedText(), "http://example.org/");
    run("blbCopy");
    EXPECT_EQ(QApplication::clipboard()->text(), "http://example.org/");
    run("blbCut");
    EXPECT_EQ(address->currentText(), "");
    run("blbPaste");
    run("blbPaste");
    EXPECT_EQ(address->currentText(), "http://example.org/http://example.org/");
    run("blbUndo");
    EXPECT_EQ(address->currentText(), "http://example.org/");
    run("blbRedo");
    EXPECT_EQ(address->currentText(), "http://example.org/http://example.org/");

    // The item list: Copy gives the selected items' titles and links; nothing to undo there.
    selectNodes({feed});
    list().view()->setFocus();
    run("blbSelectAll");
    ASSERT_EQ(list().selectedItemIds().size(), 2u);
    EXPECT_FALSE(commands()["blbUndo"]->isEnabled());
    EXPECT_FALSE(commands()["blbPaste"]->isEnabled());
    run("blbCopy");
    EXPECT_EQ(QApplication::clipboard()->text(), "First news\nhttp://feed.example/first\n"
                                                 "Second\nhttp://feed.example/2");
}

// Open in New Window and E-mail This hand the page or the message to the desktop; where the
// desktop has nothing to open it with, the user is told.
TEST_F(WindowCommandsTest, OpenInNewWindowAndEmailThisSayWhenTheDesktopCannotOpenThem) {
    test::TempDir folder;
    const std::filesystem::path bin = folder.path() / "bin";
    std::filesystem::create_directories(bin);
    test::WriteFile(bin / "xdg-open", "#!/bin/sh\nexit 3\n");
    chmod((bin / "xdg-open").c_str(), 0755);
    const char* oldPath = std::getenv("PATH");
    test::ScopedEnv path("PATH", bin.string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));

    const int item =
        addItem(feed, {"Page", DatabaseNow(), 0, "", 0, false, "", "http://feed.example/page"});
    openWindow();
    selectNodes({feed});
    makeCurrent(item);
    commands()["blbOpenInNewWindow"]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !services().messages.isEmpty(); }, 20000));
    EXPECT_TRUE(services().messages.first().contains("no web browser"))
        << services().messages.first().toStdString();

    // E-mail This: no mail program either.
    list().selectPosition(int(*list().list().PositionOf(item)), false);
    commands()["blbEmailThis"]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return services().messages.size() == 2; }, 20000));
    EXPECT_TRUE(services().messages[1].contains("no mail program"))
        << services().messages[1].toStdString();
}

// A feed added by the command line while the window is open shows in the tree without anything
// else happening in the window; the node selected meanwhile stays selected.
TEST_F(WindowCommandsTest, AFeedTheCommandLineAddsShowsInTheOpenWindow) {
    openWindow();
    selectNodes({feed});
    const test::CommandResult added = test::RunCli(
        {"--data", db().dataDir().string(), "add-feed", "http://127.0.0.1:1/from-cli.xml"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    TFeedTreeModel* model = window().feedTree()->model();
    auto shown = [&] {
        for (TFeedNode* n : model->preorder())
            if (n->address == "http://127.0.0.1:1/from-cli.xml")
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(shown, 20000));
    ASSERT_NE(window().feedTree()->view()->focusedNode(), nullptr);
    EXPECT_EQ(window().feedTree()->view()->focusedNode()->id, feed);
}

// The next start comes back to the feed and item selected when the window closed; Optimise
// Database, which restarts the program, says so before it does.
TEST_F(WindowCommandsTest, TheNextStartSelectsTheLastFeedAndItemAgain) {
    addItem(feed, {"Newer", DatabaseNow() - 0.1});
    const int older = addItem(feed, {"Older", DatabaseNow() - 0.2});
    openWindow();
    window().runDeferredStartup();
    selectNodes({feed});
    list().selectPosition(int(*list().list().PositionOf(older)), false);
    window().close();

    openWindow();
    window().runDeferredStartup();
    TFeedNode* focused = window().feedTree()->view()->focusedNode();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->id, feed);
    ASSERT_GE(list().currentPosition(), 0);
    EXPECT_EQ(list().list().IdAt(std::size_t(list().currentPosition())), older);

    services().answers = {false};
    commands()["blbOptimiseDatabase"]->trigger();
    ASSERT_EQ(services().questions.size(), 1);
    EXPECT_TRUE(services().questions[0].contains("start again"))
        << services().questions[0].toStdString();
}

// Tools > Customise...: a key and a bar changed in the dialog take effect at once, are kept in
// the user's files, and are there again at the next start, beside the bars' saved layout.
TEST_F(WindowCommandsTest, CustomiseChangesKeysAndBarsAtOnceAndForTheNextStart) {
    openWindow();
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TCustomiseForm*>(QApplication::activeModalWidget());
        if (!form || done)
            return;
        done = true;
        form->setKeys("blbOpenInNewWindow", QKeySequence("Ctrl+Shift+O"));
        form->setKeys("blbRefresh", {});
        form->selectBar(0); // the Main Toolbar
        form->removeFromBar(0);
        form->addToBar("blbFlagItem");
        // At once, while the dialog is still open.
        EXPECT_EQ(commands()["blbOpenInNewWindow"]->shortcut(), QKeySequence("Ctrl+Shift+O"));
        EXPECT_TRUE(commands()["blbRefresh"]->shortcut().isEmpty());
        EXPECT_EQ(window().bars().barEntries(kBarMainToolbar), form->barEntries(0));
        form->close();
    });
    poll.start(20);
    commands()["blbCustomise"]->trigger();
    ASSERT_TRUE(done);
    const QStringList entries = window().bars().barEntries(kBarMainToolbar);
    EXPECT_FALSE(entries.contains("blbNew"));
    EXPECT_TRUE(entries.contains("blbFlagItem"));
    window().close();

    openWindow();
    EXPECT_EQ(commands()["blbOpenInNewWindow"]->shortcut(), QKeySequence("Ctrl+Shift+O"));
    EXPECT_TRUE(commands()["blbRefresh"]->shortcut().isEmpty());
    EXPECT_EQ(window().bars().barEntries(kBarMainToolbar), entries);
    EXPECT_EQ(window().bars().barEntries(kBarBrowserNavigation),
              TReaderBars::defaultBarEntries(kBarBrowserNavigation));
}

// A column switched on in View > Columns comes in wide enough to read its header and its dates.
TEST_F(WindowCommandsTest, AColumnSwitchedOnIsWideEnoughToRead) {
    addItem(feed, {"Item", DatabaseNow()});
    openWindow();
    selectNodes({feed});
    QAction* received = nullptr;
    for (QAction* action : window().bars().menu("siColumns")->actions())
        if (action->objectName() == "blbColumnFirstSeen")
            received = action;
    ASSERT_NE(received, nullptr);
    ASSERT_FALSE(received->isChecked());
    received->trigger();
    const QFontMetrics metrics = list().view()->fontMetrics();
    const int width = list().view()->columnWidth(kColFirstSeen);
    EXPECT_GE(width, metrics.horizontalAdvance("Received Date"));
    EXPECT_GE(width,
              metrics.horizontalAdvance(QString::fromStdString(DateTimeToDateText(DatabaseNow()))));
}

} // namespace
} // namespace brontle
