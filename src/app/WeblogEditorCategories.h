#pragma once
// "Available Categories": the categories a weblog offers as a check list; the post's chosen ones
// are checked. "Refresh" asks the weblog for its categories again.
#include <string>
#include <vector>

class QWidget;

namespace brontle {

struct TChosenCategories {
    std::vector<std::string> ids;
    std::vector<std::string> names;
};

// True (and `chosen` replaced by the checked entries, in list order) on OK.
bool ChooseWeblogCategories(QWidget* parent, int accountId, TChosenCategories& chosen);

} // namespace brontle
