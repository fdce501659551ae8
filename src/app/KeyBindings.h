#pragma once
// "keyboard.ini" in the data folder: the user's own shortcuts for a fixed set of commands, read
// once at the end of the main window's creation so that they override the built-in ones.
//
//   [Default]
//   MarkAsRead=Ctrl+R
//   RefreshAll=Ctrl+Shift+F5
//
// A value that does not read as a shortcut (empty, unknown key names) leaves that command's
// default in place.
#include <QKeySequence>
#include <QString>
#include <utility>
#include <vector>

namespace brontle {

class TReaderCommands;

// The bindable keys and the command each names.
const std::vector<std::pair<const char*, const char*>>& KeyBindingTable();

// A shortcut text in the usual menu notation ("Ctrl+Shift+Q"); an empty sequence when the text
// does not read as exactly one key combination.
QKeySequence ParseShortcutText(const QString& text);

// The name a command's keys have in the file: the table's name where it has one, else the
// command identifier ("blbOpenInNewWindow"). Customise binds every command this way.
QString KeyBindingName(const QString& commandId);

// The value that gives a command no key at all.
inline constexpr const char* kNoKeyText = "None";

// Reads the file (when it exists) and sets the shortcut of each command it names. Returns the
// number of commands changed.
int ApplyKeyBindings(const QString& keyboardIniPath, TReaderCommands& commands);

// Keeps a command's keys in the file: keys equal to the program's own are taken out of it, no
// keys are written as kNoKeyText. Throws EIniFileError when the file cannot be written.
void StoreKeyBinding(const QString& keyboardIniPath, const QString& commandId,
                     const QKeySequence& keys, const QKeySequence& defaultKeys);

} // namespace brontle
