/*
 * Follows the desktop's light or dark choice through the settings portal on the D-Bus session bus.
 * The constructor runs start, which subscribes to SettingChanged and then makes one blocking Read.
 * After that, settingChanged keeps scheme_ current and emits schemeChanged only when the value
 * really changes. answered_ is set only by a usable Read reply. Without a bus connection nothing
 * is subscribed, and the scheme stays NoPreference.
 */
#include "app/ColorSchemePortal.h"

#include <QDBusReply>
#include <QDBusVariant>

namespace brontle {

TColorScheme ColorSchemeOfPortalValue(const QVariant& value) {
    // Read answers with a variant inside a variant (older portals) or a plain one.
    QVariant inner = value;
    // The loop unwraps any depth of nesting: variant(variant(1)) becomes 1, which means Dark.
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    // A value that is not a number gives NoPreference, and so does any code other than 1 or 2,
    // such as 0 or 3.
    const uint code = inner.toUInt(&ok);
    if (!ok)
        return TColorScheme::NoPreference;
    switch (code) {
    case 1:
        return TColorScheme::Dark;
    case 2:
        return TColorScheme::Light;
    default:
        return TColorScheme::NoPreference;
    }
}

TColorSchemePortal::TColorSchemePortal(QObject* parent)
    : TColorSchemePortal(QDBusConnection::sessionBus(), parent) {}

TColorSchemePortal::TColorSchemePortal(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
    start();
}

void TColorSchemePortal::start() {
    if (!bus_.isConnected())
        return;
    // The subscription comes before the Read, so later changes still arrive when the Read fails or
    // times out.
    bus_.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                 QString::fromLatin1(kPortalSettings), QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
        QString::fromLatin1(kPortalSettings), QStringLiteral("Read"));
    // Read takes the namespace and the key as its two arguments.
    read << QString::fromLatin1(kAppearanceNamespace) << QString::fromLatin1(kColorSchemeKey);
    // A short wait: without a portal the window must not hang at start-up.
    const QDBusMessage reply = bus_.call(read, QDBus::BlockWithGui, 2000);
    // An error reply or an empty reply leaves answered_ false and the scheme at NoPreference.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    answered_ = true;
    scheme_ = ColorSchemeOfPortalValue(reply.arguments().first());
}

void TColorSchemePortal::settingChanged(const QDBusMessage& message) {
    const QList<QVariant> args = message.arguments();
    // SettingChanged carries the namespace, the key and the value; changes to any other setting
    // are ignored.
    if (args.size() != 3 || args[0].toString() != QLatin1String(kAppearanceNamespace) ||
        args[1].toString() != QLatin1String(kColorSchemeKey))
        return;
    const TColorScheme scheme = ColorSchemeOfPortalValue(args[2]);
    if (scheme == scheme_)
        return;
    scheme_ = scheme;
    emit schemeChanged(scheme);
}

} // namespace brontle
