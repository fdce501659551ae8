#pragma once
// The window's colours for the desktop's light or dark preference (TColorSchemePortal): a dark
// palette for "dark", the style's own for "light" and for no preference. The program's pages in
// the reading pane follow the same scheme (PaneAppearance.h).
#include "app/ColorSchemePortal.h"

#include <QObject>
#include <QPalette>

namespace brontle {

// Light text on dark ground, with the accent colours kept readable on it.
QPalette DarkPalette();

// Sets the application's palette for the scheme; every window follows at once.
void ApplyColorScheme(TColorScheme scheme);

// View > Appearance: follow the desktop, or always light, or always dark.
enum class TAppearanceChoice { FollowDesktop = 0, Light = 1, Dark = 2 };

// The choice kept in the per-user store (follow the desktop when none is kept).
TAppearanceChoice StoredAppearanceChoice();
void StoreAppearanceChoice(TAppearanceChoice choice);

// The scheme the window shows for a choice and the desktop's preference.
TColorScheme EffectiveColorScheme(TAppearanceChoice choice, TColorScheme desktop);

// The program's appearance: the user's choice and the desktop's preference (as the portal
// reports it); each call applies the resulting palette and the scheme pages are rendered in from
// then on. Main thread only.
void SetAppearanceChoice(TAppearanceChoice choice);
void SetDesktopColorScheme(TColorScheme desktop);
TAppearanceChoice AppearanceChoice();

// Tells when the scheme in effect changes, after the palette and the pages' scheme have.
class TAppearanceNotifier : public QObject {
    Q_OBJECT
signals:
    void schemeChanged(brontle::TColorScheme effective);
};
TAppearanceNotifier& AppearanceNotifier();

} // namespace brontle
