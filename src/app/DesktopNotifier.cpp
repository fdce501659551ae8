/*
 * Sends desktop notifications over D-Bus in two asynchronous steps. First notify asks the service
 * for its capabilities. Only when that reply arrives does send issue Notify, with the titles
 * escaped or not according to whether "body-markup" is listed. Each reply is read through a
 * watcher parented to the notifier and deleted later. An error at either step is dropped silently,
 * and a successful Notify emits delivered with the service's id.
 */
#include "app/DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace brontle {

QString NewItemsSummary(int count) {
    return count == 1 ? QStringLiteral("1 new item") : QStringLiteral("%1 new items").arg(count);
}

QString NewItemsBody(const QStringList& feedTitles, bool markup) {
    QStringList lines;
    // At most kAlertTitlesShown titles are listed. With 10 titles and a limit of 8, eight title
    // lines are followed by "and 2 more feeds".
    for (qsizetype i = 0; i < feedTitles.size() && i < kAlertTitlesShown; ++i) {
        // A title is one line; control characters would break the list apart.
        QString title = feedTitles[i].simplified();
        lines << (markup ? title.toHtmlEscaped() : title);
    }
    if (feedTitles.size() > kAlertTitlesShown) {
        const qsizetype more = feedTitles.size() - kAlertTitlesShown;
        lines << (more == 1 ? QStringLiteral("and 1 more feed")
                            : QStringLiteral("and %1 more feeds").arg(more));
    }
    return lines.join(QLatin1Char('\n'));
}

QString KeywordAlertSummary(int count) {
    return count == 1 ? QStringLiteral("Rule alert: 1 item")
                      : QStringLiteral("Rule alert: %1 items").arg(count);
}

// Here the overflow line takes one of the shown places. With 10 titles, the first 7 are kept and
// "and 3 more items" follows, eight lines in all. Eight or fewer titles come back unchanged, so
// the plural form always fits.
QStringList KeywordAlertLines(const QStringList& itemTitles) {
    if (itemTitles.size() <= kAlertTitlesShown)
        return itemTitles;
    QStringList lines = itemTitles.mid(0, kAlertTitlesShown - 1);
    const qsizetype more = itemTitles.size() - lines.size();
    lines << QStringLiteral("and %1 more items").arg(more);
    return lines;
}

TDesktopNotifier::TDesktopNotifier(QObject* parent) : QObject(parent) {}

// The first call connects to the session bus. Later calls reuse the stored connection, including
// one given to setBus.
QDBusConnection TDesktopNotifier::bus() {
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    return *bus_;
}

void TDesktopNotifier::setBus(const QDBusConnection& bus) {
    bus_ = bus;
}

void TDesktopNotifier::notifyNewItems(int count, const QStringList& feedTitles) {
    // A zero or negative count sends nothing.
    if (count <= 0)
        return;
    notify(NewItemsSummary(count), feedTitles);
}

void TDesktopNotifier::notifyKeywordAlert(const QStringList& itemTitles) {
    if (itemTitles.isEmpty())
        return;
    // These lines later pass through NewItemsBody in send, which simplifies and escapes them.
    // Since there are at most kAlertTitlesShown lines, that function cuts none.
    notify(KeywordAlertSummary(static_cast<int>(itemTitles.size())), KeywordAlertLines(itemTitles));
}

void TDesktopNotifier::notify(const QString& summary, const QStringList& lines) {
    // Without a connection no capability request is made and no notification is sent.
    if (!bus().isConnected())
        return;
    // Whether the body is read as markup decides how titles are written, so the service is asked
    // first; a service that does not answer shows nothing either way.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
        QString::fromLatin1(kNotificationsInterface), QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, summary, lines](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                // The reply is read from the finished watcher; an error here also covers a service
                // that never answered.
                QDBusPendingReply<QStringList> reply = *w;
                if (reply.isError())
                    return; // no notification service on this desktop
                send(summary, lines, reply.value().contains(QStringLiteral("body-markup")));
            });
}

void TDesktopNotifier::send(const QString& summary, const QStringList& titles, bool markup) {
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QString::fromLatin1(kNotificationsService), QString::fromLatin1(kNotificationsPath),
        QString::fromLatin1(kNotificationsInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("brontle-reader"));
    hints.insert(QStringLiteral("category"), QStringLiteral("transfer.complete"));
    // Notify's arguments in the specification's order: app name, replaced id, icon, summary, body,
    // actions, hints and expiry timeout.
    notify << QStringLiteral("Brontle Reader") // application name
           << uint(0)                          // a new notification, replacing none
           << QStringLiteral("application-rss+xml") << summary << NewItemsBody(titles, markup)
           << QStringList()     // no actions
           << hints << int(-1); // the service's own display time
    auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<uint> reply = *w;
        // delivered is emitted only when the service returned an id.
        if (!reply.isError())
            emit delivered(reply.value());
    });
}

} // namespace brontle
