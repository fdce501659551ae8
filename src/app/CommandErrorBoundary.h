#pragma once
// Where an error that ends a user's command stops. The store and the other parts raise exceptions
// with a message meant for the user; whatever command, timer or posted result raised one, the
// application object catches it as the event that ran the command unwinds, logs it and shows the
// message, and the program goes on with its next event.
#include <QApplication>
#include <QLoggingCategory>

#include <exception>

class QWidget;

Q_DECLARE_LOGGING_CATEGORY(lcCommandError)

namespace brontle {

// The object name of the message box that shows a command's error (tests find it by it).
inline constexpr const char* kCommandErrorBoxName = "CommandErrorBox";

// Logs the error and shows its message in a message box once the current event is done (a box
// opened inside a paint or a model change would run them again half-way). While one such box is
// open or waiting, further errors are only logged, so a failing timer cannot stack boxes.
void ReportCommandError(const std::exception& error, QWidget* parent = nullptr);

// The reader's application object: every event goes through notify(), so catching there covers
// menu commands, keys, clicks, timers and results that threads post to the main thread alike.
class TReaderApplication : public QApplication {
    Q_OBJECT
public:
    TReaderApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace brontle
