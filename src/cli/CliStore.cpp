#include "cli/CliStore.h"

#include "store/BRDatabase.h"
#include "store/BRDatabaseFile.h"
#include "store/BRSchema.h"

namespace brontle::cli {

void OpenStore(const CliArgs& args) {
    OpenDatabaseOptions options;
    // Asked to repair, look at every page: a damage the quick look misses is repaired too.
    options.thoroughCheck = args.has("repair");
    options.askRepair = RepairAnswerFromEnvironment(args.has("repair"));
    try {
        OpenDatabase(options);
    } catch (const EDatabaseCorrupt& e) {
        throw CliError(std::string(e.what()) +
                       ". Run the command again with --repair (or BRONTLE_REPAIR=1) to keep the "
                       "damaged file as brontle.db.damaged and repair the database.");
    }
    UpgradeSchema();
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return text;
}

} // namespace brontle::cli
