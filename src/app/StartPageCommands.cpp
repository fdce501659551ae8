/*
 * Recognises followed links that point back to the start page and turns their "run" value into a
 * window command identifier, using a fixed table of name pairs.
 */
#include "app/StartPageCommands.h"

#include "settings/BROptions.h"

#include <QUrlQuery>

#include <array>
#include <utility>

namespace brontle {

namespace {

// Only what a newcomer needs; nothing here deletes, sends or opens anything by itself.
constexpr std::array<std::pair<const char*, const char*>, 5> kCommands = {{
    {"new-feed", "blbFeed"},
    {"new-folder", "blbFolder"},
    {"import", "blbImportSubscriptions"},
    {"refresh-all", "blbRefreshAll"},
    {"help", "blbBrontleReaderHelp"},
}};

QUrl StartPage() {
    return QUrl(QString::fromUtf8(kDefaultHomeAddress.data(),
                                  static_cast<qsizetype>(kDefaultHomeAddress.size())));
}

} // namespace

bool IsStartPageAddress(const QUrl& address) {
    // Dropping the query and fragment first means any "?run=" link or anchor on the start page
    // still compares equal to the bare start address.
    return address.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment) == StartPage();
}

std::optional<QString> StartPageCommand(const QUrl& link) {
    if (!IsStartPageAddress(link))
        return std::nullopt;
    // A missing "run" item gives an empty name, which matches no entry, so the link yields
    // nothing.
    const QString name = QUrlQuery(link).queryItemValue(QStringLiteral("run"));
    for (const auto& [command, id] : kCommands)
        if (name == QLatin1String(command))
            return QString::fromLatin1(id);
    return std::nullopt;
}

} // namespace brontle
