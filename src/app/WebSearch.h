#pragma once
// The web search of the browser's search bar: the user's search engines (settings/SearchEngines.h),
// the first behind "Search Web", one menu entry per engine, the query box's list of earlier
// queries.
#include "settings/SearchEngines.h"

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QMenu;

namespace brontle {

// The address that searches engine number `engine` of `engines` for the text, with `extraTerms`
// (when not empty) after the text; empty for a number outside the list.
std::string WebSearchAddress(const std::vector<TSearchEngine>& engines, int engine,
                             std::string_view text, std::string_view extraTerms = {});

// Replaces the menu's entries by one per engine, named blbSearchEngine0, blbSearchEngine1, ...
// in the list's order; choosing one calls `search` with its number.
void FillWebSearchMenu(QMenu* menu, const std::vector<TSearchEngine>& engines,
                       const std::function<void(int engine)>& search);

// Puts the query at the top of the box's list unless an entry already equals it, ignoring case.
void RememberWebQuery(QComboBox* box, const QString& query);

} // namespace brontle
