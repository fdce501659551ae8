#pragma once
// The desktop's light or dark preference, from the settings portal
// (org.freedesktop.portal.Settings, namespace org.freedesktop.appearance, key color-scheme),
// read once and then followed live through the portal's SettingChanged signal. Qt 6.4 has no
// colour-scheme hint of its own, so this is how the window learns the desktop's choice.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace brontle {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
inline constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
inline constexpr const char* kColorSchemeKey = "color-scheme";

// The portal's values: 0 no preference, 1 dark, 2 light.
enum class TColorScheme { NoPreference = 0, Dark = 1, Light = 2 };

// The scheme a portal value stands for; anything unknown is no preference.
TColorScheme ColorSchemeOfPortalValue(const QVariant& value);

class TColorSchemePortal : public QObject {
    Q_OBJECT
public:
    // Asks the portal on `bus` (the session bus by default) and listens for its changes.
    explicit TColorSchemePortal(QObject* parent = nullptr);
    TColorSchemePortal(const QDBusConnection& bus, QObject* parent = nullptr);

    // The desktop's preference; no preference when no portal answers.
    TColorScheme scheme() const { return scheme_; }
    bool portalAnswered() const { return answered_; }

signals:
    void schemeChanged(brontle::TColorScheme scheme);

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void start();

    QDBusConnection bus_;
    TColorScheme scheme_ = TColorScheme::NoPreference;
    bool answered_ = false;
};

} // namespace brontle
