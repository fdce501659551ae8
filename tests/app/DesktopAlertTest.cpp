// New-item alerts on a private D-Bus session bus: a bus daemon started by the test and a small
// notification service on it, served from this process over a connection of its own. The alert
// goes out once per refresh pass, names the feeds, and only while the window is out of sight.
#include "AppTestSupport.h"
#include "app/DesktopNotifier.h"
#include "app/MainReaderForm.h"
#include "app/NewItemAlerts.h"
#include "app/TrayIcon.h"
#include "retrieval/BRUpdater.h"
#include "settings/BROptions.h"
#include "store/BRTree.h"
#include "support/LocalHttpServer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>

namespace brontle {
namespace {

using test::TReaderFixture;

// A bus daemon of the test's own, listening in a temporary folder; ended with the fixture.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        // The policy of a desktop's session bus: everyone may talk to everyone.
        const std::filesystem::path config = dir_.path() / "bus.conf";
        test::WriteFile(config, R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" + dir_.path().string() +
                                    R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        process_.start(daemon,
                       {QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                        QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
        if (!process_.waitForStarted(10000))
            return;
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        if (process_.state() != QProcess::NotRunning) {
            process_.kill(); // the daemon this fixture started, by its own process handle
            process_.waitForFinished(5000);
        }
    }
    bool running() const { return !address_.isEmpty(); }
    // A connection of its own (a client of the bus with a unique name).
    QDBusConnection connect(const QString& name) {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    test::TempDir dir_;
    QProcess process_;
    QString address_;
    QStringList names_;
};

// The notification service: answers GetCapabilities and records every Notify.
class FakeNotifications : public QDBusVirtualObject {
public:
    struct Call {
        QString appName;
        QString summary;
        QString body;
    };
    explicit FakeNotifications(QStringList capabilities) : capabilities_(std::move(capabilities)) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(kNotificationsInterface))
            return false;
        if (message.member() == QLatin1String("GetCapabilities")) {
            connection.send(message.createReply(capabilities_));
            return true;
        }
        if (message.member() == QLatin1String("Notify")) {
            const QList<QVariant> args = message.arguments();
            uint id = 0;
            if (args.size() == 8) {
                std::lock_guard lock(mutex_);
                calls_.push_back({args[0].toString(), args[3].toString(), args[4].toString()});
                id = static_cast<uint>(calls_.size());
            }
            connection.send(message.createReply(QVariant::fromValue(id)));
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return {}; }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    QStringList capabilities_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// The service on the bus under the well-known name, for as long as this object lives.
class ServedNotifications {
public:
    ServedNotifications(PrivateBus& bus, QStringList capabilities)
        : service(std::move(capabilities)), connection_(bus.connect(QStringLiteral("service"))) {
        registered =
            connection_.isConnected() &&
            connection_.registerVirtualObject(QString::fromLatin1(kNotificationsPath), &service) &&
            connection_.registerService(QString::fromLatin1(kNotificationsService));
    }
    ~ServedNotifications() {
        connection_.unregisterService(QString::fromLatin1(kNotificationsService));
        connection_.unregisterObject(QString::fromLatin1(kNotificationsPath));
    }
    std::vector<FakeNotifications::Call> calls() const { return service.calls(); }

    FakeNotifications service;
    bool registered = false;

private:
    QDBusConnection connection_;
};

class DesktopAlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.running())
            GTEST_SKIP() << "dbus-daemon is not installed: no private bus for the alert tests";
    }
    // Everything the notifier meant to send by now has reached the service. It sends in two
    // steps (the service's capabilities, then the alert), each on a reply: two rounds of letting
    // it work, each followed by a call the service answers after everything sent before it.
    void settle(const QDBusConnection& client) {
        QDBusMessage ping = QDBusMessage::createMethodCall(
            QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
            QString::fromLatin1(kNotificationsInterface), QStringLiteral("GetCapabilities"));
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            // The service answers on this thread: wait while serving events, not blocked.
            QDBusPendingCall answer = client.asyncCall(ping);
            ASSERT_TRUE(QTest::qWaitFor([&] { return answer.isFinished(); }, 10000));
            ASSERT_FALSE(answer.isError()) << answer.error().message().toStdString();
        }
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    PrivateBus bus;
};

TEST_F(DesktopAlertTest, OneNotifyCarriesTheCountAndTheFeedsTitles) {
    struct Case {
        const char* name;
        QStringList capabilities;
        QString body;
    };
    const Case cases[] = {
        {"plain body", {"body"}, "Local <News> & more\nOther"},
        {"markup body", {"body", "body-markup"}, "Local &lt;News&gt; &amp; more\nOther"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServedNotifications service(bus, c.capabilities);
        ASSERT_TRUE(service.registered);
        const QDBusConnection client = bus.connect(QStringLiteral("client-") + c.name);
        TDesktopNotifier notifier;
        notifier.setBus(client);
        QSignalSpy delivered(&notifier, &TDesktopNotifier::delivered);

        notifier.notifyNewItems(5, {"Local <News> & more", "Other"});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls().empty(); }, 10000));
        settle(client);
        const auto calls = service.calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].appName, "Brontle Reader");
        EXPECT_EQ(calls[0].summary, "5 new items");
        EXPECT_EQ(calls[0].body, c.body);
        EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.count() == 1; }, 5000));
    }
}

