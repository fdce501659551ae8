// The unread count on the launcher icon: the com.canonical.Unity.LauncherEntry signal as a dock
// receives it on a private bus started by the test, sent when the tree's counts change and
// cleared at zero; and the tray tooltip's text.
#include "app/LauncherCount.h"

#include "AppTestSupport.h"
#include "app/FeedTreePane.h"
#include "app/ReaderCommands.h"
#include "store/BRDatabase.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>
#include <gtest/gtest.h>

namespace brontle {
namespace {

// A bus daemon of the test's own, listening in a temporary folder; ended with the fixture.
class PrivateBus {
public:
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            return;
        const std::filesystem::path config = dir_.path() / "bus.conf";
        // The policy of a desktop's session bus: everyone may talk to everyone.
        test::WriteFile(
            config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                    "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/"
                    "busconfig.dtd\">\n<busconfig>\n  <type>session</type>\n  <listen>unix:dir=" +
                        dir_.path().string() +
                        "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                        "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                        "  </policy>\n</busconfig>\n");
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

// What a dock sees: every Update signal of the launcher entry interface.
class DockRecorder : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString appUri;
        qint64 count = -1;
        bool visible = false;
    };
    std::vector<Update> updates;

    // Runs the event loop until `count` updates have come, or 10 s have passed.
    bool waitFor(std::size_t count) {
        QDeadlineTimer deadline(10000);
        while (updates.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return updates.size() >= count;
    }

public slots:
    void update(const QString& appUri, const QVariantMap& properties) {
        updates.push_back({appUri, properties.value(QStringLiteral("count")).toLongLong(),
                           properties.value(QStringLiteral("count-visible")).toBool()});
    }
};

class LauncherCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.running())
            GTEST_SKIP() << "dbus-daemon is not installed: no private bus for the launcher tests";
        dock = bus.connect(QStringLiteral("dock"));
        ASSERT_TRUE(dock.connect(QString(), QString::fromLatin1(kLauncherEntryPath),
                                 QString::fromLatin1(kLauncherEntryInterface),
                                 QStringLiteral("Update"), &recorder,
                                 SLOT(update(QString, QVariantMap))));
        app = bus.connect(QStringLiteral("reader"));
        ASSERT_TRUE(app.isConnected());
    }

    PrivateBus bus;
    QDBusConnection dock{QString()};
    QDBusConnection app{QString()};
    DockRecorder recorder;
};

TEST_F(LauncherCountTest, TheCountIsSentWhenItChangesAndHiddenAtZero) {
    TLauncherCount launcher;
    launcher.setBus(app);
    EXPECT_TRUE(launcher.setUnread(3));
    EXPECT_FALSE(launcher.setUnread(3)) << "no change, no signal";
    EXPECT_TRUE(launcher.setUnread(0));
    ASSERT_TRUE(recorder.waitFor(2));
    ASSERT_EQ(recorder.updates.size(), 2u);
    EXPECT_EQ(recorder.updates[0].appUri, "application://brontle-reader.desktop");
    EXPECT_EQ(recorder.updates[0].count, 3);
    EXPECT_TRUE(recorder.updates[0].visible);
    EXPECT_EQ(recorder.updates[1].count, 0);
    EXPECT_FALSE(recorder.updates[1].visible);
}

TEST_F(LauncherCountTest, TheTreesCountsReachTheLauncher) {
    test::TReaderFixture db;
    const int feeds = db.nodeOfType(ntFeeds);
    const int alpha = db.addFeed("http://a.example/rss", feeds, "Alpha");
    db.addItems(alpha, 4, 0);
    db.addItems(alpha, 2, 2);
    test::TRecordingServices services;
    ProgramLauncherCount().setBus(app);
    QWidget owner;
    TReaderCommands commands(&owner);
    TFeedTreePane pane(commands, services, &owner);
    pane.loadTree();
    pane.setCreating(false);
    pane.updateCounts({}, -1);
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.updates.back().count, 4);
    EXPECT_TRUE(recorder.updates.back().visible);

    SharedConnection().Execute("UPDATE FeedItem SET FeedItemStatus = 2");
    pane.updateCounts({alpha}, -1);
    ASSERT_TRUE(recorder.waitFor(2));
    EXPECT_EQ(recorder.updates.back().count, 0);
    EXPECT_FALSE(recorder.updates.back().visible);
    ProgramLauncherCount().setBus(QDBusConnection(QString()));
}

TEST(LauncherToolTip, SaysTheUnreadCount) {
    QString shown;
    SetUnreadToolTipHook([&shown](const QString& text) { shown = text; });
    ShowUnreadTotal(7);
    EXPECT_EQ(shown, "Brontle Reader - 7 unread items");
    ShowUnreadTotal(0);
    EXPECT_EQ(shown, "Brontle Reader");
    SetUnreadToolTipHook({});
    EXPECT_EQ(UnreadToolTip(0), "Brontle Reader");
    EXPECT_EQ(UnreadToolTip(-2), "Brontle Reader");
    EXPECT_EQ(UnreadToolTip(1), "Brontle Reader - 1 unread item");
    EXPECT_EQ(UnreadToolTip(12), "Brontle Reader - 12 unread items");
}

} // namespace
} // namespace brontle

#include "LauncherCountTest.moc"
