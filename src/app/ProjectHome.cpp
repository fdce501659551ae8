/*
 * Turns the build's address into a Help menu command: the command is shown, enabled and wired to
 * `open` only for a valid http or https address with a host.
 */
#include "app/ProjectHome.h"

#include "BrontleAddresses.h"

#include <QAction>

namespace brontle {

QString ProjectHomeAddress() {
    return QString::fromUtf8(BRONTLE_PROJECT_HOME);
}

void SetUpProjectHomeCommand(QAction* command, const QString& address,
                             std::function<void(const QUrl&)> open) {
    if (!command)
        return;
    const QUrl home(address, QUrl::StrictMode);
    const bool usable =
        home.isValid() && !home.host().isEmpty() &&
        (home.scheme() == QLatin1String("https") || home.scheme() == QLatin1String("http"));
    command->setVisible(usable);
    command->setEnabled(usable);
    // Earlier triggered connections are dropped first, so setting the command up again never opens
    // the page twice or opens an older address.
    QObject::disconnect(command, &QAction::triggered, nullptr, nullptr);
    if (usable && open)
        QObject::connect(command, &QAction::triggered, command,
                         [home, open = std::move(open)] { open(home); });
}

} // namespace brontle