TEST(DesktopAlertTexts, CountAndTitles) {
    EXPECT_EQ(NewItemsSummary(1), "1 new item");
    EXPECT_EQ(NewItemsSummary(12), "12 new items");
    QStringList many;
    for (int i = 1; i <= kAlertTitlesShown + 3; ++i)
        many << QStringLiteral("Feed %1").arg(i);
    const QStringList lines = NewItemsBody(many, false).split('\n');
    ASSERT_EQ(lines.size(), kAlertTitlesShown + 1);
    EXPECT_EQ(lines.first(), "Feed 1");
    EXPECT_EQ(lines.last(), "and 3 more feeds");
    // A title cannot break the list apart with line breaks of its own.
    EXPECT_EQ(NewItemsBody({"Two\nlines", "B"}, false), "Two lines\nB");
}

TEST_F(DesktopAlertTest, WithoutAServiceOrABusNothingHappens) {
    // The bus runs but nobody serves notifications; then no bus at all.
    const QDBusConnection client = bus.connect(QStringLiteral("lonely"));
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/brontle-test-bus"), QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    for (const QDBusConnection& connection : {client, none}) {
        TDesktopNotifier notifier;
        notifier.setBus(connection);
        QSignalSpy delivered(&notifier, &TDesktopNotifier::delivered);
        notifier.notifyNewItems(3, {"A"});
        QTest::qWait(200);
        EXPECT_EQ(delivered.count(), 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // no error box either
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

// The whole way: real refresh threads fetch two feeds from a local server while the window is
// out of sight; the service hears of both in one alert.
class TAlertServices : public TMainWindowServices {
public:
    bool askYesNo(const QString&, const QString&, QMessageBox::Icon) override { return false; }
    void showMessage(const QString&) override {}
    void showError(const QString&, const QString&) override {}

protected:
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

std::string Rss(const std::string& title, int items) {
    std::string rss = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title +
                      "</title><link>http://127.0.0.1/</link><description>d</description>";
    for (int i = 0; i < items; ++i)
        rss += "<item><title>" + title + std::to_string(i) + "</title><link>http://127.0.0.1/" +
               title + std::to_string(i) + "</link></item>";
    return rss + "</channel></rss>";
}

TEST_F(DesktopAlertTest, ARefreshPassWhileOutOfSightSendsOneAlert) {
    struct Case {
        const char* name;
        bool desktopAlert;
        bool trayAvailable;
        bool outOfSight; // hidden in the tray, or minimised where there is no tray
        bool alerted;
    };
    const Case cases[] = {
        {"hidden in the tray", true, true, true, true},
        {"minimised without a tray", true, false, true, true},
        {"in sight", true, true, false, false},
        {"alerts switched off", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TReaderFixture db;
        Options().SetDefaultOpmlImported(true);
        Options().SetUserLand(false);
        Options().SetPacingMilliseconds(0);
        Options().SetDesktopAlert(c.desktopAlert);
        Options().SetShowInSysTray(kTrayOnCloseOrMinimise);
        test::LocalHttpServer server;
        server.Get("/a.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Rss("Alpha", 2), "application/rss+xml");
        });
        server.Get("/b.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Rss("Beta", 3), "application/rss+xml");
        });
        server.Get("/c.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Rss("Gamma", 0), "application/rss+xml");
        });
        const int feeds = db.nodeOfType(ntFeeds);
        const int a = db.addFeed(server.Url("/a.xml"), feeds, "Alpha");
        const int b = db.addFeed(server.Url("/b.xml"), feeds, "Beta");
        const int g = db.addFeed(server.Url("/c.xml"), feeds, "Gamma");

        ServedNotifications service(bus, {"body"});
        ASSERT_TRUE(service.registered);
        const QDBusConnection client = bus.connect(QStringLiteral("reader-") + c.name);
        auto owned = std::make_unique<TAlertServices>();
        TAlertServices* services = owned.get();
        services->desktopNotifier().setBus(client);
        auto w = std::make_unique<TMainReaderForm>(std::move(owned));
        w->trayIcon()->setAvailabilityTest([&] { return c.trayAvailable; });
        w->show();
        if (c.outOfSight) {
            w->showMinimized();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return c.trayAvailable ? w->trayIcon()->hidden() : w->isMinimized(); },
                5000));
        }

        services->queueFeeds({a, b, g});
        services->resumeFeedThreads();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return db.scalar("SELECT COUNT(*) FROM FeedItem") == 5 &&
                       services->newItemAlerts().pending() == 0;
            },
            15000));
        if (c.alerted) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !service.calls().empty(); }, 10000));
        }
        settle(client);
        const auto calls = service.calls();
        if (!c.alerted) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].summary, "5 new items");
            QStringList titles = calls[0].body.split('\n');
            titles.sort(); // in the order the feeds finished
            EXPECT_EQ(titles, (QStringList{"Alpha", "Beta"}));
        }
        services->stopFeedThreads();
    }
}

} // namespace
} // namespace brontle
