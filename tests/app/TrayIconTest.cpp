// The window in the notification area, driven through the window's own operations: minimise and
// close under each ShowInSysTray value, the way back (menu, click, hand-off), the icon's picture
// when items arrive meanwhile, the one-time balloon, and a desktop without a notification area.
#include "app/TrayIcon.h"
#include "AppTestSupport.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/MainReaderForm.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "settings/BROptions.h"
#include "store/BRTree.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::TReaderFixture;
using test::TRecordingServices;

// The recording services, with the window's real tray state instead of a recorded flag.
class TTrayServices : public TRecordingServices {
public:
    bool isHiddenInTray() const override { return TMainWindowServices::isHiddenInTray(); }
};

class TrayIconTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainReaderForm> makeWindow(bool trayAvailable) {
        auto owned = std::make_unique<TTrayServices>();
        services = owned.get();
        auto window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->trayIcon()->setAvailabilityTest([trayAvailable] { return trayAvailable; });
        window->show();
        QCoreApplication::processEvents();
        return window;
    }
    // Minimising hides the window once the minimise is done, on the next turn of the loop.
    static void minimise(TMainReaderForm& w) {
        w.showMinimized();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    static bool hidden(TMainReaderForm& w) {
        return w.trayIcon()->hidden() && !w.isVisible() && w.trayIcon()->iconVisible();
    }
    static bool shown(TMainReaderForm& w) {
        return !w.trayIcon()->hidden() && w.isVisible() && !w.trayIcon()->iconVisible();
    }
    static QAction* trayMenuAction(TMainReaderForm& w, const char* id) {
        for (QAction* a : w.bars().menu("pmSysTray")->actions())
            if (a->objectName() == QLatin1String(id))
                return a;
        return nullptr;
    }

    TReaderFixture db;
    TTrayServices* services = nullptr;
};

TEST_F(TrayIconTest, MinimiseAndCloseFollowShowInSysTray) {
    struct Case {
        int showInSysTray;
        bool minimiseHides;
        bool closeHides; // otherwise closing ends the program
    };
    const Case cases[] = {
        {kTrayOnClose, false, true},
        {kTrayOnMinimise, true, false},
        {kTrayOnCloseOrMinimise, true, true},
        {kTrayNever, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showInSysTray);
        Options().SetShowInSysTray(c.showInSysTray);
        {
            auto w = makeWindow(true);
            minimise(*w);
            if (c.minimiseHides) {
                EXPECT_TRUE(hidden(*w));
                EXPECT_TRUE(services->isHiddenInTray());
            } else {
                EXPECT_TRUE(w->isMinimized());
                EXPECT_TRUE(w->isVisible());
                EXPECT_FALSE(w->trayIcon()->iconVisible());
            }
        }
        auto w = makeWindow(true);
        QSignalSpy closed(w.get(), &TMainReaderForm::closed);
        w->close();
        if (c.closeHides) {
            EXPECT_TRUE(hidden(*w));
            EXPECT_FALSE(w->isShuttingDown());
            EXPECT_EQ(closed.count(), 0);
        } else {
            EXPECT_FALSE(w->trayIcon()->iconVisible());
            EXPECT_TRUE(w->isShuttingDown());
            EXPECT_EQ(closed.count(), 1);
        }
    }
}

// From the notification area, Mark All as Read marks every subscription's items, whatever node
// the tree has selected; the counts follow once the window is back.
TEST_F(TrayIconTest, TheIconMenuMarksEverySubscriptionRead) {
    Options().SetShowInSysTray(kTrayOnCloseOrMinimise);
    const int folder = db.addFolder("Folder", db.nodeOfType(ntFeeds));
    const int inFolder = db.addFeed("http://a.example/rss", folder, "A");
    const int top = db.addFeed("http://b.example/rss", db.nodeOfType(ntFeeds), "B");
    db.addItems(inFolder, 2, 0);
    db.addItems(top, 3, 1);
    auto w = makeWindow(true);
    w->feedTree()->updateCounts({}, -1);
    ASSERT_EQ(w->feedTree()->model()->nodeById(inFolder)->unreadCount, 2);
    minimise(*w);
    ASSERT_TRUE(hidden(*w));
    QAction* mark = trayMenuAction(*w, "blbMarkEverythingRead");
    ASSERT_NE(mark, nullptr);
    mark->trigger();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM FeedItem WHERE FeedItemStatus <> 2"), 0);
    trayMenuAction(*w, "blbRestore")->trigger();
    EXPECT_EQ(w->feedTree()->model()->nodeById(top)->unreadCount, 0);
    EXPECT_EQ(w->feedTree()->model()->nodeById(inFolder)->unreadCount, 0);
}

TEST_F(TrayIconTest, TheIconMenuRestoresAndExits) {
    Options().SetShowInSysTray(kTrayOnCloseOrMinimise);
    auto w = makeWindow(true);
    QStringList menu;
    for (QAction* a : w->bars().menu("pmSysTray")->actions())
        menu << (a->isSeparator() ? "|" : a->objectName());
    EXPECT_EQ(menu.join(" "),
              "blbRestore | blbRefreshAll blbWorkOffline blbMarkEverythingRead | blbExit");
    EXPECT_EQ(w->trayIcon()->icon()->contextMenu(), w->bars().menu("pmSysTray"));
    EXPECT_EQ(w->trayIcon()->icon()->toolTip(), "Brontle Reader");

    // Restore from the menu, then from a click on the icon (single or double, as desktops vary).
    minimise(*w);
    ASSERT_TRUE(hidden(*w));
    trayMenuAction(*w, "blbRestore")->trigger();
    EXPECT_TRUE(shown(*w));
    EXPECT_FALSE(w->isMinimized());
    for (auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Trigger}) {
        w->close();
        ASSERT_TRUE(hidden(*w));
        emit w->trayIcon()->icon()->activated(reason);
        EXPECT_TRUE(shown(*w)) << reason;
    }

    // Exit from the menu ends the program although closing would only hide the window.
    w->close();
    ASSERT_TRUE(hidden(*w));
    QSignalSpy closed(w.get(), &TMainReaderForm::closed);
    trayMenuAction(*w, "blbExit")->trigger();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(w->isShuttingDown());
}

