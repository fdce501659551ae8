// The desktop's light or dark preference read from a stand-in settings portal on a private bus
// started by the test, and followed while the portal changes it.
#include "app/ColorSchemePortal.h"

#include "AppTestSupport.h"
#include "app/AppearancePalette.h"
#include "app/MainReaderForm.h"

#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QStyle>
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

// The portal's Settings interface: Read answers the colour scheme it holds.
class StandInPortal : public QDBusVirtualObject {
public:
    uint scheme = 1;
    int reads = 0;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QLatin1String(kPortalSettings) ||
            message.member() != QLatin1String("Read"))
            return false;
        ++reads;
        const QList<QVariant> args = message.arguments();
        if (args.size() != 2 || args[0].toString() != QLatin1String(kAppearanceNamespace) ||
            args[1].toString() != QLatin1String(kColorSchemeKey)) {
            connection.send(message.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("none")));
            return true;
        }
        // As the portal answers: the value wrapped in a variant twice.
        connection.send(message.createReply(
            QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    void change(const QDBusConnection& connection, const QString& nameSpace, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPortalPath),
                                                         QString::fromLatin1(kPortalSettings),
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << QString::fromLatin1(kColorSchemeKey)
               << QVariant::fromValue(QDBusVariant(value));
        connection.send(signal);
    }
};

bool WaitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

TEST(ColorSchemePortalTest, ThePreferenceIsReadAndFollowedLive) {
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed: no private bus for the portal test";
    QDBusConnection portalBus = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalBus.registerService(QString::fromLatin1(kPortalService)));
    StandInPortal portal;
    ASSERT_TRUE(portalBus.registerVirtualObject(QString::fromLatin1(kPortalPath), &portal));

    TColorSchemePortal reader(bus.connect(QStringLiteral("reader")));
    EXPECT_TRUE(reader.portalAnswered());
    EXPECT_EQ(reader.scheme(), TColorScheme::Dark);
    EXPECT_EQ(portal.reads, 1);

    std::vector<TColorScheme> changes;
    QObject::connect(&reader, &TColorSchemePortal::schemeChanged,
                     [&changes](TColorScheme scheme) { changes.push_back(scheme); });
    // Another namespace's change is not the colour scheme.
    portal.change(portalBus, QStringLiteral("org.gnome.desktop.interface"), 2);
    portal.change(portalBus, QString::fromLatin1(kAppearanceNamespace), 2);
    ASSERT_TRUE(WaitUntil([&] { return !changes.empty(); }));
    EXPECT_EQ(changes, std::vector<TColorScheme>{TColorScheme::Light});
    EXPECT_EQ(reader.scheme(), TColorScheme::Light);
    portal.change(portalBus, QString::fromLatin1(kAppearanceNamespace), 0);
    ASSERT_TRUE(WaitUntil([&] { return changes.size() == 2; }));
    EXPECT_EQ(changes.back(), TColorScheme::NoPreference);
    portalBus.unregisterObject(QString::fromLatin1(kPortalPath));
}

TEST(ColorSchemePortalTest, WithoutAPortalThereIsNoPreference) {
    PrivateBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed: no private bus for the portal test";
    TColorSchemePortal reader(bus.connect(QStringLiteral("reader")));
    EXPECT_FALSE(reader.portalAnswered());
    EXPECT_EQ(reader.scheme(), TColorScheme::NoPreference);
}

TEST(ColorSchemePortalTest, PortalValues) {
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant(1u)), TColorScheme::Dark);
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant(2u)), TColorScheme::Light);
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant(0u)), TColorScheme::NoPreference);
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant(7u)), TColorScheme::NoPreference);
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant(QStringLiteral("dark"))),
              TColorScheme::NoPreference);
    EXPECT_EQ(ColorSchemeOfPortalValue(QVariant::fromValue(QDBusVariant(1u))), TColorScheme::Dark);
}

TEST(ColorSchemePortalTest, TheWindowsPaletteFollowsThePreference) {
    ApplyColorScheme(TColorScheme::Dark);
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 180);
    ApplyColorScheme(TColorScheme::Light);
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 150);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              QApplication::style()->standardPalette().color(QPalette::Window));
}

TEST(AppearanceChoiceTest, TheChoiceOverridesTheDesktopAndIsKept) {
    using enum TAppearanceChoice;
    EXPECT_EQ(EffectiveColorScheme(FollowDesktop, TColorScheme::Dark), TColorScheme::Dark);
    EXPECT_EQ(EffectiveColorScheme(FollowDesktop, TColorScheme::NoPreference),
              TColorScheme::NoPreference);
    EXPECT_EQ(EffectiveColorScheme(Light, TColorScheme::Dark), TColorScheme::Light);
    EXPECT_EQ(EffectiveColorScheme(Dark, TColorScheme::Light), TColorScheme::Dark);

    auto dark = [] { return QApplication::palette().color(QPalette::Window).lightness() < 100; };
    SetAppearanceChoice(Dark);
    SetDesktopColorScheme(TColorScheme::Light);
    EXPECT_TRUE(dark());
    SetAppearanceChoice(FollowDesktop);
    EXPECT_FALSE(dark());
    SetDesktopColorScheme(TColorScheme::Dark);
    EXPECT_TRUE(dark());
    SetAppearanceChoice(Light);
    EXPECT_FALSE(dark());
    SetAppearanceChoice(FollowDesktop);
    SetDesktopColorScheme(TColorScheme::NoPreference);

    test::IsolatedUserFolders folders;
    EXPECT_EQ(StoredAppearanceChoice(), FollowDesktop);
    StoreAppearanceChoice(Dark);
    EXPECT_EQ(StoredAppearanceChoice(), Dark);
}

TEST(AppearanceChoiceTest, TheViewMenuOffersTheThreeChoices) {
    test::TReaderFixture db;
    TMainReaderForm window(std::make_unique<test::TRecordingServices>());
    auto* menu = window.findChild<QMenu*>(QStringLiteral("siAppearance"));
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{"&Follow the Desktop", "&Light", "&Dark"}));
    auto* darkAction = window.findChild<QAction*>(QStringLiteral("blbAppearanceDark"));
    ASSERT_NE(darkAction, nullptr);
    darkAction->trigger();
    EXPECT_TRUE(darkAction->isChecked());
    EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("blbAppearanceFollow"))->isChecked());
    EXPECT_EQ(StoredAppearanceChoice(), TAppearanceChoice::Dark);
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    window.findChild<QAction*>(QStringLiteral("blbAppearanceFollow"))->trigger();
    EXPECT_EQ(StoredAppearanceChoice(), TAppearanceChoice::FollowDesktop);
}

} // namespace
} // namespace brontle
