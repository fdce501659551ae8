#include "app/DesktopHandOff.h"

#include "dialogs/OpenOutside.h"

#include <QCoreApplication>
#include <QProcess>

namespace brontle {

QString NoBrowserText() {
    return QStringLiteral("The page could not be opened: this desktop has no web browser set up "
                          "to open it.");
}

QString NoMailProgramText() {
    return QStringLiteral("The message could not be written: this desktop has no mail program "
                          "set up to open it.");
}

bool OpenOnDesktop(const QUrl& url, const QString& failureText,
                   std::function<void(const QString&)> say) {
    if (!IsOpenable(url))
        return false;
    // xdg-open tells by its exit status whether anything opened the address, but may wait for
    // the browser it started. It runs under a shell of its own that reports the status: when
    // the program ends first, only that shell goes, and the browser stays open. The address is
    // the shell's argument, never part of its script.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("/bin/sh"));
    process->setArguments({QStringLiteral("-c"), QStringLiteral("xdg-open \"$1\"; exit $?"),
                           QStringLiteral("sh"), QString::fromLatin1(url.toEncoded())});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, failureText, say](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && exitCode != 0 && say)
                             say(failureText);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failureText, say](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         if (say)
                             say(failureText);
                         process->deleteLater();
                     });
    process->start();
    return true;
}

} // namespace brontle
