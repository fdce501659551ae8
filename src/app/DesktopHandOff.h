#pragma once
// Hands an address to the desktop (its browser or mail program) and says so when the desktop
// has nothing to open it with. The address still leaves only through OpenOutside's check.
#include <QString>
#include <QUrl>

#include <functional>

namespace brontle {

// What the user is told when the desktop cannot open a web page, or a message to write.
QString NoBrowserText();
QString NoMailProgramText();

// Opens the address with the desktop's handler. `say` is called (later, on this thread) with
// `failureText` when the handler could not be started or reported that nothing could open the
// address. False, and nothing is started, for an address that may not leave.
bool OpenOnDesktop(const QUrl& url, const QString& failureText,
                   std::function<void(const QString&)> say);

} // namespace brontle
