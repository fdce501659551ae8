#pragma once
// Texts from outside the program (a server's fault or error, a feed's title or description, a
// web page's address, a file's name) are shown as what they are: text. Qt reads a text that
// merely looks like markup as rich text, and a message box opens the links of its rich text with
// the desktop, so a server could put a clickable "file:" or "smb:" link, or a picture of a local
// file, in front of the user. Every widget that may show such a text takes it through here.
#include <QMessageBox>
#include <QString>

class QLabel;
class QWidget;

namespace brontle {

// A message box as QMessageBox's own static functions show it, its text shown as plain text.
// Returns the button pressed.
QMessageBox::StandardButton
ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                 const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Makes a message box made elsewhere show its text as plain text (its detailed text always is).
void MakePlain(QMessageBox& box);

// A label that shows its texts as plain text, whatever they hold.
QLabel* PlainLabel(const QString& text, QWidget* parent);

// The text as a tool tip shows it literally: a tool tip has no text format of its own and reads
// markup-looking text as rich text, so such a text is escaped into rich text of the same words.
QString PlainToolTip(const QString& text);

} // namespace brontle
