/*
 * Builds the Customise dialog's command list and bar list from the window's commands and bars, and
 * reads and writes the user's bar contents in an ini file under [Buttons], with one key per bar
 * position. ApplyBarButtons reads the file for the main tool bar and the browser navigation bar.
 * The dialog's hooks apply each change to the window at once and only then store it. A storage
 * error is shown in a dialog but leaves the applied change in place.
 */
#include "app/CustomiseWindow.h"

#include "app/KeyBindings.h"
#include "app/MainReaderForm.h"
#include "app/ReaderBars.h"
#include "app/ReaderCommands.h"
#include "dialogs/FormCustomise.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QToolBar>

namespace brontle {

namespace {

constexpr const char* kButtonsSection = "Buttons";

// The key for a bar position, for example position 3 gives "Bar3".
std::string BarKey(int position) {
    return "Bar" + std::to_string(position);
}

// Commands that belong to a place of their own (the notification area's menu, the boxes' bars)
// and make no sense on a bar or a key.
bool IsFixedCommand(const QString& id) {
    static const QStringList fixed = {"blbRestore", "blbCloseSearch", "blbGo",
                                      "blbSearchIndexServer", "blbMarkEverythingRead"};
    return fixed.contains(id);
}

// Strips mnemonic markers and keeps literal ampersands. "Save && &Close" becomes "Save \x01
// &Close", then "Save \x01 Close", then "Save & Close". A doubled ampersand is parked as \x01
// first, so removing the single ones cannot touch it.
QString PlainCaption(QString caption) {
    caption.replace(QLatin1String("&&"), QLatin1String("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption.trimmed();
}

} // namespace

void ApplyBarButtons(const QString& toolbarIniPath, TReaderBars& bars, TReaderCommands& commands) {
    IniDocument document;
    try {
        // If loading throws, the function returns before any bar is touched, so every bar keeps
        // what it already shows.
        document = IniFile(toolbarIniPath.toStdString()).Load();
    } catch (const std::exception&) {
        return; // the program's own bars
    }
    for (int position : {int(kBarMainToolbar), int(kBarBrowserNavigation)}) {
        std::optional<std::string> value = document.Get(kButtonsSection, BarKey(position));
        if (!value)
            continue;
        const QStringList entries =
            QString::fromStdString(*value).split(QLatin1Char(','), Qt::SkipEmptyParts);
        bars.setBarEntries(position, entries, commands);
    }
}

void StoreBarButtons(const QString& toolbarIniPath, int position, const QStringList& entries) {
    IniFile file(toolbarIniPath.toStdString());
    // Load errors are not caught here; they reach the caller, as the barChanged hook expects.
    IniDocument document = file.Load();
    // A bar that matches its defaults loses its key, so the file holds only changed bars, and
    // ApplyBarButtons later skips the rest.
    if (entries == TReaderBars::defaultBarEntries(position))
        document.Remove(kButtonsSection, BarKey(position));
    else
        document.Set(kButtonsSection, BarKey(position),
                     entries.join(QLatin1Char(',')).toStdString());
    file.Save(document);
}

void ShowCustomiseDialog(TMainReaderForm* window) {
    TReaderCommands& commands = window->commands();
    TReaderBars& bars = window->bars();
    std::vector<TCustomiseCommand> list;
    for (const TCommandEntry& command : CommandTable()) {
        const QString id = QString::fromLatin1(command.id);
        // Fixed commands and table entries without an action are left out of the dialog.
        if (IsFixedCommand(id))
            continue;
        QAction* action = commands.find(id);
        if (!action)
            continue;
        TCustomiseCommand c;
        c.id = id;
        c.caption = PlainCaption(action->text());
        c.icon = action->icon();
        c.keys = action->shortcut();
        c.defaultKeys = commands.defaultShortcut(id);
        list.push_back(c);
    }
    // Styles is added after the table's commands with no icon or keys and bindable set to false.
    TCustomiseCommand styles;
    styles.id = QStringLiteral("blbStyles");
    styles.caption = QStringLiteral("Styles");
    styles.bindable = false;
    list.push_back(styles);

    std::vector<TCustomiseBar> customisable;
    for (int position : {int(kBarMainToolbar), int(kBarBrowserNavigation)}) {
        TCustomiseBar bar;
        bar.position = position;
        bar.title = bars.toolBar(position)->windowTitle();
        bar.entries = bars.barEntries(position);
        bar.defaults = TReaderBars::defaultBarEntries(position);
        customisable.push_back(bar);
    }

    TCustomiseHooks hooks;
    hooks.barChanged = [window](int position, const QStringList& entries) {
        // The bar is applied before it is stored, so the window shows the new bar even when
        // writing the file fails.
        window->bars().setBarEntries(position, entries, window->commands());
        try {
            StoreBarButtons(TMainReaderForm::toolbarFile(), position, entries);
        } catch (const std::exception& e) {
            ShowDialogError(window, e.what());
        }
    };
    hooks.keysChanged = [window](const QString& id, const QKeySequence& keys) {
        TReaderCommands& c = window->commands();
        // A command without an action still has its key binding stored.
        if (QAction* action = c.find(id))
            action->setShortcut(keys);
        try {
            StoreKeyBinding(TMainReaderForm::keyboardFile(), id, keys, c.defaultShortcut(id));
        } catch (const std::exception& e) {
            ShowDialogError(window, e.what());
        }
    };
    TCustomiseForm form(std::move(list), std::move(customisable), std::move(hooks), window);
    // The dialog is modal; the hooks run while exec is still inside its loop.
    form.exec();
}

} // namespace brontle
