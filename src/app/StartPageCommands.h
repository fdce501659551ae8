#pragma once
// The links of the program's start page. The page holds no script: each of its buttons is a link
// back to the page with "?run=<name>", and the window, seeing such a link followed on the start
// page itself, carries out the matching window command instead of loading anything.
#include <QString>
#include <QUrl>

#include <optional>

namespace brontle {

// The window command (its identifier, "blbFeed") a followed link names, when the link is one of
// the start page's own command links; nothing for any other address or an unknown name.
std::optional<QString> StartPageCommand(const QUrl& link);

// Whether an address shows the start page (whatever its query or fragment).
bool IsStartPageAddress(const QUrl& address);

} // namespace brontle
