#include "dialogs/OpenOutside.h"

#include "common/BRUri.h"

#include <QProcess>
#include <QStringList>

namespace brontle {

namespace {

// What is checked is what leaves: the fully encoded form, without blanks or line breaks.
std::string EncodedAddress(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace

bool IsOpenable(const QUrl& url) {
    return url.isValid() && IsOpenableAddress(EncodedAddress(url));
}

QUrl OpenableUrl(const QString& address) {
    const QUrl url(address.trimmed());
    return IsOpenable(url) ? url : QUrl();
}

bool OpenOutside(const QUrl& url) {
    if (!IsOpenable(url))
        return false;
    // Qt's own desktop services open nothing on some platforms (offscreen, minimal) and on
    // others choose a helper by themselves; one known program with a list of arguments keeps
    // the hand-over the same everywhere.
    return QProcess::startDetached(QStringLiteral("xdg-open"),
                                   {QString::fromStdString(EncodedAddress(url))});
}

} // namespace brontle
