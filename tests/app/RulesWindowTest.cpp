// Rules in the window's refresh: the real refresh threads bring two feeds in from a local server;
// the rules mark, delete and alert as the items arrive, so the tree's counts are right as soon as
// the pass ends, and the keyword alert names the item on a private notification service.
#include "AppTestSupport.h"
#include "app/DesktopNotifier.h"
#include "app/FeedTreeModel.h"
#include "app/FeedTreePane.h"
#include "app/MainReaderForm.h"
#include "app/NewItemAlerts.h"
#include "retrieval/BRUpdater.h"
#include "rules/BRRuleStore.h"
#include "settings/BROptions.h"
#include "store/BRTree.h"
#include "support/LocalHttpServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>

namespace brontle {
namespace {

using test::TReaderFixture;

// Window services in which every yes/no question is answered no and messages and errors go
// nowhere, so no dialog waits for a user during the pass.
class TRulesServices : public TMainWindowServices {
public:
    bool askYesNo(const QString&, const QString&, QMessageBox::Icon) override { return false; }
    void showMessage(const QString&) override {}
    void showError(const QString&, const QString&) override {}

protected:
    // Fields of TRefreshThreadsSettings that are not set here keep their defaults. This test needs
    // the scheduler off, the threads in the foreground, a limit of 2 and a 50 ms idle wait.
    TRefreshThreadsSettings refreshThreadsSettings() const override {
        TRefreshThreadsSettings settings;
        settings.withScheduler = false;
        settings.background = false;
        settings.limit = 2;
        settings.idleWait = std::chrono::milliseconds(50);
        return settings;
    }
    int listenerPort() const override { return 0; }
};

// A notification service on a bus daemon of the test's own; records every Notify.
class RecordingNotifications : public QDBusVirtualObject {
public:
    // Serves the notification interface from the test's bus. GetCapabilities answers with "body"
    // alone. Notify is recorded only when it has exactly 8 arguments. Any other message returns
    // false, so this object leaves it unhandled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(QStringList{QStringLiteral("body")}));
            return true;
        }
        // Under the desktop notifications standard, Notify arguments 3 and 4 are the summary and
        // the body. Each record therefore reads "summary|body", for example "Rule alert: 1
        // item|outage report".
        if (message.member() == QLatin1String("Notify") && message.arguments().size() == 8) {
            std::lock_guard lock(mutex_);
            calls_.push_back(message.arguments()[3].toString() + "|" +
                             message.arguments()[4].toString());
            // The reply id is the count after the push, so the first notification gets 1, the
            // second 2, and so on.
            connection.send(message.createReply(QVariant::fromValue(uint(calls_.size()))));
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }
    std::vector<QString> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    // mutable lets the const calls() take the same lock that handleMessage takes while appending.
    mutable std::mutex mutex_;
    std::vector<QString> calls_;
};

// Each item's link ends in the feed title and the document's length at that point. That length
// grows with every item, so no two items of one feed share a link.
std::string Rss(const std::string& title, const std::vector<std::string>& items) {
    std::string rss = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title +
                      "</title><link>http://127.0.0.1/</link><description>d</description>";
    for (const auto& item : items)
        rss += "<item><title>" + item + "</title><link>http://127.0.0.1/" + title + "/" +
               std::to_string(rss.size()) + "</link></item>";
    return rss + "</channel></rss>";
}

// Builds a rule with one case-free Contains condition on `field` and the given actions.
TRule OneRule(const char* name, TRuleField field, const char* value,
              std::vector<TRuleAction> actions) {
    TRule rule;
    rule.name = name;
    rule.conditions = {{field, TRuleOperator::Contains, value, false}};
    rule.actions = std::move(actions);
    return rule;
}

TEST(RulesWindowTest, TheTreeCountsWhatTheRulesLeftAndTheAlertNamesTheItem) {
    // Without a bus daemon there is nowhere to send the rule's alert, so the test is skipped
    // rather than failed.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed: no private bus for the alert";
    test::TempDir busDir;
    QProcess bus;
    // A private session bus in a temp folder: --print-address=1 makes the daemon write its address
    // as one line on standard output.
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:dir=") +
                           QString::fromStdString(busDir.path().string())});
    ASSERT_TRUE(bus.waitForStarted(10000));
    // Waits until a whole address line can be read, or until 10 s pass with no new output.
    while (!bus.canReadLine() && bus.waitForReadyRead(10000)) {
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());
    {
        QDBusConnection serviceBus = QDBusConnection::connectToBus(address, "rules-service");
        RecordingNotifications service;
        // Registering both the object path and the service name lets Notify calls from the client
        // connection reach `service`.
        ASSERT_TRUE(serviceBus.registerVirtualObject(kNotificationsPath, &service));
        ASSERT_TRUE(serviceBus.registerService(kNotificationsService));
        const QDBusConnection client = QDBusConnection::connectToBus(address, "rules-client");

        // Alpha serves 3 items and Beta serves 2, so the pass stores 5 items. The wait below also
        // expects 5 rows, which means the Delete rule's item keeps its row in FeedItem.
        TReaderFixture db;
        Options().SetDefaultOpmlImported(true);
        Options().SetUserLand(false);
        Options().SetPacingMilliseconds(0);
        test::LocalHttpServer server;
        server.Get("/a.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Rss("Alpha", {"weekly digest", "outage report", "plain a"}),
                            "application/rss+xml");
        });
        server.Get("/b.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Rss("Beta", {"sponsored post", "plain b"}), "application/rss+xml");
        });
        const int feeds = db.nodeOfType(ntFeeds);
        const int a = db.addFeed(server.Url("/a.xml"), feeds, "Alpha");
        const int b = db.addFeed(server.Url("/b.xml"), feeds, "Beta");
        // Expected counts: Alpha has 3 unread items, less "weekly digest", which is marked read,
        // giving 2. Beta has 2, less "sponsored post", which is deleted, giving 1. Only "outage
        // report" triggers the alert.
        AddRule(OneRule("Digests", TRuleField::Title, "digest", {TRuleAction::MarkRead}));
        AddRule(OneRule("Sponsored", TRuleField::Title, "sponsored", {TRuleAction::Delete}));
        AddRule(OneRule("Outages", TRuleField::Title, "outage", {TRuleAction::Alert}));

        auto owned = std::make_unique<TRulesServices>();
        // The raw pointer is taken before ownership moves into the window, and it stays valid only
        // while `w` lives.
        TRulesServices* services = owned.get();
        services->desktopNotifier().setBus(client);
        auto w = std::make_unique<TMainReaderForm>(std::move(owned));
        w->show(); // in sight: the new-item alert stays quiet, the rule's alert does not
        services->queueFeeds({a, b});
        services->resumeFeedThreads();
        // Requiring no pending new-item alerts, as well as all 5 rows, makes sure the pass has
        // finished its per-item work before the counts are read.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return db.scalar("SELECT COUNT(*) FROM FeedItem") == 5 &&
                       services->newItemAlerts().pending() == 0;
            },
            15000));
        // The pass has ended: the counts the tree shows are the rules' doing already.
        QCoreApplication::processEvents();
        TFeedTreeModel* model = w->feedTree()->model();
        auto unread = [&](int id) {
            return model->data(model->indexOf(model->nodeById(id)), TFeedTreeModel::UnreadCountRole)
                .toInt();
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return unread(a) == 2 && unread(b) == 1; }, 10000))
            << unread(a) << " " << unread(b);
        // The alert may reach the bus after the pass, so it gets its own wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls().empty(); }, 10000));
        EXPECT_EQ(service.calls()[0], "Rule alert: 1 item|outage report");
        // The threads are stopped before the window is destroyed, because the window owns the
        // services that run them.
        services->stopFeedThreads();
        w.reset();
        serviceBus.unregisterService(kNotificationsService);
        serviceBus.unregisterObject(kNotificationsPath);
    }
    // Disconnecting only after the inner block has closed means no object still uses either named
    // connection.
    QDBusConnection::disconnectFromBus("rules-service");
    QDBusConnection::disconnectFromBus("rules-client");
    bus.kill(); // the daemon this test started, by its own process handle
    bus.waitForFinished(5000);
}

} // namespace
} // namespace brontle
