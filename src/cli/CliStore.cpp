#include "cli/CliStore.h"

#include "store/BRDatabase.h"
#include "store/BRDatabaseFile.h"
#include "store/BRSchema.h"
#include "store/BRStoredPasswords.h"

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
    // The command line shares the window's password store: passwords written to the key file
    // while no keyring took them move over as soon as one is open, whichever program starts.
    try {
        MoveStoredPasswordsToKeyring();
    } catch (const std::exception&) {
        // They stay usable where they are.
    }
}

std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return text;
}

} // namespace brontle::cli
