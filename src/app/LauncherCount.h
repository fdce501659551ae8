#pragma once
// The number of unread items on the program's icon in the dock or launcher (KDE Plasma, Ubuntu
// Dock, Dash to Dock), through the com.canonical.Unity.LauncherEntry signal on the session bus;
// and the same number in the tray icon's tooltip. The signal names the program by its desktop
// entry, so a launcher without the program pinned simply ignores it.
#include <QDBusConnection>
#include <QString>

#include <functional>
#include <optional>

namespace brontle {

inline constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr const char* kLauncherEntryPath = "/org/brontle/reader/LauncherEntry";
inline constexpr const char* kLauncherAppUri = "application://brontle-reader.desktop";

// "Brontle Reader", or "Brontle Reader - 1 unread item" / "... - N unread items".
QString UnreadToolTip(int unread);

class TLauncherCount {
public:
    TLauncherCount() = default;
    // The bus to send on; the session bus when none is set. A new bus has heard nothing yet.
    void setBus(const QDBusConnection& bus) {
        bus_ = bus;
        unread_.reset();
    }

    // Sends the count when it differs from the last one sent: shown above 0, hidden at 0.
    // False when nothing was sent (no change, or no bus).
    bool setUnread(int unread);
    int unread() const { return unread_.value_or(0); }

private:
    std::optional<QDBusConnection> bus_;
    std::optional<int> unread_;
};

// The program's one entry: a dock shows one badge per program.
TLauncherCount& ProgramLauncherCount();

// The tree's total of unread items changed: the launcher's badge and the tray icon's tooltip
// follow. Main thread only.
void ShowUnreadTotal(int unread);
// Where the tooltip goes: the tray icon installs itself while it exists (empty: nowhere); the
// next ShowUnreadTotal reaches it.
void SetUnreadToolTipHook(std::function<void(const QString& text)> hook);

} // namespace brontle
