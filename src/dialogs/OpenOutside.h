#pragma once
// The one way addresses leave the program, and the one check before the program opens an
// address for a feed, a page or another program: only web and mail addresses pass
// (IsOpenableAddress in common/BRUri.h). Every command that opens an address in the reading pane
// or hands it to the desktop goes through here, so none can forget the check.
//
// It lives beside the dialogs, below the main window, so that both can use it.
#include <QString>
#include <QUrl>

namespace brontle {

// True for a valid web (http, https) or mail (mailto) address.
bool IsOpenable(const QUrl& url);

// The address as a URL when it may be opened; an empty URL otherwise ("file:", "javascript:",
// "data:", "ssh:", a relative or malformed address, empty text).
QUrl OpenableUrl(const QString& address);

// Hands a web or mail address to the desktop's handler: `xdg-open` with the encoded address as
// its one argument, started directly (no shell sees the address). False, and nothing is started,
// for any other address or when xdg-open cannot be started.
bool OpenOutside(const QUrl& url);

} // namespace brontle
