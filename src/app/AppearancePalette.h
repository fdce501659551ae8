#pragma once
// The window's colours for the desktop's light or dark preference (TColorSchemePortal): a dark
// palette for "dark", the style's own for "light" and for no preference.
#include "app/ColorSchemePortal.h"

#include <QPalette>

namespace brontle {

// Light text on dark ground, with the accent colours kept readable on it.
QPalette DarkPalette();

// Sets the application's palette for the scheme; every window follows at once.
void ApplyColorScheme(TColorScheme scheme);

} // namespace brontle
