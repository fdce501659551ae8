// Insert 'Now Playing' against real MPRIS players on a private session bus: small players written
// with dbus-python register their names and answer property calls like a desktop media player.
// The test needs a bus of its own, so it runs under dbus-run-session (the ctest entry
// app.NowPlayingOnPrivateBus sets BRONTLE_NOWPLAYING_BUS=1); without that variable it skips and
// never touches the user's session bus.
#include "app/NowPlaying.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

namespace brontle {
namespace {

// One player: name, playback status, title, album, artists ("|" between names, or one plain
// text when "--single-artist" follows), length in microseconds. Prints "ready" once its name is
// on the bus.
const char kPlayerScript[] = R"py(
import sys
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

name, status, title, album, artists, length = sys.argv[1:7]
single = "--single-artist" in sys.argv[7:]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()

class Player(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface != "org.mpris.MediaPlayer2.Player":
            raise dbus.exceptions.DBusException("no such interface",
                name="org.freedesktop.DBus.Error.UnknownInterface")
        if prop == "PlaybackStatus":
            return dbus.String(status)
        if prop == "Metadata":
            artist = dbus.String(artists) if single else dbus.Array(artists.split("|"), signature="s")
            return dbus.Dictionary({
                "mpris:trackid": dbus.ObjectPath("/org/brontle/track/1"),
                "xesam:title": dbus.String(title),
                "xesam:album": dbus.String(album),
                "xesam:artist": artist,
                "mpris:length": dbus.Int64(int(length)),
            }, signature="sv")
        raise dbus.exceptions.DBusException("no such property",
            name="org.freedesktop.DBus.Error.UnknownProperty")

player = Player(bus, "/org/mpris/MediaPlayer2")
owned = dbus.service.BusName("org.mpris.MediaPlayer2." + name, bus)
print("ready", flush=True)
GLib.MainLoop().run()
)py";

// A player process of this test; killed (by its own pid) when the object goes.
class TPlayerProcess {
public:
    TPlayerProcess(const std::filesystem::path& script, const QStringList& arguments) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QString::fromStdString(script.string())} + arguments);
    }
    ~TPlayerProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    TPlayerProcess(const TPlayerProcess&) = delete;
    TPlayerProcess& operator=(const TPlayerProcess&) = delete;

    // True once the player said its name is on the bus.
    bool waitUntilReady() {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (process_.canReadLine() && process_.readLine().trimmed() == "ready")
                return true;
            if (!process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())) &&
                process_.state() == QProcess::NotRunning)
                return false;
        }
        return false;
    }
    // Keeps the player from answering, as a player that hangs would.
    // Only a running player's own pid is signalled (never 0, which would stop this test).
    bool freeze() {
        const qint64 pid = process_.processId();
        return process_.state() == QProcess::Running && pid > 0 &&
               ::kill(static_cast<pid_t>(pid), SIGSTOP) == 0;
    }

private:
    QProcess process_;
};

class NowPlayingBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* enabled = std::getenv("BRONTLE_NOWPLAYING_BUS");
        if (enabled == nullptr || std::string_view(enabled) != "1")
            GTEST_SKIP() << "runs on a private bus only: ctest -R app.NowPlayingOnPrivateBus";
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << QDBusConnection::sessionBus().lastError().message().toStdString();
        test::WriteFile(script_.path() / "player.py", kPlayerScript);
    }

    TPlayerProcess& startPlayer(const QStringList& arguments) {
        players_.push_back(
            std::make_unique<TPlayerProcess>(script_.path() / "player.py", arguments));
        EXPECT_TRUE(players_.back()->waitUntilReady()) << arguments.join(' ').toStdString();
        return *players_.back();
    }

    test::TempDir script_;
    std::vector<std::unique_ptr<TPlayerProcess>> players_;
};

TEST_F(NowPlayingBusTest, ThePlayingPlayersTrackIsFoundAndOthersArePassedOver) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    EXPECT_FALSE(CurrentTrack(bus)) << "no player yet";

    // A paused player is passed over even though its track is complete.
    startPlayer({"paused", "Paused", "Quiet Song", "Quiet Album", "Nobody", "60000000"});
    EXPECT_FALSE(CurrentTrack(bus));

    startPlayer({"gullradio", "Playing", QString::fromUtf8("M\xC3\xB6we im Wind"), "Coast & Sea",
                 "Ann|Bob <b>", "187000000"});
    auto track = CurrentTrack(bus);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->title, QString::fromUtf8("M\xC3\xB6we im Wind"));
    EXPECT_EQ(track->album, "Coast & Sea");
    EXPECT_EQ(track->artist, "Ann, Bob <b>"); // as text: the template escapes it
    EXPECT_EQ(track->duration, "3:07");
}

TEST_F(NowPlayingBusTest, APlainArtistTextAndAnHourLongTrack) {
    startPlayer({"single", "Playing", "Tide Tables", "Almanac", "Eider Quartet", "3723000000",
                 "--single-artist"});
    auto track = CurrentTrack(QDBusConnection::sessionBus());
    ASSERT_TRUE(track);
    EXPECT_EQ(track->artist, "Eider Quartet");
    EXPECT_EQ(track->duration, "1:02:03");
}

TEST_F(NowPlayingBusTest, APlayerThatDoesNotAnswerCostsOnlyTheTimeout) {
    TPlayerProcess& hung =
        startPlayer({"hung", "Playing", "Never Heard", "Lost", "Someone", "1000000"});
    ASSERT_TRUE(hung.freeze());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(CurrentTrack(QDBusConnection::sessionBus(), 300));
    // Generous against a slow machine, far below the bus's own 25 s default.
    EXPECT_LT(clock.elapsed(), 10000);
}

} // namespace
} // namespace brontle
