/*
 * Turns the user's View > Appearance choice and the desktop's preference into one light or dark
 * scheme, and applies it to the Qt palette and to the rendered pages. Both inputs live in one
 * static state. Each setter stores its part and recomputes, so the two may arrive in any order.
 * The palette and the page scheme are reapplied on every call, but the notifier fires only when
 * the shown scheme actually changes. The choice itself is kept separately as 0, 1 or 2 under
 * Appearance/Choice.
 */
#include "app/AppearancePalette.h"

#include "platform/BRRegistry.h"
#include "render/BRColorScheme.h"

#include <QApplication>
#include <QStyle>

namespace brontle {

QPalette DarkPalette() {
    QPalette p;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 32);
    const QColor text(230, 230, 230);
    const QColor disabled(128, 128, 128);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 80, 80));
    p.setColor(QPalette::Link, QColor(110, 170, 255));
    p.setColor(QPalette::LinkVisited, QColor(180, 140, 255));
    p.setColor(QPalette::Highlight, QColor(42, 110, 190));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // This must come after the plain setColor calls above, which set every colour group; in the
    // other order they would overwrite these disabled colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

void ApplyColorScheme(TColorScheme scheme) {
    if (scheme == TColorScheme::Dark)
        QApplication::setPalette(DarkPalette());
    else
        QApplication::setPalette(QApplication::style()->standardPalette());
}

namespace {

constexpr const char* kAppearanceKey = "Appearance";
constexpr const char* kChoiceValue = "Choice";

struct TAppearanceState {
    TAppearanceChoice choice = TAppearanceChoice::FollowDesktop;
    TColorScheme desktop = TColorScheme::NoPreference;
    // What the window and the pages show; no preference until the first call.
    TColorScheme shown = TColorScheme::NoPreference;
};

TAppearanceState& State() {
    static TAppearanceState state;
    return state;
}

void ApplyState() {
    // No preference shows light, in the window and in the pages alike.
    const bool dark = EffectiveColorScheme(State().choice, State().desktop) == TColorScheme::Dark;
    const TColorScheme shown = dark ? TColorScheme::Dark : TColorScheme::Light;
    ApplyColorScheme(shown);
    SetPageColorScheme(dark ? TBRColorScheme::Dark : TBRColorScheme::Light);
    // State().shown starts as no preference, which this function never assigns, so the first call
    // always emits; a later call that lands on the same scheme emits nothing.
    if (shown == State().shown)
        return;
    State().shown = shown;
    emit AppearanceNotifier().schemeChanged(shown);
}

} // namespace

TAppearanceChoice StoredAppearanceChoice() {
    const int code = RegistryGetInt(kAppearanceKey, kChoiceValue, 0);
    // Any stored code other than 1 or 2 means following the desktop, including the default 0 used
    // when nothing is kept.
    return code == 1   ? TAppearanceChoice::Light
           : code == 2 ? TAppearanceChoice::Dark
                       : TAppearanceChoice::FollowDesktop;
}

void StoreAppearanceChoice(TAppearanceChoice choice) {
    // Stores the enum's own value, which matches the codes that StoredAppearanceChoice reads back.
    RegistrySetInt(kAppearanceKey, kChoiceValue, static_cast<int>(choice));
}

TColorScheme EffectiveColorScheme(TAppearanceChoice choice, TColorScheme desktop) {
    switch (choice) {
    case TAppearanceChoice::Light:
        return TColorScheme::Light;
    case TAppearanceChoice::Dark:
        return TColorScheme::Dark;
    case TAppearanceChoice::FollowDesktop:
        break;
    }
    // Following the desktop can yield no preference; ApplyState shows that as light.
    return desktop;
}

void SetAppearanceChoice(TAppearanceChoice choice) {
    State().choice = choice;
    ApplyState();
}

void SetDesktopColorScheme(TColorScheme desktop) {
    State().desktop = desktop;
    ApplyState();
}

TAppearanceChoice AppearanceChoice() {
    return State().choice;
}

TAppearanceNotifier& AppearanceNotifier() {
    static TAppearanceNotifier notifier;
    return notifier;
}

} // namespace brontle
