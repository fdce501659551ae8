#include "app/WebSearch.h"

#include "dialogs/DialogSupport.h"

#include <QComboBox>

namespace brontle {

std::string WebSearchAddress(int service, std::string_view text) {
    if (service < 0 || service >= kWebSearchServiceCount)
        return {};
    const TWebSearchService& s = kWebSearchServices[service];
    return std::string(s.address) + s.before + FormEncode(text) + s.after;
}

void RememberWebQuery(QComboBox* box, const QString& query) {
    if (!box || query.isEmpty())
        return;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).compare(query, Qt::CaseInsensitive) == 0)
            return;
    box->insertItem(0, query);
    box->setCurrentIndex(0);
}

} // namespace brontle
