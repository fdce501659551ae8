/*
 * Shows outside texts as plain text: message boxes and labels are set to Qt::PlainText, and tool
 * tips, which have no format of their own, get markup-looking text escaped instead.
 */
#include "dialogs/PlainText.h"

#include <QLabel>
#include <QTextDocument>

namespace brontle {

QMessageBox::StandardButton ShowPlainMessage(QWidget* parent, QMessageBox::Icon icon,
                                             const QString& caption, const QString& text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, caption, text, buttons, parent);
    MakePlain(box);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // A result of -1 from exec is reported as Cancel, so the caller always gets a standard button
    // back.
    if (box.exec() == -1)
        return QMessageBox::Cancel;
    return box.standardButton(box.clickedButton());
}

void MakePlain(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
}

QLabel* PlainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QString PlainToolTip(const QString& text) {
    // Text Qt would not take for markup comes back unchanged; otherwise a text such as "<b>x</b>"
    // is escaped so its tags show as written.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

} // namespace brontle
