#pragma once
// The one-time offer, at start-up, to import the earlier version's data.
#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace brontle {

class TBROptions;
class TImportForm;

// When the earlier data folder (EarlierDataFolder) holds data and the import is not done yet,
// shows the import dialog modally (through `run`, which tests replace). True when an import ran:
// the default subscription list is then not added on top, and the window reloads its tree.
bool OfferEarlierVersionImport(QWidget* window, TBROptions& settings,
                               const std::function<void(TImportForm&)>& run = {},
                               const std::string& dataFolder = {});

} // namespace brontle
