#include "app/LauncherCount.h"

#include "app/TrayIcon.h"

#include <QDBusMessage>
#include <QVariantMap>

#include <algorithm>

namespace brontle {

QString UnreadToolTip(int unread) {
    const QString name = QString::fromLatin1(kTrayHint);
    if (unread <= 0)
        return name;
    return unread == 1 ? name + QStringLiteral(" - 1 unread item")
                       : name + QStringLiteral(" - %1 unread items").arg(unread);
}

bool TLauncherCount::setUnread(int unread) {
    unread = std::max(0, unread);
    if (unread_ && *unread_ == unread)
        return false;
    QDBusConnection bus = bus_.value_or(QDBusConnection::sessionBus());
    if (!bus.isConnected())
        return false;
    QDBusMessage update = QDBusMessage::createSignal(QString::fromLatin1(kLauncherEntryPath),
                                                     QString::fromLatin1(kLauncherEntryInterface),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(unread));
    properties.insert(QStringLiteral("count-visible"), unread > 0);
    update << QString::fromLatin1(kLauncherAppUri) << properties;
    if (!bus.send(update))
        return false;
    unread_ = unread;
    return true;
}

namespace {

struct TUnreadDisplay {
    int unread = 0;
    std::function<void(const QString&)> toolTip;
};

TUnreadDisplay& UnreadDisplay() {
    static TUnreadDisplay display;
    return display;
}

} // namespace

TLauncherCount& ProgramLauncherCount() {
    static TLauncherCount launcher;
    return launcher;
}

void ShowUnreadTotal(int unread) {
    TUnreadDisplay& display = UnreadDisplay();
    display.unread = std::max(0, unread);
    ProgramLauncherCount().setUnread(display.unread);
    if (display.toolTip)
        display.toolTip(UnreadToolTip(display.unread));
}

void SetUnreadToolTipHook(std::function<void(const QString& text)> hook) {
    // The next count reaches it: a tray icon is made with the window, before any count.
    UnreadDisplay().toolTip = std::move(hook);
}

} // namespace brontle
