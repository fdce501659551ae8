// brontle add-search-folder KEYWORDS [--under ID]
//
// Adds a search folder: a node under "Search Folders" (or a folder inside it) whose title and
// query are the keywords; several words after the command are one query. Prints the new id.
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "store/BRSearch.h"
#include "store/BRTree.h"

#include <cstdint>
#include <ostream>

namespace brontle::cli {
namespace {

int RunAddSearchFolder(CliContext& context) {
    CliArgs args(context.words, {"repair"});
    if (args.positionals().empty())
        throw CliError("usage: add-search-folder KEYWORDS [--under ID]");
    std::string keywords;
    for (const auto& word : args.positionals())
        keywords += (keywords.empty() ? "" : " ") + word;
    int parent = -1;
    if (args.has("under")) {
        const long long id = ParseId(args.value("under"));
        if (id > INT32_MAX)
            throw CliError("no node with id " + args.value("under"));
        parent = static_cast<int>(id);
    }
    OpenStore(args);
    std::unique_ptr<TBRFeed> folder;
    try {
        folder = AddSearchFolder(keywords, parent);
    } catch (const ETreeError& e) {
        throw CliError(e.what());
    }
    if (!folder)
        throw CliError("the keywords are blank");
    context.out << folder->id << '\n';
    return 0;
}

CliCommandRegistration addSearchFolderCommand("add-search-folder",
                                              "add-search-folder KEYWORDS [--under ID] [--repair]",
                                              RunAddSearchFolder);

} // namespace
} // namespace brontle::cli
