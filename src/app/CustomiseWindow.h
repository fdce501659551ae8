#pragma once
// Tools > Customise...: the window's tool bars and keys as the user wants them, applied at once
// and kept per user, the keys in "keyboard.ini" and the bars' commands in the tool bar file.
#include <QString>
#include <QStringList>

namespace brontle {

class TMainReaderForm;
class TReaderBars;
class TReaderCommands;

// Opens the Customise dialog over the window.
void ShowCustomiseDialog(TMainReaderForm* window);

// The bars' commands as the user chose them, from the tool bar file (section [Buttons]); a bar
// the file does not name keeps the program's own.
void ApplyBarButtons(const QString& toolbarIniPath, TReaderBars& bars, TReaderCommands& commands);
// Keeps a bar's commands in the tool bar file; the program's own are taken out of it.
void StoreBarButtons(const QString& toolbarIniPath, int position, const QStringList& entries);

} // namespace brontle
