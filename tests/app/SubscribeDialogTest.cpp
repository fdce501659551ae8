// The New Feed dialog as every way of subscribing opens it, over the real refresh threads and a
// feed served on 127.0.0.1: the new node ends with the feed's own title, and addresses that keep
// coming while the dialog is open are dropped instead of stacking dialogs.
#include "AppTestSupport.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/FeedTreeView.h"
#include "app/MainReaderForm.h"
#include "retrieval/BRSubscribeListener.h"
#include "retrieval/BRUpdater.h"
#include "support/LocalHttpServer.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace brontle {
namespace {

// The real services with the scheduler off, so that only what a test adds is fetched.
class TFetchingServices : public TMainWindowServices {
protected:
    TRefreshThreadsSettings refreshThreadsSettings() const override {
        TRefreshThreadsSettings settings;
        settings.withScheduler = false;
        settings.background = false;
        settings.limit = 2;
        settings.idleWait = std::chrono::milliseconds(100);
        return settings;
    }
    int listenerPort() const override { return 0; }
};

const char* kRss = R"(<?xml version="1.0"?><rss version="2.0"><channel><title>Harbour Notes</title>
<link>http://127.0.0.1/</link><description>d</description>
<item><title>One</title><link>http://127.0.0.1/1</link><guid>g1</guid></item>
</channel></rss>)";

// Waits for the New Feed dialog and hands it to `act` (which closes it) once.
void WhenNewFeedDialogOpens(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String("NewFeedForm"))
            return;
        poll->stop();
        poll->deleteLater();
        act(modal);
    });
    poll->start(20);
}

int OpenNewFeedDialogs() {
    int open = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        open += widget->objectName() == QLatin1String("NewFeedForm") && widget->isVisible();
    return open;
}

class SubscribeDialogTest : public ::testing::Test {
protected:
    std::unique_ptr<TMainReaderForm> makeWindow() {
        auto owned = std::make_unique<TFetchingServices>();
        services = owned.get();
        auto window = std::make_unique<TMainReaderForm>(std::move(owned));
        window->show();
        return window;
    }

    test::TReaderFixture db;
    TFetchingServices* services = nullptr;
    test::LocalHttpServer server;
};

TEST_F(SubscribeDialogTest, FeedAddedThroughTheDialogShowsItsTitleAfterItsFirstRefresh) {
    server.Get("/harbour.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kRss, "application/rss+xml");
    });
    // One feed is already waiting for its first refresh when the dialog adds the next, as after
    // the Subscribe button: the dialog's reload of the tree must not make it forget.
    auto window = makeWindow();
    const QString earlier = QString::fromStdString(server.Url("/harbour.xml?earlier"));
    const int earlierId = window->feedTree()->addFeed(earlier);
    ASSERT_GT(earlierId, 0);

    const QString address = QString::fromStdString(server.Url("/harbour.xml"));
    WhenNewFeedDialogOpens([&](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("edURL")->setText(address);
        dialog->findChild<QPushButton*>("btnOk")->click();
    });
    // A handed-over address goes the same way as File > New > Feed.
    services->subscribe(QString());
    TFeedNode* added = window->feedTree()->view()->focusedNode();
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(QString::fromStdString(added->address), address);
    const int id = added->id;
    EXPECT_EQ(NodeCaption(*added), address) << "the address until the feed is fetched";

    services->resumeFeedThreads();
    auto caption = [&](int nodeId) {
        TFeedNode* node = window->feedTree()->model()->nodeById(nodeId);
        return node ? NodeCaption(*node) : QString();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption(id) == "Harbour Notes"; }, 15000))
        << caption(id).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return caption(earlierId) == "Harbour Notes"; }, 15000))
        << caption(earlierId).toStdString();
}

TEST_F(SubscribeDialogTest, ListenerShowsOneDialogAtATimeAndDropsRepeats) {
    auto window = makeWindow();
    services->setListenerActive(true);
    ASSERT_NE(services->listener(), nullptr);
    const int port = services->listener()->Port();
    auto handOver = [port](const char* address) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(std::chrono::seconds(5));
        return bool(client.Get(std::string("/system/pages/subscriptions?url=") + address));
    };

    // Any dialog beside the first is counted and closed, so that a fault cannot hang the test.
    QPointer<QWidget> first;
    int extraDialogs = 0;
    QTimer closeExtras;
    QObject::connect(&closeExtras, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("NewFeedForm") && widget->isVisible() &&
                first && widget != first) {
                ++extraDialogs;
                static_cast<QDialog*>(widget)->reject();
            }
    });
    closeExtras.start(20);

    int openWhileShown = -1;
    QString shownAddress;
    bool closed = false;
    WhenNewFeedDialogOpens([&](QWidget* dialog) {
        first = dialog;
        shownAddress = dialog->findChild<QLineEdit*>("edURL")->text();
        // A local page keeps asking while the first dialog waits for the user.
        for (const char* again :
             {"http%3A%2F%2F127.0.0.1%2Fsecond.xml", "http%3A%2F%2F127.0.0.1%2Fthird.xml"})
            EXPECT_TRUE(handOver(again));
        // The listener posted both before it answered: the window has them now.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        openWhileShown = OpenNewFeedDialogs();
        dialog->findChild<QPushButton*>("btnCancel")->click();
        closed = true;
    });
    ASSERT_TRUE(handOver("http%3A%2F%2F127.0.0.1%2Ffirst.xml"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownAddress, "http://127.0.0.1/first.xml");
    EXPECT_EQ(openWhileShown, 1);
    EXPECT_EQ(extraDialogs, 0);
    EXPECT_EQ(OpenNewFeedDialogs(), 0) << "the dropped addresses open nothing later";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    services->stopListener();
}

} // namespace
} // namespace brontle
