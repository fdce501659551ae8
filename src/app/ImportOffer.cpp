/*
 * Offers once to import the earlier version's data through the import dialog, and records that the
 * default subscription list is done when an import started.
 */
#include "app/ImportOffer.h"

#include "dialogs/FormImport.h"
#include "import/BREarlierData.h"
#include "settings/BROptions.h"

namespace brontle {

bool OfferEarlierVersionImport(QWidget* window, TBROptions& settings,
                               const std::function<void(TImportForm&)>& run,
                               const std::string& dataFolder) {
    // An empty dataFolder means the standard earlier data folder; a test can pass a folder of its
    // own.
    const std::string folder = dataFolder.empty() ? EarlierDataFolder() : dataFolder;
    if (settings.GetImportDone() || !HasEarlierData(folder))
        return false;
    TImportForm form(folder, settings, window);
    if (run)
        run(form);
    else
        form.exec();
    if (!form.importStarted())
        return false;
    settings.SetDefaultOpmlImported(true);
    return true;
}

} // namespace brontle
