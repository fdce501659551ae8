/*
 * Builds search addresses from the user's engine list, fills a menu with one action per engine,
 * and keeps the query box's history of earlier queries with the newest at the top.
 */
#include "app/WebSearch.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

namespace brontle {

std::string WebSearchAddress(const std::vector<TSearchEngine>& engines, int engine,
                             std::string_view text, std::string_view extraTerms) {
    // With two engines only 0 and 1 are valid; -1 or 2 give an empty address.
    if (engine < 0 || engine >= static_cast<int>(engines.size()))
        return {};
    std::string query(text);
    if (!extraTerms.empty())
        query.append(" ").append(extraTerms);
    return SearchAddress(engines[static_cast<size_t>(engine)], query);
}

void FillWebSearchMenu(QMenu* menu, const std::vector<TSearchEngine>& engines,
                       const std::function<void(int engine)>& search) {
    if (!menu)
        return;
    menu->clear(); // the menu's own entries are deleted at once: none can be chosen any more
    for (size_t i = 0; i < engines.size(); ++i) {
        // An ampersand in a name is shown, not taken as the mnemonic marker.
        QString caption = QString::fromStdString(engines[i].name);
        caption.replace('&', "&&");
        QAction* action = menu->addAction(caption);
        action->setObjectName(QStringLiteral("blbSearchEngine%1").arg(i));
        const int engine = static_cast<int>(i);
        // The engine number is captured by value, so each action calls search with its own index.
        QObject::connect(action, &QAction::triggered, menu, [search, engine] { search(engine); });
    }
}

void RememberWebQuery(QComboBox* box, const QString& query) {
    if (!box || query.isEmpty())
        return;
    // A match in any case stops here: with "News" listed, "news" is not added and the current
    // entry stays as it was.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i).compare(query, Qt::CaseInsensitive) == 0)
            return;
    box->insertItem(0, query);
    box->setCurrentIndex(0);
}

} // namespace brontle
