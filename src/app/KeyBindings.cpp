#include "app/KeyBindings.h"

#include "app/ReaderCommands.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QFileInfo>

namespace brontle {

const std::vector<std::pair<const char*, const char*>>& KeyBindingTable() {
    static const std::vector<std::pair<const char*, const char*>> table = {
        {"MarkAllAsRead", "blbFeedContextMarkAllAsRead"},
        {"MarkAllAsUnread", "blbFeedContextMarkAllAsUnread"},
        {"MarkAsRead", "blbFeedItemContextMarkAsRead"},
        {"MarkAsUnread", "blbFeedItemContextMarkAsUnread"},
        {"Refresh", "blbRefresh"},
        {"RefreshAll", "blbRefreshAll"},
        {"RefreshComments", "blbRefreshComments"},
        {"NewFeed", "blbFeed"},
        {"NewFolder", "blbFolder"},
        {"NewWeblogItem", "blbWeblogItem"},
        {"JumpNextItem", "blbNextItem"},
        {"JumpNextUnreadItem", "blbNextUnreadItem"},
        {"MaximiseBrowser", "blbMaximiseBrowser"},
        {"Print", "blbPrint"},
        {"Search", "blbSearch"},
        {"WeblogThis", "blbWeblogThis"},
        {"EmailThis", "blbEmailThis"},
    };
    return table;
}

QKeySequence ParseShortcutText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QKeySequence sequence = QKeySequence::fromString(trimmed, QKeySequence::PortableText);
    // One combination only, and every part of it must be a key Qt knows: "Ctrl+Banana" reads as
    // Ctrl plus an unknown key and must not replace a working default.
    if (sequence.count() != 1)
        return {};
    QKeyCombination combination = sequence[0];
    if (combination.key() == Qt::Key_unknown || combination.key() == 0)
        return {};
    // Round trip: text with stray parts ("Ctrl++Q+") reads differently from what it writes.
    QKeySequence again = QKeySequence::fromString(sequence.toString(QKeySequence::PortableText),
                                                  QKeySequence::PortableText);
    if (again != sequence)
        return {};
    return sequence;
}

int ApplyKeyBindings(const QString& keyboardIniPath, TReaderCommands& commands) {
    if (!QFileInfo::exists(keyboardIniPath))
        return 0;
    IniDocument document = IniFile(keyboardIniPath.toStdString()).Load();
    int changed = 0;
    for (const auto& [key, command] : KeyBindingTable()) {
        std::optional<std::string> value = document.Get("Default", key);
        if (!value)
            continue;
        QKeySequence sequence = ParseShortcutText(QString::fromStdString(*value));
        if (sequence.isEmpty())
            continue;
        if (QAction* action = commands.find(QString::fromLatin1(command))) {
            action->setShortcut(sequence);
            ++changed;
        }
    }
    return changed;
}

} // namespace brontle
