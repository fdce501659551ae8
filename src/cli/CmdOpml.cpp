// The subscription exchange commands of `brontle`:
//   import-opml FILE [--under ID]   prints "<feeds> feeds and <folders> folders added", and
//                                   ", <n> outlines skipped (...)" when some addresses are
//                                   not web addresses
//   export-opml FILE [--force]      prints "<feeds> feeds and <folders> folders written"
// An existing file is replaced only with --force (the window asks a question instead).
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "retrieval/BROpml.h"
#include "store/BRDatabaseFile.h"
#include "store/BRSchema.h"
#include "store/BRTree.h"

#include <cstdint>
#include <optional>
#include <ostream>

namespace brontle::cli {
namespace {

// Uses the singular only for exactly one, so Counts(1, 0) gives "1 feed and 0 folders".
std::string Counts(int feeds, int folders) {
    return std::to_string(feeds) + (feeds == 1 ? " feed" : " feeds") + " and " +
           std::to_string(folders) + (folders == 1 ? " folder" : " folders");
}

int RunImport(CliContext& context) {
    CliArgs args(context.words, {"repair"});
    if (args.positionals().size() != 1)
        throw CliError("usage: import-opml FILE [--under ID]");
    const std::string& file = args.positionals()[0];
    // --under is checked after the store opens, because the parent is looked up among the
    // database's nodes.
    OpenStore(args);
    TOpmlImportOptions options;
    if (args.has("under")) {
        const long long id = ParseId(args.value("under"));
        // An id above INT32_MAX gives the same error as an unknown node. The parent stored is the
        // id read back from the node.
        auto node = id <= INT32_MAX ? ReadNodeBounds(static_cast<int>(id)) : std::nullopt;
        if (!node)
            throw CliError("no node with id " + args.value("under"));
        options.parentId = node->id;
    }
    TOpmlImportResult result;
    try {
        result = ImportOpmlFile(file, options);
    } catch (const EOpmlError& e) {
        throw CliError(e.what());
    }
    // A file read without an exception but with nothing imported reports the importer's own error
    // text. An EOpmlError is passed on with its message.
    if (!result.imported)
        throw CliError("nothing imported from " + file + ": " + result.error);
    context.out << Counts(result.feedsAdded, result.foldersAdded) << " added";
    // The skipped clause appears only when outlines were refused, as in ", 2 outlines skipped
    // (...)". The line always ends with a newline.
    if (result.feedsRefused > 0)
        context.out << ", " << result.feedsRefused
                    << (result.feedsRefused == 1 ? " outline" : " outlines")
                    << " skipped (not an http or https address)";
    context.out << '\n';
    return 0;
}

int RunExport(CliContext& context) {
    CliArgs args(context.words, {"force", "repair"});
    if (args.positionals().size() != 1)
        throw CliError("usage: export-opml FILE [--force]");
    const std::string& file = args.positionals()[0];
    OpenStore(args);
    std::optional<TOpmlExportResult> result;
    try {
        // The callback decides whether an existing file may be replaced and answers yes only with
        // --force. An empty result is then reported as the file already existing.
        result = ExportOpmlFile(file, [&](const std::string&) { return args.has("force"); });
    } catch (const EOpmlError& e) {
        throw CliError(e.what());
    }
    if (!result)
        throw CliError(file + " already exists; give --force to replace it");
    context.out << Counts(result->feedsWritten, result->foldersWritten) << " written\n";
    return 0;
}

// Both commands register under their names during static initialization. Their usages list
// --repair, which OpenStore reads.
CliCommandRegistration importCommand("import-opml", "import-opml FILE [--under ID] [--repair]",
                                     RunImport);
CliCommandRegistration exportCommand("export-opml", "export-opml FILE [--force] [--repair]",
                                     RunExport);

} // namespace
} // namespace brontle::cli
