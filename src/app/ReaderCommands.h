#pragma once
// Every command of the main window as a QAction whose object name is the command identifier
// ("blbRefresh"), with its caption, default shortcut, check state and icon. Menus, bars and
// context menus all show these same actions, so a command's state is the same everywhere.
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <vector>

class QAction;
class QWidget;

namespace brontle {

struct TCommandEntry {
    const char* id;
    const char* caption;  // with "&" before the access key
    const char* shortcut; // portable text ("Ctrl+Shift+N"), empty for none
    bool checkable;
    const char* icon; // bundled icon name, empty for none
    bool enabled;     // state at creation
};

// The table of all commands, in menu order.
const std::vector<TCommandEntry>& CommandTable();

class TReaderCommands : public QObject {
    Q_OBJECT
public:
    // Creates the actions as children of `owner` (the main window), so their shortcuts work
    // anywhere in it.
    explicit TReaderCommands(QWidget* owner);

    // The action of a command identifier; throws std::out_of_range for an unknown one, which is a
    // programming fault.
    QAction* operator[](const QString& id) const;
    QAction* find(const QString& id) const { return actions_.value(id, nullptr); }
    QKeySequence defaultShortcut(const QString& id) const;
    const QHash<QString, QAction*>& all() const { return actions_; }

private:
    QHash<QString, QAction*> actions_;
};

} // namespace brontle
