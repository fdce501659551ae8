#pragma once
// Help > Brontle Reader Online: the project's home page the build was given (BRONTLE_PROJECT_HOME).
// A build without one has no such command: the menu entry is hidden rather than pointing at a page
// that says nothing new.
#include <QString>
#include <QUrl>

#include <functional>

class QAction;

namespace brontle {

// The build's address; empty when it has none.
QString ProjectHomeAddress();

// Shows the command only for an http or https address; triggering it calls `open` with it.
void SetUpProjectHomeCommand(QAction* command, const QString& address,
                             std::function<void(const QUrl&)> open);

} // namespace brontle
