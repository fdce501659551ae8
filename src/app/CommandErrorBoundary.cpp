/*
 * Catches exceptions that escape any event handler and turns each into a log line plus at most one
 * critical message box at a time. notify forwards every exception to ReportCommandError. That
 * function sets boxPending and posts ShowErrorBox with a zero-delay timer, so the box opens after
 * the current event finishes. boxPending is cleared only when the box closes.
 */
#include "app/CommandErrorBoundary.h"

#include "dialogs/PlainText.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCommandError, "brontle.command", QtWarningMsg)

namespace brontle {

namespace {

// True from the moment a box is due until it is closed.
bool boxPending = false;

// If the owning window is destroyed before the box shows, the QPointer yields null and the box
// opens without a parent.
void ShowErrorBox(const QString& text, QPointer<QWidget> parent) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Brontle Reader"), text, QMessageBox::Ok,
                    parent.data());
    box.setObjectName(QString::fromLatin1(kCommandErrorBoxName));
    MakePlain(box);
    // exec runs a nested event loop. Errors raised while the box is open are only logged, because
    // boxPending is still true.
    box.exec();
    boxPending = false;
}

} // namespace

void ReportCommandError(const std::exception& error, QWidget* parent) {
    const QString text = QString::fromUtf8(error.what());
    qCWarning(lcCommandError, "a command failed: %s", error.what());
    // Without an application object the error is only logged.
    if (boxPending || !qApp)
        return;
    boxPending = true;
    // The active window is taken when the error is reported, not when the box opens.
    QPointer<QWidget> owner = parent ? parent : QApplication::activeWindow();
    QTimer::singleShot(0, qApp, [text, owner] { ShowErrorBox(text, owner); });
}

TReaderApplication::TReaderApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TReaderApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // The event then counts as not handled, and notify returns false. Exceptions not derived
        // from std::exception get a fixed message instead.
        ReportCommandError(e);
    } catch (...) {
        ReportCommandError(std::runtime_error("An unexpected error ended the command."));
    }
    return false;
}

} // namespace brontle