TEST_F(TrayIconTest, AHandOffRestoresTheHiddenWindow) {
    Options().SetShowInSysTray(kTrayOnClose);
    auto w = makeWindow(true);
    w->close();
    ASSERT_TRUE(hidden(*w));
    w->receiveHandOff(THandOff{TCommandCode::Subscribe, "http://example.com/feed.xml"});
    EXPECT_TRUE(shown(*w));
    EXPECT_EQ(services->subscribed, QStringList{"http://example.com/feed.xml"});
}

TEST_F(TrayIconTest, NewItemsWhileHiddenChangeTheIconUntilRestored) {
    Options().SetShowInSysTray(kTrayOnCloseOrMinimise);
    const int feed = db.addFeed("http://example.com/a.xml", db.nodeOfType(ntFeeds), "A");
    auto w = makeWindow(true);
    TFeedTreePane* tree = w->feedTree();
    tree->loadTree();

    // Shown: new items leave the picture alone.
    tree->feedRefreshFinished(feed, 1);
    EXPECT_EQ(w->trayIcon()->image(), kTrayImageNormal);

    w->close();
    ASSERT_TRUE(hidden(*w));
    // A refresh without new items (result 0), or a failed one (2), changes nothing.
    tree->feedRefreshFinished(feed, 0);
    tree->feedRefreshFinished(feed, 2);
    EXPECT_EQ(w->trayIcon()->image(), kTrayImageNormal);
    db.addItems(feed, 4, 0);
    tree->feedRefreshFinished(feed, 1);
    EXPECT_EQ(w->trayIcon()->image(), kTrayImageNewItems);
    // The counts wait for the window to come back.
    EXPECT_EQ(tree->model()->nodeById(feed)->unreadCount, 0);

    trayMenuAction(*w, "blbRestore")->trigger();
    EXPECT_EQ(w->trayIcon()->image(), kTrayImageNormal);
    EXPECT_EQ(tree->model()->nodeById(feed)->unreadCount, 4);
    // The next hiding starts with the plain picture.
    w->close();
    EXPECT_EQ(w->trayIcon()->image(), kTrayImageNormal);
}

TEST_F(TrayIconTest, TheBalloonComesOnTheFirstHidingOnlyAlsoAfterARestart) {
    Options().SetShowInSysTray(kTrayOnCloseOrMinimise);
    ASSERT_TRUE(Options().GetFirstTimeMinimise());
    {
        auto w = makeWindow(true);
        minimise(*w);
        ASSERT_TRUE(hidden(*w));
        EXPECT_EQ(w->trayIcon()->balloonsShown(), 1);
        EXPECT_FALSE(Options().GetFirstTimeMinimise());
        w->restoreFromTray();
        w->close();
        ASSERT_TRUE(hidden(*w));
        EXPECT_EQ(w->trayIcon()->balloonsShown(), 1);
        w->exitProgram();
    }
    RecreateOptions(); // the next start reads brontle.ini afresh
    EXPECT_FALSE(Options().GetFirstTimeMinimise());
    auto w = makeWindow(true);
    w->close();
    ASSERT_TRUE(hidden(*w));
    EXPECT_EQ(w->trayIcon()->balloonsShown(), 0);
}

TEST_F(TrayIconTest, WithoutANotificationAreaTheWindowNeverHides) {
    for (int value : {kTrayOnMinimise, kTrayOnCloseOrMinimise, kTrayOnClose}) {
        SCOPED_TRACE(value);
        Options().SetShowInSysTray(value);
        {
            auto w = makeWindow(false);
            minimise(*w);
            EXPECT_TRUE(w->isMinimized());
            EXPECT_TRUE(w->isVisible());
            EXPECT_FALSE(w->trayIcon()->hidden());
            EXPECT_FALSE(w->trayIcon()->iconVisible());
        }
        auto w = makeWindow(false);
        QSignalSpy closed(w.get(), &TMainReaderForm::closed);
        w->close();
        EXPECT_EQ(closed.count(), 1);
        EXPECT_TRUE(w->isShuttingDown());
        EXPECT_FALSE(w->trayIcon()->hidden());
    }
    EXPECT_TRUE(Options().GetFirstTimeMinimise()); // no balloon was ever due
}

TEST_F(TrayIconTest, MaximisingStoresTheNormalPlacementFirst) {
    auto w = makeWindow(false);
    w->showNormal();
    w->resize(640, 480);
    w->move(30, 40);
    QCoreApplication::processEvents();
    const QRect normal = w->frameGeometry();
    w->showMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(Options().GetWidth(), 640);
    EXPECT_EQ(Options().GetHeight(), 480);
    EXPECT_EQ(Options().GetLeft(), normal.x());
    EXPECT_EQ(Options().GetTop(), normal.y());
}

} // namespace
} // namespace brontle
