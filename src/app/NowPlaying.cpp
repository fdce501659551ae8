/*
 * Finds what a desktop media player is playing by asking the session bus over MPRIS. CurrentTrack
 * lists the bus names and keeps those with the MPRIS prefix. For each one it asks PlaybackStatus
 * and then Metadata through PlayerProperty, which waits in CallAndWait. The first playing player
 * whose track is not empty wins. Metadata may arrive as a raw D-Bus argument or as an already
 * converted value, so MetadataOf and JoinedNames accept both.
 */
#include "app/NowPlaying.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QVariantMap>

namespace brontle {

namespace {

constexpr char kMprisPrefix[] = "org.mpris.MediaPlayer2.";
constexpr char kMprisPath[] = "/org/mpris/MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

// Sends the call and waits for its answer, keeping the window's events (but not the user's)
// going: a player answering slowly does not freeze the editor's painting.
QDBusMessage CallAndWait(const QDBusConnection& bus, const QDBusMessage& call, int timeoutMs) {
    // A call that times out or fails still finishes, with an error message as its reply, so the
    // local loop below always ends within about timeoutMs.
    QDBusPendingCall pending = bus.asyncCall(call, timeoutMs);
    if (!pending.isFinished()) {
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return pending.reply();
}

// One property of the player interface; an invalid QVariant when the player does not answer.
QVariant PlayerProperty(const QDBusConnection& bus, const QString& service, const char* name,
                        int timeoutMs) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QLatin1String(kMprisPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << QLatin1String(kPlayerInterface) << QLatin1String(name);
    const QDBusMessage reply = CallAndWait(bus, call, timeoutMs);
    // An error or timeout reply has another message type. A successful Get carries one argument, a
    // variant wrapping the property, which is unwrapped below.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QVariantMap MetadataOf(const QVariant& value) {
    // QtDBus leaves a dictionary inside a variant as a QDBusArgument, so it must be streamed into
    // a map; a value that was already converted is taken with toMap.
    if (value.canConvert<QDBusArgument>()) {
        QVariantMap map;
        value.value<QDBusArgument>() >> map;
        return map;
    }
    return value.toMap();
}

// xesam:artist is a list of names; some players send a single text instead.
QString JoinedNames(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
        QStringList names;
        value.value<QDBusArgument>() >> names;
        return names.join(QStringLiteral(", "));
    }
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

} // namespace

QString FormatTrackLength(qlonglong microseconds) {
    // A missing mpris:length converts to 0, so a track without a length gets an empty duration.
    if (microseconds <= 0)
        return {};
    const qlonglong seconds = microseconds / 1000000;
    const qlonglong hours = seconds / 3600;
    // For example, 3725000000 µs is 3725 s: hours 1, minutes 62 % 60 = 2, seconds 5, giving
    // "1:02:05". 125000000 µs gives "2:05".
    const qlonglong minutes = (seconds / 60) % 60;
    const QString tail = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(tail);
    return QStringLiteral("%1:%2").arg(minutes).arg(tail);
}

std::optional<TNowPlayingTrack> CurrentTrack(const QDBusConnection& bus, int timeoutMs) {
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage names =
        CallAndWait(bus,
                    QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"),
                                                   QStringLiteral("ListNames")),
                    timeoutMs);
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty())
        return std::nullopt;
    // ListNames answers with a single string list holding every name on the bus.
    for (const QString& service : names.arguments().constFirst().toStringList()) {
        if (!service.startsWith(QLatin1String(kMprisPrefix)))
            continue;
        // Each candidate may cost two calls of up to timeoutMs each, so the total wait grows with
        // the number of MPRIS players.
        if (PlayerProperty(bus, service, "PlaybackStatus", timeoutMs).toString() !=
            QLatin1String("Playing"))
            continue;
        const QVariantMap metadata =
            MetadataOf(PlayerProperty(bus, service, "Metadata", timeoutMs));
        TNowPlayingTrack track;
        track.album = metadata.value(QStringLiteral("xesam:album")).toString();
        track.artist = JoinedNames(metadata.value(QStringLiteral("xesam:artist")));
        track.title = metadata.value(QStringLiteral("xesam:title")).toString();
        track.duration =
            FormatTrackLength(metadata.value(QStringLiteral("mpris:length")).toLongLong());
        // A playing player with empty metadata does not end the search; the next player is tried.
        if (!track.empty())
            return track;
    }
    return std::nullopt;
}

} // namespace brontle
